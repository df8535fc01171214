// Texts the library hands to the host: message boxes of a library whose host
// runs no GUI go to the system log as errors and to the host as message 1026,
// code 0, whose text the host reads after its callback has returned (it posts
// the message); values read back hold at most 1023 bytes.
#include <cstring>

#include "LibraryHost.h"

using namespace testhost;

namespace {

constexpr const char* kPluginMissing = "CustomComm.dll or HslCommunication.dll is miss!";

class HostMessages : public ProgramDirTest {
protected:
    // The data pointers of the 1026/0 messages, as a host's queue holds them.
    std::vector<const char*> PostedTexts() {
        std::vector<const char*> texts;
        for (const auto& m : Recorder::Get().Messages())
            if (m.callback == "PostMessage" && m.message == 1026 && m.code == 0)
                texts.push_back(reinterpret_cast<const char*>(m.data));
        return texts;
    }
};

// The PLC link is asked for but its plug-in is not in the program folder:
// the engine's start shows a message box, which headless reaches the host.
TEST_F(HostMessages, HeadlessBoxIsAnErrorLineAndAPostedTextThatOutlivesTheCall) {
    WriteCfg("[Log]\nCustomcomm=Yes\n");   // the default LogLevel 0 keeps errors only
    LibraryHost lib;
    ASSERT_TRUE(lib.Loaded());
    lib.RegisterRecorders();
    ASSERT_EQ(lib.InitHosted(), KVX_OK);
    ASSERT_EQ(lib.UnInit(), KVX_OK);
    ASSERT_EQ(lib.InitHosted(), KVX_OK);
    ASSERT_EQ(lib.UnInit(), KVX_OK);

    // Read long after the callbacks returned (under AddressSanitizer a freed
    // text fails here), also after the engine has stopped.
    const std::vector<const char*> texts = PostedTexts();
    ASSERT_EQ(texts.size(), 2u);
    for (const char* text : texts) {
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, kPluginMissing);
    }
    EXPECT_NE(texts[0], texts[1]);   // each message its own text
    for (const auto& m : Recorder::Get().Messages()) EXPECT_EQ(m.key | m.value, 0);

    const std::string log = SystemLog();
    EXPECT_NE(log.find(std::string("[error] ") + kPluginMissing), std::string::npos) << log;
}

// A host reads at most 1023 bytes of a value, cut between characters.
TEST_F(HostMessages, ALongValueReadsAsItsFirst1023Bytes) {
    LibraryHost lib;
    ASSERT_TRUE(lib.Loaded());
    const std::string text = std::string(1022, 'a') + "\xC3\xA4" + std::string(500, 'b');
    ASSERT_EQ(lib.SetValue("SelectApp", text.c_str()), KVX_OK);
    std::string buffer(4096, '#');
    int length = static_cast<int>(buffer.size());
    ASSERT_EQ(lib.GetValue("SelectApp", buffer.data(), &length), KVX_OK);
    EXPECT_EQ(std::string(buffer.data()), std::string(1022, 'a'));   // the cut character is left out whole
    EXPECT_EQ(length, 1023);

    ASSERT_EQ(lib.SetValue("SelectApp", std::string(3000, 'c').c_str()), KVX_OK);
    length = static_cast<int>(buffer.size());
    ASSERT_EQ(lib.GetValue("SelectApp", buffer.data(), &length), KVX_OK);
    EXPECT_EQ(std::strlen(buffer.data()), 1023u);
    EXPECT_EQ(length, 1024);
}

} // namespace
