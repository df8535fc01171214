// The library's dynamic symbol table and the results of every export.
#include <cstdio>
#include <set>
#include <sstream>

#include "LibraryHost.h"

using namespace testhost;

namespace {

std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) names.insert(name);
    }
    pclose(pipe);
    return names;
}

} // namespace

TEST(ExportTable, ExactlyTheElevenExportsAreDynamicSymbols) {
    const std::set<std::string> expected = {
        "KVX_Init", "KVX_UnInit", "KVX_SetCallbackFunction", "KVX_SetMsgCallbackFunction",
        "KVX_SetSendMsgCallbackFunction", "KVX_SetValue", "KVX_GetValue", "KVX_GetDeviceList",
        "KVX_GetTestStatus", "KVX_GetTestResults", "GetWindowPreTranslateMessage"};
    EXPECT_EQ(DefinedDynamicSymbols(ZENTA_LIBRARY_PATH), expected);
}

class ExportResults : public ProgramDirTest {};

TEST_F(ExportResults, InitRefusesNullArgumentsAndStaysUninitialised) {
    LibraryHost lib;
    ASSERT_TRUE(lib.Loaded());
    EXPECT_EQ(lib.Init(nullptr, "A|B"), KVX_PARAMETER_ERROR);
    EXPECT_EQ(lib.Value("LastError"), "Parameter error");
    EXPECT_EQ(lib.Init("", nullptr), KVX_PARAMETER_ERROR);
    int status = -1;
    EXPECT_EQ(lib.GetTestStatus(0, &status), KVX_NOT_INITIALIZED);
    EXPECT_EQ(lib.UnInit(), KVX_OK);
}

TEST_F(ExportResults, StatusAndResultsNeedInitAndAKnownDevice) {
    LibraryHost lib;
    ASSERT_TRUE(lib.Loaded());
    int status = -1;
    char buffer[16] = "x";
    int length = sizeof buffer;
    EXPECT_EQ(lib.GetTestStatus(0, &status), KVX_NOT_INITIALIZED);
    EXPECT_EQ(lib.Value("LastError"), "The library is not initialized");
    EXPECT_EQ(lib.GetTestResults(0, buffer, &length), KVX_NOT_INITIALIZED);

    ASSERT_EQ(lib.InitHosted(), KVX_OK);
    EXPECT_EQ(lib.GetTestStatus(0x00010002, &status), KVX_NO_DEVICE);
    EXPECT_EQ(lib.Value("LastError"), "Device is not exist");
    EXPECT_EQ(lib.GetTestResults(0, buffer, &length), KVX_NO_DEVICE);
    EXPECT_EQ(lib.GetTestStatus(0, nullptr), KVX_PARAMETER_ERROR);
    length = 0;
    EXPECT_EQ(lib.GetTestResults(0, buffer, &length), KVX_PARAMETER_ERROR);

    EXPECT_EQ(lib.UnInit(), KVX_OK);
    EXPECT_EQ(lib.UnInit(), KVX_OK);
    EXPECT_EQ(lib.GetTestStatus(0, &status), KVX_NOT_INITIALIZED);
}

TEST_F(ExportResults, DeviceListWithoutPortsIsEmpty) {
    LibraryHost lib;
    ASSERT_TRUE(lib.Loaded());
    int keys[4] = {7, 7, 7, 7};
    int count = 4;
    EXPECT_EQ(lib.GetDeviceList(keys, &count), KVX_OK);
    EXPECT_EQ(count, 0);
    count = 0;
    EXPECT_EQ(lib.GetDeviceList(nullptr, &count), KVX_OK);
    EXPECT_EQ(lib.GetDeviceList(keys, nullptr), KVX_PARAMETER_ERROR);
    count = 2;
    EXPECT_EQ(lib.GetDeviceList(nullptr, &count), KVX_PARAMETER_ERROR);
    EXPECT_EQ(keys[0], 7);
}

TEST_F(ExportResults, PreTranslateNeverConsumesAMessage) {
    LibraryHost lib;
    ASSERT_TRUE(lib.Loaded());
    int message = 0x100;
    EXPECT_EQ(lib.PreTranslate(nullptr), 0);
    EXPECT_EQ(lib.PreTranslate(&message), 0);
}

TEST_F(ExportResults, CallbackRegistrationByTable) {
    LibraryHost lib;
    ASSERT_TRUE(lib.Loaded());
    auto text = &Recorder::OnText;
    auto msg = &Recorder::OnSendMessage;
    EXPECT_EQ(lib.SetCallbackFunction("SetBriefText", text), KVX_OK);
    EXPECT_EQ(lib.SetCallbackFunction("SetBriefText", text), KVX_OK);   // replaces
    EXPECT_EQ(lib.SetCallbackFunction("GetBLEMacKey", text), KVX_OK);
    EXPECT_EQ(lib.SetCallbackFunction("PostMessage", text), KVX_PARAMETER_ERROR);
    EXPECT_EQ(lib.SetCallbackFunction("setbrieftext", text), KVX_PARAMETER_ERROR);
    EXPECT_EQ(lib.SetCallbackFunction(nullptr, text), KVX_PARAMETER_ERROR);
    EXPECT_EQ(lib.SetMsgCallbackFunction("PostMessage", msg), KVX_OK);
    EXPECT_EQ(lib.SetMsgCallbackFunction("SendMessage", msg), KVX_OK);
    EXPECT_EQ(lib.SetMsgCallbackFunction("SendMessageW", msg), KVX_PARAMETER_ERROR);
    EXPECT_EQ(lib.SetSendMsgCallbackFunction("SendMessageW", msg), KVX_OK);
    EXPECT_EQ(lib.SetSendMsgCallbackFunction("PostMessage", msg), KVX_PARAMETER_ERROR);
    EXPECT_EQ(lib.SetSendMsgCallbackFunction("SendMessageW", nullptr), KVX_OK);
}
