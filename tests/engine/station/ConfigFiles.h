#pragma once
// The station's configuration as files only, the way an operator leaves it:
// OfflineUICfg.xml saved by the configuration's own writer from the pages
// set for the test project, the UART firmware in its own folder, the test
// firmware in its chip folder, the key files either as the engine's Efuse
// containers or in the page's folder, and cfg.ini [RunConfig].
#include <filesystem>
#include <fstream>
#include <string>

#include "config/ConfigModel.h"
#include "config/MirrorFile.h"
#include "tests/engine/station/StationFixture.h"

namespace station {

struct FileConfig {
    // Key files in OtherOptions/Enc_Vexlor instead of Efuse/*.ebin.
    bool pageKeyFiles = false;
    std::string rssiLimit = "-90";
    // cfg.ini [RunConfig] DataKey: a fresh data key differs per chip.
    bool dataKey = true;
};

// Answers every open dialog with one path.
class FixedChooser final : public config::IFileChooser {
public:
    explicit FixedChooser(fs::path path = {}) : path_(std::move(path)) {}
    std::optional<fs::path> ChooseOpen(const fs::path&, std::string_view) override { return path_; }
    std::optional<fs::path> ChooseSave(const fs::path&, std::string_view, std::string_view) override { return path_; }

private:
    fs::path path_;
};

// The pages as an operator sets them for the station's project.
inline void SetPagesForProject(config::ConfigModel& model, const FileConfig& c) {
    model.SetNumber("TestFWType", 1);   // encrypted firmware asked for; the chips are plain
    model.SetNumber("XtalEnable", 1);
    model.SetText("XtalLimit", "2000");
    model.SetText("XtalRepeatNum", "1");
    model.SetText("XtalRepeatOffset", "100");
    model.SetNumber("XtalWriteNVDSEnable", 1);
    model.SetNumber("RSSIEnable", 1);
    model.SetText("RSSILimit", c.rssiLimit);
    model.SetNumber("BDAddrEnable", 1);
    model.SetNumber("BDAddrType", 0);
    model.SetText("StartAddr", Project::kBdStart);
    model.SetText("EndAddr", Project::kBdEnd);
    model.SetText("NvdsAddr", "010F0000");
    model.SetText("NvdsPageSize", "4");
    model.SetNumber("WriteFlashEnable", 1);
    model.SetNumber("WriteFlashType", 0);
    model.SetText("FlashDataAddr1", "01080000");
    model.SetText("FlashDataBin1", "data.bin");
}

// Saves the model as `file` with the configuration's writer.
inline bool SaveMirror(config::ConfigModel& model, const fs::path& program, const fs::path& file) {
    config::SilentReporter reporter;
    FixedChooser chooser;
    config::MirrorFile mirror(model, reporter, chooser, program);
    return mirror.SaveMirrorFile(file);
}

// Opens the configuration of the program folder as the dialog does, sets
// the pages and saves it as `file`.
inline bool WriteMirror(const fs::path& program, const fs::path& file, const FileConfig& c) {
    config::ConfigModel model;
    config::SilentReporter reporter;
    FixedChooser chooser;
    config::MirrorFile mirror(model, reporter, chooser, program);
    mirror.OpenAtStart(config::UiLanguage::English);
    SetPagesForProject(model, c);
    return mirror.SaveMirrorFile(file);
}

// The project folder (StationFixture) plus the configuration's files; the
// named images stand only where the configuration takes them from.
inline bool WriteConfiguredProject(const fs::path& program, const Project& project, const FileConfig& c) {
    if (!WriteProjectFolder(program, project)) return false;
    std::error_code ec;
    fs::remove_all(program / "TestFile", ec);
    bool ok = true;
    const auto write = [&](const std::string& relative, const Bytes& bytes) {
        ok = project_images::WriteProjectFile(program, relative, bytes) && ok;
    };
    // Its name holds "int" and "ext": only its own folder keeps it from the
    // test-firmware scan.
    write("OtherOptions/FW_UART/uart_int_ext.bin", project.uart);
    write("OtherOptions/FW_DUT/TQ7031/dut_ext.bin", project.test);
    if (c.pageKeyFiles) {
        fs::remove(program / "Efuse" / "Mode_control.ebin", ec);
        fs::remove(program / "Efuse" / "Encrypt_key_info.ebin", ec);
        write("OtherOptions/Enc_Vexlor/mode_ctrl.bin", Project::kModeControl);
        write("OtherOptions/Enc_Vexlor/key_info.bin", project.keyInfo);
    }
    std::ofstream(program / "cfg.ini") << "[DeviceNum]\nRefPort=0\nJigMax=1\nPortMax=16\n"
                                          "[Log]\nIsTestContinual=No\nIsAlarm=No\nSaveType=0\n"
                                          "[RunConfig]\nStation=OQC\nBdToEfuse=1\nDataKey="
                                       << (c.dataKey ? 1 : 0) << "\n";
    return ok && WriteMirror(program, program / config::kMirrorFileName, c);
}

} // namespace station
