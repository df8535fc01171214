#include "testing/TestErrorList.h"

#include <algorithm>

#include <fmt/format.h>

bool TestErrorList::Push(std::uint16_t code) {
    if (count_ == kCapacity) {
        ++dropped_;
        return false;
    }
    codes_[count_++] = code;
    return true;
}

void TestErrorList::Clear() {
    codes_.fill(0);
    count_ = 0;
    dropped_ = 0;
}

bool TestErrorList::Contains(std::uint16_t code) const {
    const auto codes = Codes();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

std::string ErrorValueText(const TestErrorList& errors) {
    if (errors.Empty())
        return "0x00";
    std::string text;
    for (const std::uint16_t code : errors.Codes())
        text += fmt::format("0x{:02x} ", code);
    return text;
}

std::string TestResultValueText(const TestErrorList& errors) {
    return errors.Empty() ? std::string("0\t") : fmt::format("{:02d} ", errors.First());
}

std::string FailBriefText(const TestErrorList& errors) {
    std::string text;
    for (const std::uint16_t code : errors.Codes())
        text += fmt::format("FAIL 0x{:02X}\n", code);
    return text;
}
