// The configuration model: key table, defaults, list rules and the lists
// that depend on the chip family and the flash pin mode.
#include "config/ConfigModel.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

namespace config {

namespace fs = std::filesystem;

namespace {

using F = ValueForm;

constexpr MirrorKey kKeys[] = {
    {"CfgIndex", "MaxTestingCnt", F::Text},
    {"CfgIndex", "EncDUTEnable", F::Number},
    {"CfgIndex", "OnlyDwCfg", F::Number},
    {"CfgIndex", "AutoSaveUI", F::Number},
    {"CfgIndex", "LockUI", F::Number},
    {"CfgIndex", "Language", F::Number},

    {"CfgBase", "TestFWICType", F::Combo},
    {"CfgBase", "TestFWType", F::Number},
    {"CfgBase", "TestFWClkType", F::Number},
    {"CfgBase", "DeFWFileName", F::Text},
    {"CfgBase", "EncFWFileName", F::Text},
    {"CfgBase", "ModeCtrlFileName", F::Text},
    {"CfgBase", "KeyInfoFileName", F::Text},
    {"CfgBase", "XtalEnable", F::Number},
    {"CfgBase", "XtalLimit", F::Text},
    {"CfgBase", "XtalGPIO", F::Combo},
    {"CfgBase", "XtalWriteNVDSEnable", F::Number},
    {"CfgBase", "XtalRepeatNum", F::Text},
    {"CfgBase", "XtalRepeatOffset", F::Text},
    {"CfgBase", "RSSIEnable", F::Number},
    {"CfgBase", "RSSILimit", F::Text},
    {"CfgBase", "PAInIO", F::Combo},
    {"CfgBase", "PAOutIO", F::Combo},
    {"CfgBase", "RoilEnable", F::Number},
    {"CfgBase", "RoilInitValue", F::Text},
    {"CfgBase", "RoilStep", F::Text},
    {"CfgBase", "RoilBurnAddr", F::Text},
    {"CfgBase", "PWMVol", F::Text},
    {"CfgBase", "UARTVol", F::Text},
    {"CfgBase", "FlashVol", F::Text},
    {"CfgBase", "DUTChipType", F::Combo},
    {"CfgBase", "Selector", F::Number},
    {"CfgBase", "Bypass", F::Number},
    {"CfgBase", "Inductance", F::Number},
    {"CfgBase", "PWRSRC", F::Number},
    {"CfgBase", "ForceWriteSel", F::Number},
    {"CfgBase", "LocalCustomEnable", F::Number},
    {"CfgBase", "LocalCustomFormat", F::Number},
    {"CfgBase", "LocalCustomBoot", F::Number},
    {"CfgBase", "LocalCustomSize", F::Number},
    {"CfgBase", "PreCustomEnable", F::Number},
    {"CfgBase", "PreStartAddr", F::Text},

    {"CfgExtra", "ButtonStart", F::Number},
    {"CfgExtra", "ChipenStart", F::Number},
    {"CfgExtra", "GpioStart", F::Number},
    {"CfgExtra", "StartIO", F::Combo},
    {"CfgExtra", "StartIOStatus", F::Combo},
    {"CfgExtra", "OutputIOEnable", F::Number},
    {"CfgExtra", "OutputIO", F::Combo},
    {"CfgExtra", "OutputIOStatus", F::Combo},
    {"CfgExtra", "PowerEnable", F::Number},
    {"CfgExtra", "DelayTime", F::Text},
    {"CfgExtra", "BDAddrEnable", F::Number},
    {"CfgExtra", "BDAddrWriteNVDSEnable", F::Number},
    {"CfgExtra", "BDAddrType", F::Number},
    {"CfgExtra", "StartAddr", F::Text},
    {"CfgExtra", "EndAddr", F::Text},
    {"CfgExtra", "QuChongEnable", F::Number},
    {"CfgExtra", "IniFileName", F::Text},
    {"CfgExtra", "NvdsEnable", F::Number},
    {"CfgExtra", "NvdsAddr", F::Text},
    {"CfgExtra", "NvdsPageSize", F::Text},
    {"CfgExtra", "JsonFileName", F::Text},
    {"CfgExtra", "VexlorEncEnable", F::Number},
    {"CfgExtra", "UserEncEnable", F::Number},
    {"CfgExtra", "UserEncBin", F::Text},
    {"CfgExtra", "WDTEnable", F::Number},
    {"CfgExtra", "WDTInitStatus", F::Combo},
    {"CfgExtra", "WDTCycle", F::Text},
    {"CfgExtra", "AlarmPassEnable", F::Number},
    {"CfgExtra", "AlarmPassTime", F::Combo},
    {"CfgExtra", "AlarmFailEnable", F::Number},
    {"CfgExtra", "AlarmFailTime", F::Combo},
    {"CfgExtra", "MemoryCheckEnable", F::Number},
    {"CfgExtra", "MemoryCheckBin", F::Text},

    {"CfgFlashOP", "WriteFlashEnable", F::Number},
    {"CfgFlashOP", "WriteFlashType", F::Number},
    {"CfgFlashOP", "WriteFlashPinType", F::Number},
    {"CfgFlashOP", "DirFlashSpeed", F::Combo},
    {"CfgFlashOP", "CSPin", F::Combo},
    {"CfgFlashOP", "CSPinType", F::Combo},
    {"CfgFlashOP", "CSPinMux", F::Combo},
    {"CfgFlashOP", "CLKPin", F::Combo},
    {"CfgFlashOP", "CLKPinType", F::Combo},
    {"CfgFlashOP", "CLKPinMux", F::Combo},
    {"CfgFlashOP", "SIPin", F::Combo},
    {"CfgFlashOP", "SIPinType", F::Combo},
    {"CfgFlashOP", "SIPinMux", F::Combo},
    {"CfgFlashOP", "SOPin", F::Combo},
    {"CfgFlashOP", "SOPinType", F::Combo},
    {"CfgFlashOP", "SOPinMux", F::Combo},
    {"CfgFlashOP", "IO2Pin", F::Combo},
    {"CfgFlashOP", "IO2PinType", F::Combo},
    {"CfgFlashOP", "IO2PinMux", F::Combo},
    {"CfgFlashOP", "IO3Pin", F::Combo},
    {"CfgFlashOP", "IO3PinType", F::Combo},
    {"CfgFlashOP", "IO3PinMux", F::Combo},
    {"CfgFlashOP", "FlashDataAddr1", F::Text},
    {"CfgFlashOP", "FlashDataBin1", F::Text},
    {"CfgFlashOP", "FlashDataAddr2", F::Text},
    {"CfgFlashOP", "FlashDataBin2", F::Text},
    {"CfgFlashOP", "FlashDataAddr3", F::Text},
    {"CfgFlashOP", "FlashDataBin3", F::Text},
    {"CfgFlashOP", "FlashDataAddr4", F::Text},
    {"CfgFlashOP", "FlashDataBin4", F::Text},
    {"CfgFlashOP", "FlashDataAddr5", F::Text},
    {"CfgFlashOP", "FlashDataBin5", F::Text},
    {"CfgFlashOP", "EraseInternalEnable", F::Number},
    {"CfgFlashOP", "EraseInternalAll", F::Number},
    {"CfgFlashOP", "EraseInStart1", F::Text},
    {"CfgFlashOP", "EraseInEnd1", F::Text},
    {"CfgFlashOP", "EraseInStart2", F::Text},
    {"CfgFlashOP", "EraseInEnd2", F::Text},
    {"CfgFlashOP", "EraseInStart3", F::Text},
    {"CfgFlashOP", "EraseInEnd3", F::Text},
    {"CfgFlashOP", "EraseExternalEnable", F::Number},
    {"CfgFlashOP", "EraseExternalAll", F::Number},
    {"CfgFlashOP", "EraseExStart1", F::Text},
    {"CfgFlashOP", "EraseExEnd1", F::Text},
    {"CfgFlashOP", "EraseExStart2", F::Text},
    {"CfgFlashOP", "EraseExEnd2", F::Text},
    {"CfgFlashOP", "EraseExStart3", F::Text},
    {"CfgFlashOP", "EraseExEnd3", F::Text},

    {"CfgDebug", "RepeatCnt", F::Text},
    {"CfgDebug", "HXFileName", F::Text},
    {"CfgDebug", "PrintLogEnable", F::Bool},
};

// Texts of rows 53-56 in both languages (English, Chinese).
constexpr std::string_view kEdgeLevel[4][2] = {
    {"Falling edge", "下降沿"},
    {"Rising edge", "上升沿"},
    {"Low level", "低电平"},
    {"High level", "高电平"},
};

std::vector<std::string> Numbered(std::string_view prefix, int first, int last) {
    std::vector<std::string> items;
    for (int i = first; i <= last; ++i)
        items.push_back(fmt::format("{}{}", prefix, i));
    return items;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// ---- allowed flash pins ----------------------------------------------------

using PinGroup = std::vector<PinOption>;

enum Signal {
    kCs = kSignalCs,
    kClk = kSignalClk,
    kSi = kSignalSi,
    kSo = kSignalSo,
    kIo2 = kSignalIo2,
    kIo3 = kSignalIo3,
    kSignals = kFlashSignals
};

PinGroup Group(std::initializer_list<PinOption> options) { return PinGroup(options); }

PinGroup Normal(std::initializer_list<std::pair<std::string_view, std::string_view>> pins) {
    PinGroup group;
    for (const auto& [pin, mux] : pins)
        group.push_back({"NORMAL", pin, mux});
    return group;
}

// The groups of one family and mode, indexed by signal; an empty group has
// no records.
std::array<PinGroup, kSignals> PinGroups(int family, int mode) {
    std::array<PinGroup, kSignals> g;
    if (family == 0 && mode == 0) {
        g[kClk] = Normal({{"GPIO_3", "MUX_2"}, {"GPIO_7", "MUX_4"}, {"GPIO_12", "MUX_1"}, {"GPIO_24", "MUX_0"}});
        g[kSi] = Normal({{"GPIO_4", "MUX_2"}, {"GPIO_6", "MUX_4"}, {"GPIO_13", "MUX_1"}, {"GPIO_25", "MUX_0"}});
        g[kSo] = Normal({{"GPIO_5", "MUX_2"}, {"GPIO_5", "MUX_4"}, {"GPIO_14", "MUX_1"}, {"GPIO_16", "MUX_0"}});
    } else if (family == 0 && mode == 1) {
        g[kCs] = Group({{"AON", "GPIO_1", "MUX_5"}});
        g[kClk] = Normal({{"GPIO_24", "MUX_5"}});
        g[kSi] = Normal({{"GPIO_25", "MUX_5"}});
        g[kSo] = Normal({{"GPIO_16", "MUX_5"}});
        g[kIo2] = Normal({{"GPIO_17", "MUX_5"}});
        g[kIo3] = Normal({{"GPIO_31", "MUX_5"}});
    } else if (family == 0 && mode == 2) {
        g[kCs] = Group({{"NORMAL", "GPIO_15", "MUX_2"}, {"AON", "GPIO_2", "MUX_1"}});
        g[kClk] = Group({{"AON", "GPIO_5", "MUX_1"}, {"NORMAL", "GPIO_9", "MUX_2"}});
        g[kSi] = Group({{"AON", "GPIO_3", "MUX_1"}, {"NORMAL", "GPIO_8", "MUX_2"}});
        g[kSo] = Group({{"NORMAL", "GPIO_14", "MUX_2"}, {"AON", "GPIO_4", "MUX_1"}});
        g[kIo2] = Normal({{"GPIO_13", "MUX_2"}});
        g[kIo3] = Normal({{"GPIO_12", "MUX_2"}});
    } else if (family == 1 && mode == 0) {
        g[kClk] = Normal({{"GPIO_4", "MUX_1"}, {"GPIO_15", "MUX_2"}, {"GPIO_16", "MUX_3"},
                          {"GPIO_21", "MUX_1"}, {"GPIO_26", "MUX_3"}, {"GPIO_28", "MUX_6"}});
        g[kSi] = Normal({{"GPIO_5", "MUX_1"}, {"GPIO_14", "MUX_2"}, {"GPIO_17", "MUX_3"},
                         {"GPIO_22", "MUX_1"}, {"GPIO_27", "MUX_3"}, {"GPIO_29", "MUX_6"}});
        g[kSo] = Normal({{"GPIO_6", "MUX_1"}, {"GPIO_13", "MUX_2"}, {"GPIO_18", "MUX_3"},
                         {"GPIO_23", "MUX_1"}, {"GPIO_28", "MUX_3"}, {"GPIO_30", "MUX_6"}});
    } else {
        // Second family QSPI 0-2; QSPI 2 is the second family's for both.
        static constexpr std::string_view kPins[3][kSignals] = {
            {"GPIO_26", "GPIO_21", "GPIO_22", "GPIO_23", "GPIO_24", "GPIO_25"},
            {"GPIO_10", "GPIO_15", "GPIO_14", "GPIO_13", "GPIO_12", "GPIO_11"},
            {"GPIO_27", "GPIO_16", "GPIO_17", "GPIO_18", "GPIO_19", "GPIO_20"},
        };
        const int row = std::clamp(mode, 1, 3) - 1;
        for (int s = 0; s < kSignals; ++s)
            g[s] = Normal({{kPins[row][s], "MUX_0"}});
    }
    return g;
}

// One signal's three lists (pin, type, mux) from a group: types without a
// second "NORMAL".
void FillFromGroup(const PinGroup& group, bool selectFirst, PinListFill* pin, PinListFill* type,
                   PinListFill* mux) {
    for (const PinOption& option : group) {
        pin->items.emplace_back(option.pin);
        mux->items.emplace_back(option.mux);
        if (!(option.type == "NORMAL" &&
              std::find(type->items.begin(), type->items.end(), "NORMAL") != type->items.end()))
            type->items.emplace_back(option.type);
    }
    const int first = group.empty() || !selectFirst ? -1 : 0;
    pin->selected = type->selected = mux->selected = first;
}

} // namespace

// ---- free functions ----------------------------------------------------------

// "XtalIO:": 32 GPIO entries (34 for the second family), then AON_0-7.
std::vector<std::string> CrystalPinItems(int chipFamily) {
    std::vector<std::string> items = Numbered("GPIO_", 0, chipFamily == 1 ? 33 : 31);
    Append(items, Numbered("AON_", 0, 7));
    return items;
}

// "Input I/O:" / "Output I/O:": GPIO_0-31, AON_0-7, MSIO_0-4.
std::vector<std::string> PaPinItems() {
    std::vector<std::string> items = Numbered("GPIO_", 0, 31);
    Append(items, Numbered("AON_", 0, 7));
    Append(items, Numbered("MSIO_", 0, 4));
    return items;
}


int LanguageKeyValue(UiLanguage language) {
    return language == UiLanguage::Chinese ? kLanguageChinese : kLanguageEnglish;
}

UiLanguage LanguageFromKeyValue(int value) {
    return value == kLanguageChinese ? UiLanguage::Chinese : UiLanguage::English;
}

std::span<const MirrorKey> MirrorKeyTable() { return kKeys; }

const MirrorKey* FindMirrorKey(std::string_view key) {
    for (const MirrorKey& k : kKeys)
        if (k.key == key)
            return &k;
    return nullptr;
}

void ComboValue::Select(int index) {
    if (index >= 0 && index < static_cast<int>(items.size())) {
        selected = index;
        text = items[static_cast<std::size_t>(index)];
    } else {
        selected = -1;
        text.clear();
    }
}

int ComboValue::IndexOf(std::string_view value) const {
    const auto it = std::find(items.begin(), items.end(), value);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

ChipFamilyAddresses FamilyAddresses(int chipFamily) {
    return chipFamily == 1 ? ChipFamilyAddresses{0x00200000, 0x00202000, 0x0027E000}
                           : ChipFamilyAddresses{0x01000000, 0x01002000, 0x0107E000};
}

bool HasSecondFamilyFirmware(const fs::path& programDir) {
    std::error_code ec;
    return fs::exists(programDir / folders::kSecondFamily, ec);
}

int ChipFamilyOfText(std::string_view testFwType, int current) {
    if (testFwType.find("TQ704x") != std::string_view::npos)
        return 1;
    if (testFwType.find("TQ7031") != std::string_view::npos || testFwType.find("TQ7035") != std::string_view::npos)
        return 0;
    return current;
}

std::vector<std::string> EdgeItems(UiLanguage language) {
    const int l = static_cast<int>(language);
    return {std::string(kEdgeLevel[0][l]), std::string(kEdgeLevel[1][l])};
}

std::vector<std::string> LevelItems(UiLanguage language) {
    const int l = static_cast<int>(language);
    return {std::string(kEdgeLevel[2][l]), std::string(kEdgeLevel[3][l])};
}

std::string TranslateEdgeLevelText(std::string_view text, UiLanguage to) {
    for (const auto& row : kEdgeLevel)
        if (row[0] == text || row[1] == text)
            return std::string(row[static_cast<int>(to)]);
    return std::string(text);
}

const std::array<std::string_view, 18> kFlashPinKeys = {
    "CSPin",  "CSPinType",  "CSPinMux",  "CLKPin", "CLKPinType", "CLKPinMux",
    "SIPin",  "SIPinType",  "SIPinMux",  "SOPin",  "SOPinType",  "SOPinMux",
    "IO2Pin", "IO2PinType", "IO2PinMux", "IO3Pin", "IO3PinType", "IO3PinMux",
};

std::array<std::vector<PinOption>, kFlashSignals> PinOptionGroups(int chipFamily, int pinMode) {
    const int mode = std::clamp(pinMode, 0, 3);
    return PinGroups(mode == 3 || chipFamily == 1 ? 1 : 0, mode);
}

std::array<PinListFill, 18> FlashPinLists(int pinMode, int chipFamily) {
    std::array<PinListFill, 18> lists;
    const int family = chipFamily == 1 ? 1 : 0;
    const int mode = std::clamp(pinMode, 0, 3);
    auto signal = [&lists](int s) { return &lists[static_cast<std::size_t>(s) * 3]; };
    if (mode == 0) {
        // CS is free in SPI mode: every pin, type and mux, nothing selected.
        PinListFill* cs = signal(kCs);
        cs[0].items = Numbered("GPIO_", 0, family == 1 ? 33 : 31);
        Append(cs[0].items, Numbered("AON_", 0, 7));
        Append(cs[0].items, Numbered("MSIO_", 0, family == 1 ? 7 : 4));
        cs[1].items = {"NORMAL", "AON", "MSIO"};
        cs[2].items = Numbered("MUX_", 0, 9);
    }
    // QSPI 2 uses the second family's records whatever the family.
    const auto groups = PinOptionGroups(family, mode);
    const bool selectAll = mode == 1 || mode == 3 || (mode == 2 && family == 1);
    for (int s = (mode == 0 ? kClk : kCs); s < kSignals; ++s) {
        if (mode == 0 && s > kSo)
            break;
        PinListFill* l = signal(s);
        FillFromGroup(groups[static_cast<std::size_t>(s)], selectAll, &l[0], &l[1], &l[2]);
        if (mode == 0 && family == 1)
            l[1].selected = 0;   // only the type list of the second family's SPI
    }
    return lists;
}

// ---- the model -------------------------------------------------------------

ConfigModel::ConfigModel(UiLanguage language, bool secondFamily)
    : language_(language), secondFamily_(secondFamily) {
    FillDefaults();
}

void ConfigModel::Reset(UiLanguage language, bool secondFamily) {
    language_ = language;
    secondFamily_ = secondFamily;
    values_.clear();
    customFw_.clear();
    shared_ = DialogShared{};
    FillDefaults();
}

ConfigModel::Value* ConfigModel::Find(std::string_view key) {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

const ConfigModel::Value* ConfigModel::Find(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

void ConfigModel::FillDefaults() {
    for (const MirrorKey& k : kKeys)
        values_[std::string(k.key)].form = k.form;

    auto number = [this](std::string_view key, int value) { Find(key)->number = value; };
    auto text = [this](std::string_view key, std::string_view value) { Find(key)->text = value; };
    auto combo = [this](std::string_view key, std::vector<std::string> items, int selected, bool editable = false) {
        ComboValue& c = Find(key)->combo;
        c.items = std::move(items);
        c.editable = editable;
        c.Select(selected);
    };

    // Index page.
    text("MaxTestingCnt", "500");
    number("AutoSaveUI", 1);
    number("Language", LanguageKeyValue(language_));

    // Basic page.
    std::vector<std::string> fwTypes = {"TQ7031", "TQ7035"};
    std::vector<std::string> models = {"Other", "TQ7035KD", "TQ7035KE", "TQ7031KB", "TQ7035KF"};
    if (secondFamily_) {
        fwTypes.emplace_back("TQ704x");
        models.emplace_back("TQ704x");
    }
    combo("TestFWICType", std::move(fwTypes), 0);
    number("XtalEnable", 1);
    text("XtalLimit", "100");
    combo("XtalGPIO", CrystalPinItems(0), 2);
    text("XtalRepeatNum", "0");
    text("XtalRepeatOffset", "0");
    number("RSSIEnable", 1);
    text("RSSILimit", "-90");
    combo("PAInIO", PaPinItems(), 3);
    combo("PAOutIO", PaPinItems(), 4);
    text("RoilInitValue", "0");
    text("RoilStep", "1");
    text("PWMVol", "1800");
    text("UARTVol", "1800");
    text("FlashVol", "1800");
    combo("DUTChipType", std::move(models), 0);

    // Optional page.
    number("ButtonStart", 1);
    combo("StartIO", {"GPIO_2"}, 0);
    combo("StartIOStatus", EdgeItems(language_), 0);
    combo("OutputIO", {"GPIO_2"}, 0);
    combo("OutputIOStatus", EdgeItems(language_), 0);
    text("DelayTime", "0");
    text("StartAddr", "12:34:56:78:90:AB");
    text("EndAddr", "12:34:56:FF:00:00");
    text("NvdsAddr", "0107E000");
    text("NvdsPageSize", "1");
    combo("WDTInitStatus", LevelItems(language_), 0);
    combo("AlarmPassTime", {"3", "Always"}, 0, true);
    combo("AlarmFailTime", {"3", "Always"}, 0, true);

    // Flash page: SPI lists of the first family.
    combo("DirFlashSpeed", {"32M", "16M", "8M", "4M", "2M", "1M"}, 2);
    const auto pins = FlashPinLists(0, 0);
    for (std::size_t i = 0; i < kFlashPinKeys.size(); ++i)
        combo(kFlashPinKeys[i], pins[i].items, pins[i].selected);
}

bool ConfigModel::Has(std::string_view key) const { return Find(key) != nullptr; }

int ConfigModel::Number(std::string_view key) const {
    if (key == kCustomRowsAfter)
        return static_cast<int>(customFw_.size());   // always the list's own count
    const Value* v = Find(key);
    return v && (v->form == F::Number || v->form == F::Bool) ? v->number : 0;
}

bool ConfigModel::SetNumber(std::string_view key, int value) {
    Value* v = Find(key);
    if (!v || (v->form != F::Number && v->form != F::Bool))
        return false;
    v->number = value;
    return true;
}

std::string ConfigModel::Text(std::string_view key) const {
    const Value* v = Find(key);
    if (!v)
        return {};
    if (v->form == F::Text)
        return v->text;
    if (v->form == F::Combo)
        return v->combo.text;
    return {};
}

bool ConfigModel::SetText(std::string_view key, std::string_view value) {
    Value* v = Find(key);
    if (!v)
        return false;
    if (v->form == F::Text) {
        v->text = value;
        return true;
    }
    return v->form == F::Combo && SelectComboText(key, value);
}

ComboValue* ConfigModel::Combo(std::string_view key) {
    Value* v = Find(key);
    return v && v->form == F::Combo ? &v->combo : nullptr;
}

const ComboValue* ConfigModel::Combo(std::string_view key) const {
    const Value* v = Find(key);
    return v && v->form == F::Combo ? &v->combo : nullptr;
}

bool ConfigModel::SelectComboText(std::string_view key, std::string_view value) {
    ComboValue* c = Combo(key);
    if (!c)
        return false;
    if (value.empty()) {
        c->text.clear();
        return true;
    }
    int index = c->IndexOf(value);
    if (index < 0)
        index = c->IndexOf(TranslateEdgeLevelText(value, language_));
    if (index >= 0) {
        c->Select(index);
    } else if (c->editable) {
        c->selected = -1;
        c->text = value;
    } else {
        c->Select(static_cast<int>(c->items.size()) - 1);
    }
    return true;
}

// A refilled list shows the text it showed before when it still holds it.
std::string MirrorNumberText(int value) { return fmt::format("{}", static_cast<std::int16_t>(value)); }

static void RefillKeepingText(ComboValue& c, std::vector<std::string> items, int selected) {
    const std::string before = c.text;
    c.items = std::move(items);
    const int kept = before.empty() ? -1 : c.IndexOf(before);
    c.Select(kept >= 0 ? kept : selected);
}

int ConfigModel::ApplyChipFamily() {
    const int family = ChipFamilyOfText(Text("TestFWICType"), shared_.m_nChipFamily);
    shared_.m_nChipFamily = family;
    shared_.familyAddresses = FamilyAddresses(family);
    RefillKeepingText(*Combo("XtalGPIO"), CrystalPinItems(family), 2);
    RefillFlashPinLists();
    return family;
}

void ConfigModel::RefillFlashPinLists() {
    const auto lists = FlashPinLists(Number("WriteFlashPinType"), shared_.m_nChipFamily);
    for (std::size_t i = 0; i < kFlashPinKeys.size(); ++i)
        RefillKeepingText(*Combo(kFlashPinKeys[i]), lists[i].items, lists[i].selected);
}

} // namespace config
