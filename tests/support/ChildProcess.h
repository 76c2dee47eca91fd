// Programs that others wrote, run as a user runs them: found on the PATH,
// with an environment of the test's own on top of the test's, stdin from a
// text or a pipe, stdout and stderr captured in files. run() waits for the
// program (stopping it after a time limit); Child keeps it running in the
// background until the test stops it, which the destructor does at the
// latest.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Programs of other people (lv2apply, jalv, Ardour) are not built with our
// sanitizers, and a sanitized library loads only into a sanitized process.
#ifdef KIV_SANITIZED
#define SKIP_FOREIGN_HOSTS_IF_SANITIZED()                                                          \
    GTEST_SKIP() << "a sanitized build: the plug-in loads only into sanitized processes, not "     \
                    "into this host"
#else
#define SKIP_FOREIGN_HOSTS_IF_SANITIZED() (void)0
#endif

namespace childprocess {

using Env = std::vector<std::pair<std::string, std::string>>;

inline bool onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polls until done() holds or the time is up.
inline bool waitFor(const std::function<bool()>& done, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class Child {
public:
    // Starts argv with env added; its stdin reads from a pipe of ours
    // (write()), stdout and stderr go to files in a folder of its own.
    Child(const std::vector<std::string>& argv, const Env& env = {})
    {
        signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not stop the test
        char pattern[] = "/tmp/kiv-child-XXXXXX";
        dir_ = mkdtemp(pattern) ? pattern : "/tmp";
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[1]);
            dup2(fds[0], 0);
            const int out = open((dir_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open((dir_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its programs with it
            for (const auto& [name, value] : env)
                setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(fds[0]);
        input_ = fds[1];
    }
    ~Child()
    {
        stop();
        std::error_code ec;
        if (dir_ != "/tmp")
            std::filesystem::remove_all(dir_, ec);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void write(const std::string& text)
    {
        if (input_ >= 0 && ::write(input_, text.data(), text.size()) < 0)
            closeInput();
    }
    void closeInput()
    {
        if (input_ >= 0)
            close(input_);
        input_ = -1;
    }
    // True once the program has ended (its exit code is then exitCode()).
    bool ended()
    {
        if (pid_ <= 0)
            return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_)
            return false;
        exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        return true;
    }
    bool waitForExit(double seconds)
    {
        return waitFor([this] { return ended(); }, seconds);
    }
    // SIGTERM, then SIGKILL if it has not ended within the grace time.
    void stop(double grace = 5.0)
    {
        closeInput();
        if (ended())
            return;
        signalAll(SIGTERM);
        if (!waitForExit(grace)) {
            signalAll(SIGKILL);
            waitForExit(grace);
        }
    }
    int exitCode() const { return exit_; }
    std::string out() const { return slurp(dir_ + "/stdout"); }
    std::string err() const { return slurp(dir_ + "/stderr"); }

private:
    void signalAll(int sig) { kill(pid_, sig); }

    pid_t pid_ = -1;
    int input_ = -1;
    int exit_ = -1;
    std::string dir_;
};

struct Outcome {
    int exitCode = -1;
    bool timedOut = false;
    std::string out, err;
};

// Runs argv to its end (or stops it after timeout seconds).
inline Outcome run(const std::vector<std::string>& argv, const Env& env = {},
                   const std::string& input = "", double timeout = 60.0)
{
    Child child(argv, env);
    child.write(input);
    child.closeInput();
    Outcome o;
    o.timedOut = !child.waitForExit(timeout);
    child.stop();
    o.exitCode = child.exitCode();
    o.out = child.out();
    o.err = child.err();
    return o;
}

}  // namespace childprocess
