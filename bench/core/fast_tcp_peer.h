#pragma once
// A server on a loopback port that answers every 03 request at once with the registers asked
// for: as RTU frames over the stream (a transparent serial server) or as Modbus TCP ADUs (a
// gateway), so that a benchmark measures the master and its line and not the slave.
#include <cstdint>
#include <string>
#include <thread>

class FastTcpPeer {
public:
    enum class Framing { Rtu, ModbusTcp };
    explicit FastTcpPeer(Framing framing);
    ~FastTcpPeer();
    FastTcpPeer(const FastTcpPeer&) = delete;
    FastTcpPeer& operator=(const FastTcpPeer&) = delete;
    // "socket://127.0.0.1:PORT" or "modbus-tcp://127.0.0.1:PORT".
    std::string url() const;

private:
    void run();
    void serve(int client);
    Framing m_framing;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::thread m_thread;
};
