#include "ui/canopen/comm_param_page.h"

#include "ui/common/data_exchange.h"
#include "ui_comm_param_page.h"

CCommParamPage::CCommParamPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::CCommParamPage>()) {
    m_ui->setupUi(this);
    exchange(false);
}

CCommParamPage::~CCommParamPage() = default;

bool CCommParamPage::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    return dx.ok();
}
