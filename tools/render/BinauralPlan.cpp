// The plan of a render through a binaural decoder file: the stream's
// components the filters take, brought to SN3D as the rig edition brings
// its inputs, convolved with each ear's filters in partitions that the
// render's blocks are whole multiples of.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "BinauralDecoder.h"
#include "DecoderFile.h"
#include "RenderPlan.h"
#include "RigError.h"
#include "Wording.h"
#include "decode/PartitionedConvolution.h"
#include "decode/PlayableDecoder.h"
#include "files/BinauralJson.h"

namespace kivrender {

namespace {

// One filter input: the stream's channel of the component and its factor
// to SN3D (1 for AmbiX).
struct Tap {
    int channel = 0;
    float scale = 1.0f;
};

// Convolves the chosen input channels with the filters of both ears. taps_ holds one entry per
// filter input, in the order of the decoder's components, and sources_ is refilled in that order
// for each pass.
class BinauralStage : public DecodeStage {
public:
    // There must be as many taps as the decoder has components, since the convolution is prepared
    // for that many inputs. block must be positive, or process would never advance.
    BinauralStage(const kivrig::BinauralDecoder& d, std::vector<Tap> taps, int channels, int block)
        : taps_(std::move(taps)), channels_(channels), block_(block)
    {
        conv_.prepare(d.componentCount(), 2, d.filters.data(), d.length,
                      kivrig::PartitionedConvolution::partitionFor(block, d.length));
        // One block of scratch per input, enough because process takes at most block_ frames per
        // pass. The parameter taps has been moved from by now, so the sizes come from taps_.
        work_.assign(taps_.size() * static_cast<std::size_t>(block), 0.0f);
        sources_.resize(taps_.size());
    }
    int inputs() const override { return channels_; }
    int outputs() const override { return 2; }
    int partition() const { return conv_.partition(); }
    void process(float** in, float** out, int frames) override
    {
        // Longer calls are cut into passes of at most block_ frames: 1200 frames with a block of
        // 512 run as 512, 512 and 176.
        for (int done = 0; done < frames;) {
            const int n = std::min(block_, frames - done);
            for (std::size_t c = 0; c < taps_.size(); ++c) {
                const Tap t = taps_[c];
                const float* from = in[t.channel] + done;
                // An unscaled channel is read straight from the caller's buffer without a copy.
                // The exact comparison is sound because AmbiX taps are given the literal 1.
                if (t.scale == 1.0f) {
                    sources_[c] = from;
                    continue;
                }
                float* to = work_.data() + c * static_cast<std::size_t>(block_);
                for (int i = 0; i < n; ++i)
                    to[i] = from[i] * t.scale;
                sources_[c] = to;
            }
            float* ears[2] = {out[0] + done, out[1] + done};
            conv_.process(sources_.data(), ears, n);
            done += n;
        }
    }

private:
    kivrig::PartitionedConvolution conv_;
    std::vector<Tap> taps_;
    int channels_ = 0, block_ = 0;
    std::vector<float> work_;
    std::vector<const float*> sources_;
};

std::string hz(double rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g Hz", rate);
    return text;
}

std::string describeBinaural(const kivrig::BinauralDecoder& d, const std::string& path)
{
    // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, which keeps the whole
    // path.
    const std::string file = path.substr(path.find_last_of('/') + 1);
    // The decoder's own name is shown only where it adds something to the file name.
    std::string text = "decoder " + (d.name.empty() || d.name == file ? path : path + " \"" + d.name + "\"") +
                       ": binaural, order " + std::to_string(d.order) +
                       (d.horizontal ? " horizontal" : " full sphere") + ", HRTF set \"" + d.hrtfName +
                       "\", method " + kivrig::binauralMethodName(d.method);
    if (d.covarianceConstraint)
        text += " with the diffuse-field covariance constraint";
    text += ", " + counted(d.length, "tap") + " per filter at " + hz(d.rate);
    if (!d.headphoneEq.empty())
        text += ", headphone equalisation " + d.headphoneEq;
    return text;
}

}  // namespace

std::optional<Plan> planBinaural(const RenderRequest& r, const InputFile& in, Convention convention,
                                 const std::string& text, std::string* error)
{
    kivrig::BinauralDecoder d;
    try {
        d = kivrig::parseBinauralJson(text, r.decoder);
    } catch (const kivrig::RigError& e) {
        return fail(error, e.what()), std::nullopt;
    }
    const auto stream = decoderStream(r, in, d.components, convention, error);
    if (!stream)
        return std::nullopt;
    const int rate = in.info().samplerate;
    // Filter taps are spaced at the decoder's rate, so at another rate their responses would shift
    // in frequency. The tolerance is relative: at 48000 Hz it allows 0.048 Hz.
    if (std::abs(d.rate - rate) > 1e-6 * d.rate)
        return fail(error, "decoder ", r.decoder, ": its filters are for ", hz(d.rate), "; ", r.input, " has ",
                    hz(rate), " (design the decoder with --rate ", std::to_string(rate), ")"),
               std::nullopt;

    const bool fuma = convention == Convention::FuMa;
    std::vector<Tap> taps;
    for (int acn : d.components) {
        // The place in stream is the channel number. The end is not tested, so this relies on
        // decoderStream having refused a stream that lacks one of the decoder's components.
        const auto at = std::find(stream->begin(), stream->end(), acn);
        // fromSn3d gives the weight from SN3D to Furse-Malham, so its inverse leads back: W,
        // weighted 1/√2 in such a file, is scaled by about 1.414.
        taps.push_back({static_cast<int>(at - stream->begin()),
                        fuma ? static_cast<float>(1.0 / kivrig::fromSn3d(acn, kivrig::Normalisation::FuMa))
                             : 1.0f});
    }
    Plan plan;
    // Held by its concrete type until the description below has read partition(), and handed to
    // the plan only then; the pointer is empty after that move.
    std::unique_ptr<BinauralStage> stage;
    try {
        // Preparing the convolution in the constructor can throw a RigError, hence the try around
        // a plain construction.
        stage = std::make_unique<BinauralStage>(d, std::move(taps), in.channels(), r.block);
    } catch (const kivrig::RigError& e) {
        return fail(error, "decoder ", r.decoder, ": ", e.what()), std::nullopt;
    }
    plan.labels = {"left", "right"};
    for (int acn : *stream)
        plan.channels.push_back(kivrig::fumaLetter(acn));
    // Channels go to the stage one to one at unit weight, because the stage's taps already select
    // and scale them; a factor here would be applied on top of theirs.
    for (int c = 0; c < in.channels(); ++c)
        plan.sources.push_back({c, 1.0f});
    plan.decoder = describeBinaural(d, r.decoder);
    plan.decoding = "convolution of " + counted(d.componentCount(), "component") + " with each ear's filter (" +
                    componentLetters(d.components) + "), in partitions of " +
                    counted(stage->partition(), "frame") + "; latency 0 frames";
    plan.stage = std::move(stage);
    plan.order = kivrig::highestOrder(d.components);
    return plan;
}

}  // namespace kivrender
