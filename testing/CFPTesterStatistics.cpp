#include "testing/CFPTester.h"

#include "testing/StatisticsLines.h"

void CFPTester::ShowStatistics() {
    ITesterPanel* panel = m_pJigCtrl.load();
    if (!panel)
        return;
    std::lock_guard lock(m_csShow);
    // The generation is taken before the counters, so a change in between
    // is shown again on the next refresh rather than missed.
    const std::uint64_t generation = m_context.counters->Generation();
    const StatisticsView view = m_context.counters->View(CounterId());
    panel->SetBottomInfo(AllStatisticsLine(view.total));
    panel->SetPortBottomInfo(m_context.jig, m_context.port, PortStatisticsLine(m_context.port, view.port));
    m_shownGeneration.store(generation);
    m_shownPanel.store(panel);
}

bool CFPTester::RefreshStatisticsIfChanged() {
    ITesterPanel* panel = m_pJigCtrl.load();
    if (!panel || (panel == m_shownPanel.load() && m_context.counters->Generation() == m_shownGeneration.load()))
        return false;
    ShowStatistics();
    return true;
}

StatisticsView CFPTester::Statistics() const { return m_context.counters->View(CounterId()); }

void CFPTester::SaveStatistics() { m_context.counters->Save(CounterId()); }

void CFPTester::LoadStatistics() { m_context.counters->Load(CounterId()); }

void CFPTester::SetStatistics(std::int64_t totalPass, std::int64_t totalFail, std::int64_t totalAll,
                              std::int64_t portPass, std::int64_t portFail, std::int64_t portAll) {
    m_context.counters->Set(CounterId(), {{totalPass, totalFail, totalAll}, {portPass, portFail, portAll}});
    ShowStatistics();
}

void CFPTester::AddStatistics(std::int64_t totalPass, std::int64_t totalFail, std::int64_t totalAll,
                              std::int64_t portPass, std::int64_t portFail, std::int64_t portAll) {
    m_context.counters->Add(CounterId(), {{totalPass, totalFail, totalAll}, {portPass, portFail, portAll}});
    ShowStatistics();
}
