/*
 * Holds the bilingual captions of the Index and About pages and picks one by language. The Index
 * captions sit in one constant table, which callers can walk whole or search by control id. The
 * returned views point at string literals, so they stay valid for the life of the program and
 * nobody frees them.
 */
#include "config/ui/IndexTexts.h"

#include <iterator>

namespace ConfigUi {
namespace {

// Ids are unique, while texts such as "Configure" recur under several ids, so look entries up by
// id and not by text. The spaces around some titles are part of the caption. The last two entries
// name each language in itself, so both columns hold the same text.
constexpr Caption kIndexCaptions[] = {
    {1253, "  DMW Dova Info  ", "  DMW Dova 信息  "},
    {1287, "Refresh", "刷新"},
    {1254, "Device status:", "设备状态："},
    {-1, "(Specific to selected COM)", "（针对所选 COM 口）"},
    {1290, "HX Firmware>", "HX 固件>"},
    {1203, "Configure", "配置"},
    {1291, "  Mirror File Options ", "  镜像文件选项 "},
    {1292, "Import", "导入"},
    {1293, "Export", "导出"},
    {1543, "Auto Save", "自动保存"},
    {1294, "  Download Cfg  ", "  下载配置  "},
    {1295, "DOWNLOAD", "下载"},
    {1297, "Download Cfg Only", "仅下载配置"},
    {1552, "Lock Configurations", "锁定配置"},
    {1298, "  Basic cfg  ", "  基本配置  "},
    {1299, "Test Firmware Info>", "测试固件信息>"},
    {1300, "Calibration Thresholds>", "校准阈值>"},
    {1301, "RSSI Thresholds>", "RSSI 阈值>"},
    {1302, "Hardware Voltage>", "硬件电压>"},
    {1303, "Custom Firmware>", "客户固件>"},
    {1304, "Rolling Test>", "循环测试>"},
    {1261, "Configure", "配置"},
    {1305, "  Security Cfg  ", "  安全配置  "},
    {1306, "Total Test Count:", "测试总数："},
    {1308, "UART Encryption", "UART 加密"},
    {1309, "  Optional Cfg", "  可选配置"},
    {1310, "Start Test Mode>", "启动测试模式>"},
    {1311, "I/O Level After Testing>", "测试后 I/O 电平>"},
    {1312, "Bluetooth Address>", "蓝牙地址>"},
    {1313, "NVDS Programming>", "NVDS 烧录>"},
    {1314, "Flash Program/Erase>", "Flash 烧录/擦除>"},
    {1316, "DUT Poweroff Delay>", "DUT 断电延时>"},
    {1317, "Encryption Algorithm>", "加密算法>"},
    {1260, "Configure", "配置"},
    {1282, "Configure", "配置"},
    {1315, "Cascading>", "级联>"},
    {1283, "Configure", "配置"},
    {1318, "  Debug  ", "  调试  "},
    {1319, "eFuse W/R>", "eFuse 读写>"},
    {1279, "Configure", "配置"},
    {1320, "Others>", "其他>"},
    {1280, "Configure", "配置"},
    {1321, "  Configuration and Download Progress Info  ", "  配置与下载进度信息  "},
    {1322, "Clear Display Info", "清除显示信息"},
    {1281, "Read Logs", "读取日志"},
    {1565, "Erase Logs", "擦除日志"},
    {1619, "  Display Language  ", "  显示语言  "},
    {1046, "简体中文", "简体中文"},
    {1047, "English", "English"},
};

} // namespace

// Sets count to the number of entries; the pointer is to the static table, in table order.
const Caption* IndexCaptions(std::size_t& count) {
    count = std::size(kIndexCaptions);
    return kIndexCaptions;
}

// Scans the table from the start: 1287 with Chinese gives "刷新", and with any other language
// "Refresh". An id without an entry gives an empty view, not an error.
std::string_view IndexCaption(int id, config::UiLanguage language) {
    for (const Caption& caption : kIndexCaptions)
        if (caption.id == id) return Pick(language, caption.english, caption.chinese);
    return {};
}

std::string_view PendingDownloadTip(config::UiLanguage language) {
    return Pick(language, "The configuration download is not available in this version.",
                "此版本尚未提供配置下载功能。");
}

std::string_view AboutGroupTitle(config::UiLanguage language) {
    return Pick(language, "  About ZentaConfig  ", "  关于 ZentaConfig  ");
}

// Adjacent literals are joined as they stand, so the space that ends the first English piece is
// what separates "line" from "before".
std::string_view AboutDescription(config::UiLanguage language) {
    return Pick(language,
                "ZentaConfig and the DMW board program TQ703x systems-on-chip offline on the production line "
                "before mass production.",
                "ZentaConfig 与 DMW 烧录板配合使用，在量产前于生产线上离线烧录 TQ703x 系列系统级芯片。");
}

} // namespace ConfigUi
