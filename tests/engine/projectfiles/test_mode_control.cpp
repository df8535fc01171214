// The mode-control file and the header sums of an eFuse image.
#include "ProjectFixture.h"

using namespace projectfiles_test;

namespace {

class ModeControl : public ProjectFolder {};

TEST_F(ModeControl, WordsOfThePlainContent) {
    // The word comes from bytes 0 and 1, low byte first, so 0x34, 0x12 reads as 0x1234. A bit set
    // in byte 2 or in byte 3 makes the mode encrypted, as 0x01 and 0x80 show. Six bytes are
    // enough, five are refused, and two more behind the sixth change nothing.
    struct Case {
        const char* label;
        Bytes plain;
        bool loaded;
        std::uint16_t word;
        bool encrypted;
    } cases[] = {
        {"plain mode", {0x34, 0x12, 0x00, 0x00, 0xFF, 0xFF}, true, 0x1234, false},
        {"encrypted, low byte", {0x01, 0x00, 0x01, 0x00, 0, 0}, true, 0x0001, true},
        {"encrypted, high byte", {0xCD, 0xAB, 0x00, 0x80, 0, 0, 9, 9}, true, 0xABCD, true},
        {"five bytes", {0x34, 0x12, 0x01, 0x00, 0}, false, 0x7777, true},
        {"nothing", {}, false, 0x7777, true},
    };
    for (const auto& c : cases) {
        const fs::path file = ModeControlPath(Dir(c.label));
        WriteFile(file, Container(c.plain));
        // Both outputs start at values that a write would betray: 0x7777 is the word of no loaded
        // case, and the flag starts true, so the plain case passes only if the load clears it.
        std::uint16_t word = 0x7777;
        bool encrypted = true;
        EXPECT_EQ(LoadModeControl(file, word, encrypted), c.loaded) << c.label;
        EXPECT_EQ(word, c.word) << c.label;
        EXPECT_EQ(encrypted, c.encrypted) << c.label;
    }
}

TEST_F(ModeControl, MissingOrDamagedFileChangesNothing) {
    // Raw bytes, not wrapped by Container, so this file exists but does not decipher; the folder
    // "missing" gets no file.
    WriteFile(Dir("bad") / "Efuse" / "Mode_control.ebin", Bytes(64, 0x11));
    for (const char* program : {"missing", "bad"}) {
        std::uint16_t word = 5;
        // The flag starts false here and true in the table test, so together they show that a
        // failed load leaves it alone in both states.
        bool encrypted = false;
        EXPECT_FALSE(LoadModeControl(ModeControlPath(Dir(program)), word, encrypted)) << program;
        EXPECT_EQ(word, 5);
        EXPECT_FALSE(encrypted);
    }
    EXPECT_NE(LogText().find("does not decipher"), std::string::npos);
}

TEST(ModeControlPathTest, InsideTheProgramFolder) {
    EXPECT_EQ(ModeControlPath("/opt/zenta"), fs::path("/opt/zenta/Efuse/Mode_control.ebin"));
    // On a POSIX system fs::path takes a backslash as part of a name, so ModeControlPath has to
    // turn it into a slash itself.
    EXPECT_EQ(ModeControlPath("C:\\zenta"), fs::path("C:/zenta/Efuse/Mode_control.ebin"));
}

// ---- header sums -----------------------------------------------------------

using EfuseImage = std::array<std::uint8_t, 512>;

void PutWord(EfuseImage& image, std::size_t offset, std::uint16_t value) {
    image[offset] = static_cast<std::uint8_t>(value);
    image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Bytes 300-303: low word 0x564C, high word the expected sum.
EfuseImage ImageWithSum(std::uint16_t sum) {
    EfuseImage image{};
    PutWord(image, 300, 0x564C);
    PutWord(image, 302, sum);
    return image;
}

TEST(HeaderSums, WordsCountedByEachFamily) {
    struct Word {
        std::size_t offset;
        std::uint16_t value;
    };
    // The marker at 300 and the stored sum at 302 are not part of either sum, or the all-zero case
    // would fail. With 0xFFFF and 0x0003 the total is 0x10002, of which the low 16 bits, 0x0002,
    // are compared. A word outside a family's ranges leaves that family's sum at 0, which is why
    // 292 and 332 hold with a stored 0.
    struct Case {
        const char* label;
        std::vector<Word> words;
        std::uint16_t stored;
        bool shortHolds;
        bool longHolds;
    } cases[] = {
        {"all zero", {}, 0, true, true},
        {"first short word", {{274, 0x0102}}, 0x0102, true, false},
        {"last short word", {{290, 0x0003}}, 0x0003, true, false},
        {"word after the short range", {{292, 0x0100}}, 0, true, true},
        {"first long word", {{32, 0x0010}}, 0x0010, false, true},
        {"last long word", {{90, 0x0010}}, 0x0010, false, true},
        {"word in both tails", {{314, 0x0005}}, 0x0005, true, true},
        {"long tail only", {{316, 0x0005}}, 0x0005, false, true},
        {"beyond both tails", {{332, 0x0005}}, 0, true, true},
        {"carries dropped", {{274, 0xFFFF}, {276, 0x0003}}, 0x0002, true, false},
        {"wrong stored sum", {{274, 0x0001}}, 0x0002, false, false},
    };
    for (const auto& c : cases) {
        EfuseImage image = ImageWithSum(c.stored);
        for (const auto& w : c.words)
            PutWord(image, w.offset, w.value);
        EXPECT_EQ(CheckShortHeaderSum(image), c.shortHolds) << c.label;
        EXPECT_EQ(CheckLongHeaderSum(image), c.longHolds) << c.label;
    }
}

TEST(HeaderSums, MarkerAndImageSize) {
    EfuseImage image = ImageWithSum(0);
    // The stored sum 0 still fits the zero words, so the marker, one off from 0x564C, is the sole
    // reason to refuse.
    PutWord(image, 300, 0x564D);
    EXPECT_FALSE(CheckShortHeaderSum(image));
    EXPECT_FALSE(CheckLongHeaderSum(image));

    const EfuseImage good = ImageWithSum(0);
    // The same content passes at 512 bytes in the all-zero case; here one missing byte is enough
    // to refuse it.
    const std::span<const std::uint8_t> cut(good.data(), 511);
    EXPECT_FALSE(CheckShortHeaderSum(cut));
    EXPECT_FALSE(CheckLongHeaderSum(cut));
}

} // namespace
