#pragma once
// Keeps the Qt libraries that the engine library pulled in loaded after the
// engine library itself is unloaded.

namespace LibUi {

// Qt does not support being unloaded (some of its dependencies leave their
// allocations behind, and Qt's own registries would keep pointers into
// unmapped code). Once called, Qt Core, Gui and Widgets stay in the process;
// the engine library can still be unloaded. Safe to call more than once.
void KeepQtLoaded();

} // namespace LibUi
