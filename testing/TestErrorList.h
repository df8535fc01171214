#pragma once
// The error list of one run, and the texts made from it.
//
// A run stops at its first failure, so the early codes explain it; a step
// that keeps reporting after the list is full must not push them out (or
// write past the list), hence later codes are dropped and only counted.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class TestErrorList {
public:
    static constexpr std::size_t kCapacity = 50;

    // Appends the code; false when the list is full (the code is dropped).
    bool Push(std::uint16_t code);
    void Clear();

    bool Empty() const { return count_ == 0; }
    std::size_t Count() const { return count_; }
    // Codes that did not fit since the last Clear.
    std::size_t Dropped() const { return dropped_; }
    // The run's primary failure; 0 when nothing was recorded.
    std::uint16_t First() const { return count_ ? codes_[0] : 0; }
    bool Contains(std::uint16_t code) const;
    std::span<const std::uint16_t> Codes() const { return {codes_.data(), count_}; }

private:
    std::array<std::uint16_t, kCapacity> codes_{};
    std::size_t count_ = 0;
    std::size_t dropped_ = 0;
};

// The result value "Error": "0x00" without errors, else "0x%02x " per code.
std::string ErrorValueText(const TestErrorList& errors);
// The result value "TestResult": "0\t" without errors, else "%02d " of the
// first code.
std::string TestResultValueText(const TestErrorList& errors);
// The panel's brief text of a failed run: "FAIL 0x%02X\n" per code.
std::string FailBriefText(const TestErrorList& errors);
