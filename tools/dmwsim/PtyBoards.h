#pragma once
// A set of simulated boards on pseudo-terminals, published under a fake
// device root. Port k keeps its USB position across unplug and plug, so the
// engine gives it the same device key each time it comes back.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/dmwsim/BoardSim.h"
#include "tools/dmwsim/DeviceRoot.h"
#include "tools/dmwsim/PtyTransport.h"

namespace dmwsim {

class PtyBoards {
public:
    // Receives one line per plug or unplug, from whichever thread caused it.
    using EventSink = std::function<void(const std::string&)>;

    explicit PtyBoards(std::filesystem::path root, EventSink sink = {});
    ~PtyBoards();                 // unplugs everything and removes the tree
    PtyBoards(const PtyBoards&) = delete;
    PtyBoards& operator=(const PtyBoards&) = delete;

    // Creates the root and count boards, all plugged.
    bool Start(int count, std::string* error);
    // A new pty at port k; true when it is (or already was) plugged.
    bool Plug(int k, std::string* error);
    // Takes port k away: its pty closes and its entries leave the tree.
    bool Unplug(int k);
    bool IsPlugged(int k) const;

    int Count() const;
    std::shared_ptr<BoardSim> Board(int k) const;
    std::string SlavePath(int k) const;
    const DeviceRoot& Root() const { return root_; }

private:
    struct Port {
        std::shared_ptr<BoardSim> board;
        std::unique_ptr<PtyTransport> transport;
    };

    bool Valid(int k) const { return k >= 0 && k < static_cast<int>(ports_.size()); }
    void OnUnplugged(int k);
    void Emit(const std::string& line) const;

    DeviceRoot root_;
    EventSink sink_;
    mutable std::mutex mutex_;
    std::vector<Port> ports_;
};

} // namespace dmwsim
