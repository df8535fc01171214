// The firmware image trailer: where it is found, its fields, the checksum
// check and the program-start payload, from memory and from a file.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Log.h"
#include "testing/ImageTrailer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// An image of n bytes of a pattern that holds no magic and no "SIGN".
Bytes Image(std::size_t n) {
    Bytes image(n);
    for (std::size_t i = 0; i < n; ++i)
        image[i] = static_cast<std::uint8_t>(0x80 + i % 61);
    return image;
}

void Put32(Bytes& image, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        image[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The image with the magic `distance` bytes before its end.
Bytes Magic(Bytes image, std::size_t distance) {
    image[image.size() - distance] = 'L';
    image[image.size() - distance + 1] = 'V';
    return image;
}

Bytes Sign(Bytes image) {
    const std::string sign = "SIGN";
    std::copy(sign.begin(), sign.end(), image.end() - static_cast<std::ptrdiff_t>(kSignMarkDistance));
    return image;
}

TEST(ImageTrailerKinds, ClassifyLooksOnlyInsideTheImage) {
    struct Case {
        const char* label;
        Bytes image;
        FirmwareTail expected;
    } cases[] = {
        {"47 bytes", Image(47), FirmwareTail::None},
        {"48 bytes, magic at 0", Magic(Image(48), 48), FirmwareTail::Plain},
        {"904 bytes, magic at 0, no SIGN", Magic(Image(904), 904), FirmwareTail::None},
        {"905 bytes, magic 904 before the end", Magic(Image(905), 904), FirmwareTail::Encrypted},
        {"SIGN and magic 904 before the end", Magic(Sign(Image(2000)), 904), FirmwareTail::Signed},
        {"904 bytes, SIGN, magic at 0", Magic(Sign(Image(904)), 904), FirmwareTail::Signed},
        {"SIGN without magic", Sign(Image(2000)), FirmwareTail::None},
        {"800 bytes with SIGN", Sign(Image(800)), FirmwareTail::None},
        {"plain trailer wins over SIGN", Magic(Sign(Image(2000)), 48), FirmwareTail::Plain},
        {"no trailer", Image(4096), FirmwareTail::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyFirmwareTail(c.image), c.expected) << c.label;
}

TEST(ImageTrailerKinds, DownloadKindPrefersThePlainTrailer) {
    struct Case {
        const char* label;
        Bytes image;
        ImageKind expected;
    } cases[] = {
        {"empty", {}, ImageKind::None},
        {"47 bytes", Image(47), ImageKind::None},
        {"48 bytes, magic at 0", Magic(Image(48), 48), ImageKind::Plain},
        {"904 bytes, magic at 0", Magic(Image(904), 904), ImageKind::Encrypted},
        {"903 bytes", Image(903), ImageKind::None},
        {"both places", Magic(Magic(Image(3000), 48), 904), ImageKind::Plain},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetImageKind(c.image), c.expected) << c.label;
}

// ---- reading ---------------------------------------------------------------

// A 48-byte trailer with a different value in every field, at the end of an
// image whose size makes the checksum come out right.
Bytes ImageWithTrailer(std::size_t body, std::size_t distance) {
    Bytes image = Image(body + distance);
    const std::size_t at = image.size() - distance;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < body; ++i)
        sum += image[i];
    Put32(image, at, 0x0001564C);
    Put32(image, at + 4, 0x1000);
    Put32(image, at + 8, sum);
    Put32(image, at + 12, 0x01010000);
    Put32(image, at + 16, 0x01010100);
    Put32(image, at + 20, 11);
    Put32(image, at + 24, 0x0344);
    const std::string name = "app_v2";
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at + 28), 12, 0);
    std::copy(name.begin(), name.end(), image.begin() + static_cast<std::ptrdiff_t>(at + 28));
    Put32(image, at + 40, 0xCAFEF00D);
    Put32(image, at + 44, 0);
    return image;
}

TEST(ImageTrailerRead, FieldsOfAPlainTrailer) {
    const Bytes image = ImageWithTrailer(4096, kPlainTrailerDistance);
    ImageTrailer t;
    ASSERT_TRUE(ReadImageTrailer(image, ImageKind::Plain, t));
    EXPECT_EQ(t.magic, kImageTrailerMagic);
    EXPECT_EQ(t.version, 1);
    EXPECT_EQ(t.imageSize, 0x1000u);
    EXPECT_EQ(t.loadAddress, 0x01010000u);
    EXPECT_EQ(t.runAddress, 0x01010100u);
    EXPECT_EQ(t.word20, 11u);
    EXPECT_EQ(t.options, 0x0344u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.name.data())), "app_v2");
    EXPECT_EQ(t.headerWord, 0xCAFEF00Du);
    EXPECT_EQ(t.word44, 0u);
    EXPECT_TRUE(std::equal(t.bytes.begin(), t.bytes.end(), image.end() - 48));
}

TEST(ImageTrailerRead, EncryptedTrailerStands904BytesBeforeTheEnd) {
    const Bytes image = ImageWithTrailer(2048, kSignedTrailerDistance);
    ASSERT_EQ(GetImageKind(image), ImageKind::Encrypted);
    ImageTrailer t;
    ASSERT_TRUE(ReadImageTrailer(image, ImageKind::Encrypted, t));
    EXPECT_EQ(t.magic, kImageTrailerMagic);
    EXPECT_EQ(t.loadAddress, 0x01010000u);
}

TEST(ImageTrailerRead, ImageShorterThanItsTrailerIsRefusedUntouched) {
    struct Case {
        ImageKind kind;
        std::size_t size;
        bool read;
    } cases[] = {
        {ImageKind::Plain, 47, false},   {ImageKind::Plain, 48, true},      {ImageKind::None, 0, false},
        {ImageKind::None, 48, true},     {ImageKind::Encrypted, 903, false}, {ImageKind::Encrypted, 100, false},
        {ImageKind::Encrypted, 904, true},
    };
    for (const auto& c : cases) {
        ImageTrailer t;
        t.loadAddress = 0x5A5A5A5A;
        EXPECT_EQ(ReadImageTrailer(Image(c.size), c.kind, t), c.read) << c.size;
        if (!c.read) {
            EXPECT_EQ(t.loadAddress, 0x5A5A5A5Au) << c.size;
        }
    }
}

// ---- checksum and start payload --------------------------------------------

TEST(ImageTrailerChecksum, SumOfTheBytesBeforeTheTrailer) {
    Bytes image = ImageWithTrailer(1500, kPlainTrailerDistance);
    ImageTrailer t;
    ASSERT_TRUE(ReadImageTrailer(image, ImageKind::Plain, t));
    EXPECT_TRUE(ImageChecksumMatches(image, ImageKind::Plain, t));

    Bytes changedTrailer = image;
    changedTrailer[changedTrailer.size() - 10] ^= 0xFF;   // the name: not summed
    EXPECT_TRUE(ImageChecksumMatches(changedTrailer, ImageKind::Plain, t));

    Bytes changedBody = image;
    changedBody[700] ^= 0x01;
    EXPECT_FALSE(ImageChecksumMatches(changedBody, ImageKind::Plain, t));
}

TEST(ImageTrailerChecksum, EncryptedPassesAndShortFails) {
    ImageTrailer t;
    t.checksum = 12345;
    EXPECT_TRUE(ImageChecksumMatches(Image(2000), ImageKind::Encrypted, t));
    EXPECT_FALSE(ImageChecksumMatches(Image(903), ImageKind::Encrypted, t));
    EXPECT_FALSE(ImageChecksumMatches(Image(47), ImageKind::Plain, t));
}

TEST(ImageTrailerStart, FirstFortyBytesWithOptionalPrefix) {
    const Bytes image = ImageWithTrailer(2048, kPlainTrailerDistance);
    ImageTrailer t;
    ASSERT_TRUE(ReadImageTrailer(image, ImageKind::Plain, t));
    const Bytes expected(image.end() - 48, image.end() - 8);
    EXPECT_EQ(FirmwareStartPayload(t, false), expected);
    Bytes prefixed{0};
    prefixed.insert(prefixed.end(), expected.begin(), expected.end());
    EXPECT_EQ(FirmwareStartPayload(t, true), prefixed);
}

// ---- files -----------------------------------------------------------------

class ImageTrailerFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Log::SetLogFolder(ZENTA_TEST_BINARY_DIR "/log"); }
    void SetUp() override {
        dir_ = fs::path(ZENTA_TEST_BINARY_DIR) / "image_trailer" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    fs::path Write(const std::string& name, const Bytes& bytes) {
        const fs::path file = dir_ / name;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return file;
    }
    fs::path dir_;
};

TEST_F(ImageTrailerFile, TailOfALargeFileReadsAsTheWholeImage) {
    for (std::size_t distance : {kPlainTrailerDistance, kSignedTrailerDistance}) {
        const Bytes image = ImageWithTrailer(20000, distance);
        ImageTrailer fromMemory;
        ASSERT_TRUE(ReadImageTrailer(image, GetImageKind(image), fromMemory));
        ImageKind kind = ImageKind::None;
        ImageTrailer fromFile;
        ASSERT_EQ(LoadImageTrailer(Write("fw.bin", image), kind, fromFile), TrailerFileResult::Loaded);
        EXPECT_EQ(kind, GetImageKind(image));
        EXPECT_EQ(fromFile.bytes, fromMemory.bytes);
    }
}

TEST_F(ImageTrailerFile, RefusalsLeaveTheOutputs) {
    struct Case {
        const char* label;
        fs::path file;
        TrailerFileResult expected;
    } cases[] = {
        {"missing", dir_ / "missing.bin", TrailerFileResult::OpenError},
        {"a folder", dir_, TrailerFileResult::OpenError},
        {"truncated", Write("short.bin", Image(47)), TrailerFileResult::TooShort},
        {"no trailer", Write("plain.bin", Image(5000)), TrailerFileResult::NoTrailer},
    };
    for (const auto& c : cases) {
        ImageKind kind = ImageKind::Plain;
        ImageTrailer t;
        t.checksum = 77;
        EXPECT_EQ(LoadImageTrailer(c.file, kind, t), c.expected) << c.label;
        EXPECT_EQ(kind, ImageKind::Plain) << c.label;
        EXPECT_EQ(t.checksum, 77u) << c.label;
    }
}

} // namespace
