// The master against a Modbus slave written by others: libmodbus's RTU slave on a second
// pseudo-terminal, joined to ours by a byte relay.
#include "driver/modbus_master.h"
#include "platform/port_names.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::PtyPair;

// Copies bytes both ways between the master sides of two pseudo-terminals.
class Relay {
public:
    // m_thread is declared last, so it starts only after the descriptors and the stop flag are
    // initialised.
    Relay(int a, int b) : m_a(a), m_b(b), m_thread([this] { run(); }) {}
    ~Relay() {
        m_stop = true;
        // run checks m_stop at least once per 20 ms poll time-out, so the join does not wait long.
        m_thread.join();
    }

private:
    void run() {
        while (!m_stop) {
            pollfd fds[2] = {{m_a, POLLIN, 0}, {m_b, POLLIN, 0}};
            // A time-out or poll error loops back to check the stop flag again.
            if (::poll(fds, 2, 20) <= 0) continue;
            // fds[0] is m_a, so bytes read from it are written to m_b, and bytes from m_b go to
            // m_a.
            copy(fds[0], m_b);
            copy(fds[1], m_a);
        }
    }
    static void copy(const pollfd& from, int to) {
        if (!(from.revents & POLLIN)) return;
        std::uint8_t buffer[256];
        const ssize_t n = ::read(from.fd, buffer, sizeof buffer);
        // The write's result is discarded, so a short or failed write drops those bytes.
        if (n > 0) [[maybe_unused]] ssize_t written = ::write(to, buffer, static_cast<std::size_t>(n));
    }
    int m_a, m_b;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A libmodbus RTU slave, address 1, with 100 holding registers at 0..99.
class LibmodbusSlave {
public:
    explicit LibmodbusSlave(const std::string& path) {
        // The serial settings are 9600 baud, even parity, 8 data bits and 1 stop bit.
        m_context = modbus_new_rtu(path.c_str(), 9600, 'E', 8, 1);
        // The mapping has no coils, no discrete inputs, 100 holding registers and no input
        // registers.
        m_mapping = modbus_mapping_new(0, 0, 100, 0);
        // On any failure no thread starts, so running() returns false and SetUp fails.
        if (!m_context || !m_mapping) return;
        modbus_set_slave(m_context, 1);
        modbus_set_indication_timeout(m_context, 0, 50000);  // lets the loop see the stop flag
        if (modbus_connect(m_context) != 0) return;
        m_thread = std::thread([this] { serve(); });
    }
    ~LibmodbusSlave() {
        m_stop = true;
        // The thread is not joinable if connect failed before it was started.
        if (m_thread.joinable()) m_thread.join();
        if (m_mapping) modbus_mapping_free(m_mapping);
        if (m_context) {
            modbus_close(m_context);
            modbus_free(m_context);
        }
    }
    bool running() const { return m_thread.joinable(); }
    modbus_mapping_t* mapping() { return m_mapping; }

private:
    void serve() {
        std::uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!m_stop) {
            // Time-outs and errors return -1 and the loop goes on; only received requests are
            // answered.
            const int length = modbus_receive(m_context, query);
            if (length > 0) modbus_reply(m_context, query, length, m_mapping);
        }
    }
    modbus_t* m_context = nullptr;
    modbus_mapping_t* m_mapping = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class LibmodbusPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(slave.running());
        // Port number 5 now stands for our pseudo-terminal's slave side, so openPort(5, ...) opens
        // it.
        platform::mapPort(5, ours.slavePath());
        ASSERT_TRUE(master.openPort(5, 9600, 2));
    }
    void TearDown() override { platform::clearPortMappings(); }

    // Members are built in this order and destroyed in reverse: the master goes first, then the
    // slave stops, then the relay, and the pseudo-terminals are closed last.
    PtyPair ours, theirs;
    Relay relay{ours.masterFd(), theirs.masterFd()};
    LibmodbusSlave slave{theirs.slavePath()};
    CModbusMaster master;
};

TEST_F(LibmodbusPeerTest, ReadWriteSingleAndMultipleRoundTrip) {
    slave.mapping()->tab_registers[10] = 0xBEEF;
    slave.mapping()->tab_registers[11] = 0x0102;
    std::uint8_t bytes[4] = {};
    unsigned capacity = sizeof bytes;
    ASSERT_EQ(master.readHoldingRegisters(1, 10, 2, bytes, &capacity), Success);
    EXPECT_EQ(capacity, 4u);
    // Each register goes high byte first, so 0xBEEF arrives as BE EF.
    EXPECT_EQ(bytes[0], 0xBE);
    EXPECT_EQ(bytes[1], 0xEF);
    EXPECT_EQ(bytes[3], 0x02);

    std::uint16_t echoRegister = 0, echoValue = 0;
    ASSERT_EQ(master.writeSingleRegister(1, 20, 0x1234, &echoRegister, &echoValue), Success);
    EXPECT_EQ(echoRegister, 20);
    EXPECT_EQ(echoValue, 0x1234);
    EXPECT_EQ(slave.mapping()->tab_registers[20], 0x1234);

    std::uint16_t words[27];
    // Register 40+i holds 0x100+i, so the last of the 27 holds 0x11A, which reads back as bytes 52
    // and 53: 01 1A.
    for (unsigned i = 0; i < 27; ++i) words[i] = static_cast<std::uint16_t>(0x100 + i);
    std::uint16_t echoStart = 0, echoCount = 0;
    ASSERT_EQ(master.writeMultipleRegisters(1, 40, words, 27, &echoStart, &echoCount), Success);
    EXPECT_EQ(echoStart, 40);
    EXPECT_EQ(echoCount, 27);
    for (unsigned i = 0; i < 27; ++i) EXPECT_EQ(slave.mapping()->tab_registers[40 + i], words[i]);
    std::uint8_t back[54] = {};
    capacity = sizeof back;
    ASSERT_EQ(master.readHoldingRegisters(1, 40, 27, back, &capacity), Success);
    EXPECT_EQ(back[52], 0x01);
    EXPECT_EQ(back[53], 0x1A);
}

TEST_F(LibmodbusPeerTest, AddressOutsideTheMappingIsException2) {
    std::uint8_t bytes[2] = {};
    unsigned capacity = sizeof bytes;
    // Register 100 lies past the 100-register mapping, so the slave answers exception 2, and the
    // master returns that code as its result.
    EXPECT_EQ(master.readHoldingRegisters(1, 100, 1, bytes, &capacity), 2);
    EXPECT_EQ(master.writeSingleRegister(1, 500, 1), 2);
}

}  // namespace
