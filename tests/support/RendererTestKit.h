// Helpers for the renderer's tests: a temporary folder per test, running
// the built program with captured output, and B-format files in both
// conventions.
#pragma once

#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RendererPaths.h"

namespace renderertest {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it.
struct TempDir {
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "renderer-test-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    // Every entry, hidden ones included.
    std::set<std::string> files() const
    {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(path))
            names.insert(e.path().filename().string());
        return names;
    }
    fs::path path;
};

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// How to run the program: limits set in the child only.
struct RunOptions {
    rlim_t fileSizeLimit = RLIM_INFINITY;  // RLIMIT_FSIZE, in bytes
    std::vector<std::string> environment;  // NAME=VALUE, set in the child
};

// The program running with args, stdin empty, stdout and stderr captured
// through files (not a terminal). Killed if still running when destroyed.
class Running {
public:
    explicit Running(const std::vector<std::string>& args, const RunOptions& options = {})
    {
        const std::string outPath = capture_ / "stdout", errPath = capture_ / "stderr";
        pid_ = fork();
        if (pid_ == 0) {
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            const rlimit size{options.fileSizeLimit, options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &size);
            for (const std::string& e : options.environment)
                putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv{const_cast<char*>(KIV_RENDERER_PATH)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(KIV_RENDERER_PATH, argv.data());
            _exit(127);
        }
    }
    ~Running()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    pid_t pid() const { return pid_; }

    // Whether the program has a handler for `signal` installed (so that it
    // hears the signal rather than dying of it).
    bool catches(int signal) const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u;
        return false;
    }

    // Its outcome once it has ended (exit code -1: ended by a signal), or
    // nothing if it still runs after `seconds`.
    std::optional<Outcome> wait(double seconds = 1e9)
    {
        int status = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_)
                break;
            if (std::chrono::steady_clock::now() > until)
                return std::nullopt;
            usleep(2000);
        }
        pid_ = -1;
        Outcome run;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = slurp(capture_ / "stdout");
        run.err = slurp(capture_ / "stderr");
        return run;
    }

private:
    TempDir capture_;
    pid_t pid_ = -1;
};

inline Outcome runRenderer(const std::vector<std::string>& args, const RunOptions& options = {})
{
    return *Running(args, options).wait();
}

struct Audio {
    int channels = 0;
    int rate = 0;
    int format = 0;
    std::vector<float> samples;  // interleaved
    long frames() const { return channels ? static_cast<long>(samples.size()) / channels : 0; }
    float at(long t, int c) const { return samples[static_cast<std::size_t>(t * channels + c)]; }
};

inline void writeAudio(const std::string& path, const Audio& a, int format, bool bFormatFlag = false)
{
    SF_INFO info{};
    info.channels = a.channels;
    info.samplerate = a.rate;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f) << sf_strerror(nullptr);
    if (bFormatFlag) {
        ASSERT_EQ(sf_command(f, SFC_WAVEX_SET_AMBISONIC, nullptr, SF_AMBISONIC_B_FORMAT),
                  SF_AMBISONIC_B_FORMAT);
    }
    sf_writef_float(f, a.samples.data(), a.frames());
    sf_close(f);
}

// The file open on `fd` (taken over), by descriptor: any path length.
inline Audio readAudioFd(int fd, const std::string& what)
{
    SF_INFO info{};
    SNDFILE* f = fd >= 0 ? sf_open_fd(fd, SFM_READ, &info, SF_TRUE) : nullptr;
    Audio a;
    EXPECT_TRUE(f) << what << ": " << (fd >= 0 ? sf_strerror(nullptr) : std::strerror(errno));
    if (!f)
        return a;
    a.channels = info.channels;
    a.rate = info.samplerate;
    a.format = info.format;
    a.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, a.samples.data(), info.frames);
    sf_close(f);
    return a;
}

inline Audio readAudio(const std::string& path)
{
    return readAudioFd(open(path.c_str(), O_RDONLY | O_CLOEXEC), path);
}

// The channel mask a file states, one position per channel; empty: none.
inline std::vector<int> channelMap(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_TRUE(f) << path;
    if (!f)
        return {};
    std::vector<int> map(static_cast<std::size_t>(info.channels), 0);
    const bool stated = sf_command(f, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                                   static_cast<int>(map.size() * sizeof(int))) == SF_TRUE;
    sf_close(f);
    return stated ? map : std::vector<int>{};
}

// A source direction in degrees.
struct Dir {
    double az, el;
};

inline double rad(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Furse-Malham components of a plane wave, by letter.
inline double fuma(char c, Dir d)
{
    const double a = rad(d.az), e = rad(d.el), ce = std::cos(e), se = std::sin(e);
    switch (c) {
    case 'W': return 1.0 / std::sqrt(2.0);
    case 'X': return std::cos(a) * ce;
    case 'Y': return std::sin(a) * ce;
    case 'Z': return se;
    case 'R': return 1.5 * se * se - 0.5;
    case 'S': return std::cos(a) * std::sin(2 * e);
    case 'T': return std::sin(a) * std::sin(2 * e);
    case 'U': return std::cos(2 * a) * ce * ce;
    case 'V': return std::sin(2 * a) * ce * ce;
    case 'P': return std::cos(3 * a) * ce * ce * ce;
    case 'Q': return std::sin(3 * a) * ce * ce * ce;
    }
    return 0.0;
}

// SN3D spherical harmonics in ACN order for the channels that some layout
// reads; the others (10 to 14, 17 to 23) get a value no layout may use.
inline double sn3d(int acn, Dir d)
{
    const double a = rad(d.az), e = rad(d.el), ce = std::cos(e), se = std::sin(e);
    const double r3 = std::sqrt(3.0) / 2.0, r58 = std::sqrt(5.0 / 8.0), r35 = std::sqrt(35.0) / 8.0;
    switch (acn) {
    case 0: return 1.0;
    case 1: return std::sin(a) * ce;
    case 2: return se;
    case 3: return std::cos(a) * ce;
    case 4: return r3 * std::sin(2 * a) * ce * ce;
    case 5: return r3 * std::sin(a) * std::sin(2 * e);
    case 6: return 0.5 * (3 * se * se - 1);
    case 7: return r3 * std::cos(a) * std::sin(2 * e);
    case 8: return r3 * std::cos(2 * a) * ce * ce;
    case 9: return r58 * std::sin(3 * a) * ce * ce * ce;
    case 15: return r58 * std::cos(3 * a) * ce * ce * ce;
    case 16: return r35 * std::sin(4 * a) * std::pow(ce, 4);
    case 24: return r35 * std::cos(4 * a) * std::pow(ce, 4);
    }
    return 7.0;
}

// A short scene: a noise source at each of the directions in turn (each for
// an equal share of the frames), encoded by `encode(channel, direction)`.
template <typename Encode>
Audio scene(int channels, const std::vector<Dir>& dirs, long frames, Encode encode, int rate = 48000)
{
    Audio a;
    a.channels = channels;
    a.rate = rate;
    a.samples.resize(static_cast<std::size_t>(frames * channels));
    unsigned state = 1u;
    for (long t = 0; t < frames; ++t) {
        state = state * 1664525u + 1013904223u;
        const double s = 0.4 * (static_cast<double>(state >> 8) / 8388608.0 - 1.0);
        const Dir d = dirs[static_cast<std::size_t>(t * static_cast<long>(dirs.size()) / frames)];
        for (int c = 0; c < channels; ++c)
            a.samples[static_cast<std::size_t>(t * channels + c)] = static_cast<float>(s * encode(c, d));
    }
    return a;
}

// The scene as a FuMa file whose channels are the given letters.
inline Audio fumaScene(const std::string& letters, const std::vector<Dir>& dirs, long frames, int rate = 48000)
{
    return scene(static_cast<int>(letters.size()), dirs, frames,
                 [&](int c, Dir d) { return fuma(letters[static_cast<std::size_t>(c)], d); }, rate);
}

inline Audio ambixScene(int channels, const std::vector<Dir>& dirs, long frames)
{
    return scene(channels, dirs, frames, [](int c, Dir d) { return sn3d(c, d); });
}

inline double maxDifference(const Audio& a, const Audio& b)
{
    if (a.samples.size() != b.samples.size())
        return INFINITY;
    double d = 0.0;
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        d = std::max(d, std::fabs(static_cast<double>(a.samples[i]) - b.samples[i]));
    return d;
}

}  // namespace renderertest
