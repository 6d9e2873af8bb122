#pragma once
// The main window on the simulated driver with its communication page at hand: the page, its
// list, the two editors, and the SDO requests the driver received.
#include "support/main_window_fixture.h"
#include "support/sdo_frames.h"
#include "ui/canopen/comm_param_page.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace uitest {

// A load or configuration over the pseudo-terminal takes well under a second; the sanitizer
// builds and a loaded machine take longer.
constexpr int kJobTimeoutMs = 30000;

class CanopenFixture {
public:
    explicit CanopenFixture(sim::SimOptions options = {});

    MainWindowFixture& fixture() { return *m_fixture; }
    sim::SimulatedDriver& sim() { return m_fixture->sim(); }
    QStringList messages() const { return m_fixture->messages().texts(); }
    void clearMessages() { m_fixture->messages().clear(); }

    // Shows the window, opens the port and shows the page's tab; false when the port did not open.
    bool start();
    CCommParamPage& page() { return m_fixture->dialog().m_commPage; }
    CPdoEditDlg& pdoEditor() { return page().m_pdoEditDlg; }
    // The records, SYNC values, what is left to store and the SDO job slot the windows share.
    ui::CanopenObjects& objects() { return m_fixture->dialog().m_session.canopen(); }
    CSyncEditDlg& syncEditor() { return page().m_syncEditDlg; }
    QTreeWidget* list();
    QAbstractButton* pageButton(const char* name);
    QLineEdit* pageEdit(const char* name);
    QAbstractButton* pdoButton(const char* name);
    QLineEdit* pdoEdit(const char* name);
    QAbstractButton* syncButton(const char* name);
    QLineEdit* syncEdit(const char* name);

    // Clicks the button and waits until its action (and whatever it led to) has ended; false when
    // it did not end.
    bool press(QAbstractButton* button);
    // Presses "载入" and waits for the load's end; false when it did not end.
    bool loadList();
    // No action of the page, the editors or any other window runs or waits any more (every
    // report and outcome was shown).
    bool waitIdle();
    // A double-click on the row of that identity, as the person does it.
    void doubleClickRow(int row);
    // Opens the PDO editor for a row and waits for its load to end.
    bool openPdo(int row);
    // Types the text into an editor's field and presses its "配置": the value is refused with the
    // prompt before any traffic, and the field has the focus.
    void expectRefusedBeforeTraffic(QLineEdit* field, const QString& text, QAbstractButton* configure,
                                    const QString& prompt);
    // Runs action while each message box stays "up" until the job that showed it has ended on the
    // line and what it posted meanwhile has arrived; look sees the window behind the box then.
    // What action returns.
    bool lookBehindEachBox(const std::function<bool()>& action,
                           const std::function<void(const RecordedMessage&)>& look);
    QString rowText(int row, int column);
    bool rowLoaded(int row);

    std::vector<SdoRequest> sdoRequests() const { return sdoRequestsIn(m_fixture->sim().receivedFrames()); }
    // An object's value on the driver (0xDEADBEEF if it has none).
    std::uint32_t object(std::uint16_t index, std::uint8_t subindex) const;

private:
    std::unique_ptr<MainWindowFixture> m_fixture;
};

}  // namespace uitest
