#pragma once
// The library's exports as a host binds them at run time: one pointer per
// export, each looked up by its name. Hosts that load the library (the host
// program, the tests' hosts) share this table.
#include "engine/api/ZentaLibrary.h"

namespace Lib {

struct ZentaExports {
    decltype(&KVX_Init) Init = nullptr;
    decltype(&KVX_UnInit) UnInit = nullptr;
    decltype(&KVX_SetCallbackFunction) SetCallbackFunction = nullptr;
    decltype(&KVX_SetMsgCallbackFunction) SetMsgCallbackFunction = nullptr;
    decltype(&KVX_SetSendMsgCallbackFunction) SetSendMsgCallbackFunction = nullptr;
    decltype(&KVX_SetValue) SetValue = nullptr;
    decltype(&KVX_GetValue) GetValue = nullptr;
    decltype(&KVX_GetDeviceList) GetDeviceList = nullptr;
    decltype(&KVX_GetTestStatus) GetTestStatus = nullptr;
    decltype(&KVX_GetTestResults) GetTestResults = nullptr;
    decltype(&GetWindowPreTranslateMessage) PreTranslate = nullptr;
};

// Looks every export up, in the order above, through lookup(name) (a void*,
// null when the library lacks it); missing(name) hears of each one not found.
template <class Lookup, class Missing>
void BindExports(ZentaExports& exports, Lookup&& lookup, Missing&& missing) {
    auto bind = [&]<class F>(F& function, const char* name) {
        function = reinterpret_cast<F>(lookup(name));
        if (!function) missing(name);
    };
    bind(exports.Init, "KVX_Init");
    bind(exports.UnInit, "KVX_UnInit");
    bind(exports.SetCallbackFunction, "KVX_SetCallbackFunction");
    bind(exports.SetMsgCallbackFunction, "KVX_SetMsgCallbackFunction");
    bind(exports.SetSendMsgCallbackFunction, "KVX_SetSendMsgCallbackFunction");
    bind(exports.SetValue, "KVX_SetValue");
    bind(exports.GetValue, "KVX_GetValue");
    bind(exports.GetDeviceList, "KVX_GetDeviceList");
    bind(exports.GetTestStatus, "KVX_GetTestStatus");
    bind(exports.GetTestResults, "KVX_GetTestResults");
    bind(exports.PreTranslate, "GetWindowPreTranslateMessage");
}

} // namespace Lib
