// One kernel decodes every layout. Matrix::set orders the speakers into
// units: mirror-image pairs, speakers alone, and speakers alone with residue
// coefficients. A stretch of frames (kStretch) is then decoded unit by unit,
// each unit's coefficients held in registers while its sums go through the
// stretch in vectors of frames. Every term is formed, in order: a residue's
// product is not 0 for ordinary inputs, nor a zero's for infinite ones, so no
// term can be left out, and the work does not depend on which coefficients a
// maths library happened to round to residues and which to 0. What is saved:
// - gains of exactly 1 are left out (x * 1 is x);
// - mirror images across the front-back axis have the same coefficients but
//   for the sign of the components that go with the sine of the azimuth (Y,
//   V, and T, Q where the format has them): such a pair forms each product
//   once, y + c * x for the one speaker, y - c * x for the other (bit for bit
//   y + (-c) * x), one running sum for both up to the first sine component;
// - a W coefficient common to every speaker is multiplied once per frame.
// A residue times an input as small as the filters' anti-denormal offsets
// would leave the normal range, and the processor takes its slow path for
// each such product. Below a limit (quietLimit) the product can only round to
// 0, and adding 0 leaves a running sum as it is (a sum that starts at +0 is
// never -0): in a quiet stretch (one whose first or last vector has such an
// input) the speakers with residues take each input below their
// coefficient's limit as +0. The sums stay bit for bit the same.
//
// The plug-in's three layouts once had routines of their own, picked by the
// kinds of their units, and so by which of their coefficients came out as
// residues. They went: measured with bench/decoder_bench.cpp (MatrixDecode,
// docs/performance.md), this kernel decodes them at block 256 as fast as
// those routines did (0.644 against 0.649 ns/frame on the hexagon with
// centre front, 0.635 against 0.699 without it, 0.532 against 0.534 on the
// 5.0 layout; the same at block 1024), and at that speed however the
// residues round, where the routines' layouts took 38 % longer with the
// hexagon's residues as exact zeros and 95 % longer with other residues. At
// block 32 the routines were faster on the hexagons (0.954 against 1.210
// ns/frame with centre front, 1.020 against 1.215 without): here each unit
// sets up once per stretch, and 32 frames are only four vectors.
#include "DecoderMatrix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

#include "Lanes.h"

namespace decodermatrix {
namespace {

// A product of less than half the smallest denormal rounds to 0.
constexpr double kRoundsToZero = 0x1p-150;
// The limits keep a little below it, clear of their own rounding.
constexpr double kLimitMargin = 0.999;

// The largest float l such that |c * x| rounds to 0 for every |x| < l; 0
// for c = 0 (whose products are exact and need no guard).
float quietLimit(float c)
{
    if (c == 0.0f)
        return 0.0f;
    const double limit = kRoundsToZero / std::fabs(static_cast<double>(c)) * kLimitMargin;
    float t = static_cast<float>(limit);
    if (static_cast<double>(t) > limit)
        t = std::nextafter(t, 0.0f);
    return t;
}

// The components that change sign between mirror images, by format.
template <int K>
constexpr unsigned kSineComponents = K == 3 || K == 4 ? 1u << 2  // W X Y [Z]
                                     : K == 5         ? 0x14u    // W X Y U V
                                     : K == 7         ? 0x54u    // W X Y U V P Q
                                     : K == 9         ? 0x144u   // W X Y Z R S T U V
                                                      : 0u;

unsigned sineComponents(int k)
{
    switch (k) {
    case 3: return kSineComponents<3>;
    case 4: return kSineComponents<4>;
    case 5: return kSineComponents<5>;
    case 7: return kSineComponents<7>;
    case 9: return kSineComponents<9>;
    default: return 0;
    }
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Everything inlined into applyNarrow or applyWide, so that the wide variant
// is compiled for the wide instructions throughout. V is the vector of
// frames, K the number of components. Each unit goes through all the frames
// of a stretch with its coefficients in registers, the inputs read from x[i];
// with Shared, every sum starts from y0 (the common W term, 0 + c * W),
// otherwise from 0.
struct Kernel {
    using Splat = Matrix::Splat;
    static_assert(Matrix::kLanes == lanes::kWidest && alignof(Splat) == sizeof(lanes::f8));
    static constexpr int kStretch = 256;

    template <class V, bool Shared>
    [[gnu::always_inline]] static void start(V& y, const float* y0, int t)
    {
        y = V{};
        if constexpr (Shared)
            lanes::load(y, y0 + t);
    }

    // A speaker alone. With Guard, each input is taken as +0 in the lanes
    // where its magnitude is below the coefficient's limit.
    template <class V, int K, bool Shared, bool Guard>
    [[gnu::always_inline]] static void single(const float* const* xs, const float* y0,
                                              const Splat* coef, const Splat* limit, float* out,
                                              int n)
    {
        const float* x[K];
        V c[K], l[K];
#pragma GCC unroll kMaxComponents
        for (int i = 0; i < K; ++i) {
            x[i] = xs[i];
            lanes::load(c[i], coef[i].v);
            if constexpr (Guard)
                lanes::load(l[i], limit[i].v);
        }
        for (int t = 0; t < n; t += static_cast<int>(sizeof(V) / sizeof(float))) {
            V y;
            start<V, Shared>(y, y0, t);
#pragma GCC unroll kMaxComponents
            for (int i = Shared ? 1 : 0; i < K; ++i) {
                V xi;
                lanes::load(xi, x[i] + t);
                if constexpr (Guard) {
                    V a;
                    lanes::magnitude(a, xi);
                    lanes::zeroWhere(xi, a < l[i]);
                }
                y = y + c[i] * xi;
            }
            lanes::store(out + t, y);
        }
    }

    // A speaker (coefficients coef) and its mirror image.
    template <class V, int K, bool Shared>
    [[gnu::always_inline]] static void pair(const float* const* xs, const float* y0,
                                            const Splat* coef, float* outA, float* outB, int n)
    {
        constexpr int first = Shared ? 1 : 0;
        constexpr unsigned sine = kSineComponents<K>;
        constexpr int split = __builtin_ctz(sine);
        const float* x[K];
        V c[K];
#pragma GCC unroll kMaxComponents
        for (int i = 0; i < K; ++i) {
            x[i] = xs[i];
            lanes::load(c[i], coef[i].v);
        }
        for (int t = 0; t < n; t += static_cast<int>(sizeof(V) / sizeof(float))) {
            V y, z;
            start<V, Shared>(y, y0, t);
            z = y;
#pragma GCC unroll kMaxComponents
            for (int i = first; i < K; ++i) {
                V xi;
                lanes::load(xi, x[i] + t);
                const V q = c[i] * xi;
                if (i == split)
                    z = y;
                y = y + q;
                if (i >= split) {
                    if (sine >> i & 1u)
                        z = z - q;
                    else
                        z = z + q;
                }
            }
            lanes::store(outA + t, y);
            lanes::store(outB + t, z);
        }
    }

    // Whether a watched input, in the first or the last vector of frames
    // [0, n), has a value below its component's limit but not 0. Near
    // silence lasts far longer than a stretch, and looking at two vectors of
    // it costs next to nothing; should a stretch be taken for loud where it
    // is quiet, it is decoded as fast as the processor takes its products,
    // to the same sums.
    template <class V, int K>
    [[gnu::always_inline]] static bool quiet(const Matrix& p, const float* const* x, int n)
    {
        constexpr int w = static_cast<int>(sizeof(V) / sizeof(float));
        decltype(V{} < V{}) found = {};
#pragma GCC unroll kMaxComponents
        for (int i = 0; i < K; ++i) {
            if (p.plan_.watched >> i & 1u) {
                V b, first, last, a0, a1;
                lanes::load(b, p.quietBelow_[i].v);
                lanes::load(first, x[i]);
                lanes::load(last, x[i] + n - w);
                lanes::magnitude(a0, first);
                lanes::magnitude(a1, last);
                found = found | ((a0 < b) & (first != V{})) | ((a1 < b) & (last != V{}));
            }
        }
        return lanes::any(found);
    }

    // Frames [from, n), fewer than a vector, one at a time.
    template <int K, bool Gain>
    [[gnu::always_inline]] static void lastFrames(const Matrix& p, const float* const* src,
                                                  const float* gain, float* const* out, int from,
                                                  int n)
    {
        for (int t = from; t < n; ++t) {
            float x[K];
#pragma GCC unroll kMaxComponents
            for (int i = 0; i < K; ++i) {
                x[i] = src[i][t];
                if constexpr (Gain)
                    x[i] = x[i] * gain[i];
            }
            for (int s = 0; s < p.m_; ++s) {
                float y = 0.0f;
#pragma GCC unroll kMaxComponents
                for (int i = 0; i < K; ++i)
                    y += p.plain_[s * K + i] * x[i];
                out[s][t] = y;
            }
        }
    }

    // One stretch of frames, n of them (a multiple of the vector), from the
    // inputs x.
    template <class V, int K, bool Shared>
    [[gnu::always_inline]] static void stretch(const Matrix& p, const float* const* x,
                                               const float* y0, float* const* out, int n)
    {
        const Plan& plan = p.plan_;
        const bool isQuiet = plan.watched && quiet<V, K>(p, x, n);
        const Splat* c = p.coef_;
        const int* slot = p.slot_;
        if constexpr (kSineComponents<K> != 0)
            for (int j = 0; j < plan.pairs; ++j, c += K, slot += 2)
                pair<V, K, Shared>(x, y0, c, out[slot[0]], out[slot[1]], n);
        const int unguarded = plan.singles + (isQuiet ? 0 : plan.guarded);
        for (int j = 0; j < unguarded; ++j, c += K, ++slot)
            single<V, K, Shared, false>(x, y0, c, nullptr, out[*slot], n);
        if (isQuiet) {
            const Splat* l = p.limit_;
            for (int j = 0; j < plan.guarded; ++j, c += K, l += K, ++slot)
                single<V, K, Shared, true>(x, y0, c, l, out[*slot], n);
        }
    }

    // Whether an output is one of the inputs. Only an output between the
    // lowest and the highest input can be one.
    template <int K>
    [[gnu::always_inline]] static bool sharesInput(const Matrix& p, const float* const* src,
                                                   float* const* out)
    {
        const float* low = src[0];
        const float* high = src[0];
#pragma GCC unroll kMaxComponents
        for (int i = 1; i < K; ++i) {
            low = std::min(low, src[i], std::less<>{});
            high = std::max(high, src[i], std::less<>{});
        }
        bool inPlace = false;
        for (int s = 0; s < p.m_ && !inPlace; ++s)
            if (!std::less<>{}(out[s], low) && !std::less<>{}(high, out[s]))
#pragma GCC unroll kMaxComponents
                for (int i = 0; i < K; ++i)
                    inPlace = inPlace || out[s] == src[i];
        return inPlace;
    }

    template <int W, int K, bool Gain, bool Shared>
    [[gnu::always_inline]] static void run(const Matrix& p, const float* const* src,
                                           const float* gain, float* const* out, int n)
    {
        using V = typename lanes::Width<W>::f;
        // Where an output is an input's own memory, the inputs of a stretch
        // are copied before it is decoded; with gains they are copied anyway.
        const bool inPlace = !Gain && sharesInput<K>(p, src, out);
        alignas(32) float held[K][kStretch];
        alignas(32) float common[kStretch];
        const int vectors = n / W * W;
        for (int t0 = 0; t0 < vectors; t0 += kStretch) {
            const int len = std::min(kStretch, vectors - t0);
            const float* x[K];
#pragma GCC unroll kMaxComponents
            for (int i = 0; i < K; ++i) {
                x[i] = src[i] + t0;
                if (Gain || inPlace) {
                    const V g = V{} + (Gain ? gain[i] : 1.0f);
                    for (int t = 0; t < len; t += W) {
                        V v;
                        lanes::load(v, x[i] + t);
                        if constexpr (Gain)
                            v = v * g;
                        lanes::store(held[i] + t, v);
                    }
                    x[i] = held[i];
                }
            }
            if constexpr (Shared) {
                V c0;
                lanes::load(c0, p.coef_[0].v);
                for (int t = 0; t < len; t += W) {
                    V v;
                    lanes::load(v, x[0] + t);
                    lanes::store(common + t, V{} + c0 * v);
                }
            }
            float* o[kMaxSpeakers];
            for (int s = 0; s < p.m_; ++s)
                o[s] = out[s] + t0;
            stretch<V, K, Shared>(p, x, common, o, len);
        }
        lastFrames<K, Gain>(p, src, gain, out, vectors, n);
    }

    template <int W, int K>
    [[gnu::always_inline]] static void runK(const Matrix& p, const float* const* src,
                                            const float* gain, float* const* out, int n)
    {
        if (gain) {
            // x * 1 is x, so gains of 1 are left out: all K compared at once,
            // without a branch for each.
            bool notOne = false;
#pragma GCC unroll kMaxComponents
            for (int i = 0; i < K; ++i)
                notOne |= gain[i] != 1.0f;
            if (!notOne)
                gain = nullptr;
        }
        if (gain) {
            if (p.plan_.commonW)
                run<W, K, true, true>(p, src, gain, out, n);
            else
                run<W, K, true, false>(p, src, gain, out, n);
        } else {
            if (p.plan_.commonW)
                run<W, K, false, true>(p, src, gain, out, n);
            else
                run<W, K, false, false>(p, src, gain, out, n);
        }
    }

    template <int W>
    [[gnu::always_inline]] static void dispatch(const Matrix& p, const float* const* src,
                                                const float* gain, float* const* out, int n)
    {
        switch (p.k_) {
        case 1: runK<W, 1>(p, src, gain, out, n); break;
        case 2: runK<W, 2>(p, src, gain, out, n); break;
        case 3: runK<W, 3>(p, src, gain, out, n); break;
        case 4: runK<W, 4>(p, src, gain, out, n); break;
        case 5: runK<W, 5>(p, src, gain, out, n); break;
        case 6: runK<W, 6>(p, src, gain, out, n); break;
        case 7: runK<W, 7>(p, src, gain, out, n); break;
        case 8: runK<W, 8>(p, src, gain, out, n); break;
        case 9: runK<W, 9>(p, src, gain, out, n); break;
        default:
            for (int s = 0; s < p.m_; ++s)
                std::fill(out[s], out[s] + n, 0.0f);
            break;
        }
    }
};

namespace {

void applyNarrow(const Matrix& p, const float* const* src, const float* gain, float* const* out,
                 int n)
{
    Kernel::dispatch<4>(p, src, gain, out, n);
}

LANES_WIDE void applyWide(const Matrix& p, const float* const* src, const float* gain,
                          float* const* out, int n)
{
    Kernel::dispatch<8>(p, src, gain, out, n);
}

std::atomic<bool> wide{lanes::hasWide()};

}  // namespace

void Matrix::set(double* const* c, int components, int speakers)
{
    k_ = std::clamp(components, 0, kMaxComponents);
    m_ = std::clamp(speakers, 0, kMaxSpeakers);
    float largest = 0.0f;
    for (int s = 0; s < m_; ++s)
        for (int i = 0; i < k_; ++i) {
            plain_[s * k_ + i] = static_cast<float>(c[i][s]);
            largest = std::max(largest, std::fabs(plain_[s * k_ + i]));
        }
    const float residue = static_cast<float>(kResidueOfLargest) * largest;
    unsigned residues[kMaxSpeakers] = {};  // bit i: component i's coefficient is a residue
    for (int s = 0; s < m_; ++s)
        for (int i = 0; i < k_; ++i)
            if (std::fabs(plain_[s * k_ + i]) <= residue)
                residues[s] |= 1u << i;
    plan_ = {};
    plan_.commonW = k_ > 0 && m_ > 1;
    for (int s = 0; s < m_ && plan_.commonW; ++s)
        plan_.commonW = sameBits(plain_[s * k_], plain_[0]) && !(residues[s] & 1u);
    order(residues);
    watch(residues);
}

// Each speaker without residues goes with the first later one that is its
// mirror image bit for bit; then come the singles, then the guarded.
void Matrix::order(const unsigned* residues)
{
    const unsigned sine = sineComponents(k_);
    const auto mirror = [&](int a, int b) {
        if (!sine || residues[a] || residues[b])
            return false;
        for (int i = 0; i < k_; ++i) {
            const float ca = plain_[a * k_ + i];
            if (!sameBits(sine >> i & 1u ? -ca : ca, plain_[b * k_ + i]))
                return false;
        }
        return true;
    };
    int image[kMaxSpeakers];
    bool paired[kMaxSpeakers] = {};
    for (int a = 0; a < m_; ++a) {
        image[a] = -1;
        for (int b = a + 1; b < m_ && !paired[a] && image[a] < 0; ++b)
            if (!paired[b] && mirror(a, b))
                image[a] = b;
        if (image[a] >= 0)
            paired[a] = paired[image[a]] = true;
    }
    int slot = 0, unit = 0;
    const auto place = [&](int s) {
        for (int i = 0; i < k_; ++i)
            std::fill(coef_[unit * k_ + i].v, coef_[unit * k_ + i].v + kLanes, plain_[s * k_ + i]);
        ++unit;
        slot_[slot++] = s;
    };
    for (int a = 0; a < m_; ++a)
        if (image[a] >= 0) {
            place(a);
            slot_[slot++] = image[a];
            ++plan_.pairs;
        }
    for (int s = 0; s < m_; ++s)
        if (!paired[s] && !residues[s]) {
            place(s);
            ++plan_.singles;
        }
    for (int s = 0; s < m_; ++s)
        if (residues[s]) {
            Splat* l = limit_ + plan_.guarded * k_;
            for (int i = 0; i < k_; ++i)
                std::fill(l[i].v, l[i].v + kLanes,
                          residues[s] >> i & 1u ? quietLimit(plain_[s * k_ + i]) : 0.0f);
            place(s);
            ++plan_.guarded;
        }
}

// The components with residues are watched; each one's inputs are quiet
// below the largest of its residues' limits.
void Matrix::watch(const unsigned* residues)
{
    float below[kMaxComponents] = {};
    for (int s = 0; s < m_; ++s)
        for (int i = 0; i < k_; ++i)
            if (residues[s] >> i & 1u) {
                plan_.watched |= 1u << i;
                below[i] = std::max(below[i], quietLimit(plain_[s * k_ + i]));
            }
    for (int i = 0; i < kMaxComponents; ++i)
        std::fill(quietBelow_[i].v, quietBelow_[i].v + kLanes, below[i]);
}

void apply(const float* const* src, const float* gain, const Matrix& matrix, float* const* out,
           int n)
{
    if (wide.load(std::memory_order_relaxed))
        applyWide(matrix, src, gain, out, n);
    else
        applyNarrow(matrix, src, gain, out, n);
}

bool wideVectors() { return wide.load(std::memory_order_relaxed); }

void useWideVectors(bool on) { wide.store(on && lanes::hasWide(), std::memory_order_relaxed); }

}  // namespace decodermatrix
