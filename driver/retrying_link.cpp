/*
 * Binds a CModbusMaster to one address and routes every group read or write and every SDO upload
 * or download through attempt. attempt resends a time-out or BadResponse up to the policy's retry
 * count and checks the stop request before each send. Once stopNow has seen a request, m_stopped
 * stays set, and each later call returns kStoppedResult, or an SdoResult carrying it, without
 * sending anything.
 */
#include "driver/retrying_link.h"

#include <utility>

namespace driver {

bool isRetryable(ModbusResult result) { return result == ResponseTimeout || result == BadResponse; }

RetryingLink::RetryingLink(CModbusMaster& master, int address, RetryPolicy policy)
    : m_master(master), m_address(address), m_policy(std::move(policy)) {}

bool RetryingLink::stopNow() {
    // The flag latches. Once it is true, stopRequested is never called again, and an empty
    // function counts as no request.
    if (!m_stopped && m_policy.stopRequested && m_policy.stopRequested()) m_stopped = true;
    return m_stopped;
}

template <typename Send, typename ResultOf>
auto RetryingLink::attempt(Send send, ResultOf resultOf) -> decltype(send()) {
    // attempt counts from 0, so with retries = 3 there are at most four sends. When a stop is
    // seen, the loop returns a default value, which each caller then replaces with the stopped
    // result.
    for (unsigned attempt = 0;; ++attempt) {
        if (stopNow()) return {};
        auto outcome = send();
        if (!isRetryable(resultOf(outcome)) || attempt == m_policy.retries) return outcome;
        ++m_retriesMade;
    }
}

ModbusResult RetryingLink::readGroup(const RegisterGroup& group, std::uint16_t* words) {
    const ModbusResult result = attempt(
        [&]() -> ModbusResult {
            // Refuse makes an answer with too few registers a failure rather than a short image,
            // so it is counted as retryable.
            return m_master.readGroup(m_address, group, words, CModbusMaster::ShortAnswer::Refuse);
        },
        [](ModbusResult r) { return r; });
    return m_stopped ? kStoppedResult : result;
}

ModbusResult RetryingLink::writeGroup(const RegisterGroup& group, const std::uint16_t* words) {
    const ModbusResult result = attempt([&]() -> ModbusResult { return m_master.writeGroup(m_address, group, words); },
                                        [](ModbusResult r) { return r; });
    return m_stopped ? kStoppedResult : result;
}

namespace {

SdoResult stoppedSdo() {
    SdoResult stopped;
    stopped.result = kStoppedResult;
    return stopped;
}

// An abort is the driver's own answer: sending the request again would only repeat it.
ModbusResult retryResult(const SdoResult& outcome) { return outcome.aborted ? Success : outcome.result; }

}  // namespace

SdoResult RetryingLink::upload(std::uint16_t index, std::uint8_t subindex) {
    // retryResult maps an abort to Success, so attempt returns it at once instead of sending it
    // again.
    const SdoResult result = attempt([&] { return sdoUpload(m_master, m_address, index, subindex); }, retryResult);
    return m_stopped ? stoppedSdo() : result;
}

SdoResult RetryingLink::download(std::uint16_t index, std::uint8_t subindex, std::uint32_t value, unsigned bytes) {
    const SdoResult result =
        attempt([&] { return sdoDownload(m_master, m_address, index, subindex, value, bytes); }, retryResult);
    return m_stopped ? stoppedSdo() : result;
}

}  // namespace driver
