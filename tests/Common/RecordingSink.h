#pragma once
// A host that records every forwarded update.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Common/HostSink.h"

struct Forwarded {
    std::string name;
    std::uint32_t key = 0;
    std::string text;
    bool operator==(const Forwarded&) const = default;
};

class RecordingSink : public IHostTextSink {
public:
    void Forward(const char* name, std::uint32_t key, const std::string& text) override {
        if (onForward) onForward(name, key, text);
        std::lock_guard lock(mutex_);
        calls_.push_back(Forwarded{name, key, text});
    }
    std::vector<Forwarded> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::function<void(const char*, std::uint32_t, const std::string&)> onForward;

private:
    mutable std::mutex mutex_;
    std::vector<Forwarded> calls_;
};
