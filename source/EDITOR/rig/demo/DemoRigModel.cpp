/*
 * Stands in for the plug-in behind the editor, with parameters, per-output flags and the current
 * decoder held in plain members. load() parses a file and puts its decoder, latency, text and
 * output count in place; play() then uses that count and the flags to write one block of invented
 * meter levels. Loads and flag changes move the revision counter on, parameter changes do not.
 */
#include "DemoRigModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "RigError.h"
#include "decode/RigDecodePlan.h"
#include "files/AmbdecFile.h"
#include "files/DecoderJson.h"

namespace {

bool endsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

DemoRigModel::DemoRigModel(std::vector<std::string> dirs) : folders(std::move(dirs)) {}

int DemoRigModel::parameterSteps(int index)
{
    // The counts match displayText: three conventions, off or on, and outputs 1 to 64; 0 marks the
    // parameters shown as plain numbers.
    static const int steps[kRigParameterCount] = {3, 0, 2, 0, 0, 64};
    return index >= 0 && index < kRigParameterCount ? steps[index] : 0;
}

float DemoRigModel::value(int index)
{
    return index >= 0 && index < kRigParameterCount ? values[static_cast<std::size_t>(index)]
                                                    : 0.0f;
}

void DemoRigModel::setByUser(int index, float v)
{
    if (index >= 0 && index < kRigParameterCount)
        values[static_cast<std::size_t>(index)] = std::clamp(v, 0.0f, 1.0f);
}

void DemoRigModel::displayText(int index, char* text, std::size_t capacity)
{
    const float v = value(index);
    static const char* const conventions[] = {"AmbiX", "ACN/N3D", "FuMa"};
    // With v in 0..1 the rounded product is 0, 1 or 2, so it stays inside the table; 0.5 gives
    // ACN/N3D.
    if (index == 0)
        std::snprintf(text, capacity, "%s", conventions[std::lround(v * 2.0f)]);
    else if (index == 2)
        std::snprintf(text, capacity, "%s", v > 0.5f ? "on" : "off");
    else if (index == 3)
        std::snprintf(text, capacity, "%.0f Hz", 40.0 + 160.0 * v);
    else if (index == 5)
        std::snprintf(text, capacity, "output %ld", 1 + std::lround(63.0f * v));
    else
        std::snprintf(text, capacity, "%+.1f dB", index == 1 ? 36.0 * v - 24.0 : 24.0 * v - 12.0);
}

void DemoRigModel::set(Flags& f, int o, bool on)
{
    if (o >= 0 && o < static_cast<int>(f.size()))
        f[static_cast<std::size_t>(o)] = on;
    ++changes;
}

void DemoRigModel::load(const std::string& path)
{
    try {
        std::ifstream in(path);
        if (!in)
            throw kivrig::RigError(path + ": cannot be read");
        std::ostringstream text;
        text << in.rdbuf();
        if (!endsWith(path, ".json") && !endsWith(path, ".ambdec"))
            throw kivrig::RigError(path +
                                   ": a decoder is a .json decoder file or an .ambdec preset");
        // Built in a local: if parsing or the latency calculation throws, the previous decoder and
        // its figures stay.
        auto d = std::make_shared<kivrig::DecoderDescription>(
            endsWith(path, ".json") ? kivrig::parseDecoderJson(text.str(), path)
                                    : kivrig::parseAmbdec(text.str(), path));
        latency = kivrig::rigDecodeLatency(*d, kRate);
        figureText = d->description;
        int outputs = 0;
        // The highest channel of a real speaker serves as the count, so channels 1, 2 and 5 give 5
        // outputs, the gap included.
        for (const kivrig::Speaker& s : d->layout.speakers)
            outputs = std::max(outputs, s.imaginary ? 0 : s.channel);
        // The cap keeps play() within its per-output arrays, which have kMaxOutputs entries.
        levels.outputsInUse.store(std::min(outputs, kivrig::RigMeters::kMaxOutputs));
        playing = std::move(d);
        refusalText.clear();
    } catch (const std::exception& e) {
        refusalText = e.what();
    }
    // Counted after a refusal too, since the refusal text has changed.
    ++changes;
}

// Each output's level wanders a little per block, as programme does.
void DemoRigModel::play()
{
    const int outputs = levels.outputsInUse.load();
    const bool anySolo = std::any_of(solos.begin(), solos.end(), [](bool b) { return b; });
    std::normal_distribution<float> step(0.0f, 0.08f);
    for (int o = 0; o < outputs; ++o) {
        const auto i = static_cast<std::size_t>(o);
        loudness[i] = std::clamp(loudness[i] + step(random), 0.02f, 0.3f);
        float rms = loudness[i];
        // A mute wins over a solo on the same output; test noise, set afterwards, sounds in spite
        // of both.
        if (mutes[i] || (anySolo && !solos[i]))
            rms = 0.0f;
        if (noises[i])
            rms = 0.1f;  // -20 dBFS of noise
        const float peak = std::min(rms * (1.4f + std::fabs(step(random)) * 4.0f), 1.0f);
        // The peak is only ever raised here, while the mean square is replaced every block.
        if (peak > levels.peak[i].load(std::memory_order_relaxed))
            levels.peak[i].store(peak, std::memory_order_relaxed);
        levels.meanSquare[i].store(rms * rms, std::memory_order_relaxed);
    }
}
