// Fuzz target of the container decipher and the mode-control parse. The
// first byte modulo 3 picks the form of the rest:
//   0  a container as read from disk
//   1  a container whose digest the target puts right first, so that the
//      length field and the cipher are reached
//   2  plain content: the target builds a container of it, which must give
//      the content back and be read as mode control exactly when it holds
//      the two words and the filler bytes
#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "FuzzSupport.h"
#include "engine/ProjectFiles.h"

namespace {

void FixDigest(std::vector<std::uint8_t>& container) {
    if (container.size() < kEbinHeaderSize)
        return;
    unsigned int length = 0;
    EVP_Digest(container.data() + 16, container.size() - 16, container.data(), &length, EVP_md5(), nullptr);
}

void ReadContainer(std::span<const std::uint8_t> container) {
    std::vector<std::uint8_t> plain;
    if (DecryptEbin(container, plain))
        fuzz::Require(container.size() >= kEbinHeaderSize && plain.size() <= container.size() - kEbinHeaderSize,
                      "plain fits the container");
    else
        fuzz::Require(plain.empty(), "refusal gives no plain data");
    std::uint16_t word = 0x5555;
    bool encrypted = false;
    if (!ParseModeControl(container, word, encrypted))
        fuzz::Require(word == 0x5555 && !encrypted, "refusal changes nothing");
}

void RoundTrip(std::span<const std::uint8_t> plain) {
    const std::vector<std::uint8_t> container = fuzz::FixedKeyContainer(plain);
    std::vector<std::uint8_t> back;
    fuzz::Require(DecryptEbin(container, back) && std::ranges::equal(back, plain), "round trip");
    std::uint16_t word = 0;
    bool encrypted = false;
    const bool loaded = ParseModeControl(container, word, encrypted);
    fuzz::Require(loaded == (plain.size() >= 6), "mode control needs six bytes");
    if (loaded)
        fuzz::Require(word == (plain[0] | plain[1] << 8) && encrypted == (plain[2] != 0 || plain[3] != 0),
                      "mode-control words");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        ReadContainer(rest);
        break;
    case 1: {
        std::vector<std::uint8_t> container(rest.begin(), rest.end());
        FixDigest(container);
        ReadContainer(container);
        break;
    }
    default:
        RoundTrip(rest);
        break;
    }
    return 0;
}
