#include "ui/pages/signal_param_page.h"

#include "driver/register_map.h"
#include "ui/common/data_exchange.h"
#include "ui_signal_param_page.h"

CSignalParamPage::CSignalParamPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::CSignalParamPage>()) {
    m_ui->setupUi(this);
    // The maximum speed is a 32-bit pair stored as one host value.
    const driver::FieldSpec* maxSpeed = driver::kSignalParams.findField("max-speed");
    driver::wordsFromU32(3000, m_signalImage.data() + maxSpeed->word);
    exchange(false);
}

CSignalParamPage::~CSignalParamPage() = default;

bool CSignalParamPage::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    return dx.ok();
}
