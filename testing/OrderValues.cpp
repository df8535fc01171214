#include "testing/OrderValues.h"

#include <algorithm>

#include "testing/ELoger.h"

const std::vector<std::string>& OrderGroupKeys() {
    static const std::vector<std::string> keys{
        "AppVersion", "LibVersion", "OrderName", "OrderVersion", "GenerationTime", "GenerationComputer",
        "OrderNo", "OrderType", "Name", "ChipVersionTestType", "DMWTestFile"};
    return keys;
}

const std::vector<std::string>& MtGroupKeys() {
    static const std::vector<std::string> keys{
        "ChipUID", "BdAddress", "COM Port", "Result", "Error", "StartTime", "EndTime",
        "TestFwGenerateDate", "TestFwMajorVersion", "TestFwMinorVersion", "TestFwLoadAddr",
        "TestFwRunAddr", "XtalTrim", "SystickCnt", "XO_Offset", "Efuse_XO", "WaitforPWM", "RSSI",
        "RSSIValue", "WaitforBroadcast", "BroadcastValue", "TestRecord", "FailLog", "Dut_Online",
        "Read_Efuse", "Compare_Chip_UID", "WriteEfuseFlag", "DataKeyRandom", "LoadFw", "RecycleFlag",
        "UserKey"};
    return keys;
}

void AddResultGroups(ELoger& loger) {
    loger.AddGroup("ORDER", OrderGroupKeys());
    loger.AddGroup("MT", MtGroupKeys());
}

void SetOrderValues(ELoger& loger, const OrderInfo& order, const std::string& station) {
    const auto text = [&loger](const char* key, const std::string& value) {
        loger.SetValue(key, ResultValue::Text(value));
    };
    text("OrderVersion", order.version);
    text("AppVersion", kAppVersionText);
    text("LibVersion", kLibVersionText);
    text("GenerationTime", order.createTime);
    text("OrderName", order.orderName);
    text("GenerationComputer", order.computer);
    text("OrderNo", order.orderNo);
    text("OrderType", order.orderType);
    text("Name", order.chipModel);
    text("TestType", station);
    for (const char* name : {"DMWTestFile", "EncryptTestFile", "UARTTestFile"}) {
        const auto slot = std::find_if(order.dataSlots.begin(), order.dataSlots.end(),
                                       [name](const auto& s) { return s.first == name; });
        if (slot != order.dataSlots.end())
            text(name, slot->second);
    }
}
