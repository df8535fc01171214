#pragma once
// The tester of the chip family: the chip's programming and test steps over
// the generic run of CFPTester.
#include "testing/CFPTester.h"

class BleTester : public CFPTester {
public:
    explicit BleTester(TesterContext context);
    ~BleTester() override;

    // Downloads the UART firmware to the chip.
    virtual bool SetUartFirmware();
    void ResetTestInfo() override;
};
