#pragma once
// The far end of a TCP line for tests: a server on 127.0.0.1 (or ::1) at a port the system
// chose, one client at a time, that hands what it receives to a script and does what the script
// says: send bytes, close the connection, or nothing at all.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

using Bytes = std::vector<std::uint8_t>;

struct Action {
    Bytes send;
    bool close = false;  // after sending
    bool reset = false;  // close with a reset (RST) instead of an orderly end
};

// Called with everything received and not yet taken; it takes (erases) what it answers. Also
// called with nothing when a client connects, for a server that speaks first.
using Script = std::function<std::vector<Action>(Bytes& pending)>;

class TcpPeer {
public:
    // Listens on the address ("127.0.0.1" or "::1"); valid() says whether it could.
    explicit TcpPeer(Script script = {}, const std::string& address = "127.0.0.1");
    ~TcpPeer();
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    bool valid() const { return m_listenFd >= 0; }
    std::uint16_t port() const { return m_port; }
    // "socket://127.0.0.1:PORT" and the like.
    std::string url(const std::string& scheme) const;

    void setScript(Script script);
    // Everything received on every connection, as it came.
    Bytes received() const;
    int connections() const;
    // Waits until at least `count` bytes have been received in all.
    bool waitForBytes(std::size_t count, std::chrono::milliseconds timeout) const;
    void stop();

private:
    void run();
    void serveClient(int clientFd);

    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::string m_address;
    int m_wake[2] = {-1, -1};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Script m_script;
    Bytes m_received;
    int m_connections = 0;
    std::thread m_thread;
};

// A server whose listen queue is full: a connect to it is neither accepted nor refused, as
// with a host that does not answer.
class UnansweringServer {
public:
    UnansweringServer();
    ~UnansweringServer();
    UnansweringServer(const UnansweringServer&) = delete;
    UnansweringServer& operator=(const UnansweringServer&) = delete;
    std::uint16_t port() const { return m_port; }

private:
    int m_listenFd = -1;
    int m_queuedFd = -1;
    std::uint16_t m_port = 0;
};

// A port on 127.0.0.1 that nothing listens on (taken and given back at once).
std::uint16_t closedPort();

// Modbus TCP: the ADU of a PDU for a transaction and unit.
Bytes adu(std::uint16_t transactionId, std::uint8_t unit, const Bytes& pdu);
// The transaction id and the PDU of a complete request ADU at the front of `pending`, taken off
// it; nothing while it is not complete.
struct TcpRequest {
    std::uint16_t transactionId;
    std::uint8_t unit;
    Bytes pdu;
};
std::optional<TcpRequest> takeTcpRequest(Bytes& pending);

// RTU: the request frame at the front of `pending` (8 bytes for function 03 and 06), taken off it.
std::optional<Bytes> takeRtuRequest(Bytes& pending);

}  // namespace nettest
