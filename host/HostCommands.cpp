#include "host/HostCommands.h"

namespace host {
namespace {

const char* const kWarnings[3][3] = {
    {"Test result can't be saved while log file opening!", "当日志文件被打开后测试结果将不会被保存!",
     "當日誌文件被打開後測試結果將不會被保存"},
    {"Disk free space isn't enough!", "磁盘剩余空间不足!", "磁盤剩餘空間不足"},
    {"No DeParams.xml!", "缺失文件DeParams.xml", "缺失文件DeParams.xml"},
};

} // namespace

int WarnLanguageIndex(const std::string& text) {
    if (text == "Simplified Chinese") return 1;
    if (text == "Traditional Chinese") return 2;
    return 0;
}

std::string WarningText(int row, int language) {
    if (row < 0 || row > 2) return {};
    if (language < 0 || language > 2) language = 0;
    return kWarnings[row][language];
}

Command DispatchHostCommand(int code, const stHostMessage& record, int warnLanguage) {
    switch (code) {
    case 0: return {CommandAction::ShowText1, record.text};
    case 17: return {CommandAction::ShowText2, record.text};
    case 5:
        if (record.param == 0) return {CommandAction::CloseText1, {}};
        if (record.param == 17) return {CommandAction::CloseText2, {}};
        if (record.param == 7) return {CommandAction::DeleteModuleFilter, {}};
        return {};
    case 9: {
        const std::string text = WarningText(static_cast<int>(record.param), warnLanguage);
        if (text.empty()) return {};
        return {CommandAction::ShowWarning, text};
    }
    case 12: return {CommandAction::Start, {}};
    case 14: return {CommandAction::PopRubber, {}};
    case 18: return {CommandAction::Close, {}};
    case 19: return {CommandAction::Restart, {}};
    default: return {};   // 6 and 16 name window slots that stay empty
    }
}

} // namespace host
