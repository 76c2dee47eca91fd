// A private X server for the tests that need one: Xvfb on a display number
// that it picks itself, started before the tests and stopped after them.
// DISPLAY points at it meanwhile, so the code under test connects to it.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class XvfbServer {
public:
    XvfbServer()
    {
        // Display numbers from 64 up, never :0: some plug-ins fall back to
        // ":0.0" when DISPLAY is unset, and must not find a test's server there
        // while it comes and goes.
        const int first = 64 + static_cast<int>(getpid() % 64);
        for (int n = first; n < first + 32 && display_.empty(); ++n)
            start(n);
        if (display_.empty())
            error_ = "Xvfb did not start (is the xvfb package installed?)";
        else
            setenv("DISPLAY", display_.c_str(), 1);
        unsetenv("GDK_SCALE");  // editors at their own size unless a test asks otherwise
    }
    ~XvfbServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& display() const { return display_; }

private:
    // Starts Xvfb on display n; display_ is set once it is ready.
    void start(int n)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its server with it
            close(fds[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            const std::string display = ":" + std::to_string(n);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                   "1024x768x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (pid > 0 && number.empty()) {  // the display was taken: that server gave up
            waitpid(pid, nullptr, 0);
            return;
        }
        if (pid > 0) {
            pid_ = pid;
            display_ = ":" + number;
        }
    }

    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

// A test suite whose tests share one server: its fixture derives from this.
class XvfbSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server() = new XvfbServer(); }
    static void TearDownTestSuite()
    {
        delete server();
        server() = nullptr;
    }
    static XvfbServer*& server()
    {
        static XvfbServer* s = nullptr;
        return s;
    }
};
