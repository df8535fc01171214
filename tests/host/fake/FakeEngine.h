#pragma once
// Control functions of the fake engine library (besides the engine's own
// exports), looked up by name by the tests.
#include <stdint.h>

extern "C" {
// Every call so far, one line each ("Init test |", "SetValue StartTest=5",
// "SetCallbackFunction SetBriefText", ...), joined by '\n'.
typedef int (*Fake_CallsFn)(char* buffer, int length);
typedef void (*Fake_ResetFn)();
// How "DetailCfgDialog" = "True" behaves: 0 returns at once (no dialog);
// 1 sends code 18 through "SendMessageW", then runs the hook (a test runs
// the GUI's events there) and returns.
typedef void (*Fake_SetDialogFn)(int mode, void (*hook)());
// True when KVX_UnInit ran while KVX_SetValue was still running.
typedef int (*Fake_UnInitInsideSetValueFn)();
// Calls the registered text callback with a copy of the text that is freed
// right after the call.
typedef int (*Fake_FireTextFn)(const char* name, int key, const char* text);
// Calls a registered message callback; with a text, data points to a copy
// freed right after the call, else data is `number`.
typedef int (*Fake_FireMsgFn)(const char* name, int key, int value, unsigned message, const char* text,
                              intptr_t number, int code);
}
