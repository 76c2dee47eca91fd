// The LV2 edition's run() allocates nothing, frees nothing and takes no
// lock, control changes included (they reach the engine inside run()):
// counted on the audio thread for every layout, method and block size, with
// the DSP library loaded as a host loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <string>
#include <vector>

#include "AllocationCounter.h"

namespace {

constexpr uint32_t kInputs = 5, kOutputs = 8, kControls = 7;
// Port order of the bundle: inputs, outputs, then the controls by parameter.
enum Control : uint32_t { kLf, kHf, kCrossover, kLayout, kSpeakerDistance, kNfcDistance, kMethod };

// Ids start at 1, since LV2 reserves 0 for no URID. The size is read before the insertion, so the
// first URI gets 1 and the second 2; a URI seen before keeps its id, because try_emplace leaves an
// existing entry alone.
LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
{
    auto& ids = *static_cast<std::map<std::string, LV2_URID>*>(handle);
    return ids.try_emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
}

}  // namespace

TEST(AudioThread, Lv2RunCountsNothingForEverySetting)
{
    void* library = dlopen(KIV_LV2_DSP_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    auto entry =
        reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2_descriptor"));
    ASSERT_TRUE(entry);
    const LV2_Descriptor* plugin = entry(0);
    ASSERT_TRUE(plugin);

    // Outlives the instances below, which receive its address through the map feature.
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{&ids, mapUri};
    for (int32_t maxBlock : {32, 256, 1024}) {
        // The option holds a pointer to maxBlock, which stays valid until the end of this pass,
        // after cleanup(). The zeroed entry ends the list.
        const LV2_Options_Option options[] = {
            {LV2_OPTIONS_INSTANCE, 0, mapUri(&ids, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
             mapUri(&ids, LV2_ATOM__Int), &maxBlock},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        const LV2_Feature mapFeature{LV2_URID__map, &map},
            optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
        const LV2_Feature* features[] = {&mapFeature, &optionsFeature, nullptr};
        LV2_Handle h = plugin->instantiate(plugin, 48000.0, "", features);
        ASSERT_TRUE(h);
        // Room for the longest run() below: 128 frames when maxBlock is 32.
        const auto frames = static_cast<std::size_t>(4 * maxBlock);
        std::vector<std::vector<float>> in(kInputs, std::vector<float>(frames, 0.1f)),
            out(kOutputs, std::vector<float>(frames));
        for (std::size_t t = 0; t < frames; ++t)
            in[1][t] = (t % 7 == 0) ? 0.9f : -0.2f;
        // In the order of Control: both distances start at 8 and the crossover at 760.
        float controls[kControls] = {1.0f, 1.0f, 760.0f, 0.0f, 8.0f, 8.0f, 0.0f};
        for (uint32_t c = 0; c < kInputs; ++c)
            plugin->connect_port(h, c, in[c].data());
        for (uint32_t s = 0; s < kOutputs; ++s)
            plugin->connect_port(h, kInputs + s, out[s].data());
        // Controls take ports 13 to 19. The plug-in is given addresses, so a later write to
        // controls[] needs no new connect_port().
        for (uint32_t p = 0; p < kControls; ++p)
            plugin->connect_port(h, kInputs + kOutputs + p, &controls[p]);
        plugin->activate(h);
        for (float layout : {0.0f, 1.0f, 2.0f}) {
            for (float method : {0.0f, 1.0f, 2.0f}) {
                for (float distance : {8.0f, 1.5f}) {
                    // Counting starts before the new settings are written, so the run() that first
                    // meets them is counted too.
                    rtcount::start();
                    controls[kLayout] = layout;
                    controls[kMethod] = method;
                    controls[kSpeakerDistance] = distance;
                    // The distances move together: 1.5 goes with 1.0 here, and 8 with 8.
                    controls[kNfcDistance] = distance < 8.0f ? 1.0f : 8.0f;
                    // For maxBlock 32 the lengths are 32, 16 and 128, the last being longer than
                    // the announced maximum.
                    for (uint32_t n :
                         {static_cast<uint32_t>(maxBlock), static_cast<uint32_t>(maxBlock / 2),
                          static_cast<uint32_t>(4 * maxBlock)}) {
                        plugin->run(h, n);
                        // automation between blocks
                        controls[kLf] = controls[kLf] == 1.0f ? 0.6f : 1.0f;
                        // Three flips for each combination, an odd number, so the next one starts
                        // from the other value: 760, 1100, 760, 1100.
                        controls[kCrossover] = controls[kCrossover] == 760.0f ? 1100.0f : 760.0f;
                        plugin->run(h, n);
                    }
                    // Stopped before the check, because building a failure message may itself
                    // allocate.
                    const rtcount::Counts c = rtcount::stop();
                    EXPECT_EQ(c.total(), 0u)
                        << "block " << maxBlock << " layout " << layout << " method " << method
                        << " distance " << distance << ": " << c.allocations << " allocations, "
                        << c.frees << " frees, " << c.locks << " locks";
                }
            }
        }
        plugin->deactivate(h);
        plugin->cleanup(h);
    }
    // Comes after the last cleanup(), since the descriptor and its functions live in the library.
    dlclose(library);
}
