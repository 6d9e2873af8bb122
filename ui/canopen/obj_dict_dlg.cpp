#include "ui/canopen/obj_dict_dlg.h"

#include "driver/raw_value_text.h"
#include "driver/sdo_frame_text.h"
#include "ui/common/data_exchange.h"
#include "ui/common/display_text.h"
#include "ui/common/enter_key.h"
#include "ui/session/line_buttons.h"
#include "ui/common/message_box.h"
#include "ui_obj_dict_dlg.h"

#include <QLayout>

namespace {

constexpr int kIndexChars = 4;
constexpr int kDataChars = 8;
constexpr int kDecimalChars = 11;  // "-2147483648"

std::string utf8(const QString& text) { return text.toStdString(); }
QString shown(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CObjDictDlg::CObjDictDlg(ui::DriverSession& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_ui(std::make_unique<Ui::CObjDictDlg>()) {
    m_ui->setupUi(this);
    ui::keepEnterInFields(this);
    // The size the layout fixes, now: the main window centres the window by it before its first showing.
    ensurePolished();
    layout()->activate();
    exchange(false);
    enableDataFields();  // the first command is an upload, which sends no data
    connectHandlers();
}

// A QDialog hides itself in its own destructor, after m_ui is gone; a field being edited then
// loses the focus and would run its handler on a window already torn down.
CObjDictDlg::~CObjDictDlg() {
    for (QWidget* control : findChildren<QWidget*>()) control->disconnect(this);
}

bool CObjDictDlg::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    dx.comboIndex(m_ui->commandCombo, m_commandIndex);
    dx.text(m_ui->indexEdit, m_indexText, kIndexChars);
    dx.text(m_ui->subindexEdit, m_subindexText);
    dx.text(m_ui->dataEdit, m_dataText, kDataChars);
    dx.text(m_ui->decimalEdit, m_decimalText, kDecimalChars);
    dx.text(m_ui->sentEdit, m_sentText);
    dx.text(m_ui->replyEdit, m_replyText);
    if (collect)
        m_readingText = m_ui->readingValue->text();
    else
        m_ui->readingValue->setText(m_readingText);
    return dx.ok();
}

void CObjDictDlg::connectHandlers() {
    connect(m_ui->operateButton, &QPushButton::clicked, this, &CObjDictDlg::OnOperate);
    connect(&m_session, &ui::DriverSession::busyChanged, this, [this](QObject* owner, bool busy) {
        if (owner == this) ui::setLineButtonEnabled(m_ui->operateButton, !busy);
    });
    connect(m_ui->commandCombo, &QComboBox::currentIndexChanged, this, &CObjDictDlg::OnCommandChanged);
    // Every time the focus leaves a field, typed in or not: a data field passed through after
    // the command changed is read for the new width.
    m_focusLeave.add(m_ui->decimalEdit, [this] { OnDecimalEdited(); });
    m_focusLeave.add(m_ui->dataEdit, [this] { OnDataEdited(); });
    m_focusLeave.add(m_ui->subindexEdit, [this] { OnSubindexEdited(); });
    m_focusLeave.add(m_ui->indexEdit, [this] { OnIndexEdited(); });
}

// An upload sends no data, so its data fields take no input; their texts stay as they are.
void CObjDictDlg::enableDataFields() {
    const bool download = m_ui->commandCombo->currentIndex() > 0;
    m_ui->dataEdit->setEnabled(download);
    m_ui->decimalEdit->setEnabled(download);
}

// A text typed and sent before its field lost the focus (the button pressed by an accessibility
// tool, say) is read as if the focus had left it first. Only typing marks a field modified;
// every redisplay clears the marks.
void CObjDictDlg::finishPendingEdits() {
    const bool index = m_ui->indexEdit->isModified();
    const bool subindex = m_ui->subindexEdit->isModified();
    const bool data = m_ui->dataEdit->isModified();
    const bool decimal = m_ui->decimalEdit->isModified();
    if (index) OnIndexEdited();
    if (subindex) OnSubindexEdited();
    if (data) OnDataEdited();
    if (decimal) OnDecimalEdited();
}

void CObjDictDlg::OnCommandChanged() {
    exchange(true);
    enableDataFields();
}

void CObjDictDlg::OnDecimalEdited() {
    if (!exchange(true)) return;
    m_dataText = shown(driver::sdoDataHexFromDecimal(utf8(m_decimalText), driver::sdoCommandChoiceAt(m_commandIndex)));
    exchange(false);
}

// The hexadecimal text stays as typed, digits beyond the command's width included.
void CObjDictDlg::OnDataEdited() {
    if (!exchange(true)) return;
    m_decimalText = shown(driver::sdoDataDecimalFromHex(utf8(m_dataText), driver::sdoCommandChoiceAt(m_commandIndex)));
    exchange(false);
}

void CObjDictDlg::OnSubindexEdited() {
    if (!exchange(true)) return;
    m_subindexText = shown(driver::sdoSubindexText(utf8(m_subindexText)));
    exchange(false);
}

void CObjDictDlg::OnIndexEdited() {
    if (!exchange(true)) return;
    m_indexText = shown(driver::sdoIndexText(utf8(m_indexText)));
    exchange(false);
}

void CObjDictDlg::OnOperate() {
    m_session.request(this, [this] { return operateJob(); });
}

namespace {

struct Transfer {
    ModbusResult result = Success;
    SdoBlock reply;
};

}  // namespace

// Sends the chosen command, shows both frames and reads the reply; a failed exchange shows its
// message and then empties the three display fields. The fields are read when the action begins.
// A download is a write sequence: once it has begun, closing the program lets it end.
std::optional<ui::LineJob> CObjDictDlg::operateJob() {
    finishPendingEdits();
    if (!exchange(true)) return std::nullopt;
    const driver::SdoCommandChoice choice = driver::sdoCommandChoiceAt(m_commandIndex);
    const auto index = static_cast<std::uint16_t>(driver::lowBits(driver::hexFromText(utf8(m_indexText)).value_or(0), 16));
    const auto subindex =
        static_cast<std::uint8_t>(driver::lowBits(driver::decimalFromText(utf8(m_subindexText)).value_or(0), 8));
    // A download sends the field's whole 32-bit value; the command says how many of its bytes count.
    const std::uint32_t data = choice.dataBytes == 0 ? 0 : driver::hexFromText(utf8(m_dataText)).value_or(0);
    m_sentText = shown(driver::sdoFrameText(choice.command, index, subindex, data));
    m_ui->sentEdit->setText(m_sentText);  // seen behind the message of a failure
    return ui::lineJob<std::optional<Transfer>>(
        [choice, index, subindex, data](ui::LineAccess& line) -> std::optional<Transfer> {
            if (choice.dataBytes != 0 && !line.control().commit()) return std::nullopt;
            Transfer transfer;
            transfer.result =
                line.master().sdoTransfer(line.address(), choice.command, index, subindex, data, transfer.reply);
            return transfer;
        },
        [this](const std::optional<Transfer>& transfer) {
            if (transfer) showTransfer(transfer->result, transfer->reply);
        });
}

// Only the three display fields change: a field the person is typing in meanwhile keeps its edit.
void CObjDictDlg::showTransfer(ModbusResult result, const SdoBlock& reply) {
    if (result != Success) {
        ui::messageBox(this, CModbusMaster::resultText(static_cast<unsigned>(result)));
        m_sentText.clear();
        m_replyText.clear();
        m_readingText.clear();
    } else {
        m_reply = reply;
        m_replyText = shown(driver::sdoFrameText(m_reply));
        // A reply command without a reading leaves the last reading standing.
        if (const std::optional<std::string> reading = driver::sdoReplyReading(m_reply))
            m_readingText = ui::toDisplayText(*reading);
    }
    m_ui->sentEdit->setText(m_sentText);
    m_ui->replyEdit->setText(m_replyText);
    m_ui->readingValue->setText(m_readingText);
}
