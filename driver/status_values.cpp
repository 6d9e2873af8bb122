/*
 * Maps each plotted status value to its register-table field and label, and turns sets of values
 * into the status words a read must cover. A StatusValueSet holds one bit per StatusValue, and
 * words() unites the word masks of the fields it contains. A StatusSample gives a value only when
 * readWords covers every word of that value's field, and it decodes the value from the raw word
 * image. SampleClock stamps samples on a wall-clock axis that advances with the steady clock.
 */
#include "driver/status_values.h"

#include "driver/field_codec.h"
#include "driver/register_map.h"

#include <bit>

namespace driver {
namespace {

// The order must follow StatusValue, because statusValueInfo indexes this table by the enum's
// number; the assertion below checks only the count.
constexpr StatusValueInfo kValues[] = {
    {StatusValue::SupplyVoltage, &status::kSupplyVoltage, "输入电压"},
    {StatusValue::SupplyCurrent, &status::kSupplyCurrent, "输入电流"},
    {StatusValue::OutputPwm, &status::kOutputPwm, "输出PWM"},
    {StatusValue::OutputCurrent, &status::kOutputCurrent, "输出电流"},
    {StatusValue::CommutationFrequency, &status::kCommutationFrequency, "换向频率"},
    {StatusValue::In1Voltage, &status::kIn1Voltage, "IN1电压"},
    {StatusValue::In2Voltage, &status::kIn2Voltage, "IN2电压"},
    {StatusValue::In3Voltage, &status::kIn3Voltage, "IN3电压"},
    {StatusValue::DifferentialVoltage, &status::kDifferentialVoltage, "差分电压"},
    {StatusValue::In1PulseDuty, &status::kIn1PulseDuty, "IN1脉冲占空比"},
    {StatusValue::In1PulseFrequency, &status::kIn1PulseFrequency, "IN1脉冲频率"},
    {StatusValue::In2PulseDuty, &status::kIn2PulseDuty, "IN2脉冲占空比"},
    {StatusValue::In2PulseFrequency, &status::kIn2PulseFrequency, "IN2脉冲频率"},
    {StatusValue::MotorSpeed, &status::kMotorSpeed, "电机转速"},
    {StatusValue::Temperature, &status::kTemperature, "内部温度"},
};
static_assert(std::size(kValues) == kStatusValueCount);

}  // namespace

StatusWordMask fieldWordMask(const FieldSpec& field) {
    // A pair kind spans two words, a text field spans textWords words, and any other kind spans
    // one.
    const unsigned count = isPair(field.kind) ? 2 : field.kind == WordKind::Text ? field.textWords : 1;
    // The run of ones is shifted up to the field's first word, so a pair at word 4 gives 0b11 << 4
    // = 0x30.
    return ((StatusWordMask{1} << count) - 1) << field.word;
}

std::span<const StatusValueInfo> allStatusValues() { return kValues; }

const StatusValueInfo& statusValueInfo(StatusValue value) { return kValues[static_cast<std::size_t>(value)]; }

StatusValueSet StatusValueSet::all() {
    StatusValueSet set;
    for (const StatusValueInfo& info : kValues) set.add(info.value);
    return set;
}

// Counts the set bits, one per value contained.
std::size_t StatusValueSet::size() const { return static_cast<std::size_t>(std::popcount(m_bits)); }

StatusWordMask StatusValueSet::words() const {
    StatusWordMask mask = 0;
    for (const StatusValueInfo& info : kValues)
        if (contains(info.value)) mask |= fieldWordMask(*info.field);
    return mask;
}

bool StatusSample::has(StatusValue value) const {
    const StatusWordMask needed = fieldWordMask(*statusValueInfo(value).field);
    // Every word of the field must have been read, so a pair with only one half read counts as
    // missing.
    return (readWords & needed) == needed;
}

std::optional<double> StatusSample::value(StatusValue value) const {
    if (!has(value)) return std::nullopt;
    return fieldValue(*statusValueInfo(value).field, words.data());
}

SampleClock::SampleClock()
    : m_wallStart(std::chrono::system_clock::now()), m_steadyStart(std::chrono::steady_clock::now()) {}

std::chrono::system_clock::time_point SampleClock::now() const { return at(std::chrono::steady_clock::now()); }

std::chrono::system_clock::time_point SampleClock::at(std::chrono::steady_clock::time_point moment) const {
    // Adds the elapsed steady time to the wall time taken at construction. A moment 1.5 s after
    // the clock was built maps to that start time plus 1.5 s, whatever the system clock did in the
    // meantime.
    return m_wallStart + std::chrono::duration_cast<std::chrono::system_clock::duration>(moment - m_steadyStart);
}

}  // namespace driver
