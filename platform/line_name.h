#pragma once
// What a device name names: a local serial device by its path, or a line reached over TCP.
//   /dev/ttyUSB0               a local serial device (anything without "://")
//   socket://HOST:PORT         Modbus RTU frames over a TCP stream (a transparent serial server)
//   rfc2217://HOST:PORT        the same through a Telnet COM-PORT-OPTION server, which is given
//                              the line's speed, parity and stop bits
//   modbus-tcp://HOST:PORT     a gateway that speaks Modbus TCP
// HOST is a name, an IPv4 address or an IPv6 address in brackets ([::1]); PORT is 1..65535.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class LineKind { Serial, RawTcp, Rfc2217, ModbusTcp };

struct LineName {
    LineKind kind = LineKind::Serial;
    std::string path;  // Serial: the device path
    std::string host;  // the others: without the brackets of an IPv6 address
    std::uint16_t port = 0;

    bool isNetwork() const { return kind != LineKind::Serial; }
};

struct ParsedLineName {
    std::optional<LineName> name;
    std::string error;  // why the text names nothing, when name is empty (without the text itself)
};

// A device path or one of the URLs above. An unknown scheme, a missing or bad port, a missing
// host or anything after the port is refused with the reason.
ParsedLineName parseLineName(std::string_view text);

// For a program that listens: HOST may be left out ("socket://:5020") and means 127.0.0.1, and
// port 0 lets the system choose. Only the schemes in `allowed` are taken.
ParsedLineName parseListenName(std::string_view text, std::initializer_list<LineKind> allowed);

// "socket://", "rfc2217://", "modbus-tcp://" (empty for a serial device).
std::string_view schemeOf(LineKind kind);
// The URL of a network line again, with brackets around an IPv6 address.
std::string formatLineName(const LineName& name);

}  // namespace platform
