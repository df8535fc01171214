// Writes the demo program folder of the run command: the project the station
// tests use (test and UART firmware images with trailers, flash data, an NVDS
// item file, the eFuse key files), cfg.ini and rsc.ini; no mirror file, so
// the program starts as on a new station.
// Usage: zenta_demo_project FOLDER
#include <cstdio>
#include <filesystem>

#include "tests/testing/ProjectImages.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!project_images::WriteProjectFolder(folder, project_images::Project{})) {
        std::fprintf(stderr, "%s: cannot write the project into %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
