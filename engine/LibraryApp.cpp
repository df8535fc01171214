// The library's application object: installs the crash report when the
// shared library is loaded and removes it again when it is unloaded, so a
// host that unloads the library keeps no handler pointing into unmapped code.
// Nothing references this file: only the shared library, which takes the
// engine whole, carries it; in-process tests stay without a handler.
#include "engine/CrashDump.h"

namespace {

class CZentaLibraryApp {
public:
    CZentaLibraryApp() { InitInstance(); }
    ~CZentaLibraryApp() { ExitInstance(); }
    CZentaLibraryApp(const CZentaLibraryApp&) = delete;
    CZentaLibraryApp& operator=(const CZentaLibraryApp&) = delete;

private:
    static void InitInstance() { InstallCrashDump(CrashDump::kDumpName); }
    static void ExitInstance() { UninstallCrashDump(); }
};

CZentaLibraryApp theApp;

} // namespace
