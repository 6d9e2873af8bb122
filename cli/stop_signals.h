#pragma once
// SIGINT and SIGTERM as a request to stop a loop that runs until interrupted. The signals are
// blocked (in the calling thread and every thread it starts later) and taken synchronously, so
// a signal that arrives during a transaction ends the loop at its next wait instead of cutting
// a transaction short or needing a handler.
#include <chrono>

namespace cli {

// Call before any thread is started (before the port is opened).
void blockStopSignals();
// Unblocks them in the calling thread: one that arrived and was not waited for takes effect at
// once (it ends the program, unless its disposition was changed).
void unblockStopSignals();
// Waits up to `timeout` for SIGINT or SIGTERM; true if one arrived (also one that was pending),
// and true at once after requestStop().
bool waitForStopSignal(std::chrono::milliseconds timeout);
// Ends the loop as a signal would, at its next wait: the command has met a failure that ends it
// (an output it cannot write). Called on the thread that runs the loop, or before it starts.
void requestStop();
// True if SIGINT or SIGTERM arrived while blocked; it stays pending, so it ends the program once
// unblocked (for a command that stops between its transactions and then lets the signal act).
bool stopSignalPending();

}  // namespace cli
