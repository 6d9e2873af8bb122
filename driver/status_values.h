#pragma once
// The numeric values of the real-time status block that a plot shows, and one timestamped
// sample of the block. Every value is a field of the register table, read through the field
// codec in the field's unit; a sample keeps the raw words so that an export writes exactly what
// the driver sent.
#include "driver/field_spec.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

namespace driver {

// Bit n set: word n of the status block. A fast capture reads only some words.
using StatusWordMask = std::uint32_t;
constexpr std::size_t kStatusWords = 30;
constexpr StatusWordMask kAllStatusWords = (StatusWordMask{1} << kStatusWords) - 1;

// The words a field of the status block occupies.
StatusWordMask fieldWordMask(const FieldSpec& field);

enum class StatusValue : std::uint8_t {
    SupplyVoltage, SupplyCurrent, OutputPwm, OutputCurrent, CommutationFrequency,
    In1Voltage, In2Voltage, In3Voltage, DifferentialVoltage,
    In1PulseDuty, In1PulseFrequency, In2PulseDuty, In2PulseFrequency,
    MotorSpeed, Temperature,
};
constexpr std::size_t kStatusValueCount = 15;

struct StatusValueInfo {
    StatusValue value;
    const FieldSpec* field;  // of driver::kRealtimeStatus
    std::string_view label;  // the window's name for it: "输出PWM"

    std::string_view name() const { return field->name; }  // "output-pwm", as in the CSV header
    std::string_view unit() const { return field->unit; }  // "%", "A", "V", "Hz", "1/s", "C"; none for the speed
};

std::span<const StatusValueInfo> allStatusValues();  // in the order of StatusValue
const StatusValueInfo& statusValueInfo(StatusValue value);

// A set of status values, as a plot or a capture chooses them.
class StatusValueSet {
public:
    constexpr StatusValueSet() = default;
    StatusValueSet(std::initializer_list<StatusValue> values) {
        for (StatusValue value : values) add(value);
    }
    static StatusValueSet all();

    void add(StatusValue value) { m_bits |= bit(value); }
    void remove(StatusValue value) { m_bits &= ~bit(value); }
    bool contains(StatusValue value) const { return (m_bits & bit(value)) != 0; }
    bool empty() const { return m_bits == 0; }
    std::size_t size() const;
    // The status words the values occupy.
    StatusWordMask words() const;
    bool operator==(const StatusValueSet&) const = default;

private:
    static std::uint32_t bit(StatusValue value) { return std::uint32_t{1} << static_cast<unsigned>(value); }
    std::uint32_t m_bits = 0;
};

// One reading of the status block, or of the part of it a fast capture reads. The words are the
// group image as readRealtimeStatus leaves it (32-bit pairs in host order); words not read are 0.
struct StatusSample {
    std::chrono::system_clock::time_point time;
    std::array<std::uint16_t, kStatusWords> words{};
    StatusWordMask readWords = 0;

    bool has(StatusValue value) const;
    // The value in its field's unit, or nothing when its words were not read.
    std::optional<double> value(StatusValue value) const;
};

// Wall-clock times that never go back: the wall time at the clock's start plus the steady time
// since, so that a change of the system clock during a capture does not reorder its samples.
class SampleClock {
public:
    SampleClock();
    std::chrono::system_clock::time_point now() const;
    std::chrono::system_clock::time_point at(std::chrono::steady_clock::time_point moment) const;

private:
    std::chrono::system_clock::time_point m_wallStart;
    std::chrono::steady_clock::time_point m_steadyStart;
};

}  // namespace driver
