/*
 * Holds the CANopen state shared by the communication windows and emits a signal whenever that
 * state changes in a way they follow. PDO entries are written into the record of the given row,
 * and SYNC values are taken only from the optionals that are present, with a parallel record of
 * which values were given. The unsaved flag and the SDO busy state each emit only on a real
 * transition.
 */
#include "ui/session/canopen_objects.h"

namespace ui {

namespace canopen = driver::canopen;

CanopenObjects::CanopenObjects(QObject* parent) : QObject(parent) {}

const driver::PdoRecord& CanopenObjects::pdoRecord(int row) const {
    return m_records.at(static_cast<std::size_t>(row));
}

void CanopenObjects::setCommEntry(int row, std::uint8_t subindex, std::uint32_t value) {
    driver::setCommEntry(m_records.at(static_cast<std::size_t>(row)), subindex, value);
}

void CanopenObjects::setMappingCount(int row, std::uint32_t value) {
    // The count is narrowed to 8 bits, so 0x105 would be kept as 5.
    m_records.at(static_cast<std::size_t>(row)).mappingCount = static_cast<std::uint8_t>(value);
}

void CanopenObjects::acceptPdoConfiguration(int row, const PdoWritten& written) {
    // Entries are applied in the order they were accepted, so a later value for the same subindex
    // replaces an earlier one.
    for (const auto& [subindex, value] : written.commEntries) setCommEntry(row, subindex, value);
    if (written.mappingCount) setMappingCount(row, *written.mappingCount);
    emit configurationAccepted();
}

void CanopenObjects::setSyncRead(const driver::SyncRecord& values) {
    // Known is cleared first, so a value this read did not give stays held but counts as unknown.
    m_syncKnown = {};
    keepSync(values);
}

void CanopenObjects::acceptSyncConfiguration(const driver::SyncRecord& accepted) {
    keepSync(accepted);
    emit configurationAccepted();
}

// A value not given leaves the one held, though it may not be known any more.
void CanopenObjects::keepSync(const driver::SyncRecord& values) {
    auto keep = [](const std::optional<std::uint32_t>& given, std::uint32_t& held,
                   std::optional<std::uint32_t>& known) {
        if (!given) return;
        held = *given;
        known = given;
    };
    keep(values.cobId, m_syncCobId, m_syncKnown.cobId);
    keep(values.cyclePeriod, m_cyclePeriod, m_syncKnown.cyclePeriod);
    keep(values.windowLength, m_windowLength, m_syncKnown.windowLength);
}

void CanopenObjects::forgetValues() {
    m_records = {};
    m_syncCobId = 0;
    m_cyclePeriod = 0;
    m_windowLength = 0;
    m_syncKnown = {};
    emit valuesForgotten();
}

void CanopenObjects::markUnsaved() {
    // The transition is taken before the flag is set, so a repeated mark emits nothing.
    const bool changed = !m_unsaved;
    m_unsaved = true;
    if (changed) emit unsavedChanged(true);
}

void CanopenObjects::markSaved() {
    const bool changed = m_unsaved;
    m_unsaved = false;
    if (changed) emit unsavedChanged(false);
}

void CanopenObjects::addSdoWindow(const QObject* window) { m_sdoWindows.insert(window); }

void CanopenObjects::windowBusyChanged(QObject* window, bool busy) {
    // Windows never added are ignored, so their busy state never fills the slot.
    if (m_sdoWindows.count(window) == 0) return;
    const bool wasBusy = sdoBusy();
    if (busy)
        m_busyWindows.insert(window);
    else
        m_busyWindows.erase(window);
    // Emits only on a transition: with two windows busy, one going idle leaves the slot busy and
    // emits nothing.
    if (sdoBusy() != wasBusy) emit sdoBusyChanged(sdoBusy());
}

}  // namespace ui
