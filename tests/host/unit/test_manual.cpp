// The user's manual as the build makes it: a PDF per language with its
// titles and the udev note, readable by the usual PDF tools.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

// Reads to the end before pclose, so a long output can't block the command on a full pipe. The
// status is the raw one from pclose, and 0 means a normal exit with code 0. Error output is not
// collected unless the command redirects it.
std::string Shell(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int rc = pclose(pipe);
    if (status) *status = rc;
    return out;
}

// pdftotext breaks lines where the page does, so a phrase may be split anywhere. Without spaces
// and line ends it can still be found. UTF-8 text survives, as no byte of a multi-byte character
// equals a space or newline.
std::string Squeezed(std::string text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n') out += c;
    return out;
}

TEST(UserManual, BothLanguagesReadableWithTitlesAndTheUdevNote) {
    struct Case {
        const char* lang;
        const char* title;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"en", "ZENTA User's Manual", {"Start-up", "The configuration dialog", "Downloads", "The simulator", "Real boards"}},
        {"zh", "ZENTA 用户手册", {"启动", "配置对话框", "下载", "模拟器", "真实烧录板"}},
    };
    const fs::path screenshots = fs::path(ZENTA_TEST_BINARY_DIR) / "screenshots";
    fs::create_directories(screenshots);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        const fs::path pdf = fs::path(ZENTA_MANUAL_DIR) / (std::string("ZENTAUsersManual_") + c.lang + ".pdf");
        ASSERT_TRUE(fs::exists(pdf));
        int status = 0;
        const std::string info = Shell("pdfinfo '" + pdf.string() + "'", &status);
        // Without a readable PDF the later checks mean nothing, so this stops the test.
        ASSERT_EQ(status, 0) << info;
        EXPECT_NE(info.find(c.title), std::string::npos) << info;
        EXPECT_NE(info.find("Pages:"), std::string::npos);
        // The final dash sends the text to standard output, where Shell collects it.
        const std::string text = Squeezed(Shell("pdftotext -enc UTF-8 '" + pdf.string() + "' -", &status));
        ASSERT_EQ(status, 0);
        for (const std::string& wanted : c.texts) EXPECT_NE(text.find(Squeezed(wanted)), std::string::npos) << wanted;
        // Already written without spaces, to match the squeezed text: "udevadm control
        // --reload-rules" becomes "udevadmcontrol--reload-rules".
        for (const char* udev : {"/etc/udev/rules.d", "udevadmcontrol--reload-rules", "udevadmtrigger", "usermod-aGdialout"})
            EXPECT_NE(text.find(udev), std::string::npos) << udev;
        const fs::path png = screenshots / (std::string("manual_page1_") + c.lang);
        // Renders just the first page at 60 dpi. With -singlefile the tool adds ".png" but no page
        // number, which is the name checked below.
        Shell("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + png.string() + "'", &status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(fs::exists(png.string() + ".png"));
    }
}

// The folder macro is a string literal that the compiler joins with its neighbours. Errors are
// redirected into the output so that a failure shows them.
TEST(DesktopFile, Validates) {
    int status = 0;
    const std::string out =
        Shell("desktop-file-validate '" ZENTA_HOST_SOURCE_DIR "/install/ZentaConfig.desktop' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
}

} // namespace
