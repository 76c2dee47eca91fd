// The program in a hostile environment: signals while it waits for its
// input, disks that fill up, and paths as long as the file system allows.
// Whatever happens, it ends with the right status and a message naming the
// file and the reason, and leaves no partial or temporary file behind.
#include "RendererTestKit.h"

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

using namespace renderertest;

namespace {

// Until `done` holds, for at most `seconds`.
template <typename Condition>
bool waitUntil(Condition done, double seconds = 10.0)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        usleep(2000);
    }
    return true;
}

// The writer's end of a FIFO, once the program has opened the reader's.
int openWriter(const std::string& fifo)
{
    int fd = -1;
    waitUntil([&] { return (fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; });
    return fd;
}

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The fault library preloaded into the program with the given settings.
RunOptions withFaults(std::vector<std::string> settings)
{
    RunOptions faults;
    const char* asan = std::getenv("ASAN_OPTIONS");
    faults.environment = {std::string("LD_PRELOAD=") + KIV_FAILING_WRITES_PATH,
                          std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
    faults.environment.insert(faults.environment.end(), settings.begin(), settings.end());
    return faults;
}

// Whether the process is stopped (by a signal), for at most 10 s.
bool stopped(pid_t pid)
{
    return waitUntil([&] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
    });
}

}  // namespace

// A FIFO without a writer, and one whose writer stops half-way: Ctrl-C and
// SIGTERM end the wait with 130 and 143, and nothing is left but the FIFO.
TEST(RendererSignals, EndEveryWait)
{
    TempDir source;
    writeAudio(source / "in.wav", fumaScene("WXYUV", {{0, 0}}, 48000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string wav = bytesOf(source / "in.wav");
    struct Case {
        const char* wait;
        std::size_t written;  // bytes the writer sends before it stalls; 0: no writer
    };
    for (const Case& c : {Case{"open of a FIFO without a writer", 0},
                          Case{"read of a FIFO whose writer stalls", 44 + 10 * 1000}}) {
        for (int signal : {SIGINT, SIGTERM}) {
            const std::string what = std::string(c.wait) + ", " + strsignal(signal);
            TempDir dir;
            ASSERT_EQ(mkfifo((dir / "in.wav").c_str(), 0600), 0);
            Running run({"render", dir / "in.wav", dir / "out.wav", "--quiet"});
            int writer = -1;
            if (c.written > 0) {
                writer = openWriter(dir / "in.wav");
                ASSERT_GE(writer, 0) << what;
                ASSERT_EQ(write(writer, wav.data(), c.written), static_cast<ssize_t>(c.written));
                // Reading: the header is parsed and the temporary output made.
                EXPECT_TRUE(waitUntil([&] { return dir.files().size() > 1; })) << what;
            }
            ASSERT_TRUE(waitUntil([&] { return run.catches(SIGINT) && run.catches(SIGTERM); })) << what;
            usleep(20000);  // into the wait
            kill(run.pid(), signal);
            const auto outcome = run.wait(5.0);
            if (writer >= 0)
                close(writer);
            if (!outcome) {
                ADD_FAILURE() << what << ": still waiting 5 s after the signal";
                continue;
            }
            EXPECT_EQ(outcome->exitCode, 128 + signal) << what << "\n" << outcome->err;
            EXPECT_NE(outcome->err.find("interrupted"), std::string::npos) << what << outcome->err;
            EXPECT_EQ(dir.files(), std::set<std::string>{"in.wav"}) << what;
        }
    }
}

// A FIFO is read as a stream: a whole file through it decodes as the file.
TEST(RendererSignals, FifoInputDecodes)
{
    TempDir dir;
    writeAudio(dir / "file.wav", fumaScene("WXYUV", {{0, 0}}, 4800), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    Running run({"render", dir / "fifo.wav", dir / "from-fifo.wav", "--quiet"});
    const int writer = openWriter(dir / "fifo.wav");
    ASSERT_GE(writer, 0);
    const std::string wav = bytesOf(dir / "file.wav");
    fcntl(writer, F_SETFL, 0);
    ASSERT_EQ(write(writer, wav.data(), wav.size()), static_cast<ssize_t>(wav.size()));
    close(writer);
    const auto outcome = run.wait(10.0);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->exitCode, 0) << outcome->err;
    ASSERT_EQ(runRenderer({"render", dir / "file.wav", dir / "from-file.wav", "--quiet"}).exitCode, 0);
    EXPECT_TRUE(readAudio(dir / "from-fifo.wav").samples == readAudio(dir / "from-file.wav").samples);
}

// Every job that writes files, signalled once it has made its first hidden
// temporary (the fault library stops it there): Ctrl-C and SIGTERM end it
// with 130 and 143, saying so, and nothing is left but its inputs. The demo
// makes its files one after the other: those finished stay, whole.
TEST(RendererSignals, EndEveryJobThatWritesFiles)
{
    TempDir inputs;
    writeAudio(inputs / "in.wav", fumaScene("WXYUV", {{0, 0}, {90, 0}}, 96000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(runRenderer({"design", "-q", "--speakers", "0,60,120,180,240,300", "-o", inputs / "hex.json"})
                  .exitCode,
              0);
    const std::set<std::string> given{"hex.json", "in.wav"};
    struct Case {
        const char* job;
        std::vector<std::string> args;  // @: the job's own folder
        std::set<std::string> kept;     // what is left in that folder
    };
    const std::vector<Case> cases{
        {"render", {"render", inputs / "in.wav", "@/out.wav", "--quiet"}, {}},
        {"render --split", {"render", inputs / "in.wav", "@/out.wav", "--split", "--quiet"}, {}},
        {"render --decoder", {"render", inputs / "in.wav", "@/out.wav", "--decoder", inputs / "hex.json", "--quiet"}, {}},
        {"plot", {"plot", "@/figure.png", "--csv", "@/figure.csv", "--quiet"}, {}},
        {"plot --decoder", {"plot", "--decoder", inputs / "hex.json", "@/figure.svg", "--quiet"}, {}},
        {"design -o", {"design", "--speakers", "0,60,120,180,240,300", "-o", "@/hex.ambdec", "--quiet"}, {}},
        {"demo", {"demo", "@/demo"}, {"demo", "demo/scene.amb"}},
    };
    for (const Case& c : cases) {
        for (int signal : {SIGINT, SIGTERM}) {
            const std::string what = std::string(c.job) + ", " + strsignal(signal);
            TempDir dir;
            std::vector<std::string> args;
            for (const std::string& a : c.args)
                args.push_back(a[0] == '@' ? dir.path.string() + a.substr(1) : a);
            const int stopAt = c.kept.empty() ? 1 : 2;  // the demo: in its first render
            Running run(args, withFaults({"KIV_STOP_AT_OUTPUT=" + std::to_string(stopAt)}));
            ASSERT_TRUE(stopped(run.pid())) << what << ": never made a temporary file";
            kill(run.pid(), signal);
            kill(run.pid(), SIGCONT);
            const auto outcome = run.wait(10.0);
            if (!outcome) {
                ADD_FAILURE() << what << ": still running 10 s after the signal";
                continue;
            }
            EXPECT_EQ(outcome->exitCode, 128 + signal) << what << "\n" << outcome->err;
            EXPECT_NE(outcome->err.find("interrupted"), std::string::npos) << what << "\n" << outcome->err;
            std::set<std::string> left;
            for (const auto& e : fs::recursive_directory_iterator(dir.path))
                left.insert(e.path().lexically_relative(dir.path).string());
            EXPECT_EQ(left, c.kept) << what;
            EXPECT_EQ(inputs.files(), given) << what;
        }
    }
}

namespace {

// Each job that writes files, on a disk that cannot take its output:
// it fails naming the file and the reason, and leaves nothing but its input.
void failedWritesLeaveNothing(const std::string& disk, const std::string& reason, const RunOptions& options)
{
    TempDir inputs;
    writeAudio(inputs / "in.wav", fumaScene("WXYUV", {{0, 0}, {90, 0}}, 96000), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    struct Case {
        std::vector<std::string> args;  // @: the disk's folder
        std::string failing;            // the file named in the message
    };
    const std::vector<Case> cases = {
        {{"render", inputs / "in.wav", "@/out.wav", "--bits", "32f"}, "@/out.wav"},
        {{"render", inputs / "in.wav", "@/out.flac"}, "@/out.flac"},
        {{"render", inputs / "in.wav", "@/out.wav", "--split", "--bits", "32f"}, "@/out_"},
        {{"demo", "@/demo"}, "@/demo/scene.amb"},
        {{"plot", "@/figure.svg", "--quiet"}, "@/figure.svg"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const std::string& a : c.args)
            args.push_back(a[0] == '@' ? disk + a.substr(1) : a);
        const std::string failing = disk + c.failing.substr(1);
        const std::string what = ::testing::PrintToString(args);
        const Outcome r = runRenderer(args, options);
        EXPECT_EQ(r.exitCode, 1) << what << "\n" << r.err;
        EXPECT_NE(r.err.find("bformat-decode: cannot write " + failing), std::string::npos) << what << r.err;
        EXPECT_NE(r.err.find(": " + reason + "\n"), std::string::npos) << what << r.err;
        std::set<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(disk))
            if (!e.is_directory())
                left.insert(e.path().string());
        EXPECT_EQ(left, std::set<std::string>{}) << what;
        fs::remove_all(disk + "/demo");
    }
}

}  // namespace

// A limit on the size of the files the process writes fails its writes as
// a full disk does, without privileges.
TEST(RendererFullDisk, FileSizeLimit)
{
    TempDir dir;
    RunOptions limit;
    limit.fileSizeLimit = 256 * 1024;
    failedWritesLeaveNothing(dir.path.string(),
                             "file too large (beyond the file system's or this process's size limit)", limit);
}

// A disk that is really full: a small tmpfs (mounting one needs root).
TEST(RendererFullDisk, FullFileSystem)
{
    TempDir dir;
    const std::string disk = dir / "disk";
    fs::create_directory(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); RendererFullDisk.FileSizeLimit covers failed writes without privileges";
    failedWritesLeaveNothing(disk, "disk full", {});
    umount2(disk.c_str(), MNT_DETACH);
}

// A disk that fills up while a split render writes: the third output's
// writes fail a quarter of the way in. The message names that output and
// the reason, and none of the outputs, finished or not, is left.
TEST(RendererFullDisk, TheThirdSplitOutputFailsMidRender)
{
    TempDir dir;
    writeAudio(dir / "in.wav", fumaScene("WXYUV", {{0, 0}, {90, 0}}, 96000),
               SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const RunOptions faults = withFaults({"KIV_FAIL_OUTPUT=3", "KIV_FAIL_AFTER_BYTES=100000"});
    const Outcome r = runRenderer({"render", dir / "in.wav", dir / "out.wav", "--split", "--bits",
                                   "32f", "--layout", "hex-cf"},
                                  faults);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("bformat-decode: cannot write " + (dir / "out_BL.wav") +
                         ": disk full\n"),
              std::string::npos)
        << r.err;
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"in.wav"});
}

namespace {

// A folder nested in `base` until its path is at least `length` bytes long,
// made and reached by descriptor (beyond PATH_MAX no path reaches it).
struct DeepFolder {
    DeepFolder(const std::string& base, std::size_t length) : path(base)
    {
        mkdir(base.c_str(), 0700);
        fd = open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; path.size() < length; ++i) {
            const std::string name(200, static_cast<char>('a' + i % 26));
            mkdirat(fd, name.c_str(), 0700);
            const int next = openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            close(fd);
            fd = next;
            path += "/" + name;
        }
    }
    ~DeepFolder() { close(fd); }
    DeepFolder(const DeepFolder&) = delete;
    DeepFolder& operator=(const DeepFolder&) = delete;

    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        DIR* dir = fdopendir(openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        while (const dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        closedir(dir);
        return names;
    }
    Audio read(const std::string& name) const
    {
        return readAudioFd(openat(fd, name.c_str(), O_RDONLY | O_CLOEXEC), name);
    }

    int fd = -1;
    std::string path;
};

}  // namespace

// Any path the file system accepts: an output name of 250 bytes; inputs and
// outputs 3000 bytes deep, and deeper than the kernel takes in one call.
// A name longer than the file system takes is refused with the reason.
TEST(RendererPaths, LongNamesAndDeepFolders)
{
    TempDir dir;
    const DeepFolder here(dir.path.string(), 0), deep(dir / "d", 3000), deeper(dir / "e", 6000);
    ASSERT_GE(deep.path.size(), 3000u);
    ASSERT_GT(deeper.path.size(), static_cast<std::size_t>(PATH_MAX));
    writeAudio(dir / "in.wav", fumaScene("WXYUV", {{0, 0}}, 1200), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(runRenderer({"render", dir / "in.wav", dir / "ref.wav", "--bits", "32f"}).exitCode, 0);
    for (const DeepFolder* f : {&deep, &deeper})
        ASSERT_EQ(linkat(AT_FDCWD, (dir / "in.wav").c_str(), f->fd, "in.wav", 0), 0) << std::strerror(errno);
    const Audio ref = readAudio(dir / "ref.wav");
    const std::string longName = std::string(246, 'n') + ".wav";

    struct Case {
        const DeepFolder* in;
        const DeepFolder* out;
        std::string name;
        std::string refusal = {};  // the reason given; empty: decoded
    };
    const std::vector<Case> cases = {
        {&here, &here, longName},
        {&deep, &here, "out.wav"},
        {&here, &deep, "out.wav"},
        {&deep, &deep, longName},
        {&deeper, &deeper, longName},
        {&here, &here, std::string(256, 'n') + ".wav", "a name in the path is longer than the file system allows"},
    };
    for (const Case& c : cases) {
        const std::string in = *c.in / "in.wav", out = *c.out / c.name;
        const std::string what = std::to_string(in.size()) + " -> " + std::to_string(out.size()) + " bytes";
        auto before = c.out->entries();
        const Outcome r = runRenderer({"render", in, out, "--quiet", "--bits", "32f"});
        auto after = c.out->entries();
        if (!c.refusal.empty()) {
            EXPECT_EQ(r.exitCode, 1) << what;
            EXPECT_NE(r.err.find("cannot write " + out + ": " + c.refusal), std::string::npos) << what << r.err;
            EXPECT_EQ(after, before) << what;
            continue;
        }
        if (r.exitCode != 0) {
            ADD_FAILURE() << what << ": exit " << r.exitCode << "\n" << r.err;
            continue;
        }
        EXPECT_TRUE(c.out->read(c.name).samples == ref.samples) << what;
        EXPECT_EQ(after.erase(c.name), 1u) << what;
        before.erase(c.name);
        EXPECT_EQ(after, before) << what << ": a temporary file stayed";
    }
}
