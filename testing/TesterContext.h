#pragma once
// Everything a port's tester takes from around it. The port application
// fills it when it makes its tester; pointers are not owned and must outlive
// the tester. An empty function gets its working default, a null pointer
// turns off what needs it (see each member).
#include <cstdint>
#include <functional>
#include <string>

#include "testing/OrderValues.h"

class Communicate;
class ELoger;
class IHostTextSink;
class PassCounters;

namespace platform {
class Event;
}

struct TesterContext {
    std::uint16_t jig = 0;    // 0-based
    std::uint16_t port = 0;   // 0-based
    // The port's role: 1 a device under test, 0 the reference unit. Empty: 1.
    std::function<int()> role;
    // The port's go signal (its event 1). Null: a run never starts.
    platform::Event* goEvent = nullptr;
    // The port's board link. Null: the board never answers.
    Communicate* link = nullptr;
    // The port's result logger. Null: no groups and no order values.
    ELoger* loger = nullptr;
    // Receives "TestDetailInfor". Null: detail lines stay on the panel.
    IHostTextSink* host = nullptr;
    // The station's counters. Null: SharedPassCounters().
    PassCounters* counters = nullptr;
    // The engine is driven by a host program (host value "VexlorDll"). Empty: false.
    std::function<bool()> hosted;
    // TestResultFormat of the settings record (3: detailed reports). Empty: 0.
    std::function<int()> resultFormat;
    // MTTestLog of the settings record. Empty: false.
    std::function<bool()> mtTestLog;
    // The item limit lines of the engine ("Item: limits" per line). Empty: none.
    std::function<std::string()> thresholdText;
    // The work order of the settings record. Empty: all texts empty.
    std::function<OrderInfo()> orderInfo;
    // Writes one system-log line of the given type. Empty: the system log.
    std::function<void(int type, const std::string& line)> log;
    // Whether the system log lets a line of the type through. Empty: the
    // system log's filter level.
    std::function<bool(int type)> logLets;
};
