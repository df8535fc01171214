// Firmware container: known vectors, round trips and refusals.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "Common/EbinContainer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (auto b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::array<std::uint8_t, 32> CountingKey() {
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i);
    return key;
}

// Recomputes the digest after a deliberate change, as a forger would.
void Redigest(Bytes& container) {
    unsigned int len = 0;
    EVP_Digest(container.data() + 16, container.size() - 16, container.data(), &len, EVP_md5(), nullptr);
}

void SetLength(Bytes& container, std::uint32_t n) {
    for (int i = 0; i < 4; ++i)
        container[48 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
}

TEST(EbinKnownVectors, OneBlockMatchesAesAndMd5References) {
    auto container = EncryptEbinWithKey(FromHex("00112233445566778899aabbccddeeff"), CountingKey());
    ASSERT_EQ(container.size(), 80u);
    EXPECT_EQ(ToHex(std::span(container).subspan(64)), "8ea2b7ca516745bfeafc49904b496089");
    EXPECT_EQ(ToHex(std::span(container).first(16)), "24d7ca5d9712c3a7a16162d3c4875101");
    EXPECT_EQ(ToHex(std::span(container).subspan(16, 32)), ToHex(CountingKey()));
    EXPECT_EQ(ToHex(std::span(container).subspan(48, 16)), "10000000000000000000000000000000");
}

TEST(EbinKnownVectors, EmptyDataGivesBareHeader) {
    auto container = EncryptEbinWithKey({}, CountingKey());
    ASSERT_EQ(container.size(), 64u);
    EXPECT_EQ(ToHex(std::span(container).first(16)), "99ed4e9115378e3dfae8de143f5b5206");
    Bytes plain{1, 2, 3};
    EXPECT_TRUE(DecryptEbin(container, plain));
    EXPECT_TRUE(plain.empty());
}

TEST(EbinKnownVectors, PartialBlockIsFilledWithZeros) {
    Bytes data(17);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i);
    auto container = EncryptEbinWithKey(data, CountingKey());
    ASSERT_EQ(container.size(), 96u);
    EXPECT_EQ(ToHex(std::span(container).first(16)), "969292aa5ab413ad8461a6b84cfac03a");
}

TEST(EbinRoundTrip, SizesFollowBlockCountAndDataComesBack) {
    for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 1000u}) {
        Bytes data(n);
        for (std::size_t i = 0; i < n; ++i)
            data[i] = static_cast<std::uint8_t>(i * 7 + 3);
        auto container = EncryptEbin(data);
        EXPECT_EQ(container.size(), 16 * ((n + 15) / 16 + 4)) << n;
        Bytes plain;
        ASSERT_TRUE(DecryptEbin(container, plain)) << n;
        EXPECT_EQ(plain, data) << n;
    }
}

TEST(EbinRoundTrip, FreshKeysMakeEveryContainerDifferent) {
    Bytes data(40, 0x5A);
    auto first = EncryptEbin(data);
    auto second = EncryptEbin(data);
    ASSERT_EQ(first.size(), 112u);
    EXPECT_NE(first, second);
    EXPECT_NE(Bytes(first.begin() + 16, first.begin() + 48), Bytes(second.begin() + 16, second.begin() + 48));
    Bytes a, b;
    ASSERT_TRUE(DecryptEbin(first, a));
    ASSERT_TRUE(DecryptEbin(second, b));
    EXPECT_EQ(a, data);
    EXPECT_EQ(b, data);
    // Each key half is shaped as a version-4 GUID.
    EXPECT_EQ(first[16 + 7] >> 4, 4);
    EXPECT_EQ(first[32 + 7] >> 4, 4);
    EXPECT_EQ(first[16 + 8] & 0xC0, 0x80);
}

class EbinRefusal : public ::testing::Test {
protected:
    void SetUp() override {
        Bytes data(20);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i + 1);
        good_ = EncryptEbin(data);
        ASSERT_EQ(good_.size(), 96u);
    }
    static bool Refused(const Bytes& container) {
        Bytes plain{9, 9};
        bool ok = DecryptEbin(container, plain);
        EXPECT_TRUE(plain.empty());
        return !ok;
    }
    Bytes good_;
};

TEST_F(EbinRefusal, AnyFlippedByteIsRefused) {
    struct Case { const char* what; std::size_t offset; } cases[] = {
        {"digest", 3}, {"key", 20}, {"key second half", 40}, {"length", 48}, {"reserved", 55}, {"cipher", 70},
        {"last byte", 95},
    };
    for (const auto& c : cases) {
        Bytes changed = good_;
        changed[c.offset] ^= 0x01;
        EXPECT_TRUE(Refused(changed)) << c.what;
    }
}

TEST_F(EbinRefusal, SizeThatDisagreesWithLengthIsRefused) {
    Bytes shortened = good_;
    SetLength(shortened, 40);   // three blocks claimed, two present
    Redigest(shortened);
    EXPECT_TRUE(Refused(shortened));

    Bytes negative = good_;
    SetLength(negative, 0xFFFFFFF0u);
    Redigest(negative);
    EXPECT_TRUE(Refused(negative));

    Bytes huge = good_;
    SetLength(huge, 0x7FFFFFFFu);   // must not wrap into a small size
    Redigest(huge);
    EXPECT_TRUE(Refused(huge));

    Bytes truncated(good_.begin(), good_.end() - 16);
    Redigest(truncated);
    EXPECT_TRUE(Refused(truncated));

    Bytes extended = good_;
    extended.resize(good_.size() + 16, 0);
    Redigest(extended);
    EXPECT_TRUE(Refused(extended));
}

TEST_F(EbinRefusal, TooShortForAHeaderIsRefused) {
    EXPECT_TRUE(Refused(Bytes(good_.begin(), good_.begin() + 63)));
    EXPECT_TRUE(Refused({}));
}

} // namespace
