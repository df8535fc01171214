#include "config/EfusePage.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <span>
#include <string_view>

#include <fmt/format.h>

#include "Common/MessageTable.h"
#include "config/BoardOperations.h"
#include "engine/PortEntry.h"
#include "engine/ProjectFiles.h"
#include "engine/protocol/Communicate.h"

namespace config {

namespace {

using board::EfuseImage;

constexpr std::array<std::string_view, 10> kFamily1Parts{"no package", "TQ7035KH", "TQ7035KC", "TQ7035KG",
                                                         "TQ7035KD", "TQ7031KA", "TQ7035KA", "TQ7031KB",
                                                         "TQ7035KE", "TQ7035KF"};
struct Part {
    std::uint16_t code;
    std::string_view name;
};
constexpr std::array<Part, 9> kFamily2Parts{{{0x0000, "no package"},
                                             {0x0100, "TQ7046MF"},
                                             {0x0101, "TQ7046MD"},
                                             {0x0102, "TQ7046ME"},
                                             {0x0103, "TQ7046MG"},
                                             {0x0104, "TQ7046MH"},
                                             {0x0200, "TQ7046MB"},
                                             {0x0201, "TQ7046MA"},
                                             {0x0202, "TQ7046MC"}}};

std::uint16_t Le16(const EfuseImage& image, std::size_t at) {
    return static_cast<std::uint16_t>(image[at] | (image[at + 1] << 8));
}

std::string Hex(const EfuseImage& image, std::size_t at, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += fmt::format("{:02X}", image[at + i]);
    return text;
}

struct FamilyLayout {
    std::size_t uid;
    std::size_t ioByte;
    int ioBits;
    bool (*trimCheck)(std::span<const std::uint8_t>);
};

std::string Decode(const EfuseImage& image, const FamilyLayout& layout, std::string_view part) {
    std::string text;
    const auto line = [&](std::string_view label, std::string_view value) {
        text += label;
        text += value;
        text += "\r\n";
    };
    line("ChipUID: ", Hex(image, layout.uid, 16));
    line("UserRegion: ", Hex(image, 0, 16) + "\r\n" + std::string(21, ' ') + Hex(image, 16, 16));
    line("ChipType: ", part);
    line("BDAddr: ", fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", image[297], image[296], image[295],
                                 image[294], image[293], image[292]));
    line("XTAL: ", fmt::format("0x{:04X}", Le16(image, 298)));
    static constexpr std::array<std::string_view, 4> kIoLabels{"IO_LDO_Selector: ", "IO_LDO_Bypass: ",
                                                               "Inductance selector: ", "IO_PWR_SRC: "};
    for (int bit = 0; bit < layout.ioBits; ++bit)
        line(kIoLabels[static_cast<std::size_t>(bit)], (image[layout.ioByte] >> bit) & 1 ? "1" : "0");
    const bool empty = std::all_of(image.begin() + 300, image.begin() + 304, [](std::uint8_t b) { return b == 0; });
    if (empty)
        text += "eFuse trim is empty\r\n";
    else
        text += layout.trimCheck(image) ? "eFuse trim check sum ok\r\n" : "eFuse trim check sum error\r\n";
    return text;
}

} // namespace

std::string ParseEfuseFamily1(const EfuseImage& image) {
    const std::uint8_t code = image[274];
    const std::string_view part = code < kFamily1Parts.size() ? kFamily1Parts[code] : std::string_view();
    return Decode(image, FamilyLayout{316, 273, 4, &CheckShortHeaderSum}, part);
}

std::string ParseEfuseFamily2(const EfuseImage& image) {
    const std::uint16_t code = Le16(image, 308);
    std::string_view part;
    for (const Part& p : kFamily2Parts)
        if (p.code == code) part = p.name;
    return Decode(image, FamilyLayout{272, 291, 2, &CheckLongHeaderSum}, part);
}

std::string DecodeEfuse(const EfuseImage& image, int chipFamily) {
    if (Le16(image, 306) == kSecondFamilyModel || chipFamily == 1) return ParseEfuseFamily2(image);
    return ParseEfuseFamily1(image);
}

CCfgEfuseOP::CCfgEfuseOP(DeviceList list, IEfuseView& view, std::atomic<bool>* portBusy, int resetWaitMs)
    : list_(list), view_(view), portBusy_(portBusy), resetWaitMs_(resetWaitMs) {}

CCfgEfuseOP::~CCfgEfuseOP() {
    runner_.Interrupt();
    runner_.Wait();
}

bool CCfgEfuseOP::OnBnClickedRead(std::string comName, int chipFamily) {
    return runner_.Start([this, comName = std::move(comName), chipFamily](std::stop_token token,
                                                                          const std::atomic<bool>&) {
        ReadEfuseThread(comName, chipFamily, token);
    });
}

void CCfgEfuseOP::OnBnClickedInitialize() { view_.ShowDump(board::FormatEfuseImage(EfuseImage{})); }

void CCfgEfuseOP::ReadEfuseThread(const std::string& comName, int chipFamily, std::stop_token token) {
    view_.ShowDump(MessageText(efuse_rows::kReading));
    view_.ShowKeyFields({});
    view_.EnableButtons(false);
    if (portBusy_) *portBusy_ = true;
    std::string dump, keys;
    bool matched = false;
    {
        std::lock_guard lock(*list_.lock);
        ForEachNamedEntry(list_, comName, [&](stApp& entry) {
            matched = true;
            dump = MessageText(efuse_rows::kReadFailed);
            keys.clear();
            Communicate* link = UsableBoardLink(entry, "ReadEfuse");
            if (!link) return true;
            BoardResetPulse(entry);   // a port without an RTS line has nothing to pulse
            if (WaitOrStop(token, resetWaitMs_)) return false;
            // The board reads the eFuse at the fast rate; the line stays there.
            SerialParams params = link->GetParams();
            params.baudRate = kEfuseLineRate;
            if (!link->SetLineParams(params)) return true;
            std::array<std::uint8_t, kEfuseReplyBuffer> reply{};
            if (!link->GetOfflineEfuse(reply, kEfuseReplyWaitMs) ||
                link->ReplyLength() < kEfuseImageAt + board::kEfuseBytes)
                return true;
            EfuseImage image{};
            std::copy_n(reply.begin() + kEfuseImageAt, image.size(), image.begin());
            dump = board::FormatEfuseImage(image);
            keys = DecodeEfuse(image, chipFamily);
            return true;
        });
    }
    if (portBusy_) *portBusy_ = false;
    if (token.stop_requested()) return;
    if (!matched) dump = MessageText(efuse_rows::kNotOnline);
    view_.ShowDump(std::move(dump));
    view_.ShowKeyFields(std::move(keys));
    view_.EnableButtons(true);
}

} // namespace config
