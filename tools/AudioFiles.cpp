/*
 * Opens sound files for reading, settles on an output format that libsndfile accepts, and writes
 * output under a temporary name until it is complete. An InputFile exists only around an open
 * handle, which its destructor closes. outputFormat() yields the format word that
 * PendingOutput::create() takes. From there the path runs through writes on the handle to
 * rename(), which closes the file before moving it. Failures come back as an empty result or
 * false, with the reason in *error where the caller passed a string.
 */
#include "AudioFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kivrender {

namespace fs = std::filesystem;

InputFile::InputFile(SNDFILE* file, const SF_INFO& info) : file_(file), info_(info)
{
    // The Ambisonic flag is a property of WAVE-EX files, so the question is put to that container
    // alone; for the others bFormat_ stays false.
    if ((info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX)
        bFormat_ = sf_command(file_, SFC_WAVEX_GET_AMBISONIC, nullptr, 0) == SF_AMBISONIC_B_FORMAT;
}

InputFile::~InputFile() { sf_close(file_); }

std::unique_ptr<InputFile> InputFile::open(const std::string& path, std::string* error)
{
    // The error_code overloads keep a filesystem error from throwing; the two tests give plainer
    // reasons than a failed sf_open() would.
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        if (error)
            *error = "cannot read " + path + ": no such file";
        return nullptr;
    }
    if (fs::is_directory(path, ec)) {
        if (error)
            *error = "cannot read " + path + ": it is a directory";
        return nullptr;
    }
    // libsndfile wants the format field zero when it opens a file for reading, unless the data is
    // raw.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        // There is no handle after a failed open; a null argument asks for the error of that last
        // open.
        if (error)
            *error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<InputFile>(new InputFile(file, info));
}

std::string InputFile::formatName() const
{
    // libsndfile looks a name up by the number in the format field, so the container and the
    // sample type are asked for separately. A name it does not know stays null and prints as "?".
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

// Extensions are lower case with their dot, the form lowerExtension() returns. AIFF has two
// entries because both spellings are accepted.
constexpr Container kContainers[] = {
    {".wav", SF_FORMAT_WAV, "WAV"},    {".w64", SF_FORMAT_W64, "W64"},
    {".rf64", SF_FORMAT_RF64, "RF64"}, {".flac", SF_FORMAT_FLAC, "FLAC"},
    {".caf", SF_FORMAT_CAF, "CAF"},    {".aiff", SF_FORMAT_AIFF, "AIFF"},
    {".aif", SF_FORMAT_AIFF, "AIFF"},
};

std::string lowerExtension(const std::string& path)
{
    // Only the part from the last dot counts: "take.1.WAV" gives ".wav", and a name without a dot
    // gives an empty string, which matches no container. The cast to unsigned char matters because
    // tolower() is undefined for negative values.
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Asks libsndfile whether container, sample type, channel count and rate go together, without
// touching a file.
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
                                int channels, int sampleRate, std::string* error)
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
    if (bits.empty()) {
        // The first sample type that fits wins. From a 32 bit float WAV to .flac, float is refused
        // and 24 bit is taken. The mask drops the input's container and byte order.
        for (int subtype : {inputFormat & SF_FORMAT_SUBMASK, int{SF_FORMAT_PCM_24}, int{SF_FORMAT_PCM_16}})
            if (holds(container->format | subtype, channels, sampleRate))
                return container->format | subtype;
    } else {
        // Any text other than "16" and "24" means float here, so the caller must have checked the
        // spelling. An explicit choice has no fallback: if the container cannot hold it, the call
        // fails.
        const int subtype = bits == "16" ? SF_FORMAT_PCM_16 : bits == "24" ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
        if (holds(container->format | subtype, channels, sampleRate))
            return container->format | subtype;
    }
    if (error)
        *error = std::string(container->name) + " cannot hold " +
                 (bits.empty() ? "these samples" : bits + "-bit samples") + " in " +
                 std::to_string(channels) + " channels at " + std::to_string(sampleRate) + " Hz";
    return std::nullopt;
}

PendingOutput::PendingOutput(SNDFILE* file, std::string temp, std::string target)
    : file_(file), temp_(std::move(temp)), target_(std::move(target))
{
}

PendingOutput::~PendingOutput()
{
    // close() clears file_, so a file already closed is not closed twice.
    if (file_)
        sf_close(file_);
    if (!renamed_)
        std::remove(temp_.c_str());
}

std::unique_ptr<PendingOutput> PendingOutput::create(const std::string& target, int format,
                                                     int channels, int sampleRate,
                                                     std::string* error)
{
    std::error_code ec;
    const fs::path path(target);
    if (fs::is_directory(path, ec)) {
        if (error)
            *error = "cannot write " + target + ": it is a directory";
        return nullptr;
    }
    // The temporary file sits in the target's directory because a rename works only within one
    // filesystem. For a bare "out.wav" the directory is "." and the name starts with
    // "./.out.wav.partial-".
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string temp = (dir / ("." + path.filename().string() + ".partial-XXXXXX")).string();
    // mkstemp() writes the final name over the X's, so it needs a writable buffer that ends in a
    // null.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        if (error)
            *error = "cannot write " + target + ": " + std::strerror(errno);
        return nullptr;
    }
    temp.assign(name.data());
    // mkstemp() creates the file for its owner alone. The usual permissions are restored from the
    // umask, which can only be read by setting it, hence the second call to put it back. A mask of
    // 022 gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = sampleRate;
    // SF_TRUE makes the handle own the descriptor, so sf_close() closes both.
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        if (error)
            *error = "cannot write " + target + ": " + sf_strerror(nullptr);
        ::close(fd);
        std::remove(temp.c_str());
        return nullptr;
    }
    // Samples beyond full scale are clipped in integer formats, not wrapped.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return std::unique_ptr<PendingOutput>(new PendingOutput(file, temp, target));
}

bool PendingOutput::close(std::string* error)
{
    if (!file_)
        return true;
    const int rc = sf_close(file_);
    // Cleared before the result is examined: the handle is gone even when closing reports an
    // error, and the destructor must not close it again.
    file_ = nullptr;
    if (rc != 0) {
        if (error)
            *error = "cannot write " + target_ + ": " + sf_error_number(rc);
        return false;
    }
    return true;
}

bool PendingOutput::rename(std::string* error)
{
    // The file must be complete on disk before it takes the target's name. If close() was called
    // earlier, this returns true at once.
    if (!close(error))
        return false;
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        if (error)
            *error = "cannot write " + target_ + ": " + std::strerror(errno);
        return false;
    }
    renamed_ = true;
    return true;
}

bool sameFile(const std::string& a, const std::string& b)
{
    // For an existing b, the files themselves are compared, so links to one file count as the
    // same. Otherwise both paths are resolved as far as they exist, normalised and compared as
    // paths.
    std::error_code ec;
    if (fs::exists(b, ec))
        return fs::equivalent(a, b, ec);
    const fs::path pa = fs::weakly_canonical(a, ec);
    const fs::path pb = fs::weakly_canonical(b, ec);
    return pa == pb;
}

}  // namespace kivrender
