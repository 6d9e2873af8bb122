/*
 * Builds the About dialog's widgets from its generated form.
 */
#include "ui/main/about_dlg.h"

#include "ui_about_dlg.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CAboutDlg>()) {
    m_ui->setupUi(this);
}

// Defined here, where Ui::CAboutDlg is complete, so unique_ptr can destroy it.
CAboutDlg::~CAboutDlg() = default;
