// Our VST layer's own helpers: number texts and bounded text writes.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>

#include "AudioEffect.h"
#include "VstText.h"

TEST(Float2String, IntegerPointFractionCutNotRounded)
{
    struct Case {
        float value;
        int maxLen;
        const char* text;
    };
    for (auto c : {Case{1.0f, 3, "1.0"}, Case{2.5f, 3, "2.5"}, Case{760.0f, 3, "760"},
                   Case{50.0f, 3, "50."}, Case{1.4f, 3, "1.4"}, Case{1.99f, 3, "1.9"},
                   Case{0.0f, 3, "0.0"}, Case{7.999f, 3, "7.9"}, Case{1200.0f, 4, "1200"},
                   Case{1085.0f, 4, "1085"}, Case{999.9f, 3, "999"}, Case{-0.5f, 4, "-0.5"},
                   Case{3.25f, 6, "3.25"}, Case{2.0f, 6, "2.0000"}, Case{5.0f, 0, ""}}) {
        char text[32];
        std::memset(text, 'x', sizeof text);
        AudioEffect::float2string(c.value, text, c.maxLen);
        EXPECT_STREQ(text, c.text) << c.value << " in " << c.maxLen;
        EXPECT_EQ(text[c.maxLen + 1], 'x') << "wrote past maxLen + 1 bytes";
    }
    char text[8];
    AudioEffect::float2string(std::numeric_limits<float>::quiet_NaN(), text, 3);
    EXPECT_LE(std::strlen(text), 3u);
}

TEST(CopyText, CutsAndAlwaysTerminates)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    vsttext::copyText(buffer, "Metres and more", 8);
    EXPECT_STREQ(buffer, "Metres ");
    vsttext::copyText(buffer, nullptr, 8);
    EXPECT_STREQ(buffer, "");
    vsttext::copyText(nullptr, "ignored", 8);  // no crash
    std::memset(buffer, 'x', sizeof buffer);
    vsttext::copyText(buffer, "abc", 0);
    EXPECT_EQ(buffer[0], 'x');
}

namespace {

// The smallest effect: no host behind it, a block that does nothing.
struct SilentEffect : AudioEffect {
    SilentEffect() : AudioEffect(nullptr, 1, 1) {}
    void processReplacing(float**, float**, int32_t) override {}
};

}  // namespace

// A host that does not say which thread is its audio thread: the thread that
// ran the last block is, and no other.
TEST(OnAudioThread, WithoutAHostIsTheThreadOfTheLastBlock)
{
    SilentEffect effect;
    AEffect* e = effect.getAeffect();
    EXPECT_FALSE(effect.onAudioThread());
    bool onItsThread = false, mainAfterIt = true;
    std::thread audio([&] {
        e->processReplacing(e, nullptr, nullptr, 0);
        onItsThread = effect.onAudioThread();
    });
    audio.join();
    mainAfterIt = effect.onAudioThread();
    EXPECT_TRUE(onItsThread);
    EXPECT_FALSE(mainAfterIt);
    e->processReplacing(e, nullptr, nullptr, 0);
    EXPECT_TRUE(effect.onAudioThread());
}
