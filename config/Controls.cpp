// Control interface over the model and in memory, and the table of the
// pages' control ids bound to mirror keys.
#include "config/Controls.h"

#include <algorithm>

#include "Common/GlobalFun.h"

namespace config {

namespace {

using P = Page;

const ControlBinding kBindings[] = {
    // Index page.
    {P::Index, 1528, "MaxTestingCnt"},
    {P::Index, 1308, "EncDUTEnable"},
    {P::Index, 1297, "OnlyDwCfg"},
    {P::Index, 1543, "AutoSaveUI"},
    {P::Index, 1552, "LockUI"},
    {P::Index, 1046, "Language", kLanguageChinese},
    {P::Index, 1047, "Language", kLanguageEnglish},

    // Basic page.
    {P::Basic, 1124, "TestFWICType"},
    {P::Basic, 1046, "TestFWClkType", 0},
    {P::Basic, 1047, "TestFWClkType", 1},
    {P::Basic, 1325, "TestFWType", 0},
    {P::Basic, 1326, "TestFWType", 1},
    {P::Basic, 1332, "DeFWFileName"},
    {P::Basic, 1333, "EncFWFileName"},
    {P::Basic, 1334, "ModeCtrlFileName"},
    {P::Basic, 1335, "KeyInfoFileName"},
    {P::Basic, 1341, "XtalEnable"},
    {P::Basic, 1346, "XtalLimit"},
    {P::Basic, 1350, "XtalGPIO"},
    {P::Basic, 1571, "XtalWriteNVDSEnable"},
    {P::Basic, 1626, "XtalRepeatNum"},
    {P::Basic, 1628, "XtalRepeatOffset"},
    {P::Basic, 1342, "RSSIEnable"},
    {P::Basic, 1191, "RSSILimit"},
    {P::Basic, 1570, "PAInIO"},
    {P::Basic, 1026, "PAOutIO"},
    {P::Basic, 1183, "RoilEnable"},
    {P::Basic, 1193, "RoilInitValue"},
    {P::Basic, 1194, "RoilStep"},
    {P::Basic, 1197, "RoilBurnAddr"},
    {P::Basic, 1198, "PWMVol"},
    {P::Basic, 1354, "UARTVol"},
    {P::Basic, 1276, "FlashVol"},
    {P::Basic, 1357, "DUTChipType"},
    {P::Basic, 1360, "Selector"},
    {P::Basic, 1621, "Bypass"},
    {P::Basic, 1362, "Inductance"},
    {P::Basic, 1363, "PWRSRC"},
    {P::Basic, 1617, "ForceWriteSel"},
    {P::Basic, 1371, "LocalCustomEnable"},
    {P::Basic, 1158, "LocalCustomFormat", 0},
    {P::Basic, 1161, "LocalCustomFormat", 1},
    {P::Basic, 1612, "LocalCustomFormat", 2},
    {P::Basic, 1372, "PreCustomEnable"},
    {P::Basic, 1368, "PreStartAddr"},

    // Optional page.
    {P::Optional, 1530, "ButtonStart"},
    {P::Optional, 1063, "ChipenStart"},
    {P::Optional, 1064, "GpioStart"},
    {P::Optional, 1124, "StartIO"},
    {P::Optional, 1026, "StartIOStatus"},
    {P::Optional, 1377, "OutputIOEnable"},
    {P::Optional, 1378, "OutputIO"},
    {P::Optional, 1025, "OutputIOStatus"},
    {P::Optional, 1181, "PowerEnable"},
    {P::Optional, 1381, "DelayTime"},
    {P::Optional, 1385, "BDAddrEnable"},
    {P::Optional, 1262, "BDAddrWriteNVDSEnable"},
    {P::Optional, 1048, "BDAddrType", 0},
    {P::Optional, 1161, "BDAddrType", 1},
    {P::Optional, 1388, "StartAddr", std::nullopt, 0},
    {P::Optional, 1389, "StartAddr", std::nullopt, 1},
    {P::Optional, 1390, "StartAddr", std::nullopt, 2},
    {P::Optional, 1391, "StartAddr", std::nullopt, 3},
    {P::Optional, 1392, "StartAddr", std::nullopt, 4},
    {P::Optional, 1393, "StartAddr", std::nullopt, 5},
    {P::Optional, 1394, "EndAddr", std::nullopt, 0},
    {P::Optional, 1395, "EndAddr", std::nullopt, 1},
    {P::Optional, 1396, "EndAddr", std::nullopt, 2},
    {P::Optional, 1397, "EndAddr", std::nullopt, 3},
    {P::Optional, 1398, "EndAddr", std::nullopt, 4},
    {P::Optional, 1399, "EndAddr", std::nullopt, 5},
    {P::Optional, 1400, "QuChongEnable"},
    {P::Optional, 1555, "IniFileName"},
    {P::Optional, 1402, "NvdsEnable"},
    {P::Optional, 1404, "NvdsAddr"},
    {P::Optional, 1406, "NvdsPageSize"},
    {P::Optional, 1409, "JsonFileName"},
    {P::Optional, 1182, "VexlorEncEnable"},
    {P::Optional, 1183, "UserEncEnable"},
    {P::Optional, 1541, "UserEncBin"},
    {P::Optional, 1561, "WDTEnable"},
    {P::Optional, 1560, "WDTInitStatus"},
    {P::Optional, 1563, "WDTCycle"},
    {P::Optional, 1597, "AlarmPassEnable"},
    {P::Optional, 1602, "AlarmPassTime"},
    {P::Optional, 1263, "AlarmFailEnable"},
    {P::Optional, 1029, "AlarmFailTime"},
    {P::Optional, 1607, "MemoryCheckEnable"},
    {P::Optional, 1610, "MemoryCheckBin"},

    // Flash page.
    {P::Flash, 1418, "WriteFlashEnable"},
    {P::Flash, 1419, "WriteFlashType", 0},
    {P::Flash, 1420, "WriteFlashType", 1},
    {P::Flash, 1277, "WriteFlashType", 2},
    {P::Flash, 1421, "WriteFlashPinType", 0},
    {P::Flash, 1422, "WriteFlashPinType", 1},
    {P::Flash, 1423, "WriteFlashPinType", 2},
    {P::Flash, 1046, "WriteFlashPinType", 3},
    {P::Flash, 1124, "DirFlashSpeed"},
    {P::Flash, 1437, "CSPin"},
    {P::Flash, 1436, "CSPinType"},
    {P::Flash, 1438, "CSPinMux"},
    {P::Flash, 1440, "CLKPin"},
    {P::Flash, 1439, "CLKPinType"},
    {P::Flash, 1441, "CLKPinMux"},
    {P::Flash, 1443, "SIPin"},
    {P::Flash, 1442, "SIPinType"},
    {P::Flash, 1444, "SIPinMux"},
    {P::Flash, 1446, "SOPin"},
    {P::Flash, 1445, "SOPinType"},
    {P::Flash, 1447, "SOPinMux"},
    {P::Flash, 1449, "IO2Pin"},
    {P::Flash, 1448, "IO2PinType"},
    {P::Flash, 1450, "IO2PinMux"},
    {P::Flash, 1452, "IO3Pin"},
    {P::Flash, 1451, "IO3PinType"},
    {P::Flash, 1453, "IO3PinMux"},
    {P::Flash, 1464, "FlashDataAddr1"},
    {P::Flash, 1469, "FlashDataBin1"},
    {P::Flash, 1465, "FlashDataAddr2"},
    {P::Flash, 1470, "FlashDataBin2"},
    {P::Flash, 1466, "FlashDataAddr3"},
    {P::Flash, 1471, "FlashDataBin3"},
    {P::Flash, 1467, "FlashDataAddr4"},
    {P::Flash, 1472, "FlashDataBin4"},
    {P::Flash, 1468, "FlashDataAddr5"},
    {P::Flash, 1473, "FlashDataBin5"},
    {P::Flash, 1063, "EraseInternalEnable"},
    {P::Flash, 1262, "EraseInternalAll"},
    {P::Flash, 1488, "EraseInStart1"},
    {P::Flash, 1491, "EraseInEnd1"},
    {P::Flash, 1489, "EraseInStart2"},
    {P::Flash, 1492, "EraseInEnd2"},
    {P::Flash, 1490, "EraseInStart3"},
    {P::Flash, 1493, "EraseInEnd3"},
    {P::Flash, 1064, "EraseExternalEnable"},
    {P::Flash, 1263, "EraseExternalAll"},
    {P::Flash, 1185, "EraseExStart1"},
    {P::Flash, 1204, "EraseExEnd1"},
    {P::Flash, 1201, "EraseExStart2"},
    {P::Flash, 1205, "EraseExEnd2"},
    {P::Flash, 1202, "EraseExStart3"},
    {P::Flash, 1500, "EraseExEnd3"},

    // Others page.
    {P::Others, 1511, "RepeatCnt"},
    {P::Others, 1514, "HXFileName"},
    {P::Others, 1624, "PrintLogEnable"},
};

// The six parts of a ':'-joined text (missing parts empty).
std::vector<std::string> Parts(const std::string& text) {
    std::vector<std::string> parts;
    SplitString(text, ":", parts);
    parts.resize(6);
    return parts;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? ":" : "") + parts[i];
    return text;
}

} // namespace

std::span<const ControlBinding> ControlBindings() { return kBindings; }

const ControlBinding* FindBinding(Page page, int id) {
    for (const ControlBinding& b : kBindings)
        if (b.page == page && b.id == id)
            return &b;
    return nullptr;
}

// ---- in memory -----------------------------------------------------------------

const FakeControls::State* FakeControls::Get(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

std::string FakeControls::GetText(int id) const {
    const State* s = Get(id);
    return s ? s->text : std::string();
}
void FakeControls::SetText(int id, std::string_view text) { At(id).text = text; }
int FakeControls::GetCheck(int id) const {
    const State* s = Get(id);
    return s ? s->check : 0;
}
void FakeControls::SetCheck(int id, int state) { At(id).check = state; }
bool FakeControls::IsEnabled(int id) const {
    const State* s = Get(id);
    return !s || s->enabled;
}
void FakeControls::Enable(int id, bool enable) { At(id).enabled = enable; }
bool FakeControls::IsShown(int id) const {
    const State* s = Get(id);
    return !s || s->shown;
}
void FakeControls::Show(int id, bool show) { At(id).shown = show; }
std::vector<std::string> FakeControls::GetItems(int id) const {
    const State* s = Get(id);
    return s ? s->items : std::vector<std::string>();
}
void FakeControls::SetItems(int id, std::vector<std::string> items) {
    State& s = At(id);
    s.items = std::move(items);
    s.selected = -1;
}
int FakeControls::GetSelection(int id) const {
    const State* s = Get(id);
    return s ? s->selected : -1;
}
void FakeControls::SetSelection(int id, int index) {
    State& s = At(id);
    if (index >= 0 && index < static_cast<int>(s.items.size())) {
        s.selected = index;
        s.text = s.items[static_cast<std::size_t>(index)];
    } else {
        s.selected = -1;
    }
}

// ---- over the model ------------------------------------------------------------

std::string ModelControls::GetText(int id) const {
    const ControlBinding* b = Bound(id);
    if (!b)
        return unbound_.GetText(id);
    if (b->part >= 0)
        return Parts(model_.Text(b->key))[static_cast<std::size_t>(b->part)];
    if (!b->radioValue && model_.Combo(b->key) == nullptr && FindMirrorKey(b->key)->form != ValueForm::Text)
        return MirrorNumberText(model_.Number(b->key));
    return model_.Text(b->key);
}

void ModelControls::SetText(int id, std::string_view text) {
    const ControlBinding* b = Bound(id);
    if (!b)
        return unbound_.SetText(id, text);
    if (b->part >= 0) {
        std::vector<std::string> parts = Parts(model_.Text(b->key));
        parts[static_cast<std::size_t>(b->part)] = text;
        model_.SetText(b->key, Join(parts));
        return;
    }
    if (ComboValue* c = model_.Combo(b->key)) {
        c->text = text;
        c->selected = c->IndexOf(text);
        return;
    }
    model_.SetText(b->key, text);
}

int ModelControls::GetCheck(int id) const {
    const ControlBinding* b = Bound(id);
    if (!b)
        return unbound_.GetCheck(id);
    const int value = model_.Number(b->key);
    if (b->radioValue)
        return value == *b->radioValue ? 1 : 0;
    return value != 0 ? 1 : 0;
}

void ModelControls::SetCheck(int id, int state) {
    const ControlBinding* b = Bound(id);
    if (!b)
        return unbound_.SetCheck(id, state);
    if (b->radioValue) {
        // Unchecking one radio of a group leaves the group's value to the
        // radio that gets checked.
        if (state)
            model_.SetNumber(b->key, *b->radioValue);
        return;
    }
    model_.SetNumber(b->key, state ? 1 : 0);
}

bool ModelControls::IsEnabled(int id) const { return unbound_.IsEnabled(id); }
void ModelControls::Enable(int id, bool enable) { unbound_.Enable(id, enable); }
bool ModelControls::IsShown(int id) const { return unbound_.IsShown(id); }
void ModelControls::Show(int id, bool show) { unbound_.Show(id, show); }

std::vector<std::string> ModelControls::GetItems(int id) const {
    const ControlBinding* b = Bound(id);
    const ComboValue* c = b ? model_.Combo(b->key) : nullptr;
    return c ? c->items : unbound_.GetItems(id);
}

void ModelControls::SetItems(int id, std::vector<std::string> items) {
    const ControlBinding* b = Bound(id);
    ComboValue* c = b ? model_.Combo(b->key) : nullptr;
    if (!c)
        return unbound_.SetItems(id, std::move(items));
    c->items = std::move(items);
    c->selected = -1;
    if (!c->editable)
        c->text.clear();
}

int ModelControls::GetSelection(int id) const {
    const ControlBinding* b = Bound(id);
    const ComboValue* c = b ? model_.Combo(b->key) : nullptr;
    return c ? c->selected : unbound_.GetSelection(id);
}

void ModelControls::SetSelection(int id, int index) {
    const ControlBinding* b = Bound(id);
    ComboValue* c = b ? model_.Combo(b->key) : nullptr;
    if (!c)
        return unbound_.SetSelection(id, index);
    c->Select(index);
}

} // namespace config
