#pragma once
// The application: reads the command line, maps ports, starts the simulated driver if asked,
// then runs the main window modally; the process ends when the window closes.
class CDemoApp {
public:
    // Returns the process exit code: 0 after the window closed or --help, 2 for bad arguments,
    // 1 when the simulated driver cannot start.
    int run(int argc, char** argv);
};
