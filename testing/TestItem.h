#pragma once
// One test item of a station: a stateless object that runs one step of the
// port's tester.
class CFPTester;

class TestItem {
public:
    virtual ~TestItem() = default;
    virtual bool Run(CFPTester& tester) = 0;
};
