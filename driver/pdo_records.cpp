/*
 * Fills a PdoRecord from one communication entry and names the list rows, using the row constants
 * of the header.
 */
#include "driver/pdo_records.h"

namespace driver {

void setCommEntry(PdoRecord& record, std::uint8_t subindex, std::uint32_t value) {
    switch (subindex) {
    case canopen::comm_sub::kCobId: record.cobId = value; break;
    // The casts keep the low 8 or 16 bits, which are the widths these entries are written with.
    case canopen::comm_sub::kTransmissionType: record.transmissionType = static_cast<std::uint8_t>(value); break;
    case canopen::comm_sub::kInhibitTime: record.inhibitTime = static_cast<std::uint16_t>(value); break;
    case canopen::comm_sub::kEventTime: record.eventTime = static_cast<std::uint16_t>(value); break;
    default: break;
    }
}

}  // namespace driver

namespace driver::canopen {

std::string rowName(int row) {
    if (row == kSyncRow) return "SYNC";
    // Rows outside 0..7 other than SYNC get an empty name; row 5 is a transmit row with pdoNumber
    // 2, so it gives "TPDO2".
    if (!isPdoRow(row)) return {};
    return (isTransmitRow(row) ? "TPDO" : "RPDO") + std::to_string(pdoNumber(row));
}

}  // namespace driver::canopen
