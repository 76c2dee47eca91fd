// A JACK server of the test's own: jackd on the dummy back end (48 kHz,
// 256-frame periods) under a server name and a temporary HOME that no other
// test shares, ready before the test goes on and stopped after it. Clients
// started with env() connect to it and to no other.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "ChildProcess.h"

class JackServer {
public:
    JackServer()
    {
        char pattern[] = "/tmp/kiv-jack-home-XXXXXX";
        home_ = mkdtemp(pattern) ? pattern : "";
        if (home_.empty())
            return;
        // A server that dies at its start (JACK's shared registry holds only
        // a few servers, and other tests' servers come and go) is started
        // again a little later under a new name; a loaded machine may take
        // its time.
        for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::seconds(2 * attempt));
            start();
        }
    }
    ~JackServer()
    {
        server_.reset();
        std::error_code ec;
        if (!home_.empty())
            std::filesystem::remove_all(home_, ec);
    }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }
    const std::string& home() const { return home_; }
    const std::string& name() const { return name_; }  // the server's, for clients in-process
    // For the server's clients: its name, the temporary HOME, and no
    // starting of a server of their own.
    childprocess::Env env() const
    {
        return {{"JACK_DEFAULT_SERVER", name_}, {"HOME", home_}, {"JACK_NO_START_SERVER", "1"}};
    }

private:
    void start()
    {
        static std::atomic<int> count{0};
        name_ = "kiv-test-" + std::to_string(getpid()) + "-" + std::to_string(count++);
        server_ = std::make_unique<childprocess::Child>(
            std::vector<std::string>{"jackd", "-n", name_, "-d", "dummy", "-r", "48000", "-p",
                                     "256"},
            childprocess::Env{{"HOME", home_}, {"JACK_NO_AUDIO_RESERVATION", "1"}});
        const auto wait =
            childprocess::run({"jack_wait", "-s", name_, "-w", "-t", "30"}, env(), "", 35.0);
        ready_ = wait.exitCode == 0 && !server_->ended();
        if (!ready_) {
            error_ = "jackd did not start: " + server_->err() + wait.out + wait.err;
            server_.reset();
        }
    }

    std::string name_, home_, error_;
    std::unique_ptr<childprocess::Child> server_;
    bool ready_ = false;
};
