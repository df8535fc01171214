#pragma once
// The configuration mirror file OfflineUICfg.xml: the ordered value store
// that the page writers fill, its printer, the reader over one parse of the
// file, and the load, save, import, export and Auto Save of the dialog.
//
// File format: UTF-8 text without declaration or common root, five sibling
// elements CfgIndex, CfgBase, CfgExtra, CfgFlashOP, CfgDebug in this order,
// one child element per key whose content is the value; printed indented by
// tinyxml2 and ended by one 0x00 byte. A number is "%d" of the value taken
// as a signed 16-bit number; a value is cut at 255 bytes (never inside a
// UTF-8 character).
//
// Load rules: a key that is missing, or a value a page refuses, keeps the
// model's value (its default at dialog open); a file that does not parse is
// a failed load, and before the next save over it the file is renamed to
// <name>.bad so it is never lost. Saves write a temporary file beside the
// target, sync it and rename it over the target.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigModel.h"

namespace config {

class IControls;

inline constexpr std::string_view kMirrorFileName = "OfflineUICfg.xml";
inline constexpr std::string_view kBadFileSuffix = ".bad";
inline constexpr std::size_t kMaxMirrorValueBytes = 255;
// A larger file is refused unread: no configuration comes near it.
inline constexpr std::uintmax_t kMaxMirrorFileBytes = 4u << 20;

// Element keys: a stored key that contains "node" opens a top-level element
// named by its value.
inline constexpr std::string_view node_cfgindex = "node_cfgindex";
inline constexpr std::string_view node_cfgbase = "node_cfgbase";
inline constexpr std::string_view node_cfgextra = "node_cfgextra";
inline constexpr std::string_view node_flashop = "node_flashop";
inline constexpr std::string_view node_cfghelp = "node_cfghelp";

// Message rows used here (texts: the message table).
namespace rows {
inline constexpr int kFailedToImportStartupFile = 51;
inline constexpr int kImportOk = 111;
inline constexpr int kImportFailed = 112;
inline constexpr int kExportOk = 113;
inline constexpr int kExportFailed = 114;
inline constexpr int kReadIndexCfgOk = 115;
inline constexpr int kInvalidTotalTestCount = 120;
inline constexpr int kEncCustomNotOne = 57;
inline constexpr int kCkMemoryNotOne = 74;
inline constexpr int kMbinNotOne = 24;
inline constexpr int kMbinChecksum = 25;
inline constexpr int kMbinDecrypt = 26;
inline constexpr int kMbinRead = 27;
inline constexpr int kFlashDataUnder1K = 76;
inline constexpr int kNoRow = -1;   // the extra text alone
} // namespace rows

// Where the operations report. Rows are message-table rows, resolved to the
// interface language by the implementation; extra is appended as it is.
class IProgressReporter {
public:
    virtual ~IProgressReporter() = default;
    // A line of the progress box ("" with kNoRow: an empty line).
    virtual void Progress(int row, std::string_view extra = {}) = 0;
    // A message box (checks that refuse, folder warnings).
    virtual void Message(int row, std::string_view extra = {}) = 0;
};

// The file dialogs. Both return the chosen path, or nothing when cancelled.
class IFileChooser {
public:
    virtual ~IFileChooser() = default;
    // Open dialog for an extension (".xml") starting in a folder.
    virtual std::optional<std::filesystem::path> ChooseOpen(const std::filesystem::path& startFolder,
                                                            std::string_view extension) = 0;
    // Save dialog with a default extension and initial file name.
    virtual std::optional<std::filesystem::path> ChooseSave(const std::filesystem::path& startFolder,
                                                            std::string_view extension,
                                                            std::string_view initialName) = 0;
};

// For loads without a dialog (the engine's run configuration, tools): no
// progress box, no file dialogs.
class SilentReporter : public IProgressReporter {
public:
    void Progress(int, std::string_view) override {}
    void Message(int, std::string_view) override {}
};
class NoFileDialogs : public IFileChooser {
public:
    std::optional<std::filesystem::path> ChooseOpen(const std::filesystem::path&, std::string_view) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> ChooseSave(const std::filesystem::path&, std::string_view,
                                                    std::string_view) override {
        return std::nullopt;
    }
};

// ---- value store -----------------------------------------------------------

class MirrorStore {
public:
    void Clear();
    // Each store sets the key's entry and appends the key to the order; a
    // key stored twice appears twice in the file, both times with the last
    // value.
    void StoreMirrorControlText(std::string_view key, const IControls& controls, int id);
    void StoreMirrorControlText(std::string_view key, std::string_view windowText);
    void StoreMirrorNumber(std::string_view key, int value, bool asNumber = true);
    void StoreMirrorString(std::string_view value, std::string_view key);
    // The entry, created empty when missing (not added to the order).
    std::string& MirrorValueAt(std::string_view key);

    const std::vector<std::string>& Order() const { return order_; }

    // The printed file, its final 0x00 byte included; empty when the
    // document cannot be made (a key that is no element name).
    std::vector<std::uint8_t> SerializeMirrorXml() const;

private:
    std::map<std::string, std::string, std::less<>> values_;
    std::vector<std::string> order_;
};

// The text cut to at most 255 bytes at a UTF-8 character boundary.
std::string CutMirrorValue(std::string_view text);

// ---- reader ----------------------------------------------------------------

// One parse of a loaded file. Keeps, per top-level element in file order,
// its children's names and texts.
class MirrorDocument {
public:
    // Nothing when the bytes are not well-formed XML (a trailing 0x00 is
    // allowed).
    static std::optional<MirrorDocument> Parse(std::span<const std::uint8_t> bytes);

    // The content of the first child `key` of the first top-level element
    // `section`; nothing when either is missing.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;

    enum ReadType : int { kReadInt = 0, kReadBool = 1, kReadText = 2 };
    // Type 0: the content as a decimal int into number (unchanged when it is
    // no number); 1: number = 1 for "true" or "1", else 0; 2: the content into
    // text. Both outputs unchanged when the key is missing. True when found.
    bool ReadMirrorValue(std::string_view section, std::string_view key, int type, int& number,
                         std::string& text) const;

    bool HasSection(std::string_view section) const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> children;
    };
    std::vector<Section> sections_;
};

// A strict decimal int: optional sign, digits, nothing else; no overflow.
std::optional<int> ParseMirrorInt(std::string_view text);

// ---- one element -------------------------------------------------------------

// The keys of one top-level element from the model, in file order (the
// element key first; CfgBase with its custom firmware rows).
void WriteMirrorRoot(const ConfigModel& model, MirrorStore& store, std::string_view root);
// Reads the keys of one top-level element into the model: a missing key or
// a refused value keeps the model's value; lists that follow the chip family
// or the pin mode are refilled for the loaded values before their texts are
// selected. CfgBase: a LocalCustomSize outside 0-5 leaves the list empty.
void ReadMirrorRoot(ConfigModel& model, const MirrorDocument& doc, std::string_view root);

// ---- writing the language alone ---------------------------------------------

// Replaces only CfgIndex/Language in the file (adding the key or the element
// when missing), atomically. Without a file, writes one that holds the
// CfgIndex element alone. A file that does not parse is first renamed to
// <name>.bad. False when nothing could be written.
bool WriteMirrorLanguage(const std::filesystem::path& file, int languageKeyValue);

// ---- the dialog's operations ------------------------------------------------

// A page check of the save: true to go on. It reports its own refusal.
struct SaveCheck {
    std::function<bool()> check;
    int successRow;   // progress line when it passes
};

class MirrorFile {
public:
    // programDir: the host program's folder (start folder of the dialogs,
    // base of every project folder the load scans).
    MirrorFile(ConfigModel& model, IProgressReporter& reporter, IFileChooser& chooser,
               std::filesystem::path programDir);

    std::filesystem::path StartupFilePath() const { return programDir_ / kMirrorFileName; }

    // Reads the file once and fills the model. A missing key keeps its
    // value; a value a page refuses (a StartAddr or EndAddr that is not six
    // parts) keeps its default and the load goes on. atOpen also redoes the
    // folder picks that replace stored file names (test firmware, key
    // files, custom firmware list, HX firmware) so dialog and engine agree
    // on files; flash data are always reread by name from FlashData. When
    // uiLanguage is given and the file holds no Language key, the Language
    // radio follows it. False for a missing, unreadable, oversized or
    // unparsable file (the model then keeps what it had; an unparsable
    // file is marked for the .bad rename before a save over it).
    bool LoadMirrorFile(const std::filesystem::path& path, bool atOpen,
                        std::optional<UiLanguage> uiLanguage = std::nullopt);

    // The same for bytes already read (no file is marked bad).
    bool LoadMirrorBytes(std::span<const std::uint8_t> bytes, bool atOpen,
                         std::optional<UiLanguage> uiLanguage = std::nullopt);

    // Writers of the five roots from the model, the page checks (the first
    // refusal stops them; each pass reports its row), the conflict check,
    // then the file through a temporary file and a rename. False, with the
    // file untouched, when a check refuses or the write fails.
    bool SaveMirrorFile(const std::filesystem::path& path);

    // The file text of the model, as SaveMirrorFile writes it.
    std::vector<std::uint8_t> SerializeMirrorXml();
    // Fills the store from the model (the five writers).
    void WriteAllRoots(MirrorStore& store) const;

    // Dialog open: the model back to the defaults of the language (TQ704x
    // offered when its firmware folder exists), the Optional page's folder
    // defaults, then OfflineUICfg.xml with the folder picks; on failure
    // reports row 51 and an empty line, and the model keeps its defaults.
    bool OpenAtStart(UiLanguage uiLanguage);
    // Import: open dialog for ".xml" in the program folder; a readable file
    // that loads gives 111, anything else (cancel included) 112.
    bool Import();
    // Export: save dialog "*.xml", initial name "OfflineUICfg"; 113 or 114.
    bool Export();
    // Dialog close: saves OfflineUICfg.xml when AutoSaveUI is set. Returns
    // the save's result (true when Auto Save is off).
    bool AutoSave();

    // Checks that the later page work adds after CheckTotalTestCount, in
    // order, and the cross-page check run in every case (default: passes).
    void SetPageChecks(std::vector<SaveCheck> checks) { pageChecks_ = std::move(checks); }
    void SetConflictCheck(std::function<bool()> check) { conflictCheck_ = std::move(check); }

    // Total Test Count: decimal, at most 11 characters, empty allowed; else
    // message 120. On success the block gets the count (offset 940), UART
    // Encryption (944) and 1 at 961 when the interface language is English.
    bool CheckTotalTestCount();

    // Files that failed to parse and are renamed before a save over them.
    bool IsMarkedBad(const std::filesystem::path& path) const;

private:
    void ReadAllRoots(const MirrorDocument& doc, std::optional<UiLanguage> uiLanguage);
    void RefreshAfterLoad(bool atOpen);
    bool SetAsideBadFile(const std::filesystem::path& path);

    ConfigModel& model_;
    IProgressReporter& reporter_;
    IFileChooser& chooser_;
    std::filesystem::path programDir_;
    std::vector<SaveCheck> pageChecks_;
    std::function<bool()> conflictCheck_;
    std::vector<std::filesystem::path> badFiles_;
};

} // namespace config
