#pragma once
// Where the engine's panel updates are passed on to the host: by callback
// name, with the device key and the text (valid during the call only). The
// engine's interface object implements it over the host's registered callbacks.
#include <cstdint>
#include <string>

class IHostTextSink {
public:
    virtual ~IHostTextSink() = default;
    virtual void Forward(const char* callbackName, std::uint32_t deviceKey, const std::string& text) = 0;
};
