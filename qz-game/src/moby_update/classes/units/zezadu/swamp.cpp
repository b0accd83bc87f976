/*
 * Runs a swamp creature that behaves by water depth: it swims, hunts and swallows the hero in deep
 * water, wades and bites in middling water, and rests in the shallows. A tick senses first
 * (target, hits, countdown, hunting, depth), then hands a SwampSense to the state machine, which
 * moves the creature and may change its state. The state number lives in the moby record, the
 * depth class in its scene_state, and velocity, countdown, headings and swallow progress in its
 * pvars. A change of depth is applied after a state's own work and so overrides the state it
 * chose.
 */
#include "qz-game/src/moby_update/classes/units/zezadu/swamp.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/water_fx.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/type45.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/water/ripple/ripple.hpp"

namespace qz::game {

namespace {

namespace ch = creature_host;
namespace swp = swamp_pv;
using ch::pvar_f32;
using ch::pvar_i32;
using ch::set_pvar_f32;

constexpr float kSwampPi = 3.14159265f;
constexpr float kSwampTwoPi = 6.28318531f;
constexpr float kSwampSweep = 0.34906584f;  // 20 degrees
constexpr int32_t kSwampSweepProbes = 3600;
// How far ahead of the creature a direction has to be free before it is taken.
constexpr float kSwampLook = 5.2f;

// The water height is the z of another moby named by index in the pvars. An index outside the
// table gives 0, which the depth test then treats as a real height.
float swamp_surface(const ServicesContext& ctx, uint64_t moby) {
    const int32_t s = pvar_i32(ctx.table, moby, swp::kSurface);
    if (s < 0 || static_cast<uint64_t>(s) >= ctx.table.size()) return 0.0f;
    return ch::f(ctx.table[static_cast<uint64_t>(s)].position.z);
}

// Gives null for a home number of -1 or when no level record is loaded. The callers test for it:
// one falls back to the origin, the other reports that the creature is not at home.
const formats::LevelShape* swamp_home_box(const ServicesContext& ctx, uint64_t moby) {
    const int32_t n = pvar_i32(ctx.table, moby, swp::kHomeCuboid);
    if (n == -1 || ctx.game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
}

bool swamp_in_box(const Ps2Vec& p) {
    const ch::Vec4 v = ch::vec(p);
    // Written as a negated range test so that a coordinate that is not a number counts as outside.
    // The tick despawns a creature that fails it.
    for (size_t k = 0; k < 3; ++k)
        if (!(v[k] >= 2.0f && v[k] <= 1021.0f)) return false;
    return true;
}

// The sequence and state a change of depth class asks for, by old * 3 + new.
constexpr std::array<uint8_t, 9> kSwampChangeSequence = {255, 3, 8, 0, 255, 8, 10, 10, 255};
// 255 means no change and fills the diagonal. Going from class 0 to 1 reads entry 1, sequence 3
// and state 7, the pair swamp_settle_state gives the middling class. Both tables have to be kept
// in step, as one index reads them.
constexpr std::array<uint8_t, 9> kSwampChangeState = {255, 7, 16, 1, 255, 16, 17, 17, 255};

// The death's burst: no blast, three sparks and fires, five embers, one
// piece of debris.
constexpr ExplosionRecord kSwampDeathBlast{0.0f, 0.0f, 2.0f, 1.0f, 4.0f, 1.0f, 7.0f, 3, 3, 5, 1, -1, 0};

// The velocity scaled in all four lanes.
void swamp_velocity_scaled(ServicesContext& ctx, uint64_t moby, float factor) {
    ch::Vec4 v = ch::pvar_vec(ctx.table, moby, swp::kVelocity);
    for (float& lane : v) lane = lane * factor;
    ch::set_pvar_vec(ctx.table, moby, swp::kVelocity, v);
}

// A countdown draw n + k.
void swamp_countdown_draw(ServicesContext& ctx, uint64_t moby, uint32_t n, int32_t k) {
    const uint32_t r = rand_next(ctx.seed);
    // Masking off the top bit keeps the number non-negative, so the result runs from k to k + n -
    // 1. With n 120 and k 60 that is 60 to 179.
    pvar_write_u32(ctx.table, moby, swp::kCountdown, wrapping_cast<uint32_t>(static_cast<int32_t>((r & 0x7fffffffu) % n) + k));
}

}  // namespace

// Measures the ground under the creature and, besides returning the class, stores the ground
// height and the wanted swimming height. The splash and the swim step later in the tick read those
// values, so this has to run before them.
uint8_t swamp_depth_class(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const ch::Vec4 p = ch::vec(t[moby].position);
    // The ray starts half a unit above the creature, so ground level with its position is still
    // met, and ends just above height 0. No hit counts as ground at 0.
    const CollisionResult r =
        collision_segment_query(ctx, ch::point(p[0], p[1], p[2] + 0.5f, p[3]), ch::point(p[0], p[1], 0.01f, p[3]), 34, 0, 0);
    const float ground = r.kind == kHitNone ? 0.0f : ch::f(r.point.z);
    set_pvar_f32(t, moby, swp::kGround, ground);
    const float surface = swamp_surface(ctx, moby);
    // The wanted height is halfway between ground and surface. With the surface at 10 and the
    // ground at 9.4 it is 9.7, and the depth of 0.6 is middling.
    set_pvar_f32(t, moby, swp::kWantedHeight, ground + 0.5f * (surface - ground));
    const float depth = surface - ground;
    if (depth < 0.41f) return swamp_depth::kShallow;
    if (depth <= 0.68f) return swamp_depth::kMiddling;
    return swamp_depth::kDeep;
}

// Sets the horizontal velocity along the current heading, not the wanted one; turning is left to
// the caller. The angle between the two decides the speed: below align it grows, above slow_angle
// it shrinks, in between it is kept. Returns whether the heading is within align.
bool swamp_set_move_vector(ServicesContext& ctx, uint64_t moby, float wanted, float align, float accel,
                           float slow_angle, float decel, float max_speed, float min_speed) {
    MobyArray& t = ctx.table;
    const float heading = ch::f(t[moby].rotation.z);
    float d = ch::abs_by_compare(heading - wanted);
    // Takes the shorter way round: headings of 3 and -3 differ by 6, which becomes 0.283. This
    // relies on both angles lying within one turn of each other.
    if (d >= kSwampPi) d = kSwampTwoPi - d;
    ch::Vec4 v = ch::pvar_vec(t, moby, swp::kVelocity);
    float speed = host::sqrt_f32(v[0] * v[0] + v[1] * v[1]);
    if (d < align) speed += accel;
    else if (d > slow_angle) speed -= decel;
    // The lower bound applies even when slowing down, so a creature facing the wrong way still
    // creeps forward. The vertical speed in lane 2 is left alone.
    speed = speed < min_speed ? min_speed : (speed > max_speed ? max_speed : speed);
    v[0] = host::cos_f32(heading) * speed;
    v[1] = host::sin_f32(heading) * speed;
    ch::set_pvar_vec(t, moby, swp::kVelocity, v);
    return d < align;
}

// A direction is free if the point ahead lies in the roaming region, the line to it is clear and
// there is room for a radius of 1.5 around it. An invalid region makes every direction fail, which
// sends swamp_choose_heading to the home point.
bool swamp_probe_direction(ServicesContext& ctx, uint64_t moby, float angle) {
    const int32_t region = pvar_i32(ctx.table, moby, swp::kRoam);
    if (!region_index_valid(ctx.game, region)) return false;
    const Ps2Vec from = ctx.table[moby].position;
    const ch::Vec4 p = ch::vec(from);
    const float x = p[0] + host::cos_f32(angle) * kSwampLook, y = p[1] + host::sin_f32(angle) * kSwampLook;
    if (!region_contains(ctx, static_cast<uint64_t>(region), x, y)) return false;
    const Ps2Vec ahead{ch::w(x), ch::w(y), from.z, from.w};
    if (collision_segment_query(ctx, from, ahead, 36, 1, moby).kind != kHitNone) return false;
    // The line can pass close beside an obstacle, so the end point gets its own test with the
    // wider radius.
    return collision_probe_ctx(ctx, ahead, ch::w(1.5f), 36, 1, moby).kind == kHitNone;
}

void swamp_choose_heading(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    // While the countdown runs the creature roams; once it reaches zero this block is skipped and
    // the heading leads home.
    if (pvar_read_u32(t, moby, swp::kCountdown) != 0) {
        float h = ch::f(t[moby].rotation.z);
        // If the way ahead is free the wanted heading stays as it was, even where it differs from
        // the current one.
        if (swamp_probe_direction(ctx, moby, h)) return;
        const float step = pvar_f32(t, moby, swp::kSweep);
        // A step of 0 or not finite never sums to a full turn: no direction.
        // Nor does one too small to add to the sum, and one below a tenth
        // of a degree would take more probes than a tick can afford: the
        // search ends after kSwampSweepProbes steps or once the sum stops
        // growing.
        if (step != 0.0f && std::isfinite(step)) {
            float swept = 0.0f;
            int32_t probes = 0;
            do {
                // The search steps round from the current heading in one direction, given by the
                // sign of the sweep, and takes the first free heading.
                h = host::one_turn_wrap(h + step);
                const float grown = swept + ch::abs_by_compare(step);
                if (grown == swept) break;
                swept = grown;
                if (swamp_probe_direction(ctx, moby, h)) {
                    set_pvar_f32(t, moby, swp::kWantedHeading, h);
                    return;
                }
            } while (swept < kSwampTwoPi && ++probes < kSwampSweepProbes);
        }
    }
    // Reached when the countdown is over or no direction was free. The path home is not probed.
    const ch::Vec4 home = ch::pvar_vec(t, moby, swp::kHome), p = ch::vec(t[moby].position);
    set_pvar_f32(t, moby, swp::kWantedHeading, creature_angle_to(p[0], p[1], home[0], home[1]));
}

// Eases the pitch toward the target with a speed kept in the pvars between ticks. The speed gains
// up to rate per tick, loses the damping share of itself and is limited twice: by limit, and by
// the angle still to go.
void swamp_tilt_toward(ServicesContext& ctx, uint64_t moby, float target, float rate, float damping, float limit) {
    MobyArray& t = ctx.table;
    const float pitch = ch::f(t[moby].rotation.x);
    const float diff = host::one_turn_wrap(target - pitch);
    // The push is proportional within about 9 degrees (0.15707964) of the target and full beyond.
    // A difference of 0.5 gives 1, one of 0.0785 about 0.5.
    float m = diff / 0.15707964f;
    m = m < -1.0f ? -1.0f : (m > 1.0f ? 1.0f : m);
    const float prev = pvar_f32(t, moby, swp::kTiltSpeed);
    float w = rate * m - damping * prev + prev;
    w = w < -limit ? -limit : (w > limit ? limit : w);
    // Keeps the step from passing the target. At the target the bound is 0, so the stored speed is
    // cleared as well.
    const float bound = ch::abs_by_compare(diff);
    w = w < -bound ? -bound : (w > bound ? bound : w);
    t[moby].rotation.x = ch::w(host::one_turn_wrap(pitch + w));
    set_pvar_f32(t, moby, swp::kTiltSpeed, w);
}

// Does nothing until the countdown has run out. Then it picks a random heading and a new countdown
// of 300 to 499 ticks, so the wander has time to use that heading before it is sent home.
void swamp_start_wander(ServicesContext& ctx, uint64_t moby, bool expired) {
    if (!expired) return;
    moby_play_anim_if_new(ctx, moby, 1, 0, ch::scaled_frames(ctx, 10));
    swamp_countdown_draw(ctx, moby, 200, 300);
    pvar_write_f32(ctx.table, moby, swp::kWantedHeading, ps2_rand_angle(ctx.seed));
    ctx.table[moby].state = 2;
}

void swamp_brake(ServicesContext& ctx, uint64_t moby) { swamp_velocity_scaled(ctx, moby, 0.9f); }

// Fills the motion block and then starts the jump from it, so the writes have to come before the
// call at the end. A death uses it with strong false, which gives the lower and shorter set of
// values.
void swamp_knockback_setup(ServicesContext& ctx, uint64_t moby, const std::array<float, 4>& hit, bool strong) {
    MobyArray& t = ctx.table;
    float launch = 0.15f, rise = 0.116666675f;
    // The exact value in the fourth lane marks a hit whose direction also carries its force. A hit
    // of (3, 4, 2) then launches at 0.15 * 5 = 0.75 and rises at about 0.233; other hits use the
    // fixed speeds.
    if (hit[3] == 5627.925f) {
        launch = launch * host::sqrt_f32(hit[0] * hit[0] + hit[1] * hit[1]);
        rise = rise * hit[2];
    }
    set_pvar_f32(t, moby, 128, 0.008166668f);
    set_pvar_f32(t, moby, 132, 0.0005f);
    set_pvar_f32(t, moby, 136, launch);
    set_pvar_f32(t, moby, 140, rise);
    pvar_write_u32(t, moby, 144, strong ? 1433u : 1024u);
    pvar_write_u32(t, moby, 148, 13u);
    set_pvar_f32(t, moby, 152, strong ? 1.4f : 1.0f);
    set_pvar_f32(t, moby, 160, 0.24f);
    set_pvar_f32(t, moby, 164, 0.5f);
    set_pvar_f32(t, moby, 168, 0.65f);
    pvar_write_u8(t, moby, 173, 0);
    set_pvar_f32(t, moby, 184, 0.2f);
    set_pvar_f32(t, moby, 188, 0.01f);
    set_pvar_f32(t, moby, 192, strong ? 8.0f : 3.0f);
    set_pvar_f32(t, moby, 196, strong ? 19.0f : 9.0f);
    creature_jump_start(ctx, moby, 112, creature_angle_of(hit[0], hit[1]), strong ? 6 : 12, 1, 0);
}

// Puts the creature into the resting state of its current depth class. Knockback, stun and the two
// crossings of the shallows end here, so they pick up a change of depth that happened meanwhile.
void swamp_settle_state(ServicesContext& ctx, uint64_t moby) {
    MobyRecord& m = ctx.table[moby];
    uint8_t sequence = 0, state = 0;
    switch (m.scene_state) {
        case swamp_depth::kDeep: sequence = 0, state = 1; break;
        case swamp_depth::kMiddling: sequence = 3, state = 7; break;
        case swamp_depth::kShallow: sequence = 9, state = 15; break;
        // A scene_state outside the three classes leaves sequence and state untouched.
        default: return;
    }
    moby_play_anim_if_new(ctx, moby, sequence, 0, ch::scaled_frames(ctx, 10));
    ctx.table[moby].state = state;
}

bool swamp_in_home_cuboid(const ServicesContext& ctx, uint64_t moby) {
    const formats::LevelShape* box = swamp_home_box(ctx, moby);
    if (box == nullptr) return false;
    const ch::Vec4 p = ch::vec(ctx.table[moby].position);
    // In the shape's own space the cuboid reaches from -1 to 1 on each axis, so a turned or
    // stretched box needs no special case.
    const std::array<float, 3> q = formats::point_to_shape_space(*box, {p[0], p[1], p[2]});
    return ch::abs_f(q[0]) <= 1.0f && ch::abs_f(q[1]) <= 1.0f && ch::abs_f(q[2]) <= 1.0f;
}

void swamp_region_edge_lengths(GameState& game, int32_t n) {
    if (!region_index_valid(game, n)) return;
    // Safe to index because of the validity test above, and an empty region skips the loop. Each w
    // gets the distance to the next point, with the last one closing the ring.
    PathPoints& points = game.path_table[static_cast<size_t>(n)];
    for (size_t i = 0; i < points.size(); ++i) {
        const ch::Vec4 a = ch::vec(points[i]), b = ch::vec(points[(i + 1) % points.size()]);
        const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
        points[i].w = ch::w(host::sqrt_f32(dx * dx + dy * dy + dz * dz));
    }
}

// Checks the links the other functions need, then fills in the pvars. Without both regions, a
// surface and a home cuboid the creature is removed. The tick returns right after it, so hits,
// sensing and states start on the next tick.
void swamp_setup(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const int32_t roam = pvar_i32(t, moby, swp::kRoam), hunt = pvar_i32(t, moby, swp::kHunt);
    if (!region_index_valid(ctx.game, roam) || !region_index_valid(ctx.game, hunt) ||
        pvar_i32(t, moby, swp::kSurface) == -1 || pvar_i32(t, moby, swp::kHomeCuboid) == -1) {
        despawn_moby(ctx, moby);
        return;
    }
    swamp_region_edge_lengths(ctx.game, roam);
    swamp_region_edge_lengths(ctx.game, hunt);
    // Has to come before swamp_settle_state, which picks the first state from scene_state.
    t[moby].scene_state = swamp_depth_class(ctx, moby);
    Ps2Vec home = ch::point(0, 0, 0, 1);
    if (const formats::LevelShape* box = swamp_home_box(ctx, moby)) {
        const std::array<float, 3> c = formats::shape_centre(*box);
        home = ch::point(c[0], c[1], c[2], 1);
    }
    pvar_write_vec4(t, moby, swp::kHome, home);
    pvar_write_vec4(t, moby, swp::kStart, t[moby].position);
    swamp_settle_state(ctx, moby);
    // A countdown of 0 to 119 ticks, so creatures placed together do not start wandering at the
    // same moment.
    swamp_countdown_draw(ctx, moby, 120, 0);
    const uint32_t r2 = rand_next(ctx.seed);
    // One random bit decides for the creature's life whether it searches for a free heading to the
    // left or to the right.
    set_pvar_f32(t, moby, swp::kSweep, (r2 & 1u) != 0 ? kSwampSweep : -kSwampSweep);
    set_pvar_f32(t, moby, swp::kSwallow, 0.0f);
    pvar_write_u8(t, moby, 41, 1);
    if (!swamp_in_box(t[moby].position)) despawn_moby(ctx, moby);
}

namespace {

// X, with T made the hero (or none) while the creature hunts by the hero.
void swamp_hunt_test(ServicesContext& ctx, uint64_t moby, SwampSense& sense) {
    MobyArray& t = ctx.table;
    const int32_t hunt = pvar_i32(t, moby, swp::kHunt);
    // An invalid hunting region contains nothing, so the creature then does not hunt at all.
    const auto in_hunt = [&](const Ps2Vec& p) {
        return region_index_valid(ctx.game, hunt) && region_contains(ctx, static_cast<uint64_t>(hunt), ch::f(p.x), ch::f(p.y));
    };
    // In the states below 7, and for a roaming region numbered 0, the target already found is
    // replaced by the hero. In the other states it is kept, and hunting depends on where that
    // target stands.
    if (pvar_i32(t, moby, swp::kRoam) == 0 || t[moby].state < 7) {
        const HeroRecord& hero = ctx.hero;
        sense.hunting = in_hunt(hero.position);
        const ch::Vec4 me = ch::vec(t[moby].position), h = ch::vec(hero.position);
        const float dx = h[0] - me[0], dy = h[1] - me[1];
        TargetPick& p = sense.target;
        // The hero becomes the target within 30 on the ground, whatever the region says: hunting
        // and having a target are separate answers, and the states test both.
        if (host::sqrt_f32(dx * dx + dy * dy) < 30.0f) {
            const auto clean = [](const Ps2Vec& v) {
                const ch::Vec4 a = ch::vec(v);
                return ch::point(ch::finite_or_limit(a[0]), ch::finite_or_limit(a[1]), ch::finite_or_limit(a[2]),
                                 ch::finite_or_limit(a[3]));
            };
            p.found = ctx.hero_found ? 1 : 0;
            p.index = ctx.hero_slot;
            p.position = hero.position;
            p.rotation = hero.rotation;
            p.aim_point = clean(hero.head_point);
            p.aim_point_alt = clean(hero.look_point);
            p.mode = target_mode::kHero;
        } else {
            // The index survives the reset. Its found field is back at its default, and the states
            // test that or hero_target before they trust the index.
            const uint64_t index = p.index;
            p = TargetPick{};
            p.index = index;
            p.mode = target_mode::kNone;
        }
    } else {
        sense.hunting = in_hunt(sense.target.position);
    }
    // Worked out last, since both branches above may have changed the target.
    sense.hero_target = sense.target.found != 0 && ctx.hero_found && sense.target.index == ctx.hero_slot;
}

}  // namespace

// Turns the hit reaction into a state, then applies damage, which can override that state: a hit
// that both knocks back and kills ends in kDying. The tick skips this function for a dying
// creature, so a death is not started twice.
void swamp_take_hit(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    HitReaction r;
    creature_hit_react(r, ctx, moby, creature_hit_record(ctx, moby), swp::kHealth, 0, 4);
    // In deep water hits are ignored.
    if (t[moby].scene_state != swamp_depth::kDeep) {
        // The hit's direction (zero in the record of no hit).
        const std::array<float, 4> hit = ch::vec(r.record.direction);
        const uint32_t code = r.step;
        // Clearing the health here makes the comparison with the damage below succeed for a
        // response above 1, so these two codes kill whatever health was left.
        if (code == 1 || code == 2) set_pvar_f32(t, moby, swp::kHealth, 0.0f);
        if (code == 9 || code == 10) {
            moby_play_anim_if_new(ctx, moby, 4, 4, ch::scaled_frames(ctx, 4));
            t[moby].state = swamp_state::kStunned;
        } else if (code >= 3 && code <= 8) {
            swamp_knockback_setup(ctx, moby, hit, true);
            t[moby].state = swamp_state::kKnockedBack;
        }
        if (wrapping_cast<int32_t>(r.response) > 1) {
            const float health = pvar_f32(t, moby, swp::kHealth), damage = ch::f(r.damage);
            // Health equal to the damage is already death: 4 health against 4 damage dies, against
            // 3 it is left with 1.
            if (health <= damage) {
                set_pvar_f32(t, moby, swp::kHealth, 0.0f);
                t[moby].flags = static_cast<uint16_t>(t[moby].flags & ~moby_flag::kCollected);
                swamp_knockback_setup(ctx, moby, hit, false);
                moby_on_destroyed(ctx, moby, 0, -1);
                // The flash value is set before the flash starts, 120 for a death and 250 for a
                // hit that is survived.
                pvar_write_u8(t, moby, swp::kFlashValue, 120);
                creature_flash_start(ctx, moby, swp::kFlash);
                t[moby].state = swamp_state::kDying;
            } else {
                set_pvar_f32(t, moby, swp::kHealth, health - damage);
                pvar_write_u8(t, moby, swp::kFlashValue, 250);
                pvar_write_u16(t, moby, swp::kAfterHit, wrapping_cast<uint16_t>(ch::scaled_frames(ctx, 60)));
                creature_flash_start(ctx, moby, swp::kFlash);
            }
        }
    }
    // Done even for hits ignored in deep water, so a hit is not handled again on the next tick.
    t[moby].damage_slot = 255;
}

// Makes ripples and puffs where joint 0 touches the water. The probe needs a hit whose surface
// word has none of the masked bits, else nothing is drawn from the seed either.
void swamp_splash(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const HostVec4 j = moby_joint_world(ctx, moby, 0);
    const CollisionResult hit = collision_probe_ctx(ctx, ch::point(j[0], j[1], j[2], j[3]), ch::w(0.8f), 1, 1, moby);
    if (hit.kind == kHitNone || (hit.surface_word & 0x8000001fu) != 0) return;
    const ch::Vec4 p = ch::vec(t[moby].position), at = ch::vec(hit.point);
    const float surface = swamp_surface(ctx, moby), ground = pvar_f32(t, moby, swp::kGround);
    // The ripple's strength is half the water depth or the height between body and joint,
    // whichever is less. It is negative while the creature moves down and doubled while it is
    // thrown or dying.
    float s = std::min(0.5f * (surface - ground), ch::abs_f(p[2] - j[2]));
    if (pvar_f32(t, moby, swp::kVelocity + 8) < 0.0f) s = -s;
    if (t[moby].state == swamp_state::kKnockedBack || t[moby].state == swamp_state::kDying) s = s * 2.0f;
    // The ripple, on the creature's own tick of 45.
    if (static_cast<int64_t>(t[moby].spawn_id) == static_cast<int64_t>(ctx.frame % 45)) {
        const uint32_t r = rand_next(ctx.seed);
        // One random bit halves the number of ripples. The draw is made even when the level has no
        // water bodies.
        if ((r & 0x10000u) == 0 && ctx.game.water_state.water_bodies) {
            const float dx = at[0] - p[0], dy = at[1] - p[1];
            const float d = host::sqrt_f32(dx * dx + dy * dy);
            WaterBodies& bodies = *ctx.game.water_state.water_bodies;
            // The size is twice the distance between creature and contact, with 1 as the least.
            // The two cases meet at a distance of 0.5.
            water_bodies_hit(bodies, ch::w(p[0]), ch::w(p[1]), ch::w(d <= 0.5f ? 1.0f : 2.0f * d), ch::w(s), 0,
                             bodies.bodies.size(), true);
        }
    }
    // The splash puff, every 20 to 27 ticks.
    const uint32_t period = (rand_next(ctx.seed) & 7u) + 20u;
    if (ctx.frame % period != 0) return;
    const float scale = ch::f(ps2_rand_float(ctx.seed, ch::w(1.5f), ch::w(2.4f)));
    const float dx = ch::f(ps2_rand_float(ctx.seed, ch::w(-0.15f), ch::w(0.15f)));
    const float dy = ch::f(ps2_rand_float(ctx.seed, ch::w(-0.15f), ch::w(0.15f)));
    const float height = water_surface_height(ctx, at[0], at[1], at[2]);
    // Counted before the test for a particle system, so the count does not depend on there being
    // one.
    particle_type_count(ctx.game, 45);
    if (ctx.particles == nullptr) return;
    if (!particle_type45_spawn(*ctx.particles, ctx.seed, ch::w(scale), ch::w(5250.0f),
                               ch::point(j[0] + dx, j[1] + dy, height, j[3]), 0, kParticleRandomGrey)
             .first)
        particle_spawn_failed(ctx.game);
}

void swamp_pin_hero(ServicesContext& ctx, uint64_t moby) {
    // Progress reaches 1 when the swallowing is complete, and from then on the hero is posed at
    // the creature's position on each tick. Setting the progress back to 0 is what lets go of him.
    if (!(pvar_f32(ctx.table, moby, swp::kSwallow) >= 1.0f)) return;
    const Ps2Vec& p = ctx.table[moby].position;
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.posed = 1;
    s.pose_position = {p.x, p.y, p.z};
    s.pose_heading[0] = ch::w(ch::finite_or_limit(ch::f(ctx.hero.rotation.z)));
    // The placement word holds the bits of a float, so it is reinterpreted and not converted.
    s.pose_heading[1] = ch::w(ch::finite_or_limit(std::bit_cast<float>(ctx.hero.placement_word)));
}

// One tick of the creature. The order matters: the target is found before the hunt test may
// replace it, hits may change the state before sensing looks at it, and the depth class is
// refreshed before the splash and the states use its ground and wanted heights.
void zezadu_swamp_tick(ServicesContext& ctx, uint64_t moby, SwampStates& states) {
    MobyArray& t = ctx.table;
    pvar_extend(t, moby, kSwampCreatureBlock);
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.2f, moby, 0, moby, swp::kHeadManip);
    if (t[moby].state == swamp_state::kStart) return swamp_setup(ctx, moby);
    SwampSense sense;
    creature_find_target(sense.target, ctx, moby, 30.0f, {}, 0, 0);
    if (t[moby].state != swamp_state::kDying) swamp_take_hit(ctx, moby);
    creature_flash_tick(ctx, moby, swp::kFlash);
    const uint32_t countdown = pvar_read_u32(t, moby, swp::kCountdown);
    // Stops at zero instead of wrapping. The expired flag is read after the step, so a countdown
    // of 1 already counts as expired in this tick.
    if (countdown != 0) pvar_write_u32(t, moby, swp::kCountdown, countdown - 1);
    sense.expired = pvar_read_u32(t, moby, swp::kCountdown) == 0;
    swamp_hunt_test(ctx, moby, sense);
    const uint8_t was = t[moby].scene_state, now = swamp_depth_class(ctx, moby);
    t[moby].scene_state = now;
    // The old class comes from the record and is checked before it is used as an index; the new
    // one is one of three. From 2 to 0 the index is 6, which asks for sequence 10 and state 17.
    if (was < 3 && now != was) {
        const size_t k = size_t{was} * 3 + now;
        sense.pending_sequence = kSwampChangeSequence[k];
        sense.pending_state = kSwampChangeState[k];
    }
    swamp_splash(ctx, moby);
    // Runs before the states, so the hero is posed where the creature stood before this tick's
    // move.
    swamp_pin_hero(ctx, moby);
    states.run(ctx, moby, sense);
    // A state may have despawned the creature, so the position check must not despawn it again.
    if (t[moby].state >= moby_state::kRemovedStatic) return;
    if (!swamp_in_box(t[moby].position)) despawn_moby(ctx, moby);
}

// Called after a state's own work, so a change of depth wins over the state just chosen there.
// States that do not call it let the request lapse, as the new class is already stored.
void swamp_pending_change(ServicesContext& ctx, uint64_t moby, const SwampSense& sense) {
    if (sense.pending_state == 255) return;
    moby_play_anim_if_new(ctx, moby, sense.pending_sequence, 0, ch::scaled_frames(ctx, 6));
    ctx.table[moby].state = sense.pending_state;
}

void swamp_shallow_fall(ServicesContext& ctx, uint64_t moby) {
    swamp_velocity_scaled(ctx, moby, 0.95f);
    ch::Vec4 v = ch::pvar_vec(ctx.table, moby, swp::kVelocity);
    v[2] = v[2] - 0.16333334f;
    moby_move_collide(ctx, moby, 1.0f, 1.0f, 0.0f, v, 16);
    // Stores the vector that was handed to the move, whereas swamp_vertical_fall passes a copy and
    // keeps its own.
    ch::set_pvar_vec(ctx.table, moby, swp::kVelocity, v);
}

void swamp_vertical_fall(ServicesContext& ctx, uint64_t moby) {
    ch::Vec4 v = ch::pvar_vec(ctx.table, moby, swp::kVelocity);
    v[2] = v[2] - 0.16333334f;
    ch::Vec4 moved = v;
    const uint32_t r = moby_move_collide(ctx, moby, 1.0f, 1.0f, 0.0f, moved, 16);
    // A corrected move met something, so half the speed is dropped in all lanes. Without that the
    // stored fall speed would keep building up against the ground.
    if ((r & move_bits::kCorrected) != 0)
        for (float& lane : v) lane = lane * 0.5f;
    ch::set_pvar_vec(ctx.table, moby, swp::kVelocity, v);
}

// Steers the vertical speed toward the wanted height while the horizontal speed stays as
// swamp_set_move_vector left it, then moves with collision. The caller has to set the velocity
// first.
void swamp_swim_step(ServicesContext& ctx, uint64_t moby, float accel, float brake, float max_speed) {
    MobyArray& t = ctx.table;
    ch::Vec4 v = ch::pvar_vec(t, moby, swp::kVelocity);
    float z = ch::f(t[moby].position.z);
    // Less than 0.3 below the surface, or above it, the creature is also pulled down, which keeps
    // it from swimming out of the water.
    if (z > swamp_surface(ctx, moby) - 0.3f) v[2] = v[2] + -0.16333334f;
    // Only the new vertical speed is kept; the height itself is not moved.
    seek_with_braking(pvar_f32(t, moby, swp::kWantedHeight), accel, brake, max_speed, z, v[2]);
    ch::Vec4 moved = v;
    const uint32_t r = moby_move_collide(ctx, moby, 1.0f, 1.0f, 0.0f, moved, 16);
    if ((r & move_bits::kCorrected) != 0)
        for (float& lane : v) lane = lane * 0.5f;
    ch::set_pvar_vec(t, moby, swp::kVelocity, v);
}

// Lets one member of a group hunt at a time: resting and wandering creatures ask here before
// closing in. A group number of 128 or more counts as no group, so such a creature is not held
// back.
bool swamp_mate_attacking(const ServicesContext& ctx, uint64_t moby) {
    const uint8_t group = ctx.table[moby].group;
    if (group >= 128) return false;
    for (uint64_t mate : group_members_filtered(ctx, group, group_filter::kAlive)) {
        if (mate == moby || mate >= ctx.table.size()) continue;
        const uint8_t s = ctx.table[mate].state;
        if (s == swamp_state::kClosingIn || s == swamp_state::kSwallowing || s == swamp_state::kSwallowed) return true;
    }
    return false;
}

bool swamp_hero_at_mouth(ServicesContext& ctx, uint64_t moby) {
    const HostVec4 j = moby_joint_world(ctx, moby, 0);
    const CollisionResult hit = collision_probe_ctx(ctx, ch::point(j[0], j[1], j[2], j[3]), ch::w(1.5f), 33, 1, moby);
    // The nearest thing touched has to be the hero himself; a wall or another moby in the probe's
    // result means no contact.
    return hit.kind == kHitMoby && ctx.hero_found && hit.moby_index == ctx.hero_slot;
}

namespace {

// Three sets of turning acceleration, damping and top speed, used alike for heading and pitch. The
// lunge has the fastest turn and is used with a damping of 0.
constexpr float kSwampDeepTurn = 0.00048481373f, kSwampDeepDamp = 0.0012605158f, kSwampDeepTop = 0.029088823f;
constexpr float kSwampLungeTurn = 0.003490659f, kSwampLungeTop = 0.20943953f;
constexpr float kSwampHeldTurn = 0.00043633237f, kSwampHeldDamp = 0.00087266474f, kSwampHeldTop = 0.052359883f;

// The swim of a resting or wandering creature.
void swamp_deep_swim(ServicesContext& ctx, uint64_t moby) {
    swamp_swim_step(ctx, moby, 0.0041666673f, 0.013888891f, 0.13333334f);
}

// The cruising move along the wanted heading; whether it is aligned.
bool swamp_deep_cruise(ServicesContext& ctx, uint64_t moby) {
    // The creature speeds up within 12 degrees of the wanted heading and slows beyond 30, with a
    // speed between 0.05 and 0.1167 per tick.
    return swamp_set_move_vector(ctx, moby, pvar_f32(ctx.table, moby, swp::kWantedHeading), 0.20943952f, 0.0016666669f,
                                 0.5235988f, 0.0011111113f, 0.116666675f, 0.050000004f);
}

// Back to the deep water's rest: sequence 0, a countdown of 60..179.
void swamp_deep_rest(ServicesContext& ctx, uint64_t moby) {
    moby_play_anim(ctx, moby, 0, 0, ch::scaled_frames(ctx, 10));
    swamp_countdown_draw(ctx, moby, 120, 60);
    ctx.table[moby].state = swamp_state::kDeepRest;
}

void swamp_deep_to_state(ServicesContext& ctx, uint64_t moby, uint8_t sequence, uint8_t state) {
    moby_play_anim(ctx, moby, sequence, 0, ch::scaled_frames(ctx, 10));
    ctx.table[moby].state = state;
}

// The lunge at the hero begins where the creature is now, from no progress.
void swamp_lunge_start(ServicesContext& ctx, uint64_t moby, uint32_t start_mode) {
    MobyArray& t = ctx.table;
    moby_play_anim(ctx, moby, 2, start_mode, ch::scaled_frames(ctx, 2));
    t[moby].kept_in_grid = 0;
    t[moby].state = swamp_state::kSwallowing;
    // The swallowing state moves from the stored point by this progress, so both have to be set
    // together; an old progress of 1 would put the creature on the hero at once.
    set_pvar_f32(t, moby, swp::kSwallow, 0.0f);
    pvar_write_vec4(t, moby, swp::kLunge, t[moby].position);
}

// Drifts to a stop and waits for the countdown or for the hero. The checks run from weak to
// strong, so touching the hero with the mouth starts the lunge even if closing in was chosen just
// before.
void swamp_state_deep_rest(ServicesContext& ctx, uint64_t moby, const SwampSense& sense) {
    if (moby_anim_flag1(ctx.table, moby) != 0) moby_play_anim_if_new(ctx, moby, 0, 0, ch::scaled_frames(ctx, 10));
    if (sense.hunting && sense.target.found == 0) {
        swamp_start_wander(ctx, moby, sense.expired);
    } else {
        if (sense.hunting && sense.hero_target && !swamp_mate_attacking(ctx, moby))
            swamp_deep_to_state(ctx, moby, 1, swamp_state::kClosingIn);
        if (sense.hero_target && swamp_hero_at_mouth(ctx, moby)) swamp_lunge_start(ctx, moby, 0);
        else swamp_start_wander(ctx, moby, sense.expired);
    }
    swamp_velocity_scaled(ctx, moby, 0.95f);
    swamp_deep_swim(ctx, moby);
}

void swamp_state_deep_wander(ServicesContext& ctx, uint64_t moby, const SwampSense& sense) {
    MobyArray& t = ctx.table;
    if (moby_anim_flag1(t, moby) != 0) moby_play_anim_if_new(ctx, moby, 1, 0, ch::scaled_frames(ctx, 10));
    if (sense.hunting && sense.hero_target) {
        if (!swamp_mate_attacking(ctx, moby)) swamp_deep_to_state(ctx, moby, 1, swamp_state::kClosingIn);
    } else {
        moby_turn_damped(ctx, moby, pvar_f32(t, moby, swp::kWantedHeading), kSwampDeepTurn, kSwampDeepDamp,
                         kSwampDeepTop, swp::kTurnSpeed);
        swamp_tilt_toward(ctx, moby, 0.0f, kSwampDeepTurn, kSwampDeepDamp, kSwampDeepTop);
        // The rest needs the home cuboid as well as the end of the countdown. The test after the
        // cruise below also accepts a creature that is merely lined up with its wanted heading.
        if (sense.expired && swamp_in_home_cuboid(ctx, moby)) swamp_deep_rest(ctx, moby);
    }
    // Runs after the turn, so a new heading affects the cruise in this tick and the turning from
    // the next one.
    swamp_choose_heading(ctx, moby);
    if (swamp_deep_cruise(ctx, moby) && sense.expired) swamp_deep_rest(ctx, moby);
    // Last of the state changes here, so contact with the hero overrides both resting and closing
    // in.
    if (sense.hero_target && swamp_hero_at_mouth(ctx, moby)) swamp_lunge_start(ctx, moby, 0);
    swamp_deep_swim(ctx, moby);
}

// Turns and tilts toward the target and swims at it until the hero is within 3, then lunges once
// the heading is aligned.
void swamp_state_closing_in(ServicesContext& ctx, uint64_t moby, const SwampSense& sense) {
    MobyArray& t = ctx.table;
    const ch::Vec4 p = ch::vec(t[moby].position), target = ch::vec(sense.target.position);
    const float a = creature_angle_to(p[0], p[1], target[0], target[1]);
    moby_turn_damped(ctx, moby, a, kSwampLungeTurn, 0.0f, kSwampLungeTop, swp::kTurnSpeed);
    const float tx = target[0] - p[0], ty = target[1] - p[1];
    const float reach = host::sqrt_f32(tx * tx + ty * ty);
    // A target above needs a negative pitch, hence the sign: one unit up at one unit's distance
    // gives -45 degrees.
    swamp_tilt_toward(ctx, moby, -host::atan2_f32(target[2] - p[2], reach), kSwampLungeTurn, 0.0f, kSwampLungeTop);
    const ch::Vec4 hero = ch::vec(ctx.hero.position);
    const float hx = hero[0] - p[0], hy = hero[1] - p[1];
    const auto close_move = [&] {
        return swamp_set_move_vector(ctx, moby, a, 0.20943952f, 0.005555556f, 0.5235988f, 0.00083333347f, 0.33333334f,
                                     0.083333336f);
    };
    if (host::sqrt_f32(hx * hx + hy * hy) < 3.0f) {
        swamp_brake(ctx, moby);
        // The braked speed goes into the move vector, which still holds it at 0.0833 or more, so
        // the creature keeps closing while it turns.
        if (close_move()) swamp_lunge_start(ctx, moby, 4);
    } else {
        close_move();
    }
    // Replaces the midwater height that swamp_depth_class stored earlier in this tick, so the
    // creature aims a little below its target.
    set_pvar_f32(t, moby, swp::kWantedHeight, target[2] - 0.25f);
    swamp_swim_step(ctx, moby, 0.010555557f, 0.0f, 0.6333334f);
    // Either condition ends the chase, and being last it also cancels a lunge started above.
    if (!sense.hunting || ctx.hero.swallow_guard == 0) swamp_deep_to_state(ctx, moby, 1, swamp_state::kDeepWander);
}

// The hero swallowed: the snapshot marked, the hero held by an override
// (when a slot is free) and taken out of the grid's reach.
void swamp_swallow_hero(ServicesContext& ctx) {
    // The changes go through the refreshed snapshot. The hero's own table entry is touched just
    // when he was found and his slot lies in the table.
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.swallowed_state = 0;
    HeroOverride held;
    held.kind = 0;
    held.byte_arg = 1;
    held.word_arg = 61;
    hero_snapshot_add_override(s, held);
    s.swallowed_bytes = {1, 1};
    if (ctx.hero_found && ctx.hero_slot < ctx.table.size()) ctx.table[ctx.hero_slot].rig_word = 0xffffffffu;
}

// Carries the creature in a straight line from the stored lunge point onto the target, by progress
// and not by speed. The position is set directly with no collision test, so walls do not stop it.
void swamp_state_swallowing(ServicesContext& ctx, uint64_t moby, const SwampSense& sense) {
    MobyArray& t = ctx.table;
    const HostVec4 j = moby_joint_world(ctx, moby, 0);
    const ch::Vec4 target = ch::vec(sense.target.position), old = ch::vec(t[moby].position);
    const float a = creature_angle_to(j[0], j[1], target[0], target[1]);
    moby_turn_damped(ctx, moby, a, kSwampLungeTurn, 0.0f, kSwampLungeTop, swp::kTurnSpeed);
    t[moby].rotation.x = ch::w(ch::f(t[moby].rotation.x) * 0.7f);
    // At 0.028 per tick the lunge takes 36 ticks, since 35 steps reach 0.98. The clamp below keeps
    // the last step from passing the target.
    const float progress = pvar_f32(t, moby, swp::kSwallow) + 0.028f;
    set_pvar_f32(t, moby, swp::kSwallow, progress);
    const float k = progress < 1.0f ? progress : 1.0f;
    const ch::Vec4 start = ch::pvar_vec(t, moby, swp::kLunge);
    ch::Vec4 now{}, v{};
    for (size_t i = 0; i < 4; ++i) {
        // The mouth is brought onto the target.
        const float aim = target[i] - (j[i] - old[i]);
        now[i] = start[i] + k * (aim - start[i]);
        // The velocity is the distance just moved. It does not drive the lunge, but the splash and
        // the next state read it.
        v[i] = now[i] - old[i];
    }
    t[moby].position = ch::words(now);
    ch::set_pvar_vec(t, moby, swp::kVelocity, v);
    if (progress >= 1.0f) {
        swamp_swallow_hero(ctx);
        t[moby].state = swamp_state::kSwallowed;
    } else {
        set_pvar_f32(t, moby, swp::kWantedHeading, a);
    }
    // Both conditions are needed here. The progress goes back to 0 so that swamp_pin_hero does not
    // hold a hero who got away, even if the swallow was completed in this same tick.
    if (!sense.hunting && ctx.hero.swallow_guard == 0) {
        set_pvar_f32(t, moby, swp::kSwallow, 0.0f);
        swamp_deep_to_state(ctx, moby, 1, swamp_state::kDeepWander);
    }
}

// Cruises on with the hero inside. This function does not change the state itself; run leaves it
// through a change of depth.
void swamp_state_swallowed(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    swamp_choose_heading(ctx, moby);
    swamp_deep_cruise(ctx, moby);
    swamp_swim_step(ctx, moby, 0.0033333339f, 0.013888891f, 0.116666675f);
    moby_turn_damped(ctx, moby, pvar_f32(t, moby, swp::kWantedHeading), kSwampHeldTurn, kSwampHeldDamp, kSwampHeldTop,
                     swp::kTurnSpeed);
    swamp_tilt_toward(ctx, moby, 0.0f, kSwampHeldTurn, kSwampHeldDamp, kSwampHeldTop);
    if (moby_anim_flag1(t, moby) != 0) moby_play_anim_if_new(ctx, moby, 1, 0, ch::scaled_frames(ctx, 10));
}

}  // namespace

namespace {

// To the middling water's wander: sequence 4, a countdown of 300..499, a
// random wanted heading.
void swamp_middling_wander(ServicesContext& ctx, uint64_t moby) {
    moby_play_anim(ctx, moby, 4, 0, ch::scaled_frames(ctx, 10));
    swamp_countdown_draw(ctx, moby, 200, 300);
    pvar_write_f32(ctx.table, moby, swp::kWantedHeading, ps2_rand_angle(ctx.seed));
    ctx.table[moby].state = swamp_state::kMiddlingWander;
}

// Back to the middling water's rest: sequence 3, a countdown of 60..179.
void swamp_middling_rest(ServicesContext& ctx, uint64_t moby) {
    moby_play_anim(ctx, moby, 3, 0, ch::scaled_frames(ctx, 10));
    swamp_countdown_draw(ctx, moby, 120, 60);
    ctx.table[moby].state = swamp_state::kMiddlingRest;
}

void swamp_to_attack(ServicesContext& ctx, uint64_t moby) {
    moby_play_anim(ctx, moby, 4, 0, ch::scaled_frames(ctx, 10));
    ctx.table[moby].state = swamp_state::kMiddlingClose;
}

// Wading turns more slowly than swimming in all three values, acceleration, damping and top speed.
constexpr float kSwampWadeTurn = 0.00021816618f, kSwampWadeDamp = 0.00043633237f, kSwampWadeTop = 0.013089971f;

void swamp_state_middling_wander(ServicesContext& ctx, uint64_t moby, const SwampSense& sense) {
    MobyArray& t = ctx.table;
    if (sense.hunting) {
        // The switch takes effect on the next tick; the heading and the move below still run for
        // this one.
        swamp_to_attack(ctx, moby);
    } else {
        moby_turn_damped(ctx, moby, pvar_f32(t, moby, swp::kWantedHeading), kSwampWadeTurn, kSwampWadeDamp,
                         kSwampWadeTop, swp::kTurnSpeed);
        swamp_tilt_toward(ctx, moby, 0.0f, kSwampWadeTurn, kSwampWadeDamp, kSwampWadeTop);
        if (sense.expired && swamp_in_home_cuboid(ctx, moby)) swamp_middling_rest(ctx, moby);
    }
    swamp_choose_heading(ctx, moby);
    // The two speed bounds are equal, so the wading speed is 0.0167 whatever the heading. The call
    // still matters for pointing the velocity and for telling whether the creature is aligned.
    const bool aligned = swamp_set_move_vector(ctx, moby, pvar_f32(t, moby, swp::kWantedHeading), 0.34906584f,
                                               0.00083333347f, 1.0471976f, 0.0025000004f, 0.016666668f, 0.016666668f);
    if (sense.expired && aligned) swamp_middling_rest(ctx, moby);
}

// The bite's hit, along the velocity.
HitTemplate swamp_bite_hit(const MobyArray& t, uint64_t moby) {
    const ch::Vec4 v = ch::pvar_vec(t, moby, swp::kVelocity);
    const float len = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    HitTemplate h;
    h.source_kind = 1;
    h.source = moby;
    // The horizontal part is divided by the length and the vertical part set to 1, so the hit
    // throws its victim upward. A velocity of (0.03, 0.04, 0) gives (0.6, 0.8, 1), and no velocity
    // at all gives straight up.
    h.direction = len == 0.0f ? ch::point(0.0f, 0.0f, 1.0f, v[3]) : ch::point(v[0] / len, v[1] / len, 1.0f, v[3]);
    h.hit_kind = 1;
    h.strength = ch::w(1.0f);
    h.direction_present = 1;
    return h;
}

// Serves both the approach and the bite. The creature goes on turning and moving while it bites,
// so the jaws follow the target.
void swamp_state_middling_attack(ServicesContext& ctx, uint64_t moby, const SwampSense& sense) {
    MobyArray& t = ctx.table;
    const ch::Vec4 p = ch::vec(t[moby].position), target = ch::vec(sense.target.position);
    const float a = creature_angle_to(p[0], p[1], target[0], target[1]);
    moby_turn_damped(ctx, moby, a, kSwampWadeTurn, kSwampWadeDamp, kSwampWadeTop, swp::kTurnSpeed);
    const bool aligned = swamp_set_move_vector(ctx, moby, a, 0.5235988f, 0.0011111113f, 1.5707964f, 0.0025000004f,
                                               0.025000002f, 0.016666668f);
    const float dx = target[0] - p[0], dy = target[1] - p[1];
    // The test for kBiting keeps the bite animation from being started again on each tick within
    // reach.
    if (aligned && host::sqrt_f32(dx * dx + dy * dy) < 1.9f && t[moby].state != swamp_state::kBiting) {
        moby_play_anim(ctx, moby, 5, 0, ch::scaled_frames(ctx, 2));
        t[moby].state = swamp_state::kBiting;
    }
    swamp_vertical_fall(ctx, moby);
    pvar_write_u8(t, moby, 88, 8);
    pvar_write_u8(t, moby, 90, 9);
    // Comes before the bite's hit test, so a creature that loses its prey from the hunting region
    // stops without hurting anyone.
    if (!sense.hunting) {
        moby_play_anim(ctx, moby, 4, 0, ch::scaled_frames(ctx, 10));
        t[moby].state = swamp_state::kMiddlingWander;
    }
    if (t[moby].state == swamp_state::kBiting && t[moby].anim.current_sequence == 5) {
        const formats::MobyBindPose* cls = ctx.classes.class_data(t[moby].class_id);
        const float frame = cls != nullptr ? anim_frame_of(*cls, t[moby].anim) : 0.0f;
        // The jaws hurt strictly between frames 17 and 20. Without class data the frame is 0 and
        // nothing is bitten.
        if (frame > 17.0f && frame < 20.0f) {
            const HostVec4 j = moby_joint_world(ctx, moby, 0);
            const std::vector<uint64_t> bitten =
                collision_query_objects_with(moby_routines(ctx), t, ctx.game, ctx.classes, ctx.collision_world,
                                             ch::w(1.0f), ch::point(j[0], j[1], j[2], j[3]), 33, 1, moby,
                                             swamp_bite_hit(t, moby));
            // The bite counts as landed when the last object reported is the target. The creature
            // then recoils by reversing its velocity, and the change of state keeps the same bite
            // from hitting again.
            if (!bitten.empty() && sense.target.found != 0 && bitten.back() == sense.target.index) {
                ch::Vec4 v = ch::pvar_vec(t, moby, swp::kVelocity);
                for (float& lane : v) lane = -lane;
                v[2] = -0.05f;
                ch::set_pvar_vec(t, moby, swp::kVelocity, v);
                moby_play_anim(ctx, moby, 4, 4, ch::scaled_frames(ctx, 5));
                t[moby].state = swamp_state::kAfterBite;
            }
        }
    }
    // The animation ran to its end, so the creature goes back to wandering with a new countdown.
    // If it is still hunting, the wander state sends it to the attack again on the next tick.
    if (moby_anim_flag1(t, moby) != 0) {
        moby_play_anim(ctx, moby, 4, 0, ch::scaled_frames(ctx, 10));
        swamp_countdown_draw(ctx, moby, 200, 300);
        t[moby].state = swamp_state::kMiddlingWander;
    }
}

}  // namespace

void SwampStatesOwn::run(ServicesContext& ctx, uint64_t moby, const SwampSense& sense) {
    MobyArray& t = ctx.table;
    // Sampled before the state's work, since starting an animation there could change the answer.
    // The dying and entering cases ask again after their move.
    const bool ended = moby_anim_flag1(t, moby) != 0;
    switch (t[moby].state) {
        case swamp_state::kDeepRest:
            swamp_state_deep_rest(ctx, moby, sense);
            return swamp_pending_change(ctx, moby, sense);
        case swamp_state::kDeepWander:
            swamp_state_deep_wander(ctx, moby, sense);
            return swamp_pending_change(ctx, moby, sense);
        case swamp_state::kClosingIn:
            swamp_state_closing_in(ctx, moby, sense);
            return swamp_pending_change(ctx, moby, sense);
        case swamp_state::kSwallowing:
            // The lunge does not take a change of depth, so it runs on until it completes or is
            // given up.
            return swamp_state_swallowing(ctx, moby, sense);
        case swamp_state::kSwallowed:
            swamp_state_swallowed(ctx, moby);
            return swamp_pending_change(ctx, moby, sense);
        case swamp_state::kMiddlingRest:
            // Hunting comes before the countdown, so prey in the region is attacked even on the
            // tick the rest expires.
            if (sense.hunting) swamp_to_attack(ctx, moby);
            else if (sense.expired) swamp_middling_wander(ctx, moby);
            swamp_velocity_scaled(ctx, moby, 0.95f);
            swamp_vertical_fall(ctx, moby);
            return swamp_pending_change(ctx, moby, sense);
        case swamp_state::kMiddlingWander:
            swamp_state_middling_wander(ctx, moby, sense);
            swamp_vertical_fall(ctx, moby);
            return swamp_pending_change(ctx, moby, sense);
        case swamp_state::kMiddlingClose:
        case swamp_state::kBiting:
            swamp_state_middling_attack(ctx, moby, sense);
            return swamp_pending_change(ctx, moby, sense);
        case swamp_state::kAfterBite:
            // The depth class is not consulted here, unlike in the states that end in
            // swamp_settle_state.
            if (ended) t[moby].state = swamp_state::kMiddlingRest;
            return;
        case swamp_state::kKnockedBack:
            // Bit 0 of the jump step's result ends a knockback; the death below waits for bit 1
            // and for the end of its animation as well.
            if ((creature_jump_step(ctx, moby, swp::kMotion) & 1u) != 0) swamp_settle_state(ctx, moby);
            return;
        case swamp_state::kStunned:
            if (ended) swamp_settle_state(ctx, moby);
            return;
        case swamp_state::kDying:
            if ((creature_jump_step(ctx, moby, swp::kMotion) & 2u) != 0 && moby_anim_flag1(t, moby) != 0) {
                // The blast needs the moby's position, so it comes before the despawn. The tick
                // sees the removed state afterwards and does no more.
                explode_at(ctx, kSwampDeathBlast, moby, t[moby].position, 0);
                despawn_moby(ctx, moby);
            }
            return;
        // There is no hunting or wandering in the shallows: the creature lies there until the
        // depth changes or a hit moves it.
        case swamp_state::kShallowRest:
            swamp_shallow_fall(ctx, moby);
            return swamp_pending_change(ctx, moby, sense);
        case swamp_state::kEnteringShallows:
            swamp_shallow_fall(ctx, moby);
            if (moby_anim_flag1(t, moby) != 0) swamp_settle_state(ctx, moby);
            return;
        case swamp_state::kLeavingShallows:
            swamp_velocity_scaled(ctx, moby, 0.95f);
            if (ended) swamp_settle_state(ctx, moby);
            return;
        default:
            // State 3 and the states past 17 have no work.
            return;
    }
}

void zezadu_swamp_update(ServicesContext& ctx, uint64_t moby) {
    // Made afresh for each tick, so nothing kept in this object would last. What has to survive
    // belongs in the pvars or the moby record.
    SwampStatesOwn states;
    zezadu_swamp_tick(ctx, moby, states);
}

}  // namespace qz::game
