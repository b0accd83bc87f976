/*
 * Adds timed visual effects to a playing cut scene, chosen by its scene number and frame.
 * cutscene_fx_update takes a copy of the pending scene and passes single actors to the per-scene
 * helpers, which turn joint poses into world points and spawn particles, blasts or deferred
 * entries there. Scene 5 keeps its last joint point in the game state, so its trail relies on the
 * update running on consecutive ticks. Random values come from the context's seed, so the order of
 * the draws is part of the result.
 */
#include "qz-game/src/moby_update/classes/cutscene_fx.hpp"

#include <array>
#include <vector>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/creature/water_fx.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/fixed_spawns.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

constexpr uint16_t kCutsceneMotionClass = 750;
constexpr uint16_t kCutsceneGlowClass = 531;
// The debris drops' rise bound, one unit in the last place above 0.108333334.
constexpr float kCutsceneRiseTop = 0.108333342f;
constexpr Ps2Float kNoWaterSurface = Ps2Float::from_bits(0xFF800000u);

int32_t cutscene_frames(const ServicesContext& ctx, int32_t n) {
    // Cue frames are written unscaled and converted here before they are compared with the scene's
    // frame; a cue compared without this would shift whenever the frame-time factor changes.
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

Ps2Vec cutscene_vec(const std::array<float, 4>& p) { return {f(p[0]), f(p[1]), f(p[2]), f(p[3])}; }

// Joint 0's matrix with the joint's world point as its last row, flattened.
MobyTransform cutscene_joint_transform(const SceneActor& a) {
    // The pose matrix's own last row is not a world point (scene 4 has to scale it and add the
    // actor's position), so it is replaced before flattening. Row r, lane k lands at 4r + k, which
    // puts the point at 12 to 15.
    Ps2Mat4 m = joint_pose_matrix(a, 0);
    m[3] = cutscene_vec(scene_joint_position(a, 0));
    MobyTransform t{};
    for (size_t r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) at(t, 4 * r + static_cast<size_t>(k)) = m[r][k];
    return t;
}

// An actor without a moby is passed as all ones, because 0 is a possible slot number.
uint64_t cutscene_actor_argument(const SceneActor& a) { return a.moby ? *a.moby : ~uint64_t{0}; }

// Scene 1: sparks at joint 1 of actor 0 through the window, and at its first
// frame the puff with sixteen drops.
void cutscene_scene1(ServicesContext& ctx, const SceneActor& a0, int32_t frame) {
    if (frame >= cutscene_frames(ctx, 472) && frame <= cutscene_frames(ctx, 537)) {
        const Ps2Vec p = cutscene_vec(scene_joint_position(a0, 1));
        const Ps2Float size = ps2_rand_float(ctx.seed, f(0.5f), f(2.0f));
        const uint32_t u = rand_next(ctx.seed);
        spawn_type46_timed(ctx, size, f(rand_bit16(u) ? 2.0f : -2.0f), p, cutscene_frames(ctx, 60));
    }
    // Equality instead of a window: the puff and drops come on the one frame value, after that
    // tick's spark has already advanced the seed.
    if (frame != cutscene_frames(ctx, 472)) return;
    const Ps2Vec p = cutscene_vec(scene_joint_position(a0, 1));
    const SpreadSpawn puff = spawn_moby_class_775(ctx, 3.0f, p);
    // The slot is used only after a successful spawn; the sixteen drops follow either way.
    if (puff.spawned) ctx.table[puff.slot].alpha = 112;
    for (int i = 0; i < 16; ++i) {
        // The draws go into locals one by one because C++ leaves the evaluation order of call
        // arguments open. The angle and r1 give a sideways speed up to 0.05, r2 the rise.
        const float a = h(ps2_rand_angle(ctx.seed));
        const float r1 = h(ps2_rand_float(ctx.seed, f(0.0f), f(0.05f)));
        const float r2 = h(ps2_rand_float(ctx.seed, f(0.05f), f(kCutsceneRiseTop)));
        const uint32_t o = rand_next(ctx.seed);
        const uint32_t u = rand_next(ctx.seed);
        const Ps2Vec velocity{f(host::cos_f32(a) * r1), f(host::sin_f32(a) * r1), f(r2), f(0.0f)};
        // The remainder is 0 to 30, so a drop gets 90 to 120 frames, without the frame-time
        // factor.
        const int32_t life = strict_add(int32_t{90}, static_cast<int32_t>(rand_field15(o) % 31u));
        spawn_particle_type35(ctx, p, velocity, rand_bit16(u) ? 1u : 0u, life);
    }
}

// Scene 4: actor 4's joint 0 handed on, and through the window two glowing
// particles at each of its joints 1 to 6.
void cutscene_scene4(ServicesContext& ctx, const SceneActor& a4, int32_t frame) {
    // Pushed before the window test, so the matrix is handed on outside the window as well.
    push_deferred_raw(ctx.game.deferred, 2, cutscene_actor_argument(a4), cutscene_joint_transform(a4));
    if (frame < cutscene_frames(ctx, 850) || frame > cutscene_frames(ctx, 1160)) return;
    // From scaled frame 1100 to the window's end the particles get the longer life, so the glow
    // lingers after the last ones are spawned.
    const int32_t life = frame < cutscene_frames(ctx, 1100) ? cutscene_frames(ctx, 6) : cutscene_frames(ctx, 30);
    const FxShape glow{f(0.1f), f(1.0f), f(0.9f), f(200000.0f)};
    const Ps2Vec still{};
    for (uint32_t j = 1; j <= 6; ++j) {
        const Ps2Mat4 m = joint_pose_matrix(a4, j);
        const float k = 0.0009765625f;
        // The matrix translation is in 1/1024 units of the actor's scale: 2048 at scale 0.5 gives
        // 2048 * 0.5 / 1024 = 1 unit from the actor's position.
        const Ps2Vec point{f(a4.position[0] + h(m[3].x) * a4.scale * k), f(a4.position[1] + h(m[3].y) * a4.scale * k),
                           f(a4.position[2] + h(m[3].z) * a4.scale * k), m[3].w};
        for (int i = 0; i < 2; ++i) {
            // Two draws per particle: the first gives a size of 0 to 15, the second its sign, so
            // spin runs from -15 to 15.
            const int32_t s = static_cast<int32_t>((rand_next(ctx.seed) >> 16) & 0xfu);
            const int32_t spin = rand_bit16(rand_next(ctx.seed)) ? -s : s;
            creature_fx_emit(ctx, glow, point, spin, still, 0x7f204080u, life, false, 127);
        }
    }
}

// Scene 5: the blasts at their frame, actor 2's joint 0 handed on, and the
// trail between this tick's joint points and last tick's.
void cutscene_scene5(ServicesContext& ctx, const SceneActor& a2, int32_t frame) {
    const std::array<float, 4> p = scene_joint_position(a2, 5);
    std::array<float, 4> d{};
    std::array<float, 4>& last = ctx.game.scene_fx_last_point;
    // On the first frame the stored point may belong to an earlier run of the scene, so d stays
    // zero and the trail does not stretch across the gap.
    if (frame > 1)
        for (size_t i = 0; i < 4; ++i) at(d, i) = at(p, i) - at(last, i);
    // Must follow the subtraction above; stored earlier, it would make d zero on every tick.
    last = p;
    if (frame == cutscene_frames(ctx, 118)) {
        const Ps2Vec at_p = cutscene_vec(p);
        explode_at(ctx, explosion_records::kCutScene, a2.moby, at_p, 0);
        explode_at(ctx, kCutSceneLowBlast, a2.moby, cutscene_vec({p[0], p[1], p[2] - 1.0f, p[3]}), 0);
    }
    push_deferred_raw(ctx.game.deferred, 2, cutscene_actor_argument(a2), cutscene_joint_transform(a2));
    std::array<float, 4> a = scene_joint_position(a2, 1);
    std::array<float, 4> b = scene_joint_position(a2, 2);
    // Joints 1 and 2 are moved back by the motion of joint 5, not by their own. The loop below
    // then draws at 0, 1/4, 1/2 and 3/4 of d, and the next tick carries on from there.
    for (size_t i = 0; i < 4; ++i) {
        at(a, i) = at(a, i) - at(d, i);
        at(b, i) = at(b, i) - at(d, i);
    }
    const Ps2Vec still{};
    for (int n = 0; n < 4; ++n) {
        creature_splash_fx(ctx, f(150000.0f), f(60000.0f), cutscene_vec(a), cutscene_vec(b), still);
        for (size_t i = 0; i < 4; ++i) {
            at(a, i) = at(a, i) + 0.25f * at(d, i);
            at(b, i) = at(b, i) + 0.25f * at(d, i);
        }
    }
}

}  // namespace

bool spawn_type46_timed(ServicesContext& ctx, Ps2Float size, Ps2Float spin, const Ps2Vec& point, int32_t frames) {
    particle_type_count(ctx.game, 46);
    if (ctx.particles == nullptr) {
        rand_next(ctx.seed);
        ps2_rand_float(ctx.seed, f(0.0f), f(256.0f));
        return true;
    }
    const Ps2Vec still{};
    const auto [spawned, index] =
        water_fx_particles(ctx).particle_type46_spawn(*ctx.particles, ctx.seed, size, spin, point, still, kNoWaterSurface);
    if (!spawned) {
        particle_spawn_failed(ctx.game);
        return false;
    }
    // The spawn call takes no life, so it is set on the new particle afterwards. The low 16 bits
    // are kept: 65537 frames would become 1.
    at(ctx.particles->particles, index).set_frames_u16(wrapping_cast<uint16_t>(frames));
    return true;
}

void cutscene_fx_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    // The first update just sets the object up; effects start on the next one. States other than 0
    // and 1 do nothing.
    if (m.state == 0) {
        m.state = 1;
        m.activation_distance = 255;
        return;
    }
    if (m.state != 1) return;
    GameState& game = ctx.game;
    if (game.flow_mode != 2 || !game.pending_scene) return;
    // A copy: the effects may not change the scene's list.
    const PendingScene scene = *game.pending_scene;
    const std::vector<SceneActor>& actors = scene.actors;
    const int64_t s = scene.scene;
    const int32_t frame = scene.frame;
    // Handled apart because scene 5 has no class-750 actor step. The actor count is checked before
    // index 2 is used.
    if (s == 5) {
        if (frame < cutscene_frames(ctx, 120) && actors.size() >= 3) cutscene_scene5(ctx, actors[2], frame);
        return;
    }
    size_t motion = 0;
    if (s == 2) {
        if (frame > cutscene_frames(ctx, 148)) return;
        motion = 2;
    } else if (s == 1 || s == 3 || s == 4) {
        motion = 3;
    } else {
        return;
    }
    // A missing actor or one of another class skips the glow, but the scene 1 and scene 4 effects
    // below still run.
    if (motion < actors.size() && actors[motion].class_id == kCutsceneMotionClass)
        creature_motion_fx(ctx, actors[motion]);
    if (s == 1 && !actors.empty()) cutscene_scene1(ctx, actors[0], frame);
    if (s == 4 && actors.size() > 4 && actors[4].class_id == kCutsceneGlowClass) cutscene_scene4(ctx, actors[4], frame);
}

}  // namespace qz::game
