// The process's one system logger and the folder it writes to.
#include <mutex>

#include "Common/Log.h"
#include "Common/SpdLog.h"
#include "platform/Paths.h"

namespace Log {

namespace {

struct LogGlobals {
    std::mutex mutex;                 // guards both members
    std::shared_ptr<ILog> logger;
    std::filesystem::path folder;     // empty: the default folder
};

LogGlobals& Globals() {
    static LogGlobals globals;
    return globals;
}

// A logger that drops everything, handed out only if a logger object
// cannot be made at all, so that callers never see null.
class NullLog final : public ILog {
public:
    bool Write(int, const std::string&) override { return true; }
    void SetLevel(int) override {}
};

std::shared_ptr<ILog> MakeLogger(const std::string& name, const std::filesystem::path& folder) {
    try {
        return std::make_shared<CSpdLog>(name, folder);
    } catch (...) {
        return std::make_shared<NullLog>();
    }
}

} // namespace

std::shared_ptr<ILog> GetLogger(const std::string& name) {
    auto& g = Globals();
    std::lock_guard lock(g.mutex);
    if (!g.logger)
        g.logger = MakeLogger(name, g.folder.empty() ? platform::ProgramDir() / "Log" : g.folder);
    return g.logger;
}

void ReleaseLogger() {
    std::shared_ptr<ILog> last;
    {
        auto& g = Globals();
        std::lock_guard lock(g.mutex);
        last.swap(g.logger);
    }
    // A logger that nobody else holds is closed here, outside the lock, so
    // that its flush and join never block GetLogger() of other threads.
}

void SetLogFolder(const std::filesystem::path& folder) {
    auto& g = Globals();
    std::lock_guard lock(g.mutex);
    g.folder = folder;
}

std::filesystem::path LogFolder() {
    auto& g = Globals();
    std::lock_guard lock(g.mutex);
    return g.folder.empty() ? platform::ProgramDir() / "Log" : g.folder;
}

} // namespace Log
