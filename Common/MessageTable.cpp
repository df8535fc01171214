// The table is static data: entries are never copied, changed or freed.
// Rows that say the same thing point at the same string.
#include "Common/MessageTable.h"

namespace {

constexpr char kSaveLogOkEn[] = "Successed to save the log file!";
constexpr char kSaveLogOkZh[] = "日志文件保存成功！";
constexpr char kSaveLogFailEn[] = "Failed to save the log file!";
constexpr char kSaveLogFailZh[] = "日志文件保存失败！";
constexpr char kReadHxEfuseFailEn[] = "Failed to read the HX eFuse info!";
constexpr char kReadHxEfuseFailZh[] = "读取 HX eFuse 信息失败！";
constexpr char kIndexReadZh[] = "索引配置读取完成";
constexpr char kBasicReadZh[] = "基本配置读取完成";
constexpr char kOptionalReadZh[] = "可选配置读取完成";
constexpr char kFlashReadZh[] = "Flash 配置读取完成";
constexpr char kIsp[] = "ISP";
constexpr char kEmpty[] = "";

}  // namespace

std::atomic<std::uint8_t> g_nLanguage{0};

constexpr const char* const g_MessageTable[] = {
    // 0-9: test firmware and key files
    "Wrong format of encrypted test FW!", "加密测试固件格式错误",
    "Wrong format of unencrypted test FW!", "非加密测试固件格式错误",
    "Wrong flag for encrypted test FW", "加密测试固件标志错误",
    "Wrong flag for unencrypted test FW", "非加密测试固件标志错误",
    "Encrypted test FW missing", "缺少加密测试固件",
    "Unencrypted test FW missing", "缺少非加密测试固件",
    "Wrong data size of Mode_control.bin", "Mode_control.bin 数据大小错误",
    "Mode_control.bin missing", "缺少 Mode_control.bin",
    "Wrong data size of Encrypt_key_info.bin", "Encrypt_key_info.bin 数据大小错误",
    "Encrypt_key_info.bin missing", "缺少 Encrypt_key_info.bin",
    // 10-19: field values
    "Invalid value for RSSI Threshold!", "RSSI 门限值无效！",
    "Invalid value for XtalErrLimit!", "XtalErrLimit 的值无效！",
    "Invalid value for XtalNum!", "XtalNum 的值无效！",
    "Invalid value for XtalOffset!", "XtalOffset 的值无效！",
    "Invalid value for BurnAddr(0x)!", "BurnAddr(0x) 的值无效！",
    "Invalid value for InitValue!", "InitValue 的值无效！",
    "Invalid value for Step!", "Step 的值无效！",
    "Invalid value for PWM_VOL (mV)!", "PWM_VOL (mV) 的值无效！",
    "Invalid value for UART_VOL (mV)!", "UART_VOL (mV) 的值无效！",
    "Invalid value for FLASH_VOL (mV)!", "FLASH_VOL (mV) 的值无效！",
    // 20-29: custom firmware
    "Hardware Voltage out of range!", "硬件电压超出范围！",
    "Invalid custom FW!", "客户固件无效！",
    "FW file name > 50 characters", "固件文件名超过 50 个字符",
    "Invalid value for Boot Save Address!", "启动保存地址的值无效！",
    "Only one .mbin file should be reserved, and please delete other files", "只能保留一个 .mbin 文件，请删除其他文件",
    "Checksum validation failed!", "校验和验证失败！",
    "Failed to decrypt the .mbin file!", ".mbin 文件解密失败！",
    "Failed to read the .mbin file!", "读取 .mbin 文件失败！",
    "Inconsistent custom FW information display, please press Upload Firmware on ZentaConfig",
    "客户固件信息显示不一致，请在 ZentaConfig 中点击 Upload Firmware",
    "Failed to encrypt the .mbin file!", ".mbin 文件加密失败！",
    // 30-39
    "Empty .bin file(s)!", ".bin 文件为空！",
    "mbin merge OK", "mbin 合并成功",
    "Features", "功能",
    "Download resource of DUT", "下载 DUT 资源",
    "Upgrade Firmware of DUT", "升级 DUT 固件",
    "Set DUT-specific parameters", "设置 DUT 专用参数",
    "DUT functional test", "DUT 功能测试",
    "In reading, please be waiting......", "正在读取，请稍候......",
    "Failed to read the DUT eFuse info!", "读取 DUT eFuse 信息失败！",
    "HX not online", "HX 设备不在线",
    // 40-49: dialog captions
    "Failed to init Data Display Area", "初始化数据显示区失败",
    "Failed to write to the DUT eFuse!", "写入 DUT eFuse 失败！",
    "Cfg Index", "配置索引",
    "Basic Cfg", "基本配置",
    "Optional Cfg", "可选配置",
    "Flash Cfg", "Flash 配置",
    "eFuse Options", "eFuse 选项",
    "Others", "其他",
    "Cascading Cfg", "级联配置",
    "About", "关于",
    // 50-59
    "Progress", "进度",
    "Failed to import OfflineUICfg.xml!", "导入 OfflineUICfg.xml 失败！",
    "ZentaConfig", "ZentaConfig",
    "Falling edge", "下降沿",
    "Rising edge", "上升沿",
    "Low level", "低电平",
    "High level", "高电平",
    "The Enc_Custom file folder should contain only one FW file.", "Enc_Custom 文件夹中只能有一个固件文件。",
    "On GPIO_XX Edge for Start Test Mode set to an identical value with that for I/O Level After Testing",
    "启动测试模式的 GPIO_XX 边沿与测试后的 I/O 电平设置为相同的值",
    "Invalid value for Delay (s)!", "延时 (s) 的值无效！",
    // 60-69: BD addresses and NVDS
    "Invalid value for Start Address!", "起始地址的值无效！",
    "Invalid value for End Address!", "结束地址的值无效！",
    "Invalid Bluetooth address range!", "蓝牙地址范围无效！",
    "Invalid value for Start Address: (0x) in NVDS Programming!", "NVDS 烧录中起始地址 (0x) 的值无效！",
    "Invalid value for NVDS Sector Size!", "NVDS 扇区大小的值无效！",
    ".json file error in the NVDS folder", "NVDS 文件夹中的 .json 文件有误",
    "More than 5 NVDS parameters", "NVDS 参数超过 5 个",
    "Wrong file format in the NVDS folder!", "NVDS 文件夹中的文件格式错误！",
    "User FW format error", "用户固件格式错误",
    "User FW missing", "缺少用户固件",
    // 70-79
    "Invalid value for Cycle (ms) in WDT!", "WDT 中周期 (ms) 的值无效！",
    "Invalid value for Duration (s) in Beeper!", "蜂鸣器中时长 (s) 的值无效！",
    "Wrong format for the memory check FW", "内存检测固件格式错误",
    "Memory check FW missing", "缺少内存检测固件",
    "The CK_Memory file folder contains more than one FW file", "CK_Memory 文件夹中有多个固件文件",
    "Addresses in DUT Transit Ext Flash conflict with those in Erase Direct External Flash",
    "DUT 中转外部 Flash 的地址与直接擦除外部 Flash 的地址冲突",
    "Data size of .bin file in FlashData < 1 KB", "FlashData 中 .bin 文件的数据小于 1 KB",
    "Empty for SPI or QSPI I/O!", "SPI 或 QSPI I/O 为空！",
    "Empty for Start Address in Flash Programming!", "Flash 烧录的起始地址为空！",
    "Invalid value for Start 1: 0x and End 1: 0x in Erase Internal Flash!",
    "擦除内部 Flash 中 Start 1: 0x 和 End 1: 0x 的值无效！",
    // 80-89: flash areas
    "Invalid value for Start 2: 0x and End 2: 0x in Erase internal Flash!",
    "擦除内部 Flash 中 Start 2: 0x 和 End 2: 0x 的值无效！",
    "Invalid value for Start 3: 0x and End 3: 0x in Erase Internal Flash!",
    "擦除内部 Flash 中 Start 3: 0x 和 End 3: 0x 的值无效！",
    "Empty for Flash addresses in Erase Internal Flash!", "擦除内部 Flash 的地址为空！",
    "Invalid value for Start 1: 0x and End 1: 0x in Erase Direct External Flash!",
    "直接擦除外部 Flash 中 Start 1: 0x 和 End 1: 0x 的值无效！",
    "Invalid value for Start 2: 0x and End 2: 0x in Erase Direct External Flash!",
    "直接擦除外部 Flash 中 Start 2: 0x 和 End 2: 0x 的值无效！",
    "Invalid value for Start 3: 0x and End 3: 0x in Erase Direct External Flash!",
    "直接擦除外部 Flash 中 Start 3: 0x 和 End 3: 0x 的值无效！",
    "Empty for Flash addresses in Erase Direct External Flash!", "直接擦除外部 Flash 的地址为空！",
    "> 5 Flash areas to be erased", "待擦除的 Flash 区域超过 5 个",
    "Erase Flash addr invalid", "擦除 Flash 地址无效",
    "Invalid value for Flash address in Erase Internal Flash!", "擦除内部 Flash 中 Flash 地址的值无效！",
    // 90-99: flash programming, device state, logs
    "Invalid value for Start Address in Flash Programming!", "Flash 烧录中起始地址的值无效！",
    "Flash download configuration error", "Flash 下载配置错误",
    "Wrong Flash address setting order", "Flash 地址设置顺序错误",
    "No device", "无设备",
    "Connect", "已连接",
    "HX error", "HX 错误",
    "Disconnect", "连接断开",
    kSaveLogOkEn, kSaveLogOkZh,
    "Empty log file", "日志文件为空",
    kSaveLogFailEn, kSaveLogFailZh,
    // 100-109: conflicts
    "Failed to read the log file!", "读取日志文件失败！",
    "NVDS address conflicts with the test FW address: ", "NVDS 地址与测试固件地址冲突：",
    "The encryption type of the custom FW does not match the configurations.", "客户固件的加密类型与配置不符。",
    "Internal Flash address conflict: ", "内部 Flash 地址冲突：",
    "Internal Flash address conflict: Cannot erase all internal data when there is custom FW.",
    "内部 Flash 地址冲突：存在客户固件时不能擦除全部内部数据。",
    "External Flash address conflict: ", "外部 Flash 地址冲突：",
    "External Flash data > 16 MB", "外部 Flash 数据超过 16 MB",
    "Test FW type conflict", "测试固件类型冲突",
    "GPIO configuration conflict", "GPIO 配置冲突",
    "Interrupt unusual, please restart tools", "中断异常，请重启工具",
    // 110-119: mirror file and page reads
    "Interrupt download", "中断下载",
    "Successed to import a mirror file", "导入镜像文件成功",
    "Failed to import a mirror file", "导入镜像文件失败",
    "Successed to export a mirror file.", "导出镜像文件成功。",
    "Failed to export a mirror file", "导出镜像文件失败",
    "Read index cfg OK", kIndexReadZh,
    "Read basic cfg OK", kBasicReadZh,
    "Read optional cfg OK", kOptionalReadZh,
    "Read flash cfg OK", kFlashReadZh,
    "Read others cfg OK", "读取其他配置成功",
    // 120-129: board maintenance
    "Invalid value for Total Test Count!", "测试总次数的值无效！",
    "Start to erase DMW Dova logs", "开始擦除 DMW Dova 日志",
    "Failed to erase DMW Dova logs!", "擦除 DMW Dova 日志失败！",
    "Failed to initialize the NVDS area!", "初始化 NVDS 区域失败！",
    "Failed to reset the log offset", "重置日志偏移失败",
    "Successed to erase DMW Dova logs", "擦除 DMW Dova 日志成功",
    "COM not found, please click Reflesh", "未找到 COM 口，请点击刷新",
    "COM not found,\r\n please click Update Device", "未找到 COM 口，\r\n 请点击更新设备",
    "Download finished, please check results", "下载完成，请检查结果",
    "Not check", "未勾选",
    // 130-139: download progress
    "Start download...", "开始下载...",
    "Start download cfg Flashdata", "开始下载配置 Flashdata",
    "Download cfg Flashdata OK\n", "配置 Flashdata 下载成功\n",
    "Download cfg Flashdata fail\n", "配置 Flashdata 下载失败\n",
    "Erase logs fail\n", "擦除日志失败\n",
    "Jump download data\n", "跳过下载数据\n",
    "Start download NVDS", "开始下载 NVDS",
    "Download NVDS OK\n", "NVDS 下载成功\n",
    "Download NVDS fail\n", "NVDS 下载失败\n",
    "Start download test FW", "开始下载测试固件",
    // 140-149
    "Download test FW OK\n", "测试固件下载成功\n",
    "Download test FW fail\n", "测试固件下载失败\n",
    "Start download Flash data", "开始下载 Flash 数据",
    "Download Flash data OK\n", "Flash 数据下载成功\n",
    "Download Flash data fail\n", "Flash 数据下载失败\n",
    "Start download custom FW", "开始下载客户固件",
    "Custom FW", "客户固件",
    "Download OK\n", "下载成功\n",
    "Download fail\n", "下载失败\n",
    "Start download custom encrypted FW", "开始下载客户加密固件",
    // 150-159
    "Download custom encrypted FW OK\n", "客户加密固件下载成功\n",
    "Download custom encrypted FW fail\n", "客户加密固件下载失败\n",
    "Start download BD address file", "开始下载蓝牙地址文件",
    "Download BD address file OK\n", "蓝牙地址文件下载成功\n",
    "Download BD address file fail\n", "蓝牙地址文件下载失败\n",
    "Start download memory check FW", "开始下载内存检测固件",
    "Download memory check FW OK\n", "内存检测固件下载成功\n",
    "Download memory check FW fail\n", "内存检测固件下载失败\n",
    "Start download HX FW", "开始下载 HX 固件",
    "Download HX FW OK\n", "HX 固件下载成功\n",
    // 160-169
    "Download HX FW fail\n", "HX 固件下载失败\n",
    "Time: ", "用时：",
    "Download cfg OK", "配置下载成功",
    "Download cfg fail", "配置下载失败",
    "UART abnormal, please plug device", "UART 异常，请插入设备",
    "Index cfg read finished", kIndexReadZh,
    "Basic cfg read finished", kBasicReadZh,
    "Optional cfg read finished", kOptionalReadZh,
    "Flash cfg read finished", kFlashReadZh,
    "Others cfg read finished", "其他配置读取完成",
    // 170-179: board log and HX unit
    kSaveLogOkEn, kSaveLogOkZh,
    kSaveLogFailEn, kSaveLogFailZh,
    "Read logs of Flash Error", "读取 Flash 日志出错",
    "Failed to erase the test time records!", "擦除测试次数记录失败！",
    "HX not calibrate", "HX 未校准",
    kReadHxEfuseFailEn, kReadHxEfuseFailZh,
    kEmpty, kEmpty,
    "Invalid value for Repeat Test Count!", "重复测试次数的值无效！",
    "HX FW format error", "HX 固件格式错误",
    "HX FW missing", "缺少 HX 固件",
    // 180-189
    "Unencrypted HX", "HX 未加密",
    "Abnormal .bin file in Modify Boot Save Address of Unencrypted FW!", "修改非加密固件启动保存地址时 .bin 文件异常！",
    "Successed to modify FW Boot Save Address", "修改固件启动保存地址成功",
    "FW check fails or FW not in mirror mode!", "固件校验失败或固件不是镜像模式！",
    "Target Address: 0x cannot be empty!\n", "目标地址：0x 不能为空！\n",
    "Target Address: 0x length > 8 characters!\n", "目标地址：0x 长度超过 8 个字符！\n",
    "Target Address: 0x should be 4 KB aligned\n", "目标地址：0x 应按 4 KB 对齐\n",
    "Error:", "错误：",
    "Download cfg", "下载配置",
    "Product line test", "产线测试",
    // 190-195: HX encryption
    kIsp, kIsp,
    "Failed to write encryption info into the HX eFuse!", "向 HX eFuse 写入加密信息失败！",
    "HX has been encrypted", "HX 已加密",
    kReadHxEfuseFailEn, kReadHxEfuseFailZh,
    "HX DFU failed!", "HX DFU 失败！",
    "Successed to write encryption info into the HX eFuse", "向 HX eFuse 写入加密信息成功",
    // 196-198: conversion results and the flash read command
    ".bin files converted to .ebin: ", "已转换为 .ebin 的 .bin 文件数：",
    "Failed to convert to .ebin: ", "转换为 .ebin 失败：",
    "Invalid read-extern-flash command: addr:0x<1-8 hex digits>:<length 1-65536>",
    "read-extern-flash 命令无效：addr:0x<1-8 位十六进制>:<长度 1-65536>",
    // 199: configuration download
    "Port is testing, skipped", "端口正在测试，已跳过",
};

// The bound comes from the header; a row left out here would leave null
// entries at the end.
static_assert(g_MessageTable[2 * kMessageRows - 1] != nullptr, "every row has both texts");

std::string MessageText(int row, int language) {
    if (row < 0 || row >= kMessageRows) return {};
    return g_MessageTable[2 * row + (language == 1 ? 1 : 0)];
}

std::string MessageText(int row) {
    return MessageText(row, g_nLanguage.load(std::memory_order_relaxed));
}
