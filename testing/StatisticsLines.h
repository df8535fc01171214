#pragma once
// The two statistics lines of the port panel.
#include <cstdint>
#include <string>

#include "testing/PassCounters.h"

// pass x 100 / (pass + fail), truncated; 100 before anything was decided.
unsigned PassRate(const StatisticsCounts& counts);
// "[ALL] Total:%d  Pass:%d  Fail:%d  PassRate:%d%"
std::string AllStatisticsLine(const StatisticsCounts& total);
// "[UART%d] Total:%d  Pass:%d  Fail:%d  PassRate:%d%" with the port counted from 1.
std::string PortStatisticsLine(int port, const StatisticsCounts& counts);
