#pragma once
// A program folder per test with the collection over a model, a reporter
// that records boxes and lines (and can refuse a line to interrupt), and
// helpers that make firmware images and compare whole blocks.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "MirrorFixture.h"
#include "config/BlockCollect.h"
#include "config/ConfigBlock.h"

namespace config_test {

class RecordingBlockReporter : public config::IBlockReporter {
public:
    void Message(int row, std::string_view extra) override { reports.push_back({true, row, std::string(extra)}); }
    bool Append(int row, std::string_view extra) override {
        reports.push_back({false, row, std::string(extra)});
        return appendsLeft < 0 || appendsLeft-- > 0;
    }
    std::vector<int> Boxes() const {
        std::vector<int> rows;
        for (const Report& r : reports)
            if (r.box)
                rows.push_back(r.row);
        return rows;
    }
    std::vector<int> Lines() const {
        std::vector<int> rows;
        for (const Report& r : reports)
            if (!r.box)
                rows.push_back(r.row);
        return rows;
    }
    std::vector<Report> reports;
    int appendsLeft = -1;   // lines accepted before an interrupt; -1 never
};

// An image of `size` bytes (a byte pattern from seed) with the trailer
// magic `distance` bytes before its end, the load address at trailer bytes
// 12-15 and a text at 28-39.
inline Bytes MakeImage(std::size_t size, std::uint32_t load, std::size_t distance = 48, std::uint8_t seed = 1,
                       const std::string& text = "") {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    if (distance == 0 || distance > size)
        return b;
    const std::size_t t = size - distance;
    b[t] = 'L';
    b[t + 1] = 'V';
    for (int i = 0; i < 4; ++i)
        b[t + 12 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(load >> (8 * i));
    for (std::size_t i = 0; i < 12 && t + 28 + i < size; ++i)
        b[t + 28 + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    return b;
}

inline std::uint32_t Sum(const Bytes& b) {
    std::uint32_t s = 0;
    for (std::uint8_t v : b)
        s += v;
    return s;
}

inline Bytes Le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}
inline Bytes Le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }

// An expected block: bytes placed at their offsets, every other byte 0,
// the checksum at 969 summed here over the other bytes.
class ExpectedBlock {
public:
    ExpectedBlock& At(std::size_t offset, const Bytes& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes_[offset + i] = bytes[i];
        return *this;
    }
    ExpectedBlock& At(std::size_t offset, std::uint8_t byte) { return At(offset, Bytes{byte}); }
    std::array<std::uint8_t, 1024> WithChecksum() const {
        std::array<std::uint8_t, 1024> b = bytes_;
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < 1024; ++i)
            if (i < 969 || i >= 973)
                sum += b[i];
        for (int i = 0; i < 4; ++i)
            b[969 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sum >> (8 * i));
        return b;
    }

private:
    std::array<std::uint8_t, 1024> bytes_{};
};

// The differing offsets, so a failure names them.
inline std::string BlockDiff(const std::array<std::uint8_t, 1024>& expected, std::span<const std::uint8_t> actual) {
    std::string diff;
    for (std::size_t i = 0; i < 1024; ++i)
        if (expected[i] != actual[i])
            diff += std::to_string(i) + ": want " + std::to_string(expected[i]) + " got " +
                    std::to_string(actual[i]) + "\n";
    return diff;
}

class BlockTest : public MirrorTest {
protected:
    config::BlockCollection Collection(config::ConfigModel& model) { return {model, dir_, blockReporter_}; }
    void Put(const std::string& relative, const Bytes& bytes) { WriteBytes(dir_ / relative, bytes); }
    void PutText(const std::string& relative, const std::string& text) { WriteText(dir_ / relative, text); }
    // Runs the chain and the checksum; the chain's result.
    bool Collect(config::ConfigModel& model) {
        config::BlockCollection c = Collection(model);
        const bool ok = c.PreDownloadChecks();
        c.StoreChecksum();
        return ok;
    }
    RecordingBlockReporter blockReporter_;
};

} // namespace config_test
