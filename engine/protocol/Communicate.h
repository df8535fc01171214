#pragma once
// The link to one UART of a programmer board: frames requests, writes them
// on the calling thread, and runs a read thread that reassembles the replies
// and signals one auto-reset event per kind of reply.
//
// Requests on one link are serialised by the link: a second caller waits
// until the first request's send-and-wait has ended. Stopping the link,
// disabling its port, marking it removed or the port failing under the read
// thread wakes every waiting request at once with failure. The operations
// are virtual so that a port application's tests can stand in a link of
// their own.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Common/PortIo.h"
#include "engine/protocol/BoardCommand.h"
#include "engine/protocol/BoardFrame.h"
#include "engine/protocol/FrameReassembler.h"
#include "engine/protocol/HexDump.h"
#include "platform/Event.h"
#include "platform/Worker.h"

// What the link needs to know of the port application that owns it.
struct LinkOwner {
    int jig = 0;                 // 0-based, for "[J%dP%d]" log lines
    int port = 0;
    std::string portName;        // handed to IPortIo::Open
    // The engine's stop flag: the read thread ends and the baud-rate
    // functions give up while it is set. Empty: never set.
    std::function<bool()> engineStopping;
    // The offline-eFuse option of the settings record. Empty: off.
    std::function<bool()> offlineEfuse;
    // The offline eFuse image; empty: <program folder>/Efuse/Efuse.bin.
    std::filesystem::path efuseFile;
};

class Communicate {
public:
    // Reply events, one per kind of reply.
    enum ReplyEvent : int {
        kDutEvent, kExtFlashCfgEvent, kProgramStartEvent, kProgramFlashEvent, kProgramEndEvent,
        kOnlineEvent, kInfoEvent, kResetEvent, kWriteRamEvent, kReadRamEvent, kDumpFlashEvent,
        kEraseFlashEvent, kUpdateFlashEvent, kSystemCfgEvent, kNvdsEvent, kRssiEvent,
        kXtalTrimEvent, kEfuseEvent, kSyncEvent, kIspEvent, kHxResetEvent, kOfflineEfuseEvent,
        kReplyEventCount
    };

    // Output of IsDevOnline: reply status, length field != 0, length field
    // >= 256, status of the accepted online reply.
    using OnlineReply = std::array<std::uint8_t, 4>;
    using FirmwareVersion = std::array<std::uint8_t, 5>;

    // Times the link waits on its own (callers pass the others).
    static constexpr int kIspCheckWaitMs = 100;
    static constexpr int kOnlineProbeWaitMs = 100;
    static constexpr int kRegisterWaitMs = 300;
    static constexpr int kSyncWaitMs = 2000;
    static constexpr int kSyncMaxSends = 5;
    static constexpr int kIspRetries = 10;
    static constexpr int kIspRetryGapMs = 20;
    static constexpr int kBaudSettleMs = 50;     // line settles after a rate change
    // A read returns at least this often; data, a port failure or an
    // interrupt (stop, pause, close) end it at once, so the slice is only a
    // safety net and an idle port costs next to nothing.
    static constexpr int kReadSliceMs = 10000;
    static constexpr int kIdlePollMs = 10;       // paused reader looks again after this
    static constexpr int kStopJoinMs = 300;
    static constexpr std::uint32_t kIspBaudRate = 921600;
    static constexpr int kMaxSends = 3;          // sends in all of a request that re-sends
    static constexpr std::size_t kLongRead = 2058;
    static constexpr std::size_t kShortRead = 9; // one 8-byte frame plus a status byte
    // A request waits for its reply awake from this long before the reply is
    // due (the line time of the request and of a short reply, plus the delay
    // the last reply of its kind took) until this long after it, then
    // sleeps: a sleeping wait costs a wake-up of some tens of microseconds,
    // more on a loaded or virtual machine, on every reply of a download.
    static constexpr std::chrono::microseconds kReplySpinLead{250};
    static constexpr std::chrono::microseconds kReplySpinTail{250};
    // Delays beyond this (an erase, a board that works first) are not
    // learnt: such a reply is waited for asleep.
    static constexpr std::chrono::milliseconds kReplyDelayCap{20};

    Communicate(LinkOwner owner, std::unique_ptr<IPortIo> port);
    virtual ~Communicate();
    Communicate(const Communicate&) = delete;
    Communicate& operator=(const Communicate&) = delete;

    // Replaces the port; only while no read thread runs (false otherwise).
    bool SetPort(std::unique_ptr<IPortIo> port);
    // Called on the read thread when the port fails or is gone; set before
    // the read thread starts. Empty: none.
    void SetPortLostHandler(std::function<void()> handler) { portLostHandler_ = std::move(handler); }

    // --- link --------------------------------------------------------------
    virtual bool Open(std::uint32_t baudRate, std::uint8_t byteSize = 8, std::uint8_t parity = 0,
                      std::uint8_t stopBits = 0);
    virtual bool Close();                       // always true
    virtual bool StartMonitoring();             // false when the read thread cannot start
    virtual void StopMonitoring();
    bool IsMonitoring() const;
    bool IsOpen() const;
    const std::string& PortName() const { return owner_.portName; }
    int Jig() const { return owner_.jig; }
    int PortNumber() const { return owner_.port; }

    virtual void SetPortEnable(bool enable);
    // The device manager marks a link whose port is being deleted: the
    // baud-rate functions give up and every request fails at once.
    void SetRemoved(bool removed);
    bool IsRemoved() const { return removed_; }
    // The port failed under the read thread (unplugged, hung up): reading
    // has stopped and every request fails until the port is opened again.
    bool IsPortLost() const { return portLost_; }

    // While set, each read asks for 9 bytes so that every short reply of a
    // download step is handed over as soon as it arrives.
    void SetShortRead(bool shortRead) { shortRead_ = shortRead; }

    // A job's stop: while the token is set, a request fails at once when a
    // stop is asked for, and a request that waits for its reply ends then.
    // Other callers leave it empty (never stops). The scope sets it for the
    // requests of one job and clears it again.
    void SetRequestStop(std::stop_token stop);
    class RequestStopScope {
    public:
        RequestStopScope(Communicate& link, std::stop_token stop) : link_(link) { link_.SetRequestStop(std::move(stop)); }
        ~RequestStopScope() { link_.SetRequestStop({}); }
        RequestStopScope(const RequestStopScope&) = delete;
        RequestStopScope& operator=(const RequestStopScope&) = delete;

    private:
        Communicate& link_;
    };
    bool ShortRead() const { return shortRead_; }

    // --- baud rate -----------------------------------------------------------
    virtual void AddBaudRate(std::uint32_t rate);
    std::vector<std::uint32_t> BaudRates() const;
    virtual std::uint32_t GetBaudRate() const;
    SerialParams GetParams() const;
    // Applies new line settings with reading paused; false when the port
    // refused them or the link is removed.
    virtual bool SetLineParams(const SerialParams& params);
    virtual bool SwitchBaudRate(std::uint32_t rate, OnlineReply* status);
    // Finds the rate at which the board answers; returns the accepted
    // online status (never 0) or 0 when no candidate answered.
    virtual std::uint8_t AutoBaudRate();
    virtual bool IspBaudCheck();
    // Resets the board through its RTS line: purge, RTS off, 10 ms, purge,
    // RTS on; between two transactions. Nothing happens on a closed port;
    // false when the line could not be driven.
    bool PulseRts();

    // --- requests --------------------------------------------------------------
    // Buffers passed as std::span<std::uint8_t> carry the request payload in
    // their first `length` bytes and receive the reply payload (status byte
    // first), cut to the span's size.
    virtual bool IsDevOnline(OnlineReply* out, int timeoutMs);
    virtual bool GetFWVersion(FirmwareVersion* out, int timeoutMs);
    virtual bool GetDUTOnline(std::span<std::uint8_t> out, int timeoutMs);
    virtual bool GetInfo(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs);
    // Sends the sync block until the board answers, at most kSyncMaxSends
    // times; status receives the reply status.
    virtual bool SyncDevice(std::uint8_t* status);
    virtual bool DUT_Isp_Check();
    // buffer[0] is the one-byte request; the reply is copied into buffer.
    virtual bool SetHxRestDUT(std::span<std::uint8_t> buffer, int timeoutMs);
    virtual bool GetFlashSize(std::span<std::uint8_t> buffer, int timeoutMs);

    virtual bool GetExtFlashCfg(std::span<const std::uint8_t> payload, int timeoutMs);
    virtual bool GetProgramStart(std::span<const std::uint8_t> payload, int timeoutMs);
    virtual bool GetProgramFlash(std::span<const std::uint8_t> payload, int timeoutMs);
    virtual bool GetProgramEnd(std::span<const std::uint8_t> payload, int timeoutMs);

    virtual bool GetReset(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs);
    virtual bool GetWriteRam(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs);
    virtual bool GetReadRam(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs);
    virtual bool GetDumpFlash(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs);
    virtual bool GetEraseFlash(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs);
    virtual bool GetUpdateFlash(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs);
    virtual bool GetSystemCfg(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs);
    virtual bool GetNvds(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs);
    virtual bool GetRSSI(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs);
    virtual bool GetXtalTrim(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs);
    // eFuse request {operation 1 read / 0 write, u16 offset, u16 count, data};
    // served from the offline image when that option is on.
    virtual bool GetEfuse(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs);
    virtual bool GetOfflineEfuse(std::span<std::uint8_t> out, int timeoutMs);
    // operation 1 reads the register into value; any other writes value.
    virtual bool WRRD_REG(std::uint8_t operation, std::uint32_t address, std::uint32_t& value);
    virtual bool RecoveryDev(int timeoutMs);

    // --- masked dumps ---------------------------------------------------------------
    // Byte ranges of a request's payload and of its reply's payload (status
    // byte first), as the caller's buffer holds them, that carry device keys:
    // the frame dumps show them as "**".
    struct DumpMask {
        std::vector<board::ByteRange> request;
        std::vector<board::ByteRange> reply;
    };
    // While one lives, the requests made on the link from its thread dump
    // with the mask (requests of other threads wait). Until a reply frame of
    // a masked request's command has come, the link dumps whole reply frames
    // only, so a reply that comes late or in pieces stays masked.
    class MaskedDumps {
    public:
        MaskedDumps(Communicate& link, DumpMask mask);
        ~MaskedDumps();
        MaskedDumps(const MaskedDumps&) = delete;
        MaskedDumps& operator=(const MaskedDumps&) = delete;

    private:
        Communicate& link_;
        std::unique_lock<std::recursive_mutex> tx_;
        std::optional<DumpMask> outer_;
    };

    // --- reply checks ------------------------------------------------------------
    // What a reply frame says on its own, before it is matched with the
    // request that waits: whether it is a whole frame (magic first) of a
    // reply kind of the board,
    // whether it passed its check, the status a caller sees and the events
    // it answers (bit 1 << ReplyEvent).
    struct ReplyCheck {
        bool known = false;
        bool accepted = false;
        std::uint8_t status = 0;
        std::uint32_t events = 0;
        // The analyser that logs a refusal; null where refusals are silent.
        const char* rejectedBy = nullptr;
        bool commaPrefix = false;     // that analyser's "[J%d,P%d]" form
        board::DecodedFrame frame;    // views the checked bytes
    };
    static ReplyCheck CheckReply(std::span<const std::uint8_t> frame);
    static constexpr std::uint32_t EventBit(ReplyEvent event) { return std::uint32_t{1} << event; }

    // --- last reply ---------------------------------------------------------------
    // The reply taken for the last request: a reply is recorded only when it
    // answers the request that waits for it (its command and its event), so
    // these hold the caller's own reply until its next request. A request
    // starts with the length at 0.
    virtual void ClearBuffer();
    std::uint8_t ReplyStatus() const;
    std::uint16_t ReplyLength() const;
    std::uint16_t ReplyCommand() const;
    std::vector<std::uint8_t> ReplyData() const;   // ReplyLength() bytes
    int OnlineStatus() const;

    // One chunk from the port, as the read thread hands it over; public so
    // that the reassembly and the analysers can be fed without a port.
    void ThreadDataProc(std::span<const std::uint8_t> chunk);
    // Waits for one reply event (tests and diagnostics).
    bool WaitReplyEvent(ReplyEvent event, int timeoutMs);

private:
    struct Request {
        const char* name;            // qualified name for the hex dump
        std::uint16_t command;
        std::span<const std::uint8_t> payload;
        std::size_t frameBuffer;     // payload may use frameBuffer - 8 bytes
        ReplyEvent event;
        int sends;
        int timeoutMs;
    };
    bool Transact(const Request& request);
    // The request whose reply the read thread may take; SendAndWait opens it
    // before its first send and closes it after its last wait.
    void OpenAwait(std::uint16_t command, ReplyEvent event);
    void CloseAwait();
    bool TransactCopy(const Request& request, std::span<std::uint8_t> out);
    // afterFirstSend runs once the frame is on its way, while the line
    // carries it (the request's dump).
    bool SendAndWait(std::span<const std::uint8_t> frame, ReplyEvent event, int sends, int timeoutMs,
                     const std::function<void()>& afterFirstSend = {});
    using Clock = std::chrono::steady_clock;
    // Waits as platform::WaitAny on {reply event, abort}, awake around due.
    int WaitForReply(std::span<platform::Event* const> waits, Clock::time_point due, Clock::time_point deadline,
                     const std::stop_token& stop);
    Clock::duration LineTime(std::size_t bytes) const;
    std::size_t CopyReply(std::span<std::uint8_t> out, const char* name);
    bool CallerRequest(const char* name, std::uint16_t command, std::size_t frameBuffer,
                       ReplyEvent event, std::span<std::uint8_t> buffer, std::size_t length,
                       int timeoutMs);
    bool OfflineEfuse(std::span<std::uint8_t> buffer, std::size_t length, bool& served);
    std::filesystem::path EfuseFile() const;

    void ReadLoop(std::stop_token stop);
    void OnPortLost();
    bool ReaderMayRead() const;
    void PauseReading();
    void ResumeReading();
    void RefreshAbort();
    bool Aborted() const;
    bool EngineStopping() const;
    bool ApplyParams(const SerialParams& params);

    // show dumps what was read: after the event of a reply that is taken, so
    // that the waiting request runs on at once, and before the log lines of
    // any other frame.
    void Dispatch(std::span<const std::uint8_t> frame, const std::function<void()>& show);
    bool AnswersAwait(const ReplyCheck& check) const;
    void RecordReply(const ReplyCheck& check);
    void LogRejected(bool commaPrefix, const char* name, const board::DecodedFrame& reply);
    void LogDropped(const ReplyCheck& check, const char* why);
    // A fixed-offset read of the reply needs this many bytes; false, with a
    // log line, when the reply is shorter.
    bool ReplyHolds(std::size_t bytes, const char* name);
    void SetEvent(ReplyEvent event) { events_[event].Set(); }

    void DumpFrame(std::string_view name, std::span<const std::uint8_t> bytes,
                   std::span<const board::ByteRange> masked = {}) const;
    // The reply mask of a masked request is in place before the request is
    // sent; the request's dump follows its send.
    void ExpectMaskedReply(const Request& request);
    void DumpRequest(const Request& request, std::span<const std::uint8_t> frame);
    void DumpReplyFrame(std::span<const std::uint8_t> frame);

    LinkOwner owner_;
    std::function<void()> portLostHandler_;
    std::unique_ptr<IPortIo> port_;
    SerialParams params_;
    mutable std::mutex paramsMutex_;

    std::atomic<bool> shortRead_{false};
    mutable std::mutex requestStopMutex_;
    std::stop_token requestStop_;
    std::stop_token RequestStop() const;
    std::atomic<bool> stop_{true};
    std::atomic<bool> readEnable_{true};
    std::atomic<bool> removed_{false};
    std::atomic<bool> portEnabled_{true};
    std::atomic<bool> portLost_{false};

    // Reader handshake for pauses: the reader reports when it is idle.
    mutable std::mutex stateMutex_;
    std::condition_variable_any stateCv_;
    bool readerIdle_ = true;
    bool wakeReader_ = false;

    std::array<std::uint8_t, kLongRead> readBuf_{};

    // Reassembly and last reply: held by the read thread through a dispatch,
    // and by a sender while it clears the reassembly or copies a reply.
    mutable std::mutex rxMutex_;
    board::FrameReassembler reassembler_;
    std::uint16_t replyHead_ = 0;
    std::uint16_t replyCmd_ = 0;
    std::uint8_t replyStatus_ = 0;
    std::array<std::uint8_t, board::kReplyCapacity> replyData_{};
    std::uint16_t replyLen_ = 0;
    int onlineStatus_ = 0;
    struct Await {
        bool open = false;
        bool answered = false;       // later frames of the same request are dropped
        std::uint16_t command = 0;
        ReplyEvent event = kReplyEventCount;
    };
    Await await_;
    // Set, after the event, when the awaited reply is taken: a request that
    // waits awake watches it instead of the event's lock, which every link
    // shares.
    std::atomic<bool> replyTaken_{false};
    // How long after its line time the last reply of each event came (held
    // with txMutex_).
    std::array<Clock::duration, kReplyEventCount> replyDelay_{};

    mutable std::mutex baudMutex_;
    std::vector<std::uint32_t> baudRates_{115200, 2000000, 921600, 28800, 57600};

    // One transaction at a time; recursive because the baud-rate functions
    // run requests of their own.
    std::recursive_mutex txMutex_;
    std::optional<DumpMask> dumpMask_;          // held with txMutex_
    // Replies that carry keys, by command, still to come (rxMutex_); ranges
    // within the whole frame.
    struct PendingMask {
        std::uint16_t command;
        std::vector<board::ByteRange> ranges;
    };
    std::vector<PendingMask> pendingReplyMasks_;

    std::array<platform::Event, kReplyEventCount> events_;
    platform::Event abort_{true, false};   // manual reset: set while requests must fail

    std::mutex lifeMutex_;            // start and stop of the read thread
    bool readerStarted_ = false;
    platform::StoppableThread reader_;
};
