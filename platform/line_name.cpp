/*
 * Parses device names into a LineName. Text with a known scheme prefix is split into host and port
 * and checked. Other text containing "://" is refused, and anything else is a serial device path.
 * parseLineName and parseListenName share parseNetworkName and differ only in whether the host may
 * be empty and which port is the lowest accepted. formatLineName and schemeOf turn a LineName back
 * into text from the same table.
 */
#include "platform/line_name.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace platform {
namespace {

struct Scheme {
    std::string_view prefix;
    LineKind kind;
};

// This is the one table of prefixes. Parsing, the error texts, schemeOf and formatLineName all
// read it, so a scheme added here is known everywhere.
constexpr std::array<Scheme, 3> kSchemes = {{
    {"socket://", LineKind::RawTcp},
    {"rfc2217://", LineKind::Rfc2217},
    {"modbus-tcp://", LineKind::ModbusTcp},
}};

ParsedLineName refused(std::string error) { return {std::nullopt, std::move(error)}; }

std::string knownSchemes() {
    std::string text;
    for (const Scheme& scheme : kSchemes) text += (text.empty() ? "" : ", ") + std::string(scheme.prefix);
    return text;
}

struct HostAndPort {
    std::string host;
    std::string_view port;
};

// "HOST:PORT" or "[V6]:PORT"; the error names what is missing.
std::optional<HostAndPort> splitHostAndPort(std::string_view rest, std::string& error) {
    std::string_view host;
    std::string_view afterHost;
    if (!rest.empty() && rest.front() == '[') {
        // For "[::1]:502" the bracket closes at index 4, so the host becomes "::1" and afterHost
        // ":502". Anything after ']' other than ':' falls to the missing-port error below.
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            error = "an IPv6 address must be closed with ']'";
            return std::nullopt;
        }
        host = rest.substr(1, close - 1);
        if (host.empty()) {
            error = "the brackets hold no address";
            return std::nullopt;
        }
        afterHost = rest.substr(close + 1);
    } else {
        // The last colon separates the port, so a colon left in the host means an IPv6 address
        // without brackets, as in "::1:502".
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) {
            error = "the port is missing (HOST:PORT)";
            return std::nullopt;
        }
        host = rest.substr(0, colon);
        if (host.find(':') != std::string_view::npos) {
            error = "an IPv6 address must be written in brackets ([::1]:502)";
            return std::nullopt;
        }
        afterHost = rest.substr(colon);
    }
    if (afterHost.empty() || afterHost.front() != ':') {
        error = "the port is missing (HOST:PORT)";
        return std::nullopt;
    }
    return HostAndPort{std::string(host), afterHost.substr(1)};
}

std::optional<std::uint16_t> parsePort(std::string_view text, unsigned lowest, std::string& error) {
    unsigned port = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars must consume the whole text, so "502x" and "+502" are refused. An empty text is
    // tested apart, and a value too large for unsigned fails with a non-zero status.
    if (text.empty() || status != std::errc() || end != text.data() + text.size() || port < lowest || port > 65535) {
        error = "'" + std::string(text) + "' is not a port number (" + std::to_string(lowest) + "..65535)";
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(port);
}

bool hostCharactersValid(std::string_view host) {
    return std::all_of(host.begin(), host.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Refuses spaces, control and non-ASCII bytes and the URL delimiters, so a host such as
        // "user@h", or one followed by a path, is refused instead of resolved.
        return u > 0x20 && u < 0x7F && c != '/' && c != '?' && c != '#' && c != '@' && c != '[' && c != ']';
    });
}

struct ParseRules {
    bool hostOptional;
    unsigned lowestPort;
};

ParsedLineName parseNetworkName(std::string_view text, const Scheme& scheme, ParseRules rules) {
    const std::string_view rest = text.substr(scheme.prefix.size());
    std::string error;
    const auto parts = splitHostAndPort(rest, error);
    if (!parts) return refused(error);
    LineName name{scheme.kind, {}, parts->host, 0};
    if (name.host.empty()) {
        if (!rules.hostOptional) return refused("the host is missing (HOST:PORT)");
        name.host = "127.0.0.1";
    } else if (!hostCharactersValid(name.host)) {
        return refused("'" + name.host + "' is not a host name or address");
    }
    const auto port = parsePort(parts->port, rules.lowestPort, error);
    if (!port) return refused(error);
    name.port = *port;
    return {name, {}};
}

const Scheme* schemeOfText(std::string_view text) {
    for (const Scheme& scheme : kSchemes)
        if (text.substr(0, scheme.prefix.size()) == scheme.prefix) return &scheme;
    return nullptr;
}

}  // namespace

ParsedLineName parseLineName(std::string_view text) {
    if (text.empty()) return refused("the device name is empty");
    // Names of lines to connect to need a host and a port of at least 1.
    if (const Scheme* scheme = schemeOfText(text)) return parseNetworkName(text, *scheme, {false, 1});
    if (text.find("://") != std::string_view::npos)
        return refused("unknown kind of line; use a device path or one of " + knownSchemes());
    return {LineName{LineKind::Serial, std::string(text), {}, 0}, {}};
}

ParsedLineName parseListenName(std::string_view text, std::initializer_list<LineKind> allowed) {
    const Scheme* scheme = schemeOfText(text);
    if (!scheme || std::find(allowed.begin(), allowed.end(), scheme->kind) == allowed.end()) {
        std::string names;
        for (LineKind kind : allowed) names += (names.empty() ? "" : " or ") + std::string(schemeOf(kind)) + "HOST:PORT";
        return refused("expected " + names);
    }
    return parseNetworkName(text, *scheme, {true, 0});
}

std::string_view schemeOf(LineKind kind) {
    for (const Scheme& scheme : kSchemes)
        if (scheme.kind == kind) return scheme.prefix;
    return {};
}

std::string formatLineName(const LineName& name) {
    if (!name.isNetwork()) return name.path;
    // Any colon in the host means IPv6, since splitHostAndPort accepts colons only inside
    // brackets. The brackets are put back so the result parses again.
    const bool v6 = name.host.find(':') != std::string::npos;
    return std::string(schemeOf(name.kind)) + (v6 ? "[" + name.host + "]" : name.host) + ":" +
           std::to_string(name.port);
}

}  // namespace platform
