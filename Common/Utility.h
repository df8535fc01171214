#pragma once
// Small utilities: a time-stamped debug trace and the internal-domain test
// that unlocks the debug page's programming-unit encryption controls.
#include <string>
#include <string_view>

// Writes "<text>:<minute>,<second>,<millisecond>\n" (local time, each at
// least two digits) to the debug trace channel only.
void TraceTime(std::string text);
// The line TraceTime writes for the given time parts.
std::string FormatTraceTime(std::string_view text, unsigned minute, unsigned second, unsigned millisecond);

// The internal network domain to compare with: empty unless set, where it
// starts from the environment variable ZENTA_INTERNAL_DOMAIN.
std::string InternalDomain();
void SetInternalDomain(const std::string& domain);

// True when the lower-cased domain contains the lower-cased internal domain;
// an empty internal domain gives false.
bool IsInternalDomainName(std::string_view domain, std::string_view internalDomain);
// The test for this computer's DNS domain (false when it has none).
bool IsInternalDomain();
