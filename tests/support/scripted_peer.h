#pragma once
// The far end of a pseudo-terminal, answering each request with chosen bytes at chosen times.
// A request is the bytes that arrive until the line has been quiet for a few milliseconds.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// One piece of an answer: wait `delay`, then write `bytes`.
struct Chunk {
    std::chrono::milliseconds delay{0};
    Bytes bytes;
};

// Returns the pieces to send for a request (empty: stay silent).
using Responder = std::function<std::vector<Chunk>(const Bytes& request)>;

// A frame with its Modbus CRC appended.
Bytes withCrc(Bytes frame);

class ScriptedPeer {
public:
    explicit ScriptedPeer(int fd, Responder responder = {});  // does not own fd
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    void setResponder(Responder responder);
    void send(const Bytes& bytes);  // unsolicited bytes, now
    std::vector<Bytes> requests() const;
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    void stop();

private:
    void run();

    int m_fd;
    int m_wake[2] = {-1, -1};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Responder m_responder;
    std::vector<Bytes> m_requests;
    std::thread m_thread;
};

}  // namespace testsupport
