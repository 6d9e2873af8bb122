#include "ui/common/update_queue.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace ui {

UpdateQueue::UpdateQueue(QWidget* window) : QObject(window) {}

UpdateQueue* UpdateQueue::of(const QWidget* window) {
    return window->findChild<UpdateQueue*>(QString(), Qt::FindDirectChildrenOnly);
}

void UpdateQueue::post(Update update) {
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        first = m_pending.empty();
        m_pending.push_back(std::move(update));
    }
    // One drain takes every update there is; a later one is scheduled by the next post after
    // the queue ran empty, or by the end of a hold.
    if (first) scheduleDrain();
}

void UpdateQueue::scheduleDrain() {
    QMetaObject::invokeMethod(this, &UpdateQueue::drain, Qt::QueuedConnection);
}

// The running update holds the queue: if it opens a message box, the event loop of the box finds
// the queue held and leaves the later updates for this loop to run once the update returned.
void UpdateQueue::drain() {
    if (m_holds > 0) return;
    const QPointer<UpdateQueue> alive(this);
    ++m_holds;
    for (;;) {
        Update update;
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.empty()) break;
            update = std::move(m_pending.front());
            m_pending.pop_front();
        }
        update();
        if (!alive) return;  // the update closed the window for good
    }
    --m_holds;  // nothing left: a post from now on schedules the next drain
}

void UpdateQueue::release() {
    if (--m_holds > 0) return;
    bool pending = false;
    {
        std::lock_guard lock(m_mutex);
        pending = !m_pending.empty();
    }
    if (pending) scheduleDrain();
}

UpdateQueue::Hold::Hold(UpdateQueue* queue) : m_queue(queue) { ++m_queue->m_holds; }

UpdateQueue::Hold::Hold(Hold&& other) noexcept : m_queue(other.m_queue) { other.m_queue = nullptr; }

UpdateQueue::Hold::~Hold() {
    if (m_queue) m_queue->release();
}

HeldUpdates::HeldUpdates(const QWidget* window) {
    for (const QWidget* widget = window; widget != nullptr; widget = widget->parentWidget())
        if (UpdateQueue* queue = UpdateQueue::of(widget)) m_holds.emplace_back(queue);
}

}  // namespace ui
