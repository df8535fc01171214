#include "testing/XTALTrimItem.h"

#include "testing/CFPTester.h"

bool XTALTrimItem::Run(CFPTester& tester) { return tester.XTALTrim(); }
