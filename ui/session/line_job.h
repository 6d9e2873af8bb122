#pragma once
// A job of the driver session: the transactions of one action, run on the line thread, and the
// showing of its outcome on the window's thread.
#include "driver/canopen_sequences.h"
#include "driver/line_thread.h"
#include "driver/modbus_master.h"

#include <functional>
#include <memory>
#include <utility>

namespace ui {

// What a job has on the line thread. It never touches a widget: what it has to show goes to the
// window's thread through post(), or through the outcome its LineJob shows.
class LineAccess {
public:
    using Poster = std::function<void(std::function<void()>)>;

    LineAccess(CModbusMaster& master, int address, driver::JobControl& control, Poster poster)
        : m_master(master), m_address(address), m_control(control), m_poster(std::move(poster)) {}

    CModbusMaster& master() const { return m_master; }
    // The slave address when the action began.
    int address() const { return m_address; }
    driver::canopen::SdoLink link() const { return {m_master, m_address}; }
    driver::JobControl& control() const { return m_control; }
    // The session asks the job to end: a read returns before its next transaction.
    bool stopRequested() const { return m_control.shouldEnd(); }

    // Runs update on the window's thread, after every update this job posted before it and before
    // the job's outcome.
    void post(std::function<void()> update) const { m_poster(std::move(update)); }

private:
    CModbusMaster& m_master;
    int m_address;
    driver::JobControl& m_control;
    Poster m_poster;
};

struct LineJob {
    std::function<void(LineAccess&)> run;  // on the line thread
    std::function<void()> show;            // on the window's thread, once run has returned
};

// A job whose run returns a value that its show takes. The value is handed over through the
// session's queue of steps, which orders the line thread's write before the window's read.
template <typename Result, typename Run, typename Show>
LineJob lineJob(Run run, Show show) {
    auto result = std::make_shared<Result>();
    return LineJob{[result, run = std::move(run)](LineAccess& line) mutable { *result = run(line); },
                   [result, show = std::move(show)]() mutable { show(std::move(*result)); }};
}

}  // namespace ui
