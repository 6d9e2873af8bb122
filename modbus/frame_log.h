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
// Lines are formatted on the transaction's thread and go into a large stdio buffer, written out
// when it fills, at most a second after the last write-out when frames keep coming, by flush()
// and when the log is closed; so a transaction never waits for the disk. Safe to use from
// several threads at once.
#include "modbus/modbus_rtu.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

class FrameLog {
    struct OpenedKey {
        explicit OpenedKey() = default;
    };

public:
    // Creates (or empties) the file and writes the header; nullptr and `error` set to
    // "cannot open the frame log 'PATH': REASON" when the system refuses.
    static std::unique_ptr<FrameLog> open(const std::string& path, std::string& error);
    FrameLog(OpenedKey, std::FILE* file, std::unique_ptr<char[]> buffer);  // through open()
    ~FrameLog();  // writes out what is buffered and closes the file
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    void record(const CModbusRtu::FrameExchange& exchange);
    // Writes out what is buffered; false if a write to the file has failed since it was opened.
    bool flush();
    // What a master's setFrameObserver takes; the log must outlive the master's transactions.
    CModbusRtu::FrameObserver observer();

    static const char* header();
    // "request" and "answer" lines of one transaction, each ending in '\n'.
    static std::string linesOf(const CModbusRtu::FrameExchange& exchange);
    // "01 03 00 10"
    static std::string hexBytes(const std::vector<std::uint8_t>& bytes);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    static constexpr std::size_t kBufferSize = 1 << 20;
    static constexpr std::chrono::seconds kWriteOutInterval{1};

    std::mutex m_mutex;  // guards everything below
    std::unique_ptr<char[]> m_buffer;  // stdio's buffer: declared first, so freed after the file is closed
    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::chrono::steady_clock::time_point m_lastWriteOut;
    bool m_failed = false;
};
