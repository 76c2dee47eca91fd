// Filter designs follow the settings in the order they came, however many
// changes fall between two blocks: the plug-in, loaded from its file as a host
// loads it, against the plain chain, whose setters design at once, driven by
// the same calls. Every output sample the same bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "PlainDecoder.h"
#include "PluginFixture.h"
#include "SignalMeasure.h"

namespace {

constexpr int kIn = 5, kOut = 8;
// The position in this list is what parameter 3 selects in the plain chain, so the order has to
// match the plug-in's own or the two sides would decode for different layouts.
const DecShape kOffered[3] = {kHexagon2oWithCF, kHexagon2oWithoutCF, kItu502oKiv};

// The plug-in's parameters and programs over the plain chain: what the
// plug-in is meant to do, written plainly.
class PlainPlugin {
public:
    // All three programs start from the same seven values and differ in parameter 3 alone, which
    // becomes 0, 0.5 and 1 and so picks entries 0, 1 and 2 of kOffered. Program 0 then goes
    // through the setters before the decoder is resumed.
    PlainPlugin() : decoder(3, kOffered, kIn, kOut, 1024)
    {
        // The cut-off is divided in float and then widened, so the cast back to float in
        // setProgram gives exactly the same bits; a division in double could round differently.
        const double start[7] = {0.5, 0.5, static_cast<double>(710.0f / 1150.0f), 0, 1, 1, 0};
        for (auto& p : programs)
            std::copy(start, start + 7, p);
        for (int i = 0; i < 3; ++i)
            programs[i][3] = i / 2.0;
        setProgram(0);
        decoder.resume();
    }
    // The value is stored in the current program as well as sent to the decoder, so an edit is
    // still there when that program is chosen again. The index must lie in 0 to 6, since it
    // addresses the row before the switch looks at it.
    void setParameter(int index, float v)
    {
        programs[current][index] = v;
        switch (index) {
        case 0: decoder.setLPGain(v); break;
        case 1: decoder.setHPGain(v); break;
        case 2: decoder.setFCut(v); break;
        // Adding 0.5 before the cut to int rounds to the nearest entry: 0.2 gives 0.9 and entry 0,
        // 0.25 gives 1.0 and entry 1, and 1.0 gives 2.5 and entry 2.
        case 3: decoder.chooseDec(static_cast<int>(static_cast<double>(2.0f * v) + 0.5)); break;
        case 4: decoder.setDistComp(v); break;
        case 5: decoder.setNFC(v); break;
        default: decoder.setSEQ(v); break;
        }
    }
    void setProgram(int p)
    {
        // This must come before the loop, because setParameter writes into the current program:
        // with the old number still in place, the new program's values would overwrite the old
        // one's.
        current = p;
        for (int i = 0; i < 7; ++i)
            setParameter(i, static_cast<float>(programs[p][i]));
    }
    plain::Decoder decoder;

private:
    double programs[3][7];
    int current = 0;
};

// One host call, or a block of n frames.
struct Step {
    // The kind decides what index means: a parameter number, a program number or the frames of a
    // block. The value is a parameter's setting or a rate in Hz.
    enum Kind { Param, Rate, Program, Block, Mains } kind;
    int index = 0;
    float value = 0.0f;
};
Step param(int index, float v) { return {Step::Param, index, v}; }
Step rate(float hz) { return {Step::Rate, 0, hz}; }
Step program(int p) { return {Step::Program, p, 0.0f}; }
Step block(int n) { return {Step::Block, n, 0.0f}; }
Step mainsOn() { return {Step::Mains, 1, 0.0f}; }

struct Case {
    const char* what;
    std::vector<Step> steps;
};

// Runs the steps on both; the first output sample that differs, or "".
std::string run(const Case& c)
{
    auto plugin = loadOurPlugin();
    if (!plugin)
        return "no plug-in";
    plugin->open();
    PlainPlugin plain;
    // Frames processed so far, over all blocks of the case. It varies the noise from block to
    // block and makes the reported frame count from the start of the case.
    int done = 0;
    for (const Step& s : c.steps) {
        switch (s.kind) {
        case Step::Param:
            plugin->setParameter(s.index, s.value);
            plain.setParameter(s.index, s.value);
            break;
        case Step::Rate:
            plugin->setSampleRate(s.value);
            plain.decoder.setFS(s.value);
            break;
        case Step::Program:
            plugin->setProgram(s.index);
            plain.setProgram(s.index);
            break;
        case Step::Mains:
            plugin->mains(true);
            plain.decoder.resume();
            break;
        case Step::Block: {
            Channels in(kIn, s.index), ours(kOut, s.index, 9.0f), want(kOut, s.index, 9.0f);
            for (int ch = 0; ch < kIn; ++ch) {
                // The seed depends on position and channel: in the first block channels 0 and 1
                // get seeds 1 and 18, and after 512 frames they get 513 and 530.
                const auto x = measure::noise(s.index, static_cast<unsigned>(done + 17 * ch + 1));
                std::copy(x.begin(), x.end(), in[ch].begin());
            }
            // Both sides read the same input buffer and write to separate outputs that were
            // constructed alike, so a difference can come only from the processing.
            plugin->processReplacing(in.get(), ours.get(), s.index);
            plain.decoder.processReplacing(in.get(), want.get(), s.index);
            // Frames are the outer loop, so the difference reported is the earliest in time.
            // Comparing bit patterns also tells 0.0 from -0.0, which == on floats would accept as
            // equal.
            for (int t = 0; t < s.index; ++t)
                for (int o = 0; o < kOut; ++o)
                    if (std::bit_cast<std::uint32_t>(ours[o][static_cast<std::size_t>(t)]) !=
                        std::bit_cast<std::uint32_t>(want[o][static_cast<std::size_t>(t)]))
                        return "output " + std::to_string(o) + ", frame " +
                               std::to_string(done + t) + ": " +
                               std::to_string(ours[o][static_cast<std::size_t>(t)]) + " where " +
                               std::to_string(want[o][static_cast<std::size_t>(t)]);
            done += s.index;
            break;
        }
        }
    }
    return "";
}

TEST(PluginDesignOrder, DesignsFollowTheCallsAsTheyCame)
{
    constexpr float shelves = 1.0f, crossover = 0.5f;
    // The labels give patterns on a scale of 0 to 2 while the steps pass 0 to 1, so "at 2" is
    // 1.0f. Parameter 6 is set again after a program change because it belongs to the program and
    // starts at 0. In the sixth case the patterns 1.0 and 0.6 given to program 1 before mains on
    // come back when program 1 is chosen after the first block.
    const Case cases[] = {
        {"rate 48 kHz, then the LF pattern at 2",
         {param(6, shelves), rate(48000), param(0, 1.0f), mainsOn(), block(4096)}},
        {"rate 22.05 kHz, then the LF pattern at 0",
         {param(6, shelves), rate(22050), param(0, 0.0f), mainsOn(), block(4096)}},
        {"rate 96 kHz, then the HF pattern at 2",
         {param(6, shelves), rate(96000), param(1, 1.0f), mainsOn(), block(4096)}},
        {"the LF pattern at 2, then the rate changed",
         {param(6, shelves), param(0, 1.0f), rate(48000), mainsOn(), block(4096)}},
        {"two pattern changes within one block, ending at an end",
         {param(6, shelves), rate(48000), mainsOn(), block(512), param(0, 0.15f), param(0, 0.0f),
          block(2048), param(1, 0.8f), param(1, 1.0f), block(2048)}},
        {"a program change whose patterns straddle the ends",
         {rate(44100), program(1), param(6, shelves), param(0, 1.0f), param(1, 0.6f), program(2),
          param(6, shelves), param(0, 0.3f), param(1, 1.0f), program(0), param(6, shelves),
          param(0, 1.0f), mainsOn(), block(1024), program(1), block(2048), program(2),
          block(2048)}},
        {"cut-off, distance and encoded distance changed several times within one block",
         {param(6, shelves), param(0, 0.4f), rate(48000), mainsOn(), block(700), param(2, 0.1f),
          param(4, 0.2f), param(2, 0.9f), param(5, 0.3f), param(4, 0.5f), param(5, 0.05f),
          param(2, 0.35f), block(3000)}},
        {"the same with the crossover",
         {param(6, crossover), param(1, 0.7f), rate(48000), mainsOn(), block(700), param(2, 0.1f),
          param(4, 0.2f), param(2, 0.9f), param(5, 0.3f), param(4, 0.5f), param(2, 0.35f),
          rate(96000), block(3000)}},
    };
    // A case runs on a newly loaded plug-in and a new plain chain, so nothing carries over from
    // the one before, and a failure does not keep the later cases from running.
    for (const Case& c : cases)
        EXPECT_EQ(run(c), "") << c.what;
}

}  // namespace
