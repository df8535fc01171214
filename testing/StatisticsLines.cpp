#include "testing/StatisticsLines.h"

#include <algorithm>

#include <fmt/format.h>

unsigned PassRate(const StatisticsCounts& counts) {
    const auto pass = static_cast<std::uint64_t>(std::max<std::int64_t>(0, counts.pass));
    const auto fail = static_cast<std::uint64_t>(std::max<std::int64_t>(0, counts.fail));
    if (pass + fail == 0)
        return 100;
    return static_cast<unsigned>(pass * 100 / (pass + fail));
}

namespace {

std::string Line(const std::string& scope, const StatisticsCounts& counts) {
    return fmt::format("[{}] Total:{}  Pass:{}  Fail:{}  PassRate:{}%", scope, counts.all, counts.pass,
                       counts.fail, PassRate(counts));
}

} // namespace

std::string AllStatisticsLine(const StatisticsCounts& total) { return Line("ALL", total); }

std::string PortStatisticsLine(int port, const StatisticsCounts& counts) {
    return Line(fmt::format("UART{}", port + 1), counts);
}
