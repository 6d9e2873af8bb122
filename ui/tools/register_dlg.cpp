#include "ui/tools/register_dlg.h"

#include "ui/common/data_exchange.h"
#include "ui_register_dlg.h"

CRegisterDlg::CRegisterDlg(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CRegisterDlg>()) {
    m_ui->setupUi(this);
    exchange(false);
}

CRegisterDlg::~CRegisterDlg() = default;

bool CRegisterDlg::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    return dx.ok();
}
