#include "testing/TestRecordItem.h"

#include "testing/CFPTester.h"

bool TestRecordItem::Run(CFPTester& tester) { return tester.TestRecord(); }
