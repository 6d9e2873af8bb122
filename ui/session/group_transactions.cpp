/*
 * Runs one register group's read or write through the job's master at the job's slave address.
 */
#include "ui/session/group_transactions.h"

namespace ui {

GroupRead readGroup(const LineAccess& line, const driver::RegisterGroup& group) {
    // GroupRead's words start zeroed, so words the group does not transfer stay 0.
    GroupRead read;
    read.result = line.master().readGroup(line.address(), group, read.words.data());
    return read;
}

ModbusResult writeGroup(const LineAccess& line, const driver::RegisterGroup& group, const std::uint16_t* words) {
    return line.master().writeGroup(line.address(), group, words);
}

}  // namespace ui
