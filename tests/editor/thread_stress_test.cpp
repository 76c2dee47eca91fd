// Several threads at once, as hosts call us: one processes blocks while two
// others change parameters and programs. Every sample stays finite and
// within what the settings allow. Run under ThreadSanitizer in CI.
#include "EditorFixture.h"
#include "Parameters.h"
#include "PluginFixture.h"

#include <atomic>
#include <functional>
#include <random>
#include <thread>

namespace {

// Two threads that change random parameters and programs until stopped.
class Changers {
public:
    Changers(std::function<void(int, float)> setParameter, std::function<void(int)> setProgram)
        : parameters([this, setParameter] {
              std::mt19937 rng(11);
              std::uniform_int_distribution<int> index(0, 6);
              std::uniform_real_distribution<float> value(0.0f, 1.0f);
              while (!done.load(std::memory_order_relaxed))
                  setParameter(index(rng), value(rng));
          }),
          programs([this, setProgram] {
              std::mt19937 rng(12);
              std::uniform_int_distribution<int> program(0, 2);
              while (!done.load(std::memory_order_relaxed)) {
                  setProgram(program(rng));
                  std::this_thread::yield();
              }
          })
    {
    }
    ~Changers() { stop(); }
    void stop()
    {
        done = true;
        if (parameters.joinable())
            parameters.join();
        if (programs.joinable())
            programs.join();
    }

private:
    std::atomic<bool> done{false};
    std::thread parameters;
    std::thread programs;
};

// Processes one block of noise; counts the output samples that are not
// finite or above bound, and raises peak to the largest magnitude.
int noiseBlock(vsthost::Plugin& plugin, Channels& in, Channels& out, std::mt19937& rng,
               float bound, float& peak)
{
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (auto& c : in.data)
        for (float& x : c)
            x = noise(rng);
    plugin.processReplacing(in.get(), out.get(), in.frames());
    int bad = 0;
    for (const auto& c : out.data)
        for (float x : c) {
            bad += !std::isfinite(x) || std::fabs(x) > bound;
            peak = std::max(peak, std::fabs(x));
        }
    return bad;
}

}  // namespace

TEST_F(PluginTest, ThreadStressProcessingWhileParametersAndProgramsChange)
{
    constexpr int kBlocks = 100000;
    constexpr int kFrames = 64;
    plugin->start(48000.0f, kFrames);

    Changers changers([&](int i, float v) { plugin->setParameter(i, v); },
                      [&](int p) { plugin->setProgram(p); });

    std::mt19937 rng(13);
    Channels in(5, kFrames);
    Channels out(8, kFrames);
    // Components of at most 1 through gains of at most 2, a matrix of a few
    // tenths and distance compensation of at most 16 at low frequencies.
    constexpr float kBound = 64.0f;
    float peak = 0.0f;
    int bad = 0;
    for (int block = 0; block < kBlocks && bad == 0; ++block)
        bad += noiseBlock(*plugin, in, out, rng, kBound, peak);
    changers.stop();
    EXPECT_EQ(bad, 0) << "samples non-finite or above " << kBound << "; peak " << peak;
}

// A host that changes the block size from its control thread while another
// thread is in a block (the interface says it should not): nothing the block
// holds is freed under it, and the output stays right all the while.
TEST_F(PluginTest, ThreadStressBlockSizeChangesWhileBlocksRun)
{
    constexpr int kBlocks = 20000;
    constexpr int kFrames = 300;
    plugin->start(48000.0f, 256);
    // the crossovers, which come with the scratch
    plugin->setParameter(product::kParamSpatialEQ, 0.5f);
    plugin->setParameter(product::kParamDistanceComp, 0.2f);  // and the near-field stage
    std::atomic<bool> done{false};
    std::thread sizer([&] {
        const int32_t sizes[] = {64, 4096, 1, 0, -1, 1000, 256, 7};
        for (int i = 0; !done.load(std::memory_order_relaxed); ++i) {
            plugin->setBlockSize(sizes[i % 8]);
            std::this_thread::yield();
        }
    });
    std::mt19937 rng(14);
    Channels in(5, kFrames);
    Channels out(8, kFrames);
    float peak = 0.0f;
    int bad = 0;
    for (int block = 0; block < kBlocks && bad == 0; ++block)
        bad += noiseBlock(*plugin, in, out, rng, 64.0f, peak);
    done = true;
    sizer.join();
    EXPECT_EQ(bad, 0) << "samples non-finite or out of bounds; peak " << peak;
    EXPECT_GT(peak, 0.1f);
}

// The same with the editor open off-screen: the window's thread idles (and
// redraws) while the audio thread processes and two others change parameters
// and programs, which reach the editor from their own threads.
TEST_F(EditorTest, ThreadStressWithAnOpenEditor)
{
    constexpr int kBlocks = 20000;
    constexpr int kFrames = 64;
    effect->dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher(effSetBlockSize, 0, kFrames, nullptr, 0.0f);
    effect->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    ASSERT_NE(open(), nullptr);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::mt19937 rng(21);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        Channels in(5, kFrames);
        Channels out(8, kFrames);
        for (int block = 0; block < kBlocks; ++block) {
            for (auto& c : in.data)
                for (float& x : c)
                    x = noise(rng);
            effect->processReplacing(in.get(), out.get(), kFrames);
        }
        done = true;
    });
    Changers changers([&](int i, float v) { effect->setParameter(i, v); },
                      [&](int p) { effect->setProgram(p); });
    int idles = 0;
    while (!done.load(std::memory_order_relaxed)) {
        editor->idle();
        ++idles;
    }
    audio.join();
    changers.stop();
    editor->idle();
    EXPECT_GT(idles, 0);
    // The window ends showing what the effect holds.
    for (int i = 0; i < product::kNumParams; ++i) {
        ASSERT_NE(editor->controlOf(i), nullptr);
        EXPECT_EQ(editor->controlOf(i)->getValue(), effect->getParameter(i)) << i;
    }
    effect->dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
}
