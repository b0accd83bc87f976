// The level-4 path slider (see path_slider.hpp).
#include "qz-game/src/moby_update/classes/units/dedaza/path_slider.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"

namespace qz::game {

namespace {

int32_t path_slider_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}

// The weight f is not clamped: 0 gives a, 1 gives b, and a negative f extends the line beyond a,
// on the side away from b.
float path_blend_lane(Ps2Float a, float f, Ps2Float b) {
    const float with_b = f * host_words::h(b);
    const float with_a = (1.0f - f) * host_words::h(a);
    return with_b + with_a;
}

}  // namespace

Ps2Vec path_blend(const Ps2Vec& a, float f, const Ps2Vec& b) {
    return {host_words::f(path_blend_lane(a.x, f, b.x)), host_words::f(path_blend_lane(a.y, f, b.y)),
            host_words::f(path_blend_lane(a.z, f, b.z)), host_words::f(path_blend_lane(a.w, f, b.w))};
}

void path_slider_update(ServicesContext& ctx, uint64_t slot) {
    namespace psp = dedaza_path_slider_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < psp::kBlock) return;
    const int32_t s = path_slider_i32(t, slot, psp::kPath);
    if (s < 0 || static_cast<uint64_t>(s) >= ctx.game.path_table.size()) return;
    const PathPoints& path = ctx.game.path_table[static_cast<size_t>(s)];
    const uint64_t n = path.size();
    const int32_t c = path_slider_i32(t, slot, psp::kValueMoby);
    if (c < 0 || static_cast<uint64_t>(c) >= t.size()) return;
    const uint64_t holder = static_cast<uint64_t>(c);
    // An empty path has to stop here, because n is unsigned and n - 1 below would wrap to a huge
    // count.
    if (t[holder].pvars.size() < 4 || n == 0) return;
    const float value = host_words::h(pvar_read_word(t, holder, 0));
    // With 5 points and a value of 0.3, x is 4 x 0.7 = 2.8, so i is 2, frac is 0.8 and the result
    // is 0.2 of point 2 plus 0.8 of point 3.
    const float x = static_cast<float>(n - 1) * (1.0f - value);
    const int32_t i = saturating_cast<int32_t>(x);
    const float frac = x - static_cast<float>(i);
    if (i < 0 || static_cast<uint64_t>(i) >= n) return;
    // A whole x blends a point with itself, so a value of 0, where x is n - 1, lands on the last
    // point without needing index n. A value below 0 gives j = n and returns before either
    // position is written.
    const uint64_t j = frac != 0.0f ? static_cast<uint64_t>(i) + 1 : static_cast<uint64_t>(i);
    if (j >= n) return;
    const Ps2Vec p = path_blend(path[static_cast<size_t>(i)], frac, path[static_cast<size_t>(j)]);
    t[slot].position = p;
    const int32_t linked = path_slider_i32(t, slot, psp::kLinked);
    if (linked >= 0 && static_cast<uint64_t>(linked) < t.size()) t[static_cast<uint64_t>(linked)].position = p;
}

}  // namespace qz::game
