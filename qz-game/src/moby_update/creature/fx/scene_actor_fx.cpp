/*
 * Adds effects to actors of a pending scene, chosen by level, scene and frame. scene_actor_step
 * picks the actors, has their joint posed and either queues the matrix as deferred work or throws
 * sparks. A pose holds its offset in row 3 in model units, so scene_actor_point scales it and adds
 * the actor's position before anything is placed in the world. Actors without pose data get an
 * identity matrix, which puts their effects at the actor's own position. creature_motion_fx uses
 * the same pose and point but emits creature particles along a joint axis.
 */
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"

#include <algorithm>
#include <cmath>

#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/rng/field_angle.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

// A host value handed on as a console value: a zero exponent field becomes
// the signed zero.
Ps2Float flushed_word(float v) {
    const Ps2Float x = f(v);
    // Only the sign survives, so -1e-40 becomes -0.
    return x.exponent() == 0 ? Ps2Float::from_bits(x.bits & formats::ps2::kSign) : x;
}

Ps2Mat4 identity() {
    using formats::ps2::kOne;
    using formats::ps2::kZero;
    return {Ps2Vec{kOne, kZero, kZero, kZero}, Ps2Vec{kZero, kOne, kZero, kZero}, Ps2Vec{kZero, kZero, kOne, kZero},
            Ps2Vec{kZero, kZero, kZero, kOne}};
}

MobyTransform flat(const Ps2Mat4& m) {
    MobyTransform t{};
    // Row by row, so the offset in row 3 ends up in elements 12 to 14.
    for (size_t r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) t[4 * r + static_cast<size_t>(k)] = m[r][k];
    return t;
}

// An actor without a moby is passed on as all ones.
uint64_t moby_argument(const SceneActor& a) { return a.moby ? *a.moby : ~uint64_t{0}; }

}  // namespace

Ps2Mat4 joint_pose_matrix(const SceneActor& actor, uint32_t n) {
    // The order matters: the pointers are tested before the list is indexed. An n past the end or
    // an empty joint list also gives the identity.
    if (!actor.class_data || !actor.joint_lists || n >= actor.joint_lists->size() || (*actor.joint_lists)[n].empty())
        return identity();
    return formats::pose_joints_in_lists(*actor.class_data, actor.anim, nullptr, (*actor.joint_lists)[n]);
}

Ps2Mat4 scene_actor_pose(const SceneActor& actor) { return joint_pose_matrix(actor, 0); }

std::array<float, 4> scene_actor_point(const SceneActor& actor, const Ps2Mat4& pose) {
    // 1024 model units are one world unit at scale 1: scale 2 and a pose x of 512 move the point
    // by 1.
    const float s = actor.scale / 1024.0f;
    return {actor.position[0] + s * h(pose[3].x), actor.position[1] + s * h(pose[3].y),
            actor.position[2] + s * h(pose[3].z), 1.0f};
}

std::array<float, 4> scene_joint_position(const SceneActor& actor, uint32_t n) {
    const Ps2Mat4 m = joint_pose_matrix(actor, n);
    // The same factor, 1 / 1024, as in scene_actor_point; the difference is that w comes from the
    // pose here and is fixed at 1 there.
    const float k = actor.scale * 0.0009765625f;
    return {actor.position[0] + h(m[3].x) * k, actor.position[1] + h(m[3].y) * k, actor.position[2] + h(m[3].z) * k,
            h(m[3].w)};
}

void scene_actor_step(ServicesContext& ctx) {
    GameState& game = ctx.game;
    // The flag test comes first because the scene is read through the optional right after.
    if (game.flow_mode != 2 || !game.pending_scene) return;
    // A copy: the effects below may not change the scene's list.
    const PendingScene scene = *game.pending_scene;
    const std::vector<SceneActor>& actors = scene.actors;
    switch (game.current_level) {
        case 0:
            for (const SceneActor& a : actors) {
                if (a.class_id != 530) continue;
                Ps2Mat4 m = scene_actor_pose(a);
                const std::array<float, 4> p = scene_actor_point(a, m);
                // Rows 0 to 2 keep the joint's pose; only the offset is replaced by the world
                // point. The other levels queue the pose with its offset still in model units.
                m[3] = {f(p[0]), f(p[1]), f(p[2]), f(p[3])};
                push_deferred_raw(game.deferred, 2, moby_argument(a), flat(m));
            }
            break;
        case 7:
            // The size is checked before actor 4 is touched, and an actor without a moby is
            // skipped here, unlike in level 0.
            if (scene.scene == 4 && actors.size() > 4 && actors[4].moby && actors[4].class_id == 532)
                push_deferred_raw(game.deferred, 2, *actors[4].moby, flat(joint_pose_matrix(actors[4], 0)));
            break;
        case 14:
            // Both bounds count, so this holds for six frame numbers, and each step within them
            // throws a fresh set of sparks.
            if (scene.scene == 0 && actors.size() >= 2 && actors[1].moby && scene.frame >= 28 && scene.frame <= 33) {
                scene_actor_sparks(ctx, actors[1]);
                push_deferred_raw(ctx.game.deferred, 3, *actors[1].moby, flat(joint_pose_matrix(actors[1], 0)));
            }
            break;
        default:
            break;
    }
}

void scene_actor_sparks(ServicesContext& ctx, const SceneActor& actor) {
    const Ps2Mat4 pose = scene_actor_pose(actor);
    // Not const, because each pass moves it on: the four pairs form a random walk from the joint,
    // not a cloud around it.
    std::array<float, 4> base = scene_actor_point(actor, pose);
    const int32_t life = formats::ps2_scale_frames(ctx.game.frame_time_factor, 60);
    const Ps2Float d = formats::ps2_int_to_float(life);
    for (int i = 0; i < 4; ++i) {
        const Ps2Float g = ps2_rand_float(ctx.seed, f(0.15f), f(0.5f));
        // Both steps are kept because each has its own use: s2 gives the angle around the
        // vertical, and bit 16 of s1 later picks the turning direction. The seed must be stored
        // before the next draw.
        const uint32_t s1 = rand_step(ctx.seed);
        const uint32_t s2 = rand_step(s1);
        ctx.seed = s2;
        const float theta = h(ps2_field_angle(rand_field12(s2), formats::ps2::kPi));
        // The elevation runs from 20 to 88 degrees, so sparks always start upward. At 20 degrees
        // and speed 0.2 that is 0.188 sideways and 0.068 up.
        const float e = h(ps2_rand_float(ctx.seed, f(0.34906584f), f(1.5358897f)));
        const float v = h(ps2_rand_float(ctx.seed, f(0.05f), f(0.2f)));
        const float jx = h(ps2_rand_signed(ctx.seed, formats::ps2::kZero, f(0.15f)));
        const float jy = h(ps2_rand_signed(ctx.seed, formats::ps2::kZero, f(0.15f)));
        const float jz = h(ps2_rand_signed(ctx.seed, formats::ps2::kZero, f(0.15f)));
        const float ce = host::cos_f32(e);
        const std::array<Ps2Float, 3> velocity = {flushed_word(ce * v * host::cos_f32(theta)),
                                                  flushed_word(ce * v * host::sin_f32(theta)),
                                                  flushed_word(host::sin_f32(e) * v)};
        base = {base[0] + jx, base[1] + jy, base[2] + jz, h(pose[3].w)};
        const Ps2Vec at{f(base[0]), f(base[1]), f(base[2]), f(base[3])};
        const bool odd = rand_bit16(s1);
        const float gh = h(g);
        // Two particles share place, life and velocity: a bluish one and a white one at 0.7 of its
        // size. 255 is -1 as a byte, so they turn in opposite directions.
        spawn_particle_type53(ctx, flushed_word(gh * 0.1f), g, f(0.009f), at, d, 0x7f7f2020u, 0, odd ? 1 : 255, velocity);
        spawn_particle_type53(ctx, flushed_word(gh * 0.07f), flushed_word(gh * 0.7f), f(0.009f), at, d, 0x7f7f7f7fu, 1,
                              odd ? 255 : 1, velocity);
    }
}

void creature_motion_fx(ServicesContext& ctx, const SceneActor& actor) {
    const bool posed = actor.joint_lists && !actor.joint_lists->empty();
    const Ps2Mat4 pose = scene_actor_pose(actor);
    const std::array<float, 4> p = scene_actor_point(actor, pose);
    float k = 1.0f;
    std::array<float, 3> axis = {0.0f, 0.0f, 1.0f};
    if (posed) {
        const float x = h(pose[0].x), y = h(pose[0].y), z = h(pose[0].z);
        // The length of row 0 is the joint's own scale, which sizes everything below. Without a
        // pose it stays 1.
        k = host::sqrt_f32(x * x + y * y + z * z);
        axis = {h(pose[2].x), h(pose[2].y), h(pose[2].z)};
    }
    // Capped at 1, so a joint scale of 0.513 gives 0.5 and anything from 1.026 up gives full size.
    const float l = std::fmin(k / 1.026f, 1.0f);
    const float length = host::sqrt_f32(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const auto along = [&](float distance) {
        // A zero axis has no direction, so the point stays on the joint and nothing is divided by
        // 0.
        const float t = length == 0.0f ? 0.0f : distance / length;
        return Ps2Vec{f(p[0] + axis[0] * t), f(p[1] + axis[1] * t), f(p[2] + axis[2] * t), f(p[3])};
    };
    const Ps2Vec still{};
    // At l = 1 the jitter is 0.03 and the size 50000; at l = 0 they are 0.01 and 6000.
    const FxShape glow{f(0.02f * l + 0.01f), f(1.0f), f(0.75f), f(44000.0f * l + 6000.0f)};
    // Negative distances lie against the axis: 0.05 back at full size, twice as far as the trail
    // below.
    const Ps2Vec glow_at = along(-0.025f - 0.025f * l);
    for (int i = 0; i < 2; ++i) {
        // Drawn anew for each glow, so the two get separate spins from -15 to 15.
        const int32_t r = creature_spread_draw(ctx.seed);
        creature_fx_emit(ctx, glow, glow_at, r, still, 0x503030ffu,
                         formats::ps2_scale_frames(ctx.game.frame_time_factor, 6), false, 80);
    }
    // Smaller and shorter-lived than the glow, with a fixed spin of 16; a refused particle is
    // simply left out, as the result is not checked.
    const FxShape trail{f(0.015f * l + 0.01f), f(1.0f), f(1.0f), f(25000.0f * l + 5000.0f)};
    const Ps2Vec trail_at = along(-0.01f - 0.015f * l);
    for (int i = 0; i < 5; ++i)
        creature_fx_emit(ctx, trail, trail_at, 16, still, 0x7fffffffu,
                         formats::ps2_scale_frames(ctx.game.frame_time_factor, 2), true, 127);
}

}  // namespace qz::game
