// Sound files through libsndfile, by descriptor: the input with its
// Ambisonic flag, the output format from a file name, and output that
// appears only when complete.
#pragma once

#include <sndfile.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PathAccess.h"
#include "StagedFile.h"

namespace kivrender {

class StreamPump;

class InputFile {
public:
    // Nothing, with the reason in *error, when the file cannot be read. A
    // FIFO, pipe or device is read through a pump, so that a set *cancel ends
    // any wait for its data (the reason is then "interrupted").
    static std::unique_ptr<InputFile> open(const std::string& path, std::string* error,
                                           const std::atomic<bool>* cancel = nullptr);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    SNDFILE* handle() const { return file_; }
    const SF_INFO& info() const { return info_; }
    int channels() const { return info_.channels; }
    const std::string& path() const { return path_; }
    // A WAVE-EX file flagged as Ambisonic B-format.
    bool bFormatFlag() const { return bFormat_; }
    // The loudspeaker position of each channel (SF_CHANNEL_MAP_*) where the
    // header states them (a WAVE-EX channel mask); empty otherwise.
    const std::vector<int>& channelMap() const { return channelMap_; }
    std::string formatName() const;  // "WAVEX, 32 bit float"
    // The frames the file's header promises where it states a count; the
    // file may hold fewer. Nothing for a stream.
    std::optional<sf_count_t> promisedFrames() const { return promised_; }

    // After a read gave fewer frames than asked for: why, in plain words;
    // empty when the data simply ended. *device tells a failure of the disk
    // or the stream from one of the file's contents.
    std::string readProblem(bool* device) const;

private:
    InputFile(std::string path, FileDescriptor fd, std::unique_ptr<StreamPump> pump, SNDFILE* file,
              const SF_INFO& info);
    std::string path_;
    FileDescriptor fd_;
    std::unique_ptr<StreamPump> pump_;
    SNDFILE* file_;
    SF_INFO info_;
    bool bFormat_ = false;
    std::vector<int> channelMap_;
    std::optional<sf_count_t> promised_;
};

// The libsndfile format for `path` from its extension (wav, w64, rf64, flac,
// caf, aiff, aif) and `bits` ("16", "24", "32f"; empty: `inputFormat`'s
// sample type where the container holds it, else 24 bit). Nothing, with the
// reason in *error, for an unknown extension or a sample type the container
// cannot hold. `extensible`: a .wav file is written as WAVE-EX, which
// carries a channel mask.
std::optional<int> outputFormat(const std::string& path, const std::string& bits, int inputFormat,
                                int channels, int sampleRate, std::string* error,
                                bool extensible = false);

// A sound file written under a temporary name beside its target and renamed
// onto it by rename(); without it the temporary file is removed. Every
// failed write is reported with the file and the system's reason.
class PendingOutput {
public:
    // `channelMap`: the loudspeaker position of each channel
    // (SF_CHANNEL_MAP_*), written where the format holds them; empty: none.
    static std::unique_ptr<PendingOutput> create(const std::string& target, int format,
                                                 int channels, int sampleRate, std::string* error,
                                                 const std::vector<int>& channelMap = {});
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    SNDFILE* handle() const { return file_; }
    // Whether the file holds the channel map it was created with.
    bool hasChannelMap() const { return channelMap_; }
    const std::string& target() const { return staged_->target(); }
    // All n frames, or false with the reason in *error.
    bool writeFrames(const float* frames, sf_count_t n, std::string* error);
    // Closes the file; then rename() moves it onto its target.
    bool close(std::string* error);
    bool rename(std::string* error);
    // Removes the renamed target again (a later output of the job failed).
    void withdraw() { staged_->withdraw(); }

    // The descriptor libsndfile writes through, and the errno of its first
    // failed operation.
    struct Io {
        int fd = -1;
        int error = 0;
    };

private:
    PendingOutput(std::unique_ptr<StagedFile> staged);
    bool failed(int sfError, std::string* error) const;
    std::unique_ptr<StagedFile> staged_;
    Io io_;
    SNDFILE* file_ = nullptr;
    bool channelMap_ = false;
};

// Whether two paths name the same file (the second need not exist).
bool sameFile(const std::string& a, const std::string& b);

}  // namespace kivrender
