#include "Common/Utility.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <fmt/format.h>

#include "Common/TextUtil.h"
#include "platform/System.h"

namespace {

struct DomainSetting {
    std::mutex mutex;
    std::string value;
    DomainSetting() {
        if (const char* env = std::getenv("ZENTA_INTERNAL_DOMAIN"))
            value = env;
    }
};

DomainSetting& Setting() {
    static DomainSetting setting;
    return setting;
}

} // namespace

std::string FormatTraceTime(std::string_view text, unsigned minute, unsigned second, unsigned millisecond) {
    return fmt::format("{}:{:02},{:02},{:02}\n", text, minute, second, millisecond);
}

void TraceTime(std::string text) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    platform::DebugTrace(FormatTraceTime(text, static_cast<unsigned>(local.tm_min),
                                         static_cast<unsigned>(local.tm_sec), static_cast<unsigned>(ms)));
}

std::string InternalDomain() {
    auto& s = Setting();
    std::lock_guard lock(s.mutex);
    return s.value;
}

void SetInternalDomain(const std::string& domain) {
    auto& s = Setting();
    std::lock_guard lock(s.mutex);
    s.value = domain;
}

bool IsInternalDomainName(std::string_view domain, std::string_view internalDomain) {
    if (internalDomain.empty() || domain.empty())
        return false;
    return AsciiLower(domain).find(AsciiLower(internalDomain)) != std::string::npos;
}

bool IsInternalDomain() { return IsInternalDomainName(platform::DnsDomainName(), InternalDomain()); }
