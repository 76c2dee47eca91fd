/*
 * Runs zenity or kdialog as a child process and turns what it prints into a path. start finds the
 * program, spawns it with a pipe as its standard output and enters Running; poll drains the pipe
 * without blocking and, once the child has ended, lets finish settle the state; cancel ends it
 * early. child and pipeFd are in use only while Running, and both ways out, finish and cancel,
 * close the pipe and reset them to -1.
 */
#include "RigFileChooser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

extern char** environ;

namespace {

// The file of a program on PATH that we may run, or "".
std::string onPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty())
            continue;  // the current folder is never searched: it is not ours
        const std::string file = dir + "/" + name;
        if (access(file.c_str(), X_OK) == 0)
            return file;
    }
    return {};
}

bool kdeDesktop()
{
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return desktop && std::strstr(desktop, "KDE");
}

// Looks at the end of the name because program() returns a full path.
bool isKdialog(const std::string& program)
{
    return program.size() >= 7 && program.compare(program.size() - 7, 7, "kdialog") == 0;
}

std::vector<std::string> argumentsFor(const std::string& program, const std::string& title,
                                      const std::string& folder)
{
    // kdialog takes the folder and the filter by position, so an empty folder has to become "." or
    // the filter would slip into its place.
    if (isKdialog(program))
        return {program,
                "--title",
                title,
                "--getopenfilename",
                folder.empty() ? "." : folder,
                "*.json *.ambdec|Decoder files (*.json, *.ambdec)"};
    std::vector<std::string> args{program, "--file-selection", "--title=" + title,
                                  "--file-filter=Decoder files | *.json *.ambdec",
                                  "--file-filter=All files | *"};
    // With the slash at the end, zenity opens the folder instead of taking its last part for a
    // file name.
    if (!folder.empty())
        args.push_back("--filename=" + folder + "/");
    return args;
}

// More than any path: what a chooser writes beyond it is dropped.
constexpr std::size_t kMostOutput = 64 * 1024;

}  // namespace

// Takes n above 0. With 65000 of the 65536 bytes held, a read of 4096 adds 536, and later reads
// add nothing. The inner min keeps the unsigned subtraction from wrapping.
void RigFileChooser::keep(const char* bytes, ssize_t n)
{
    output.append(bytes, std::min(static_cast<std::size_t>(n),
                                  kMostOutput - std::min(output.size(), kMostOutput)));
}

RigFileChooser::~RigFileChooser() { cancel(); }

std::string RigFileChooser::program()
{
    const char* order[2] = {"zenity", "kdialog"};
    if (kdeDesktop())
        std::swap(order[0], order[1]);
    for (const char* name : order)
        if (std::string file = onPath(name); !file.empty())
            return file;
    return {};
}

RigFileChooser::State RigFileChooser::start(const std::string& title, const std::string& folder)
{
    if (current == State::Running)
        return current;
    chosen.clear();
    output.clear();
    const std::string file = program();
    if (file.empty())
        return current = State::Unavailable;
    int fds[2];
    // Close-on-exec keeps both ends out of other programs the host may start; the copy made on
    // descriptor 1 below does not inherit the flag.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return current = State::Unavailable;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // File actions run in the order they were added, so the pipe is already on descriptor 1 when
    // the higher ones are closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);  // none of the host's files
    // Whatever the host blocks or ignores, the chooser starts with the defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, reset;
    sigemptyset(&none);
    sigemptyset(&reset);
    for (int s : {SIGPIPE, SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&reset, s);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &reset);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> args = argumentsFor(file, title, folder);
    // These pointers lead into args, which must stay unchanged until the spawn is done.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, file.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While the parent held a write end, read would never report the end of the pipe.
    close(fds[1]);
    if (failed) {
        close(fds[0]);
        return current = State::Unavailable;
    }
    // Lets poll return at once when nothing has been written yet.
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    child = pid;
    pipeFd = fds[0];
    return current = State::Running;
}

RigFileChooser::State RigFileChooser::poll()
{
    if (current != State::Running)
        return current;
    char buffer[4096];
    bool ended = false;
    for (;;) {
        const ssize_t n = read(pipeFd, buffer, sizeof buffer);
        if (n > 0) {
            keep(buffer, n);
            continue;
        }
        // A read of -1 because the pipe is empty for now leaves ended false.
        ended = n == 0;  // the chooser closed its output: it is done
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    int status = 0;
    const pid_t r = waitpid(child, &status, WNOHANG);
    // While waitpid returns 0 the child is still alive and the state stays Running, even with the
    // pipe closed. When the exit status is lost to the host, 0 is used, so the output alone
    // decides between Chosen and Cancelled.
    if (r == child || (r < 0 && errno == ECHILD && ended)) {
        // ECHILD: the host reaps children itself; the closed pipe is the answer.
        finish(r == child ? status : 0);
    }
    return current;
}

void RigFileChooser::finish(int status)
{
    char buffer[4096];
    ssize_t n;
    // The child may have written more between poll's last read and its exit.
    while ((n = read(pipeFd, buffer, sizeof buffer)) > 0)
        keep(buffer, n);
    close(pipeFd);
    pipeFd = -1;
    child = -1;
    // Only the first line counts, without its newline; if there is no newline, the whole output is
    // taken.
    const std::string first = output.substr(0, output.find('\n'));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        current = State::Unavailable;  // the program could not run after all
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !first.empty()) {
        chosen = first;
        current = State::Chosen;
    } else {
        current = State::Cancelled;
    }
}

void RigFileChooser::cancel()
{
    if (current != State::Running)
        return;
    // A moment to close, then no more: the window thread never waits long.
    kill(child, SIGTERM);
    // Up to 50 tries 2 ms apart, about 100 ms in all. If the child is reaped here, the next
    // waitpid returns -1 and not 0, so SIGKILL is not sent to a process id that is no longer ours.
    for (int tries = 0; tries < 50 && waitpid(child, nullptr, WNOHANG) == 0; ++tries)
        usleep(2000);
    if (waitpid(child, nullptr, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    close(pipeFd);
    pipeFd = -1;
    child = -1;
    current = State::Cancelled;
}
