// The mirror file: value store, printer, reader, and the dialog's load,
// save, import, export and Auto Save.
#include "config/MirrorFile.h"

#include "config/BlockCollect.h"
#include "config/ConfigBlock.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include <tinyxml2.h>

#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "config/Controls.h"
#include "config/FolderPicks.h"
#include "engine/ProjectFiles.h"

namespace config {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNodeKeys[5] = {node_cfgindex, node_cfgbase, node_cfgextra, node_flashop, node_cfghelp};

bool IsElementKey(std::string_view key) { return key.find("node") != std::string_view::npos; }

// Keys whose text names a file in a project folder.
constexpr std::string_view kFileNameKeys[] = {
    "DeFWFileName",  "EncFWFileName", "ModeCtrlFileName", "KeyInfoFileName", "IniFileName",   "JsonFileName",
    "UserEncBin",    "MemoryCheckBin", "FlashDataBin1",   "FlashDataBin2",   "FlashDataBin3", "FlashDataBin4",
    "FlashDataBin5", "HXFileName",
};

bool IsFileNameKey(std::string_view key) {
    return std::find(std::begin(kFileNameKeys), std::end(kFileNameKeys), key) != std::end(kFileNameKeys);
}

// Lists whose items follow the chip family or the pin mode: their loaded
// texts are selected once the lists are refilled for the loaded values.
bool IsDependentList(std::string_view key) {
    return key == "XtalGPIO" || std::find(kFlashPinKeys.begin(), kFlashPinKeys.end(), key) != kFlashPinKeys.end();
}

std::vector<std::uint8_t> PrintDocument(tinyxml2::XMLDocument& doc) {
    tinyxml2::XMLPrinter printer(nullptr, false);
    doc.Print(&printer);
    const char* text = printer.CStr();
    const int size = printer.CStrSize();   // with the terminating zero
    if (!text || size <= 0)
        return {};
    return std::vector<std::uint8_t>(text, text + size);
}

// Reads a file of at most kMaxMirrorFileBytes; false for a missing,
// unreadable or oversized one.
bool ReadMirrorBytes(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxMirrorFileBytes) {
        if (!ec)
            Log::Err("[Mirror] \"{}\" refused: {} bytes\n", path.string(), size);
        return false;
    }
    return ReadProjectFile(path, bytes);
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// path + ".bad", or ".bad.N" when earlier ones are kept already.
fs::path FreeBadName(const fs::path& path) {
    fs::path candidate = path.string() + std::string(kBadFileSuffix);
    for (int n = 1; Exists(candidate) && n < 1000; ++n)
        candidate = path.string() + std::string(kBadFileSuffix) + "." + std::to_string(n);
    return candidate;
}

bool RenameAside(const fs::path& path, fs::path& to) {
    to = FreeBadName(path);
    std::error_code ec;
    fs::rename(path, to, ec);
    if (ec)
        Log::Err("[Mirror] \"{}\" could not be kept as \"{}\": {}\n", path.string(), to.string(), ec.message());
    return !ec;
}

tinyxml2::XMLElement* AddElement(tinyxml2::XMLDocument& doc, tinyxml2::XMLNode& parent, const char* name,
                                 const std::string& text) {
    tinyxml2::XMLElement* element = doc.NewElement(name);
    element->SetText(text.c_str());
    parent.InsertEndChild(element);
    return element;
}

} // namespace

// ---- value store -------------------------------------------------------------

std::string CutMirrorValue(std::string_view text) {
    if (text.size() <= kMaxMirrorValueBytes)
        return std::string(text);
    std::size_t end = kMaxMirrorValueBytes;
    // Back to the first byte of the character that the cut would split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

void MirrorStore::Clear() {
    values_.clear();
    order_.clear();
}

void MirrorStore::StoreMirrorControlText(std::string_view key, const IControls& controls, int id) {
    StoreMirrorControlText(key, controls.GetText(id));
}

void MirrorStore::StoreMirrorControlText(std::string_view key, std::string_view windowText) {
    MirrorValueAt(key) = windowText;
    order_.emplace_back(key);
}

void MirrorStore::StoreMirrorNumber(std::string_view key, int value, bool asNumber) {
    MirrorValueAt(key) = asNumber ? MirrorNumberText(value) : std::to_string(value);
    order_.emplace_back(key);
}

void MirrorStore::StoreMirrorString(std::string_view value, std::string_view key) {
    MirrorValueAt(key) = value;
    order_.emplace_back(key);
}

std::string& MirrorStore::MirrorValueAt(std::string_view key) {
    const auto it = values_.find(key);
    if (it != values_.end())
        return it->second;
    return values_.emplace(std::string(key), std::string()).first->second;
}

std::vector<std::uint8_t> MirrorStore::SerializeMirrorXml() const {
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* current = nullptr;
    for (const std::string& key : order_) {
        const auto it = values_.find(key);
        const std::string value = CutMirrorValue(it == values_.end() ? std::string() : it->second);
        if (IsElementKey(key)) {
            if (value.empty())
                return {};
            current = doc.NewElement(value.c_str());
            doc.InsertEndChild(current);
        } else if (current) {
            AddElement(doc, *current, key.c_str(), value);
        }
    }
    if (doc.Error())
        return {};
    return PrintDocument(doc);
}

// ---- reader ------------------------------------------------------------------

std::optional<int> ParseMirrorInt(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (text[0] == '-')
        value = -value;
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<MirrorDocument> MirrorDocument::Parse(std::span<const std::uint8_t> bytes) {
    std::size_t length = bytes.size();
    while (length > 0 && bytes[length - 1] == 0)
        --length;
    // A zero byte inside would end the parse early and pass off a part of
    // the file as the whole.
    if (std::find(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length), 0) !=
        bytes.begin() + static_cast<std::ptrdiff_t>(length))
        return std::nullopt;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(bytes.data()), length) != tinyxml2::XML_SUCCESS)
        return std::nullopt;
    MirrorDocument out;
    for (const tinyxml2::XMLElement* root = doc.FirstChildElement(); root; root = root->NextSiblingElement()) {
        Section section{root->Name(), {}};
        for (const tinyxml2::XMLElement* child = root->FirstChildElement(); child;
             child = child->NextSiblingElement()) {
            const char* text = child->GetText();
            section.children.emplace_back(child->Name(), text ? text : "");
        }
        out.sections_.push_back(std::move(section));
    }
    return out;
}

bool MirrorDocument::HasSection(std::string_view section) const {
    return std::any_of(sections_.begin(), sections_.end(), [&](const Section& s) { return s.name == section; });
}

std::optional<std::string> MirrorDocument::Find(std::string_view section, std::string_view key) const {
    for (const Section& s : sections_) {
        if (s.name != section)
            continue;
        for (const auto& [name, text] : s.children)
            if (name == key)
                return text;
        return std::nullopt;   // only the first element of that name counts
    }
    return std::nullopt;
}

bool MirrorDocument::ReadMirrorValue(std::string_view section, std::string_view key, int type, int& number,
                                     std::string& text) const {
    const std::optional<std::string> found = Find(section, key);
    if (!found)
        return false;
    switch (type) {
    case kReadInt:
        if (const auto value = ParseMirrorInt(*found))
            number = *value;
        break;
    case kReadBool: number = *found == "true" || *found == "1" ? 1 : 0; break;
    case kReadText: text = *found; break;
    default: break;
    }
    return true;
}

// ---- the language alone ----------------------------------------------------------

bool WriteMirrorLanguage(const fs::path& file, int languageKeyValue) {
    const std::string value = MirrorNumberText(languageKeyValue);
    tinyxml2::XMLDocument doc;
    std::vector<std::uint8_t> bytes;
    bool parsed = false;
    if (Exists(file)) {
        if (ReadMirrorBytes(file, bytes) && MirrorDocument::Parse(bytes)) {
            std::size_t length = bytes.size();
            while (length > 0 && bytes[length - 1] == 0)
                --length;
            parsed = doc.Parse(reinterpret_cast<const char*>(bytes.data()), length) == tinyxml2::XML_SUCCESS;
        }
        fs::path aside;
        if (!parsed && !RenameAside(file, aside))
            return false;
        // The parse drops empty contents; the file keeps its <Key></Key> form.
        for (tinyxml2::XMLElement* root = doc.FirstChildElement(); parsed && root; root = root->NextSiblingElement())
            for (tinyxml2::XMLElement* key = root->FirstChildElement(); key; key = key->NextSiblingElement())
                if (!key->FirstChild())
                    key->SetText("");
        if (!parsed) {
            Log::Inf("[Mirror] unreadable \"{}\" kept as \"{}\"\n", file.string(), aside.string());
            doc.Clear();
        }
    }
    tinyxml2::XMLElement* index = doc.FirstChildElement(std::string(kMirrorRoots[0]).c_str());
    if (!index) {
        index = doc.NewElement(std::string(kMirrorRoots[0]).c_str());
        doc.InsertFirstChild(index);
    }
    if (tinyxml2::XMLElement* language = index->FirstChildElement("Language"))
        language->SetText(value.c_str());
    else
        AddElement(doc, *index, "Language", value);
    const std::vector<std::uint8_t> out = PrintDocument(doc);
    return !out.empty() && ReplaceFileAtomically(file, out);
}

// ---- the dialog's operations ---------------------------------------------------

MirrorFile::MirrorFile(ConfigModel& model, IProgressReporter& reporter, IFileChooser& chooser, fs::path programDir)
    : model_(model), reporter_(reporter), chooser_(chooser), programDir_(std::move(programDir)) {}

bool MirrorFile::IsMarkedBad(const fs::path& path) const {
    return std::find(badFiles_.begin(), badFiles_.end(), path.lexically_normal()) != badFiles_.end();
}

bool MirrorFile::LoadMirrorFile(const fs::path& path, bool atOpen, std::optional<UiLanguage> uiLanguage) {
    if (!Exists(path))
        return false;
    std::vector<std::uint8_t> bytes;
    if (!ReadMirrorBytes(path, bytes) || !LoadMirrorBytes(bytes, atOpen, uiLanguage)) {
        // Whatever it holds is the operator's: a later save keeps it aside.
        Log::Err("[Mirror] \"{}\" is no readable mirror file\n", path.string());
        if (!IsMarkedBad(path))
            badFiles_.push_back(path.lexically_normal());
        return false;
    }
    return true;
}

bool MirrorFile::LoadMirrorBytes(std::span<const std::uint8_t> bytes, bool atOpen,
                                 std::optional<UiLanguage> uiLanguage) {
    const std::optional<MirrorDocument> doc = MirrorDocument::Parse(bytes);
    if (!doc)
        return false;
    ReadAllRoots(*doc, uiLanguage);
    RefreshAfterLoad(atOpen);
    return true;
}

void ReadMirrorRoot(ConfigModel& model, const MirrorDocument& doc, std::string_view root) {
    std::vector<std::pair<std::string_view, std::string>> dependentLists;
    for (const MirrorKey& k : MirrorKeyTable()) {
        if (k.root != root)
            continue;
        int number = model.Number(k.key);
        std::string text;
        const int type = k.form == ValueForm::Number ? MirrorDocument::kReadInt
                         : k.form == ValueForm::Bool ? MirrorDocument::kReadBool
                                                     : MirrorDocument::kReadText;
        if (!doc.ReadMirrorValue(k.root, k.key, type, number, text))
            continue;   // a missing key keeps what the model holds
        switch (k.form) {
        case ValueForm::Number:
        case ValueForm::Bool: model.SetNumber(k.key, number); break;
        case ValueForm::Text:
            if (IsFileNameKey(k.key) && !text.empty() && !IsPlainFileName(text))
                break;   // a name with a folder in it names no file of ours
            if (k.key == "StartAddr" || k.key == "EndAddr")
                break;   // read as a pair below
            model.SetText(k.key, text);
            break;
        case ValueForm::Combo:
            if (IsDependentList(k.key))
                dependentLists.emplace_back(k.key, text);
            else
                model.SelectComboText(k.key, text);
            break;
        }
    }

    if (root == "CfgExtra") {
        // The BD address range: both six parts, or both keep their values.
        const auto start = doc.Find("CfgExtra", "StartAddr");
        const auto end = doc.Find("CfgExtra", "EndAddr");
        if (start && end) {
            std::vector<std::string> a, b;
            if (SplitString(*start, ":", a) == 6 && SplitString(*end, ":", b) == 6) {
                model.SetText("StartAddr", *start);
                model.SetText("EndAddr", *end);
            } else {
                Log::Err("[Mirror] BD address range \"{}\" - \"{}\" refused, defaults kept\n", *start, *end);
            }
        }
    }

    if (root == "CfgBase") {
        // Custom firmware rows, when the file has the list at all. A count
        // outside 0-5 is no list of ours: it stays empty and no row is read.
        if (const auto size = doc.Find("CfgBase", "LocalCustomSize")) {
            const std::optional<int> count = ParseMirrorInt(*size);
            std::vector<CustomFwEntry> entries;
            if (!count || *count < 0 || *count > static_cast<int>(kMaxCustomFirmware))
                Log::Err("[Mirror] LocalCustomSize \"{}\" refused, custom firmware list left empty\n", *size);
            for (int i = 0; count && *count <= static_cast<int>(kMaxCustomFirmware) && i < *count; ++i) {
                const auto row = doc.Find("CfgBase", std::string(kCustomRowKeyPrefix) + std::to_string(i));
                if (!row)
                    continue;
                const std::size_t colon = row->find(':');
                CustomFwEntry entry;
                entry.name = row->substr(0, colon);
                if (!IsPlainFileName(entry.name))
                    continue;
                ParseByteList48(colon == std::string::npos ? std::string_view()
                                                           : std::string_view(*row).substr(colon + 1),
                                entry.trailer);
                entries.push_back(std::move(entry));
            }
            model.CustomFirmware() = std::move(entries);
        }
        const int count = static_cast<int>(model.CustomFirmware().size());
        const int boot = model.Number("LocalCustomBoot");
        model.SetNumber("LocalCustomBoot", boot >= 0 && boot < count ? boot : 0);
        model.SetNumber("LocalCustomSize", count);
    }

    // Lists that follow the chip family and the pin mode: refill them for
    // the loaded values, then select the loaded texts.
    if (!dependentLists.empty() || root == "CfgBase" || root == "CfgFlashOP")
        model.ApplyChipFamily();
    for (const auto& [key, text] : dependentLists)
        model.SelectComboText(key, text);
}

void WriteMirrorRoot(const ConfigModel& model, MirrorStore& store, std::string_view root) {
    const auto r = static_cast<std::size_t>(
        std::find(kMirrorRoots.begin(), kMirrorRoots.end(), root) - kMirrorRoots.begin());
    if (r >= kMirrorRoots.size())
        return;
    store.StoreMirrorString(kMirrorRoots[r], kNodeKeys[r]);
    for (const MirrorKey& k : MirrorKeyTable()) {
        if (k.root != root)
            continue;
        switch (k.form) {
        case ValueForm::Number:
            store.StoreMirrorNumber(k.key, k.key == kCustomRowsAfter ? static_cast<int>(model.CustomFirmware().size())
                                                                     : model.Number(k.key));
            break;
        case ValueForm::Bool: store.StoreMirrorString(model.Number(k.key) ? "true" : "false", k.key); break;
        case ValueForm::Text:
        case ValueForm::Combo: store.StoreMirrorControlText(k.key, model.Text(k.key)); break;
        }
        if (k.key != kCustomRowsAfter)
            continue;
        const auto& entries = model.CustomFirmware();
        for (std::size_t i = 0; i < entries.size(); ++i)
            store.StoreMirrorString(entries[i].name + ":" + FormatByteList48(entries[i].trailer),
                                    std::string(kCustomRowKeyPrefix) + std::to_string(i));
    }
}

void MirrorFile::ReadAllRoots(const MirrorDocument& doc, std::optional<UiLanguage> uiLanguage) {
    for (std::string_view root : kMirrorRoots)
        ReadMirrorRoot(model_, doc, root);
    if (uiLanguage && !doc.Find(kMirrorRoots[0], "Language"))
        model_.SetNumber("Language", LanguageKeyValue(*uiLanguage));
}

void MirrorFile::RefreshAfterLoad(bool atOpen) {
    const int family = model_.Shared().m_nChipFamily;
    if (ComboValue* socModel = model_.Combo("DUTChipType")) {
        const int secondFamilyEntry = socModel->IndexOf("TQ704x");
        if (family == 1 && secondFamilyEntry >= 0)
            socModel->Select(secondFamilyEntry);
        else if (family == 0 && socModel->selected == secondFamilyEntry && secondFamilyEntry >= 0)
            socModel->Select(0);
    }
    if (family == 1)
        model_.SetNumber("MemoryCheckEnable", 0);   // the second family has no memory check
    if (atOpen) {
        PickTestFirmware(model_, programDir_);
        PickKeyFiles(model_, programDir_);
        if (model_.Number("LocalCustomEnable"))
            ScanCustomFirmware(model_, programDir_, reporter_);
        PickHxFirmware(model_, programDir_);
    }
    ReloadFlashData(model_, programDir_, reporter_);
}

void MirrorFile::WriteAllRoots(MirrorStore& store) const {
    for (std::string_view root : kMirrorRoots)
        WriteMirrorRoot(model_, store, root);
}

std::vector<std::uint8_t> MirrorFile::SerializeMirrorXml() {
    MirrorStore store;
    WriteAllRoots(store);
    return store.SerializeMirrorXml();
}

bool MirrorFile::CheckTotalTestCount() {
    ProgressBlockReporter reporter(reporter_);
    return config::CheckTotalTestCount(model_, reporter);
}

bool MirrorFile::SetAsideBadFile(const fs::path& path) {
    if (!IsMarkedBad(path))
        return true;
    std::vector<std::uint8_t> now;
    const bool mendedMeanwhile = ReadMirrorBytes(path, now) && MirrorDocument::Parse(now).has_value();
    if (Exists(path) && !mendedMeanwhile) {
        fs::path aside;
        if (!RenameAside(path, aside))
            return false;
        reporter_.Progress(rows::kNoRow, path.filename().string() + " could not be read and is kept as " +
                                             aside.filename().string());
    }
    badFiles_.erase(std::remove(badFiles_.begin(), badFiles_.end(), path.lexically_normal()), badFiles_.end());
    return true;
}

bool MirrorFile::SaveMirrorFile(const fs::path& path) {
    // Every save collects from a fresh staging area, as the download does.
    ResetStaging(model_.Shared());
    bool passed = CheckTotalTestCount();
    if (passed)
        reporter_.Progress(rows::kReadIndexCfgOk);
    for (const SaveCheck& step : pageChecks_) {
        if (!passed)
            break;
        passed = step.check();
        if (passed)
            reporter_.Progress(step.successRow);
    }
    const bool noConflict = !conflictCheck_ || conflictCheck_();
    if (!passed || !noConflict)
        return false;
    const std::vector<std::uint8_t> bytes = SerializeMirrorXml();
    if (bytes.empty() || !SetAsideBadFile(path))
        return false;
    if (!ReplaceFileAtomically(path, bytes)) {
        Log::Err("[Mirror] \"{}\" could not be written\n", path.string());
        return false;
    }
    return true;
}

bool MirrorFile::OpenAtStart(UiLanguage uiLanguage) {
    model_.Reset(uiLanguage, HasSecondFamilyFirmware(programDir_));
    model_.ApplyChipFamily();
    PickOptionalFiles(model_, programDir_, reporter_);
    PickTestFirmware(model_, programDir_);
    PickKeyFiles(model_, programDir_);
    PickHxFirmware(model_, programDir_);
    if (LoadMirrorFile(StartupFilePath(), true, uiLanguage))
        return true;
    reporter_.Progress(rows::kFailedToImportStartupFile);
    reporter_.Progress(rows::kNoRow);
    return false;
}

bool MirrorFile::Import() {
    const std::optional<fs::path> chosen = chooser_.ChooseOpen(programDir_, ".xml");
    const bool readable = chosen && ::access(chosen->c_str(), R_OK) == 0;
    const bool loaded = readable && LoadMirrorFile(*chosen, false);
    reporter_.Progress(rows::kNoRow);
    reporter_.Progress(loaded ? rows::kImportOk : rows::kImportFailed);
    return loaded;
}

bool MirrorFile::Export() {
    const std::optional<fs::path> chosen = chooser_.ChooseSave(programDir_, ".xml", "OfflineUICfg");
    const bool saved = chosen && SaveMirrorFile(*chosen);
    reporter_.Progress(rows::kNoRow);
    reporter_.Progress(saved ? rows::kExportOk : rows::kExportFailed);
    return saved;
}

bool MirrorFile::AutoSave() {
    if (!model_.Number("AutoSaveUI"))
        return true;
    return SaveMirrorFile(StartupFilePath());
}

} // namespace config
