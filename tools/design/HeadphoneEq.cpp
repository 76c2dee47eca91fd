/*
 * Reads a sound file into one filter per ear, or one for both, at the decoder's rate. The header
 * is judged before memory is taken for the samples, and the samples are checked before they are
 * resampled. Each refusal made here is a RigError that begins with the path.
 */
#include "HeadphoneEq.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "RigError.h"
#include "RigLimits.h"
#include "files/ImpulseResampling.h"

namespace kivdesign {

namespace {

using kivrig::RigError;

// Closes the handle on every way out, including the throws after opening. It must not be copied,
// or two destructors would close the same handle.
struct SoundFile {
    SNDFILE* f = nullptr;
    ~SoundFile()
    {
        if (f)
            sf_close(f);
    }
};

void checkSize(const std::string& path, const SF_INFO& info, double rate)
{
    if (info.channels < 1 || info.channels > 2)
        throw RigError(path + ": " + std::to_string(info.channels) +
                       " channels; a headphone equalisation is one impulse response for both "
                       "ears (mono) or one per ear (stereo: left, right)");
    kivrig::checkRange(kivrig::kHrirRateRange, info.samplerate,
                       std::to_string(info.samplerate), path);
    if (info.frames < 1)
        throw RigError(path + ": holds no samples");
    // The limit applies after resampling, so the file's own length may exceed it: 24000 samples at
    // 96000 Hz become 12000 taps at 48000 Hz and pass. The rate has been range-checked above,
    // before it divides here.
    const double taps = std::ceil(static_cast<double>(info.frames) * rate / info.samplerate);
    if (taps > kMaxHeadphoneEqTaps)
        throw RigError(path + ": " + std::to_string(info.frames) + " samples" +
                       (info.samplerate != rate ? " (" + kivrig::messageNumber(taps) + " at " +
                                                      kivrig::messageNumber(rate) + " Hz)"
                                                : "") +
                       "; from 1 to " + std::to_string(kMaxHeadphoneEqTaps) + " are taken");
}

// The channels of `interleaved`, each checked finite and, together, not silent.
std::vector<std::vector<float>> channelsOf(const std::string& path,
                                           const std::vector<float>& interleaved, int channels)
{
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels));
    bool sound = false;
    for (std::size_t i = 0; i < interleaved.size(); ++i) {
        const float x = interleaved[i];
        // In a stereo file, i = 5 is the right channel (5 % 2 = 1), reported as sample 5 / 2 + 1 =
        // 3.
        const std::size_t c = i % static_cast<std::size_t>(channels);
        if (!std::isfinite(x))
            throw RigError(path + ": " +
                           (channels > 1 ? std::string(c == 0 ? "left" : "right") + " channel, "
                                         : std::string()) +
                           "sample " + std::to_string(i / static_cast<std::size_t>(channels) + 1) +
                           " is not a finite number");
        // Judged over all channels together, so one silent ear is accepted if the other has sound.
        sound = sound || x != 0.0f;
        out[c].push_back(x);
    }
    if (!sound)
        throw RigError(path + ": holds only silence; as a headphone equalisation it would mute "
                              "the decoder");
    return out;
}

}  // namespace

HeadphoneEq readHeadphoneEq(const std::string& path, double rate)
{
    // Tried first because errno then gives the system's own reason for a file that cannot be
    // opened.
    if (!std::ifstream(path, std::ios::binary))
        throw RigError(path + ": cannot open: " + std::strerror(errno));
    SF_INFO info{};
    SoundFile file{sf_open(path.c_str(), SFM_READ, &info)};
    if (!file.f)
        throw RigError(path + ": not a sound file libsndfile reads (" + sf_strerror(nullptr) + ")");
    checkSize(path, info, rate);
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    if (sf_readf_float(file.f, interleaved.data(), info.frames) != info.frames)
        throw RigError(path + ": cannot read (truncated?): " + sf_strerror(file.f));
    std::vector<std::vector<float>> ears = channelsOf(path, interleaved, info.channels);
    HeadphoneEq eq;
    eq.channels = info.channels;
    eq.fileRate = info.samplerate;
    eq.rate = rate;
    // Done before the move below, so both ears reach the result at the same rate.
    if (eq.resampled())
        for (auto& taps : ears)
            taps = kivrig::resampleFilter(taps, eq.fileRate, rate, path);
    // For a mono file `right` stays empty, which means that `left` serves both ears.
    eq.left = std::move(ears[0]);
    if (ears.size() > 1)
        eq.right = std::move(ears[1]);
    return eq;
}

}  // namespace kivdesign
