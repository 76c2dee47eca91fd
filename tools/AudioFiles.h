// Sound files through libsndfile: the input with its Ambisonic flag, the
// output format from a file name, and output that appears only when complete.
#pragma once

#include <sndfile.h>

#include <memory>
#include <optional>
#include <string>

namespace kivrender {

class InputFile {
public:
    // Nothing, with the reason in *error, when the file cannot be read.
    static std::unique_ptr<InputFile> open(const std::string& path, std::string* error);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    SNDFILE* handle() const { return file_; }
    const SF_INFO& info() const { return info_; }
    int channels() const { return info_.channels; }
    // A WAVE-EX file flagged as Ambisonic B-format.
    bool bFormatFlag() const { return bFormat_; }
    std::string formatName() const;  // "WAVEX, 32 bit float"

private:
    InputFile(SNDFILE* file, const SF_INFO& info);
    SNDFILE* file_;
    SF_INFO info_;
    bool bFormat_ = false;
};

// The libsndfile format for `path` from its extension (wav, w64, rf64, flac,
// caf, aiff, aif) and `bits` ("16", "24", "32f"; empty: `inputFormat`'s
// sample type where the container holds it, else 24 bit). Nothing, with the
// reason in *error, for an unknown extension or a sample type the container
// cannot hold.
std::optional<int> outputFormat(const std::string& path, const std::string& bits, int inputFormat,
                                int channels, int sampleRate, std::string* error);

// A sound file written under a temporary name beside its target and renamed
// onto it by commit(); without a commit the temporary file is removed.
class PendingOutput {
public:
    static std::unique_ptr<PendingOutput> create(const std::string& target, int format,
                                                 int channels, int sampleRate, std::string* error);
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    SNDFILE* handle() const { return file_; }
    const std::string& target() const { return target_; }
    // Closes the file; then rename() moves it onto its target.
    bool close(std::string* error);
    bool rename(std::string* error);

private:
    PendingOutput(SNDFILE* file, std::string temp, std::string target);
    SNDFILE* file_;
    std::string temp_;
    std::string target_;
    bool renamed_ = false;
};

// Whether two paths name the same file (the second need not exist).
bool sameFile(const std::string& a, const std::string& b);

}  // namespace kivrender
