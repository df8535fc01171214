#include "Common/EbinContainer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "platform/System.h"

namespace {

constexpr std::size_t kBlock = 16;
constexpr std::size_t kDigestSize = 16;
constexpr std::size_t kKeyOffset = 16;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kLengthOffset = 48;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::uint64_t ContainerSize(std::uint64_t n) { return kBlock * ((n + kBlock - 1) / kBlock + 4); }

// AES-256-ECB without padding over whole blocks from src into dst (which may
// be the same buffer).
bool RunCipher(bool encrypt, const std::uint8_t* key, const std::uint8_t* src, std::uint8_t* dst,
               std::size_t size) {
    if (size == 0)
        return true;
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        return false;
    // EVP takes int lengths: feed large buffers in bounded pieces.
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    for (std::size_t done = 0; done < size;) {
        std::size_t piece = std::min(kChunk, size - done);
        int outLen = 0;
        if (EVP_CipherUpdate(ctx.get(), dst + done, &outLen, src + done, static_cast<int>(piece)) != 1 ||
            static_cast<std::size_t>(outLen) != piece)
            return false;
        done += piece;
    }
    std::uint8_t tail[2 * kBlock];
    int finalLen = 0;
    return EVP_CipherFinal_ex(ctx.get(), tail, &finalLen) == 1 && finalLen == 0;
}

bool Md5(const std::uint8_t* data, std::size_t size, std::uint8_t* digest) {
    unsigned int digestLen = 0;
    return EVP_Digest(data, size, digest, &digestLen, EVP_md5(), nullptr) == 1 && digestLen == kDigestSize;
}

// A random GUID laid out as it lies in memory (Data1..3 little-endian),
// marked as version 4, variant 1.
bool RandomGuid(std::uint8_t* out) {
    if (!platform::RandomBytes(out, 16))
        return false;
    out[7] = static_cast<std::uint8_t>((out[7] & 0x0F) | 0x40);
    out[8] = static_cast<std::uint8_t>((out[8] & 0x3F) | 0x80);
    return true;
}

std::uint32_t ReadLe32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void WriteLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

std::vector<std::uint8_t> EncryptEbinWithKey(std::span<const std::uint8_t> plain,
                                             std::span<const std::uint8_t, 32> key) {
    if (plain.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return {};
    const std::size_t size = static_cast<std::size_t>(ContainerSize(plain.size()));
    std::vector<std::uint8_t> container(size, 0);
    std::copy(key.begin(), key.end(), container.begin() + kKeyOffset);
    WriteLe32(container.data() + kLengthOffset, static_cast<std::uint32_t>(plain.size()));
    // Zero fill of the last block: the plain bytes go into the data area
    // first and are enciphered there in place.
    std::uint8_t* body = container.data() + kEbinHeaderSize;
    std::copy(plain.begin(), plain.end(), body);
    if (!RunCipher(true, container.data() + kKeyOffset, body, body, size - kEbinHeaderSize) ||
        !Md5(container.data() + kDigestSize, size - kDigestSize, container.data()))
        return {};
    return container;
}

std::vector<std::uint8_t> EncryptEbin(std::span<const std::uint8_t> plain) {
    std::array<std::uint8_t, kKeySize> key{};
    if (!RandomGuid(key.data()) || !RandomGuid(key.data() + 16))
        return {};
    auto container = EncryptEbinWithKey(plain, key);
    OPENSSL_cleanse(key.data(), key.size());
    return container;
}

bool DecryptEbin(std::span<const std::uint8_t> container, std::vector<std::uint8_t>& plain) {
    plain.clear();
    if (container.size() < kEbinHeaderSize)
        return false;
    std::uint8_t digest[kDigestSize];
    if (!Md5(container.data() + kDigestSize, container.size() - kDigestSize, digest) ||
        CRYPTO_memcmp(digest, container.data(), kDigestSize) != 0)
        return false;
    const auto n = static_cast<std::int32_t>(ReadLe32(container.data() + kLengthOffset));
    if (n < 0 || ContainerSize(static_cast<std::uint64_t>(n)) != container.size())
        return false;
    std::vector<std::uint8_t> blocks(container.size() - kEbinHeaderSize);
    if (!RunCipher(false, container.data() + kKeyOffset, container.data() + kEbinHeaderSize, blocks.data(),
                   blocks.size()))
        return false;
    blocks.resize(static_cast<std::size_t>(n));
    plain = std::move(blocks);
    return true;
}
