#pragma once
// Faults a test sets on the simulated driver: a register range that answers an exception or
// stays silent, an object that aborts or stays silent. They let a test stop a window's handler in
// the middle (block B refused while the signal block that overlaps it works, a load stopped at
// one object) without whole-group options.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

// What a request that meets a fault gets: an exception code (or, for an object, an abort code),
// or no answer at all.
struct FaultAnswer {
    bool silent = false;
    std::uint32_t code = 0;  // Modbus exception code, or SDO abort code
};

class FaultPlan {
public:
    // Every request whose registers overlap [first, first + count).
    void setRegisterFault(std::uint16_t first, std::uint16_t count, std::optional<std::uint8_t> exception);
    // Every SDO request for index:subindex: an abort with the code, or no answer to the request.
    void setObjectFault(std::uint16_t index, std::uint8_t subindex, std::optional<std::uint32_t> abortCode);
    void clear();

    std::optional<FaultAnswer> registerFault(std::uint16_t start, std::size_t count) const;
    std::optional<FaultAnswer> objectFault(std::uint16_t index, std::uint8_t subindex) const;

private:
    struct RegisterFault {
        std::uint16_t first;
        std::uint16_t count;
        FaultAnswer answer;
    };
    struct ObjectFault {
        std::uint16_t index;
        std::uint8_t subindex;
        FaultAnswer answer;
    };
    std::vector<RegisterFault> m_registers;
    std::vector<ObjectFault> m_objects;
};

}  // namespace sim
