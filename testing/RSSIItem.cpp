#include "testing/RSSIItem.h"

#include "testing/CFPTester.h"

bool RSSIItem::Run(CFPTester& tester) { return tester.RSSI(); }
