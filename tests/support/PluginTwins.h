// The plug-in, loaded from its file as a host loads it, beside a twin that
// is driven by the same host calls: a decoder of ours wrapped in the
// plug-in's parameters and programs. Steps are host calls or blocks; every
// output sample of every block must be the same bit for bit, and every
// display asked for must read as given.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "Identity.h"
#include "PluginFixture.h"
#include "Programs.h"
#include "SignalMeasure.h"

namespace twins {

// One host call, a block of n frames of noise (or of silence), or a display
// to check.
struct Step {
    enum Kind { Param, Rate, Program, Block, Silence, Mains, Display } kind;
    int index = 0;
    float value = 0.0f;
    const char* text = nullptr;
};
inline Step param(int index, float v) { return {Step::Param, index, v}; }
inline Step rate(float hz) { return {Step::Rate, 0, hz}; }
inline Step program(int p) { return {Step::Program, p}; }
inline Step block(int n) { return {Step::Block, n}; }
inline Step silence(int n) { return {Step::Silence, n}; }
inline Step mainsOn() { return {Step::Mains, 1}; }
inline Step display(int index, const char* text) { return {Step::Display, index, 0.0f, text}; }

struct Case {
    const char* what;
    std::vector<Step> steps;
};

// A decoder (the engine, or the plain chain) with the plug-in's programs:
// apply(decoder, index, value) sets one normalised value.
template <class Decoder, void (*apply)(Decoder&, int, float)>
class Twin {
public:
    explicit Twin(Decoder& d) : decoder(d)
    {
        for (int p = 0; p < product::kNumPrograms; ++p)
            for (int i = 0; i < product::kNumParams; ++i)
                programs[p][i] = product::initialProgram(p).values[i];
        setProgram(0);
        decoder.resume();
    }
    void setParameter(int index, float v)
    {
        programs[current][index] = v;
        apply(decoder, index, v);
    }
    void setProgram(int p)
    {
        current = p;
        for (int i = 0; i < product::kNumParams; ++i)
            setParameter(i, static_cast<float>(programs[p][i]));
    }
    Decoder& decoder;

private:
    double programs[product::kNumPrograms][product::kNumParams];
    int current = 0;
};

inline std::string difference(const Channels& ours, const Channels& want, int from)
{
    for (int t = 0; t < ours.frames(); ++t)
        for (int o = 0; o < static_cast<int>(ours.data.size()); ++o) {
            const float a = ours.data[static_cast<std::size_t>(o)][static_cast<std::size_t>(t)];
            const float b = want.data[static_cast<std::size_t>(o)][static_cast<std::size_t>(t)];
            if (std::bit_cast<std::uint32_t>(a) != std::bit_cast<std::uint32_t>(b))
                return "output " + std::to_string(o) + ", frame " + std::to_string(from + t) +
                       ": " + std::to_string(a) + " where " + std::to_string(b);
        }
    return "";
}

// Runs the steps on a new instance of the plug-in and on the twin; the first
// difference, or "".
template <class T>
std::string run(const Case& c, T& twin)
{
    auto plugin = loadOurPlugin();
    if (!plugin)
        return "no plug-in";
    plugin->open();
    int done = 0;
    for (const Step& s : c.steps) {
        switch (s.kind) {
        case Step::Param:
            plugin->setParameter(s.index, s.value);
            twin.setParameter(s.index, s.value);
            break;
        case Step::Rate:
            plugin->setSampleRate(s.value);
            twin.decoder.setFS(s.value);
            break;
        case Step::Program:
            plugin->setProgram(s.index);
            twin.setProgram(s.index);
            break;
        case Step::Mains:
            plugin->mains(true);
            twin.decoder.resume();
            break;
        case Step::Display:
            if (plugin->paramDisplay(s.index) != s.text)
                return "parameter " + std::to_string(s.index) + " shows \"" +
                       plugin->paramDisplay(s.index) + "\", not \"" + s.text + "\"";
            break;
        case Step::Block:
        case Step::Silence: {
            const int n = s.index;
            Channels in(product::kNumInputs, n), ours(product::kNumOutputs, n, 9.0f),
                want(product::kNumOutputs, n, 9.0f);
            for (int ch = 0; s.kind == Step::Block && ch < product::kNumInputs; ++ch) {
                const auto x = measure::noise(n, static_cast<unsigned>(done + 17 * ch + 1));
                std::copy(x.begin(), x.end(), in[ch].begin());
            }
            plugin->processReplacing(in.get(), ours.get(), n);
            twin.decoder.processReplacing(in.get(), want.get(), n);
            if (std::string d = difference(ours, want, done); !d.empty())
                return d;
            done += n;
            break;
        }
        }
    }
    return "";
}

}  // namespace twins
