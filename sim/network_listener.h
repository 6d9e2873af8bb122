#pragma once
// The simulated driver reached over TCP, as a driver behind an Ethernet serial server or a
// Modbus TCP gateway is: the listener holds the master side of the driver's line (a
// pseudo-terminal's slave, opened as a Modbus master opens it) and serves one TCP client at a
// time (the next waits in the listen queue):
//   socket://      the RTU bytes go both ways unchanged (a transparent serial server);
//   modbus-tcp://  each request ADU becomes an RTU frame on the line and the driver's answer an
//                  ADU again, with the request's transaction and unit id; a unit that does not
//                  answer in time gets exception 0x0B, as from a gateway.
#include "platform/line_name.h"
#include "platform/serial_settings.h"

#include <chrono>
#include <memory>
#include <string>

namespace sim {

class NetworkListener {
public:
    // How long the gateway waits for the driver's answer before it answers 0x0B itself.
    static constexpr std::chrono::milliseconds kGatewayTimeout{500};

    NetworkListener();
    ~NetworkListener();  // stops and joins the serving thread
    NetworkListener(const NetworkListener&) = delete;
    NetworkListener& operator=(const NetworkListener&) = delete;

    // Listens on the name's host and port (port 0: one the system chooses) and serves the line
    // at `linePath` with the given settings. False with the reason in `error`.
    bool start(const platform::LineName& name, const std::string& linePath, const platform::SerialSettings& line,
               std::string& error);
    void stop();
    bool running() const;
    // The name a master connects to, with the port actually listened on.
    std::string boundName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace sim
