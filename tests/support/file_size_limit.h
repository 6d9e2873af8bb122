#pragma once
// Makes the files this process writes stop growing at a size, for as long as it lives: a write
// past it fails with EFBIG ("File too large") the way a write to a full disk fails with ENOSPC,
// part-way through a run, which /dev/full cannot show. SIGXFSZ, which would end the process
// instead, is ignored meanwhile. lift() gives the room back early.
#include <csignal>
#include <sys/resource.h>

namespace testsupport {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        if (::getrlimit(RLIMIT_FSIZE, &m_previous) != 0) return;
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        if (!m_active) std::signal(SIGXFSZ, m_previousHandler);
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False when the system refused the limit (the test cannot show what it meant to).
    bool active() const { return m_active; }

    void lift() {
        if (!m_active) return;
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
        m_active = false;
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_active = false;
};

}  // namespace testsupport
