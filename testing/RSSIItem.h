#pragma once
// The item that runs the RSSI measurement step of the tester.
#include "testing/TestItem.h"

class RSSIItem final : public TestItem {
public:
    bool Run(CFPTester& tester) override;
};
