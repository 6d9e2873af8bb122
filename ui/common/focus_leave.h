#pragma once
// Runs a field's handler whenever the focus leaves the field, however it leaves (Tab, a click
// elsewhere, another window made active), and when Enter ends the edit. Qt's editingFinished is
// not sent for a field left without an edit since it was last sent, so a field passed through
// without typing would keep a text that the handler has to derive anew (a hexadecimal value read
// for another width, say).
//
// An object of the window: destroyed with the window's members, before the dialog hides itself
// in its own destructor, so that no handler runs on a window half torn down.
#include <QObject>

#include <functional>
#include <map>

class QLineEdit;

namespace ui {

class FocusLeaveHandlers final : public QObject {
    Q_OBJECT

public:
    FocusLeaveHandlers() = default;

    void add(QLineEdit* field, std::function<void()> handler);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::map<QObject*, std::function<void()>> m_handlers;
};

}  // namespace ui
