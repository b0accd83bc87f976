// The small level-3 units (see small_units.hpp).
#include "qz-game/src/moby_update/classes/units/ravazi/small_units.hpp"

#include <array>
#include <vector>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

int32_t scaled(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

Ps2Vec point_of(const std::array<float, 4>& p) { return {f(p[0]), f(p[1]), f(p[2]), f(p[3])}; }

// A weight held to 0..1 (a NaN stays as it is).
float held(float t) {
    if (t < 0.0f) return 0.0f;
    if (t > 1.0f) return 1.0f;
    return t;
}

}  // namespace

// Takes two draws from the shared seed, size first and lifetime second; changing their number or
// order shifts every later draw from that seed.
void departure_puff(ServicesContext& ctx, const Ps2Vec& position, uint32_t colour) {
    const float size = rand_float_host(ctx.seed, 0.25f, 0.5f);
    const uint32_t step = rand_next(ctx.seed);
    // Four bits of the draw give 0 to 15, so the life is 45 to 60 frames before scaling: a draw of
    // 0x00070000 gives 52.
    const int32_t life = scaled(ctx, static_cast<int32_t>(((step >> 16) & 15u) + 45u));
    Type22Request r;
    r.words[0] = position.x.bits;
    r.words[1] = position.y.bits;
    r.words[2] = position.z.bits;
    r.words[3] = position.w.bits;
    r.words[8] = f(size * 210000.0f).bits;
    r.words[9] = colour;
    r.words[10] = kDeparturePuffFade;
    r.words[11] = wrapping_cast<uint32_t>(life);
    spawn_particle_type22(ctx, r);
}

// The first tick only arms the moby and emits nothing. After that it acts only in flow mode 2 with
// a scene pending, and the scene number selects which actors get effects.
void ravazi_departure_fx_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (m.state == 0) {
        m.state = 1;
        m.activation_distance = 255;
        return;
    }
    if (m.state != 1) return;
    if (ctx.game.flow_mode != 2 || !ctx.game.pending_scene) return;
    // A copy for the tick: the effects may not change the scene's list.
    const PendingScene scene = *ctx.game.pending_scene;
    const std::vector<SceneActor>& actors = scene.actors;
    const uint32_t selector = wrapping_cast<uint32_t>(scene.scene);
    const int32_t t = scene.frame;
    if (selector == 3) {
        // Both ends of the window are scaled like the puff lifetimes. Actor 3 is read below, so at
        // least four actors are needed.
        if (t < scaled(ctx, 900) || t > scaled(ctx, 10000) || actors.size() < 4) return;
        const Ps2Vec p0 = point_of(scene_joint_position(actors[3], 0));
        const Ps2Vec p1 = point_of(scene_joint_position(actors[3], 1));
        departure_puff(ctx, p0, kDeparturePuffFirst);
        departure_puff(ctx, p1, kDeparturePuffSecond);
    } else if (selector == 4) {
        if (actors.size() > 2) creature_motion_fx(ctx, actors[2]);
    } else if (selector == 10) {
        if (!actors.empty()) creature_motion_fx(ctx, actors[0]);
    }
}

void ravazi_turntable_update(ServicesContext& ctx, uint64_t slot) {
    namespace tt = ravazi_turntable_pvar;
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, tt::kBlock);
    MobyRecord& m = t[slot];
    m.activation_distance = 255;
    m.spawn_mark = 255;
    // Taken before the turn, because the ride record stores the rotation from both before and
    // after this tick's step.
    const std::array<Ps2Float, 3> before{m.rotation.x, m.rotation.y, m.rotation.z};
    float heading = h(m.rotation.z) + kRavaziTurntableStep;
    // Past pi (or not a number): pi off twice; below -pi: pi on twice.
    if (!(heading < host::kPi)) heading = heading - host::kPi - host::kPi;
    else if (heading < -host::kPi) heading = heading + host::kPi + host::kPi;
    m.rotation.z = f(heading);
    trigger_record_store(m.pvars, tt::kRide, {}, before, {m.rotation.x, m.rotation.y, m.rotation.z});
}

// Appends one quad per step from start up to but not including end, and nothing when the range is
// empty; what `out` already holds stays. With a = 2 and b = 8, d is 8 / 8 + 2 = 3, so step 0
// blends with weights 1/3 and 0, and step 2 with 1 and 2/3. The far weight of a step equals the
// near weight of the step before, so neighbouring quads meet in the same colour.
void trail_colour_quads(const TrailColourRequest& request, std::vector<TrailQuad>& out) {
    for (int32_t i = request.start; i < request.end; ++i) {
        const float d = request.b / (request.a * 4.0f) + request.a;
        const float near = held(static_cast<float>(int64_t{i} + 1) / d);
        const float far = held(static_cast<float>(i) / d);
        const uint32_t cn = rgba_lerp_ps2(f(near), kTrailNear, kTrailFar);
        const uint32_t cf = rgba_lerp_ps2(f(far), kTrailNear, kTrailFar);
        out.push_back({cn, cn, cf, cf});
    }
}

}  // namespace qz::game
