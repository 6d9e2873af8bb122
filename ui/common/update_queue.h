#pragma once
// How work done on other threads reaches a window: each report is an update, a function run on
// the window's thread, in the order the reports were posted. A window behaves as if the work had
// been done on its own thread, blocked while it ran: when an update shows a message box, the
// updates posted after it wait until the box is closed, and so they do while any message box of
// the window is up. (A message box runs an event loop of its own, which would otherwise apply
// them behind the box.)
//
// The queue is a child of its window: it goes with the window, and nothing posted to it runs
// after that. A thread may post to it as long as it is joined before the window is destroyed.
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

class QWidget;

namespace ui {

class UpdateQueue final : public QObject {
    Q_OBJECT

public:
    using Update = std::function<void()>;

    explicit UpdateQueue(QWidget* window);

    // From any thread.
    void post(Update update);

    // The queue of the window itself (not of a window inside it), or null.
    static UpdateQueue* of(const QWidget* window);

    // While a hold lives, no update of the queue runs (window's thread only).
    class Hold {
    public:
        explicit Hold(UpdateQueue* queue);
        ~Hold();
        Hold(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Hold& operator=(Hold&&) = delete;

    private:
        QPointer<UpdateQueue> m_queue;
    };

private:
    void scheduleDrain();
    void drain();
    void release();

    std::mutex m_mutex;
    std::deque<Update> m_pending;  // guarded by m_mutex
    int m_holds = 0;               // the window's thread only; an update running counts as one
};

// The updates of a window and of every window that contains it, held while a message box of that
// window is shown.
class HeldUpdates {
public:
    explicit HeldUpdates(const QWidget* window);

private:
    std::vector<UpdateQueue::Hold> m_holds;
};

// Hands an update to the window's thread through its queue, after every update posted before
// it. The window drops it when it has moved on to another job since (generation is the job's).
template <typename Window, typename Update>
void postUpdate(Window* window, std::uint64_t generation, Update update) {
    window->updateQueue()->post([window, generation, update = std::move(update)]() mutable {
        if (window->jobGeneration() == generation) update();
    });
}

}  // namespace ui
