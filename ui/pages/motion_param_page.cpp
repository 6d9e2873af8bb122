#include "ui/pages/motion_param_page.h"

#include "ui/common/data_exchange.h"
#include "ui_motion_param_page.h"

CMotionParamPage::CMotionParamPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::CMotionParamPage>()) {
    m_ui->setupUi(this);
    exchange(false);
}

CMotionParamPage::~CMotionParamPage() = default;

bool CMotionParamPage::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    return dx.ok();
}
