#include "DecoderMatrix.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace decodermatrix {
namespace {

// W floats as one value: four (SSE2, every x86-64) or eight (AVX, where the
// processor has it). Either way each lane does the scalar code's operation.
template <int W>
struct Vec;
template <>
struct Vec<4> {
    using f = float __attribute__((vector_size(16)));
    using i = std::int32_t __attribute__((vector_size(16)));
};
template <>
struct Vec<8> {
    using f = float __attribute__((vector_size(32)));
    using i = std::int32_t __attribute__((vector_size(32)));
};

// By reference, so that no vector crosses a call boundary (the wide ones
// have their own calling convention).
template <class V>
[[gnu::always_inline]] inline void load(V& v, const float* p)
{
    std::memcpy(&v, p, sizeof v);
}

template <class V>
[[gnu::always_inline]] inline void store(float* p, const V& v)
{
    std::memcpy(p, &v, sizeof v);
}

// A coefficient this small (a rounding residue where the layout means 0)
// times a signal as quiet as the filters' anti-denormal offsets leaves the
// normal range, and the processor takes its slow path for every such
// product. Below the limit returned here the product rounds to a zero, and
// adding a zero leaves the running sum as it is (which is never -0): such
// products are skipped, every sum stays bit for bit the same. 0 for
// coefficients that need no guard.
float quietLimit(float c)
{
    if (c == 0.0f || !(std::fabs(c) < 0x1p-16f))
        return 0.0f;
    const double limit = 0x1p-150 / std::fabs(static_cast<double>(c)) * 0.999;
    float t = static_cast<float>(limit);
    if (static_cast<double>(t) > limit)
        t = std::nextafter(t, 0.0f);
    return t;
}

// x with +0 in the lanes where |x| is below the limit l (kept where x is not
// a number): the input a coefficient with a limit multiplies.
template <class V>
[[gnu::always_inline]] inline void zeroBelow(V& x, const V& l)
{
    using iv = typename Vec<static_cast<int>(sizeof(V) / sizeof(float))>::i;
    const iv below = (V)((iv)x & (iv{} + 0x7fffffff)) < l;
    x = (V)((iv)x & ~below);
}

// The components that change sign between mirror images, by format.
template <int K>
constexpr unsigned kSineComponents = K == 3 || K == 4 ? 1u << 2  // W X Y [Z]
                                     : K == 5         ? 0x14u    // W X Y U V
                                     : K == 7         ? 0x54u    // W X Y U V P Q
                                     : K == 9         ? 0x144u   // W X Y Z R S T U V
                                                      : 0u;

// Component i's product q into the sums of a mirror pair: y for the one
// speaker, z for its image, one and the same up to the first sine component.
template <int K, class V>
[[gnu::always_inline]] inline void addMirrored(V& y, V& z, const V& q, int i)
{
    constexpr unsigned sine = kSineComponents<K>;
    constexpr int split = sine ? __builtin_ctz(sine) : K;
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

// The frames a stretch is decoded in: the inputs (scaled by their gains, or
// copied when an output is an input's own memory), and with a W coefficient
// common to every speaker, that first term of every sum.
constexpr int kChunk = 256;

// Frames [0, n) of a chunk, n a multiple of W: each routine takes one unit
// (a speaker, or a mirror pair) through all of them, its coefficients held
// in registers, the inputs read from x[i]. With Shared, every sum starts
// from y0 (the common first term, 0 + c * W); otherwise from 0.
template <int W, int K, bool Shared>
struct Units {
    using f = typename Vec<W>::f;
    static constexpr int first = Shared ? 1 : 0;

    [[gnu::always_inline]] static void start(f& y, const float* y0, int t)
    {
        y = f{};
        if constexpr (Shared)
            load(y, y0 + t);
    }

    // A speaker alone. Where it has limits, x is taken as +0 in the lanes
    // where |x| is below its component's limit (never where x is not a
    // number). Mask names the components that have limits (0: none; kAll:
    // all, a component without one having the limit 0, below which nothing
    // lies).
    static constexpr unsigned kAll = ~0u;

    template <unsigned Mask>
    [[gnu::always_inline]] static void quiet(const float* const* xs, const float* y0,
                                             const Matrix::Splat* coef,
                                             const Matrix::Splat* limit, float* out, int n)
    {
        const float* x[K];
        for (int i = 0; i < K; ++i)
            x[i] = xs[i];
        f c[K], l[K];
        for (int i = first; i < K; ++i) {
            load(c[i], coef[i].v);
            load(l[i], limit[i].v);
        }
        for (int t = 0; t < n; t += W) {
            f y;
            start(y, y0, t);
#pragma GCC unroll 9
            for (int i = first; i < K; ++i) {
                f xi;
                load(xi, x[i] + t);
                if (Mask >> i & 1u)
                    zeroBelow(xi, l[i]);
                y = y + c[i] * xi;
            }
            store(out + t, y);
        }
    }

    [[gnu::always_inline]] static void quiet(unsigned mask, const float* const* xs,
                                             const float* y0, const Matrix::Splat* coef,
                                             const Matrix::Splat* limit, float* out, int n)
    {
        if (mask)
            quiet<kAll>(xs, y0, coef, limit, out, n);
        else
            quiet<0>(xs, y0, coef, limit, out, n);
    }

    // Speaker a and its mirror image b: one product per component, added
    // for a and, on the sine components, subtracted for b; one sum for both
    // up to the first sine component.
    [[gnu::always_inline]] static void pair(const float* const* xs, const float* y0,
                                            const Matrix::Splat* coef, float* outA, float* outB,
                                            int n)
    {
        const float* x[K];
        for (int i = 0; i < K; ++i)
            x[i] = xs[i];
        f c[K];
        for (int i = first; i < K; ++i)
            load(c[i], coef[i].v);
        for (int t = 0; t < n; t += W) {
            f y;
            start(y, y0, t);
            f z = y;
#pragma GCC unroll 9
            for (int i = first; i < K; ++i) {
                f xi;
                load(xi, x[i] + t);
                const f q = c[i] * xi;
                addMirrored<K>(y, z, q, i);
            }
            store(outA + t, y);
            store(outB + t, z);
        }
    }
};

// Frames [from, n), fewer than a vector, one at a time.
template <int K, bool Gain>
[[gnu::always_inline]] inline void lastFrames(const float* const* src, const float* gain,
                                              const Matrix& p, float* const* out, int from, int n)
{
    for (int t = from; t < n; ++t) {
        float x[K];
        for (int i = 0; i < K; ++i) {
            x[i] = src[i][t];
            if constexpr (Gain)
                x[i] = x[i] * gain[i];
        }
        for (int s = 0; s < p.m; ++s) {
            float y = 0.0f;
            for (int i = 0; i < K; ++i)
                y += p.coef[s * kMaxComponents + i].v[0] * x[i];
            out[s][t] = y;
        }
    }
}

template <int W, int K, bool Gain, bool Shared>
[[gnu::always_inline]] inline void run(const float* const* src, const float* gain,
                                       const Matrix& p, float* const* out, int n)
{
    using f = typename Vec<W>::f;
    using U = Units<W, K, Shared>;
    bool inPlace = false;  // then the inputs of a chunk are copied before it is decoded
    for (int s = 0; s < p.m; ++s)
        for (int i = 0; i < K; ++i)
            inPlace = inPlace || out[s] == src[i];
    alignas(32) float held[K][kChunk];
    alignas(32) float common[kChunk];
    const int vectors = n / W * W;
    for (int t0 = 0; t0 < vectors; t0 += kChunk) {
        const int len = std::min(kChunk, vectors - t0);
        const float* x[K];
        for (int i = 0; i < K; ++i) {
            if (Gain || inPlace) {
                const f g = f{} + (Gain ? gain[i] : 1.0f);
                for (int t = 0; t < len; t += W) {
                    f v;
                    load(v, src[i] + t0 + t);
                    if constexpr (Gain)
                        v = v * g;
                    store(held[i] + t, v);
                }
                x[i] = held[i];
            } else {
                x[i] = src[i] + t0;
            }
        }
        if constexpr (Shared) {
            f c;
            load(c, p.coef[0].v);
            for (int t = 0; t < len; t += W) {
                f v;
                load(v, x[0] + t);
                store(common + t, f{} + c * v);
            }
        }
        for (int j = 0; j < p.nUnits; ++j) {
            const Matrix::Unit unit = p.units[j];
            const Matrix::Splat* coef = p.coef + unit.a * kMaxComponents;
            float* outA = out[unit.a] + t0;
            if (unit.b >= 0)
                U::pair(x, common, coef, outA, out[unit.b] + t0, len);
            else
                U::quiet(p.quiet[unit.a], x, common, coef, p.limit + unit.a * kMaxComponents, outA,
                         len);
        }
    }
    lastFrames<K, Gain>(src, gain, p, out, vectors, n);
}

// The whole matrix in one pass over the frames, for a layout whose units
// are known here: the kinds of its units in order, each step straight-line
// code with its coefficients at fixed places. The inputs of a vector of frames
// are all read before any output of it is written.
struct Alone {};
struct Mirror {};
template <unsigned Mask>
struct Limited {};

// A unit's kind as a number, from the type or from the matrix.
template <class Kind>
constexpr int kKindCode = 1;
template <>
constexpr int kKindCode<Mirror> = 2;
template <unsigned Mask>
constexpr int kKindCode<Limited<Mask>> = static_cast<int>(0x100u | Mask);

int kindCode(const Matrix& p, const Matrix::Unit& u)
{
    if (u.b >= 0)
        return kKindCode<Mirror>;
    return p.quiet[u.a] ? static_cast<int>(0x100u | p.quiet[u.a]) : kKindCode<Alone>;
}

template <int W, int K, bool Shared>
struct Steps {
    using f = typename Vec<W>::f;
    static constexpr int first = Shared ? 1 : 0;

    template <class Kind>
    [[gnu::always_inline]] static void step(Kind, const f* x, const f& y0,
                                            const Matrix::Splat* c, const Matrix::Splat* l,
                                            float* a, float* b)
    {
        f y = y0;
        if constexpr (std::is_same_v<Kind, Mirror>) {
            f z = y;
#pragma GCC unroll 9
            for (int i = first; i < K; ++i) {
                f ci;
                load(ci, c[i].v);
                const f q = ci * x[i];
                addMirrored<K>(y, z, q, i);
            }
            store(b, z);
        } else {
            constexpr unsigned mask = maskOf(Kind{});
#pragma GCC unroll 9
            for (int i = first; i < K; ++i) {
                f ci, xi = x[i];
                load(ci, c[i].v);
                if (mask >> i & 1u) {
                    f li;
                    load(li, l[i].v);
                    zeroBelow(xi, li);
                }
                y = y + ci * xi;
            }
        }
        store(a, y);
    }

    static constexpr unsigned maskOf(Alone) { return 0; }
    template <unsigned Mask>
    static constexpr unsigned maskOf(Limited<Mask>) { return Mask; }
};

template <int W, int K, bool Gain, bool Shared, class... Kinds>
[[gnu::always_inline]] inline void runLayout(const float* const* src, const float* gain,
                                             const Matrix& p, float* const* out, int n)
{
    using f = typename Vec<W>::f;
    using S = Steps<W, K, Shared>;
    constexpr int units = sizeof...(Kinds);
    float* outA[units];
    float* outB[units];
    for (int j = 0; j < units; ++j) {
        outA[j] = out[p.units[j].a];
        outB[j] = out[std::max(p.units[j].b, 0)];  // used by pairs only
    }
    const float* in[K];
    f g[K], c0;
    for (int i = 0; i < K; ++i) {
        in[i] = src[i];
        g[i] = f{} + (Gain ? gain[i] : 1.0f);
    }
    load(c0, p.coef[0].v);
    const int vectors = n / W * W;
    for (int t = 0; t < vectors; t += W) {
        f x[K];
#pragma GCC unroll 9
        for (int i = 0; i < K; ++i) {
            load(x[i], in[i] + t);
            if constexpr (Gain)
                x[i] = x[i] * g[i];
        }
        f y0 = {};
        if constexpr (Shared)
            y0 = y0 + c0 * x[0];
        int j = 0;
        ((S::step(Kinds{}, x, y0, p.unitCoef + j * kMaxComponents,
                  p.unitLimit + j * kMaxComponents, outA[j] + t, outB[j] + t),
          ++j),
         ...);
    }
    lastFrames<K, Gain>(src, gain, p, out, vectors, n);
}

// The layouts of the product (the first three of the list the plug-in
// decodes to): whether W is shared, then their units' kinds.
template <bool Shared, class... Kinds>
struct Layout {};
using KnownLayouts = std::tuple<Layout<true, Alone, Mirror, Mirror, Limited<0x14>>,
                                Layout<true, Mirror, Limited<0x12>, Mirror, Limited<0x12>>,
                                Layout<false, Mirror, Mirror, Alone>>;
constexpr int kKnownComponents = 5;

template <bool Shared, class... Kinds>
bool matches(Layout<Shared, Kinds...>, const Matrix& p)
{
    constexpr int codes[] = {kKindCode<Kinds>...};
    if (p.k != kKnownComponents || p.sharedFirst != Shared || p.nUnits != sizeof...(Kinds))
        return false;
    for (int j = 0; j < p.nUnits; ++j)
        if (kindCode(p, p.units[j]) != codes[j])
            return false;
    return true;
}

template <std::size_t... I>
int knownLayout(const Matrix& p, std::index_sequence<I...>)
{
    int found = -1;
    [[maybe_unused]] const bool any =
        ((matches(std::tuple_element_t<I, KnownLayouts>{}, p) &&
          (found = static_cast<int>(I), true)) ||
         ...);
    return found;
}

template <int W, bool Gain, bool Shared, class... Kinds>
[[gnu::always_inline]] inline void runKnown(Layout<Shared, Kinds...>, const float* const* src,
                                            const float* gain, const Matrix& p,
                                            float* const* out, int n)
{
    runLayout<W, kKnownComponents, Gain, Shared, Kinds...>(src, gain, p, out, n);
}

template <int W, bool Gain, std::size_t... I>
[[gnu::always_inline]] inline void runKnown(const float* const* src, const float* gain,
                                            const Matrix& p, float* const* out, int n,
                                            std::index_sequence<I...>)
{
    [[maybe_unused]] const bool ran =
        ((p.layoutRoutine == static_cast<int>(I) &&
          (runKnown<W, Gain>(std::tuple_element_t<I, KnownLayouts>{}, src, gain, p, out, n),
           true)) ||
         ...);
}

template <int W, int K>
[[gnu::always_inline]] inline void runK(const float* const* src, const float* gain,
                                        const Matrix& p, float* const* out, int n)
{
    if constexpr (K == kKnownComponents) {
        if (p.layoutRoutine >= 0) {
            constexpr auto all = std::make_index_sequence<std::tuple_size_v<KnownLayouts>>{};
            if (gain)
                runKnown<W, true>(src, gain, p, out, n, all);
            else
                runKnown<W, false>(src, gain, p, out, n, all);
            return;
        }
    }
    if (gain) {
        if (p.sharedFirst)
            run<W, K, true, true>(src, gain, p, out, n);
        else
            run<W, K, true, false>(src, gain, p, out, n);
    } else {
        if (p.sharedFirst)
            run<W, K, false, true>(src, gain, p, out, n);
        else
            run<W, K, false, false>(src, gain, p, out, n);
    }
}

// Everything inlined into the caller, so that the wide variant is compiled
// for the wide instructions throughout.
template <int W>
[[gnu::always_inline]] inline void dispatch(const float* const* src, const float* gain,
                                            const Matrix& p, float* const* out,
                                            int n)
{
    switch (p.k) {
    case 1: runK<W, 1>(src, gain, p, out, n); break;
    case 2: runK<W, 2>(src, gain, p, out, n); break;
    case 3: runK<W, 3>(src, gain, p, out, n); break;
    case 4: runK<W, 4>(src, gain, p, out, n); break;
    case 5: runK<W, 5>(src, gain, p, out, n); break;
    case 6: runK<W, 6>(src, gain, p, out, n); break;
    case 7: runK<W, 7>(src, gain, p, out, n); break;
    case 8: runK<W, 8>(src, gain, p, out, n); break;
    case 9: runK<W, 9>(src, gain, p, out, n); break;
    default:
        for (int s = 0; s < p.m; ++s)
            std::fill(out[s], out[s] + n, 0.0f);
        break;
    }
}

void applyNarrow(const float* const* src, const float* gain, const Matrix& p,
                 float* const* out, int n)
{
    dispatch<4>(src, gain, p, out, n);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void applyWide(const float* const* src, const float* gain,
                                              const Matrix& p, float* const* out,
                                              int n)
{
    dispatch<8>(src, gain, p, out, n);
}

bool processorHasWide()
{
    __builtin_cpu_init();  // may run before the library's own initialisation
    return __builtin_cpu_supports("avx");
}
#else
void applyWide(const float* const* src, const float* gain, const Matrix& p,
               float* const* out, int n)
{
    dispatch<4>(src, gain, p, out, n);
}

bool processorHasWide() { return false; }
#endif

std::atomic<bool> wide{processorHasWide()};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The components that change sign between mirror images, as bits, for k
// components (0 where no format has k).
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

}  // namespace

void Matrix::set(double* const* c, int components, int speakers)
{
    k = std::clamp(components, 0, kMaxComponents);
    m = std::clamp(speakers, 0, kMaxSpeakers);
    for (int s = 0; s < m; ++s) {
        quiet[s] = 0;
        for (int i = 0; i < k; ++i) {
            const float x = static_cast<float>(c[i][s]);
            const float q = quietLimit(x);
            std::fill(coef[s * kMaxComponents + i].v, coef[s * kMaxComponents + i].v + kLanes, x);
            std::fill(limit[s * kMaxComponents + i].v, limit[s * kMaxComponents + i].v + kLanes, q);
            if (q > 0.0f)
                quiet[s] |= 1u << i;
        }
    }
    sharedFirst = k > 0 && m > 1;
    for (int s = 0; s < m && sharedFirst; ++s)
        sharedFirst = sameBits(coef[s * kMaxComponents].v[0], coef[0].v[0]) && !(quiet[s] & 1u);

    // Each speaker goes with the first later one that is its mirror image,
    // bit for bit, if neither has coefficients with limits.
    const unsigned sine = sineComponents(k);
    const auto mirror = [&](int a, int b) {
        if (!sine || quiet[a] || quiet[b])
            return false;
        for (int i = 0; i < k; ++i) {
            const float ca = coef[a * kMaxComponents + i].v[0];
            if (!sameBits(sine >> i & 1u ? -ca : ca, coef[b * kMaxComponents + i].v[0]))
                return false;
        }
        return true;
    };
    bool taken[kMaxSpeakers] = {};
    nUnits = 0;
    for (int a = 0; a < m; ++a) {
        if (taken[a])
            continue;
        Unit u;
        u.a = a;
        for (int b = a + 1; b < m && u.b < 0; ++b)
            if (!taken[b] && mirror(a, b))
                u.b = b;
        taken[a] = true;
        if (u.b >= 0)
            taken[u.b] = true;
        units[nUnits++] = u;
    }
    for (int j = 0; j < nUnits; ++j)
        for (int i = 0; i < k; ++i) {
            unitCoef[j * kMaxComponents + i] = coef[units[j].a * kMaxComponents + i];
            unitLimit[j * kMaxComponents + i] = limit[units[j].a * kMaxComponents + i];
        }
    layoutRoutine =
        knownLayout(*this, std::make_index_sequence<std::tuple_size_v<KnownLayouts>>{});
}

void apply(const float* const* src, const float* gain, const Matrix& matrix, float* const* out,
           int n)
{
    // x * 1 is x, so gains of 1 are left out.
    if (gain && std::all_of(gain, gain + matrix.k, [](float g) { return g == 1.0f; }))
        gain = nullptr;
    if (wide.load(std::memory_order_relaxed))
        applyWide(src, gain, matrix, out, n);
    else
        applyNarrow(src, gain, matrix, out, n);
}

bool wideVectors() { return wide.load(std::memory_order_relaxed); }

void useWideVectors(bool on) { wide.store(on && processorHasWide(), std::memory_order_relaxed); }

}  // namespace decodermatrix
