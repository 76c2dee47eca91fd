// The desktop's own file chooser, asked for one decoder file without
// blocking the host's GUI thread: zenity (GNOME and most others) or kdialog
// (KDE first on a KDE desktop), found on PATH, started as a child process
// whose answer is read from a pipe; poll() from the editor's idle timer
// says how far it is. Where neither program is there, or it cannot run,
// the chooser is Unavailable and the editor shows its own.
#pragma once

#include <sys/types.h>

#include <string>

class RigFileChooser {
public:
    enum class State { Idle, Running, Chosen, Cancelled, Unavailable };

    RigFileChooser() = default;
    // A chooser still open is closed (its process ended and reaped).
    ~RigFileChooser();
    RigFileChooser(const RigFileChooser&) = delete;
    RigFileChooser& operator=(const RigFileChooser&) = delete;

    // Opens the desktop's chooser in folder (may be empty); Unavailable if
    // there is none. Ignored while one is running.
    State start(const std::string& title, const std::string& folder);
    // Never waits: reads what the chooser wrote and whether it ended.
    State poll();
    State state() const { return current; }
    // The file chosen, once Chosen.
    const std::string& path() const { return chosen; }
    // Ends a running chooser (the user closed the editor).
    void cancel();
    // The program that start() would run ("" if none): a full path.
    static std::string program();

private:
    void finish(int status);
    void keep(const char* bytes, ssize_t n);

    State current = State::Idle;
    pid_t child = -1;
    int pipeFd = -1;
    std::string output;
    std::string chosen;
};
