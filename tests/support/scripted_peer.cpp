/*
 * Plays the device end of a pseudo-terminal on a thread of its own. The thread gathers incoming
 * bytes until the line has been quiet for 5 ms and then counts them as one request. It records the
 * request under the mutex, wakes waitForRequests, takes a copy of the current responder and writes
 * the chunks that responder returns, each after its delay. A self-pipe wakes the thread for
 * stop(), and every wait inside the thread also watches that pipe.
 */
#include "support/scripted_peer.h"

#include "modbus/crc16.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {
namespace {

constexpr int kRequestGapMs = 5;  // quiet time that ends a request

}  // namespace

// Two bytes are added after the n payload bytes, and appendModbusCrc is given the buffer and n; a
// 6-byte request leaves as 8 bytes.
Bytes withCrc(Bytes frame) {
    const std::size_t n = frame.size();
    frame.resize(n + 2);
    appendModbusCrc(frame.data(), n);
    return frame;
}

ScriptedPeer::ScriptedPeer(int fd, Responder responder) : m_fd(fd), m_responder(std::move(responder)) {
    // The pipe exists before the thread starts, so run() always has a wake descriptor. O_NONBLOCK
    // keeps stop's write from blocking, and O_CLOEXEC keeps it from programs the tests start.
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
    m_thread = std::thread([this] { run(); });
}

ScriptedPeer::~ScriptedPeer() {
    stop();
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

void ScriptedPeer::stop() {
    // Returning early on a thread that is not joinable lets TearDown and the destructor both call
    // stop. The byte is never read, so the pipe stays readable and every later poll in run()
    // returns at once.
    if (!m_thread.joinable()) return;
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wake[1], &byte, 1);
    m_thread.join();
}

void ScriptedPeer::setResponder(Responder responder) {
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

void ScriptedPeer::send(const Bytes& bytes) {
    [[maybe_unused]] ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
}

std::vector<Bytes> ScriptedPeer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

bool ScriptedPeer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    // The predicate is checked under the lock before any wait, so a count that has already been
    // reached returns true at once; false means the timeout passed first.
    return m_changed.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
}

void ScriptedPeer::run() {
    Bytes pending;
    while (true) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // With nothing pending the poll has no time limit, so a result of 0 can only mean the 5 ms
        // gap passed after some bytes: the request is complete.
        const int ready = ::poll(fds, 2, pending.empty() ? -1 : kRequestGapMs);
        if (ready < 0 && errno == EINTR) continue;
        // The wake pipe is checked before the data, so stop() wins even when bytes are waiting.
        if (ready < 0 || (fds[1].revents & POLLIN)) return;
        if (ready == 0) {
            // The responder is copied under the lock and called outside it, so its delays never
            // block setResponder, requests() or waitForRequests.
            Responder responder;
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(pending);
                responder = m_responder;
            }
            m_changed.notify_all();
            // Moving the bytes out and then clearing the buffer leaves it empty for the next
            // request, whatever state the move left it in.
            const Bytes request = std::move(pending);
            pending.clear();
            if (!responder) continue;
            for (const Chunk& chunk : responder(request)) {
                pollfd wake{m_wake[0], POLLIN, 0};
                // Each delay is a poll on the wake pipe, so stop() cuts a long delay short and the
                // rest of the chunks are never sent.
                if (chunk.delay.count() > 0 && ::poll(&wake, 1, static_cast<int>(chunk.delay.count())) > 0) return;
                send(chunk.bytes);
            }
            continue;
        }
        if (fds[0].revents & POLLIN) {
            std::uint8_t buffer[512];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            // EAGAIN and EINTR only retry. End of file or any other read error ends the thread.
            if (n > 0) pending.insert(pending.end(), buffer, buffer + n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR)) return;
        } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // The code under test closed its side; wait for it to come back without spinning.
            pollfd wake{m_wake[0], POLLIN, 0};
            // After a hang-up, poll on the master would return at once each time, so the thread
            // sleeps 5 ms on the wake pipe instead.
            if (::poll(&wake, 1, 5) > 0) return;
        }
    }
}

}  // namespace testsupport
