/*
 * Builds the Modbus frames of the SDO tunnel at register 0x0200: a function-16 write of six words
 * carrying an SDO block, the function-03 read of the same words, and a slave's answer to that
 * read. It also parses received frames back into SdoRequest values. Every word goes high byte
 * first.
 */
#include "support/sdo_frames.h"

namespace uitest {
namespace {

constexpr std::uint8_t kSlave = 0x01;
constexpr std::uint8_t kReadHolding = 0x03;
constexpr std::uint8_t kWriteMultiple = 0x10;
constexpr std::uint16_t kTunnelStart = 0x0200;
constexpr std::uint8_t kTunnelWords = 6;
// Address, function, start, count, byte count, six words, CRC.
constexpr std::size_t kTunnelWriteSize = 1 + 1 + 2 + 2 + 1 + 2 * kTunnelWords + 2;

void appendWord(Frame& frame, std::uint16_t word) {
    frame.push_back(static_cast<std::uint8_t>(word >> 8));
    frame.push_back(static_cast<std::uint8_t>(word));
}

void appendTunnelWords(Frame& frame, const SdoBlock& block) {
    // data goes high half first, e.g. 0x00010002 becomes the words 0001 and 0002.
    for (std::uint16_t word : {block.command, block.index, block.subindex, block.reserved,
                               static_cast<std::uint16_t>(block.data >> 16), static_cast<std::uint16_t>(block.data)})
        appendWord(frame, word);
}

}  // namespace

QString describe(const SdoRequest& r) {
    return QStringLiteral("{0x%1, 0x%2, %3, 0x%4}")
        .arg(r.command, 2, 16, QLatin1Char('0'))
        .arg(r.index, 4, 16, QLatin1Char('0'))
        .arg(r.subindex)
        .arg(r.data, 8, 16, QLatin1Char('0'));
}

Frame tunnelWriteFrame(std::uint8_t command, std::uint16_t index, std::uint8_t subindex, std::uint32_t data) {
    Frame frame{kSlave, kWriteMultiple};
    appendWord(frame, kTunnelStart);
    appendWord(frame, kTunnelWords);
    // The byte count is 12, one byte after the word count.
    frame.push_back(2 * kTunnelWords);
    appendTunnelWords(frame, SdoBlock{command, index, subindex, 0, data});
    return withCrc(frame);
}

Frame tunnelReadFrame() {
    Frame frame{kSlave, kReadHolding};
    appendWord(frame, kTunnelStart);
    appendWord(frame, kTunnelWords);
    return withCrc(frame);
}

Frame tunnelReadAnswer(std::uint8_t address, const SdoBlock& reply) {
    // An answer carries no start address, only the byte count 12 before the six words.
    Frame frame{address, kReadHolding, 2 * kTunnelWords};
    appendTunnelWords(frame, reply);
    return withCrc(frame);
}

std::optional<SdoRequest> sdoRequestOf(const Frame& frame) {
    // Only length, function and start are checked. The CRC and the count field are not.
    if (frame.size() < kTunnelWriteSize || frame[1] != kWriteMultiple) return std::nullopt;
    if ((frame[2] << 8 | frame[3]) != kTunnelStart) return std::nullopt;
    // Word n starts at byte 7 + 2n, after the seven header bytes. Word 3, the spare word, is
    // skipped. Command and subindex keep only the low byte of their words.
    auto word = [&](unsigned n) { return static_cast<std::uint16_t>(frame[7 + 2 * n] << 8 | frame[8 + 2 * n]); };
    return SdoRequest{static_cast<std::uint8_t>(word(0)), word(1), static_cast<std::uint8_t>(word(2)),
                      std::uint32_t{word(4)} << 16 | word(5)};
}

std::vector<SdoRequest> sdoRequestsIn(const std::vector<Frame>& frames) {
    std::vector<SdoRequest> requests;
    for (const Frame& frame : frames)
        if (const std::optional<SdoRequest> request = sdoRequestOf(frame)) requests.push_back(*request);
    return requests;
}

}  // namespace uitest
