// The exported C functions. Each forwards to the interface object and turns
// anything thrown into a result code: nothing crosses into the host.
#include "engine/api/ZentaLibrary.h"

#include <exception>

#include "Common/Log.h"
#include "engine/api/MT.h"
#ifdef ZENTA_LIBRARY_UI
#include "engine/ui/GuiMonitorWindow.h"
#include "engine/ui/GuiNotifier.h"
#endif
#ifdef ZENTA_LIBRARY_CONFIG_UI
#include "config/ui/ConfigDialogRunner.h"
#include "engine/LibHelper.h"
#include "engine/LogicLayer.h"
#endif
#ifdef ZENTA_LIBRARY_CONFIG
#include "config/RunConfigProvider.h"
#endif

namespace {

Lib::CMT& MakeLoadTimeMT() {
    Lib::CMT& mt = Lib::TheMT();
#ifdef ZENTA_LIBRARY_UI
    mt.SetMonitorWindowFactory(LibUi::MonitorWindowFactory(&mt));
    mt.SetGuiNotifierFactory(LibUi::GuiNotifierFactory());
#endif
#ifdef ZENTA_LIBRARY_CONFIG_UI
    // Only a host with a QApplication gets the dialog; without one
    // "DetailCfgDialog" stays headless.
    if (Lib::ConfigDialogRunner runner = ConfigUi::MakeConfigDialogRunner([&mt](int code) {
            if (CLogicLayer::GetInstance()->m_pMT)
                mt.GetSendMsgCallbackFunction("SendMessageW")(0, 0, kHostMessage, 0, code);
        }))
        mt.SetConfigDialogRunner(std::move(runner));
#endif
#ifdef ZENTA_LIBRARY_CONFIG
    // The engine takes its run configuration from the configuration's files.
    config::InstallRunConfigProvider();
#endif
    return mt;
}

// Built when the library is loaded, so the name tables (and the monitor
// window's factory) exist before any call.
[[maybe_unused]] Lib::CMT& g_loadTimeMT = MakeLoadTimeMT();

void ReportFailure(const char* function, const char* what) {
    try {
        Log::Err("[{}] failed: {}\n", function, what);
        Lib::TheMT().Refuse(Lib::kInvalidOperation);
    } catch (...) {
    }
}

template <class F>
int Guarded(const char* function, F&& body) {
    try {
        return body(Lib::TheMT());
    } catch (const std::exception& e) {
        ReportFailure(function, e.what());
    } catch (...) {
        ReportFailure(function, "unknown error");
    }
    return Lib::kInvalidOperation;
}

} // namespace

extern "C" {

int KVX_Init(const char* reserved, const char* initText) {
    return Guarded("KVX_Init", [&](Lib::CMT& mt) {
        if (!reserved || !initText) return mt.Refuse(Lib::kParameterError);
        return mt.Init(initText);
    });
}

int KVX_UnInit(void) {
    return Guarded("KVX_UnInit", [](Lib::CMT& mt) { return mt.UnInit(); });
}

int KVX_SetCallbackFunction(const char* name, KVX_TextCallback function) {
    return Guarded("KVX_SetCallbackFunction",
                   [&](Lib::CMT& mt) { return mt.SetCallbackFunction(name, function); });
}

int KVX_SetMsgCallbackFunction(const char* name, KVX_MsgCallback function) {
    return Guarded("KVX_SetMsgCallbackFunction",
                   [&](Lib::CMT& mt) { return mt.SetMsgCallbackFunction(name, function); });
}

int KVX_SetSendMsgCallbackFunction(const char* name, KVX_MsgCallback function) {
    return Guarded("KVX_SetSendMsgCallbackFunction",
                   [&](Lib::CMT& mt) { return mt.SetSendMsgCallbackFunction(name, function); });
}

int KVX_GetDeviceList(int* keys, int* count) {
    return Guarded("KVX_GetDeviceList", [&](Lib::CMT& mt) { return mt.GetDeviceList(keys, count); });
}

int KVX_SetValue(const char* name, const char* value) {
    return Guarded("KVX_SetValue", [&](Lib::CMT& mt) { return mt.SetValue(name, value, false); });
}

int KVX_GetValue(const char* name, char* buffer, int* length) {
    return Guarded("KVX_GetValue", [&](Lib::CMT& mt) { return mt.GetValue(name, buffer, length); });
}

int KVX_GetTestStatus(int key, int* status) {
    return Guarded("KVX_GetTestStatus", [&](Lib::CMT& mt) { return mt.GetTestStatus(key, status); });
}

int KVX_GetTestResults(int key, char* buffer, int* length) {
    return Guarded("KVX_GetTestResults",
                   [&](Lib::CMT& mt) { return mt.GetTestResults(key, buffer, length); });
}

int GetWindowPreTranslateMessage(void* message) {
    return Guarded("GetWindowPreTranslateMessage",
                   [&](Lib::CMT& mt) { return mt.PreTranslateMessage(message); });
}

} // extern "C"
