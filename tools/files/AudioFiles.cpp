/*
 * Reads and writes sound files through libsndfile and turns its error codes, or the system's
 * errno, into plain reasons. An input is opened by descriptor: regular files and block devices go
 * to libsndfile directly, anything else but a folder through the read end of a StreamPump. An
 * output goes through I/O callbacks onto a staged file's descriptor; ioSeek and ioWrite keep the
 * first errno in the shared Io record, which failed() prefers to libsndfile's code. The order for
 * an output is create, write, close, commit, and rename() does the last two.
 */
#include "AudioFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "HeaderFrames.h"
#include "StreamPump.h"
#include "Wording.h"

namespace kivrender {

namespace fs = std::filesystem;

namespace {

// libsndfile's message without its prefix and closing full stop, in lower case.
std::string plainText(std::string text)
{
    // With position 0, rfind matches at the start of the text only. Prefixes are tried in this
    // order, each once.
    for (const char* prefix : {"Internal error : ", "System error : ", "Error : "})
        if (text.rfind(prefix, 0) == 0)
            text.erase(0, std::strlen(prefix));
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    // A capital is lowered only before a small letter, so "Premature" changes while "WAV" or
    // "FLAC" keeps its capitals.
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        std::islower(static_cast<unsigned char>(text[1])))
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// The number after "KEY :" where libsndfile's account of a header last
// states it (its closing summary of what it found).
std::optional<long> logValue(const std::string& log, const std::string& key)
{
    const std::size_t at = log.rfind(key);
    if (at == std::string::npos)
        return std::nullopt;
    // The colon must stand on the key's own line; otherwise the number of a later line would be
    // taken for this key.
    const std::size_t colon = log.find(':', at);
    if (colon == std::string::npos || log.find('\n', at) < colon)
        return std::nullopt;
    // strtol skips the blanks after the colon. If `end` has not moved there were no digits, which
    // is told apart from a stated 0.
    char* end = nullptr;
    const long v = std::strtol(log.c_str() + colon + 1, &end, 10);
    return end != log.c_str() + colon + 1 ? std::optional(v) : std::nullopt;
}

// Why libsndfile refused a file, in plain words; `log` is its account of
// the header.
std::string soundFileReason(int code, const std::string& log)
{
    const std::string notSound = "it is not a sound file, or one in a format this program cannot read";
    switch (code) {
    case SF_ERR_UNRECOGNISED_FORMAT: return notSound;
    case SF_ERR_MALFORMED_FILE: return "its header is damaged or cut short";
    case SF_ERR_UNSUPPORTED_ENCODING: return "its encoding of the samples is not supported";
    default: break;
    }
    // The remaining codes are told apart by libsndfile's wording. The particular texts are tried
    // first, and whatever matches none is passed on through plainText.
    const std::string text = sf_error_number(code);
    if (text.find("SF_INFO") != std::string::npos) {  // the header's numbers describe no sound
        // The log says which number was wrong: "Sample rate : 0" gives "the sample rate 0 is not
        // valid". With an empty log both lookups find nothing and the general sentence is used.
        const auto rate = logValue(log, "Sample rate");
        if (rate && *rate < 1)
            return "the sample rate " + std::to_string(*rate) + " is not valid";
        const auto channels = logValue(log, "Channels");
        if (channels && *channels < 1)
            return "it has no channels";
        return "its header states no valid sample rate, channel count or length";
    }
    if (text.find("Channel count is zero") != std::string::npos)
        return "it has no channels";
    if (text.find("unimplemented format") != std::string::npos || text.find("unknown format") != std::string::npos)
        return notSound;
    // 19 is the length of "Error in WAV file. ", so only the detail after it goes into the
    // brackets.
    if (const std::size_t wav = text.find("Error in WAV file. "); wav != std::string::npos)
        return "its WAV header is damaged or cut short (" + plainText(text.substr(wav + 19)) + ")";
    if (text.find("flac") != std::string::npos || text.find("FLAC") != std::string::npos)
        return "its FLAC stream is damaged or cut short: " + plainText(text);
    return plainText(text);
}

// The log of the last failed open. There is no handle after such a failure, so it is asked for
// with a null one and has to be fetched before another open replaces it.
std::string lastLog()
{
    char log[8192] = "";
    sf_command(nullptr, SFC_GET_LOG_INFO, log, sizeof log);
    return log;
}

}  // namespace

// Takes over the descriptor, the pump and the open libsndfile handle, then asks the header for
// what SF_INFO does not carry.
InputFile::InputFile(std::string path, FileDescriptor fd, std::unique_ptr<StreamPump> pump,
                     SNDFILE* file, const SF_INFO& info)
    : path_(std::move(path)), fd_(std::move(fd)), pump_(std::move(pump)), file_(file), info_(info)
{
    if ((info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX)
        bFormat_ = sf_command(file_, SFC_WAVEX_GET_AMBISONIC, nullptr, 0) == SF_AMBISONIC_B_FORMAT;
    // The channels of a B-format file are not loudspeaker signals, so no positions are looked up
    // for it.
    if (!bFormat_ && info_.channels > 0) {
        std::vector<int> map(static_cast<std::size_t>(info_.channels), SF_CHANNEL_MAP_INVALID);
        const bool stated = sf_command(file_, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                                       static_cast<int>(map.size() * sizeof(int))) == SF_TRUE;
        // One channel without a position discards the whole map: channelMap_ is either empty or
        // has a position for each channel.
        if (stated && std::find(map.begin(), map.end(), SF_CHANNEL_MAP_INVALID) == map.end())
            channelMap_ = std::move(map);
    }
    // Behind a pump fd_ is empty and the header cannot be read a second time. For a file,
    // promisedFrames reads with pread, which leaves the position libsndfile reads from untouched.
    if (!pump_)
        promised_ = kivrender::promisedFrames(fd_.get(), info_);
}

InputFile::~InputFile()
{
    // libsndfile is closed first because it reads from the pump's descriptor. It was opened with
    // SF_FALSE and so closes no descriptor itself; fd_ closes the file's.
    sf_close(file_);
    pump_.reset();
}

std::unique_ptr<InputFile> InputFile::open(const std::string& path, std::string* error,
                                           const std::atomic<bool>* cancel)
{
    // "interrupted" is passed on bare, without the path, so that a caller can recognise it.
    auto refuse = [&](const std::string& why) {
        if (error)
            *error = why == "interrupted" ? why : "cannot read " + path + ": " + why;
        return nullptr;
    };
    // Without O_NONBLOCK, opening a FIFO waits for a writer, deaf to signals.
    FileDescriptor fd(openPath(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return refuse(errno == ENOENT ? "no such file" : systemReason(errno));
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0)
        return refuse(systemReason(errno));
    // Opening a folder for reading succeeds, so it has to be refused here.
    if (S_ISDIR(st.st_mode))
        return refuse("it is a directory");
    std::unique_ptr<StreamPump> pump;
    int readFrom = fd.get();
    // O_NONBLOCK was wanted for the open alone and is taken off again before libsndfile reads.
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    } else {
        // release() leaves fd empty, so from here on the data must come from the pump's read end.
        pump = StreamPump::start(fd.release(), cancel);
        if (!pump)
            return refuse(systemReason(errno));
        readFrom = pump->readEnd();
    }
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(readFrom, SFM_READ, &info, SF_FALSE);
    if (!file) {
        // The code is fetched before anything else can replace it. A cancelled or failed stream
        // also cuts the header short, so those two causes are tested before the file itself is
        // called damaged.
        const int code = sf_error(nullptr);
        if (cancel && cancel->load())
            return refuse("interrupted");
        if (pump && pump->sourceError())
            return refuse(systemReason(pump->sourceError()));
        return refuse(soundFileReason(code, lastLog()));
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<InputFile>(new InputFile(path, std::move(fd), std::move(pump), file, info));
}

std::string InputFile::readProblem(bool* device) const
{
    *device = false;
    // A failed source looks like an early end of data to libsndfile, so the pump is asked first.
    if (pump_ && pump_->sourceError()) {
        *device = true;
        return systemReason(pump_->sourceError());
    }
    const int code = sf_error(file_);
    if (code == SF_ERR_NO_ERROR)
        return {};
    if (code == SF_ERR_SYSTEM) {
        *device = true;
        return plainText(sf_strerror(file_));
    }
    // The log is left empty: lastLog() tells of failed opens, not of this open file.
    return soundFileReason(code, {});
}

std::string InputFile::formatName() const
{
    // libsndfile names the container and the sample type in separate calls. A name it does not
    // know stays null and is shown as "?".
    SF_FORMAT_INFO major{info_.format & SF_FORMAT_TYPEMASK, nullptr, nullptr};
    SF_FORMAT_INFO sub{info_.format & SF_FORMAT_SUBMASK, nullptr, nullptr};
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major);
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub);
    return std::string(major.name ? major.name : "?") + ", " + (sub.name ? sub.name : "?");
}

namespace {

struct Container {
    const char* extension;
    int format;
    const char* name;
};

// Extensions are in lower case with their dot, as lowerExtension returns them. The error text in
// outputFormat repeats this list and has to change with it.
constexpr Container kContainers[] = {
    {".wav", SF_FORMAT_WAV, "WAV"},    {".w64", SF_FORMAT_W64, "W64"},
    {".rf64", SF_FORMAT_RF64, "RF64"}, {".flac", SF_FORMAT_FLAC, "FLAC"},
    {".caf", SF_FORMAT_CAF, "CAF"},    {".aiff", SF_FORMAT_AIFF, "AIFF"},
    {".aif", SF_FORMAT_AIFF, "AIFF"},
};

std::string lowerExtension(const std::string& path)
{
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Whether libsndfile can write this format, judged together with the channel count and rate, since
// a container may take a sample type at one count and not at another.
bool holds(int format, int channels, int rate)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    return sf_format_check(&info) != 0;
}

}  // namespace

std::optional<int> outputFormat(const std::string& path, const std::string& bits, int inputFormat,
                                int channels, int sampleRate, std::string* error, bool extensible)
{
    const std::string ext = lowerExtension(path);
    const Container* container = nullptr;
    for (const Container& c : kContainers)
        if (ext == c.extension)
            container = &c;
    if (!container) {
        if (error)
            *error = "cannot tell the format of " + path +
                     " from its extension: use .wav, .w64, .rf64, .flac, .caf, .aiff or .aif";
        return std::nullopt;
    }
    // Only .wav has an extensible form here; for other containers the flag changes nothing.
    const int major =
        extensible && container->format == SF_FORMAT_WAV ? int{SF_FORMAT_WAVEX} : container->format;
    if (bits.empty()) {
        // The first type the container holds wins. Float input for a .flac file fails the first
        // test, as FLAC has no float samples, and becomes 24 bit.
        for (int subtype : {inputFormat & SF_FORMAT_SUBMASK, int{SF_FORMAT_PCM_24}, int{SF_FORMAT_PCM_16}})
            if (holds(major | subtype, channels, sampleRate))
                return major | subtype;
    } else {
        // Any text other than "16" and "24" selects float. A depth asked for by name has no
        // fallback: it is held or refused.
        const int subtype = bits == "16" ? SF_FORMAT_PCM_16 : bits == "24" ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
        if (holds(major | subtype, channels, sampleRate))
            return major | subtype;
    }
    if (error)
        *error = std::string(container->name) + " cannot hold " +
                 (bits.empty() ? "these samples" : bits + "-bit samples") + " in " +
                 counted(channels, "channel") + " at " + std::to_string(sampleRate) + " Hz";
    return std::nullopt;
}

namespace {

// libsndfile's file operations on the output's descriptor, so that the
// errno of a failed write is known (libsndfile reports only that it failed).
using Io = PendingOutput::Io;

sf_count_t ioLength(void* user)
{
    struct stat st{};
    return ::fstat(static_cast<Io*>(user)->fd, &st) == 0 ? st.st_size : -1;
}

sf_count_t ioSeek(sf_count_t offset, int whence, void* user)
{
    Io& io = *static_cast<Io*>(user);
    const off_t at = ::lseek(io.fd, offset, whence);
    // Only the first errno is kept, since later failures may merely follow from it.
    if (at < 0 && io.error == 0)
        io.error = errno;
    return at;
}

sf_count_t ioRead(void* to, sf_count_t bytes, void* user)
{
    Io& io = *static_cast<Io*>(user);
    sf_count_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::read(io.fd, static_cast<char*>(to) + done, static_cast<std::size_t>(bytes - done));
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the file and a read error both end the loop, and the caller sees a short
        // count.
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

sf_count_t ioWrite(const void* from, sf_count_t bytes, void* user)
{
    Io& io = *static_cast<Io*>(user);
    sf_count_t done = 0;
    // write() may take only part of the data. If 4096 bytes are asked for, 1000 fit and the disk
    // is then full, this returns 1000 and io.error holds ENOSPC.
    while (done < bytes) {
        const ssize_t n = ::write(io.fd, static_cast<const char*>(from) + done, static_cast<std::size_t>(bytes - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (io.error == 0)
                io.error = errno;
            break;
        }
        done += n;
    }
    return done;
}

sf_count_t ioTell(void* user) { return ::lseek(static_cast<Io*>(user)->fd, 0, SEEK_CUR); }

}  // namespace

PendingOutput::PendingOutput(std::unique_ptr<StagedFile> staged) : staged_(std::move(staged))
{
    // The descriptor is borrowed: staged_ owns it and must outlive every use of io_.
    io_.fd = staged_->fd();
}

PendingOutput::~PendingOutput()
{
    // Closing can still write through io_.fd, so it happens here, before the members and with them
    // staged_ are destroyed. After close() file_ is null and is not closed twice.
    if (file_)
        sf_close(file_);
}

std::unique_ptr<PendingOutput> PendingOutput::create(const std::string& target, int format,
                                                     int channels, int sampleRate,
                                                     std::string* error,
                                                     const std::vector<int>& channelMap)
{
    auto staged = StagedFile::create(target, error);
    if (!staged)
        return nullptr;
    // The object exists before the open because libsndfile keeps the address of its io_ for every
    // later callback; that address must not change while file_ is open.
    std::unique_ptr<PendingOutput> out(new PendingOutput(std::move(staged)));
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    SF_VIRTUAL_IO io{ioLength, ioSeek, ioRead, ioWrite, ioTell};
    out->file_ = sf_open_virtual(&io, SFM_WRITE, &info, &out->io_);
    if (!out->file_) {
        out->failed(sf_error(nullptr), error);
        return nullptr;
    }
    // A format that refuses the map does not fail the output; hasChannelMap() tells the caller.
    if (!channelMap.empty())
        out->channelMap_ =
            sf_command(out->file_, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(channelMap.data()),
                       static_cast<int>(channelMap.size() * sizeof(int))) == SF_TRUE;
    // Samples beyond full scale are clipped in integer formats, not wrapped.
    sf_command(out->file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return out;
}

// Returns false, whether or not `error` is given, so that callers can return its result directly.
bool PendingOutput::failed(int sfError, std::string* error) const
{
    if (io_.error != 0)
        return staged_->failed(io_.error, error);
    if (error)
        *error = "cannot write " + target() + ": " + soundFileReason(sfError, {});
    return false;
}

bool PendingOutput::writeFrames(const float* frames, sf_count_t n, std::string* error)
{
    if (sf_writef_float(file_, frames, n) == n)
        return true;
    return failed(sf_error(file_), error);
}

bool PendingOutput::close(std::string* error)
{
    // A repeated call closes nothing and answers from the recorded errno. This lets rename()
    // follow an explicit close().
    if (!file_)
        return io_.error == 0 || failed(SF_ERR_SYSTEM, error);
    const int rc = sf_close(file_);
    file_ = nullptr;
    // Closing finishes the header, so a full disk may show only now; both libsndfile's code and
    // the recorded errno count.
    if (rc != 0 || io_.error != 0)
        return failed(rc, error);
    return true;
}

bool PendingOutput::rename(std::string* error)
{
    // commit() runs only after a clean close, so an output that failed to close never replaces the
    // target.
    return close(error) && staged_->commit(error);
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa{}, sb{};
    // Device and inode together identify a file, so links and different spellings of a path
    // compare equal. A path that cannot be examined equals nothing.
    return statPath(a, &sa) && statPath(b, &sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace kivrender
