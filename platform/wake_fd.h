#pragma once
// An eventfd that a blocked poll() also watches, so that a thread waiting for the line can be told
// to stop at once instead of being killed.
namespace platform {

class WakeFd {
public:
    WakeFd();
    ~WakeFd();
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;

    bool valid() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    void signal();
    void drain();

private:
    int m_fd;
};

}  // namespace platform
