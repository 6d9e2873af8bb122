/*
 * Records the faults a test sets and, for each request, returns the first fault that applies.
 * Entries are kept in the order they were set and are never merged, so among overlapping entries
 * the earliest one wins until clear() drops them all.
 */
#include "sim/fault_plan.h"

namespace sim {

void FaultPlan::setRegisterFault(std::uint16_t first, std::uint16_t count, std::optional<std::uint8_t> exception) {
    // A missing exception code means a silent answer, and the code field then holds 0.
    m_registers.push_back({first, count, FaultAnswer{!exception.has_value(), exception.value_or(0)}});
}

void FaultPlan::setObjectFault(std::uint16_t index, std::uint8_t subindex, std::optional<std::uint32_t> abortCode) {
    m_objects.push_back({index, subindex, FaultAnswer{!abortCode.has_value(), abortCode.value_or(0)}});
}

void FaultPlan::clear() {
    m_registers.clear();
    m_objects.clear();
}

std::optional<FaultAnswer> FaultPlan::registerFault(std::uint16_t start, std::size_t count) const {
    // The bounds are worked out in size_t so that first + count cannot wrap at 65535. For example,
    // a fault on [10, 13) meets a request for 12..15 (12 < 13 and 10 < 16) but not one that starts
    // at 13.
    const std::size_t end = std::size_t{start} + count;
    for (const RegisterFault& fault : m_registers)
        if (start < std::size_t{fault.first} + fault.count && fault.first < end) return fault.answer;
    return std::nullopt;
}

std::optional<FaultAnswer> FaultPlan::objectFault(std::uint16_t index, std::uint8_t subindex) const {
    for (const ObjectFault& fault : m_objects)
        if (fault.index == index && fault.subindex == subindex) return fault.answer;
    return std::nullopt;
}

}  // namespace sim
