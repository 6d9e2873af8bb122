// The master on a modbus-tcp:// line against a Modbus TCP server written by others: libmodbus's,
// on a loopback port the system chose, with registers the test knows.
#include "driver/modbus_master.h"
#include "platform/port_names.h"

#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>

namespace {

constexpr unsigned kPort = 23;
constexpr int kRegisters = 100;

// libmodbus's TCP server with 100 holding registers at 0..99, one client at a time.
class LibmodbusTcpServer {
public:
    // Binding to port 0 lets the system pick a free loopback port; if any libmodbus step fails the
    // constructor returns early without starting the thread, so running() is false and SetUp's
    // assertion stops the test.
    LibmodbusTcpServer() {
        m_context = modbus_new_tcp("127.0.0.1", 0);
        m_mapping = modbus_mapping_new(0, 0, kRegisters, 0);
        if (!m_context || !m_mapping) return;
        modbus_set_indication_timeout(m_context, 0, 50000);  // lets the loop see the stop flag
        // A backlog of 1 is enough because serve accepts one client at a time.
        m_listenFd = modbus_tcp_listen(m_context, 1);
        if (m_listenFd < 0) return;
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
        // The chosen port can only be known after listening, read back from the socket, and url()
        // builds on it.
        m_port = ntohs(address.sin_port);
        // The thread starts last, so serve sees the context, mapping and listening socket already
        // set.
        m_thread = std::thread([this] { serve(); });
    }
    // The flag is set and the thread joined before the socket, mapping and context are freed,
    // because serve uses all three; the join waits at most about one 50 ms poll or receive
    // timeout.
    ~LibmodbusTcpServer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_listenFd >= 0) ::close(m_listenFd);
        if (m_mapping) modbus_mapping_free(m_mapping);
        if (m_context) {
            modbus_close(m_context);
            modbus_free(m_context);
        }
    }
    LibmodbusTcpServer(const LibmodbusTcpServer&) = delete;
    LibmodbusTcpServer& operator=(const LibmodbusTcpServer&) = delete;

    bool running() const { return m_thread.joinable(); }
    std::string url() const { return "modbus-tcp://127.0.0.1:" + std::to_string(m_port); }
    std::uint16_t* registers() { return m_mapping->tab_registers; }

private:
    // The 50 ms poll keeps the outer loop checking the stop flag while no client is connected;
    // inside a connection a receive timeout only repeats the loop, and any other failure ends the
    // connection.
    void serve() {
        while (!m_stop) {
            pollfd listening{m_listenFd, POLLIN, 0};
            if (::poll(&listening, 1, 50) <= 0) continue;
            if (modbus_tcp_accept(m_context, &m_listenFd) < 0) continue;
            std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
            while (!m_stop) {
                const int length = modbus_receive(m_context, query);
                if (length > 0) {
                    modbus_reply(m_context, query, length, m_mapping);
                } else if (length < 0 && errno != ETIMEDOUT) {
                    break;  // the client closed the connection
                }
            }
            modbus_close(m_context);  // the client's socket; the listening one stays
        }
    }

    modbus_t* m_context = nullptr;
    modbus_mapping_t* m_mapping = nullptr;
    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class LibmodbusTcp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.running());
        // Register i holds 0x1000 + i, so a read at 0x10 expects 0x1010 onward, except register
        // 0x11, which holds 0xFFFF for the last test.
        for (int i = 0; i < kRegisters; ++i) m_server.registers()[i] = static_cast<std::uint16_t>(0x1000 + i);
        m_server.registers()[0x11] = 0xFFFF;
        // The mapping must exist before openPort, which resolves port 23 through it.
        platform::mapPort(kPort, m_server.url());
        ASSERT_TRUE(m_master.openPort(kPort, 9600, 2)) << m_master.port().lastOpenFailure();
    }
    void TearDown() override {
        m_master.closePort();
        platform::clearPortMappings();
    }

    LibmodbusTcpServer m_server;
    CModbusMaster m_master;
};

TEST_F(LibmodbusTcp, ReadsThirtyRegisters) {
    std::array<std::uint8_t, 60> bytes{};
    unsigned capacity = bytes.size();
    // Thirty registers are 60 bytes; on return capacity holds the number of bytes filled.
    ASSERT_EQ(m_master.readHoldingRegisters(1, 0x10, 30, bytes.data(), &capacity), Success);
    ASSERT_EQ(capacity, 60u);
    for (unsigned i = 0; i < 30; ++i) {
        // Each register arrives high byte first.
        const std::uint16_t word = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
        EXPECT_EQ(word, m_server.registers()[0x10 + i]) << "register " << 0x10 + i;
    }
}

TEST_F(LibmodbusTcp, WritesReachTheServersRegisters) {
    std::uint16_t echoRegister = 0;
    std::uint16_t echoValue = 0;
    ASSERT_EQ(m_master.writeSingleRegister(1, 0x40, 0xBEEF, &echoRegister, &echoValue), Success);
    EXPECT_EQ(echoRegister, 0x40);
    EXPECT_EQ(echoValue, 0xBEEF);
    EXPECT_EQ(m_server.registers()[0x40], 0xBEEF);

    const std::uint16_t words[CModbusRtu::kMaxWriteRegisters] = {1, 2, 3, 0xFFFF, 5};
    std::uint16_t echoStart = 0;
    std::uint16_t echoCount = 0;
    ASSERT_EQ(m_master.writeMultipleRegisters(1, 0x30, words, CModbusRtu::kMaxWriteRegisters, &echoStart, &echoCount),
              Success);
    EXPECT_EQ(echoStart, 0x30);
    EXPECT_EQ(echoCount, CModbusRtu::kMaxWriteRegisters);
    for (unsigned i = 0; i < CModbusRtu::kMaxWriteRegisters; ++i) EXPECT_EQ(m_server.registers()[0x30 + i], words[i]);
}

// A server's exception code comes back as the method's result.
TEST_F(LibmodbusTcp, TheServersExceptionsAreTheResult) {
    std::array<std::uint8_t, 4> bytes{};
    unsigned capacity = bytes.size();
    // Start 99 with count 2 would reach register 100, past the last of the 100, so the server
    // answers with exception code 2.
    EXPECT_EQ(m_master.readHoldingRegisters(1, kRegisters - 1, 2, bytes.data(), &capacity), 2);  // past the end
    // libmodbus answers Read Device Identification as an unknown function.
    EXPECT_EQ(m_master.readDeviceIdentification(1, 1, 0, bytes.data(), &capacity), 1);
    // The line stays in step after the exceptions.
    capacity = bytes.size();
    // Register 0x11 was set to 0xFFFF in SetUp, so both bytes of the answer are 0xFF.
    EXPECT_EQ(m_master.readHoldingRegisters(1, 0x11, 1, bytes.data(), &capacity), Success);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
}

}  // namespace
