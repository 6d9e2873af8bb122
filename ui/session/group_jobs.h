#pragma once
// A page's transactions on its register groups, inside jobs of the driver session, and how a
// page reports their result.
#include "driver/register_map.h"
#include "modbus/modbus_result.h"
#include "ui/session/group_transactions.h"
#include "ui/session/group_words.h"
#include "ui/session/line_job.h"

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace ui {

class DriverSession;

// What follows a successful transaction of the group in the same job: the system, signal and
// motion blocks bound the set-point, whose limit is read again for the speed-control mode the
// session's cache holds when the action begins.
enum class AfterSuccess { Nothing, RefreshSpeedLimit };

// "读取" of groups in the order given. A required group is read only after every group before it
// was read; its failure is shown as its result text, and nothing else happens. An optional
// group's failure is the page's to judge: once every required group succeeded, shown gets every
// read, optional ones with their result, on the page's thread.
enum class Need { Required, Optional };
struct GroupToRead {
    const driver::RegisterGroup* group;
    Need need = Need::Required;
};
using GroupsShown = std::function<void(const std::vector<GroupRead>&)>;
LineJob readGroupsJob(DriverSession& session, QWidget* page, std::vector<GroupToRead> groups, GroupsShown shown,
                      AfterSuccess after = AfterSuccess::Nothing);

// "配置" of groups as a write sequence: each is written only after the one before it succeeded,
// and the last result is always shown ("操作成功" on success).
struct GroupWrite {
    const driver::RegisterGroup* group;
    GroupWords words;
};
LineJob writeGroupsJob(DriverSession& session, QWidget* page, std::vector<GroupWrite> writes,
                       AfterSuccess after = AfterSuccess::Nothing);

}  // namespace ui
