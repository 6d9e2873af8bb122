#pragma once
// Whether a window's labels are the buddies of the fields they name, as a person using the
// keyboard or a screen reader needs them: the label's buddy is the field, the field's accessible
// name is the label's text (without the mnemonic marker), the label is the field's Label relation,
// the field takes the focus, and the label's mnemonic, where it has one, moves the focus there.
//
//   uitest::checkLabelBuddies(&window, {{"ratedCurrentLabel", "ratedCurrentEdit"}, ...});
//   QCOMPARE(uitest::unlabelledFields(&window), QStringList{});
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QWidget;

namespace uitest {

// Pairs of object names: a label and the field it names.
using LabelledFields = QList<QPair<QString, QString>>;

// One sentence for each thing wrong with the pairs; empty when all is well. Trying a mnemonic
// shows and activates the window.
QStringList labelBuddyProblems(QWidget* window, const LabelledFields& labelToField);
// Fails the running test with those sentences.
void checkLabelBuddies(QWidget* window, const LabelledFields& labelToField);

// The object names of the window's input fields (line edits, combo boxes, spin boxes, sliders,
// text edits) that no label has as its buddy, leaving out the subtrees in skip (a tab control
// whose pages are checked on their own) and the fields of other windows. Buttons and check boxes
// carry their own text and are not counted, nor are the unnamed parts Qt builds inside widgets.
QStringList unlabelledFields(QWidget* window, const QList<QWidget*>& skip = {});

}  // namespace uitest
