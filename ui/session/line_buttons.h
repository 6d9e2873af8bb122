#pragma once
// The buttons of a window that use the line. Each is enabled while no action of the window waits
// or runs, and while its own condition holds ("配置" only once a read has succeeded); so a
// window's buttons wait with its job, and the window's other fields stay usable.
#include <QObject>
#include <QPointer>

#include <vector>

class QAbstractButton;
class QWidget;

namespace ui {

class DriverSession;

class LineButtons : public QObject {
    Q_OBJECT

public:
    // A child of window, the owner of the actions.
    LineButtons(DriverSession& session, QWidget* window);

    void add(QAbstractButton* button, bool usable = true);
    // The button's own condition, besides the line.
    void setUsable(QAbstractButton* button, bool usable = true);

private:
    struct Entry {
        QPointer<QAbstractButton> button;
        bool usable;
    };
    void update();

    DriverSession& m_session;
    QWidget* m_window;
    std::vector<Entry> m_buttons;
};

}  // namespace ui
