// The wave beast (see wave_beast.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/wave_beast.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/fixed_spawns.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/path_helpers.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace wvp = wave_beast_pvar;
namespace wvh = creature_host;
using WaveBeastV4 = wvh::Vec4;

constexpr float kWaveBeastPi = 3.1415927f, kWaveBeastTwoPi = 6.2831855f;
constexpr uint16_t kWaveBeastCurtainClass = 794;
constexpr uint32_t kWaveBeastHitBits = 0x330000u;
// The death: shells 2 and 1, far shells beyond 9, glow 15, five sparks, two
// fire pairs, four embers, one debris, no sound, a shake.
constexpr ExplosionRecord kWaveBeastBlast{0.0f, 0.0f, 2.0f, 1.0f, 9.0f, 1.0f, 15.0f, 5, 2, 4, 1, -1, 1};
// Spawned one of each at the body when the death throw ends, just before the beast is removed.
constexpr std::array<uint16_t, 3> kWaveBeastPieces{1702, 1703, 1704};

float wv_f(const MobyArray& t, uint64_t m, uint64_t at) { return wvh::pvar_f32(t, m, at); }
void wv_set(MobyArray& t, uint64_t m, uint64_t at, float v) { wvh::set_pvar_f32(t, m, at, v); }
int32_t wv_i32(const MobyArray& t, uint64_t m, uint64_t at) { return wvh::pvar_i32(t, m, at); }
WaveBeastV4 wv_pos(const MobyArray& t, uint64_t m) { return wvh::vec(t[m].position); }
float wv_heading(const MobyArray& t, uint64_t m) { return wvh::f(t[m].rotation.z); }
int32_t wv_frames(const ServicesContext& ctx, int32_t n) { return wvh::scaled_frames(ctx, n); }
bool wv_finished(const MobyArray& t, uint64_t m) { return moby_anim_flag1(t, m) != 0; }
// States test this status and not kTargetLink, because wave_beast_targeting falls back to the
// hero's link even when no target is accepted.
bool wv_no_target(const MobyArray& t, uint64_t m) { return pvar_read_u32(t, m, wvp::kTargetStatus) == 2; }
WaveBeastV4 wv_linked(const MobyArray& t, uint64_t m) { return wvh::vec(linked_moby_position(t, m)); }
// kChase is a countdown in ticks, so the beast counts as chasing until it reaches 0.
bool wv_chasing(const MobyArray& t, uint64_t m) { return wv_i32(t, m, wvp::kChase) != 0; }

// Starts sequence s only if it is not already the target sequence, so a state may call this every
// tick without restarting its animation. The count n goes through the frame scaling first.
void wave_beast_play(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t n) {
    if (ctx.table[m].anim.target_sequence != s) moby_play_anim(ctx, m, s, 0, wv_frames(ctx, n));
}
// Changes state and animation together. The switch in the update has already been dispatched by
// then, so the new state first runs on the next tick.
void wv_go(ServicesContext& ctx, uint64_t m, uint8_t state, uint8_t s, int32_t n) {
    ctx.table[m].state = state;
    wave_beast_play(ctx, m, s, n);
}

float wave_beast_angle_to(const MobyArray& t, uint64_t m, float x, float y) {
    const WaveBeastV4 p = wv_pos(t, m);
    return creature_angle_to(p[0], p[1], x, y);
}

// |heading - a| folded into 0..pi.
float wave_beast_heading_gap(const MobyArray& t, uint64_t m, float a) {
    // Both angles must lie within one turn of each other. With a heading of 3.0 and an angle of
    // -3.0 the raw difference is 6.0, which is not below pi, so the result is 6.2831855 - 6.0,
    // about 0.28.
    float d = wvh::abs_by_compare(wv_heading(t, m) - a);
    if (!(d < kWaveBeastPi)) d = kWaveBeastTwoPi - d;
    return d;
}

// Turns toward the linked moby using limits of 0.1, 0.1 and 3 degrees. The turn rate lives in
// kTurnSpeed, which the damped turns of the chase, the return and the path run also use, so it
// carries over from state to state.
void wave_beast_face_target(ServicesContext& ctx, uint64_t m) {
    const WaveBeastV4 v = wv_linked(ctx.table, m);
    moby_seek_angle(ctx, m, wave_beast_angle_to(ctx.table, m, v[0], v[1]), 0.0017453295f, 0.0017453295f, 0.05235988f,
                    wvp::kTurnSpeed);
}

// Aims the walk step at a point `length` ahead along the current heading, so the beast goes where
// it faces. Callers steer by turning it first; the movement actually made is dropped.
void wave_beast_walk(ServicesContext& ctx, uint64_t m, float length) {
    const WaveBeastV4 p = wv_pos(ctx.table, m);
    const float h = wv_heading(ctx.table, m);
    std::array<float, 4> made{};
    (void)creature_walk_step(ctx, m, wvp::kWalk, 1.0f,
                             {p[0] + length * host::cos_f32(h), p[1] + length * host::sin_f32(h), p[2], p[3]}, made);
}

// Treats the beast as a circle of radius 0.75 and moves it off the boundary kMovePath. It has to
// follow the walk step, since it corrects the position that step leaves. Without a valid region
// the beast roams freely.
void wave_beast_keep_on_path(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t path = wv_i32(t, m, wvp::kMovePath);
    if (!region_index_valid(ctx.game, path)) return;
    const std::vector<PolylinePoint> points = region_points(ctx.game, path);
    const std::optional<PolylinePoint> q = polyline_push_circle_out(points, 0.75f, wv_pos(t, m));
    if (q) t[m].position = wvh::words(*q);
}

// The hit pushes along the beast's heading with an upward part of 1.0, wherever the victim stands.
// Its value is the class id with its bits reread as signed 16-bit.
HitTemplate wave_beast_strike_damage(const MobyArray& t, uint64_t m) {
    const float h = wv_heading(t, m);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = m;
    hit.direction = {wvh::w(host::cos_f32(h)), wvh::w(host::sin_f32(h)), wvh::w(1.0f), wvh::w(5627.925f)};
    hit.hit_kind = 0x1;
    hit.strength = wvh::w(1.0f);
    hit.direction_present = 1;
    hit.hit_value = std::bit_cast<int16_t>(t[m].class_id);
    hit.byte_a = 0x00;
    hit.byte_b = 0x01;
    return hit;
}

// Sweeps the line from joint 0 to the body, raised by h, between its place on the last tick and
// its place now, so a fast swing does not skip over a victim. States 5 and 12 call it every tick
// of the strike.
void wave_beast_strike_sweep(ServicesContext& ctx, uint64_t m, float h, bool body_check) {
    MobyArray& t = ctx.table;
    const Ps2Vec joint = wvh::words(moby_joint_world(ctx, m, 0));
    const WaveBeastV4 p = wv_pos(t, m);
    const Ps2Vec body = wvh::point(p[0], p[1], p[2] + h, p[3]);
    const formats::MobyBindPose* cls = ctx.classes.class_data(t[m].class_id);
    // Without class data the frame counts as 0, which is outside the striking window, so no hit is
    // dealt.
    const float f = cls != nullptr ? anim_frame_of(*cls, t[m].anim) : 0.0f;
    // Before frame 9 the swing slows to an eighth of its speed while the hero's body override is
    // 1. The update sets the speed back to 1 each tick, so the slowdown ends as soon as the
    // condition does.
    if (body_check && hero_body_override(ctx) == 1 && f < 9.0f) t[m].anim.speed = wvh::w(0.125f);
    // Only frames 9 to 15 of the swing can hurt; the wind-up and the recovery pass through without
    // a hit.
    if (f >= 9.0f && f <= 15.0f)
        collision_sweep_steps(ctx, joint, body, pvar_read_vec4(t, m, wvp::kLastJoint), body, m,
                              wave_beast_strike_damage(t, m), 5);
    // Stored on frames outside the window too, so the first sweep at frame 9 starts from the tick
    // before and not from an earlier strike.
    pvar_write_vec4(t, m, wvp::kLastJoint, joint);
}

// Throws ten chunks from about 2.5 above the beast, scattered at random but carried along the
// direction of the killing hit.
void wave_beast_debris(ServicesContext& ctx, uint64_t m, float angle) {
    const float c = host::cos_f32(angle), s = host::sin_f32(angle);
    const auto draw = [&](float a, float b) { return wvh::f(ps2_rand_float(ctx.seed, wvh::w(a), wvh::w(b))); };
    for (int i = 0; i < 10; ++i) {
        // Each draw is its own statement, which fixes the order in which the shared seed is used.
        // Reordering them would change the random numbers that follow.
        const float ox = wvh::f(ps2_rand_signed(ctx.seed, wvh::w(0.0f), wvh::w(0.2f)));
        const float oy = wvh::f(ps2_rand_signed(ctx.seed, wvh::w(0.0f), wvh::w(0.2f)));
        const float oz = wvh::f(ps2_rand_signed(ctx.seed, wvh::w(0.0f), wvh::w(0.2f)));
        const float a = wvh::f(ps2_rand_angle(ctx.seed));
        const float v = draw(3.0f, 5.7f);
        const float vz = draw(3.0f, 8.5f);
        const WaveBeastV4 p = wv_pos(ctx.table, m);
        const Ps2Vec at = wvh::point(p[0] + ox, p[1] + oy, (p[2] + 2.5f) + oz, p[3]);
        // Speeds are per second and the factor 1/60 makes them per tick. A chunk whose random
        // angle matches the hit, with v at 3, gets (3 + 7) / 60, about 0.167 a tick.
        const Ps2Vec vel = wvh::point(host::cos_f32(a) * (v * 0.016666668f) + c * 0.016666668f * 7.0f,
                                      host::sin_f32(a) * (v * 0.016666668f) + s * 0.016666668f * 7.0f,
                                      vz * 0.016666668f, 0.0f);
        (void)spawn_debris_chunk(ctx, at, vel, 0.4f);
    }
}

// Takes this tick's hit, lowers the health and picks the outcome: death throw, stagger throw or
// just a flash. It runs before the state switch, so a beast thrown here takes its first jump step
// on the same tick.
void wave_beast_hits(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    HitReaction r;
    creature_hit_react(r, ctx, m, creature_hit_record(ctx, m, kWaveBeastHitBits), wvp::kHealth, 0, 4);
    // A beast already in state 16 ignores further hits, so the destruction call below happens once
    // for each beast.
    if (r.response == 1 || t[m].state == 16) return;
    const DamageRecord& rec = r.record;
    // Shows a story message the first time a moby of the curtain class hits a beast on level 10.
    // Story flag 17 keeps it from repeating, and a flag list too short to hold it counts as not
    // set.
    if (ctx.game.current_level == 10 && rec.source_kind != 0 && rec.source_kind != kNoHitKind &&
        rec.source < t.size() && t[rec.source].class_id == kWaveBeastCurtainClass &&
        !(ctx.game.story_flags.size() > 17 && ctx.game.story_flags[17] != 0)) {
        story_flag_set(ctx, 17);
        ctx.game.timed_text.serial = wrapping_add(ctx.game.timed_text.serial, 1u);
        ctx.game.timed_text.text_id = static_cast<uint32_t>(kStoryMessage);
        ctx.game.timed_text.frames = 0xFFFFFFFFu;
    }
    const float health = wv_f(t, m, wvp::kHealth) - wvh::f(r.damage);
    wv_set(t, m, wvp::kHealth, health);
    pvar_write_u32(t, m, 128, 500);
    wv_set(t, m, 136, 0.5f);
    // Running out of health forces reaction 1, whatever the hit asked for. From 2.0 health a hit
    // of 2 leaves 0 and kills, while a hit of 1 leaves 1 and keeps its own code, which still kills
    // if it is 1 or 2.
    const uint32_t reaction = health > 0.0f ? r.reaction_code : 1;
    const float dx = wvh::finite_or_limit(wvh::f(rec.direction.x));
    const float dy = wvh::finite_or_limit(wvh::f(rec.direction.y));
    // A record without a source has no usable direction, so the throw goes along angle 0.
    const float angle = rec.source_kind == kNoHitKind ? 0.0f : creature_angle_of(dx, dy);
    if (reaction == 1 || reaction == 2) {
        // Death begins as a throw: the destruction is reported now, but the moby lives on in state
        // 16 until wave_beast_thrown explodes and removes it.
        t[m].state = 16;
        t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
        wv_set(t, m, 176, 9.0f);
        wv_set(t, m, 180, 18.0f);
        wv_set(t, m, 124, 0.17500001f);
        wv_set(t, m, 120, 0.3f);
        creature_jump_start(ctx, m, wvp::kMotion, angle, 9, 1, 0);
        wave_beast_debris(ctx, m, angle);
        pvar_write_u8(t, m, wvp::kFlashByte, 250);
        moby_on_destroyed(ctx, m, 0, -1);
    } else if (reaction >= 3 && reaction <= 10) {
        // The stagger uses the same jump as the death with smaller values, and state 15 lets the
        // beast recover on landing.
        t[m].state = 15;
        pvar_write_u16(t, m, wvp::kStagger, wrapping_cast<uint16_t>(wv_frames(ctx, 60)));
        wv_set(t, m, 120, 0.18333334f);
        wv_set(t, m, 176, 8.0f);
        wv_set(t, m, 180, 15.0f);
        wv_set(t, m, 124, 0.09166667f);
        creature_jump_start(ctx, m, wvp::kMotion, angle, 7, 1, 0);
        pvar_write_u8(t, m, wvp::kFlashByte, 250);
    }
    // Also reached by reaction codes outside 1 to 10, which flash and cost health without
    // interrupting the current state.
    creature_flash_start(ctx, m, wvp::kFlash);
}

// Chooses the target for this tick and stores its position, link and status for the states to
// read.
void wave_beast_targeting(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // The reach grows from 20 to 26 during a chase, so a target near the limit is not dropped as
    // soon as the beast goes after it.
    const float range = wv_chasing(t, m) ? 26.0f : 20.0f;
    wv_set(t, m, wvp::kRange, range);
    const int32_t region = wv_i32(t, m, wvp::kSenseRegion);
    TargetPick pick;
    creature_find_target(pick, ctx, m, range, {}, region >= 0 ? 1u : 0u, region);
    pvar_write_vec4(t, m, wvp::kTarget, pick.position);
    // Links are stored as index + 1, leaving 0 to mean none.
    pvar_write_u32(t, m, wvp::kTargetLink, pick.found != 0 ? wrapping_cast<uint32_t>(pick.index + 1) : 0u);
    uint32_t status = pick.found != 0 ? pick.mode : target_mode::kNone;
    if (status != target_mode::kNone) {
        const WaveBeastV4 v = wvh::vec(pick.position);
        const float gap = wvh::flat_gap(wvh::pvar_vec(t, m, wvp::kHome), v);
        // The distance is measured from home, not from the beast. With a range of 20, a target 21
        // from home is refused even if the beast stands beside it. The height limit of 3 is
        // measured from the beast, and a gap that is not a number is refused too.
        if (!(gap <= range) || wvh::abs_by_compare(wvh::f(t[m].position.z) - v[2]) > 3.0f) status = target_mode::kNone;
    }
    pvar_write_u32(t, m, wvp::kTargetStatus, status);
    // Gives the states something to face and measure against when nothing was picked. The status
    // stays as it was, so this alone does not count as a target.
    if (pvar_read_u32(t, m, wvp::kTargetLink) == 0)
        pvar_write_u32(t, m, wvp::kTargetLink, ctx.hero_found ? wrapping_cast<uint32_t>(ctx.hero_slot + 1) : 0u);
}

// ---- The states -------------------------------------------------------------------

void wave_beast_set_up(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    wv_set(t, m, wvp::kHealth, 2.0f);
    pvar_write_u8(t, m, 40, 1);
    pvar_write_u8(t, m, 41, 1);
    pvar_write_u16(t, m, 36, 2);
    wv_set(t, m, 48, 2.0f);
    pvar_write_u8(t, m, 88, 12);
    pvar_write_u8(t, m, 90, 13);
    // The general motion values go in first so that the beast's own values, written after them,
    // win.
    pvar_init_motion_params(t[m].pvars, wvp::kWalk);
    pvar_write_u32(t, m, wvp::kWalk, 768);
    const std::array<float, 11> walk{0.75f, 2.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.3f, 0.3f, 0.11666667f, 1.57f, 0.1f};
    // Fills eleven consecutive floats from kWalk + 4 up to kWalk + 44, so the order of the array
    // is the layout of the block.
    for (uint64_t i = 0; i < walk.size(); ++i) wv_set(t, m, wvp::kWalk + 4 + 4 * i, walk[i]);
    t[m].pvars.at(wvp::kWalk + 56) |= 0x08u;
    // The spot where the beast is set up becomes the centre for its targeting range and the place
    // it returns to after a chase.
    pvar_write_vec4(t, m, wvp::kHome, t[m].position);
    t[m].state = 1;
}

// The resting state, to which strikes, waves, staggers and the walk home return. It turns toward
// the linked moby and picks the next action by distance and facing.
void wave_beast_decide(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // With both a run path and a trigger set, the beast holds still until the hero enters the
    // trigger volume or the linked moby comes within 7. The run clears kRunPath at its end, which
    // switches this gate off.
    if (wv_i32(t, m, wvp::kRunPath) != -1 && wv_i32(t, m, wvp::kTrigger) != -1) {
        if (hero_in_cuboid(ctx, wv_i32(t, m, wvp::kTrigger))) {
            t[m].state = 14;
            return;
        }
        if (wvh::flat_gap(wv_pos(t, m), wv_linked(t, m)) > 7.0f) return;
    }
    wave_beast_face_target(ctx, m);
    if (wv_no_target(t, m)) {
        if (wv_chasing(t, m)) wv_go(ctx, m, 11, 1, 20);
        return;
    }
    const WaveBeastV4 v = wv_linked(t, m);
    // Up to 4 away it strikes at once, whatever its facing. Farther off it must first face within
    // 10 degrees before it winds up a wave: at distance 6 and 0.3 radians off, it just keeps
    // turning.
    if (wvh::flat_gap(wv_pos(t, m), v) <= 4.0f) {
        wv_go(ctx, m, 5, 6, 10);
    } else if (wave_beast_heading_gap(t, m, wave_beast_angle_to(t, m, v[0], v[1])) < 0.17453292f) {
        wv_go(ctx, m, 2, 3, 10);
    }
}

// The pause between waves. Coming within 4 breaks it with a strike and a chase breaks it too; the
// count left over does not matter, because state 3 sets it afresh.
void wave_beast_wait(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    wave_beast_face_target(ctx, m);
    const int32_t w = wv_i32(t, m, wvp::kWait);
    // A count of 90 takes 89 ticks to fall to 1, and the 90th tick releases the next wave.
    if (w >= 2) {
        pvar_write_u32(t, m, wvp::kWait, wrapping_cast<uint32_t>(w - 1));
        if (wvh::flat_gap(wv_pos(t, m), wv_linked(t, m)) < 4.0f) {
            wv_go(ctx, m, 5, 6, 10);
        } else if (wv_chasing(t, m)) {
            wv_go(ctx, m, 11, 1, 20);
        }
        return;
    }
    pvar_write_u32(t, m, wvp::kWait, 0);
    wave_beast_start_wave(ctx, m);
    wv_go(ctx, m, 3, 5, 5);
}

// Pursues the linked moby, turning first, then walking, then being pushed back inside the
// boundary.
void wave_beast_chase(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const WaveBeastV4 v = wv_linked(t, m);
    moby_turn_damped(ctx, m, wave_beast_angle_to(t, m, v[0], v[1]), 0.05f, 0.3f, 0.10471976f, wvp::kTurnSpeed);
    wave_beast_walk(ctx, m, 2.0f);
    wave_beast_keep_on_path(ctx, m);
    const int32_t path = wv_i32(t, m, wvp::kMovePath);
    const WaveBeastV4 p = wv_pos(t, m);
    const RegionHit edge = region_segment_hit(ctx, path < 0 ? 0u : static_cast<uint64_t>(path), p, v);
    // The timer is tested before the strike, so a chase that has run out heads home even with the
    // target in reach. Sequence 1 is already playing and carries on into state 13.
    if (!wv_chasing(t, m)) {
        // Striking also starts when the boundary cuts the line to the target less than 0.8 away.
        // The push-out holds the beast 0.75 from that edge, so without this it would walk on the
        // spot against it.
        t[m].state = 13;
    } else if (wvh::flat_gap(p, v) < 4.0f || (edge.hit && wvh::gap3(edge.point, p) < 0.8f)) {
        wv_go(ctx, m, 12, 6, 10);
    }
}

void wave_beast_go_home(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const WaveBeastV4 home = wvh::pvar_vec(t, m, wvp::kHome);
    const float goal = wave_beast_angle_to(t, m, home[0], home[1]);
    moby_turn_damped(ctx, m, goal, 0.05f, 0.3f, 0.10471976f, wvp::kTurnSpeed);
    // Walks only once it faces within 45 degrees of home, so it turns round on the spot and does
    // not swing out in a wide arc.
    if (wave_beast_heading_gap(t, m, goal) < 0.7853982f) {
        wave_beast_walk(ctx, m, 2.0f);
        wave_beast_keep_on_path(ctx, m);
    }
    // The gap includes height, so a beast within 1 on the flat but well above or below home has
    // not arrived.
    if (wvh::gap3(wv_pos(t, m), home) < 1.0f) wv_go(ctx, m, 1, 0, 20);
}

// Heads straight for the last point of the run path, ignoring the points between, then turns to
// the linked moby before going back to state 1.
void wave_beast_run_path(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    wave_beast_play(ctx, m, 1, 12);
    const int32_t path = wv_i32(t, m, wvp::kRunPath);
    if (!region_index_valid(ctx.game, path)) return;
    const std::vector<PolylinePoint> points = region_points(ctx.game, path);
    if (points.empty()) return;
    const PolylinePoint& last = points.back();
    const float d = wvh::flat_gap(wv_pos(t, m), last);
    if (d >= 0.25f) {
        moby_turn_damped(ctx, m, wave_beast_angle_to(t, m, last[0], last[1]), 0.025f, 0.3f, 0.09308423f,
                         wvp::kTurnSpeed);
        // The step is aimed no farther than the distance left, so at 1.2 from the end it aims 1.2
        // ahead and not 2 past it.
        wave_beast_walk(ctx, m, d < 2.0f ? d : 2.0f);
        return;
    }
    const WaveBeastV4 v = wv_linked(t, m);
    const float goal = wave_beast_angle_to(t, m, v[0], v[1]);
    moby_turn_damped(ctx, m, goal, 0.05f, 0.3f, 0.09308423f, wvp::kTurnSpeed);
    if (wave_beast_heading_gap(t, m, goal) < 0.2617994f) {
        wv_set(t, m, wvp::kTurnSpeed, 0.0f);
        // Marks the run as used up; wave_beast_decide tests for this -1 and will not start it
        // again.
        pvar_write_u32(t, m, wvp::kRunPath, 0xFFFFFFFFu);
        wv_go(ctx, m, 1, 0, 18);
    }
}

// Advances the jump begun in wave_beast_hits and acts on the result bits it returns. Both the
// stagger and the death come through here.
void wave_beast_thrown(ServicesContext& ctx, uint64_t m, bool dying) {
    MobyArray& t = ctx.table;
    const uint32_t r = creature_jump_step(ctx, m, wvp::kMotion);
    if (dying) {
        // 0x160 is 0x40, 0x20 and 0x100 together, so a dying beast explodes on whichever of these
        // ends the throw.
        if ((r & 0x160u) == 0) return;
        const WaveBeastV4 p = wv_pos(t, m);
        explode_at(ctx, kWaveBeastBlast, m, wvh::point(p[0], p[1], p[2] + 1.0f, p[3]), 0);
        for (uint16_t c : kWaveBeastPieces) (void)spawn_moby_at_spread(ctx, m, c, t[m].position, t[m].rotation, 0, 0);
        // Removal comes last, since the explosion and the pieces take their place from this moby.
        despawn_moby(ctx, m);
        return;
    }
    // 0x40 lets a staggered beast recover, and it wins if other bits are set as well. 0x20 or
    // 0x100 alone removes the beast without blast or pieces.
    if ((r & 0x40u) != 0) {
        wv_go(ctx, m, 1, 0, 10);
    } else if ((r & 0x120u) != 0) {
        despawn_moby(ctx, m);
    }
}

}  // namespace

// Runs the beast for one tick: the wave, the chase timer, hits and targeting come first, then the
// current state. The states rely on that order, because they read the timer, status and link just
// written.
void ririz_wave_beast_update(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    MobyRecord& me = t[moby];
    // New bytes are zero, and the block must have its full size before the reads below.
    if (me.pvars.size() < wvp::kBlock) me.pvars.resize(wvp::kBlock, 0);
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(me.class_id);
    me.scale = wvh::w(tpl ? 2.5f * wvh::finite_or_limit(wvh::f(tpl->scale)) : 0.0f);
    // Stepped here and not in a state, so a wave already started goes on while the beast strikes,
    // chases or is thrown.
    wave_beast_wave_step(ctx, moby);
    if (pvar_read_u32(t, moby, wvp::kChaseRequest) != 0) {
        // A request starts or renews the chase with a random 180 to 240 ticks, scaled by the frame
        // time factor. The countdown below takes one off at once, so 200 reaches the states as
        // 199.
        const Ps2Float v = ps2_mul(ps2_rand_float(ctx.seed, wvh::w(180.0f), wvh::w(240.0f)), ctx.game.frame_time_factor);
        pvar_write_u32(t, moby, wvp::kChase, wrapping_cast<uint32_t>(saturating_cast<int32_t>(wvh::f(v))));
        pvar_write_u32(t, moby, wvp::kChaseRequest, 0);
    }
    const int32_t chase = wv_i32(t, moby, wvp::kChase);
    pvar_write_u32(t, moby, wvp::kChase, chase < 2 ? 0u : wrapping_cast<uint32_t>(chase - 1));
    wave_beast_hits(ctx, moby);
    t[moby].damage_slot = 255;
    creature_flash_tick(ctx, moby, wvp::kFlash);
    wave_beast_targeting(ctx, moby);
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, moby, 1, moby, wvp::kJointScale);
    if (t[moby].always_active != 0 && wvh::gap3(wv_pos(t, moby), wvh::vec(ctx.view_position)) < 27.0f) {
        moby_ground_band(ctx, moby);
        t[moby].shadow_byte = 21;
    }
    // Undoes the slowdown a strike may have set on the last tick; the strike sets it again below
    // if it still applies.
    t[moby].anim.speed = wvh::w(1.0f);
    switch (t[moby].state) {
        case 0: wave_beast_set_up(ctx, moby); break;
        case 1: wave_beast_decide(ctx, moby); break;
        // Winds up while still turning to the target. The wave starts only when the animation
        // ends.
        case 2:
            wave_beast_face_target(ctx, moby);
            if (wv_finished(t, moby)) {
                wave_beast_start_wave(ctx, moby);
                wv_go(ctx, moby, 3, 5, 10);
            }
            break;
        // The heading is left alone while the wave is cast. Afterwards the beast rests if the
        // target is gone, or else waits 90 scaled frames before the next wave.
        case 3:
            if (!wv_finished(t, moby)) break;
            if (wv_no_target(t, moby)) {
                wv_go(ctx, moby, 1, 0, 20);
            } else {
                wv_go(ctx, moby, 4, 4, 20);
                pvar_write_u32(t, moby, wvp::kWait, wrapping_cast<uint32_t>(wv_frames(ctx, 90)));
            }
            break;
        case 4: wave_beast_wait(ctx, moby); break;
        case 5:
            wave_beast_face_target(ctx, moby);
            wave_beast_strike_sweep(ctx, moby, 0.3f, true);
            if (wv_finished(t, moby)) {
                // scene_state holds the state to enter once the recovery in state 6 is over.
                t[moby].scene_state = 1;
                wv_go(ctx, moby, 6, 2, 10);
            }
            break;
        case 6:
            if (wv_finished(t, moby)) wv_go(ctx, moby, t[moby].scene_state, 0, 20);
            break;
        case 11: wave_beast_chase(ctx, moby); break;
        // The strike made during a chase: aimed from higher on the body, never slowed, and going
        // straight back to the chase without the recovery of state 6.
        case 12:
            wave_beast_strike_sweep(ctx, moby, 1.5f, false);
            if (wv_finished(t, moby)) wv_go(ctx, moby, 11, 1, 20);
            break;
        case 13: wave_beast_go_home(ctx, moby); break;
        case 14: wave_beast_run_path(ctx, moby); break;
        case 15: wave_beast_thrown(ctx, moby, false); break;
        case 16: wave_beast_thrown(ctx, moby, true); break;
        // Numbers without a case, such as 7 to 10, do nothing here, though the steps above still
        // run for them.
        default: break;
    }
}

}  // namespace qz::game
