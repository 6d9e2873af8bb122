#pragma once
// Holds the thread of a transaction right after the first request that matches, until the test
// releases it: a worker stopped at a known point of its sequence, for as long as the test needs,
// whatever the speed of the machine.
#include "ui/main/demo_dlg.h"

#include <QPointer>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace uitest {

using RequestMatch = std::function<bool(const std::vector<std::uint8_t>& request)>;

// The SDO command a request frame puts into the tunnel (function 16 at 0x0200), if it is one.
std::optional<std::uint8_t> sdoCommandOf(const std::vector<std::uint8_t>& request);
bool isSdoUpload(const std::vector<std::uint8_t>& request);
bool isSdoDownload(const std::vector<std::uint8_t>& request);

class LineGate {
public:
    // Watches the transactions of the window's master from now on.
    LineGate(CDemoDlg& dialog, RequestMatch match);
    ~LineGate();  // releases the thread and stops watching
    LineGate(const LineGate&) = delete;
    LineGate& operator=(const LineGate&) = delete;

    // Runs the event loop until a thread is held; false if none came within the time.
    bool waitHeld(int timeoutMs);
    void release();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        RequestMatch match;
        bool matched = false;
        bool held = false;
        bool released = false;
    };
    std::shared_ptr<State> m_state;
    QPointer<CDemoDlg> m_dialog;
};

}  // namespace uitest
