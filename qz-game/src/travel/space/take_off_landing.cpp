// The take-off and the landing: scenes played around the level's parked ship
// (the game state's scene origin) with their per-class effects.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "core/src/fatal.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/travel/pose_frames.hpp"
#include "qz-game/src/travel/space/actor_poses.hpp"
#include "qz-game/src/travel/space/space_actors.hpp"
#include "qz-game/src/travel/space/space_scenes.hpp"

namespace qz::game {

namespace {

// The hero prop's class: follow_with_hero_prop spawns it, reads its spawn template and poses it
// against this class's data, so all three uses have to agree.
constexpr uint16_t kHeroPropClass = 1289;
constexpr uint16_t kTakeOffHiddenFlag = 0x0001;
constexpr uint16_t kTakeOffSceneFlag = 0x0080;
constexpr uint16_t kHeroPropFlags = 0x0806;
constexpr uint8_t kSceneLayer = 24;
constexpr uint32_t kSkipButtons = 0x10 | 0x40;
constexpr uint64_t kHeroHandList = 4;
constexpr Ps2Float kFadeStep = Ps2Float::from_host(0.125f);
constexpr Ps2Float kGlowStep = Ps2Float::from_host(0.025f);
constexpr Ps2Float kRampRate = Ps2Float::from_host(1.25f);

// Six puff points for each of three ship variants, as x, y, z in the ship's own axes.
// ship_exhaust_puffs picks the outer entry by ship number and turns each point by the moby's
// matrix.
constexpr std::array<std::array<std::array<float, 3>, 6>, 3> kExhaustPoints = {{
    {{{1.1f, 0.0f, 0.7f}, {2.1f, 0.0f, 0.7f}, {-0.6f, -0.9f, 0.7f}, {-1.6f, -0.9f, 0.7f}, {-0.6f, 0.9f, 0.7f},
      {-1.6f, 0.9f, 0.7f}}},
    {{{2.25f, 0.0f, 1.0f}, {3.5f, 0.0f, 1.0f}, {-0.25f, -1.25f, 1.0f}, {-1.25f, -1.25f, 1.0f}, {-0.25f, 1.25f, 1.0f},
      {-1.25f, 1.25f, 1.0f}}},
    {{{2.66f, 0.0f, 0.8f}, {4.33f, 0.0f, 0.8f}, {-2.0f, -3.2f, 0.8f}, {-2.0f, -1.5f, 0.8f}, {-2.0f, 3.2f, 0.8f},
      {-2.0f, 1.5f, 0.8f}}},
}};

// Scene times in the code below are written as base tick counts and pass through here before they
// are compared with travel.tick, so a threshold follows the game's frame time factor.
int32_t frames_of(const ServicesContext& ctx, int32_t n) { return ps2_scale_frames(ctx.game.frame_time_factor, n); }

// int(n x rate) in console floats.
int32_t scaled_count(int32_t n, Ps2Float rate) { return ps2_float_to_int(ps2_int_to_float(n) * rate); }

// Packs red into the low byte, then green, then blue. Each value wraps to a byte instead of
// clamping, so 256 would come out as 0; callers have to stay within 0 to 255.
uint32_t tint_word(int32_t red, int32_t green, int32_t blue) {
    return uint32_t{wrapping_cast<uint8_t>(red)} | uint32_t{wrapping_cast<uint8_t>(green)} << 8 |
           uint32_t{wrapping_cast<uint8_t>(blue)} << 16;
}

// PS2 floats have no infinities or NaNs, but the same bits can read as such on the host. Those
// become the largest finite value of the same sign, and a NaN becomes the positive one because it
// fails the v < 0 test.
Ps2Float finite_or_largest(Ps2Float x) {
    const float v = x.to_host();
    if (std::isfinite(v)) return x;
    return Ps2Float::from_host(v < 0.0f ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max());
}

// The queued call is given only the moby's slot, so level and spread are written into its record
// first. The level is cut to a byte, and a second call for the same moby overwrites both fields.
void queue_ship_glow(ServicesContext& ctx, uint64_t moby, int32_t level, int16_t spread) {
    MobyRecord& m = ctx.table[moby];
    m.effect_byte = wrapping_cast<uint8_t>(level);
    m.ship_effect_spread = spread;
    deferred_push(ctx.game.deferred, deferred_call_of(14, moby));
}

void set_scene_layer(ServicesContext& ctx, uint64_t moby, uint8_t layer) { ctx.table[moby].scene_layer = layer; }

// Row r, column k lands at 4 * r + k, so the translation row fills elements 12 to 14.
MobyTransform flat_pose(const Ps2Mat4& m) {
    MobyTransform t{};
    for (size_t r = 0; r < 4; ++r)
        for (size_t k = 0; k < 4; ++k) qz::at(t, 4 * r + k) = m[r][static_cast<int>(k)];
    return t;
}

// Spawned once per scene, then carried on the hero actor's hand joints.
void follow_with_hero_prop(SpaceTravel& travel, ServicesContext& ctx, uint64_t actor, uint64_t hero_moby,
                           const formats::MobySequence* scene_animation) {
    // The present flag is set only once a slot was really taken, so a failed spawn is tried again
    // on the next frame that places the hero. end_take_off_landing clears the flag and despawns
    // the slot.
    if (travel.hero_prop_present == 0) {
        const SlotSpawn spawned = spawn_moby(ctx, kHeroPropClass);
        if (spawned.taken) {
            MobyRecord& prop = ctx.table[spawned.slot];
            const MobyRecord& hero = ctx.table[hero_moby];
            prop.flags |= kHeroPropFlags;
            prop.reserved_word = 64;
            prop.zone_light = hero.zone_light;
            prop.colour = hero.colour;
            const std::optional<MobySpawnTemplate> spawn = ctx.classes.class_spawn_template(kHeroPropClass);
            if (spawn && spawn->width_a != 0) prop.template_width_a = kSceneLayer;
            prop.kept_in_grid = 0;
            travel.hero_prop_present = 1;
            travel.hero_prop = spawned.slot;
        }
    }
    if (travel.hero_prop_present == 0) return;
    const uint64_t slot = travel.hero_prop;

    // Row 3 of the hand matrix is its translation and becomes the prop's position, with the old w
    // kept; rows 0 to 2 become its orientation. Without a hand matrix the prop stays where it was.
    const std::optional<Ps2Mat4> hand =
        actor_joint_matrix(travel, ctx, actor, 0, scene_animation, hero_moby, kHeroHandList);
    if (hand) {
        MobyRecord& prop = ctx.table[slot];
        prop.position = Ps2Vec{(*hand)[3][0], (*hand)[3][1], (*hand)[3][2], prop.position.w};
        for (size_t r = 0; r < 3; ++r)
            for (size_t k = 0; k < 4; ++k) qz::at(prop.matrix, 4 * r + k) = (*hand)[r][static_cast<int>(k)];
    }

    // The finger pose needs the actor's cached pose. If the entry is empty or holds none, the prop
    // keeps the hand placement just made and whatever override it had before.
    const bool posed = actor < travel.pose_cache.size() && qz::at(travel.pose_cache, actor).state != pose_entry::kEmpty &&
                       qz::at(travel.pose_cache, actor).pose;
    if (!posed) return;
    // A copy of the hero's animation state, so forcing speed and step to one leaves the hero's own
    // record alone.
    formats::MobyAnimState at = ctx.table[hero_moby].anim;
    at.speed = ps2::kOne;
    at.step = ps2::kOne;
    // Without class data the pose stays empty, and storing it below clears any earlier override
    // for this slot.
    const formats::MobyBindPose* target = ctx.classes.class_data(kHeroPropClass);
    std::optional<formats::MobyFrame> pose;
    if (target) {
        static constexpr uint8_t kHandJoints[] = {8, 10};
        pose = build_moby_pose(*qz::at(travel.pose_cache, actor).pose, at, nullptr, {}, {}, target, kHandJoints, 0);
    }
    std::vector<std::optional<formats::MobyFrame>>& overrides = ctx.game.space_scene.pose_overrides;
    // Overrides are indexed by moby slot, so slot 40 needs 41 entries. The list only grows here.
    if (overrides.size() <= slot) overrides.resize(strict_add(slot, uint64_t{1}));
    qz::at(overrides, slot) = std::move(pose);

    // The order matters. The animation is zeroed and the stored-matrix flag set before the grid
    // refresh, so the refresh works from sequence 0 and the hand's rows. Afterwards the flag is
    // dropped and both sequences are set to 255, which must not happen before the refresh.
    MobyRecord& prop = ctx.table[slot];
    prop.anim.phase = ps2::kZero;
    prop.anim.current_sequence = prop.anim.current_frame = prop.anim.target_sequence = prop.anim.next_frame = 0;
    prop.flags |= moby_flag::kStoredMatrix;  // the rows from the hand stay as they are
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, slot);
    MobyRecord& after = ctx.table[slot];
    after.flags &= static_cast<uint16_t>(~moby_flag::kStoredMatrix);
    after.anim.current_sequence = after.anim.target_sequence = 255;
    after.anim.current_frame = after.anim.next_frame = 0;
    after.anim.phase = ps2::kZero;
}

// The hook that place_space_actors is handed for each take-off or landing frame. It lives on the
// stack for one step and only borrows the manipulators and shadows, which belong to the caller and
// carry over between frames.
struct TakeOffLandingWork final : SpaceActorWork {
    SceneActorManips& manips;
    ShipShadows& shadows;
    bool landing;
    TakeOffLandingWork(SceneActorManips& m, ShipShadows& s, bool l) : manips(m), shadows(s), landing(l) {}

    // Chooses effects by the actor's class: 0 and 10 get a timed scene layer and manipulator work,
    // 531 to 533 get the ship effects, and other classes are left as placed. The layer runs
    // opposite ways: for class 0 the take-off holds layer 24 through base tick 62 and then drops
    // to 0, while the landing holds 0 through 360 and then takes 24.
    void actor_placed(SpaceTravel& travel, ServicesContext& ctx, uint64_t actor, uint64_t moby) override {
        const int32_t a = travel.tick;
        const uint32_t class_id = qz::at(travel.actor_slots, actor).class_id;
        const formats::SceneChunk& chunk = qz::at((**travel.scene).chunks, travel.chunk);
        const formats::MobySequence* scene_animation = &qz::at(chunk.actors, actor).sequence;
        const uint32_t level = ctx.game.current_level;
        const bool prop_flag = ctx.hero.prop_flag != 0;
        if (class_id == 0) {
            uint8_t layer = landing ? (a <= frames_of(ctx, 360) ? 0 : kSceneLayer)
                                    : (a <= frames_of(ctx, 62) ? kSceneLayer : 0);
            // This overrides the timed choice above, so it has to come before the layer is stored.
            if (level == 10 && !prop_flag) layer = 0;
            set_scene_layer(ctx, moby, layer);
            manips.apply(ctx, moby, space_actor_pairs(travel));
            // Level 13 shows the prop regardless of prop_flag; level 10 shows it only with the
            // flag set.
            if (level == 13 || (level == 10 && prop_flag)) follow_with_hero_prop(travel, ctx, actor, moby, scene_animation);
        } else if (class_id == 10) {
            set_scene_layer(ctx, moby,
                            landing ? (a <= frames_of(ctx, 524) ? 0 : kSceneLayer)
                                    : (a <= frames_of(ctx, 350) ? kSceneLayer : 0));
            const std::optional<ActorPose> pose = actor_pose(travel, ctx.classes, actor, class_id, scene_animation);
            manips.pulse(ctx, moby, pose ? pose->get() : nullptr);
        } else if (class_id >= 531 && class_id <= 533) {
            ship_effects(travel, ctx, actor, moby, class_id, a);
        }
    }

    // Runs for each ship actor placed, so a scene with several ship classes queues several poses
    // and moves travel.glow several times in one tick. The tick boundaries below are base counts
    // scaled by frames_of.
    void ship_effects(SpaceTravel& travel, ServicesContext& ctx, uint64_t actor, uint64_t moby, uint32_t class_id,
                      int32_t a) {
        // Stays null when the cache has no entry for this actor, and the null is passed on to
        // moby_class_joint_pose.
        const formats::MobyBindPose* cached = nullptr;
        if (actor < travel.pose_cache.size() && qz::at(travel.pose_cache, actor).state != pose_entry::kEmpty)
            cached = qz::at(travel.pose_cache, actor).pose.get();
        const Ps2Mat4 pose = moby_class_joint_pose(ctx, moby, 0, cached);
        push_deferred_raw(ctx.game.deferred, 2, moby, flat_pose(pose));
        ctx.game.space_scene.ship_joint_poses[moby] = pose;
        shadows.update(ctx, moby);

        // Class 533 gets a different tint from the other two: the pulse halves its red and the
        // ramp removes it. A pulse of 200 gives (100, 200, 200) here and (200, 200, 200) for the
        // others.
        const bool half_red = class_id == 533;
        const auto pulse = [&] {
            const int32_t p = ship_tint_pulse(a);
            ctx.table[moby].colour_override = tint_word(half_red ? p / 2 : p, p, p);
        };
        const auto ramp = [&](int32_t l) { ctx.table[moby].colour_override = tint_word(half_red ? 0 : l, l, l); };
        const bool origin = ctx.game.ship.present != 0;
        if (!landing) {
            // Take-off tint: a pulse up to 360, a ramp up to 504, then a flat 160 per channel. The
            // ramp gives (400 - 360) x 1.25 = 50 at tick 400. The parked ship's glow starts after
            // 420 and travel.glow climbs after 464, to fall again from 504 on.
            if (a < frames_of(ctx, 360)) {
                pulse();
            } else if (a < frames_of(ctx, 504)) {
                ramp(std::min(255, scaled_count(strict_sub(a, 360), kRampRate)));
                if (origin && a > frames_of(ctx, 420))
                    queue_ship_glow(ctx, ctx.game.ship.slot,
                                    scaled_count(strict_sub(a, 420), Ps2Float::from_host(1.2f)), 0);
                if (a > frames_of(ctx, 464)) travel.glow = std::min(travel.glow + kGlowStep, ps2::kOne);
            } else {
                travel.glow = std::max(travel.glow - kGlowStep, ps2::kZero);
                ctx.table[moby].colour_override = 0xA0A0A0;
            }
            return;
        }
        // Landing plays the other way round: puffs to 200, pulse and ship glow to 240, a ramp down
        // to zero at 360, then the pulse again. With unscaled ticks the ramp starts at (360 - 240)
        // x 1.25 = 150, and the parked ship's glow falls from 90 at 240 to nothing by 300.
        if (a < frames_of(ctx, 240)) {
            if (a < frames_of(ctx, 200)) {
                // Two sets per tick with different downward speeds, so twelve puffs leave the six
                // points and spread apart as they fall.
                ship_exhaust_puffs(ctx, Ps2Float::from_host(-0.0666667f), moby);
                ship_exhaust_puffs(ctx, Ps2Float::from_host(-0.05f), moby);
            }
            pulse();
            queue_ship_glow(ctx, moby, 50, 10);
        } else if (a > frames_of(ctx, 360)) {
            pulse();
        } else {
            if (origin && a < frames_of(ctx, 300))
                queue_ship_glow(ctx, ctx.game.ship.slot, scaled_count(strict_sub(300, a), Ps2Float::from_host(1.5f)),
                                0);
            ramp(scaled_count(strict_sub(360, a), kRampRate));
        }
    }
};

// Undoes what the scene left in the world: actors, the hero prop, the hidden flag on the parked
// ship and the scene flag on classes 203 and 74. It then reports the outcome and sets the mode to
// idle. Only a landing also resets the level state and places the hero.
void end_take_off_landing(SpaceTravel& travel, ServicesContext& ctx, SpaceTravelFrame& frame, bool landing) {
    frame.requests.push_back({3, 0});
    remove_space_actors(travel, ctx);
    // The prop is not one of the scene's actors, so it needs its own despawn. Clearing the flag
    // lets the next scene spawn a fresh one.
    if (travel.hero_prop_present != 0) {
        travel.hero_prop_present = 0;
        despawn_moby(ctx, travel.hero_prop);
    }
    if (ctx.game.ship.present == 1) ctx.table[ctx.game.ship.slot].flags &= static_cast<uint16_t>(~kTakeOffHiddenFlag);
    for (MobyRecord& m : ctx.table.records)
        if (m.class_id == 203 || m.class_id == 74) m.flags &= static_cast<uint16_t>(~kTakeOffSceneFlag);
    travel.actor_draws.clear();
    // The cut is written both to the kept camera and to this frame's output, since the frame holds
    // its own copy.
    travel.camera.cut = 2;
    frame.camera.cut = 2;
    if (landing) {
        ctx.game.space_scene.level_state = 0;
        frame.requests.push_back({1, 0});
        place_hero_after_landing(travel, ctx);
    }
    frame.outcome = landing ? space_outcome::kLandingEnded : space_outcome::kTakeOffEnded;
    travel.mode = space_mode::kIdle;
    travel.fade = ps2::kZero;
}

}  // namespace

// A cosine with a period of 64 ticks, between 40 and 200. Tick 0 gives angle -pi and 120 - 80 =
// 40, tick 16 gives about 120, and tick 32 gives 120 + 80 = 200.
int32_t ship_tint_pulse(int32_t tick) {
    const float angle = static_cast<float>((tick & 63) - 32) * std::numbers::pi_v<float> / 32.0f;
    return 120 + saturating_cast<int32_t>(80.0f * host::cos_f32(angle));
}

// Emits one particle at each of the six points of the ship's variant. Despite its name,
// size_offset is added to the vertical velocity; the sizes are fixed at 0.4 and 0.6.
void ship_exhaust_puffs(ServicesContext& ctx, Ps2Float size_offset, uint64_t moby) {
    const uint32_t variant = static_cast<uint32_t>(std::clamp<int64_t>(ctx.game.ship.ship_number, 0, 2));
    const Ps2Float side = Ps2Float::from_host(1.0f / 60.0f), up = Ps2Float::from_host(1.0f / 240.0f);
    for (const std::array<float, 3>& point : qz::at(kExhaustPoints, variant)) {
        // Every draw advances the shared seed, so the order x, y, z, then lifetime is part of the
        // result. Reordering the draws would change these puffs and later random values.
        const Ps2Float f = ps2_rand_float(ctx.seed, ps2::kZero - side, side);
        const Ps2Float g = ps2_rand_float(ctx.seed, ps2::kZero - side, side);
        const Ps2Float h = ps2_rand_float(ctx.seed, ps2::kZero - up, up);
        const int32_t l = frames_of(ctx, 4);
        const int32_t word = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)));
        // A zero divisor stops the game as the console would. A divisor of -1 is answered with 0
        // directly, because the remainder of the smallest integer by -1 overflows in C++.
        if (l == 0) fatal("randi(0): division by zero (break 7 on the PS2)");
        const int32_t d = l == -1 ? 0 : word % l;
        const MobyRecord& m = ctx.table[moby];
        const Ps2Float x = Ps2Float::from_host(point[0]), y = Ps2Float::from_host(point[1]),
                       z = Ps2Float::from_host(point[2]);
        Type02Params p;
        for (int k = 0; k < 3; ++k) {
            const size_t c = static_cast<size_t>(k);
            // Turns the local point into world space: matrix rows 0 to 2, four floats apart, are
            // the ship's axes, added to its position. The brackets fix the order of the additions,
            // which float rounding depends on.
            const Ps2Float v = ((m.position[k] + x * qz::at(m.matrix, c)) + y * qz::at(m.matrix, 4 + c)) +
                               z * qz::at(m.matrix, 8 + c);
            if (k == 0) p.position.x = v;
            if (k == 1) p.position.y = v;
            if (k == 2) p.position.z = v;
        }
        p.position.w = m.position.w;
        p.velocity = {f, g, h + size_offset};
        p.start_size = Ps2Float::from_host(0.4f);
        p.end_velocity = {f, g, h + size_offset};
        p.end_size = Ps2Float::from_host(0.6f);
        p.start_colour = 0x24c0c0c0;
        p.end_colour = 0x14c0c0c0;
        p.time_a = l;
        p.time_b = l;
        // The random part lies between 0 and l - 1, so with l = 4 and word = 10 this is 4 + 2 = 6.
        p.time_c = strict_add(l, d);
        p.options = -1;
        spawn_particle_type02(ctx, p);
    }
}

// Either applies the placement already pending, if its flag is set, or works out a spot behind the
// hero and sends him there, depending on landing_from_scene.
void place_hero_after_landing(SpaceTravel& travel, ServicesContext& ctx) {
    if (travel.landing_from_scene == 0) {
        const PendingHeroPlacement& pending = ctx.game.space_scene.pending_placement;
        if (pending.flag != 0) hero_snapshot_place(ctx, pending.point, pending.rotation, 0, false);
        return;
    }
    const HeroRecord& hero = ctx.hero;
    const Ps2Float x = finite_or_largest(hero.position.x), y = finite_or_largest(hero.position.y),
                   z = finite_or_largest(hero.position.z);
    const Ps2Vec& row = hero.rotation_matrix[0];
    const Ps2Float back = Ps2Float::from_host(0.75f);
    const Ps2Float rx = finite_or_largest(row.x), ry = finite_or_largest(row.y), rz = finite_or_largest(row.z);
    // Steps 0.75 back along row 0 of the hero's rotation. A hero at x = 10 with row (1, 0, 0) gets
    // 9.25.
    const Ps2Float px = x - back * rx, py = y - back * ry;
    const Ps2Vec probe{px, py, z - back * rz, hero.position.w};
    const Ps2Float ground{probe_ground_height(ctx, ps2::kHalf, probe, 0)};
    // The ground must lie within 0.3 of the hero's own height, not the probe's. Otherwise nothing
    // is placed, which keeps him from being sent over a ledge or into a step.
    if (ps2_abs(z - ground) > Ps2Float::from_host(0.3f)) return;
    const Ps2Float yaw = hero.rotation.z;
    // The snapshot override and the scene's hero placement carry the same point and yaw; change
    // them together.
    HeroSnapshot& snapshot = hero_snapshot_refresh(ctx);
    hero_snapshot_add_override(snapshot, walk_to_point_override({{px, py, ground}, yaw, 1}));
    ctx.game.space_scene.hero_placement = {1, {px, py, ground}, {yaw, yaw}};
}

// One frame of either scene: advance the counters, handle a skip, then place camera and actors or
// finish. Without a scene nothing moves, not even the counters.
void take_off_landing_step(SpaceTravel& travel, ServicesContext& ctx, uint32_t pad, SpaceTravelFrame& frame,
                           SceneActorManips& manips, ShipShadows& shadows) {
    if (!travel.scene || !*travel.scene) return;
    const formats::CutScene& scene = **travel.scene;
    const bool landing = travel.kind == space_kind::kLanding;
    travel.elapsed = strict_add(travel.elapsed, int16_t{1});
    // At an eighth per frame a full fade clears in 8 frames, and a pad skip is refused until it
    // has.
    travel.fade = std::max(travel.fade - kFadeStep, ps2::kZero);
    travel.tick = strict_add(travel.tick, 1);
    travel.chunk_frame = strict_add(travel.chunk_frame, 1);
    // The first chunk's end tick serves as the length of the whole scene.
    const int32_t end = qz::at(scene.chunks, 0).end_tick;

    const bool byte_skip = ctx.game.space_scene.skip != 0;
    // The skip byte works at any time, but the buttons only count after the first 30 base frames
    // and not near the end: a landing shuts them out for its last 30, a take-off from 528 on.
    const bool pad_skip = (pad & kSkipButtons) != 0 && travel.tick > frames_of(ctx, 30) && travel.fade == ps2::kZero &&
                          (landing ? travel.tick < strict_sub(end, frames_of(ctx, 30)) : travel.tick < frames_of(ctx, 528));
    if (byte_skip || pad_skip) {
        frame.requests.push_back({3, 0});
        if (landing) {
            // With tick equal to end, the test below fails and the landing finishes within this
            // same call.
            travel.tick = end;
        } else {
            travel.tick = frames_of(ctx, 558);
            load_space_chunk(travel, ctx, narrow<uint64_t>(travel.tick / kSpaceChunkFrames));
            // Written after the load, so the remainder stands whatever the load leaves in
            // chunk_frame.
            travel.chunk_frame = travel.tick % kSpaceChunkFrames;
            ctx.game.space_scene.skip = 0;
            travel.fade = ps2::kOne;
            // A button skip leaves through a four-step fade, starting at 1/4, and repeats the last
            // camera and draws so the picture holds meanwhile. The skip byte goes straight on with
            // the new tick.
            if (!byte_skip) {
                travel.mode = space_mode::kFading;
                travel.fade_length = 4;
                travel.fade_step = 1;
                travel.after_fade = 1;
                frame.fade = 0.25f;
                frame.camera = travel.camera;
                frame.actor_draws = travel.actor_draws;
                return;
            }
        }
    }

    if (travel.tick < end) {
        if (travel.chunk_frame >= kSpaceChunkFrames) load_space_chunk(travel, ctx, strict_add(travel.chunk, uint64_t{1}));
        const SpacePlacement at = space_placement(travel, ctx, false);
        TakeOffLandingWork work(manips, shadows, landing);
        // Actors are placed only when the camera key could be used; otherwise the frame goes out
        // without them.
        if (space_camera_from_key(travel, ctx, at, true, ctx.game.scene_mirror != 0, frame))
            place_space_actors(travel, ctx, at, &work, frame);
        return;
    }
    end_take_off_landing(travel, ctx, frame, landing);
}

}  // namespace qz::game
