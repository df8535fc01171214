#include "testing/CFPTester.h"

#include "Common/HostSink.h"
#include "Common/TextUtil.h"
#include "testing/DetailLines.h"
#include "testing/ELoger.h"
#include "testing/ResultTextEntries.h"
#include "testing/ResultValue.h"
#include "testing/TesterLogLines.h"

namespace {

constexpr const char* kDetailCallback = "TestDetailInfor";
constexpr std::size_t kMaxNotRunDetail = 59;

std::uint32_t KeyOf(int jig, int port) {
    return static_cast<std::uint32_t>(jig & 0xFFFF) << 16 | static_cast<std::uint32_t>(port & 0xFFFF);
}

} // namespace

void CFPTester::AppendResult(std::string_view text) {
    std::string entry = "|" + ResultEntry(text);
    std::lock_guard lock(m_csResult);
    m_resultText += entry;
}

std::string CFPTester::GetTestResults() const {
    std::string text, station;
    {
        std::lock_guard lock(m_csResult);
        text = FinishResultText(m_resultText);
        station = m_szStation;
    }
    if (m_context.mtTestLog() && m_context.loger)
        m_context.loger->GetResultText(station, text);
    return text;
}

void CFPTester::AddDetail(int jig, int port, std::string_view text) {
    const bool hosted = m_context.hosted();
    const int format = m_context.resultFormat();
    // The limits are looked up only where a detailed report can use them.
    const bool withLimits = !hosted && format == kDetailedReportFormat && text.find('=') != std::string_view::npos;
    const std::string threshold = withLimits ? m_context.thresholdText() : std::string();
    const std::string line = DetailLine(text, {hosted, format, threshold, m_strCurItem});
    // Into the result text first: a host that reads the results when it sees
    // the line finds it there.
    AppendResult(line);
    if (ITesterPanel* panel = m_pJigCtrl.load())
        panel->AppendDetails(jig, port, line);
    if (m_context.host)
        m_context.host->Forward(kDetailCallback, KeyOf(jig, port), line + "\n");
}

void CFPTester::SetDetail(int jig, int port, std::string_view text) {
    const std::string line(text);
    if (ITesterPanel* panel = m_pJigCtrl.load())
        panel->SetDetailText(jig, port, line);
    if (m_context.host)
        m_context.host->Forward(kDetailCallback, KeyOf(jig, port), line + "\n");
}

void CFPTester::MarkItemNotRun(std::string_view item) {
    const std::string detail = std::string(item) + "=*";
    AddDetail(m_context.jig, m_context.port, std::string_view(detail).substr(0, Utf8CutLength(detail, kMaxNotRunDetail)));
}

void CFPTester::WriteLog(int level, const std::string& line) const { m_context.log(level, line); }

void CFPTester::LogText(int level, std::string_view function, std::string_view text) const {
    WriteLog(level, LogTextLine(m_context.jig, m_context.port, function, text));
}

void CFPTester::LogValue(int level, std::string_view function, std::string_view name, std::int64_t value,
                         LogType type) const {
    WriteLog(level, type == LogType::Bool ? LogBoolLine(m_context.jig, m_context.port, function, name, value != 0)
                                          : LogIntLine(m_context.jig, m_context.port, function, name, value));
}

void CFPTester::LogString(int level, std::string_view function, std::string_view name,
                          std::string_view text) const {
    if (IsSecretLogName(name))
        return LogKey(level, function, name, text);
    WriteLog(level, LogStringLine(m_context.jig, m_context.port, function, name, text));
}

void CFPTester::LogKey(int level, std::string_view function, std::string_view name, std::string_view key) const {
    WriteLog(level, LogStringLine(m_context.jig, m_context.port, function, name, MaskKeyText(key)));
}

void CFPTester::LogHex(int level, std::string_view function, std::string_view name,
                       std::span<const std::uint8_t> bytes) const {
    if (IsSecretLogName(name))
        return LogKeySlot(level, function, name, bytes);
    // The dump is built only when the line is written.
    if (bytes.empty() || !m_context.logLets(level))
        return;
    WriteLog(level, LogHexLine(m_context.jig, m_context.port, function, name, HexDump(bytes)));
}

void CFPTester::LogKeySlot(int level, std::string_view function, std::string_view name,
                           std::span<const std::uint8_t> slot) const {
    if (slot.empty() || !m_context.logLets(level))
        return;
    WriteLog(level, LogHexLine(m_context.jig, m_context.port, function, name,
                               MaskedHexDump(slot, kKeySlotPositionBytes)));
}
