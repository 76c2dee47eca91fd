#include "SceneRotation.h"

#include <algorithm>
#include <cstring>

#include "FloatLanes4.h"
#include "RigError.h"
#include "RigKernels.h"

namespace kivrig {

void SceneRotation::prepare(Convention convention, int channels)
{
    const std::vector<int> components = streamComponents(convention, channels);
    if (components.empty())
        throw RigError("scene rotation: a " + std::string(conventionName(convention)) +
                       " stream has " + streamChannelCounts(convention) + " channels, not " +
                       std::to_string(channels));
    count = channels;
    maxOrder = 0;
    const Normalisation n =
        convention == Convention::FuMa ? Normalisation::FuMa : Normalisation::SN3D;
    for (int c = 0; c < count; ++c) {
        acn[c] = components[static_cast<std::size_t>(c)];
        weight[c] = fromSn3d(acn[c], n);
        maxOrder = std::max(maxOrder, orderOf(acn[c]));
    }
    horizontal = false;
    for (int l = 0; l <= maxOrder; ++l) {
        const auto inOrder = std::count_if(components.begin(), components.end(),
                                           [l](int a) { return orderOf(a) == l; });
        horizontal = horizontal || inOrder != 2 * l + 1;
    }
    for (int c = 0; c < count; ++c) {
        partnerCount[c] = 0;
        for (int k = 0; k < count; ++k)
            if (orderOf(acn[k]) == orderOf(acn[c]))
                partners[c][partnerCount[c]++] = k;
    }
    reset();
}

void SceneRotation::reset()
{
    applied = settings.read(RotationSettings{});
    build(applied, current);
    std::memset(step, 0, sizeof step);
    identity = isIdentity(applied);
}

bool SceneRotation::isIdentity(const RotationSettings& s) const
{
    const RotationAngles a = s.effective();
    return a.yaw == 0.0 && (horizontal || (a.pitch == 0.0 && a.roll == 0.0));
}

void SceneRotation::build(const RotationSettings& s, float (*m)[kMaxChannels]) const
{
    RotationAngles a = s.effective();
    if (horizontal)
        a.pitch = a.roll = 0.0;
    double r[3][3], h[kMaxComponents * kMaxComponents];
    cartesianRotation(a, s.order, r);
    harmonicRotation(r, maxOrder, h);
    for (int c = 0; c < count; ++c)
        for (int k = 0; k < count; ++k)
            m[c][k] =
                static_cast<float>(weight[c] * h[acn[c] * kMaxComponents + acn[k]] / weight[k]);
}

void SceneRotation::process(const float* const* in, float* const* out, int n)
{
    if (n <= 0 || count == 0)
        return;
    const RotationSettings s = settings.read(applied);
    const bool changed = !(s == applied);
    if (changed) {
        float target[kMaxChannels][kMaxChannels];
        build(s, target);
        for (int c = 0; c < count; ++c)
            for (int k = 0; k < count; ++k)
                step[c][k] = target[c][k] - current[c][k];
        applied = s;
        identity = false;
    } else if (identity) {
        for (int c = 0; c < count; ++c)
            if (out[c] != in[c])
                std::memmove(out[c], in[c], sizeof(float) * static_cast<std::size_t>(n));
        return;
    }
    mix(in, out, n, changed);
    if (changed) {
        build(applied, current);
        identity = isIdentity(applied);
    }
}

void SceneRotation::mix(const float* const* in, float* const* out, int n, bool ramp)
{
    const float inv = 1.0f / static_cast<float>(n);
    float x[kMaxChannels][kPiece];
    float g[kPiece];
    for (int at = 0; at < n; at += kPiece) {
        const int m = std::min(kPiece, n - at);
        // The piece's inputs first, so that an output may overwrite its input.
        for (int c = 0; c < count; ++c)
            std::memcpy(x[c], in[c] + at, sizeof(float) * static_cast<std::size_t>(m));
        for (int j = 0; j < m; ++j)
            g[j] = ramp ? static_cast<float>(at + j + 1) * inv : 0.0f;
        for (int c = 0; c < count; ++c)
            mixChannel(c, x, g, m, ramp, out[c] + at);
    }
}

namespace {

using Lanes8 = float __attribute__((vector_size(32)));

// By reference: a vector of AVX's width is never passed by value outside
// the functions built for it.
template <class V>
[[gnu::always_inline]] inline void loadLanes(V& v, const float* p)
{
    std::memcpy(&v, p, sizeof v);
}

// One output channel of a piece: its order's channels (p, np) times the
// matrix's row, and while ramping the step's row times the ramp on top;
// each lane computes what the plain loop of the tail computes.
template <class V>
[[gnu::always_inline]] inline void mixRow(const float* row, const float* stepRow, const int* p,
                                          int np, const float (*x)[SceneRotation::kPiece],
                                          const float* g, int m, bool ramp, float* y)
{
    constexpr int width = static_cast<int>(sizeof(V) / sizeof(float));
    int j = 0;
    for (; j + width <= m; j += width) {
        V sum = {}, delta = {}, v;
        for (int k = 0; k < np; ++k) {
            loadLanes(v, x[p[k]] + j);
            sum += row[p[k]] * v;
        }
        if (ramp) {
            for (int k = 0; k < np; ++k) {
                loadLanes(v, x[p[k]] + j);
                delta += stepRow[p[k]] * v;
            }
            loadLanes(v, g + j);
            sum += v * delta;
        }
        std::memcpy(y + j, &sum, sizeof sum);
    }
    for (; j < m; ++j) {
        float sum = 0.0f, delta = 0.0f;
        for (int k = 0; k < np; ++k)
            sum += row[p[k]] * x[p[k]][j];
        if (ramp) {
            for (int k = 0; k < np; ++k)
                delta += stepRow[p[k]] * x[p[k]][j];
            sum += g[j] * delta;
        }
        y[j] = sum;
    }
}

// Four lanes to a vector, or eight where the processor has AVX.
void mixRowBase(const float* row, const float* stepRow, const int* p, int np,
                const float (*x)[SceneRotation::kPiece], const float* g, int m, bool ramp, float* y)
{
    mixRow<Lanes4>(row, stepRow, p, np, x, g, m, ramp, y);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void mixRowAvx(const float* row, const float* stepRow, const int* p,
                                              int np, const float (*x)[SceneRotation::kPiece],
                                              const float* g, int m, bool ramp, float* y)
{
    mixRow<Lanes8>(row, stepRow, p, np, x, g, m, ramp, y);
}
#else
void mixRowAvx(const float* row, const float* stepRow, const int* p, int np,
               const float (*x)[SceneRotation::kPiece], const float* g, int m, bool ramp, float* y)
{
    mixRow<Lanes4>(row, stepRow, p, np, x, g, m, ramp, y);
}
#endif

}  // namespace

void SceneRotation::mixChannel(int c, const float (*x)[kPiece], const float* g, int m, bool ramp,
                               float* y) const
{
    if (rigkernels::width() >= 8)
        mixRowAvx(current[c], step[c], partners[c], partnerCount[c], x, g, m, ramp, y);
    else
        mixRowBase(current[c], step[c], partners[c], partnerCount[c], x, g, m, ramp, y);
}

}  // namespace kivrig
