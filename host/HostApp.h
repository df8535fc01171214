#pragma once
// The program from start to end: language, single instance, work order,
// engine binding, the main window's run, and the relaunch.
namespace host {

// Runs the program; returns its exit code or, after a requested restart,
// replaces the process with a new copy of the program.
int RunZentaConfig(int argc, char** argv);

} // namespace host
