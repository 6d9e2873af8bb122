#include "driver/pdo_records.h"

namespace driver::canopen {

std::string rowName(int row) {
    if (row == kSyncRow) return "SYNC";
    if (!isPdoRow(row)) return {};
    return (isTransmitRow(row) ? "TPDO" : "RPDO") + std::to_string(pdoNumber(row));
}

}  // namespace driver::canopen
