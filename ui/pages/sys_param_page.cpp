/*
 * Edits two register groups through two forms and keeps the session's shared copies of them
 * current. A read job fetches block B, then block A, then the set-point's limit derived from block
 * A; its outcome handler stores what succeeded and redisplays both forms. A configure validates
 * every field and builds both word images before the job writes block B, then block A with the
 * acceleration buffer duplicated, then rereads the limit. Exception 2 on block B counts as a
 * driver without that block, not as a failure.
 */
#include "ui/pages/sys_param_page.h"

#include "ui/common/data_exchange.h"
#include "ui/session/driver_session.h"
#include "ui/session/group_jobs.h"
#include "ui/session/line_buttons.h"
#include "ui_sys_param_page.h"

#include <optional>

namespace {

// Longest text a person may type in the stall delay, analog range and self-speed threshold fields.
constexpr int kStallSecondsChars = 5;
constexpr int kAnalogRangeChars = 5;
constexpr int kSelfSpeedThresholdChars = 2;

}  // namespace

// Block B, then block A and the refresh of the set-point's range; a block not read (an earlier
// one failed, or the session stopped the job) is none.
struct CSysParamPage::BlocksRead {
    // Always filled, because block B is read first.
    ui::GroupRead blockB;
    std::optional<ui::GroupRead> blockA;
    ui::SpeedLimitRead limit;
};

struct CSysParamPage::BlocksWritten {
    // Left empty when the commit fails, which tells showWritten that nothing was written.
    std::optional<ModbusResult> blockB;
    std::optional<ModbusResult> blockA;
    ui::GroupWords wordsB{};
    ui::GroupWords wordsA{};
    ui::SpeedLimitRead limit;
};

CSysParamPage::CSysParamPage(ui::DriverSession& session, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_ui(std::make_unique<Ui::CSysParamPage>()),
      m_lineButtons(new ui::LineButtons(session, this)),
      m_blockA(driver::kSystemParamsA),
      m_blockB(driver::kSystemParamsB) {
    m_ui->setupUi(this);
    bindFields();
    // Shows the members' starting values, including speed mode 0 and no selection (-1) for both
    // polarities.
    exchange(false);
    m_lineButtons->add(m_ui->sysReadButton);
    m_lineButtons->add(m_ui->sysConfigureButton, false);
    connect(m_ui->sysReadButton, &QAbstractButton::clicked, this, &CSysParamPage::OnRead);
    connect(m_ui->sysConfigureButton, &QAbstractButton::clicked, this, &CSysParamPage::OnConfigure);
}

CSysParamPage::~CSysParamPage() = default;

void CSysParamPage::bindFields() {
    namespace a = driver::system_a;
    namespace b = driver::system_b;
    m_blockA.index(a::kSpeedControlMode, m_ui->speedModeCombo, m_speedMode);
    m_blockA.text(a::kRatedCurrent, m_ui->ratedCurrentEdit, m_ratedCurrent);
    m_blockA.text(a::kWorkingCurrent, m_ui->workCurrentEdit, m_workCurrent);
    m_blockA.text(a::kBrakeCurrent, m_ui->brakeCurrentEdit, m_brakeCurrent);
    m_blockA.text(a::kStallDelay, m_ui->stallSecondsEdit, m_stallSeconds, kStallSecondsChars);
    m_blockA.check(a::kLimitSwitches, m_ui->limitEnableCheck, m_limitEnable);
    m_blockA.index(a::kSq1Polarity, m_ui->sq1PolarityCombo, m_sq1Polarity);
    m_blockA.index(a::kSq2Polarity, m_ui->sq2PolarityCombo, m_sq2Polarity);
    m_blockA.text(a::kAccelerationBuffer, m_ui->accelBufferEdit, m_accelBuffer);
    m_blockA.text(a::kDecelerationBuffer, m_ui->decelBufferEdit, m_decelBuffer);
    m_blockB.text(b::kAnalogMin, m_ui->analogMinEdit, m_analogMin, kAnalogRangeChars);
    m_blockB.text(b::kAnalogMax, m_ui->analogMaxEdit, m_analogMax, kAnalogRangeChars);
    m_blockB.text(b::kSelfSpeedThreshold, m_ui->selfSpeedThresholdEdit, m_selfSpeedThreshold,
                  kSelfSpeedThresholdChars);
    m_blockB.check(b::kFourQuadrant, m_ui->fourQuadrantCheck, m_fourQuadrant);
}

// Both forms report into one DataExchange, so ok() is false when a field of either block failed.
bool CSysParamPage::exchange(bool collect) {
    ui::DataExchange dx(this, collect);
    m_blockA.exchange(dx);
    m_blockB.exchange(dx);
    return dx.ok();
}

// Block B first. A driver without it answers exception 2: block A is read all the same.
void CSysParamPage::OnRead() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        // Fields are validated before reading, so a refused field also keeps the page from
        // reading.
        if (!exchange(true)) return std::nullopt;
        return ui::lineJob<BlocksRead>(
            [](ui::LineAccess& line) {
                BlocksRead read;
                read.blockB = ui::readGroup(line, driver::kSystemParamsB);
                // For example, a result of 2 gives missingB true, and block A is still read; any
                // other failure ends the job with blockA empty.
                const bool missingB = read.blockB.result == ui::kIllegalDataAddress;
                if ((!read.blockB.ok() && !missingB) || line.stopRequested()) return read;
                read.blockA = ui::readGroup(line, driver::kSystemParamsA);
                if (read.blockA->ok() && !line.stopRequested())
                    read.limit = ui::readSpeedLimit(line, ui::systemBlockA(read.blockA->words.data()));
                return read;
            },
            [this](const BlocksRead& read) { showRead(read); });
    });
}

// Block B reaches the signal image as soon as it was read; the zeros of a missing block B are
// not the driver's values and stay out of it.
void CSysParamPage::showRead(const BlocksRead& read) {
    ui::SharedGroups& shared = m_session.shared();
    if (read.blockB.ok())
        shared.storeSystemBlockB(read.blockB.words.data());
    else if (read.blockB.result != ui::kIllegalDataAddress)
        return ui::showResult(this, read.blockB.result);
    // A stop before block A leaves the page silent, though a block B that was read is already
    // stored.
    if (!read.blockA) return;
    if (!read.blockA->ok()) return ui::showResult(this, read.blockA->result);

    shared.systemA = ui::systemBlockA(read.blockA->words.data());
    m_session.applySpeedLimit(read.limit);
    // A missing block B shows zeros in its fields.
    const ui::GroupWords blockB = read.blockB.ok() ? read.blockB.words : ui::GroupWords{};
    m_blockB.show(blockB.data());
    m_blockA.show(read.blockA->words.data());
    exchange(false);
    // Emitted only after block A was read, whether block B was read or missing.
    emit blocksRead();
    m_lineButtons->setUsable(m_ui->sysConfigureButton);
}

void CSysParamPage::OnConfigure() {
    m_session.request(this, [this]() -> std::optional<ui::LineJob> {
        if (!exchange(true)) return std::nullopt;
        // Both blocks are checked before the first is written: a refused field sends nothing.
        const std::optional<ui::GroupWords> blockB = m_blockB.take(this);
        if (!blockB) return std::nullopt;
        const std::optional<ui::GroupWords> blockA = m_blockA.take(this);
        if (!blockA) return std::nullopt;
        BlocksWritten blocks;
        blocks.wordsB = *blockB;
        blocks.wordsA = *blockA;
        // The driver keeps the acceleration buffer a second time in word 9.
        blocks.wordsA[driver::system_a::kAccelerationBufferCopy.word] =
            blocks.wordsA[driver::system_a::kAccelerationBuffer.word];
        return ui::lineJob<BlocksWritten>(
            [blocks](ui::LineAccess& line) {
                BlocksWritten written = blocks;
                // Without the commit nothing is written and blockB stays empty, so showWritten
                // returns without a message.
                if (!line.control().commit()) return written;
                written.blockB = ui::writeGroup(line, driver::kSystemParamsB, written.wordsB.data());
                // A driver without block B still takes block A; its result is the one reported.
                if (*written.blockB != Success && *written.blockB != ui::kIllegalDataAddress) return written;
                written.blockA = ui::writeGroup(line, driver::kSystemParamsA, written.wordsA.data());
                // The limit is derived from the words just written, not from a new read of block
                // A.
                if (*written.blockA == Success)
                    written.limit = ui::readSpeedLimit(line, ui::systemBlockA(written.wordsA.data()));
                return written;
            },
            [this](const BlocksWritten& written) { showWritten(written); });
    });
}

void CSysParamPage::showWritten(const BlocksWritten& written) {
    // Nothing was written, so there is no message and the shared state does not change.
    if (!written.blockB) return;
    ui::SharedGroups& shared = m_session.shared();
    // Exception 2 on block B leaves the signal image alone, so its words 8..11 keep their earlier
    // values.
    if (*written.blockB == Success) shared.storeSystemBlockB(written.wordsB.data());
    if (written.blockA && *written.blockA == Success) {
        shared.systemA = ui::systemBlockA(written.wordsA.data());
        m_session.applySpeedLimit(written.limit);
    }
    // Block A's result is reported when block A was written: block B answering 2 and block A
    // succeeding shows 0, "操作成功"; block B failing with 4 shows the text for 4, because block A was
    // never tried.
    ui::showResult(this, written.blockA.value_or(*written.blockB));
}
