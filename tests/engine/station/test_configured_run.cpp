// Whole runs with the engine linked into the test and driven through its C
// interface, the station's configuration put into the engine the way the
// configuration dialog leaves it, the project folder beside it: a reference
// unit and DUT boards on the simulator.
#include "tests/engine/station/ConfiguredEngine.h"

namespace station {
namespace {

TEST_F(ConfiguredStation, FourDutsPassAndTheirChipsHoldTheProject) { FourDutsPassAndHoldTheProject(); }

TEST_F(ConfiguredStation, TwoDutsEndWithPassPanelAndResultText) { TwoDutsEndWithPassPanelAndResultText(); }

} // namespace
} // namespace station
