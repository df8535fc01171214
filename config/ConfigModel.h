#pragma once
// The one store of the configuration: every value that the mirror file
// OfflineUICfg.xml keeps, with the pages' defaults, and the data that the
// dialog's pages, the block collection and the download share. The page
// controllers, the block collection and the engine's run-configuration
// provider all read and write this object; nothing here knows a widget.
//
// Values are addressed by their mirror key ("MaxTestingCnt", "TestFWICType",
// ...). Keys are unique across the five roots. Forms:
//   Number  check boxes, radio groups and other integers ("%d" in the file)
//   Text    an edit's text, UTF-8
//   Combo   a list control: {items, selected, text}; text is the window text
//           (the selected item, or what was typed into an editable combo)
//   Bool    a check kept as "true" / "false" in the file (PrintLogEnable)
// The custom firmware rows (LocalCustomIndex0, 1, ...) are a list of their
// own, written between LocalCustomSize and PreCustomEnable.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace config {

// The interface language, numbered as the message table's language index.
enum class UiLanguage : int { English = 0, Chinese = 1 };

// The Index page's Language key: 0 "简体中文", 1 "English".
inline constexpr int kLanguageChinese = 0;
inline constexpr int kLanguageEnglish = 1;
int LanguageKeyValue(UiLanguage language);
UiLanguage LanguageFromKeyValue(int value);

enum class ValueForm { Number, Text, Combo, Bool };

// The five top-level elements of the mirror file, in file order.
inline constexpr std::array<std::string_view, 5> kMirrorRoots = {"CfgIndex", "CfgBase", "CfgExtra",
                                                                 "CfgFlashOP", "CfgDebug"};

struct MirrorKey {
    std::string_view root;
    std::string_view key;
    ValueForm form;
};

// Every fixed key in write order. The custom firmware rows are not in it:
// they follow the key kCustomRowsAfter.
std::span<const MirrorKey> MirrorKeyTable();
inline constexpr std::string_view kCustomRowsAfter = "LocalCustomSize";
inline constexpr std::string_view kCustomRowKeyPrefix = "LocalCustomIndex";
inline constexpr std::size_t kMaxCustomFirmware = 5;
const MirrorKey* FindMirrorKey(std::string_view key);

// A list control's state.
struct ComboValue {
    std::vector<std::string> items;
    int selected = -1;       // -1: nothing selected
    std::string text;        // window text
    bool editable = false;   // a drop-down that takes typed text

    // Selects the item (text follows it); an index outside the list clears
    // the selection and the text.
    void Select(int index);
    // The first item equal to the text; -1 when none.
    int IndexOf(std::string_view value) const;
};

// One custom firmware image of the list: its file name and a copy of its
// 48-byte trailer.
struct CustomFwEntry {
    std::string name;
    std::array<std::uint8_t, 48> trailer{};
};

// ---- data the dialog's pages, the block and the download share -------------

inline constexpr std::uint32_t kStoreBase = 0x2000;
inline constexpr std::size_t kBlockAreaSize = 4096;
inline constexpr std::size_t kDownloadFlagCount = 9;

// One item of the download table: data the download sends to the board.
struct FlashDataItem {
    std::uint32_t targetAddress = 0;   // flash address, image load address or erase start
    std::uint32_t storeAddress = 0;    // where the board keeps the data
    std::uint32_t size = 0;
    std::vector<std::uint8_t> data;    // private copy
    std::uint8_t flashType = 0;
    std::uint32_t nameStoreAddress = 0;
    std::string fileName;
};

// Fixed slots of the download table.
enum DownloadSlot : std::size_t {
    kSlotTestFirmware = 0,
    kSlotRolling = 1,
    kSlotCustomFirmware = 2,     // ten
    kSlotNvdsItems = 12,         // ten
    kSlotFlashData = 22,         // ten; the Flash page fills the first five
    kSlotEraseRanges = 32,       // ten
    kSlotNvdsArea = 42,
    kSlotCustomEncryption = 43,
    kSlotBdAddressList = 44,
    kSlotMemoryCheck = 45,
    kDownloadSlotCount = 46,
};

// Flash base, configuration-block address and default NVDS start of a
// chip family.
struct ChipFamilyAddresses {
    std::uint32_t flashBase = 0;
    std::uint32_t blockAddress = 0;
    std::uint32_t nvdsStart = 0;
};
ChipFamilyAddresses FamilyAddresses(int chipFamily);   // 0 TQ703x, 1 TQ704x

struct DialogShared {
    // Until the Basic page first decides the family.
    ChipFamilyAddresses familyAddresses{0x01000000, 0x00200000, 0x0107E000};
    int m_nChipFamily = 0;                                  // 1 TQ704x, 0 TQ703x
    std::array<std::uint8_t, kBlockAreaSize> blockArea{};  // the first 1024 bytes are the block
    std::uint32_t StoreBase = kStoreBase;
    std::vector<FlashDataItem> items = std::vector<FlashDataItem>(kDownloadSlotCount);
    std::uint32_t NextItemAddress = 0;
    std::uint32_t NextItemSize = 0;
    std::array<std::uint8_t, kDownloadFlagCount> DownloadFlags{};
    std::vector<std::string> UsedPins;
};

// ---- folders below the program folder that the pages read ------------------

namespace folders {
inline constexpr std::string_view kTestFirmware = "OtherOptions/FW_DUT";   // + "/" + chip text
inline constexpr std::string_view kSecondFamily = "OtherOptions/FW_DUT/TQ704x";
inline constexpr std::string_view kEncVexlor = "OtherOptions/Enc_Vexlor";
inline constexpr std::string_view kBdAddr = "OtherOptions/BDAddr";
inline constexpr std::string_view kEncCustom = "OtherOptions/Enc_Custom";
inline constexpr std::string_view kCkMemory = "OtherOptions/CK_Memory";
inline constexpr std::string_view kHxFirmware = "OtherOptions/FW_HX";
inline constexpr std::string_view kNvds = "NVDS";
inline constexpr std::string_view kCustomApp = "CustomApp";
inline constexpr std::string_view kFlashData = "FlashData";
} // namespace folders

// True when <programDir>/OtherOptions/FW_DUT/TQ704x exists: only then the
// lists offer the TQ704x family.
bool HasSecondFamilyFirmware(const std::filesystem::path& programDir);

// Chip family of a "Test FW Type:" text: 1 for "TQ704x", 0 for "TQ7031" or
// "TQ7035", `current` for anything else.
int ChipFamilyOfText(std::string_view testFwType, int current);

// "XtalIO:": GPIO_0-31 (GPIO_0-33 for the second family), then AON_0-7.
std::vector<std::string> CrystalPinItems(int chipFamily);
// "Input I/O:" / "Output I/O:": GPIO_0-31, AON_0-7, MSIO_0-4.
std::vector<std::string> PaPinItems();

// Items of the start-edge / output-edge combos (rows 53, 54) and of the WDT
// level combo (rows 55, 56) in a language.
std::vector<std::string> EdgeItems(UiLanguage language);
std::vector<std::string> LevelItems(UiLanguage language);
// The same text in the other language when the text is one of rows 53-56,
// else the text itself; lets a combo match a text stored in either language.
std::string TranslateEdgeLevelText(std::string_view text, UiLanguage to);

class ConfigModel {
public:
    explicit ConfigModel(UiLanguage language = UiLanguage::English, bool secondFamily = false);

    // Every value back to the pages' defaults (custom list emptied, shared
    // data cleared). secondFamily offers the TQ704x entries.
    void Reset(UiLanguage language, bool secondFamily);

    UiLanguage Language() const { return language_; }
    bool SecondFamily() const { return secondFamily_; }

    bool Has(std::string_view key) const;
    // Number and Bool keys; 0 for another key. LocalCustomSize is the
    // custom list's length.
    int Number(std::string_view key) const;
    // False for an unknown key or one of another form.
    bool SetNumber(std::string_view key, int value);
    // The text of a Text key or the window text of a Combo key; empty for
    // another key.
    std::string Text(std::string_view key) const;
    // Text keys: sets the text. Combo keys: selects by text (SelectComboText).
    bool SetText(std::string_view key, std::string_view value);
    ComboValue* Combo(std::string_view key);
    const ComboValue* Combo(std::string_view key) const;

    // The list's rule for a text: empty only clears the window text; else the
    // first item equal to it (for rows 53-56 in either language) is
    // selected; when none is, an editable combo keeps the text as typed and
    // a drop-down list selects its last item.
    bool SelectComboText(std::string_view key, std::string_view value);

    std::vector<CustomFwEntry>& CustomFirmware() { return customFw_; }
    const std::vector<CustomFwEntry>& CustomFirmware() const { return customFw_; }

    DialogShared& Shared() { return shared_; }
    const DialogShared& Shared() const { return shared_; }

    // Chip family from TestFWICType, its addresses and m_nChipFamily into the
    // shared data; the crystal pin list and the flash pin lists are refilled
    // for it (their current texts selected again where the new lists hold
    // them). Returns the family.
    int ApplyChipFamily();
    // Refills the eighteen flash pin lists for WriteFlashPinType and the
    // chip family, then selects the texts they held where possible.
    void RefillFlashPinLists();

private:
    struct Value {
        ValueForm form = ValueForm::Text;
        int number = 0;
        std::string text;
        ComboValue combo;
    };
    Value* Find(std::string_view key);
    const Value* Find(std::string_view key) const;
    void FillDefaults();

    UiLanguage language_;
    bool secondFamily_;
    std::map<std::string, Value, std::less<>> values_;
    std::vector<CustomFwEntry> customFw_;
    DialogShared shared_;
};

// "%d" of the value as a signed 16-bit number: the file form of a number.
std::string MirrorNumberText(int value);

// Pin lists of the Flash page for a pin mode (0 SPI, 1 QSPI 0, 2 QSPI 1,
// 3 QSPI 2) and chip family, in key order CSPin, CSPinType, CSPinMux, CLKPin,
// ... IO3PinMux: the items and the entry selected after a fill (-1: none).
struct PinListFill {
    std::vector<std::string> items;
    int selected = -1;
};
std::array<PinListFill, 18> FlashPinLists(int pinMode, int chipFamily);

// One allowed wiring of one flash signal.
struct PinOption {
    std::string_view type;   // "NORMAL", "AON" or "MSIO"
    std::string_view pin;    // "GPIO_3"
    std::string_view mux;    // "MUX_2"
};
// Signals in list order: CS, CLK, SI (MOSI / IO0), SO (MISO / IO1), IO2, IO3.
enum FlashSignal : int { kSignalCs, kSignalClk, kSignalSi, kSignalSo, kSignalIo2, kSignalIo3, kFlashSignals };
// The allowed wirings of a family (0 TQ703x, 1 TQ704x) and pin mode, per
// signal; an empty group has none (CS, IO2 and IO3 in SPI mode; the first
// family has no QSPI 2 records of its own: QSPI 2 gives the second's).
std::array<std::vector<PinOption>, kFlashSignals> PinOptionGroups(int chipFamily, int pinMode);
// The eighteen keys in that order.
extern const std::array<std::string_view, 18> kFlashPinKeys;

} // namespace config
