// Plain models of the block reconstruction, written as the rules read, for
// the decoder's tests to compare with.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace qz::video::test {

using ModelBlock = std::array<int32_t, 64>;

// The inverse DCT in single precision, every term summed in order (u, then v
// ascending), rounded as floor(f + 0.5) and saturated.
inline ModelBlock model_idct_float(const ModelBlock& in) {
    float c[8][8];
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x)
            c[u][x] = static_cast<float>((u == 0 ? std::sqrt(1.0 / 8.0) : 0.5) *
                                         std::cos((2 * x + 1) * u * std::acos(-1.0) / 16.0));
    float t[8][8];
    for (int v = 0; v < 8; ++v)
        for (int x = 0; x < 8; ++x) {
            float s = 0.0f;
            for (int u = 0; u < 8; ++u) s += static_cast<float>(in[v * 8 + u]) * c[u][x];
            t[v][x] = s;
        }
    ModelBlock out;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            float s = 0.0f;
            for (int v = 0; v < 8; ++v) s += c[v][y] * t[v][x];
            const float r = std::floor(s + 0.5f);
            out[y * 8 + x] = r != r                   ? 0
                             : r <= -2147483648.0f ? std::numeric_limits<int32_t>::min()
                             : r >= 2147483648.0f  ? std::numeric_limits<int32_t>::max()
                                                   : static_cast<int32_t>(r);
        }
    return out;
}

inline int32_t model_clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Dequantised coefficients of one block with mismatch control. Intra: dc is
// the DC predictor after its differential, codes are the AC (run, level)
// pairs after it; non-intra: every (run, level) from the first position.
inline ModelBlock model_dequantise(bool intra, int32_t dc, int dc_multiplier,
                                   const std::vector<std::pair<int, int>>& codes, const std::array<uint8_t, 64>& w,
                                   int32_t qscale, const std::array<uint8_t, 64>& scan) {
    ModelBlock f{};
    int pos = intra ? 0 : -1;
    if (intra) f[0] = model_clamp(dc * dc_multiplier, -2048, 2047);
    for (auto [run, level] : codes) {
        pos += run + 1;
        const int n = scan[pos];
        const int32_t v = intra ? level * w[n] * qscale / 16 : (2 * level + (level > 0 ? 1 : -1)) * w[n] * qscale / 32;
        f[n] = model_clamp(v, -2048, 2047);
    }
    int64_t sum = 0;
    for (int32_t v : f) sum += v;
    if (sum % 2 == 0) f[63] ^= 1;
    return f;
}

}  // namespace qz::video::test
