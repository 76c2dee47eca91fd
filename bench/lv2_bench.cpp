// The two editions' audio paths side by side in one run: the VST 2.4
// edition's processReplacing (the plug-in file through host/) and the LV2
// edition's run() (the bundle's DSP library through its descriptor, as a
// host calls it), on the same job, input and block sizes. Each job is also
// measured in alternation (batches of the one, then of the other, over and
// over), so that whatever else the machine does falls on both alike; the
// median of those ratios is printed at the end.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Alternation.h"
#include "BenchMain.h"
#include "BenchSignals.h"
#include "Lv2Ports.h"
#include "VstHost.h"

namespace {

using namespace benchjob;

// The DSP library, instantiated for a block size with the job's port values.
class Lv2Instance {
public:
    // Each step that fails returns early and leaves handle_ null, which ok() reports. On success
    // the ports hold raw addresses into b and into this object, so b must outlive the instance.
    Lv2Instance(int maxBlock, const std::array<float, 7>& normalised, BenchBuffers& b)
        : maxBlock_(maxBlock)
    {
        // RTLD_NOW resolves the library's symbols here, so no lazy binding falls into the timed
        // loop.
        library_ = dlopen(KIV_LV2_DSP_PATH, RTLD_NOW | RTLD_LOCAL);
        auto entry = library_ ? reinterpret_cast<const LV2_Descriptor* (*)(uint32_t)>(
                                    dlsym(library_, "lv2_descriptor"))
                              : nullptr;
        plugin_ = entry ? entry(0) : nullptr;
        if (!plugin_)
            return;
        // Ids start at 1 because LV2 reserves 0 for no id. The size is read before the insertion:
        // the first new URI gets 1, the second 2, and a repeated URI gets back the id it already
        // has.
        map_ = {
            &ids_, [](LV2_URID_Map_Handle h, const char* uri) {
                auto& ids = *static_cast<std::map<std::string, LV2_URID>*>(h);
                return ids.try_emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
            }};
        // The option carries the address of maxBlock_, not its value, so the member has to be set
        // before instantiate and stay where it is.
        options_[0] = {LV2_OPTIONS_INSTANCE,
                       0,
                       map_.map(&ids_, LV2_BUF_SIZE__maxBlockLength),
                       sizeof(int32_t),
                       map_.map(&ids_, LV2_ATOM__Int),
                       &maxBlock_};
        // An entry with key 0 and a null value ends the option list.
        options_[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        // The feature structs and their array are locals that last only until the constructor
        // returns; the map and options they point to are members and last as long as the instance.
        const LV2_Feature mapFeature{LV2_URID__map, &map_},
            optionsFeature{LV2_OPTIONS__options, options_};
        const LV2_Feature* features[] = {&mapFeature, &optionsFeature, nullptr};
        handle_ = plugin_->instantiate(plugin_, kRate, "", features);
        if (!handle_)
            return;
        // The VST edition takes normalised values, while these ports take values in their own
        // units, so each is converted for both editions to do the same job. The source array has 7
        // entries, which bounds kNumParams.
        for (int i = 0; i < product::kNumParams; ++i)
            controls_[i] = lv2shell::portValueOf(product::parameter(i),
                                                 normalised[static_cast<std::size_t>(i)]);
        // Five inputs and eight outputs, matching the BenchBuffers(5, 8, block) that the callers
        // build.
        for (uint32_t c = 0; c < 5; ++c)
            plugin_->connect_port(handle_, lv2shell::kFirstInputPort + c, b.inPtrs[c]);
        for (uint32_t s = 0; s < 8; ++s)
            plugin_->connect_port(handle_, lv2shell::kFirstOutputPort + s, b.outPtrs[s]);
        // The port gets the address of its element in controls_, which must therefore stay valid
        // through every run().
        for (int p = 0; p < product::kNumParams; ++p)
            plugin_->connect_port(handle_, lv2shell::controlPort(p), &controls_[p]);
        plugin_->activate(handle_);
    }
    // A non-null handle has also been activated, so it is deactivated before cleanup. The library
    // is closed last because both calls run code inside it.
    ~Lv2Instance()
    {
        if (handle_) {
            plugin_->deactivate(handle_);
            plugin_->cleanup(handle_);
        }
        if (library_)
            dlclose(library_);
    }
    // A copy would free the handle and the library twice, and the plug-in's ports would still
    // point into the original object.
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool ok() const { return handle_ != nullptr; }
    // Call only when ok() is true, with no more frames than the block size given to the
    // constructor, for which the buffers were made.
    void run(uint32_t frames) { plugin_->run(handle_, frames); }

private:
    void* library_ = nullptr;
    const LV2_Descriptor* plugin_ = nullptr;
    LV2_Handle handle_ = nullptr;
    int32_t maxBlock_;
    std::map<std::string, LV2_URID> ids_;
    LV2_URID_Map map_{};
    LV2_Options_Option options_[2];
    float controls_[product::kNumParams] = {};
};

// Returns null if the plug-in does not load. The parameters are set after start, before the
// caller's warm-up, so that the timed blocks run with them in place.
std::unique_ptr<vsthost::Plugin> vstEdition(int block, const std::array<float, 7>& normalised)
{
    auto plugin = vsthost::Plugin::load(KIV_PLUGIN_PATH);
    if (!plugin)
        return nullptr;
    plugin->start(kRate, block);
    for (int32_t i = 0; i < 7; ++i)
        plugin->setParameter(i, normalised[static_cast<std::size_t>(i)]);
    return plugin;
}

// Args: block size, method index, near-field on, layout index.
struct Job {
    int block, method, nearField, layout;
    explicit Job(const benchmark::State& s)
        : block(static_cast<int>(s.range(0))), method(static_cast<int>(s.range(1))),
          nearField(static_cast<int>(s.range(2))), layout(static_cast<int>(s.range(3)))
    {}
    std::array<float, 7> parameters() const
    {
        return benchjob::parameters(method, nearField != 0, layout);
    }
};

void Vst(benchmark::State& state)
{
    const Job job(state);
    BenchBuffers b(5, 8, job.block);
    auto vst = vstEdition(job.block, job.parameters());
    if (!vst) {
        state.SkipWithError("the VST edition did not load");
        return;
    }
    // Whole blocks are run until at least kWarmUpFrames frames are done, so the count is rounded
    // up to a multiple of the block. This stays outside the timing.
    for (int done = 0; done < kWarmUpFrames; done += job.block)
        vst->processReplacing(b.inPtrs.data(), b.outPtrs.data(), job.block);
    for (auto _ : state) {
        vst->processReplacing(b.inPtrs.data(), b.outPtrs.data(), job.block);
        benchmark::ClobberMemory();
    }
    // Items are frames, so the rates of different block sizes can be compared.
    state.SetItemsProcessed(state.iterations() * job.block);
}

void Lv2(benchmark::State& state)
{
    const Job job(state);
    BenchBuffers b(5, 8, job.block);
    // Declared after b, so it is destroyed first, while the buffers its ports point to still
    // exist.
    Lv2Instance lv2(job.block, job.parameters(), b);
    if (!lv2.ok()) {
        state.SkipWithError("the LV2 edition did not load");
        return;
    }
    const auto n = static_cast<uint32_t>(job.block);
    for (int done = 0; done < kWarmUpFrames; done += job.block)
        lv2.run(n);
    for (auto _ : state) {
        lv2.run(n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * job.block);
}

// Both editions in alternation on one buffer set (Alternation.h).
void Alternating(benchmark::State& state)
{
    const Job job(state);
    BenchBuffers b(5, 8, job.block);
    auto vst = vstEdition(job.block, job.parameters());
    // Both editions read the same inputs and write over the same outputs, so neither gains from a
    // different placement in memory.
    Lv2Instance lv2(job.block, job.parameters(), b);
    if (!vst || !lv2.ok()) {
        state.SkipWithError("an edition did not load");
        return;
    }
    const auto n = static_cast<uint32_t>(job.block);
    auto vstBlock = [&] { vst->processReplacing(b.inPtrs.data(), b.outPtrs.data(), job.block); };
    auto lv2Block = [&] { lv2.run(n); };
    for (int done = 0; done < kWarmUpFrames; done += job.block) {
        vstBlock();
        lv2Block();
    }
    // The two names become the counters that SideBySide::keep looks up, so they must match there.
    alternate(state, job.block, vstBlock, lv2Block, "vst_ns", "lv2_ns");
}

// Of repetitions, the fastest figure per name; the alternating runs' ratios
// (ratio, VST and LV2 ns/frame, one entry per repetition) by job.
class SideBySide : public FastestPerFrame {
public:
    // Keyed by the argument part of the run's name, slash included, such as "/256/0/1/0". Each
    // entry holds the ratio, then the VST and the LV2 ns per frame.
    std::map<std::string, std::vector<std::array<double, 3>>> alternating;

protected:
    double nsPerFrame(const Run& r) const override { return wallNsPerFrame(r); }
    void keep(const Run& r) override
    {
        const std::string name = r.run_name.str();
        // Only runs with a ratio counter are recorded. Cutting the name at its first slash turns
        // "Alternating/256/0/1/0" into the same key that printTable builds.
        if (auto c = r.counters.find("ratio"); c != r.counters.end())
            alternating[name.substr(name.find('/'))].push_back(
                {c->second.value, r.counters.at("vst_ns").value, r.counters.at("lv2_ns").value});
    }
};

// The jobs: block, method, near-field, layout.
const std::vector<std::vector<int64_t>> kJobs = {{64, 256, 1024}, {0, 1, 2}, {0, 1}, {0, 2}};

void printTable(const SideBySide& r)
{
    std::printf("\n%-28s %6s %12s %12s %8s %22s\n", "job (method, near-field, layout)", "block",
                "VST ns/frame", "LV2 ns/frame", "LV2/VST", "in alternation LV2/VST");
    // Block by block, in the order of the jobs.
    for (int64_t block : kJobs[0])
        for (int64_t method : kJobs[1])
            for (int64_t nfc : kJobs[2])
                for (int64_t layout : kJobs[3]) {
                    char args[64], what[64], paired[64] = "";
                    std::snprintf(args, sizeof args, "/%d/%d/%d/%d", static_cast<int>(block),
                                  static_cast<int>(method), static_cast<int>(nfc), static_cast<int>(layout));
                    // A job with no VST figure, as when a filter left it out, gets no row.
                    const double vstNs = r.get(std::string("Vst") + args);
                    if (vstNs == 0.0)
                        continue;
                    const double lv2Ns = r.get(std::string("Lv2") + args);
                    std::snprintf(what, sizeof what, "%s, %s, %s", kMethods[method], nfc ? "nfc" : "-",
                                  kLayouts[layout]);
                    // Only blocks of 256 with layout 0 are run in alternation; for the other jobs
                    // the column stays blank.
                    if (auto it = r.alternating.find(args); it != r.alternating.end()) {
                        // A copy, since the results are const here and sorting reorders them.
                        auto v = it->second;
                        std::sort(v.begin(), v.end(),
                                  [](const auto& a, const auto& b) { return a[0] < b[0]; });
                        // With 5 repetitions this takes index 2, the middle; with 4 also index 2,
                        // the upper of the middle two. Both ns figures come from the repetition
                        // that gave this ratio, LV2 printed first although VST is stored first.
                        std::snprintf(paired, sizeof paired, "%.3f (%.2f vs %.2f)", v[v.size() / 2][0],
                                      v[v.size() / 2][2], v[v.size() / 2][1]);
                    }
                    std::printf("%-28s %6d %12.2f %12.2f %8.3f %22s\n", what, static_cast<int>(block), vstNs,
                                lv2Ns, lv2Ns / vstNs, paired);
                }
    std::printf(
        "\n(LV2/VST: the LV2 run()'s cost as a multiple of the VST processReplacing's, each "
        "the\n"
        " fastest repetition; in alternation: the median ratio of batches timed one after the\n"
        " other, with the median ns/frame of LV2 and VST)\n");
}

}  // namespace

BENCHMARK(Vst)->ArgsProduct(kJobs);
BENCHMARK(Lv2)->ArgsProduct(kJobs);
// One block size and one layout with every method, near-field off and on: 1 x 3 x 2 x 1 = 6 jobs,
// against 3 x 3 x 2 x 2 = 36 for each edition alone.
BENCHMARK(Alternating)->ArgsProduct({{256}, kJobs[1], kJobs[2], {0}});

int main(int argc, char** argv) { return runThenPrint<SideBySide>(argc, argv, printTable); }
