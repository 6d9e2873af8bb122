// The recognition and judgement of an answer, fed as the receive path takes it: bytes arrive in
// chunks, the frame is judged complete once its expected length is in and the CRC is right, then
// the answer is checked against the request. The input is a request PDU length, the PDU, chunk
// sizes and the answer bytes. Properties: a frame judged complete has a good CRC for the slave;
// success only for an answer of exactly its own length, of the request's function, echoing a
// write; an exception code only from an exception frame.
#include "fuzz_check.h"
#include "modbus/answer_check.h"
#include "modbus/crc16.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t pduLength = 1 + data[0] % 12;
    const std::uint8_t chunking = data[1];
    if (size < 2 + pduLength) return 0;
    const std::uint8_t* pdu = data + 2;
    std::vector<std::uint8_t> line(data + 2 + pduLength, data + size);
    if (line.size() > 256) line.resize(256);
    constexpr std::uint8_t kSlave = 1;

    // The receive path: append chunks, judge after each one.
    std::vector<std::uint8_t> received;
    unsigned expected = 3;
    bool complete = false;
    for (std::size_t offset = 0; offset < line.size() && !complete;) {
        const std::size_t chunk = std::min<std::size_t>(1 + chunking % 8, line.size() - offset);
        received.insert(received.end(), line.begin() + offset, line.begin() + offset + chunk);
        offset += chunk;
        expected = expectedAnswerLength(received.data(), static_cast<unsigned>(received.size()), expected);
        complete = received.size() >= expected && modbusCheckFrame(kSlave, received.data(), received.size());
    }
    if (!complete) return 0;
    FUZZ_CHECK(received.size() >= 4 && received[0] == kSlave);

    const ModbusResult result = checkAnswer(kSlave, pdu, pduLength, received.data(), received.size());
    FUZZ_CHECK(result >= 0 && result <= BadResponse);
    if (result == Success) {
        FUZZ_CHECK(received[1] == pdu[0]);
        if (pdu[0] == 0x03) FUZZ_CHECK(received.size() == received[2] + 5u);
        if (pdu[0] == 0x06 || pdu[0] == 0x10)
            FUZZ_CHECK(received.size() == 8 && pduLength >= 5 && std::memcmp(received.data() + 2, pdu + 1, 4) == 0);
    } else if (result != BadResponse) {
        FUZZ_CHECK(received[1] == (pdu[0] | 0x80) && received.size() == 5 && received[2] == result);
    }
    return 0;
}
