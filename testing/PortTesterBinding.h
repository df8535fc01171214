#pragma once
// The tester of a port application: a BleTester with the port's result
// logger and panel, wired to the port's events and board link and to the
// engine's settings, allocator and host.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"

class BleTester;
class ELoger;

// Makes the tester of the application (its jig, port, role, link and events
// must be set). The engine is looked up at each use: without one, a run
// sees every engine service switched off.
std::unique_ptr<IPortTester> MakePortTester(CApp& app);
// Makes MakePortTester the factory of every port application and
// SetPortChipFirmware the chip-firmware setter of the engine ("LoadFirmware").
void InstallPortTesters();
// Sets the chip firmware through the port tester of the application (made
// by MakePortTester), with the settings as they stand; false without one.
bool SetPortChipFirmware(CApp& reference);

// The station item table (StationItemTable): station name -> item names in
// order; what the settings hold of it. Read by every run at its start.
void SetStationItemTable(std::map<std::string, std::vector<std::string>> table);
std::map<std::string, std::vector<std::string>> StationItemTable();

// The tester inside a port tester made by MakePortTester (tests).
BleTester* PortBleTester(IPortTester& tester);
