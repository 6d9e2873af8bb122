#include "cli/scan_progress.h"

#include "platform/str_format.h"

#include <unistd.h>

#include <ostream>

namespace cli {
namespace {

// Back to the start of the line, and erase it to its end (ECMA-48 EL).
constexpr const char* kRewriteLine = "\r\033[K";

}  // namespace

std::string ScanProgress::lineText(const ScanPosition& position) {
    return platform::strprintf("scanning %d %s address %d, %d of %d probes, found %d", position.baud,
                               position.parity.c_str(), position.address, position.probesDone,
                               position.probesTotal, position.found);
}

void ScanProgress::show(const ScanPosition& position) {
    if (!m_shown) return;
    m_out << kRewriteLine << lineText(position);
    m_out.flush();
    m_lineOnScreen = true;
}

void ScanProgress::clear() {
    if (!m_lineOnScreen) return;
    m_out << kRewriteLine;
    m_out.flush();
    m_lineOnScreen = false;
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace cli
