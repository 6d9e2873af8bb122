#pragma once
// The serial port's watcher thread reports its failures through setCommMessageSink
// (serial/comm_port.h). While this object lives, such a report becomes a message box on the
// user-interface thread; the watcher only queues it and never waits for the user.
namespace ui {

class ScopedCommMessageBox {
public:
    ScopedCommMessageBox();
    ~ScopedCommMessageBox();  // puts the port's default (standard error) back
    ScopedCommMessageBox(const ScopedCommMessageBox&) = delete;
    ScopedCommMessageBox& operator=(const ScopedCommMessageBox&) = delete;
};

}  // namespace ui
