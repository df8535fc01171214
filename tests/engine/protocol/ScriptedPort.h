/*
 * Plays the serial port for a link, with one mutex and one condition variable around all changing
 * state. Write runs the script on the caller's thread and puts its chunks into the queue that Push
 * also fills, where a Read on another thread waits for them. SetParams and Purge empty that queue.
 * Along the way the port records writes per command, applied rates and line changes, which the
 * tests compare with what they expect. The free functions build reply frames and a simple
 * one-command script.
 */
#pragma once
// A port for link tests: every written frame goes to a script that may queue
// reply chunks; Read hands the queued chunks over one at a time.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Common/PortIo.h"
#include "engine/protocol/BoardFrame.h"

namespace testing_protocol {

using Bytes = std::vector<std::uint8_t>;

// A reply frame with a correct checksum.
inline Bytes Reply(std::uint16_t command, Bytes payload) {
    return board::EncodeFrame(command, payload);
}

inline Bytes Joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An ISP-check reply: its length field counts the bytes behind the status.
inline Bytes IspReply(Bytes payload) {
    // EncodeFrame would count the whole payload, so the frame is put together by hand. The payload
    // {1, 0xAA, 0xBB} gives a length field of 2 and a frame of 6 + 3 + 2 = 11 bytes. The payload
    // must hold at least the status, since size() - 1 wraps when it is empty.
    Bytes frame{'L', 'V', 0x00, 0x00, 0, 0};
    board::WriteLe16(&frame[4], static_cast<std::uint16_t>(payload.size() - 1));
    frame.insert(frame.end(), payload.begin(), payload.end());
    // The sum leaves out 'L' and 'V'. For {1, 0xAA, 0xBB} it is 2 + 1 + 0xAA + 0xBB = 0x168, sent
    // as 0x68, 0x01.
    const std::uint16_t sum = board::Checksum(std::span(frame).subspan(2));
    frame.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(sum >> 8));
    return frame;
}

class ScriptedPort : public IPortIo {
public:
    // Gets the written bytes and the line settings in force; returns the
    // chunks the board sends back (none: silence).
    using Script = std::function<std::vector<Bytes>(const Bytes& written, const SerialParams& params)>;

    void SetScript(Script script) {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
    }
    // Unsolicited bytes from the board.
    void Push(Bytes chunk) {
        std::lock_guard lock(mutex_);
        input_.push_back(std::move(chunk));
        cv_.notify_all();
    }
    // The device goes away as a hung-up terminal does: the port still
    // counts as open, but every read fails.
    void Vanish() {
        std::lock_guard lock(mutex_);
        // Writes and IsOpen go on as before; Read returns -1 until Open clears the flag.
        gone_ = true;
        cv_.notify_all();
    }
    // Counts calls to Read, including those that time out or are interrupted.
    int Reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    int WritesOf(std::uint16_t command) const {
        std::lock_guard lock(mutex_);
        auto it = writes_.find(command);
        return it == writes_.end() ? 0 : it->second;
    }
    // Holds the rates set through SetParams; the rate given to Open is not among them.
    std::vector<std::uint32_t> RatesApplied() const {
        std::lock_guard lock(mutex_);
        return rates_;
    }
    std::uint32_t Rate() const {
        std::lock_guard lock(mutex_);
        return params_.baudRate;
    }
    Bytes LastWrite() const {
        std::lock_guard lock(mutex_);
        return lastWrite_;
    }

    bool Open(const std::string& name, const SerialParams& params) override {
        std::lock_guard lock(mutex_);
        name_ = name;
        params_ = params;
        open_ = enabled_ = true;
        gone_ = false;
        return true;
    }
    bool SetParams(const SerialParams& params) override {
        std::lock_guard lock(mutex_);
        params_ = params;
        rates_.push_back(params.baudRate);
        // Bytes queued under the former settings are dropped, so a late reply from the old rate is
        // not read at the new one.
        input_.clear();
        return true;
    }
    bool Write(const std::uint8_t* data, std::size_t length, std::size_t* written) override {
        Script script;
        SerialParams params;
        Bytes frame(data, data + length);
        {
            std::lock_guard lock(mutex_);
            // A refused write is neither counted nor shown to the script, and *written stays as it
            // was.
            if (!open_ || !enabled_) return false;
            if (length >= 4) ++writes_[board::ReadLe16(data + 2)];
            lastWrite_ = frame;
            // The script is copied here and run after the lock is released: Push takes the same
            // non-recursive mutex, and a script may call the port itself.
            script = script_;
            params = params_;
        }
        if (written) *written = length;
        if (!script) return true;
        // The chunks are queued before Write returns, so another thread can read the reply while
        // the writer is still in this call.
        for (auto& chunk : script(frame, params)) Push(std::move(chunk));
        return true;
    }
    int Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) override {
        std::unique_lock lock(mutex_);
        ++reads_;
        cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                     [this] { return interrupt_ || !open_ || gone_ || !input_.empty(); });
        // An interrupt wins over a closed port and over waiting bytes. The flag outlives the
        // moment it is set: with no Read waiting, the next one returns -2 at once, and several
        // interrupts before it count as one.
        if (interrupt_) {
            interrupt_ = false;
            return -2;
        }
        if (!open_ || gone_) return -1;
        if (input_.empty()) return 0;
        Bytes& front = input_.front();
        // A chunk may be split but is not joined with the next: 100 bytes read into a buffer of 64
        // come as 64 and then 36. An empty chunk yields 0, just like a timeout.
        const std::size_t count = std::min(capacity, front.size());
        std::copy_n(front.begin(), count, buffer);
        front.erase(front.begin(), front.begin() + static_cast<std::ptrdiff_t>(count));
        if (front.empty()) input_.pop_front();
        return static_cast<int>(count);
    }
    void Interrupt() override {
        std::lock_guard lock(mutex_);
        interrupt_ = true;
        cv_.notify_all();
    }
    void Purge() override {
        std::lock_guard lock(mutex_);
        input_.clear();
        lineLog_ += 'P';
    }
    bool SetRts(bool on) override {
        std::lock_guard lock(mutex_);
        lineLog_ += on ? "R+" : "R-";
        return open_;
    }
    // Purges ('P') and RTS changes ("R+", "R-") in their order.
    std::string LineLog() const {
        std::lock_guard lock(mutex_);
        return lineLog_;
    }
    void Close() override {
        std::lock_guard lock(mutex_);
        open_ = enabled_ = false;
        cv_.notify_all();
    }
    bool IsOpen() const override {
        std::lock_guard lock(mutex_);
        return open_;
    }
    void SetEnabled(bool enabled) override {
        std::lock_guard lock(mutex_);
        // Disabling stops writes alone; Read does not look at this flag.
        enabled_ = enabled;
    }
    bool IsEnabled() const override {
        std::lock_guard lock(mutex_);
        return enabled_;
    }
    const std::string& Name() const override { return name_; }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    Script script_;
    std::deque<Bytes> input_;
    std::map<std::uint16_t, int> writes_;
    std::vector<std::uint32_t> rates_;
    Bytes lastWrite_;
    SerialParams params_;
    std::string name_;
    std::string lineLog_;
    bool open_ = false;
    bool enabled_ = false;
    bool interrupt_ = false;
    bool gone_ = false;
    int reads_ = 0;
};

// Answers every frame of one command with the given reply payload.
inline ScriptedPort::Script Answer(std::uint16_t command, Bytes payload) {
    // Command and payload are captured by value, because the script lives on in the port after
    // this function returns. Other commands, and frames too short to carry one, get silence.
    return [command, payload](const Bytes& written, const SerialParams&) -> std::vector<Bytes> {
        if (written.size() < 4 || board::ReadLe16(&written[2]) != command) return {};
        return {Reply(command, payload)};
    };
}

} // namespace testing_protocol
