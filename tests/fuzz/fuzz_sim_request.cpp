// The simulated driver's handling of one frame from the line. The first byte says whether a good
// CRC is appended (so most inputs reach the request handling) and the rest is the frame.
// Properties: the driver answers only its own address and only frames with a good CRC; an answer
// carries the driver's address, a good CRC, the request's function (or it with bit 7 for an
// exception) and, for a read, exactly the registers asked for.
#include "fuzz_check.h"
#include "modbus/crc16.h"
#include "sim/driver_model.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static sim::DriverModel model;  // kept between inputs, as a driver lives between requests
    const bool appendCrc = (data[0] & 1) != 0;
    std::vector<std::uint8_t> frame(data + 1, data + size);
    if (appendCrc) {
        frame.resize(frame.size() + 2);
        appendModbusCrc(frame.data(), frame.size() - 2);
    }
    if (frame.size() > 256) return 0;

    const std::optional<sim::Bytes> answer = model.handleFrame(frame.data(), frame.size());
    if (!answer) return 0;
    FUZZ_CHECK(frame.size() >= 4 && modbusCheckFrame(frame[0], frame.data(), frame.size()));
    FUZZ_CHECK(frame[0] == 1);  // the default address; broadcasts are never answered
    FUZZ_CHECK(answer->size() >= 5 && answer->size() <= 256);
    FUZZ_CHECK(modbusCheckFrame(1, answer->data(), answer->size()));
    const std::uint8_t function = frame[1];
    const std::uint8_t answered = (*answer)[1];
    FUZZ_CHECK(answered == function || answered == (function | 0x80));
    if (answered == 0x03) {
        const unsigned count = static_cast<unsigned>(frame[4] << 8 | frame[5]);
        FUZZ_CHECK((*answer)[2] == 2 * count && answer->size() == 5u + 2 * count);
    }
    return 0;
}
