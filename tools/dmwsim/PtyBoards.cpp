/*
 * Owns the simulated boards, one pty transport for each, and the device tree that publishes them.
 * Start creates the boards and plugs them one by one. A board that goes away, by command or by a
 * fault, calls its unplug listener, which removes the tree entries and sends the event line.
 * mutex_ guards the port list, while the tree has a lock of its own.
 */
#include "tools/dmwsim/PtyBoards.h"

#include <fmt/format.h>

namespace dmwsim {

PtyBoards::PtyBoards(std::filesystem::path root, EventSink sink) : root_(std::move(root)), sink_(std::move(sink)) {}

PtyBoards::~PtyBoards() {
    std::lock_guard lock(mutex_);
    for (Port& port : ports_) {
        // Detached before the transport stops, so that no late unplug calls back into an object
        // being destroyed.
        port.board->SetUnplugListener({});
        port.transport->Stop();
    }
    root_.RemoveAll();
}

bool PtyBoards::Start(int count, std::string* error) {
    if (!root_.Create(error)) return false;
    {
        std::lock_guard lock(mutex_);
        // Begins at the present size, so boards that exist already are kept. The lock is released
        // before the loop below because Plug takes the same non-recursive mutex.
        for (int k = static_cast<int>(ports_.size()); k < count; ++k) {
            auto board = std::make_shared<BoardSim>(DefaultChip(static_cast<unsigned>(k)));
            board->SetUnplugListener([this, k] { OnUnplugged(k); });
            ports_.push_back(Port{board, std::make_unique<PtyTransport>(board)});
        }
    }
    for (int k = 0; k < count; ++k)
        if (!Plug(k, error)) return false;
    return true;
}

bool PtyBoards::Plug(int k, std::string* error) {
    std::lock_guard lock(mutex_);
    if (!Valid(k)) {
        if (error) *error = fmt::format("no port {}", k);
        return false;
    }
    Port& port = ports_[static_cast<std::size_t>(k)];
    // Both conditions are needed: a fault can unplug the board without going through Unplug, and
    // such a port has to be stopped and given a new pty.
    if (port.transport->Running() && port.board->Plugged()) return true;
    port.transport->Stop();
    port.board->Plug();
    if (!port.transport->Start(error)) return false;
    if (!root_.AddPort(k, port.transport->SlavePath(), error)) {
        // The port was never announced as plugged, so the listener is taken off while the board is
        // unplugged again; otherwise an "unplugged" line would be sent for it.
        port.board->SetUnplugListener({});
        port.board->Unplug();
        port.board->SetUnplugListener([this, k] { OnUnplugged(k); });
        port.transport->Stop();
        return false;
    }
    Emit(fmt::format("plugged {} {} {}", k, root_.DevicePath(k).string(), port.transport->SlavePath()));
    return true;
}

bool PtyBoards::Unplug(int k) {
    std::lock_guard lock(mutex_);
    if (!Valid(k)) return false;
    Port& port = ports_[static_cast<std::size_t>(k)];
    // The listener runs inside this call with mutex_ held, which is why OnUnplugged must not take
    // that lock.
    port.board->Unplug();          // the listener takes the entries away
    port.transport->Stop();
    return true;
}

// Runs on the thread that unplugged the board: the caller of Unplug or a
// transport whose board met an unplug fault. Touches only the tree, so it
// never waits for the lock a caller of Unplug holds.
void PtyBoards::OnUnplugged(int k) {
    root_.RemovePort(k);
    Emit(fmt::format("unplugged {}", k));
}

bool PtyBoards::IsPlugged(int k) const {
    std::lock_guard lock(mutex_);
    return Valid(k) && ports_[static_cast<std::size_t>(k)].board->Plugged();
}

int PtyBoards::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(ports_.size());
}

std::shared_ptr<BoardSim> PtyBoards::Board(int k) const {
    std::lock_guard lock(mutex_);
    return Valid(k) ? ports_[static_cast<std::size_t>(k)].board : nullptr;
}

std::string PtyBoards::SlavePath(int k) const {
    std::lock_guard lock(mutex_);
    return Valid(k) ? ports_[static_cast<std::size_t>(k)].transport->SlavePath() : std::string();
}

// Plug calls this with mutex_ held, so a sink must not call back into methods that lock it, such
// as IsPlugged or Board. An empty sink drops the line.
void PtyBoards::Emit(const std::string& line) const {
    if (sink_) sink_(line);
}

} // namespace dmwsim
