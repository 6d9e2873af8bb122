#include "ui/pages/page_driver.h"

#include "ui/common/message_box.h"
#include "ui/main/demo_dlg.h"

namespace ui {

// The pages are members of the main window, which points g_pMainDlg at itself before it
// constructs them and clears it only after they are gone.
CDemoDlg& mainDialog() { return *g_pMainDlg.load(); }

CModbusMaster& master() { return mainDialog().m_session.master(); }

int slaveAddress() { return mainDialog().m_session.slaveAddress(); }

void showResult(QWidget* page, ModbusResult result) {
    messageBox(page, CModbusMaster::resultText(static_cast<unsigned>(result)));
}

}  // namespace ui
