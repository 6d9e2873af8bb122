#pragma once
// The driver at one address, for a long run of transactions such as reading or writing a whole
// configuration: a transaction whose answer did not come in time or came damaged is sent again a
// few times before the run gives up, and a stop request is looked at before every attempt. Each
// attempt is a transaction of its own, so a frame log shows every one.
//
// Only what is safe to send twice goes through here: reads, and writes of absolute values (a
// group's registers, an SDO download of a value), which leave the driver as one write would.
#include "driver/modbus_master.h"
#include "driver/register_map.h"
#include "driver/sdo_service.h"

#include <cstdint>
#include <functional>

namespace driver {

struct RetryPolicy {
    static constexpr unsigned kDefaultRetries = 3;
    static constexpr unsigned kMaxRetries = 10;

    unsigned retries = kDefaultRetries;  // attempts after the first
    // Looked at before every attempt; true ends the run there (a person's Ctrl-C, a window
    // closing). Empty: never.
    std::function<bool()> stopRequested;
};

// A time-out or an answer that came damaged or cut (BadResponse): the line failed the
// transaction, the driver did not refuse it.
bool isRetryable(ModbusResult result);

class RetryingLink {
public:
    RetryingLink(CModbusMaster& master, int address, RetryPolicy policy = {});

    // The group operations of the master; an answer with fewer registers than asked for is
    // BadResponse (and retried), never a short image.
    ModbusResult readGroup(const RegisterGroup& group, std::uint16_t* words);
    ModbusResult writeGroup(const RegisterGroup& group, const std::uint16_t* words);
    // sdoUpload and sdoDownload; an exchange (the request written, the reply read back) is sent
    // again as a whole. An abort is the driver's answer and never retried.
    SdoResult upload(std::uint16_t index, std::uint8_t subindex);
    SdoResult download(std::uint16_t index, std::uint8_t subindex, std::uint32_t value, unsigned bytes);

    // Once a stop request has ended an operation, every later one ends at once as well.
    bool stopped() const { return m_stopped; }
    // Attempts sent again so far.
    unsigned retriesMade() const { return m_retriesMade; }
    CModbusMaster& master() const { return m_master; }
    int address() const { return m_address; }

private:
    // Runs `send` until it succeeds, fails for a reason a retry cannot mend, or the retries are
    // spent; `resultOf` gives the ModbusResult of what `send` returned.
    template <typename Send, typename ResultOf>
    auto attempt(Send send, ResultOf resultOf) -> decltype(send());
    bool stopNow();

    CModbusMaster& m_master;
    int m_address;
    RetryPolicy m_policy;
    bool m_stopped = false;
    unsigned m_retriesMade = 0;
};

}  // namespace driver
