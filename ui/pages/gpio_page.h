#pragma once
// The “GPIO调试” tab page: the analogue inputs AI1, AI2 (GPIO block A) and AI3 (GPIO block B)
// used as digital pins, each with a direction and a level button read from and written to the
// driver. A driver without AI3 answers block B with exception 2; the page then works with AI1
// and AI2 alone.
#include "ui/forms/group_form.h"

#include <QWidget>

#include <memory>

class QAbstractButton;

namespace Ui {
class CGpioPage;
}

namespace ui {
class DriverSession;
class LineButtons;
}  // namespace ui

class CGpioPage : public QWidget {
    Q_OBJECT

public:
    explicit CGpioPage(ui::DriverSession& session, QWidget* parent = nullptr);
    ~CGpioPage() override;

    // Shows the members in the controls (collect false) or takes the controls' contents into the
    // members (collect true); false when a field failed validation.
    bool exchange(bool collect);

public slots:
    // "读取": block A, then block B.
    void OnRead();
    // "写入": block B, then block A.
    void OnWrite();
    // A person's change of one button: its caption follows its state; nothing is sent.
    void OnToggleAi1Direction();
    void OnToggleAi2Direction();
    void OnToggleAi3Direction();
    void OnToggleAi1Level();
    void OnToggleAi2Level();
    void OnToggleAi3Level();

private:
    struct PinsWritten;

    void bindPins();
    void connectHandlers();
    void showWritten(const PinsWritten& written);
    void alignHeaderWithPins();
    void showDirectionCaption(QAbstractButton* button, int value);
    void showLevelCaption(QAbstractButton* button, int value);
    void showAllCaptions();

    ui::DriverSession& m_session;
    std::unique_ptr<Ui::CGpioPage> m_ui;
    ui::LineButtons* m_lineButtons;  // a child of the page

    // The button states, 1 for pressed (output, high).
    int m_ai1Dir = 0;
    int m_ai2Dir = 0;
    int m_ai1Level = 0;
    int m_ai2Level = 0;
    int m_ai3Dir = 0;
    int m_ai3Level = 0;

    // The blocks as last read, with their pins. The driver takes any non-zero direction word as an
    // output and any non-zero level word as high, so a pin is shown pressed for every non-zero
    // word; a pin still in the state it was shown in sends back the word it was shown from, so
    // that "写入" neither flips a pin nor rewrites a word such as 2 as 1.
    ui::GroupForm m_blockA;
    ui::GroupForm m_blockB;
};
