/*
 * Builds the line jobs of a page's group reads and write sequences: each run collects its
 * transfers into a Transfers value on the line thread, and lineJob hands that value to a show that
 * reports it on the page's thread. refreshFor copies the session's cached system block A while the
 * job is being built, so the speed-control mode used for the limit refresh is the one cached
 * before the job runs.
 */
#include "ui/session/group_jobs.h"

#include "ui/common/failure_message.h"
#include "ui/session/driver_session.h"

#include <QWidget>

#include <optional>

namespace ui {

namespace {

// The groups a job read or wrote, up to the first failure; the refresh of the set-point's range
// once all succeeded.
struct Transfers {
    std::vector<GroupRead> read;
    ModbusResult result = Success;
    // Set from the session's stop for a read, or from a refused commit for a write sequence; the
    // show then returns at once.
    bool ended = false;  // the session ended the job before it was through: nothing to show
    SpeedLimitRead limit;
};

std::optional<SystemBlockA> refreshFor(const DriverSession& session, AfterSuccess after) {
    // No copy is taken when no refresh follows, and the run then skips readSpeedLimit.
    if (after == AfterSuccess::Nothing) return std::nullopt;
    return session.shared().systemA;
}

}  // namespace

LineJob readGroupsJob(DriverSession& session, QWidget* page, std::vector<GroupToRead> groups, GroupsShown shown,
                      AfterSuccess after) {
    const std::optional<SystemBlockA> refresh = refreshFor(session, after);
    return lineJob<Transfers>(
        [groups = std::move(groups), refresh](LineAccess& line) {
            Transfers transfers;
            for (const GroupToRead& group : groups) {
                // The stop is checked before each group's transaction, so a stopped read ends
                // between groups and never midway through one.
                transfers.ended = line.stopRequested();
                if (transfers.ended) return transfers;
                transfers.read.push_back(readGroup(line, *group.group));
                // Only a required group's result can end the loop. Example: for groups A required,
                // B optional and C required, a failure 2 on B leaves result at Success, C is still
                // read, and shown gets all three reads with B's result 2.
                if (group.need == Need::Required) transfers.result = transfers.read.back().result;
                if (transfers.result != Success) return transfers;
            }
            // A stop after the last group skips only the refresh: ended stays false, so the reads
            // are still shown.
            if (refresh && !line.stopRequested()) transfers.limit = readSpeedLimit(line, *refresh);
            return transfers;
        },
        [&session, page, shown = std::move(shown)](const Transfers& transfers) {
            if (transfers.ended) return;
            if (transfers.result != Success) return showFailure(page, transfers.result);
            shown(transfers.read);
            session.applySpeedLimit(transfers.limit);
        });
}

LineJob writeGroupsJob(DriverSession& session, QWidget* page, std::vector<GroupWrite> writes, AfterSuccess after) {
    const std::optional<SystemBlockA> refresh = refreshFor(session, after);
    return lineJob<Transfers>(
        [writes = std::move(writes), refresh](LineAccess& line) {
            Transfers transfers;
            // Nothing has been written when the commit is refused, so the sequence ends with
            // nothing to show.
            transfers.ended = !line.control().commit();
            if (transfers.ended) return transfers;
            for (const GroupWrite& write : writes) {
                transfers.result = writeGroup(line, *write.group, write.words.data());
                if (transfers.result != Success) return transfers;
            }
            // No stop check here: once committed, the sequence runs through its refresh.
            if (refresh) transfers.limit = readSpeedLimit(line, *refresh);
            return transfers;
        },
        [&session, page](const Transfers& transfers) {
            if (transfers.ended) return;
            if (transfers.result == Success) session.applySpeedLimit(transfers.limit);
            // The result goes to showFailure even on Success.
            showFailure(page, transfers.result);
        });
}

}  // namespace ui
