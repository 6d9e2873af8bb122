#pragma once
// What the program holds of the driver's CANopen objects, shared by the communication page and
// its PDO and SYNC editors: the eight PDO records behind the page's list, the SYNC values, whether
// something was configured since the last store, and the one SDO job slot (while an action of one
// of these windows runs or waits, the tunnel buttons of all of them wait). The windows change it
// and follow its signals; none of them knows another through it.
//
// It lives on the window's thread; the jobs hand what they read or wrote to it through their
// updates and outcomes.
#include "driver/canopen_sequences.h"
#include "driver/pdo_records.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace ui {

// What a PDO configuration wrote and the device accepted, in order.
struct PdoWritten {
    std::vector<std::pair<std::uint8_t, std::uint32_t>> commEntries;  // subindex, value
    std::optional<std::uint8_t> mappingCount;                         // the last count accepted
};

class CanopenObjects : public QObject {
    Q_OBJECT

public:
    explicit CanopenObjects(QObject* parent = nullptr);

    // ---- PDO records, rows RPDO1..RPDO4, TPDO1..TPDO4 ----
    const driver::PdoRecord& pdoRecord(int row) const;
    // An entry the device gave: communication subindex 1, 2, 3 or 5 (others are not kept), or the
    // mapping object's count.
    void setCommEntry(int row, std::uint8_t subindex, std::uint32_t value);
    void setMappingCount(int row, std::uint32_t value);
    // The end of a configuration of the row, successful or not: what the device accepted is kept,
    // and configurationAccepted follows.
    void acceptPdoConfiguration(int row, const PdoWritten& written);

    // ---- SYNC ----
    // The values held (0 before anything was read) and which of them the device gave, by the last
    // read and what it accepted since: a driver may lack the optional 0x1006 and 0x1007.
    std::uint32_t syncCobId() const { return m_syncCobId; }
    std::uint32_t cyclePeriod() const { return m_cyclePeriod; }    // µs
    std::uint32_t windowLength() const { return m_windowLength; }  // µs
    const driver::SyncRecord& syncKnown() const { return m_syncKnown; }
    // A read: its values are kept (those read before a failure too); what it did not read is not
    // known any more.
    void setSyncRead(const driver::SyncRecord& values);
    // The end of a SYNC configuration: what the device accepted is kept and known, and
    // configurationAccepted follows.
    void acceptSyncConfiguration(const driver::SyncRecord& accepted);

    // ---- A configuration written from outside these windows ----
    // Nothing held is the driver's any more: the records and the SYNC values go back to what they
    // are before the first read (nothing known), and valuesForgotten follows so that the list and
    // the editors show nothing old and send nothing old until the objects are read again.
    void forgetValues();

    // ---- Something to store ----
    bool unsaved() const { return m_unsaved; }
    // After a successful configuration.
    void markUnsaved();
    // After a successful store.
    void markSaved();

    // ---- One SDO job at a time ----
    // A window whose actions use the tunnel; its busy state (DriverSession::busyChanged) fills the
    // slot.
    void addSdoWindow(const QObject* window);
    void windowBusyChanged(QObject* window, bool busy);
    // An action of one of those windows runs or waits.
    bool sdoBusy() const { return !m_busyWindows.empty(); }

signals:
    // A configuration ended: the page's list shows what the records and SYNC values hold now.
    void configurationAccepted();
    // What was held is no longer the driver's (forgetValues).
    void valuesForgotten();
    void unsavedChanged(bool unsaved);
    void sdoBusyChanged(bool busy);

private:
    void keepSync(const driver::SyncRecord& values);

    driver::canopen::PdoRecords m_records{};
    std::uint32_t m_syncCobId = 0;
    std::uint32_t m_cyclePeriod = 0;
    std::uint32_t m_windowLength = 0;
    driver::SyncRecord m_syncKnown;
    bool m_unsaved = false;
    std::set<const QObject*> m_sdoWindows;
    std::set<const QObject*> m_busyWindows;
};

}  // namespace ui
