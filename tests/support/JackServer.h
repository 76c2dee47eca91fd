// A JACK server of the test's own: jackd on the dummy back end (48 kHz,
// 256-frame periods) under a server name and a temporary HOME that no other
// test shares, ready before the test goes on and stopped after it. Clients
// started with env() connect to it and to no other.
//
// JACK's registry of servers (shared memory, machine-wide) holds eight, and
// an entry outlives a server that could not deregister (killed, or its
// test crashed); JACK takes such an entry back only for a server of the
// same name. So the names come from a set of eight, each held by a lock file
// while its server runs: a name free of the lock is nobody's, and a dead
// entry of it is reclaimed by the new server.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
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
        // A server that dies at its start (other tests' servers come and go,
        // and other programs' entries may fill the registry) is started
        // again a little later under the next free name; a loaded machine
        // may take its time.
        for (int attempt = 0; attempt < 3 && !ready_; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(std::chrono::seconds(2 * attempt));
            for (int slot = 0; slot < kNames && !ready_; ++slot)
                if (lock(slot))
                    start(slot);
        }
        if (!ready_ && error_.empty())
            error_ = "every one of the test servers' names is in use";
    }
    ~JackServer()
    {
        server_.reset();
        unlock();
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
    static constexpr int kNames = 8;  // as many as JACK's registry holds

    // The lock of the name `slot`, taken unless another test holds it; it
    // goes with this process (and not to the programs it starts).
    bool lock(int slot)
    {
        const std::string path = "/tmp/kiv-jack-name-" + std::to_string(slot) + ".lock";
        lock_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock_ >= 0 && flock(lock_, LOCK_EX | LOCK_NB) == 0)
            return true;
        unlock();
        return false;
    }
    void unlock()
    {
        if (lock_ >= 0)
            close(lock_);
        lock_ = -1;
    }

    void start(int slot)
    {
        name_ = "kiv-jack-" + std::to_string(slot);
        server_ = std::make_unique<childprocess::Child>(
            std::vector<std::string>{"jackd", "-n", name_, "-d", "dummy", "-r", "48000", "-p",
                                     "256"},
            childprocess::Env{{"HOME", home_}, {"JACK_NO_AUDIO_RESERVATION", "1"}});
        // Ready when jack_wait finds it; a server that ends first failed.
        childprocess::Child wait({"jack_wait", "-s", name_, "-w", "-t", "30"}, env());
        childprocess::waitFor([&] { return wait.ended() || server_->ended(); }, 35.0);
        ready_ = wait.ended() && wait.exitCode() == 0 && !server_->ended();
        if (!ready_) {
            error_ = "jackd did not start: " + server_->err() + wait.out() + wait.err();
            server_.reset();
            unlock();
        }
    }

    std::string name_, home_, error_;
    std::unique_ptr<childprocess::Child> server_;
    int lock_ = -1;
    bool ready_ = false;
};
