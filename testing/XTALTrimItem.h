#pragma once
// The item that runs the crystal trim step of the tester.
#include "testing/TestItem.h"

class XTALTrimItem final : public TestItem {
public:
    bool Run(CFPTester& tester) override;
};
