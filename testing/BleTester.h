#pragma once
// The tester of the chip family: the chip's programming and test steps over
// the generic run of CFPTester.
#include "testing/CFPTester.h"

// -- radio, eFuse composition and NVDS steps: includes --
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "testing/BleStepSettings.h"
#include "testing/NvdsItems.h"
#include "testing/ResultValue.h"
// -- end --

// -- firmware, download, boot-record and test-record steps: includes --
#include "testing/BleFirmwareSettings.h"
#include "testing/ImageTrailer.h"
// -- end --

class BleTester : public CFPTester {
public:
    explicit BleTester(TesterContext context);
    ~BleTester() override;

    // Downloads the UART firmware to the chip.
    virtual bool SetUartFirmware();
    void ResetTestInfo() override;

    // ---- radio, eFuse composition and NVDS steps (BleRadio.cpp, BleEfuse.cpp,
    // BleNvds.cpp) ------------------------------------------------------------
    void SetStepSettings(BleStepSettings settings) { m_stepSettings = std::move(settings); }
    const BleStepSettings& StepSettings() const { return m_stepSettings; }

    // Reference unit: starts the PWM / the broadcast and sets its own event.
    bool StartXtalPwm() override;
    bool StartRssiBroadcast() override;
    // DUT: the crystal trim and RSSI items.
    bool XTALTrim() override;
    bool RSSI() override;

    // The six bytes of the last broadcast, shared by every port.
    static std::array<std::uint8_t, 6> BroadcastValue();

    // eFuse composition. ReadBinFile gives the plain content of a container
    // below the program folder (false, with a log line, when it is missing,
    // unreadable or does not decipher).
    virtual bool ReadBinFile(const std::string& name, std::vector<std::uint8_t>& data);
    virtual bool CombineEfuse(EfuseItem& item, bool& combined);
    virtual bool ProduInfoEfuse(const std::uint8_t* current, std::uint8_t* newImage, bool& combined);
    // Puts a fresh random data key into both copies of the key information
    // in newImage and renews their CRC word, which crc receives. The key is
    // never logged or kept.
    virtual bool ReCombineDataKey(std::uint8_t* newImage, std::uint32_t& crc);

    // eFuse burn of length bytes at offset (both multiples of 4). Only the
    // "OQC" station burns; elsewhere nothing is sent and Skipped says so.
    enum class EfuseWrite { Written, Skipped, Failed };
    virtual EfuseWrite BurnEfuse(std::uint16_t offset, std::uint16_t length, const std::uint8_t* data);
    // BurnEfuse as a pass/fail step: a skipped write is no failure.
    bool WriteEfuseOffset(std::uint16_t offset, std::uint16_t length, const std::uint8_t* data);
    bool EfuseWriteSkipped() const { return m_bEfuseWriteSkipped; }
    // The main and second copies of the production block, mode control and
    // key information in a read-back image agree; an interrupted burn leaves
    // them different. Reason text for the test record's fail list.
    static bool EfuseCopiesAgree(const std::uint8_t* image);
    static constexpr const char* kEfuseCopyMismatchReason = "Efuse Copy Mismatch/";
    // The run's detail when the test record's burns were skipped.
    static constexpr const char* kEfuseBurnSkippedDetail = "Efuse Write Skipped: station is not OQC";

    // NVDS items of the project's NVDS folder, then the crystal word and the
    // user key.
    virtual bool JsonRW();
    void FindJsonFiles(const std::string& folder, const std::string& pattern, std::vector<std::string>& files);
    virtual bool NVDSFlash(NvdsSection section, const std::vector<NvdsItem>& items);
    virtual bool Wr_Xtal_Nvds();
    virtual bool Wr_User_Key();
    static constexpr std::uint16_t kXtalNvdsTag = 0xC001;
    static constexpr std::uint16_t kUserKeyNvdsTag = 0x4000;

    std::uint32_t m_nXtalFreq = 0;   // XO register value << 10 of the last trim
    std::int16_t m_nRssi = 0;        // RSSI of the last item run

private:
    platform::Event& XtalTrimFinish();
    platform::Event& RssiFinish();
    std::filesystem::path ProgramFolder() const;
    void SetResult(const std::string& key, ResultValue value);
    void AddTimeDetail(const char* text);
    bool NvdsRequest(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs);
    bool WriteNvdsItem(const NvdsItem& item);

    BleStepSettings m_stepSettings;
    platform::Event m_hOwnXtalTrimFinish{false, false};
    platform::Event m_hOwnRssiFinish{false, false};
    bool m_bEfuseWriteSkipped = false;
    // ---- end of radio, eFuse composition and NVDS steps -------------------

public:
    // ---- firmware, download, boot-record and test-record steps
    // (BleFirmware.cpp, BleRecord.cpp) ------------------------------------------
    void SetFirmwareSettings(BleFirmwareSettings settings) { m_fwSettings = std::move(settings); }
    const BleFirmwareSettings& FirmwareSettings() const { return m_fwSettings; }

    // Image slots of the download steps.
    static constexpr std::int32_t kSlotTestFirmware = 1;
    static constexpr std::int32_t kSlotCustomFirmware = 2;
    static constexpr std::int32_t kSlotUartFirmware = 3;
    static constexpr std::size_t kImageSlots = 4;

    bool InitChip() override;
    bool SetChipFirmware() override;
    // Writes the named image as the test firmware, with the begin and end
    // detail lines.
    bool SetFlashFirmware(const TestFile& firmware, const std::string& name) override;
    // The test firmware's download, start and identity; showTimes: the begin
    // and end detail lines.
    bool WriteTestFirmware(const TestFile& image, bool showTimes);
    bool TestRecord() override;

    // Download of one firmware image (kind: GetImageKind; slot: above).
    bool ProgramStart_Fw_C1(const TestFile& image, const std::int32_t* kind, const std::int32_t* slot);
    bool ProgramFlash_Fw_C1(const TestFile& image, const std::int32_t* slot);
    bool ProgramEnd_Fw_C1(const TestFile& image, const std::int32_t* slot);
    // Download of one flash-data file to the address configured for its name.
    bool ProgramStart_Data_DMW(const TestFile& file);
    bool ProgramFlash_Data_DMW(const TestFile& file);
    bool ProgramEnd_Data_DMW(const TestFile& file);
    bool ProgramExtFlashCfg();
    // The image's descriptor where its kind places it; false (record
    // untouched) for an image shorter than that.
    static bool ParseFwImageInfo(std::span<const std::uint8_t> image, std::int32_t kind, ImageTrailer& record);
    static int ParsePinType(std::string_view text);
    // Result value "LoadFw" and a detail line of the port.
    void SetLoadFwText(const std::string& text);
    // The descriptor the start step stored for a slot (null: none).
    const ImageTrailer* SlotDescriptor(std::int32_t slot) const;

    bool IsFwEncVaild(const std::int32_t* slot, const std::int32_t* kind);
    // The named image of the settings; false (error 254) when it is missing
    // or empty.
    bool GetFirmware(const std::string& name, const TestFile** out);
    bool CheckNvdsFitsFlash();
    bool NvdsAddrCheck();
    // Whether [start, start + size) stays clear of every range.
    bool FwAddrCheck(std::uint32_t start, std::uint32_t size,
                     const std::vector<std::pair<std::string, std::uint32_t>>& ranges);
    bool EncFwAddrCheck(const ImageTrailer& descriptor);
    bool CheckPreCustomFWValid();
    bool EraseTestFwArea();
    bool EraseFlash();
    bool SetCustomerFW();
    bool FlashDataRW();
    bool FlashDataAddrCheck();

    // Boot info and image info records in the chip's flash.
    static int FillBootInfo(std::uint8_t* destination, const std::uint8_t* entry);
    // buffer: at least 32 bytes; the reply replaces it (boot info at byte 8).
    bool ReadBootInfo(std::span<std::uint8_t> buffer);
    // buffer: at least 31 bytes, the boot info at bytes 7-30.
    bool WriteBootInfo(std::span<std::uint8_t> buffer);
    bool ResetBootInfo(std::span<const std::uint8_t, kBootInfoSize> bootInfo);
    bool ResetImageInfo(std::span<const std::uint8_t, kImageDescriptorSize> entry);

    // Read-back checks of the test record.
    bool RetestCheck(EfuseItem& file, int kind, const std::uint8_t* writeImage, const std::uint8_t* readBack);
    bool ProduRetestCheck(const std::uint8_t* readBack);

    bool m_bCustomerFw = true;   // the customer firmware step's result of the run

    // The steps' prescribed pauses (Pause) since the tester was made: the
    // milliseconds asked for and the time they took, for timing the host's
    // own work apart from them.
    std::int64_t PauseAskedMs() const { return m_pauseAskedMs.load(); }
    std::int64_t PauseSpentUs() const { return m_pauseSpentUs.load(); }

private:
    void ResetFirmwareInfo();
    RunSettings CurrentRunSettings() const;
    bool ChipModeC4() const;
    void Pause(int ms) const;
    bool DownloadImage(const TestFile& image, std::int32_t kind, std::int32_t slot);
    void FailDownload(std::int32_t slot, const std::string& text);
    const std::string* FlashDataAddress(const TestFile& file) const;
    void RegisterSequence();
    bool FirmwareRuns();

    BleFirmwareSettings m_fwSettings;
    std::array<ImageTrailer, kImageSlots> m_imageInfo{};
    std::array<bool, kImageSlots> m_imageInfoSet{};
    mutable std::atomic<std::int64_t> m_pauseAskedMs{0};
    mutable std::atomic<std::int64_t> m_pauseSpentUs{0};
    // ---- end of firmware, download, boot-record and test-record steps -----
};
