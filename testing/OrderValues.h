#pragma once
// The work-order values written with every device's results, and the column
// groups the tester registers with its result logger.
#include <string>
#include <utility>
#include <vector>

class ELoger;

inline constexpr const char* kAppVersionText = "ZentaConfig V1.0.9";
inline constexpr const char* kLibVersionText = "ZentaLibrary V1.0.9";

// What the settings record holds of the work order.
struct OrderInfo {
    std::string version;       // configuration version
    std::string createTime;    // "%Y-%m-%d %H:%M:%S"
    std::string orderName;
    std::string computer;      // the first Ethernet adapter's address
    std::string orderNo;
    std::string orderType;
    std::string chipModel;
    // The named data slots (name, text), in slot order.
    std::vector<std::pair<std::string, std::string>> dataSlots;
};

const std::vector<std::string>& OrderGroupKeys();   // "ORDER", 11 keys
const std::vector<std::string>& MtGroupKeys();      // "MT", 31 keys

// Registers "ORDER" and "MT" with the logger.
void AddResultGroups(ELoger& loger);

// Sets the order values as texts; TestType is the recorded station. Each of
// DMWTestFile, EncryptTestFile and UARTTestFile is set only when a data slot
// bears its name (the first such slot).
void SetOrderValues(ELoger& loger, const OrderInfo& order, const std::string& station);
