// The engine against the plain chain (the benchmark's scalar decoder): every
// output sample the same bit for bit, over long random signals with settings
// changing between blocks, for every method, near-field mode and layout, and
// for blocks of any length.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include "PlainDecoder.h"
#include "EngineRig.h"

namespace {

using namespace enginerig;

// Noise with stretches that filters and matrix meet in use: silence, values
// in the denormal range, faint sound on the Y and V components alone, and
// loud passages.
Signals testSignal(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    Signals x = silence(n);
    for (int t = 0; t < n; ++t) {
        const int part = (t / 2000) % 6;
        const float scale = part == 1 ? 0.0f : part == 2 ? 1e-39f : part == 4 ? 1e-20f
                          : part == 5 ? 4.0f : 0.5f;
        for (std::size_t c = 0; c < x.size(); ++c)
            x[c][static_cast<std::size_t>(t)] = part == 4 && c != 2 && c != 4 ? 0.0f : scale * u(rng);
    }
    return x;
}

// The engine and the plain decoder, driven alike: the same setter calls
// between blocks, the same blocks. Outputs either apart from the inputs or
// sharing their memory (each output on some input's buffer).
class Twins {
public:
    Twins(int layout, int scratch, bool shared)
        : engine(3, kShapes, kIn, kOut, scratch), ref(3, kShapes, kIn, kOut, scratch),
          sharedMemory(shared)
    {
        both([&](auto& d) { d.chooseDec(layout); });
    }

    template <class Call>
    void both(Call&& call)
    {
        call(engine);
        call(ref);
    }

    // Decodes frames [from, from + n) of in into out (one per decoder).
    void block(const Signals& in, Signals& outEngine, Signals& outRef, int from, int n)
    {
        run(engine, in, outEngine, from, n);
        run(ref, in, outRef, from, n);
    }

    D engine;
    plain::Decoder ref;

private:
    template <class Decoder>
    void run(Decoder& d, const Signals& in, Signals& out, int from, int n)
    {
        const auto at = static_cast<std::size_t>(from);
        Signals io;  // holds inputs and outputs when they share memory
        float* ip[kIn];
        float* op[kOut];
        if (sharedMemory) {
            io = silence(n, kOut);
            for (int i = 0; i < kIn; ++i) {
                std::copy_n(in[static_cast<std::size_t>(i)].begin() + from, n,
                            io[static_cast<std::size_t>(i)].begin());
                ip[i] = io[static_cast<std::size_t>(i)].data();
            }
            for (int s = 0; s < kOut; ++s)  // a permutation: output s on buffer (s + 3) % 8
                op[s] = io[static_cast<std::size_t>((s + 3) % kOut)].data();
        } else {
            for (int i = 0; i < kIn; ++i)
                ip[i] = const_cast<float*>(in[static_cast<std::size_t>(i)].data()) + at;
            for (int s = 0; s < kOut; ++s)
                op[s] = out[static_cast<std::size_t>(s)].data() + at;
        }
        d.processReplacing(ip, op, n);
        if (sharedMemory)
            for (int s = 0; s < kOut; ++s)
                std::copy_n(op[s], n, out[static_cast<std::size_t>(s)].begin() + from);
    }

    bool sharedMemory;
};

// Where two sets of outputs first differ in any bit, or an empty text.
std::string firstDifference(const Signals& a, const Signals& b)
{
    for (std::size_t t = 0; t < a[0].size(); ++t)
        for (std::size_t s = 0; s < a.size(); ++s)
            if (std::bit_cast<std::uint32_t>(a[s][t]) != std::bit_cast<std::uint32_t>(b[s][t])) {
                std::ostringstream o;
                o << "output " << s << " frame " << t << ": " << a[s][t] << " vs " << b[s][t];
                return o.str();
            }
    return {};
}

struct Mode {
    Method method;
    NearField nf;
    bool nfOn;
};

// Starts both decoders in a mode, then runs n frames in blocks of the given
// lengths (repeated); between blocks, now and then, one setting moves within
// the mode (the patterns now and then to an end of their range).
std::string compare(const Mode& mode, int layout, int scratch, const std::vector<int>& blocks,
                    bool shared, int n, unsigned seed)
{
    Twins tw(layout, scratch, shared);
    tw.both([&](auto& d) {
        d.setLPGain(0.6f);
        d.setHPGain(0.75f);
        d.setFCut(D::HzToFloat(380.0f));
        d.setDistComp(D::DistToFloat(mode.nf.distComp));
        d.setNFC(D::DistToFloat(mode.nf.nfc));
        d.setSEQ(seqOf(mode.method));
        d.setFS(48000.0f);
        d.resume();
    });
    const Signals in = testSignal(n, seed);
    Signals a = silence(n, kOut), b = silence(n, kOut);
    std::mt19937 rng(seed + 1);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::size_t next = 0;
    for (int done = 0; done < n;) {
        const int len = std::min(blocks[next++ % blocks.size()], n - done);
        tw.block(in, a, b, done, len);
        done += len;
        if (u(rng) * 6000.0f > static_cast<float>(len))
            continue;
        const float v = u(rng) < 0.15f ? std::round(u(rng)) : u(rng);
        switch (static_cast<int>(u(rng) * 4.0f)) {
        case 0: tw.both([&](auto& d) { d.setLPGain(v); }); break;
        case 1: tw.both([&](auto& d) { d.setHPGain(v); }); break;
        case 2: tw.both([&](auto& d) { d.setFCut(v); }); break;
        default:  // distances stay within the mode
            if (mode.nfOn)
                tw.both([&](auto& d) { d.setDistComp(v * 0.99f); });
            if (mode.nfOn && mode.nf.nfc < 8.0f) {
                const float w = u(rng) * 0.99f;
                tw.both([&](auto& d) { d.setNFC(w); });
            }
            break;
        }
    }
    return firstDifference(a, b);
}

TEST(EngineBitIdentity, EveryMethodNearFieldModeLayoutAndBlockPattern)
{
    struct Pattern {
        int scratch;
        std::vector<int> blocks;
        bool shared;
    };
    const Pattern patterns[] = {
        {256, {256}, false},
        {256, {1, 7, 31, 64, 255, 3, 256}, false},
        {256, {1000, 777}, false},  // longer than the scratch
        {37, {37, 100, 5, 1}, true},
        {512, {512, 509}, true},
    };
    const NearField off = kNearFields[0], full = kNearFields[1], poles = kNearFields[2];
    const bool wideByDefault = decodermatrix::wideVectors();
    unsigned seed = 100;
    for (bool wide : {false, true}) {  // eight-frame vectors where the processor has them
        decodermatrix::useWideVectors(wide);
        for (Method m : kMethods)
            for (const Mode& mode :
                 {Mode{m, off, false}, Mode{m, full, true}, Mode{m, poles, true}})
                for (int layout = 0; layout < 3; ++layout)
                    for (const Pattern& p : patterns)
                        EXPECT_EQ(
                            compare(mode, layout, p.scratch, p.blocks, p.shared, 24000, ++seed), "")
                            << nameOf(m) << ", speakers at " << mode.nf.distComp
                            << " m, encoded at " << mode.nf.nfc << " m, layout " << layout
                            << ", scratch " << p.scratch << (p.shared ? ", shared memory" : "")
                            << (decodermatrix::wideVectors() ? ", wide vectors" : "");
    }
    decodermatrix::useWideVectors(wideByDefault);
}

TEST(EngineBitIdentity, MethodLayoutRateBlockSizeAndResumeChangingOnTheWay)
{
    // Everything that a host may change between blocks, at random: the
    // filters of the methods not chosen keep their state, the crossovers are
    // replaced with the scratch, the near-field smoothers glide or rest.
    for (bool shared : {false, true}) {
        Twins tw(0, 256, shared);
        tw.both([](auto& d) {
            d.setFS(44100.0f);
            d.resume();
        });
        const int n = 120000;
        const Signals in = testSignal(n, 7);
        Signals a = silence(n, kOut), b = silence(n, kOut);
        std::mt19937 rng(shared ? 11 : 12);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        int scratch = 256;
        for (int done = 0; done < n;) {
            const int len = std::min(1 + static_cast<int>(u(rng) * 1.5f * scratch), n - done);
            tw.block(in, a, b, done, len);
            done += len;
            const float v = u(rng) < 0.2f ? std::round(u(rng)) : u(rng);
            const float pick = u(rng) * 40.0f;
            if (pick < 1.0f)
                tw.both([&](auto& d) { d.setSEQ(v); });
            else if (pick < 2.0f)
                tw.both([&](auto& d) { d.chooseDec(static_cast<int>(v * 2.99f)); });
            else if (pick < 2.3f)
                tw.both([&](auto& d) { d.setFS(v < 0.5f ? 48000.0f : 96000.0f); });
            else if (pick < 2.6f) {
                scratch = 16 + static_cast<int>(v * 600.0f);
                tw.both([&](auto& d) { d.setBlockSize(scratch); });
            } else if (pick < 2.8f)
                tw.both([](auto& d) { d.resume(); });
            else if (pick < 3.3f)
                tw.both([&](auto& d) { d.setDistComp(v); });
            else if (pick < 3.8f)
                tw.both([&](auto& d) { d.setNFC(v); });
            else if (pick < 4.3f)
                tw.both([&](auto& d) { d.setLPGain(v); });
            else if (pick < 4.8f)
                tw.both([&](auto& d) { d.setHPGain(v); });
            else if (pick < 5.3f)
                tw.both([&](auto& d) { d.setFCut(v); });
        }
        EXPECT_EQ(firstDifference(a, b), "") << (shared ? "shared memory" : "apart");
    }
}

}  // namespace
