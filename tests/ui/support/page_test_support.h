#pragma once
// Helpers of the parameter-page tests: register values of a field in the simulated driver, the
// write requests the driver received, and a person retyping a field.
#include "driver/field_spec.h"
#include "driver/register_map.h"
#include "sim/simulated_driver.h"
#include "support/main_window_fixture.h"

#include <QLineEdit>
#include <QStringList>
#include <QtTest>

#include <cstdint>
#include <cstring>
#include <vector>

namespace uitest {

using Words = std::vector<std::uint16_t>;

inline std::uint16_t fieldRegister(const driver::RegisterGroup& group, const driver::FieldSpec& field) {
    return static_cast<std::uint16_t>(group.start + field.word);
}

// A 16-bit field's register, or both registers of a 32-bit one (high half first, as the driver
// keeps them).
inline void setField(sim::SimulatedDriver& sim, const driver::RegisterGroup& group, const driver::FieldSpec& field,
                     std::uint32_t raw) {
    const std::uint16_t reg = fieldRegister(group, field);
    if (!driver::isPair(field.kind)) {
        sim.setHoldingRegister(reg, static_cast<std::uint16_t>(raw));
        return;
    }
    sim.setHoldingRegister(reg, static_cast<std::uint16_t>(raw >> 16));
    sim.setHoldingRegister(static_cast<std::uint16_t>(reg + 1), static_cast<std::uint16_t>(raw));
}

inline std::uint32_t floatBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline void setFloatField(sim::SimulatedDriver& sim, const driver::RegisterGroup& group, const driver::FieldSpec& field,
                          float value) {
    setField(sim, group, field, floatBits(value));
}

// A PID block as the registers hold it: Kp, Ki, Kd as floats and Td, each high half first.
inline Words pidWords(float kp, float ki, float kd, std::int32_t td) {
    Words words;
    for (std::uint32_t raw : {floatBits(kp), floatBits(ki), floatBits(kd), static_cast<std::uint32_t>(td)}) {
        words.push_back(static_cast<std::uint16_t>(raw >> 16));
        words.push_back(static_cast<std::uint16_t>(raw));
    }
    return words;
}

// The registers [start, start + count) as the driver holds them.
inline Words registers(const sim::SimulatedDriver& sim, std::uint16_t start, std::uint16_t count) {
    Words words;
    for (std::uint16_t i = 0; i < count; ++i)
        words.push_back(sim.holdingRegister(static_cast<std::uint16_t>(start + i)));
    return words;
}

inline Words groupRegisters(const sim::SimulatedDriver& sim, const driver::RegisterGroup& group) {
    return registers(sim, group.start, group.count);
}

// A request as the driver received it: function 03 (count words asked for) or 16 (the words).
struct Request {
    std::uint8_t function = 0;
    std::uint16_t start = 0;
    std::uint16_t count = 0;
    Words words;

    bool operator==(const Request&) const = default;
};

inline Request readRequest(std::uint16_t start, std::uint16_t count) { return {0x03, start, count, {}}; }
inline Request writeRequest(std::uint16_t start, const Words& words) {
    return {0x10, start, static_cast<std::uint16_t>(words.size()), words};
}

inline std::vector<Request> requestsReceived(const MainWindowFixture& fixture) {
    std::vector<Request> requests;
    for (const Frame& frame : fixture.framesReceived()) {
        if (frame.size() < 8) continue;
        Request request;
        request.function = frame[1];
        request.start = static_cast<std::uint16_t>(frame[2] << 8 | frame[3]);
        request.count = static_cast<std::uint16_t>(frame[4] << 8 | frame[5]);
        if (request.function == 0x10)
            for (std::size_t i = 0; i < request.count && 8 + 2 * i < frame.size(); ++i)
                request.words.push_back(static_cast<std::uint16_t>(frame[7 + 2 * i] << 8 | frame[8 + 2 * i]));
        requests.push_back(request);
    }
    return requests;
}

// The transactions of a group, in order: one for the whole group, or one per range the group is
// carried in (the system block A: 0x0080..0x0089, then 0x008F).
inline std::vector<driver::WordRange> groupTransfers(const driver::RegisterGroup& group) {
    if (group.transfers.empty()) return {driver::WordRange{0, group.count}};
    return {group.transfers.begin(), group.transfers.end()};
}

inline std::vector<Request> groupReadRequests(const driver::RegisterGroup& group) {
    std::vector<Request> requests;
    for (const driver::WordRange& range : groupTransfers(group))
        requests.push_back(readRequest(static_cast<std::uint16_t>(group.start + range.first), range.count));
    return requests;
}

// The writes of a group that send back what the driver holds now.
inline std::vector<Request> groupWriteRequests(const sim::SimulatedDriver& sim, const driver::RegisterGroup& group) {
    std::vector<Request> requests;
    for (const driver::WordRange& range : groupTransfers(group)) {
        const auto start = static_cast<std::uint16_t>(group.start + range.first);
        requests.push_back(writeRequest(start, registers(sim, start, range.count)));
    }
    return requests;
}

// One line per request, so that QCOMPARE shows where two lists differ.
inline QString describe(const Request& request) {
    QString text = QStringLiteral("fc%1 0x%2 n%3")
                       .arg(request.function)
                       .arg(request.start, 4, 16, QLatin1Char('0'))
                       .arg(request.count);
    for (std::uint16_t word : request.words) text += QStringLiteral(" %1").arg(word, 4, 16, QLatin1Char('0'));
    return text;
}

inline QStringList describe(const std::vector<Request>& requests) {
    QStringList lines;
    for (const Request& request : requests) lines << describe(request);
    return lines;
}

// A person replaces the field's text by typing.
inline void retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

}  // namespace uitest
