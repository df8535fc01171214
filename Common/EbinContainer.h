#pragma once
// The firmware container of *.ebin, *.mbin and Mode_control.ebin files:
//   0..15   MD5 of bytes 16 to the end
//   16..47  the AES-256 key: two random GUIDs made for this container
//   48..51  n, the plain length, 32-bit little-endian (never negative)
//   52..63  reserved, zero
//   64..    the plain data, AES-256-ECB in 16-byte blocks, the last block
//           filled up with zeros
// The total size is 16 * (ceil(n / 16) + 4). The container detects damage;
// it does not hide the data from whoever holds it, since the key travels
// with it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr std::size_t kEbinHeaderSize = 64;

// Builds a container for the data under a fresh key. Empty on failure (no
// random key, a cipher failure, or more than 2^31 - 1 bytes of data).
std::vector<std::uint8_t> EncryptEbin(std::span<const std::uint8_t> plain);

// The same under a given key, for known vectors and tests.
std::vector<std::uint8_t> EncryptEbinWithKey(std::span<const std::uint8_t> plain,
                                             std::span<const std::uint8_t, 32> key);

// Checks the container (size, digest, length field) and deciphers it. On
// success plain holds exactly the n plain bytes; on refusal it is empty.
bool DecryptEbin(std::span<const std::uint8_t> container, std::vector<std::uint8_t>& plain);
