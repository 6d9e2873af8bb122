/*
 * Builds the two configuration dialogs. ConfigProgressDlg shows a step text and a bar that
 * showStep sets. Its 取消 button, Esc and the close box never close it: each only emits
 * cancelRequested, and only while 取消 is offered. ConfigDifferencesDlg takes both difference lists
 * at construction and shows one of them in its table. In Confirm mode a check box chooses the
 * list: each toggle refills the table and the count text. In Result mode there is no box, and the
 * count text tells whether the read-back matched.
 */
#include "ui/tools/config_dialogs.h"

#include "ui/common/display_text.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace ui {

ConfigProgressDlg::ConfigProgressDlg(QWidget* parent)
    : QDialog(parent),
      m_step(new QLabel(this)),
      m_bar(new QProgressBar(this)),
      m_cancel(new QPushButton(QStringLiteral("取消"), this)) {
    setObjectName(QStringLiteral("configProgressDlg"));
    m_step->setObjectName(QStringLiteral("configProgressStep"));
    m_bar->setObjectName(QStringLiteral("configProgressBar"));
    m_cancel->setObjectName(QStringLiteral("configProgressCancel"));
    m_step->setMinimumWidth(320);
    // A 0..1 range at 0 shows an empty bar until the first showStep sets the real total.
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    m_step->setBuddy(m_bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_step);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    // A click only emits cancelRequested and the dialog stays open; the code that runs the job
    // decides when to close it.
    connect(m_cancel, &QPushButton::clicked, this, &ConfigProgressDlg::cancelRequested);
    setWindowModality(Qt::WindowModal);
}

void ConfigProgressDlg::showStep(const QString& doing, const QString& item, std::size_t done, std::size_t total) {
    // done counts finished steps, so the text names the step in progress. For example, done 2 and
    // total 19 read 第 3 步，共 19 步 while the bar stands at 2 of 19.
    m_step->setText(QStringLiteral("%1：%2\n第 %3 步，共 %4 步").arg(doing, item).arg(done + 1).arg(total));
    // A total of 0 gives a 0..0 range, which QProgressBar shows as a busy indicator instead of a
    // fraction.
    m_bar->setRange(0, static_cast<int>(total));
    m_bar->setValue(static_cast<int>(done));
}

// Hiding the button also turns off Esc and the close box, because reject checks its visibility.
void ConfigProgressDlg::setCancellable(bool cancellable) { m_cancel->setVisible(cancellable); }

void ConfigProgressDlg::reject() {
    // QDialog::reject is never called, so Esc and the close box cannot close the dialog. While 取消
    // is hidden or disabled they do nothing.
    if (m_cancel->isVisible() && m_cancel->isEnabled()) emit cancelRequested();
}

ConfigDifferencesDlg::ConfigDifferencesDlg(QWidget* parent, Mode mode,
                                           std::vector<driver::configuration::Difference> withoutLink,
                                           std::vector<driver::configuration::Difference> withLink,
                                           const QString& note)
    : QDialog(parent),
      m_mode(mode),
      m_withoutLink(std::move(withoutLink)),
      m_withLink(std::move(withLink)),
      m_count(new QLabel(this)),
      m_table(new QTableWidget(0, 3, this)),
      m_accept(new QPushButton(mode == Mode::Confirm ? QStringLiteral("写入") : QStringLiteral("存储"), this)),
      m_close(new QPushButton(mode == Mode::Confirm ? QStringLiteral("取消") : QStringLiteral("关闭"), this)) {
    setObjectName(QStringLiteral("configDifferencesDlg"));
    setWindowTitle(QStringLiteral("载入配置"));
    m_count->setObjectName(QStringLiteral("configDifferenceCount"));
    m_table->setObjectName(QStringLiteral("configDifferenceTable"));
    m_accept->setObjectName(QStringLiteral("configDifferenceAccept"));
    m_close->setObjectName(QStringLiteral("configDifferenceClose"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("驱动器"), QStringLiteral("文件")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setMinimumSize(520, 260);
    m_count->setBuddy(m_table);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_count);
    layout->addWidget(m_table);
    if (!note.isEmpty()) {
        auto* noteLabel = new QLabel(note, this);
        noteLabel->setObjectName(QStringLiteral("configDifferenceNote"));
        noteLabel->setWordWrap(true);
        layout->addWidget(noteLabel);
    }
    // Only Confirm mode creates the box. In Result mode m_linkCheck stays null, withLink is false,
    // and the table shows the withoutLink list.
    if (mode == Mode::Confirm) {
        m_linkCheck = new QCheckBox(QStringLiteral("同时写入文件中的RS-485地址、波特率、校验和CAN节点号（最后写入）"), this);
        m_linkCheck->setObjectName(QStringLiteral("configWithLinkCheck"));
        layout->addWidget(m_linkCheck);
        // toggled follows the box whoever changes it: a click, the keyboard, assistive technology.
        connect(m_linkCheck, &QCheckBox::toggled, this, &ConfigDifferencesDlg::fill);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_accept);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_accept, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // The default is 取消 or 关闭, so Enter answers the dialog without writing or storing.
    m_close->setDefault(true);
    setWindowModality(Qt::WindowModal);
    // Fills the table once here; in Confirm mode it is refilled on each toggle of the box.
    fill();
}

void ConfigDifferencesDlg::refuseLink(const QString& reason) {
    // In Result mode there is no box to refuse.
    if (m_linkCheck == nullptr) return;
    // Clearing a checked box emits toggled, so fill switches the table back to the withoutLink
    // list before the box is disabled.
    m_linkCheck->setChecked(false);
    m_linkCheck->setEnabled(false);
    m_linkCheck->setToolTip(reason);
}

bool ConfigDifferencesDlg::withLink() const { return m_linkCheck != nullptr && m_linkCheck->isChecked(); }

std::size_t ConfigDifferencesDlg::shownCount() const { return withLink() ? m_withLink.size() : m_withoutLink.size(); }

void ConfigDifferencesDlg::fill() {
    const auto& shown = withLink() ? m_withLink : m_withoutLink;
    // The row count follows the chosen list, and every cell of each row is set anew, so no row
    // from the other list stays behind.
    m_table->setRowCount(static_cast<int>(shown.size()));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto row = static_cast<int>(i);
        // Columns: the item's name, then the driver's value (actual), then the file's value
        // (expected).
        m_table->setItem(row, 0, new QTableWidgetItem(toDisplayText(shown[i].name)));
        m_table->setItem(row, 1, new QTableWidgetItem(toDisplayText(shown[i].actual)));
        m_table->setItem(row, 2, new QTableWidgetItem(toDisplayText(shown[i].expected)));
    }
    // Confirm mode reports the count even when it is 0. Result mode tells an empty list (the
    // read-back matches the file) apart from differences that remain.
    if (m_mode == Mode::Confirm)
        m_count->setText(QStringLiteral("驱动器与文件有 %1 处不同；确认后写入：").arg(shown.size()));
    else if (shown.empty())
        m_count->setText(QStringLiteral("已写入，读回的值与文件一致。"));
    else
        m_count->setText(QStringLiteral("已写入，读回后仍有 %1 处不同：").arg(shown.size()));
}

}  // namespace ui
