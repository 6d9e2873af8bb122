/*
 * Checks pairs of labels and fields named by object name: each pair must exist, the label's buddy
 * must be the field, the field's accessible name and Label relation must come from the label, and
 * the field and its focus proxy must take focus, which the label's mnemonic, if any, must deliver.
 * labelBuddyProblems gathers one sentence per fault rather than stopping at the first, and
 * checkLabelBuddies compares that list with an empty one so that the test output shows every
 * sentence. Trying a mnemonic shows and activates the window and clears the target's focus first.
 * unlabelledFields works the other way round: it lists input fields that no label names.
 */
#include "support/label_buddies.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <QtTest>

namespace uitest {
namespace {

// What a person reads: a single '&' marks the mnemonic and is not shown, "&&" shows one '&'.
QString withoutMnemonicMarker(const QString& text) {
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the marker and keeps the character after it: "Ra&ted" becomes "Rated" and "&&Save"
        // becomes "&Save"; an '&' at the very end has nothing after it and is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

// The widget that takes the focus given to this one.
QWidget* focusTarget(QWidget* widget) {
    while (widget->focusProxy() != nullptr) widget = widget->focusProxy();
    // The last widget of the proxy chain is the one QApplication::focusWidget() reports, so the
    // mnemonic check compares with it and not with the field.
    return widget;
}

bool isInputField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QAbstractSlider*>(widget) ||
           qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

bool isLabelledBy(QAccessibleInterface* field, const QLabel* label) {
    for (const auto& [other, relation] : field->relations(QAccessible::Label))
        if (other != nullptr && other->object() == label) return true;
    return false;
}

// The accessible name and relation a screen reader takes the field's label from.
void checkAccessibleName(const QLabel* label, QWidget* field, QStringList& problems) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    // Without an interface neither the name nor the relation can be read, so both checks are
    // skipped.
    if (accessible == nullptr) {
        problems << QStringLiteral("%1 has no accessible interface").arg(field->objectName());
        return;
    }
    const QString expected = withoutMnemonicMarker(label->text());
    // On Linux Qt names a combo box by its current item and gives its label by the relation only.
    const QString name = accessible->text(QAccessible::Name);
    if (!qobject_cast<QComboBox*>(field) && name != expected)
        problems << QStringLiteral("%1 is read out as \"%2\", not as its label \"%3\"")
                        .arg(field->objectName(), name, expected);
    // The relation is checked for combo boxes too, since on Linux it is their only tie to the
    // label.
    if (!isLabelledBy(accessible, label))
        problems << QStringLiteral("%1 is not labelled by %2 for assistive technology")
                        .arg(field->objectName(), label->objectName());
}

// QLabel gives the focus to its buddy only when the buddy itself accepts focus.
void checkFocus(QWidget* window, QLabel* label, QWidget* field, QStringList& problems) {
    QWidget* target = focusTarget(field);
    // Both the field and its final proxy are tested, because either one refusing focus stops the
    // label from handing it on.
    if (field->focusPolicy() == Qt::NoFocus || target->focusPolicy() == Qt::NoFocus) {
        problems << QStringLiteral("%1 takes no focus from its label %2").arg(field->objectName(), label->objectName());
        return;
    }
    const QKeySequence mnemonic = QKeySequence::mnemonic(label->text());
    // A label without a mnemonic is only checked for its focus policy.
    if (mnemonic.isEmpty()) return;
    if (!window->isVisible()) window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window) || !label->isVisible()) {
        problems << QStringLiteral("the mnemonic of %1 cannot be tried: it is not shown").arg(label->objectName());
        return;
    }
    // Removing the focus first means a focus found on the target afterwards can only have come
    // from the key sequence.
    target->clearFocus();
    QTest::keySequence(window, mnemonic);
    if (QApplication::focusWidget() != target)
        problems << QStringLiteral("%1 of %2 does not move the focus to %3")
                        .arg(mnemonic.toString(), label->objectName(), field->objectName());
}

}  // namespace

QStringList labelBuddyProblems(QWidget* window, const LabelledFields& labelToField) {
    QStringList problems;
    for (const auto& [labelName, fieldName] : labelToField) {
        auto* label = window->findChild<QLabel*>(labelName);
        auto* field = window->findChild<QWidget*>(fieldName);
        // When both are missing only the label's name is reported.
        if (label == nullptr || field == nullptr) {
            problems << QStringLiteral("no %1").arg(label == nullptr ? labelName : fieldName);
            continue;
        }
        // A wrong buddy ends the pair's checks, as the name and focus tests would then be about
        // the wrong widget.
        if (label->buddy() != field) {
            const QString buddy = label->buddy() != nullptr ? label->buddy()->objectName() : QStringLiteral("none");
            problems << QStringLiteral("the buddy of %1 is %2, not %3").arg(labelName, buddy, fieldName);
            continue;
        }
        checkAccessibleName(label, field, problems);
        checkFocus(window, label, field, problems);
    }
    return problems;
}

void checkLabelBuddies(QWidget* window, const LabelledFields& labelToField) {
    // QCOMPARE returns from this function on failure, so the calling test goes on unless it checks
    // for the failure itself.
    QCOMPARE(labelBuddyProblems(window, labelToField), QStringList{});
}

QStringList unlabelledFields(QWidget* window, const QList<QWidget*>& skip) {
    QList<QWidget*> named;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() != nullptr) named << label->buddy() << focusTarget(label->buddy());
    auto skipped = [&skip](const QWidget* widget) {
        for (const QWidget* subtree : skip)
            if (subtree == widget || subtree->isAncestorOf(widget)) return true;
        return false;
    };
    QStringList fields;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        // Fields that belong to a child dialog of the window are left to that dialog's own check.
        if (widget->window() != window || !isInputField(widget) || skipped(widget)) continue;
        if (!named.contains(widget)) fields << name;
    }
    return fields;
}

}  // namespace uitest
