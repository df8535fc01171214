/* The exported interface of libZentaLibrary.so. Texts are UTF-8. A host loads
 * the library by path and binds these names at run time.
 *
 * Result codes: KVX_OK 0, KVX_NOT_INITIALIZED 1, KVX_PARAMETER_ERROR 2,
 * KVX_INVALID_OPERATION 3, KVX_NO_DEVICE 4; the value "LastError" says why
 * the last call failed. A device key is jig << 16 | port (both 0-based). */
#ifndef ZENTA_LIBRARY_H
#define ZENTA_LIBRARY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KVX_OK 0
#define KVX_NOT_INITIALIZED 1
#define KVX_PARAMETER_ERROR 2
#define KVX_INVALID_OPERATION 3
#define KVX_NO_DEVICE 4

#if defined(__GNUC__)
#define KVX_EXPORT __attribute__((visibility("default")))
#else
#define KVX_EXPORT
#endif

/* (device key, text, length in bytes); the text is valid during the call. */
typedef int (*KVX_TextCallback)(int key, const char* text, int length);
/* (key, value, message, data, code); data may carry a pointer.
 * Message 1026 with code 0 ("PostMessage"): data points to a NUL-terminated
 * UTF-8 text for the host's first text box. The library owns it and keeps it
 * valid after the call returns, so a host may post the message and read the
 * text later: it stays valid until 64 further such texts have been posted,
 * and KVX_UnInit does not free it (only unloading the library does). */
typedef int (*KVX_MsgCallback)(int key, int value, unsigned message, intptr_t data, int code);

KVX_EXPORT int KVX_Init(const char* reserved, const char* initText);
KVX_EXPORT int KVX_UnInit(void);
KVX_EXPORT int KVX_SetCallbackFunction(const char* name, KVX_TextCallback function);
KVX_EXPORT int KVX_SetMsgCallbackFunction(const char* name, KVX_MsgCallback function);
KVX_EXPORT int KVX_SetSendMsgCallbackFunction(const char* name, KVX_MsgCallback function);
/* keys: room for *count keys; *count becomes the number written. */
KVX_EXPORT int KVX_GetDeviceList(int* keys, int* count);
KVX_EXPORT int KVX_SetValue(const char* name, const char* value);
/* buffer: *length bytes (at least 1); always terminated. At most 1023 bytes
 * of a value are handed out (whole UTF-8 characters). */
KVX_EXPORT int KVX_GetValue(const char* name, char* buffer, int* length);
KVX_EXPORT int KVX_GetTestStatus(int key, int* status);
/* buffer: *length bytes (at least 1); *length becomes the full text length. */
KVX_EXPORT int KVX_GetTestResults(int key, char* buffer, int* length);
/* 1 when a library window consumed the message, else 0. */
KVX_EXPORT int GetWindowPreTranslateMessage(void* message);

#ifdef __cplusplus
}
#endif

#endif
