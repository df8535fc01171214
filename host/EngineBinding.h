#pragma once
// The engine library is bound at run time only: loaded by absolute path from
// the folder DLL beside the program's folder, else from the folder DLL inside
// it, and its exports looked up by name. The library stays loaded for the
// rest of the process.
#include <filesystem>
#include <string>

#include "engine/api/ZentaExports.h"

namespace host {

inline constexpr const char* kLibraryFile = "libZentaLibrary.so";
inline constexpr const char* kLoadFailText = "Loaded ZentaLibrary.dll Fail !";

// Every export's pointer; PreTranslate, GetDeviceList, GetTestStatus and
// GetTestResults may be missing.
using EngineApi = Lib::ZentaExports;

// "<folder>/DLL" of the executable's folder (besideExecutable) or of its parent.
std::filesystem::path DllFolder(const std::filesystem::path& exeFolder, bool besideExecutable);

// Loads the library (parent's DLL folder first) and binds the exports by
// name. False with the reason in *error when neither folder gives a library
// or one of Init ... GetValue is missing; nothing is bound or called then.
bool LoadEngine(const std::filesystem::path& exeFolder, EngineApi& api, std::string* error,
                std::filesystem::path* loadedFrom = nullptr);

// The fifteen registrations in their order (results not examined).
void RegisterHostCallbacks(const EngineApi& api);

// The engine's KVX_SetValue for every part of the host (null before a load).
decltype(&KVX_SetValue) BoundSetValue();
decltype(&KVX_GetValue) BoundGetValue();

// The text of KVX_GetValue (empty when it is not bound or fails).
std::string GetEngineValue(const char* name);

} // namespace host
