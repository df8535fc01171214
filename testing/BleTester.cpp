#include "testing/BleTester.h"

BleTester::BleTester(TesterContext context) : CFPTester(std::move(context)) {}

BleTester::~BleTester() = default;

// The firmware steps come with the chip programming; until then no firmware
// is claimed to be set.
bool BleTester::SetUartFirmware() { return false; }

void BleTester::ResetTestInfo() { CFPTester::ResetTestInfo(); }
