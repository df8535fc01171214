// Writes the demo program folder of the run command: the project the station
// tests use (test and UART firmware images with trailers, flash data, an NVDS
// item file, the eFuse key files), cfg.ini and rsc.ini, and what the
// configuration dialog picks at its opening (the test firmware for the first
// chip type, and a programmer-unit firmware the simulated boards take); no
// mirror file, so the program starts as on a new station.
// Usage: zenta_demo_project FOLDER
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/testing/ProjectImages.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const project_images::Project project;
    const project_images::Bytes hx = project_images::HxFirmwareImage(2 * 1024 + 904, 0x00430000);
    // The dialog's copy of the test firmware names its chip in the trailer.
    project_images::Bytes test = project.test;
    const std::string chip = "TQ7031";
    std::copy(chip.begin(), chip.end(), test.end() - project_images::kTrailerSize + 28);
    if (!project_images::WriteProjectFolder(folder, project) ||
        !project_images::WriteProjectFile(folder, "OtherOptions/FW_DUT/TQ7031/TQ7031_ext.bin", test) ||
        !project_images::WriteProjectFile(folder, "OtherOptions/FW_HX/hx_enc.bin", hx)) {
        std::fprintf(stderr, "%s: cannot write the project into %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
