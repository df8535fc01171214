#include "host/HostApp.h"

#include <unistd.h>

#include <QApplication>
#include <QLocale>
#include <QTimer>
#include <cstdio>
#include <string>

#include "Common/ui/EMessageBox.h"
#include "host/EngineBinding.h"
#include "host/HostDialogs.h"
#include "host/HostStartup.h"
#include "host/MainWindow.h"
#include "host/StationPage.h"
#include "platform/Paths.h"

namespace host {
namespace {

enum ExitCode { kExitOk = 0, kExitAlreadyRunning = 2, kExitNoLibrary = 3, kExitNoLock = 4 };

struct RunResult {
    int code = kExitOk;
    bool restart = false;
    bool jigPortChanged = false;
};

void ShowMessage(const QString& text) {
    EMessageBox box;
    box.SetMode(EMessageBox::PlainText);
    box.SetText(text);
    box.DoModal();
}

RunResult Run(int argc, char** argv, InstanceLock& lock) {
    const std::filesystem::path programDir = platform::ProgramDir();
    const std::filesystem::path exeDir = platform::ExecutablePath().parent_path();
    // Before anything reads the locale: the configuration dialog takes its
    // language from it.
    if (const auto language = ChosenLanguage(programDir / kMirrorFile))
        QLocale::setDefault(*language == kUiChinese ? QLocale(QLocale::Chinese, QLocale::China)
                                                    : QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZentaConfig"));

    RunResult result;
    std::string error;
    const std::filesystem::path lockFile = InstanceLock::DefaultLockFile();
    if (lockFile.empty() || !lock.Acquire(lockFile, &error)) {
        std::fprintf(stderr, "ZentaConfig: %s\n", lockFile.empty() ? "no private folder for the lock file" : error.c_str());
        ShowMessage(QString::fromUtf8(kAlreadyRunningText));
        result.code = lockFile.empty() ? kExitNoLock : kExitAlreadyRunning;
        return result;
    }

    // The work-order chooser is made but not shown: the order stays empty.
    std::string workOrder;
    {
        CAppInitDlg chooser(programDir);
        workOrder = chooser.WorkOrder().toStdString();
    }

    EngineApi api;
    std::filesystem::path loadedFrom;
    if (!LoadEngine(exeDir, api, &error, &loadedFrom)) {
        std::fprintf(stderr, "ZentaConfig: %s\n", error.c_str());
        ShowMessage(QString::fromUtf8(kLoadFailText));
        result.code = kExitNoLibrary;
        return result;
    }
    RegisterHostCallbacks(api);

    CKVXModuleTestPlatformDlg window(api, programDir, workOrder);
    window.InitWindow();
    QObject::connect(&window, &CKVXModuleTestPlatformDlg::ended, &app, [] { QCoreApplication::quit(); },
                     Qt::QueuedConnection);
    QTimer::singleShot(0, &window, [&window] { window.SwitchOn(); });
    app.exec();
    if (!window.Ended()) window.OnClose();
    result.restart = window.RestartRequested();
    result.jigPortChanged = window.JigPortChanged();
    return result;
}

} // namespace

int RunZentaConfig(int argc, char** argv) {
    InstanceLock lock;
    const RunResult result = Run(argc, argv, lock);   // the Qt objects are gone afterwards
    if (!result.restart) return result.code;
    if (result.jigPortChanged) ResetAfterJigPortChange(platform::ProgramDir());
    lock.Release();
    std::fflush(nullptr);
    const std::string self = platform::ExecutablePath().string();
    char* const args[] = {const_cast<char*>(self.c_str()), nullptr};
    execv("/proc/self/exe", args);
    std::perror("ZentaConfig: relaunch");
    return result.code;
}

} // namespace host
