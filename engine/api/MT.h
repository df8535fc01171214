#pragma once
// The one interface object behind the exported functions: the value store,
// the host's callbacks, the monitor window and the engine's start and stop.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "Common/HostSink.h"
#include "Common/Notifier.h"
#include "engine/LibHelper.h"
#include "engine/api/MonitorWindow.h"

class CLogicLayer;

namespace Lib {

inline constexpr const char* kLibVersion = "ZentaLibrary V1.0.9";
// Texts posted to the host (message 1026, code 0) that the library keeps: a
// text stays valid until this many later ones have been posted.
inline constexpr std::size_t kPostedTextsKept = 64;

enum Result : int {
    kOk = 0,
    kNotInitialized = 1,
    kParameterError = 2,
    kInvalidOperation = 3,
    kNoDevice = 4,
};

class CMT final : public CLibHelper, public IHostTextSink {
public:
    CMT();
    ~CMT() override;
    CMT(const CMT&) = delete;
    CMT& operator=(const CMT&) = delete;

    int Init(const char* initText);
    int UnInit();
    int SetCallbackFunction(const char* name, TextCallback function);
    int SetMsgCallbackFunction(const char* name, MsgCallback function);
    int SetSendMsgCallbackFunction(const char* name, MsgCallback function);
    int GetDeviceList(int* keys, int* count);
    int SetValue(const char* name, const char* value, bool internal);
    int GetValue(const char* name, char* buffer, int* length);
    int GetTestStatus(int key, int* status);
    int GetTestResults(int key, char* buffer, int* length);
    int PreTranslateMessage(const void* message);
    // Stores the text of a failure in "LastError" and returns it.
    int Refuse(int result);

    TextCallback GetCallbackFunction(const char* name) override;
    MsgCallback GetMsgCallbackFunction(const char* name) override;
    MsgCallback GetSendMsgCallbackFunction(const char* name) override;
    void RefreshHostValue(const char* name) override;
    void Forward(const char* callbackName, std::uint32_t deviceKey, const std::string& text) override;
    // Hands the host a copy that lives until kPostedTextsKept later texts
    // have been posted (or the library is unloaded).
    void PostHostText(const std::string& text) override;

    // A line for the monitor window's debug view (only while it logs).
    template <class... Args>
    void DebugLog(fmt::format_string<Args...> format, Args&&... args) {
        if (DebugViewActive()) AppendDebugLine(fmt::format(format, std::forward<Args>(args)...));
    }
    // Returns when no other thread holds the engine's device-list lock.
    void WaitDeviceListLock();

    void SetMonitorWindowFactory(MonitorWindowFactory factory) { m_windowFactory = std::move(factory); }
    void SetConfigDialogRunner(ConfigDialogRunner runner) { m_configDialog = std::move(runner); }
    void SetGuiNotifierFactory(GuiNotifierFactory factory) { m_guiNotifierFactory = std::move(factory); }
    bool IsInitialised() const { return m_bInit; }

private:
    struct ValueArgs {
        std::uint32_t id;
        const std::string& name;
        const std::string& text;
        int number;
        // Why the value's effect was refused (a busy port); empty when it ran.
        std::string& refusal;
    };

    bool DebugViewActive() const;
    void AppendDebugLine(const std::string& line);
    void SetLastError(int result);
    void StoreValue(const std::string& name, const std::string& text);
    std::string LoadValue(const std::string& name) const;
    void ReadValue(const std::string& name, char* buffer, int* length) const;
    // The reason the effect was refused, empty when it ran.
    std::string OnSetValue(std::uint32_t id, const std::string& name, const std::string& text);
    bool ApplySettingValue(const ValueArgs& v);
    bool ApplySysValue(const ValueArgs& v);
    bool ApplyEngineValue(const ValueArgs& v);
    bool ApplyQueryValue(const ValueArgs& v);
    bool ApplyWindowValue(const ValueArgs& v);
    void OpenConfigDialog();
    void PublishStartValues();
    void CopySettingsToSys(CLogicLayer& engine);
    void UsePanel(CLogicLayer& engine);
    CLogicLayer* FindEngineForStatus(int* result);
    void InstallNotifier();
    void RemoveNotifier();

    // Without a GUI, a message box becomes an error line of the system log
    // and a text for the host's own first text box.
    class HostNotifier final : public IUserNotifier {
    public:
        explicit HostNotifier(CMT& mt) : m_mt(mt) {}
        void ShowMessage(const std::string& text, int timeoutMs) override;

    private:
        CMT& m_mt;
    };

    std::atomic<bool> m_bInit{false};
    std::atomic<bool> m_bDebugLog{false};
    std::unique_ptr<IMonitorWindow> m_window;
    MonitorWindowFactory m_windowFactory;
    ConfigDialogRunner m_configDialog;
    GuiNotifierFactory m_guiNotifierFactory;
    std::unique_ptr<IUserNotifier> m_guiNotifier;
    HostNotifier m_hostNotifier{*this};
    IUserNotifier* m_installedNotifier = nullptr;   // what Init installed, if anything
    std::mutex m_postedLock;
    std::array<std::string, kPostedTextsKept> m_postedTexts;
    std::size_t m_nextPosted = 0;
    std::map<std::string, std::uint32_t> m_valueIds;
    std::map<std::string, std::string> m_values;
    std::map<std::string, std::uint32_t> m_callbackIds;
    std::map<std::string, TextCallback> m_callbacks;
    std::map<std::string, std::uint32_t> m_msgCallbackIds;
    std::map<std::string, MsgCallback> m_msgCallbacks;
    std::map<std::string, std::uint32_t> m_sendMsgCallbackIds;
    std::map<std::string, MsgCallback> m_sendMsgCallbacks;
    mutable std::mutex m_valueLock;
    mutable std::mutex m_callbackLock;
};

// The library's one interface object.
CMT& TheMT();

} // namespace Lib
