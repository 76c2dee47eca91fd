// A JACK client of the test's own that plays signals into another client's
// inputs and records that client's outputs in the same process callback, so
// that nothing is lost to buffering: what it records at frame t left it at
// frame t - L, L being the other client's latency plus the loop's period.
// Frames are counted from the first callback of each run.
#pragma once

#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

class JackLoop {
public:
    // Connects to the server `server` (started without a server of its own).
    explicit JackLoop(const std::string& server)
    {
        // A name of this process's own: a client's notification socket is
        // named after the client alone (/dev/shm/jack_NAME_...), whatever the
        // server, so two tests' loops of one name on two servers at once
        // took each other's socket.
        const std::string name = "kiv-loop-" + std::to_string(getpid());
        jack_status_t status{};
        client_ = jack_client_open(name.c_str(),
                                   static_cast<jack_options_t>(JackServerName | JackNoStartServer),
                                   &status, server.c_str());
        if (!client_) {
            error_ = "cannot open a JACK client on server " + server + " (status " +
                     std::to_string(status) + ")";
            return;
        }
        rate_ = static_cast<int>(jack_get_sample_rate(client_));
        period_ = static_cast<int>(jack_get_buffer_size(client_));
        jack_set_process_callback(client_, &JackLoop::processThunk, this);
        jack_set_xrun_callback(client_, &JackLoop::xrunThunk, this);
    }
    ~JackLoop() { close(); }
    // Leaves the server's graph: before the client it plays into is stopped,
    // so that the server never has a client of ours waiting on one that died
    // in the middle of a cycle. The ports go first, while this client still
    // reads the server's notifications (those of ports unregistered inside
    // the close go to a client whose notification thread has stopped).
    void close()
    {
        if (client_) {
            jack_deactivate(client_);
            for (jack_port_t* p : play_)
                if (p)
                    jack_port_unregister(client_, p);
            for (jack_port_t* p : record_)
                if (p)
                    jack_port_unregister(client_, p);
            play_.clear();
            record_.clear();
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    JackLoop(const JackLoop&) = delete;
    JackLoop& operator=(const JackLoop&) = delete;

    bool ok() const { return client_ != nullptr && error_.empty(); }
    const std::string& error() const { return error_; }
    int rate() const { return rate_; }
    int period() const { return period_; }
    // Cycles the server missed while the last run() played (a busy machine):
    // what was recorded then is not a clean loop.
    int xruns() const { return xruns_.load(); }

    // Whether the port exists (an other client's "name:port").
    bool hasPort(const std::string& name) const
    {
        return client_ && jack_port_by_name(client_, name.c_str());
    }

    // Ports to play into each target input port and to record each source
    // output port, connected. False (error() says why) when a port cannot be
    // made or connected.
    bool connect(const std::vector<std::string>& targets, const std::vector<std::string>& sources)
    {
        if (!ok())
            return false;
        for (std::size_t i = 0; i < targets.size(); ++i)
            play_.push_back(jack_port_register(client_, ("play_" + std::to_string(i)).c_str(),
                                               JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
        for (std::size_t i = 0; i < sources.size(); ++i)
            record_.push_back(jack_port_register(client_, ("rec_" + std::to_string(i)).c_str(),
                                                 JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
        if (jack_activate(client_) != 0)
            return fail("cannot activate the JACK client");
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (!play_[i] ||
                jack_connect(client_, jack_port_name(play_[i]), targets[i].c_str()) != 0)
                return fail("cannot connect to " + targets[i]);
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (!record_[i] ||
                jack_connect(client_, sources[i].c_str(), jack_port_name(record_[i])) != 0)
                return fail("cannot connect from " + sources[i]);
        return true;
    }

    // One signal per target, played from frame 0 on; `frames` recorded
    // from each source. False (error() says why) when the run times out.
    bool run(const std::vector<std::vector<float>>& signals, int frames,
             std::vector<std::vector<float>>& recorded)
    {
        if (!ok())
            return false;
        signals_ = &signals;
        recordings_.assign(record_.size(),
                           std::vector<float>(static_cast<std::size_t>(frames), 0.0f));
        frames_ = frames;
        position_.store(0);
        xruns_.store(0);
        started_.store(true);
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(2000 + 2000LL * frames / std::max(rate_, 1));
        while (position_.load() < frames_) {
            if (std::chrono::steady_clock::now() > end) {
                started_.store(false);
                return fail("the JACK loop did not run through its " + std::to_string(frames) +
                            " frames");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        started_.store(false);
        // A cycle that began before the stop ends within a period.
        std::this_thread::sleep_for(
            std::chrono::milliseconds(2000LL * period_ / std::max(rate_, 1) + 10));
        recorded = recordings_;
        return true;
    }

private:
    bool fail(const std::string& why)
    {
        error_ = why;
        return false;
    }

    static int xrunThunk(void* self)
    {
        static_cast<JackLoop*>(self)->xruns_.fetch_add(1);
        return 0;
    }
    static int processThunk(jack_nframes_t n, void* self)
    {
        return static_cast<JackLoop*>(self)->process(n);
    }

    // Real-time: copies only, into buffers sized beforehand.
    int process(jack_nframes_t nframes)
    {
        const int n = static_cast<int>(nframes);
        const bool on = started_.load();
        const int at = position_.load();
        for (std::size_t i = 0; i < play_.size(); ++i) {
            auto* out = static_cast<float*>(jack_port_get_buffer(play_[i], nframes));
            const std::vector<float>* s = on ? &(*signals_)[i] : nullptr;
            for (int t = 0; t < n; ++t) {
                const long k = static_cast<long>(at) + t;
                out[t] = s && k < static_cast<long>(s->size()) ? (*s)[static_cast<std::size_t>(k)]
                                                               : 0.0f;
            }
        }
        if (!on || at >= frames_)
            return 0;
        for (std::size_t i = 0; i < record_.size(); ++i) {
            const auto* in = static_cast<const float*>(jack_port_get_buffer(record_[i], nframes));
            std::vector<float>& r = recordings_[i];
            for (int t = 0; t < n && at + t < frames_; ++t)
                r[static_cast<std::size_t>(at + t)] = in[t];
        }
        position_.store(at + n);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    std::string error_;
    int rate_ = 0, period_ = 0, frames_ = 0;
    const std::vector<std::vector<float>>* signals_ = nullptr;
    std::vector<std::vector<float>> recordings_;
    std::vector<jack_port_t*> play_, record_;
    std::atomic<bool> started_{false};
    std::atomic<int> position_{0}, xruns_{0};
};
