/*
 * Runs each editor job on a thread of its own with a fresh JobControl; start, the destructor and
 * abandonAndJoin all join before the control is replaced or dropped.
 */
#include "ui/canopen/sdo_worker.h"

#include "ui/main/demo_dlg.h"

namespace ui {

driver::canopen::SdoLink mainWindowLink() {
    CDemoDlg* main = g_pMainDlg.load();
    return {main->m_session.master(), main->m_session.slaveAddress()};
}

BusyGuard mainWindowBusy() { return BusyGuard(g_pMainDlg.load()->m_busy); }

void SdoWorker::start(BusyGuard busy, Job job) {
    join();
    m_control = std::make_unique<driver::canopen::JobControl>();
    m_thread = std::jthread([control = m_control.get(), busy = std::move(busy), job = std::move(job)]() mutable {
        // Moving the guard into a local ties the busy count's release to the job's return on this
        // thread.
        const BusyGuard held = std::move(busy);
        job(*control);
    });
}

bool SdoWorker::requestStop() { return !running() || m_control->requestStop(); }

void SdoWorker::join() {
    if (m_thread.joinable()) m_thread.join();
}

void SdoWorker::abandon() {
    if (m_control) m_control->abandon();
}

void SdoWorker::abandonAndJoin() {
    abandon();
    join();
}

}  // namespace ui
