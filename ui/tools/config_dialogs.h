#pragma once
// The dialogs of "载入配置" and "导出配置": the progress of a configuration being read or written,
// and the differences between a file and the driver (before a load, to confirm it, and after it,
// what the read-back still shows).
#include "driver/configuration_diff.h"

#include <QDialog>

#include <cstddef>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace ui {

// Step and total, the part being read or written, and 取消 while the run may still be stopped.
class ConfigProgressDlg : public QDialog {
    Q_OBJECT

public:
    explicit ConfigProgressDlg(QWidget* parent);

    // "正在读取" / "正在写入" / "正在读回" and the part, "第 3 步，共 19 步".
    void showStep(const QString& doing, const QString& item, std::size_t done, std::size_t total);
    // Once the first write is sent the run goes to its end: 取消 is no longer offered.
    void setCancellable(bool cancellable);

    QLabel* stepLabel() const { return m_step; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void cancelRequested();

protected:
    // Esc and the close box ask for the same as 取消, and only while it is offered.
    void reject() override;

private:
    QLabel* m_step;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
};

// 项目 / 驱动器 / 文件, with the count above. Before a load it asks whether to write (with a
// check box that also takes the link settings from the file); after it, it shows what remains
// and offers the store command.
class ConfigDifferencesDlg : public QDialog {
    Q_OBJECT

public:
    enum class Mode { Confirm, Result };

    // Confirm: `withoutLink` is what a load changes keeping the driver's link settings,
    // `withLink` what it changes taking them from the file (the check box chooses).
    ConfigDifferencesDlg(QWidget* parent, Mode mode, std::vector<driver::configuration::Difference> withoutLink,
                         std::vector<driver::configuration::Difference> withLink, const QString& note);

    // The file brings no link settings: the check box is cleared and disabled, its tool tip says
    // why.
    void refuseLink(const QString& reason);
    bool withLink() const;
    std::size_t shownCount() const;

    QTableWidget* table() const { return m_table; }
    QCheckBox* linkCheck() const { return m_linkCheck; }
    QPushButton* acceptButton() const { return m_accept; }
    QPushButton* closeButton() const { return m_close; }

private:
    void fill();

    Mode m_mode;
    std::vector<driver::configuration::Difference> m_withoutLink;
    std::vector<driver::configuration::Difference> m_withLink;
    QLabel* m_count;
    QTableWidget* m_table;
    QCheckBox* m_linkCheck = nullptr;
    QPushButton* m_accept;
    QPushButton* m_close;
};

}  // namespace ui
