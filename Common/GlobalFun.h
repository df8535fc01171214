#pragma once
// General helpers shared by the engine, the configuration dialog and the
// host: number and text conversions, byte lists, checksums, file and folder
// operations, typed value texts and input validation. They hold no state and
// may be called from any thread. Texts are UTF-8.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class StoppableThread;
}

// ---- numbers and texts -----------------------------------------------------

// Value of the hexadecimal digits of the text; every other character is
// skipped ("0x1A" and "1A" both give 26). Overflow wraps modulo 2^32.
std::uint32_t HexStrToUInt(std::string_view text);
// Value of the decimal digits of the text; every other character, a minus
// sign too, is skipped ("-12" gives 12). Overflow wraps modulo 2^32.
std::int32_t DecStrToInt(std::string_view text);

// The host program's folder, without a trailing separator. Both names are
// kept for the callers that used the wide and the narrow form.
std::string GetExeDirW();
std::string GetExeDirA();

// Reads 48 decimal numbers separated by any non-digit characters, each kept
// modulo 256; missing numbers become 0.
void ParseByteList48(std::string_view text, std::span<std::uint8_t, 48> out);
// The 48 bytes as decimal numbers separated by ",".
std::string FormatByteList48(std::span<const std::uint8_t, 48> bytes);

// Trims the text, splits it at every separator (empty parts are kept; the
// leading white space of each following part is removed) and returns the
// number of parts: 0 for an empty text, 1 for an empty separator.
int SplitString(std::string_view text, std::string_view separator, std::vector<std::string>& parts);

// Copies the text into buf of size n with a terminator. Returns
// text.size() + 1 when it fits, else n (the text is cut, never inside a UTF-8
// sequence). Nothing is written when n < 1.
int CStringToAnsiBuf(int n, std::string_view text, char* buf);
// Texts are UTF-8 on both sides: a copy.
void CStringToStdString(std::string_view text, std::string& out);
std::string CStringToStdString(std::string_view text);

// ---- checksums and byte values ---------------------------------------------

// Sum of `count` unsigned bytes from data[offset], modulo 2^32. A range that
// leaves the buffer is cut at its end; a negative offset or count gives 0.
std::uint32_t ByteSum(std::span<const std::uint8_t> data, std::ptrdiff_t offset, std::ptrdiff_t count);

// CRC-32/MPEG-2 (0x04C11DB7, MSB first, initial 0xFFFFFFFF, no final
// inversion) over the first `count` bytes (cut at the buffer's end), fed in
// pairs with the second byte of each pair first; an odd last byte is not
// fed, so fewer than two bytes give the initial value.
std::uint32_t CalcCrc32(std::span<const std::uint8_t> data, std::size_t count);

// Writes min(n, 4, out.size()) bytes of value, least significant first.
void UIntToBytesLE(std::uint32_t value, std::span<std::uint8_t> out, int n);

// Converts the value text of an NVDS item or extra option into n bytes of
// out by the format name:
//   "ascii"   the first n characters (1 <= n <= 255; a shorter value is refused)
//   "stream"  hexadecimal byte pairs; a ':' is skipped and the byte goes to
//             index (character position / 2); at most 2n digits, and every
//             index must lie below n
//   "dec"     a decimal number, '-' anywhere makes it the two's complement;
//             1 <= n <= 4 and the number must fit n bytes
//   "hex"     a hexadecimal number; 1 <= n <= 4 and it must fit n bytes
//   "address" exactly n ':'-separated hexadecimal bytes, stored last first
// Multi-byte numbers are stored least significant first. Returns false and
// writes nothing for an unknown format, n larger than out, or a value that
// does not fit its field.
bool TypedTextToBytes(int n, std::span<std::uint8_t> out, std::string_view type, std::string_view value);

// ---- validation ------------------------------------------------------------

// Six ':'-separated parts of one or two hexadecimal digits each.
bool IsValidMacText(std::string_view text);
// The trimmed text is at most maxLen characters, empty only when not
// required, and all decimal (or, with hex, hexadecimal) digits.
bool IsValidNumberText(int maxLen, bool hex, std::string_view text, bool required);

// ---- system ----------------------------------------------------------------

// Asks the thread to stop and waits up to ms for it to end. Returns false
// when it ended, true when it did not end in time: it is then left to finish
// and is joined later by its owner (a thread is never killed). A negative ms
// counts as 0, so the call never waits without limit. Window messages are
// not pumped: a caller on the GUI thread must keep ms short.
bool WaitThreadOrTerminate(platform::StoppableThread& thread, int ms);

// Addresses of the wired network adapters as twelve upper-case hexadecimal
// digits each; empty when they cannot be read.
void GetEthernetMacList(std::vector<std::string>& out);

// Free space of the file system holding the path, in MiB (0 on failure).
std::uint64_t GetDiskFreeMB(const std::filesystem::path& path);

// ---- files and folders -----------------------------------------------------
// Paths written with backslashes are taken with '/' instead.

// Removes the folder with everything in it (symbolic links are removed, not
// followed). True when the folder itself is gone; single failures inside are
// not reported.
bool DeleteDirectoryTree(const std::filesystem::path& folder);

// Opens the file for writing, creating it (mode 0644) when missing. Returns a
// file descriptor the caller closes, or -1.
int OpenFileLongPath(const std::filesystem::path& path);

// Writes all count bytes; without noAppend the file position moves to the
// end of the file first. False for fd < 0 or when a write fails.
bool WriteAll(int fd, const void* buffer, std::size_t count, bool noAppend);

// True when the file exists and can be opened for writing. Linux has no
// sharing modes, so a file that another program holds open (a table open in
// a spreadsheet) still counts as writable here.
bool FileExistsLongPath(const std::filesystem::path& path);

// Creates every folder level of the path; existing levels are passed over.
void CreateDirectoryTree(const std::filesystem::path& path);

// Converts a path text that may use '\' into a path with '/'.
std::filesystem::path PathFromText(std::string_view text);
