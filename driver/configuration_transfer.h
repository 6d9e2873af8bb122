#pragma once
// Reading a whole configuration from a driver and writing one into it, through a RetryingLink.
// A group or object the driver does not have is left out and listed; anything else that fails
// ends the run, and the outcome says where, so that a caller can tell a person what was and
// was not written.
#include "driver/configuration.h"
#include "driver/retrying_link.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace driver::configuration {

// Whether the driver's answer says it has no such group or object: exception 2 for registers,
// abort 0x06020000 (no such object) or 0x06090011 (no such subindex) for an object. Only these
// leave a part out; any other failure is one.
bool isAbsent(ModbusResult result);
bool isAbsent(const SdoResult& result);

// What ended a run before its end, and on which part: a group's name ("system-a"), a PDO's
// ("RPDO1") or "SYNC". Its text is failureText.
struct Failure : driver::Failure {
    std::string item;

    static Failure of(std::string item, const driver::Failure& failure);
};

// A part the driver does not have, and its answer.
struct LeftOut {
    std::string item;
    std::string reason;
};

// Told before each part is read or written: its name, how many parts came before it, and how
// many there are in all (a window's progress dialog shows them).
using Progress = std::function<void(const std::string& item, std::size_t done, std::size_t total)>;

struct ReadOutcome {
    Configuration configuration;     // what was read
    std::vector<LeftOut> leftOut;    // parts the driver does not have
    std::optional<Failure> failure;  // set: the read ended there, `configuration` is incomplete
};

// Reads the parts `wanted` holds (all of them when null): the groups, the PDOs, the SYNC objects.
ReadOutcome readConfiguration(RetryingLink& link, const Configuration* wanted = nullptr, const Progress& progress = {});

// How a load left each part it was to write.
enum class PartState {
    Written,
    LeftOut,     // the driver does not have it
    Failed,      // its write failed; it may be written in part
    NotReached,  // the run ended before it
};

struct PartOutcome {
    std::string item;
    PartState state = PartState::NotReached;
    std::optional<Failure> failure;               // Failed, and LeftOut (the driver's answer)
    std::optional<std::uint32_t> leftSwitchedOff;  // a PDO left switched off, with this COB-ID
};

struct WriteOutcome {
    std::vector<PartOutcome> parts;  // every part of the configuration, in the order written
    // What ended the run (a failed exchange or a stop request); empty when every part was tried.
    // A PDO or SYNC write that the driver aborts does not end it: that part is Failed and the
    // next is written.
    std::optional<Failure> ended;

    bool complete() const;  // every part Written or LeftOut
};

// The groups in order, then each PDO, then the SYNC objects.
WriteOutcome writeConfiguration(RetryingLink& link, const Configuration& configuration, const Progress& progress = {});

}  // namespace driver::configuration
