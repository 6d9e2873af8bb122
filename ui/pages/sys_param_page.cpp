#include "ui/pages/sys_param_page.h"

#include "ui/common/data_exchange.h"
#include "ui_sys_param_page.h"

CSysParamPage::CSysParamPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::CSysParamPage>()) {
    m_ui->setupUi(this);
    exchange(false);
}

CSysParamPage::~CSysParamPage() = default;

bool CSysParamPage::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    return dx.ok();
}
