/*
 * Carries a moby along one of the level's paths at a steady parameter step, and now and then
 * changes its animation while it is not climbing. The first update works out the step, the
 * closed-path mark and the starting parameter from the path's points and keeps them in the moby's
 * block. That update and the later ones then sample the path at the stored parameter, place the
 * moby there and store the advanced parameter for the next frame.
 */
#include "qz-game/src/moby_update/classes/units/path_glider.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/path/path_sample.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

constexpr int32_t kGliderBlend = 10;

float glider_distance(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(b.x) - h(a.x), dy = h(b.y) - h(a.y), dz = h(b.z) - h(a.z);
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void path_glider_update(ServicesContext& ctx, uint64_t slot) {
    namespace gp = path_glider_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < gp::kBlock) return;
    const int32_t path = wrapping_cast<int32_t>(pvar_read_u32(t, slot, gp::kPath));
    const std::vector<PathPoints>& paths = ctx.game.path_table;
    if (path < 0 || static_cast<uint64_t>(path) >= paths.size() || paths[static_cast<size_t>(path)].empty()) {
        if (t[slot].state <= 1) despawn_moby(ctx, slot);
        return;
    }
    const PathPoints points = paths[static_cast<size_t>(path)];
    const uint64_t n = points.size();

    if (t[slot].state == 0) {
        const float d01 = glider_distance(points[0], points[n == 1 ? 0 : 1]);
        // Covers the first segment at about 0.1 units a frame: 5 units give a step of 0.02.
        // Coinciding points give 0, so the moby stays put.
        const float step = d01 == 0.0f ? 0.0f : 0.10000001f / d01;
        pvar_write_f32(t, slot, gp::kStep, f(step));
        const float d0l = glider_distance(points[0], points[n - 1]);
        const float gap = d01 - d0l;
        // The path counts as closed when the gap from last point to first matches the first
        // segment within 0.1.
        pvar_write_u32(t, slot, gp::kLooped, (gap < 0.0f ? -gap : gap) < 0.1f ? 1u : 0u);
        pvar_write_f32(t, slot, gp::kParameter, f(static_cast<float>(n) * h(pvar_read_word(t, slot, gp::kStart))));
        MobyRecord& m = t[slot];
        m.state = 1;
        m.activation_distance = 255;
        m.shadow_size = f(h(m.shadow_size) * 2.0f);
    }
    if (t[slot].state != 1) return;

    // Read before the position is overwritten, for the climb test below.
    const float z0 = h(t[slot].position.z);
    const bool looped = pvar_read_u32(t, slot, gp::kLooped) != 0;
    const float parameter = h(pvar_read_word(t, slot, gp::kParameter));
    const PathSample s = path_sample(points, n, looped, parameter, true);
    const float z = s.position[2] + h(pvar_read_word(t, slot, gp::kHeight));
    MobyRecord& m = t[slot];
    m.position = {f(s.position[0]), f(s.position[1]), f(z), f(s.position[3])};
    m.rotation = {f(s.orientation[0]), f(s.orientation[1] * 0.5f), f(s.orientation[2]), f(s.orientation[3])};
    float next = parameter + h(pvar_read_word(t, slot, gp::kStep));
    // With 8 points, 8.01 wraps to 0.01, while exactly 8 is kept.
    if (next > static_cast<float>(n)) next = next - static_cast<float>(n);
    pvar_write_f32(t, slot, gp::kParameter, f(next));

    if ((m.anim.advance_flags & 2) == 0) return;
    uint8_t sequence = 0;
    // The random number is drawn only when the moby did not rise, so climbing leaves the shared
    // seed alone.
    if (z0 >= z && rand_field15(rand_next(ctx.seed)) % 3 == 0) sequence = 1;
    moby_play_anim_if_new(ctx, slot, sequence, 0, kGliderBlend);
}

}  // namespace qz::game
