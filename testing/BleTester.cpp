#include "testing/BleTester.h"

BleTester::BleTester(TesterContext context) : CFPTester(std::move(context)) {}

BleTester::~BleTester() = default;

void BleTester::ResetTestInfo() {
    CFPTester::ResetTestInfo();
    // Radio, eFuse and NVDS steps.
    m_nXtalFreq = 0;
    m_nRssi = 0;
    m_bEfuseWriteSkipped = false;
    // Firmware steps.
    ResetFirmwareInfo();
}
