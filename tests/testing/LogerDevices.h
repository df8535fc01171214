/*
 * Gives a result logger its ORDER and MT column groups and fills it with one numbered sample
 * device at a time. Keys tie the two halves together: a value belongs to a column through the same
 * string in the key lists and in the SetValue calls. SetDevice starts from cleared values and
 * writes the order's values again before the device's own, so it can be called for one device
 * after another.
 */
#pragma once
// The column groups the tester registers and the values of sample devices.
#include <string>
#include <vector>

#include "testing/ELoger.h"

namespace loger_test {

inline const std::vector<std::string> kOrderKeys = {
    "AppVersion", "LibVersion", "OrderName", "OrderVersion", "GenerationTime", "GenerationComputer",
    "OrderNo", "OrderType", "Name", "ChipVersionTestType", "DMWTestFile"};

// SetDevice fills only some of these, so the rest, such as FailLog, stay without a value from
// here.
inline const std::vector<std::string> kMtKeys = {
    "ChipUID", "BdAddress", "COM Port", "Result", "Error", "StartTime", "EndTime", "TestFwGenerateDate",
    "TestFwMajorVersion", "TestFwMinorVersion", "TestFwLoadAddr", "TestFwRunAddr", "XtalTrim", "SystickCnt",
    "XO_Offset", "Efuse_XO", "WaitforPWM", "RSSI", "RSSIValue", "WaitforBroadcast", "BroadcastValue",
    "TestRecord", "FailLog", "Dut_Online", "Read_Efuse", "Compare_Chip_UID", "WriteEfuseFlag",
    "DataKeyRandom", "LoadFw", "RecycleFlag", "UserKey"};

// 32 hex digits, the same for each sample device.
inline constexpr const char* kUserKey = "A1B2C3D4E5F60718293A4B5C6D7E8F90";

inline void RegisterGroups(ELoger& loger) {
    loger.AddGroup("ORDER", kOrderKeys);
    loger.AddGroup("MT", kMtKeys);
}

inline void SetOrderValues(ELoger& loger) {
    loger.SetValue("AppVersion", ResultValue::Text("ZentaConfig V1.0.9"));
    loger.SetValue("LibVersion", ResultValue::Text("ZentaLibrary V1.0.9"));
    loger.SetValue("OrderName", ResultValue::Text("ORDER_1"));
    loger.SetValue("OrderVersion", ResultValue::Text("1.3.0.0.0"));
    loger.SetValue("GenerationTime", ResultValue::Text("2026-03-04 08:00:00"));
    loger.SetValue("GenerationComputer", ResultValue::Text("001122AABBCC"));
    loger.SetValue("OrderNo", ResultValue::Text("ORDER_20260304080000"));
    loger.SetValue("OrderType", ResultValue::Text("IQC"));
    loger.SetValue("Name", ResultValue::Text("TQ7035"));
    loger.SetValue("DMWTestFile", ResultValue::Text("dmw_test.bin"));
}

// One device as the sequence records it; `passed` decides Result and Error.
inline void SetDevice(ELoger& loger, int index, bool passed) {
    // Must come before SetOrderValues, or the order's values would be cleared as well.
    loger.ClearValues();
    SetOrderValues(loger);
    const std::string n = std::to_string(index);
    // The index is expected to be one digit: 3 ends the address in 03, while 10 would end it in
    // 010. The tab belongs to the stored text.
    loger.SetValue("ChipUID", ResultValue::Text("0123456789ABCDEF000000000000000" + n + "\t"));
    loger.SetValue("BdAddress", ResultValue::Text("AA:BB:CC:DD:EE:0" + n));
    loger.SetValue("COM Port", ResultValue::Text("ttyUSB1"));
    loger.SetValue("Result", ResultValue::Pass(passed));
    // A failed device's text ends in a space, a passed one's does not.
    loger.SetValue("Error", ResultValue::Text(passed ? "0x00" : "0x10 "));
    // Index 3 gives 102003 here and 102013 as the end, ten seconds later.
    loger.SetValue("StartTime", ResultValue::Text("20260304-10200" + n));
    loger.SetValue("EndTime", ResultValue::Text("20260304-10201" + n));
    loger.SetValue("TestFwMajorVersion", ResultValue::Decimal(1));
    loger.SetValue("TestFwLoadAddr", ResultValue::Hex(0x1A));
    // Follows passed too, so a failed device has two failed items.
    loger.SetValue("XtalTrim", ResultValue::Pass(passed));
    loger.SetValue("XO_Offset", ResultValue::Float(1.5f));
    // Differs by device: index 3 gives -53.
    loger.SetValue("RSSIValue", ResultValue::Decimal(-50 - index));
    loger.SetValue("UserKey", ResultValue::Text(kUserKey));
}

} // namespace loger_test
