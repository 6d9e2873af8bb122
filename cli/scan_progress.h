#pragma once
// The progress line of scan: on a terminal, one line on standard error rewritten in place (how
// far the scan is, what it found so far); elsewhere (a pipe, a file) nothing, so that a log
// holds no carriage returns.
#include <iosfwd>
#include <string>

namespace cli {

struct ScanPosition {
    int baud;
    std::string parity;  // "e1"
    int address;
    int probesDone;
    int probesTotal;
    int found;
};

class ScanProgress {
public:
    // `shown` false: every call does nothing (standard error is not a terminal).
    ScanProgress(std::ostream& out, bool shown) : m_out(out), m_shown(shown) {}
    ~ScanProgress() { clear(); }
    ScanProgress(const ScanProgress&) = delete;
    ScanProgress& operator=(const ScanProgress&) = delete;

    void show(const ScanPosition& position);
    // Removes the line, before a result is printed on the same terminal and at the end.
    void clear();

    static std::string lineText(const ScanPosition& position);

private:
    std::ostream& m_out;
    bool m_shown;
    bool m_lineOnScreen = false;
};

// True when standard error is a terminal.
bool standardErrorIsTerminal();

}  // namespace cli
