#pragma once
// A CSV log of every frame on the line, for finding out afterwards what the tool and the driver
// said to each other. One line per frame:
//
//   time_us,direction,frame,result,result_text
//   1714567890123456,request,01 03 00 10 00 1E C4 07,0,操作成功
//   1714567890131020,answer,01 03 3C 00 00 ...,0,操作成功
//
// time_us counts microseconds since the epoch: a request's is when it was sent, an answer's
// when the wait for it ended. Both lines carry the transaction's result. A transaction that
// timed out (130,通讯超时) has an answer line with the bytes that came, if any came.
//
// Lines are formatted on the transaction's thread and handed to the system with one write per
// transaction, as soon as it is over (the page cache takes them; nothing waits for the disk).
// That costs microseconds beside the milliseconds a transaction spends on the line, keeps every
// finished transaction of a program that is killed, and shows a failed write (a full disk) at
// the transaction that met it. The first write that fails ends the log: the file is cut back to
// the last whole transaction, nothing is written after it (a log with a hole would pass for a
// complete one), and the failure handler is called once. Safe to use from several threads at
// once.
#include "modbus/modbus_rtu.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>

class FrameLog {
    struct OpenedKey {
        explicit OpenedKey() = default;
    };

public:
    // The system's reason for the failed write ("No space left on device"); called on the thread
    // whose transaction met the failure.
    using FailureHandler = std::function<void(const std::string& reason)>;

    // What open() does with a file that opens but takes not even the header (/dev/full, a full
    // disk): the command line refuses it before anything is sent; the window keeps it as a log
    // that has failed, so that its failure handler says so once the window is up.
    enum class HeaderFailure { Refuse, KeepFailed };

    // Creates (or empties) the file and writes the header; nullptr and `error` set when the
    // system refuses: "cannot open the frame log 'PATH': REASON", or writeFailureText() when the
    // header cannot be written and the caller refuses that.
    static std::unique_ptr<FrameLog> open(const std::string& path, std::string& error,
                                          HeaderFailure headerFailure = HeaderFailure::Refuse);
    FrameLog(OpenedKey, std::string path, int fd);  // through open()
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    // Set before the first transaction is logged; an empty function removes it. A log whose
    // header failed (HeaderFailure::KeepFailed) calls the first handler set at once.
    void setFailureHandler(FailureHandler handler);
    // Writes the transaction's lines; false once a write has failed (this one or an earlier one).
    bool record(const CModbusRtu::FrameExchange& exchange);
    bool failed() const { return m_failed; }
    const std::string& path() const { return m_path; }
    // "cannot write the frame log 'PATH': REASON"
    std::string writeFailureText(const std::string& reason) const;
    // What a master's setFrameObserver takes; the log must outlive the master's transactions.
    CModbusRtu::FrameObserver observer();

    static const char* header();
    // "request" and "answer" lines of one transaction, each ending in '\n'.
    static std::string linesOf(const CModbusRtu::FrameExchange& exchange);
    // "01 03 00 10"
    static std::string hexBytes(const std::vector<std::uint8_t>& bytes);

private:
    const std::string m_path;
    const int m_fd;
    std::mutex m_mutex;  // one transaction's lines at a time; guards the two below
    FailureHandler m_failureHandler;
    off_t m_bytesWritten;  // all of them whole transactions
    std::string m_unreportedFailure;  // a failed header's reason, until a handler is set
    std::atomic<bool> m_failed{false};
};
