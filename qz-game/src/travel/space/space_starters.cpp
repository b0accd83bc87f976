/*
 * Prepares a SpaceTravel so that space_travel_step can play a sequence from the next tick on;
 * nothing is played here. Take-offs and both forms of landing meet in start_take_off_or_landing, a
 * flight goes through select_flight_scene, and the fly-away and the weapon demonstration write
 * their state directly. Where a scene is used, it is stored in the travel first and its chunk
 * loaded after, because load_space_chunk is handed only the travel, the context and a chunk index.
 * The mode, fade_length and after_fade left behind decide which ticks come before the running
 * scene.
 */
#include "qz-game/src/travel/space/space_starters.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/travel/space/space_actors.hpp"

namespace qz::game {

namespace {

constexpr uint32_t kSceneLevelState = 6;
constexpr uint16_t kStarterHiddenFlag = 0x0001;
constexpr uint16_t kStarterSceneFlag = 0x0080;
constexpr std::array<uint64_t, 3> kTrailColours = {0x2058b03880a0c0ull, 0x2058b03880a0c0ull, 0x3080303880c080ull};
constexpr std::array<float, 5> kVariantWeights = {0.0f, 0.0f, 0.0f, 0.0f, 3.0f};

// The s(n) of the headers: n ticks scaled by the game's frame time factor. Lengths written without
// it, such as the demonstration's 4-tick fade, stay the same whatever the factor is.
int32_t starter_frames(const ServicesContext& ctx, int32_t n) {
    return ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// A denormal as the vector unit reads it: a zero of its sign.
float flushed(float v) { return std::fpclassify(v) == FP_SUBNORMAL ? std::copysign(0.0f, v) : v; }

// Finite values pass unchanged; a pattern the host reads as infinity or NaN becomes the largest
// finite float of the same sign. The sign bit is tested because comparing a NaN with zero is false
// either way.
Ps2Float finite_of_sign(Ps2Float x) {
    const float v = x.to_host();
    if (std::isfinite(v)) return x;
    return Ps2Float::from_host(std::signbit(v) ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max());
}

// Brings an angle into -pi up to but not including pi with at most one turn, which is enough for
// the sum of two angles already in that range. For example 4.0 becomes 0.8584 and then about
// -2.2832, and pi itself becomes -pi. A NaN pattern takes the first branch whatever its sign.
Ps2Float wrapped_heading(Ps2Float a) {
    if (a >= ps2::kPi || std::isnan(a.to_host())) return (a - ps2::kPi) - ps2::kPi;
    if (a < ps2::kZero - ps2::kPi) return (a + ps2::kPi) + ps2::kPi;
    return a;
}

// Splits a non-negative tick into chunk and frame: with chunks of F frames, tick 2F + 5 loads
// chunk 2 and stands at frame 5. The frame is written after the load, so it replaces whatever the
// load left there.
void load_at_tick(SpaceTravel& travel, ServicesContext& ctx, int32_t tick) {
    travel.tick = tick;
    load_space_chunk(travel, ctx, narrow<uint64_t>(tick / kSpaceChunkFrames));
    travel.chunk_frame = tick % kSpaceChunkFrames;
}

}  // namespace

// landing_from_scene is read here, so a landing's caller must set it before the call.
void start_take_off_or_landing(SpaceTravel& travel, ServicesContext& ctx, uint32_t kind,
                               std::optional<SharedScene> scene, uint64_t value) {
    travel.elapsed = -1;
    travel.hero_prop_present = 0;
    travel.pose_cache.clear();
    ctx.game.space_scene.manips_done = 0;
    travel.kind = kind;
    travel.tick = 0;
    travel.actor_slots.clear();  // the chunk and its frame: chunk 0 is loaded below
    travel.actor_draws.clear();
    travel.camera.cut = 2;
    travel.fade = ps2::kOne;
    travel.glow = ps2::kZero;
    ctx.game.space_scene.level_state = kSceneLevelState;

    hero_snapshot_set_slot0(ctx, 100, 1);
    hero_snapshot_refresh(ctx);
    ctx.game.space_scene.snapshot_hold = {1, 1};

    if (ctx.game.ship.present != 0) ctx.table[ctx.game.ship.slot].flags |= kStarterHiddenFlag;
    // Records whose state is 128 or more are passed over, whatever their class.
    for (MobyRecord& m : ctx.table.records)
        if (m.state < 128 && (m.class_id == 203 || m.class_id == 74)) m.flags |= kStarterSceneFlag;

    // Only the low 16 bits of the ship number count, read as signed: 65535 becomes -1, and a
    // take-off would then ask for stream 5.
    const int64_t v = static_cast<int16_t>(wrapping_cast<uint16_t>(ctx.game.ship.ship_number));
    const uint32_t level = ctx.game.current_level;
    const bool prop = ctx.hero.prop_flag != 0;
    const uint32_t from_scene = travel.landing_from_scene != 0 ? 1 : 0;
    const bool x = v == 1 && level == 10 && !prop;
    const bool y = v == 2 && level == 14;
    // Stream ids come in threes, ordered landing from the scene reader, other landing, take-off.
    // Ships 0 to 2 use 0 to 2, 3 to 5 and 6 to 8; ship 1 on level 10 without the prop uses 9, 10
    // and 11, and ship 2 on level 14 uses 12, 13 and 14. The exclusive or turns 13 into 12 for the
    // scene reader.
    int64_t audio = 0;
    int32_t fade_length = starter_frames(ctx, 6);
    if (kind == space_kind::kLanding) {
        audio = x ? 10 - int64_t{from_scene} : y ? (13 ^ int64_t{from_scene}) : v + (from_scene != 0 ? 0 : 3);
        if (from_scene != 0) fade_length = 0;
    } else {
        audio = x ? 11 : y ? 14 : v + 6;
    }

    travel.scene = std::move(scene);
    travel.scene_value = value;
    load_space_chunk(travel, ctx, 0);
    travel.audio_pending = 1;
    travel.audio_id = wrapping_cast<uint32_t>(audio);
    travel.fade_length = wrapping_cast<uint32_t>(fade_length);
    // A length of 0 goes straight to the starting tick, so the fading tick never divides by it
    // here.
    travel.mode = fade_length != 0 ? space_mode::kFading : space_mode::kStarting;
    // With 0 the fade leads to the starting tick, which is where the pending stream becomes a
    // request.
    travel.after_fade = 0;
    travel.fade_step = 0;
    // Published at once, so the game state shows the new kind before the next step publishes it
    // again.
    ctx.game.space_travel_kind = travel.kind;
    ctx.game.space_travel_elapsed = travel.elapsed;
}

void start_take_off(SpaceTravel& travel, ServicesContext& ctx, std::optional<SharedScene> scene, uint64_t value,
                    std::vector<SpaceRequest>& requests) {
    if (ctx.hero.health <= 0) {
        hero_snapshot_refresh(ctx);
        ctx.game.space_scene.snapshot_dead = 1;
    }
    requests.push_back({0, 0});
    requests.push_back({3, 0});
    flow_close_help(ctx.game.help_state);
    start_take_off_or_landing(travel, ctx, space_kind::kTakeOff, std::move(scene), value);
    // The stream and fade length chosen above depend on this only for a landing, so it can be
    // cleared after the call.
    travel.landing_from_scene = 0;
}

// For the same level, true does not tell whether a landing was started: without a scene the mode
// stays as it was.
bool start_fly_away_or_revisit(SpaceTravel& travel, ServicesContext& ctx, int32_t level,
                               std::optional<SharedScene> scene, uint64_t value) {
    ctx.game.space_scene.level_state = kSceneLevelState;
    travel.fade = ps2::kOne;
    travel.kind = space_kind::kTakeOff;
    travel.elapsed = -1;
    // Compares by value across signedness, so a level of -1 differs from every current level and
    // takes the fly-away branch.
    if (std::cmp_not_equal(level, ctx.game.current_level)) {
        travel.kind = space_kind::kFlyAway;
        travel.destination_level = level;
        travel.path.clear();
        travel.ship_start_position = {};
        travel.first_point_xy = {};
        travel.first_point_z = {};
        travel.first_point_bank = 0;
        travel.ship_start_rotation = {};
        travel.path_position = {};
        travel.path_speed = {};
        travel.first_segment_length = {};
        travel.camera_blend = {};
        travel.camera_blend_rate = {};
        travel.first_pitch = {};
        travel.first_yaw = {};
        travel.fly_away_prepared = 0;
        travel.hero_copy_present = 0;
        travel.escort_present = 0;
        // The fly-away passes neither a fade nor the starting tick; its first step finds
        // fly_away_prepared at 0.
        travel.mode = space_mode::kRunning;
        ctx.game.space_travel_kind = space_kind::kFlyAway;
        ctx.game.space_travel_elapsed = -1;
        travel.scene.reset();
        return false;
    }
    if (scene) {
        // Must be cleared before the shared start, which otherwise would drop the fade and choose
        // the scene reader's stream.
        travel.landing_from_scene = 0;
        start_take_off_or_landing(travel, ctx, space_kind::kLanding, std::move(scene), value);
        // Must follow the shared start, which sets the tick to 0 and loads chunk 0.
        load_at_tick(travel, ctx, starter_frames(ctx, 240));
    }
    return true;
}

bool start_landing_from_scene(SpaceTravel& travel, ServicesContext& ctx, std::optional<SharedScene> scene,
                              uint64_t value, bool allow) {
    travel.landing_from_scene = 1;
    ctx.game.space_scene.skip = 0;
    const uint32_t level = ctx.game.current_level;
    const std::vector<uint8_t>& flags = ctx.game.planet_flags;
    bool allowed = false;
    // The size test guards the read of flag 3; with three flags or fewer, level 1 is refused like
    // level 0. In both branches level 5 passes, 14 follows `allow` and 20 or more is refused.
    if (flags.size() > 3) {
        if (level == 0) allowed = false;
        else if (level == 14) allowed = allow;
        else if (level == 1) allowed = qz::at(flags, 3) != 0;
        else allowed = level <= 19;
    } else {
        if (level < 2) allowed = false;
        else if (level == 14) allowed = allow;
        else allowed = level <= 19;
    }
    // A refusal also ends whatever sequence the mode was in, since it becomes idle.
    if (!allowed || !scene) {
        ctx.game.space_scene.level_state = 0;
        travel.mode = space_mode::kIdle;
        return false;
    }
    travel.elapsed = -1;
    ctx.game.space_scene.level_state = kSceneLevelState;
    travel.fade = ps2::kOne;
    travel.kind = space_kind::kTakeOff;
    start_take_off_or_landing(travel, ctx, space_kind::kLanding, std::move(scene), value);
    return true;
}

void select_flight_scene(SpaceTravel& travel, ServicesContext& ctx) {
    const uint64_t m = std::min<uint64_t>(travel.variant, 4);
    travel.scene = m < travel.flight_scenes.size() ? qz::at(travel.flight_scenes, m) : std::nullopt;
    travel.scene_value = m;
    travel.tick = 0;
    // An entry records its chunk but not its scene, so a pose built for chunk 0 of the previous
    // scene could not be told from one for the new scene.
    travel.pose_cache.clear();
    load_space_chunk(travel, ctx, 0);  // chunk 0 at frame 0
}

int32_t start_flight(SpaceTravel& travel, ServicesContext& ctx, std::vector<std::optional<SharedScene>> scenes,
                     bool final, uint32_t destination_planet, SceneClassTable classes,
                     std::vector<SpaceRequest>& requests) {
    travel.kind = space_kind::kFlight;
    travel.elapsed = -1;
    travel.fade = ps2::kOne;
    travel.glow = ps2::kZero;
    // Takes bits 16 and 17 of the random word, giving 0 to 3: 0x00060000 gives 2. The draw is made
    // for a final flight too, so the seed advances equally in both cases.
    travel.variant = (rand_next(ctx.seed) >> 16) & 3;
    travel.flight_scenes = std::move(scenes);
    travel.scene_classes = std::move(classes);
    travel.planet_position = {Ps2Float::from_host(-370.0f), Ps2Float::from_host(-280.0f), Ps2Float::from_host(280.0f),
                              Ps2Float{}};
    travel.drift = {};
    travel.scenes_played = 0;
    travel.destination_planet = destination_planet;
    travel.variant_weight = Ps2Float::from_host(qz::at(kVariantWeights, std::min<uint64_t>(travel.variant, 4)));
    travel.arrival = 0;
    travel.final_flight = final ? 1 : 0;
    // The random draw cannot give 4, so it is set here, before select_flight_scene picks the scene
    // by variant.
    if (final) {
        travel.scenes_played = 2;
        travel.variant = 4;
    }
    ctx.game.space_scene.trail_ring = {};
    ctx.game.space_scene.trail_colours = kTrailColours;
    travel.actor_slots.clear();
    select_flight_scene(travel, ctx);
    requests.push_back({5, 0});
    const int32_t fade = starter_frames(ctx, 12);
    travel.mode = space_mode::kFading;
    // Any value other than 0 and 2 leads from the fade directly to the running scene, so a flight
    // has no starting tick.
    travel.after_fade = 3;
    travel.fade_length = wrapping_cast<uint32_t>(fade);
    travel.fade_step = 0;
    return fade;
}

void start_weapon_demo(SpaceTravel& travel, ServicesContext& ctx, std::optional<SharedScene> scene, uint64_t value,
                       const DemoPlacement& placement, uint32_t audio_id) {
    travel.kind = space_kind::kWeaponDemo;
    travel.tick = 0;
    travel.elapsed = -1;
    travel.hero_prop_present = 0;
    travel.actor_slots.clear();  // the chunk and its frame: chunk 0 is loaded below
    travel.pose_cache.clear();
    travel.actor_draws.clear();
    travel.camera.cut = 2;
    ctx.game.space_scene.manips_done = 0;
    // Starts clear where the other starts are black; the demonstration's starting tick shows this
    // value instead of full black.
    travel.fade = ps2::kZero;
    travel.glow = ps2::kZero;
    travel.demo_placement_present = 1;
    travel.demo_rotation = placement.rotation;
    travel.demo_position = placement.position;
    travel.demo_heading = placement.heading;
    travel.landing_from_scene = 0;
    travel.scene = std::move(scene);
    travel.scene_value = value;
    load_space_chunk(travel, ctx, 0);
    travel.audio_pending = 1;
    // Expected to be 10000 or more, because the starting tick subtracts 10000 from it: 10012 is
    // requested as 12.
    travel.audio_id = audio_id;
    travel.mode = space_mode::kFading;
    travel.fade_length = 4;
    travel.fade_step = 0;
    travel.after_fade = 0;
}

DemoPlacement weapon_demo_placement(ServicesContext& ctx, uint64_t moby, const std::array<Ps2Float, 3>& offset,
                                    Ps2Float angle) {
    const MobyRecord& m = ctx.table[moby];
    const auto row = [&](size_t r, size_t c) { return qz::at(m.matrix, 4 * r + c).to_host(); };
    const float ox = offset[0].to_host(), oy = offset[1].to_host(), oz = offset[2].to_host();
    // The offset is multiplied as a row vector by the moby's matrix rows, then its position is
    // added. With an identity matrix, position (10, 20, 5) and offset (2, 0, 0) this gives (12,
    // 20, 5). The grouping of the sums fixes the rounding; regrouping can change the last bits.
    float along[3];
    for (size_t c = 0; c < 3; ++c)
        along[c] = ((ox * row(0, c) + oy * row(1, c)) + oz * row(2, c)) + m.position[static_cast<int>(c)].to_host();
    const float z = flushed(along[2] + 2.0f);
    // The query starts 2.5 above the point and runs straight down to height 0.01: a point at 5 is
    // searched from 7.5. Ground higher than the start is not met.
    const Ps2Float start = ps2_add(Ps2Float::from_host(z), ps2::kHalf);
    const Ps2Float x = Ps2Float::from_host(flushed(along[0])), y = Ps2Float::from_host(flushed(along[1]));
    const Ps2Vec from{x, y, start, m.position.w};
    const Ps2Vec to{x, y, Ps2Float::from_host(0.01f), m.position.w};
    const CollisionResult hit = collision_segment_query(ctx, from, to, 2, 0, 0);
    const Ps2Float ground = hit.kind == kHitNone ? ps2::kZero : finite_of_sign(hit.point.z);

    DemoPlacement out;
    out.heading = wrapped_heading(angle + m.rotation.z);
    const Ps2Mat34 rows = euler_to_matrix(ps2::kZero, ps2::kZero, out.heading);
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 4; ++c) qz::at(out.rotation, 4 * r + c) = rows[r][static_cast<int>(c)];
    // The loops fill elements 0 to 11; 12 to 14 keep the zeros the struct starts with.
    out.rotation[15] = ps2::kOne;
    out.position = {x, y, ground, m.position.w};
    return out;
}

}  // namespace qz::game
