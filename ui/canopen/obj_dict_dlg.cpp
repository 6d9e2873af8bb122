#include "ui/canopen/obj_dict_dlg.h"

#include "ui/common/data_exchange.h"
#include "ui_obj_dict_dlg.h"

CObjDictDlg::CObjDictDlg(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CObjDictDlg>()) {
    m_ui->setupUi(this);
    exchange(false);
}

CObjDictDlg::~CObjDictDlg() = default;

bool CObjDictDlg::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    return dx.ok();
}
