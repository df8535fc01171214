#pragma once
// The host bound to the fake engine library: a program tree with the fake as
// <tree>/DLL/libZentaLibrary.so, the host's binding and callbacks on it, and
// the fake's control functions.
#include <dlfcn.h>
#include <stdlib.h>

#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <string>

#include "host/EngineBinding.h"
#include "tests/host/fake/FakeEngine.h"

struct FakeEngineHost {
    QTemporaryDir tree;
    host::EngineApi api;
    Fake_CallsFn Calls = nullptr;
    Fake_ResetFn Reset = nullptr;
    Fake_SetDialogFn SetDialog = nullptr;
    Fake_UnInitInsideSetValueFn UnInitInsideSetValue = nullptr;
    Fake_FireTextFn FireText = nullptr;
    Fake_FireMsgFn FireMsg = nullptr;

    bool Load() {
        namespace fs = std::filesystem;
        const fs::path root = tree.path().toStdString();
        fs::create_directories(root / "DLL");
        fs::create_directories(root / "bin");
        fs::create_directories(root / "program");
        fs::copy_file(ZENTA_FAKE_ENGINE, root / "DLL" / host::kLibraryFile, fs::copy_options::overwrite_existing);
        if (!host::LoadEngine(root / "bin", api, nullptr)) return false;
        void* handle = dlopen((root / "DLL" / host::kLibraryFile).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) return false;
        Calls = reinterpret_cast<Fake_CallsFn>(dlsym(handle, "Fake_Calls"));
        Reset = reinterpret_cast<Fake_ResetFn>(dlsym(handle, "Fake_Reset"));
        SetDialog = reinterpret_cast<Fake_SetDialogFn>(dlsym(handle, "Fake_SetDialog"));
        UnInitInsideSetValue = reinterpret_cast<Fake_UnInitInsideSetValueFn>(dlsym(handle, "Fake_UnInitInsideSetValue"));
        FireText = reinterpret_cast<Fake_FireTextFn>(dlsym(handle, "Fake_FireText"));
        FireMsg = reinterpret_cast<Fake_FireMsgFn>(dlsym(handle, "Fake_FireMsg"));
        return Calls && Reset && SetDialog && UnInitInsideSetValue && FireText && FireMsg;
    }
    std::filesystem::path ProgramDir() const { return std::filesystem::path(tree.path().toStdString()) / "program"; }
    QStringList CallList() const {
        std::string buffer(1 << 20, '\0');
        Calls(buffer.data(), static_cast<int>(buffer.size()));
        return QString::fromStdString(buffer.c_str()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};
