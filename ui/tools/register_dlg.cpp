#include "ui/tools/register_dlg.h"

#include "driver/raw_value_text.h"
#include "ui/common/data_exchange.h"
#include "ui/common/enter_key.h"
#include "ui/common/failure_message.h"
#include "ui/session/line_buttons.h"
#include "ui/common/message_box.h"
#include "ui_register_dlg.h"

#include <QLayout>

using driver::RegisterDataType;

namespace {

constexpr int kWriteAddressChars = 4;
constexpr int kValueChars = 8;

std::string utf8(const QString& text) { return text.toStdString(); }
QString shown(const std::string& text) { return QString::fromStdString(text); }

std::uint16_t addressFrom(std::uint32_t parsed) { return static_cast<std::uint16_t>(driver::lowBits(parsed, 16)); }

// A value as the registers hold it: the register at the start address first, each high byte first.
std::uint32_t valueFromWire(const std::uint8_t* bytes, RegisterDataType type) {
    const std::uint32_t first = static_cast<std::uint32_t>(bytes[0] << 8 | bytes[1]);
    if (type == RegisterDataType::Short) return first;
    return first << 16 | static_cast<std::uint32_t>(bytes[2] << 8 | bytes[3]);
}

}  // namespace

CRegisterDlg::CRegisterDlg(ui::DriverSession& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_ui(std::make_unique<Ui::CRegisterDlg>()) {
    m_ui->setupUi(this);
    ui::keepEnterInFields(this);
    // The size the layout fixes, now: the main window centres the window by it before its first showing.
    ensurePolished();
    layout()->activate();
    exchange(false);
    connectHandlers();
}

// A QDialog hides itself in its own destructor, after m_ui is gone; a field being edited then
// loses the focus and would run its handler on a window already torn down.
CRegisterDlg::~CRegisterDlg() {
    for (QWidget* control : findChildren<QWidget*>()) control->disconnect(this);
}

bool CRegisterDlg::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    dx.text(m_ui->writeAddressEdit, m_writeAddressText, kWriteAddressChars);
    dx.text(m_ui->writeValueEdit, m_writeValueText, kValueChars);
    dx.text(m_ui->writeDecimalEdit, m_writeDecimalText);
    dx.comboIndex(m_ui->writeTypeCombo, m_writeType);
    dx.text(m_ui->readAddressEdit, m_readAddressText);
    dx.text(m_ui->readValueEdit, m_readValueText, kValueChars);
    dx.text(m_ui->readDecimalEdit, m_readDecimalText);
    dx.comboIndex(m_ui->readTypeCombo, m_readType);
    return dx.ok();
}

void CRegisterDlg::connectHandlers() {
    connect(m_ui->writeButton, &QPushButton::clicked, this, &CRegisterDlg::OnWriteRegister);
    connect(m_ui->readButton, &QPushButton::clicked, this, &CRegisterDlg::OnReadRegister);
    connect(&m_session, &ui::DriverSession::busyChanged, this, [this](QObject* owner, bool busy) {
        if (owner != this) return;
        ui::setLineButtonEnabled(m_ui->writeButton, !busy);
        ui::setLineButtonEnabled(m_ui->readButton, !busy);
    });
    connect(m_ui->writeTypeCombo, &QComboBox::currentIndexChanged, this, &CRegisterDlg::OnWriteDecimalEdited);
    // Every time the focus leaves a field, typed in or not.
    m_focusLeave.add(m_ui->writeValueEdit, [this] { OnWriteValueEdited(); });
    m_focusLeave.add(m_ui->writeDecimalEdit, [this] { OnWriteDecimalEdited(); });
    m_focusLeave.add(m_ui->writeAddressEdit, [this] { OnWriteAddressEdited(); });
    m_focusLeave.add(m_ui->readAddressEdit, [this] { OnReadAddressEdited(); });
}

// A text typed and sent before its field lost the focus (the button pressed by an accessibility
// tool, say) is read as if the focus had left it first. Only typing marks a field modified;
// every redisplay clears the marks.
void CRegisterDlg::finishPendingEdits() {
    const bool writeAddress = m_ui->writeAddressEdit->isModified();
    const bool writeValue = m_ui->writeValueEdit->isModified();
    const bool writeDecimal = m_ui->writeDecimalEdit->isModified();
    const bool readAddress = m_ui->readAddressEdit->isModified();
    if (writeAddress) OnWriteAddressEdited();
    if (writeValue) OnWriteValueEdited();
    if (writeDecimal) OnWriteDecimalEdited();
    if (readAddress) OnReadAddressEdited();
}

void CRegisterDlg::reportIfFailed(ModbusResult result) {
    if (result != Success) ui::showFailure(this, result);
}

void CRegisterDlg::OnWriteRegister() {
    m_session.request(this, [this] { return writeJob(); });
}

void CRegisterDlg::OnReadRegister() {
    m_session.request(this, [this] { return readJob(); });
}

// Sends only the hexadecimal value field; a success shows nothing (the person reads it back).
// The fields are read when the action begins; the write is a write sequence, which closing the
// program lets end.
std::optional<ui::LineJob> CRegisterDlg::writeJob() {
    finishPendingEdits();
    if (!exchange(true)) return std::nullopt;
    // An address field without a number keeps the address of the write before.
    if (const std::optional<std::uint32_t> address = driver::hexFromText(utf8(m_writeAddressText)))
        m_writeAddress = addressFrom(*address);
    const std::uint32_t value = driver::hexFromText(utf8(m_writeValueText)).value_or(0);
    const RegisterDataType type = driver::registerDataTypeAt(m_writeType);
    m_writeValue = type == RegisterDataType::Short ? driver::signExtend(value, 16) : static_cast<std::int32_t>(value);
    return ui::lineJob<ModbusResult>(
        [address = m_writeAddress, value, type](ui::LineAccess& line) {
            if (!line.control().commit()) return ModbusResult{Success};
            if (type == RegisterDataType::Short)
                return line.master().writeSingleRegister(line.address(), address, static_cast<std::uint16_t>(value));
            const std::uint16_t words[2] = {static_cast<std::uint16_t>(value >> 16), static_cast<std::uint16_t>(value)};
            return line.master().writeMultipleRegisters(line.address(), address, words, 2);
        },
        [this](ModbusResult result) { reportIfFailed(result); });
}

namespace {

struct RegisterRead {
    ModbusResult result = Success;
    std::uint32_t value = 0;
};

}  // namespace

// A failed read leaves the read row as it was.
std::optional<ui::LineJob> CRegisterDlg::readJob() {
    finishPendingEdits();
    if (!exchange(true)) return std::nullopt;
    m_readAddress = addressFrom(driver::hexFromText(utf8(m_readAddressText)).value_or(0));
    const RegisterDataType type = driver::registerDataTypeAt(m_readType);
    return ui::lineJob<RegisterRead>(
        [address = m_readAddress, type](ui::LineAccess& line) {
            std::uint8_t bytes[4] = {};
            unsigned capacity = sizeof bytes;
            RegisterRead read;
            read.result = line.master().readHoldingRegisters(line.address(), address, driver::registerCount(type),
                                                             bytes, &capacity);
            if (read.result == Success) read.value = valueFromWire(bytes, type);
            return read;
        },
        [this, type](const RegisterRead& read) {
            if (read.result != Success) return reportIfFailed(read.result);
            m_readValue = static_cast<std::int32_t>(read.value);
            m_readValueText = shown(driver::registerHexText(read.value, type));
            m_readDecimalText = shown(driver::registerDecimalText(read.value, type));
            // Only the read row changes: a field the person is typing in meanwhile keeps its edit.
            m_ui->readValueEdit->setText(m_readValueText);
            m_ui->readDecimalEdit->setText(m_readDecimalText);
        });
}

void CRegisterDlg::OnWriteValueEdited() {
    if (!exchange(true)) return;
    m_writeDecimalText = shown(driver::registerDecimalFromHex(utf8(m_writeValueText), driver::registerDataTypeAt(m_writeType)));
    exchange(false);
}

void CRegisterDlg::OnWriteDecimalEdited() {
    if (!exchange(true)) return;
    m_writeValueText = shown(driver::registerHexFromDecimal(utf8(m_writeDecimalText), driver::registerDataTypeAt(m_writeType)));
    exchange(false);
}

void CRegisterDlg::OnWriteAddressEdited() {
    if (!exchange(true)) return;
    m_writeAddressText = shown(driver::registerAddressText(utf8(m_writeAddressText)));
    exchange(false);
}

void CRegisterDlg::OnReadAddressEdited() {
    if (!exchange(true)) return;
    m_readAddressText = shown(driver::registerAddressText(utf8(m_readAddressText)));
    exchange(false);
}
