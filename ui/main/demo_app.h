#pragma once
// The application: reads the command line, maps ports, starts the simulated driver if asked,
// then runs the main window modally; the process ends when the window closes.
class CDemoDlg;
class FrameLog;
class QCoreApplication;

class CDemoApp {
public:
    // Returns the process exit code: 0 after the window closed or --help, 2 for bad arguments
    // and for a frame log that cannot be opened or does not take its header (a full disk), 1
    // when the simulated driver cannot start.
    int run(int argc, char** argv);

    // Qt's own texts in Chinese (the standard dialogs' buttons, the edit fields' context menus),
    // from Qt's translation (Debian qt6-translations-l10n); installed before any window exists.
    // False, and Qt's English texts kept, when the translation is not there.
    static bool installQtTranslation(QCoreApplication& application);

    // Logs every frame of the window's master. The first write the log cannot make (a full disk)
    // shows one message box naming the file and the system's reason, on the window's thread
    // whichever thread ran the transaction; the log stops there and the window goes on without
    // it. The log outlives the window.
    static void logFrames(CDemoDlg& dialog, FrameLog& log);
};
