#pragma once
// Typing into a window's fields as a person does: the field takes the focus, its text is replaced
// key by key, and the focus moves on (which is when a window reads what was typed), or stays.
#include <QLineEdit>
#include <QString>
#include <QtTest>

namespace uitest {

// Makes the window the active one, as a click on it does. (qWaitForWindowActive does not tell:
// a dialog counts as active while its parent window is.)
inline bool activate(QWidget* window) {
    if (window->isActiveWindow()) return true;
    window->activateWindow();
    return QTest::qWaitFor([window] { return window->isActiveWindow(); });
}

// Replaces the field's text by typing, in its window made the active one; the focus stays in the
// field. False if the field did not get the focus.
inline bool typeInto(QLineEdit* field, const QString& text) {
    if (!activate(field->window())) return false;
    field->setFocus(Qt::TabFocusReason);
    if (!field->hasFocus()) return false;
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    return true;
}

// How a person moves the focus into a field and out of it again.
enum class Pass { Keyboard, Mouse };

// Gives the field the focus and takes it away again without typing: by Tab into it and Tab out,
// or by a click into it and a click into `next` (a field that takes the focus on a click). False
// if the field did not get the focus or did not lose it.
inline bool passThrough(QLineEdit* field, Pass way, QWidget* next) {
    if (!activate(field->window())) return false;
    if (way == Pass::Keyboard) {
        field->setFocus(Qt::TabFocusReason);
        if (!field->hasFocus()) return false;
        QTest::keyClick(field, Qt::Key_Tab);
    } else {
        QTest::mouseClick(field, Qt::LeftButton);
        if (!field->hasFocus()) return false;
        QTest::mouseClick(next, Qt::LeftButton);
    }
    return !field->hasFocus();
}

// Types the text and then moves the focus to `next` (a button, so that no other field's
// focus handler runs).
inline bool typeAndLeave(QLineEdit* field, const QString& text, QWidget* next) {
    if (!typeInto(field, text)) return false;
    next->setFocus(Qt::TabFocusReason);
    return next->hasFocus();
}

}  // namespace uitest
