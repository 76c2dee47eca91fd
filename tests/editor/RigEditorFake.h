// A rig edition as its editor sees it, made up in the test: a decoder of
// speakers at given places, the six controls as a small table, meters the
// test writes as the audio thread would, and a record of every command the
// editor sent.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RigEditorModel.h"

struct FakeSpeaker {
    const char* name;
    double azimuth, elevation, distance;
    int channel;
    bool imaginary = false;
};

inline std::shared_ptr<kivrig::DecoderDescription>
fakeDecoder(const std::string& name, const std::vector<FakeSpeaker>& speakers, int order = 3,
            bool horizontal = false)
{
    auto d = std::make_shared<kivrig::DecoderDescription>();
    d->name = name;
    d->method = "allrad";
    d->order = order;
    d->horizontal = horizontal;
    d->layout.name = name;
    for (const FakeSpeaker& f : speakers) {
        kivrig::Speaker s;
        s.name = f.name;
        s.azimuth = f.azimuth;
        s.elevation = f.elevation;
        s.distance = f.distance;
        s.channel = f.channel;
        s.imaginary = f.imaginary;
        d->layout.speakers.push_back(s);
    }
    return d;
}

class FakeRigModel : public RigEditorModel {
public:
    struct Gesture {
        char kind;  // 'b'egin, 's'et, 'e'nd
        int index;
        float value;
        bool operator==(const Gesture&) const = default;
    };

    // The table: parameter i of RigParameter at index 10 + i (not where the
    // editor would guess), steps as the edition has them.
    int parameterIndex(RigParameter p) override { return 10 + static_cast<int>(p); }
    int parameterSteps(int index) override
    {
        static const int steps[kRigParameterCount] = {3, 0, 2, 0, 0, 64};
        return index >= 10 && index < 10 + kRigParameterCount ? steps[index - 10] : 0;
    }
    float value(int index) override { return values.count(index) ? values[index] : 0.0f; }
    void setByUser(int index, float v) override
    {
        values[index] = v;
        gestures.push_back({'s', index, v});
    }
    void beginGesture(int index) override { gestures.push_back({'b', index, 0.0f}); }
    void endGesture(int index) override { gestures.push_back({'e', index, 0.0f}); }
    // Texts as the edition might print them (the editor shows them as given).
    void displayText(int index, char* text, std::size_t capacity) override
    {
        const float v = value(index);
        const char* conventions[] = {"AmbiX (ACN/SN3D)", "ACN/N3D", "FuMa"};
        switch (index) {
        case 10: std::snprintf(text, capacity, "%s", conventions[std::lround(v * 2.0f)]); break;
        case 11: std::snprintf(text, capacity, "%+.1f dB", -24.0 + 36.0 * v); break;
        case 12: std::snprintf(text, capacity, "%s", v > 0.5f ? "On" : "Off"); break;
        case 13: std::snprintf(text, capacity, "%.0f Hz", 40.0 + 160.0 * v); break;
        case 14: std::snprintf(text, capacity, "%+.1f dB", -12.0 + 24.0 * v); break;
        case 15: std::snprintf(text, capacity, "%ld", 1 + std::lround(63.0f * v)); break;
        default: std::snprintf(text, capacity, "%.2f", static_cast<double>(v)); break;
        }
    }

    std::shared_ptr<const kivrig::DecoderDescription> decoder() override { return playing; }
    uint64_t revision() override { return changes; }
    int latencySamples() override { return 64; }
    double sampleRate() override { return 48000.0; }
    std::string figures() override { return figureText; }
    std::string refusal() override { return refusalText; }
    kivrig::RigMeters& meters() override { return levels; }
    void load(const std::string& path) override { loads.push_back(path); }
    std::vector<std::string> decoderFolders() override { return folders; }

    bool muted(int o) override { return on(mutes, o); }
    void setMuted(int o, bool v) override { mutes[o] = v; }
    bool soloed(int o) override { return on(solos, o); }
    void setSoloed(int o, bool v) override { solos[o] = v; }
    bool noise(int o) override { return on(noises, o); }
    void setNoise(int o, bool v) override { noises[o] = v; }

    // Only the editor's commands make entries: reading makes none.
    static bool on(const std::map<int, bool>& states, int o)
    {
        const auto it = states.find(o);
        return it != states.end() && it->second;
    }

    // The plug-in takes a new decoder (or refuses a file).
    void play(std::shared_ptr<const kivrig::DecoderDescription> d)
    {
        playing = std::move(d);
        int outputs = 0;
        for (const kivrig::Speaker& s : playing->layout.speakers)
            outputs = std::max(outputs, s.channel);
        levels.outputsInUse.store(outputs);
        ++changes;
    }
    void refuse(const std::string& why)
    {
        refusalText = why;
        ++changes;
    }

    std::map<int, float> values;
    std::map<int, bool> mutes, solos, noises;
    std::vector<Gesture> gestures;
    std::vector<std::string> loads;
    std::vector<std::string> folders;
    std::string figureText;
    kivrig::RigMeters levels;

private:
    std::shared_ptr<const kivrig::DecoderDescription> playing;
    std::string refusalText;
    uint64_t changes = 1;
};

// A quad at 2 m, a height speaker above the front at 45 degrees (1.5 m) and
// an imaginary one below: each place is told apart in both projections.
inline std::vector<FakeSpeaker> quadWithHeight()
{
    return {{"FL", 45, 0, 2, 1},  {"BL", 135, 0, 2, 2},  {"BR", -135, 0, 2, 3},
            {"FR", -45, 0, 2, 4}, {"TF", 0, 45, 1.5, 5}, {"", 0, -90, 2, 0, true}};
}
