#pragma once
// The item that runs the test record step of the tester.
#include "testing/TestItem.h"

class TestRecordItem final : public TestItem {
public:
    bool Run(CFPTester& tester) override;
};
