#pragma once
// The in-process transport: a board link's port whose writes go straight to a
// simulated board and whose reads return the board's reply bytes.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "Common/PortIo.h"
#include "tools/dmwsim/BoardSim.h"

namespace dmwsim {

class InProcessPort : public IPortIo {
public:
    explicit InProcessPort(std::shared_ptr<BoardSim> board);

    // Fails while the board is unplugged.
    bool Open(const std::string& name, const SerialParams& params) override;
    // Changes the line rate the board sees; drops replies not yet read, as a
    // purge of the real port does.
    bool SetParams(const SerialParams& params) override;
    bool Write(const std::uint8_t* data, std::size_t length, std::size_t* written) override;
    int Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) override;
    // Wakes a blocked Read, or makes the next Read return at once.
    void Interrupt() override;
    void Purge() override;
    // The board sees every change of the line (BoardSim::HostSetRts).
    bool SetRts(bool on) override;
    void Close() override;
    bool IsOpen() const override;
    void SetEnabled(bool enabled) override;
    bool IsEnabled() const override;
    const std::string& Name() const override;

    std::uint32_t LineRate() const { return rate_.load(); }
    BoardSim& Board() { return *board_; }

private:
    std::shared_ptr<BoardSim> board_;
    std::string name_;
    std::atomic<bool> open_{false};
    std::atomic<bool> enabled_{false};
    std::atomic<bool> interrupt_{false};
    std::atomic<std::uint32_t> rate_{BoardSim::kDefaultRate};
};

} // namespace dmwsim
