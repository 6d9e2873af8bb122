#pragma once
// The buttons of a window that use the line. Each is enabled while no action of the window waits
// or runs, and while its own condition holds ("配置" only once a read has succeeded); so a
// window's buttons wait with its job, and the window's other fields stay usable.
//
// Qt hands the focus of a button being disabled on to the next field of the window; leaving that
// field later would run its focus handler (a normalisation of its text) on no change of the
// person's. Here the focus stays with the window while the button is disabled, and goes back to
// the button when it is enabled again, unless the person has put it elsewhere meanwhile.
#include <QObject>
#include <QPointer>

#include <vector>

class QAbstractButton;
class QWidget;

namespace ui {

class DriverSession;

// One button, for windows that decide its state themselves.
void setLineButtonEnabled(QAbstractButton* button, bool enabled);

class LineButtons : public QObject {
    Q_OBJECT

public:
    // A child of window, the owner of the actions.
    LineButtons(DriverSession& session, QWidget* window);

    // A button added unusable waits for a read ("配置"), and waits for one again once a load has
    // replaced the driver's configuration (DriverSession::configurationReplaced).
    void add(QAbstractButton* button, bool usable = true);
    // The button's own condition, besides the line.
    void setUsable(QAbstractButton* button, bool usable = true);

private:
    struct Entry {
        QPointer<QAbstractButton> button;
        bool usable;
        bool needsRead;
    };
    void update();

    DriverSession& m_session;
    QWidget* m_window;
    std::vector<Entry> m_buttons;
};

}  // namespace ui
