/*
 * Decodes B-format inputs to speaker feeds with plain per-sample loops, following the plan that
 * prepare() derives from the decoder description. Each piece of at most plan.maxBlock frames is
 * copied into x, near-field filtered, passed through the all-pass filters where the plan has two
 * bands, then mixed by matrix rows into each speaker's feed, which its own filters and delay
 * finish. prepare() has to run before process(), as it sizes the buffers and builds the filters;
 * filter and delay states carry on from piece to piece until reset().
 */
#include "ScalarRigDecoder.h"

#include <algorithm>
#include <cmath>

#include "ALLPASS.h"

namespace kivrig {

// Defined here because destroying the owned AllPass objects needs their full class, which
// ALLPASS.h supplies.
ScalarRigDecoder::ScalarRigDecoder() = default;
ScalarRigDecoder::~ScalarRigDecoder() = default;

void ScalarRigDecoder::prepare(const DecoderDescription& d, const RigDecoderSetup& setup)
{
    plan = planRigDecode(d, setup);
    const std::size_t block = static_cast<std::size_t>(plan.maxBlock);
    // One run of maxBlock samples per component: component c starts at c * maxBlock, however few
    // frames a piece holds. a and b share the layout and stay empty where the plan has no use for
    // them.
    x.assign(static_cast<std::size_t>(plan.components) * block, 0.0f);
    a.assign(plan.dual ? x.size() : 0, 0.0f);
    b.assign(plan.phaseAligned ? x.size() : 0, 0.0f);
    crossovers.clear();
    seconds.clear();
    // A phase-aligned plan must also be dual: the second filters are made only inside this loop,
    // and their input is the first filters' output.
    for (int c = 0; plan.dual && c < plan.components; ++c) {
        crossovers.push_back(std::make_unique<AllPass>(plan.maxBlock));
        crossovers.back()->SetCutOff(plan.crossoverHz, plan.sampleRate);
        if (plan.phaseAligned) {
            seconds.push_back(std::make_unique<AllPass>(plan.maxBlock));
            seconds.back()->SetCutOff(plan.crossoverHz, plan.sampleRate);
        }
    }
    speakerFilters.prepare(plan);
    rows.assign(static_cast<std::size_t>(plan.maxOrder + 1) * block, 0.0f);
    nf1.clear();
    nf2.clear();
    nf3.clear();
    // A component's index in the filter list of its own order, or -1 for no filter. Components of
    // orders 0, 1, 1, 1, 2 get slots -1, 0, 1, 2, 0.
    nfSlot.assign(static_cast<std::size_t>(plan.components), -1);
    const float w = plan.nearFieldW;
    for (int c = 0; plan.nearField && c < plan.components; ++c) {
        switch (plan.order[static_cast<std::size_t>(c)]) {
        case 1: nfSlot[static_cast<std::size_t>(c)] = static_cast<int>(nf1.size()); nf1.emplace_back().init(0.0f, w, 1.0f); break;
        case 2: nfSlot[static_cast<std::size_t>(c)] = static_cast<int>(nf2.size()); nf2.emplace_back().init(0.0f, w, 1.0f); break;
        case 3: nfSlot[static_cast<std::size_t>(c)] = static_cast<int>(nf3.size()); nf3.emplace_back().init(0.0f, w, 1.0f); break;
        default: break;
        }
    }
    delays.assign(static_cast<std::size_t>(plan.speakers), FractionalDelay());
    for (int s = 0; s < plan.speakers; ++s)
        delays[static_cast<std::size_t>(s)].prepare(plan.delays[static_cast<std::size_t>(s)], plan.maxBlock);
    reset();
}

void ScalarRigDecoder::reset()
{
    for (auto& f : crossovers)
        f->Reset();
    for (auto& f : seconds)
        f->Reset();
    speakerFilters.reset();
    for (auto& f : nf1)
        f.reset();
    for (auto& f : nf2)
        f.reset();
    for (auto& f : nf3)
        f.init(0.0f, plan.nearFieldW, 1.0f);  // designs again and clears the state
    for (auto& dl : delays)
        dl.reset();
}

void ScalarRigDecoder::process(const float* const* in, float* const* out, int n)
{
    const float* inPiece[RigDecodePlan::kMaxInputs];
    float* outPiece[RigDecodePlan::kMaxSpeakers];
    // With maxBlock 512, a call of 1200 frames runs as 512, 512 and 176. An output may share an
    // input's buffer if both start at the same frame, since a piece overwrites only frames it has
    // already copied.
    for (int done = 0; done < n; done += plan.maxBlock) {
        const int m = std::min(plan.maxBlock, n - done);
        for (int c = 0; c < plan.channels; ++c)
            inPiece[c] = in[c] + done;
        for (int s = 0; s < plan.speakers; ++s)
            outPiece[s] = out[s] + done;
        processBlock(inPiece, outPiece, m);
    }
}

// Overwrites y with one matrix row's mix of the components. With speaker near field each speaker
// has a row per order: at maxOrder 3, row 6 is speaker 1's order 2, as 6 % 4 = 2.
void ScalarRigDecoder::mixRow(int row, float* y, int n) const
{
    const std::size_t stride = static_cast<std::size_t>(plan.maxBlock);
    const int components = plan.components;
    // A speaker's partial feed of one order sums that order's components.
    const int order = plan.speakerNearField ? row % (plan.maxOrder + 1) : -1;
    auto skip = [&](int c) { return order >= 0 && plan.order[static_cast<std::size_t>(c)] != order; };
    std::fill(y, y + n, 0.0f);
    const float* gs = plan.sum.data() + static_cast<std::size_t>(row * components);
    const float* gd = plan.diff.data() + static_cast<std::size_t>(row * components);
    for (int c = 0; c < components; ++c) {
        if (skip(c))
            continue;
        const float g = gs[c];
        const float* xc = x.data() + static_cast<std::size_t>(c) * stride;
        for (int i = 0; i < n; ++i)
            y[i] += g * xc[i];
    }
    // The second band's share is added to the first loop's result, so y must not be cleared in
    // between.
    for (int c = 0; plan.dual && c < components; ++c) {
        if (skip(c))
            continue;
        const float g = gd[c];
        const float* ac = a.data() + static_cast<std::size_t>(c) * stride;
        for (int i = 0; i < n; ++i)
            y[i] += g * ac[i];
    }
}

void ScalarRigDecoder::processBlock(const float* const* in, float* const* out, int n)
{
    const std::size_t stride = static_cast<std::size_t>(plan.maxBlock);
    const int components = plan.components, speakers = plan.speakers;
    const bool dual = plan.dual;
    const std::vector<int>& order = plan.order;
    // Inputs copied first: the outputs may overwrite them.
    for (int c = 0; c < components; ++c) {
        const float* src = in[plan.source[static_cast<std::size_t>(c)]];
        std::copy(src, src + n, x.data() + static_cast<std::size_t>(c) * stride);
    }
    for (int c = 0; c < components; ++c) {
        float* xc = x.data() + static_cast<std::size_t>(c) * stride;
        const int slot = nfSlot[static_cast<std::size_t>(c)];
        // Filtered in place ahead of the all-pass, so both matrix inputs carry the near-field
        // correction.
        if (slot >= 0) {
            switch (order[static_cast<std::size_t>(c)]) {
            case 1: nf1[static_cast<std::size_t>(slot)].process1(n, xc, xc, 1); break;
            case 2: nf2[static_cast<std::size_t>(slot)].process1(n, xc, xc, 1); break;
            default: nf3[static_cast<std::size_t>(slot)].process1(n, xc, xc, 1); break;
            }
        }
        float* ac = a.data() + static_cast<std::size_t>(c) * stride;
        if (dual)
            crossovers[static_cast<std::size_t>(c)]->DoAllPass(xc, ac, n, crossovers[static_cast<std::size_t>(c)]->getK());
        if (plan.phaseAligned) {
            // The matrix's inputs: A x, and (x + A A x) / 2.
            float* bc = b.data() + static_cast<std::size_t>(c) * stride;
            seconds[static_cast<std::size_t>(c)]->DoAllPass(ac, bc, n, seconds[static_cast<std::size_t>(c)]->getK());
            for (int i = 0; i < n; ++i) {
                // Held because the next line overwrites it, while the line after still needs the
                // unfiltered sample.
                const float v = xc[i];
                xc[i] = ac[i];
                ac[i] = (v + bc[i]) * 0.5f;
            }
        }
    }
    const int orders = plan.speakerNearField ? speakerFilters.orders() : 1;
    for (int s = 0; s < speakers; ++s) {
        float* y = out[s];
        // Without speaker near field the single row is mixed straight into the output. Otherwise
        // the order rows go to scratch that every speaker reuses, so they must be filtered and
        // summed before the next speaker's turn.
        float* own[kMaxOrder + 1];
        for (int l = 0; l < orders; ++l) {
            own[l] = plan.speakerNearField ? rows.data() + static_cast<std::size_t>(l) * stride : y;
            mixRow(s * orders + l, own[l], n);
        }
        if (plan.speakerNearField) {
            speakerFilters.filter(s, own, n);
            speakerFilters.sum(own, 0, y, n);
        }
        delays[static_cast<std::size_t>(s)].process(y, n);
    }
    // A filter whose state turned non-finite starts again from rest.
    for (int c = 0; n > 0 && c < components; ++c) {
        // The last frame is enough to test: a non-finite value caught in a recursive filter's
        // state keeps coming out to the end of the piece. Only the failing component's filters are
        // cleared, the others keep their state, and the feeds already written stay as they are.
        // The n > 0 condition keeps this index from falling before the component's run.
        const std::size_t last = static_cast<std::size_t>(c) * stride + static_cast<std::size_t>(n - 1);
        if (std::isfinite(x[last]) && (!dual || std::isfinite(a[last])))
            continue;
        if (dual)
            crossovers[static_cast<std::size_t>(c)]->Reset();
        if (plan.phaseAligned)
            seconds[static_cast<std::size_t>(c)]->Reset();
        const int slot = nfSlot[static_cast<std::size_t>(c)];
        if (slot >= 0) {
            switch (order[static_cast<std::size_t>(c)]) {
            case 1: nf1[static_cast<std::size_t>(slot)].reset(); break;
            case 2: nf2[static_cast<std::size_t>(slot)].reset(); break;
            default: nf3[static_cast<std::size_t>(slot)].init(0.0f, plan.nearFieldW, 1.0f); break;
            }
        }
    }
}

}  // namespace kivrig
