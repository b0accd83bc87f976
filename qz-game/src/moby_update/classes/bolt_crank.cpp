/*
 * Runs one tick of a crank that the hero turns by walking round it, and of the parts that follow
 * it. bolt_crank_update moves the crank through its states: crank_idle waits for the hero,
 * crank_turn feeds his input to crank_orbit_step and adds the angle he covers to the progress, and
 * crank_release ends the walk. The progress word in the crank's pvars is the link to the rotors
 * and sliders, which look it up by slot and place themselves from it. Changes to the hero go
 * through his snapshot, while the radial speed lives in the game state and is cleared before each
 * engagement.
 */
#include "qz-game/src/moby_update/classes/bolt_crank.hpp"

#include <array>
#include <bit>
#include <cmath>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/core/host_words.hpp"

namespace qz::game {

namespace {

using creature_host::finite_or_limit;

constexpr float kCrankPi = 3.1415927f;
constexpr float kCrankTwoPi = 6.2831855f;
constexpr float kCrankHalfPi = 1.5707964f;
constexpr float kThirdPi = 1.0471976f;
constexpr float kOrbitRadius = 1.05f;
constexpr float kSinkStep = 0.008333334f;
constexpr float kSinkDepth = 0.5f;

float crank_read(const MobyArray& t, uint64_t slot, uint64_t offset) { return pvar_read_word(t, slot, offset).to_host(); }
void crank_write(MobyArray& t, uint64_t slot, uint64_t offset, float v) {
    pvar_write_f32(t, slot, offset, Ps2Float::from_host(v));
}
int32_t crank_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}
void crank_write_i32(MobyArray& t, uint64_t slot, uint64_t offset, int32_t v) {
    pvar_write_u32(t, slot, offset, wrapping_cast<uint32_t>(v));
}
int32_t crank_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
float crank_hero(Ps2Float v) { return finite_or_limit(v.to_host()); }

// |a - b| folded into 0..pi.
float crank_gap(float a, float b) {
    // Holds for two angles within -pi..pi, whose difference stays within two pi. Bearings 3.0 and
    // -3.0 differ by 6.0 and fold to about 0.283, so crossing the seam at pi counts as a short
    // step.
    float d = a - b;
    if (d < 0.0f) d = -d;
    if (d >= kCrankPi) d = kCrankTwoPi - d;
    return d;
}

float crank_clamp(float v, float lo, float hi) {
    if (v < lo) return lo;
    if (v > hi) return hi;
    return v;
}

// The crank named by a driven part's word: a class-280 moby in the table
// with its progress word.
bool crank_named(const ServicesContext& ctx, int32_t index) {
    // The index comes from the part's pvars, so its sign is checked before the unsigned cast and
    // its range before the lookup. Four bytes are enough because the progress sits at offset 0.
    if (index < 0 || static_cast<uint64_t>(index) >= ctx.table.size()) return false;
    const MobyRecord& c = ctx.table[static_cast<uint64_t>(index)];
    return c.class_id == kBoltCrankClass && c.pvars.size() >= 4;
}

// A live target moby within 3.25 of the crank (horizontally) keeps the hero
// from engaging it.
bool crank_target_near(const ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& c = ctx.table[slot];
    const float cx = c.position.x.to_host(), cy = c.position.y.to_host();
    for (const uint64_t i : ctx.game.flagged_mobys) {
        const MobyRecord& m = ctx.table[i];
        const float dx = m.position.x.to_host() - cx, dy = m.position.y.to_host() - cy;
        if (host::sqrt_f32(dx * dx + dy * dy) < 3.25f) return true;
    }
    return false;
}

void crank_hero_state(ServicesContext& ctx, uint32_t state) {
    // The state change is queued on the snapshot and ctx.hero is not written here;
    // bolt_crank_update compares ctx.hero.state on a later tick.
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    HeroOverride o;
    o.kind = flow_override::kState;
    o.byte_arg = 1;
    o.word_arg = state;
    hero_snapshot_add_override(s, o);
}

// Lays out four little-endian words whatever the host's byte order: the integer 1, then the bits
// of x, y and z. An x of 1.0 (0x3f800000) becomes 00 00 80 3f at bytes 4 to 7.
std::array<uint8_t, 16> crank_record(float x, float y, float z) {
    std::array<uint8_t, 16> r{};
    const std::array<uint32_t, 4> words{1, std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y),
                                        std::bit_cast<uint32_t>(z)};
    for (size_t i = 0; i < 4; ++i)
        for (size_t b = 0; b < 4; ++b) at(r, 4 * i + b) = static_cast<uint8_t>(at(words, i) >> (8 * b));
    return r;
}

const formats::LevelShape* crank_cuboid(const ServicesContext& ctx, int32_t index) {
    // A negative index means no cuboid; callers test the pointer and leave out the step that needs
    // it.
    if (index < 0) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
}

void crank_engage(ServicesContext& ctx, uint64_t slot) {
    using namespace crank_pvar;
    MobyArray& t = ctx.table;
    crank_hero_state(ctx, kHeroCrankState);
    const HeroRecord& hero = ctx.hero;
    const std::array<Ps2Float, 3> from{ctx.view_position.x, ctx.view_position.y, ctx.view_position.z};
    scene_request_0(ctx, from, hero.input.camera_vector, 3, 0, wrapping_cast<uint8_t>(crank_frames(ctx, 180)));
    if (const formats::LevelShape* box = crank_cuboid(ctx, crank_i32(t, slot, kViewCuboid))) {
        const std::array<float, 3> c = formats::shape_centre(*box);
        const std::array<float, 3> r = formats::shape_euler(*box);
        scene_request_1(ctx, crank_record(c[0], c[1], c[2]), crank_record(r[0], r[1], r[2]));
    }
    scene_request_2(ctx, pvar_read_word(t, slot, kViewA), pvar_read_word(t, slot, kViewB));
    t[slot].state = crank_state::kCranking;
    crank_write(t, slot, kFallSpeed, 0.0f);
    // Seeding the angle from the progress lets a partly unwound crank go on from where it stands.
    // At progress 0.25 with 2 turns it starts at pi, and crank_turn divides by 4 pi and gets 0.25
    // again.
    crank_write(t, slot, kTurned, crank_read(t, slot, kProgress) * crank_read(t, slot, kTurns) * kCrankTwoPi);
}

// The hero lets go (or the crank reached its end).
void crank_release(ServicesContext& ctx, uint64_t slot) {
    using namespace crank_pvar;
    MobyArray& t = ctx.table;
    crank_hero_state(ctx, 0);
    // A repeating crank goes straight to idle and a finished one is recorded and starts to sink.
    // One let go early matches neither branch and stays in kCranking; bolt_crank_update moves it
    // to idle once the hero has left state 59.
    if (crank_i32(t, slot, kRepeat) != 0) {
        t[slot].state = crank_state::kIdle;
    } else if (crank_read(t, slot, kProgress) == 1.0f) {
        // The progress is recorded here even for a crank without a respawn cuboid, for which
        // crank_complete returns at once.
        crank_record_progress(ctx, slot, slot, kProgress, 4);
        t[slot].state = crank_state::kSinking;
        ctx.game.destroyed_ids.insert({wrapping_cast<int32_t>(ctx.game.current_level), t[slot].spawn_id});
        ctx.game.active_ids.insert(t[slot].spawn_id);
        push_moby_event(ctx, 0, 0, slot);
        crank_complete(ctx, slot);
    }
    scene_request_5(ctx, 4);
}

void crank_turn(ServicesContext& ctx, uint64_t slot) {
    using namespace crank_pvar;
    MobyArray& t = ctx.table;
    const CrankInput in = crank_input_snapshot(ctx.hero);
    // The end is tested before the step, so the tick that brings the progress to 1 still poses the
    // hero and the release comes on the next one. The wait of more than 60 ticks keeps the press
    // that engaged the crank, still in the pad history, from letting go at once.
    if (crank_read(t, slot, kProgress) == 1.0f || (in.release_timer > 60 && in.attack)) {
        crank_release(ctx, slot);
        return;
    }
    // The step changes the speeds in place. Orbit and fall speed belong to this crank's pvars and
    // the radial speed to the game state, so they must be written back or the next tick starts
    // from old values.
    CrankSpeeds speeds{crank_read(t, slot, kOrbitSpeed), crank_read(t, slot, kFallSpeed),
                       ctx.game.crank_radial_speed.to_host()};
    const CrankOrbit step = crank_orbit_step(ctx, in, t[slot].position.x.to_host(), t[slot].position.y.to_host(),
                                             speeds, ctx.game.crank_turn_direction != 0);
    crank_write(t, slot, kOrbitSpeed, speeds.orbit);
    crank_write(t, slot, kFallSpeed, speeds.fall);
    ctx.game.crank_radial_speed = Ps2Float::from_host(speeds.radial);
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    if (step.moved) {
        HeroOverride o;
        o.kind = 2;
        o.byte_arg = step.sequence;
        o.word_arg = wrapping_cast<uint32_t>(step.blend);
        hero_snapshot_add_override(s, o);
    }
    s.posed = 1;
    s.pose_position = {Ps2Float::from_host(step.x), Ps2Float::from_host(step.y), Ps2Float::from_host(step.z)};
    s.pose_heading = {Ps2Float::from_host(step.heading), Ps2Float::from_host(step.tangent)};
    s.copied_vectors = {};
    s.pose_mark = 1;
    // While sequence 68 is still the next one, the crank holds its heading, though the angle below
    // is counted all the same.
    if (step.anim_byte != 68)
        t[slot].rotation.z = Ps2Float::from_host(crank_follow_heading(t[slot].rotation.z.to_host(), step.bearing_after));
    // The gap has no sign, so a change of bearing either way adds to the angle. A move from 3.13
    // to -3.13 adds about 0.023, not 6.26.
    const float turned = crank_read(t, slot, kTurned) + crank_gap(step.bearing_after, step.bearing_before);
    crank_write(t, slot, kTurned, turned);
    // A crank of no turns is done on its first engaged tick (0/0 would leave
    // the progress NaN and the crank never finished).
    const float whole = crank_read(t, slot, kTurns) * kCrankTwoPi;
    // The clamp makes a finished crank hold exactly 1.0, which the equality tests in crank_turn
    // and crank_release rely on.
    const float progress = whole == 0.0f ? 1.0f : crank_clamp(turned / whole, 0.0f, 1.0f);
    crank_write(t, slot, kProgress, progress);
}

void crank_idle(ServicesContext& ctx, uint64_t slot) {
    using namespace crank_pvar;
    MobyArray& t = ctx.table;
    // A crank already marked drops by the full depth at once and skips the sinking state. Setting
    // kDone keeps this from running again on the next tick, which would lower it further.
    if (moby_spawn_id_marked(ctx.game, t, slot)) {
        t[slot].position.z = Ps2Float::from_host(t[slot].position.z.to_host() - kSinkDepth);
        t[slot].state = crank_state::kDone;
        crank_write(t, slot, kProgress, 1.0f);
        return;
    }
    const CrankInput in = crank_input_snapshot(ctx.hero);
    const float rest = crank_read(t, slot, kRestHeight);
    float progress = crank_read(t, slot, kProgress);
    const MobyRecord& c = t[slot];
    // The height can be compared exactly because the climb below assigns rest itself at the top.
    // The idle count is cleared even when a near target blocks the engagement, so the next try has
    // to wait again.
    if (crank_i32(t, slot, kIdleTicks) > crank_frames(ctx, 30) && c.position.z.to_host() == rest && progress < 1.0f &&
        crank_engage_test(in, c.position.x.to_host(), c.position.y.to_host(), c.position.z.to_host())) {
        crank_write_i32(t, slot, kIdleTicks, 0);
        ctx.game.crank_radial_speed = ps2::kZero;
        if (!crank_target_near(ctx, slot)) crank_engage(ctx, slot);
        return;
    }
    if (progress < 1.0f) {
        crank_write_i32(t, slot, kIdleTicks, strict_add(crank_i32(t, slot, kIdleTicks), int32_t{1}));
        // Unwinding from full to zero takes 60 scaled ticks. With a span of 60 and 2 turns, each
        // tick takes 1/60 off the progress and about 0.209 radians off the heading, so a crank let
        // go at 0.5 is back after about 30.
        const float span = static_cast<float>(crank_frames(ctx, 60));
        const float step = 1.0f / span;
        progress = progress - step < 0.0f ? 0.0f : progress - step;
        crank_write(t, slot, kProgress, progress);
        if (progress > 0.0f)
            t[slot].rotation.z = Ps2Float::from_host(
                host::one_turn_wrap(t[slot].rotation.z.to_host() - crank_read(t, slot, kTurns) * kCrankTwoPi / span));
        const float z = t[slot].position.z.to_host() + kSinkStep;
        t[slot].position.z = Ps2Float::from_host(z < rest ? z : rest);
        return;
    }
    // A full crank does not unwind. Without the repeat word it is left alone; with it,
    // crank_complete is called on each idle tick and its own guards decide whether something
    // happens, while the crank sinks to half a unit below rest.
    if (crank_i32(t, slot, kRepeat) == 0) return;
    crank_complete(ctx, slot);
    const float z = t[slot].position.z.to_host() - kSinkStep;
    t[slot].position.z = Ps2Float::from_host(z > rest - kSinkDepth ? z : rest - kSinkDepth);
}

// On level 1 the cranks of spawn ids 52 and 53 open the way through level
// flags 12 and 13.
void crank_level_flags(ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& c = ctx.table[slot];
    if (ctx.game.current_level != 1 || c.state != crank_state::kDone) return;
    if (c.spawn_id != 52 && c.spawn_id != 53) return;
    const uint64_t flag = c.spawn_id == 52 ? 12 : 13;
    if (ctx.game.level_bytes.size() < 128) ctx.game.level_bytes.resize(128, 0);
    // A flag already at 1 is left alone, so the ticks a crank spends in kDone do not set it over
    // and over.
    if (at(ctx.game.level_bytes, flag) == 1) return;
    set_level_byte(ctx, flag, 1);
}

}  // namespace

CrankInput crank_input_snapshot(const HeroRecord& hero) {
    CrankInput in;
    in.stick_x = crank_hero(hero.stick[0]);
    in.stick_y = crank_hero(hero.stick[1]);
    in.x = crank_hero(hero.position.x);
    in.y = crank_hero(hero.position.y);
    in.z = crank_hero(hero.position.z);
    in.heading = crank_hero(hero.rotation.z);
    in.held_item = hero.held_item_id;
    in.release_timer = hero.state_frames;
    in.aim_heading = crank_hero(hero.aim_heading);
    in.body = hero.active_body;
    in.current_sequence = hero.input.anim.active_seq;
    in.next_sequence = hero.input.anim.target_seq;
    in.anim_flags = hero.input.anim.flags;
    // A link of -2 counts as no anchor; other values, negative ones included, pass.
    in.anchor = hero.alt_link != -2;
    in.sequences_differ = in.current_sequence != in.next_sequence;
    in.attack = pad_history_any(hero.input.pad, pad::kSquare, 7);
    return in;
}

bool crank_engage_test(const CrankInput& in, float crank_x, float crank_y, float crank_z) {
    const float dx = crank_x - in.x, dy = crank_y - in.y;
    // Written as a negated less-than so that a NaN distance is refused too; the height test below
    // does the same.
    if (!(host::sqrt_f32(dx * dx + dy * dy) < 1.75f)) return false;
    if (in.body != 0) return false;
    // This bearing runs from the hero to the crank, the reverse of those in crank_orbit_step, so a
    // hero looking straight at the crank has a gap of 0.
    if (crank_gap(host::atan2_f32(dy, dx), in.heading) > kCrankHalfPi) return false;
    // With the crank at height 10 the hero passes between 10.1 and 10.5, both ends left out.
    const float dz = in.z - 0.3f - crank_z;
    if (!((dz < 0.0f ? -dz : dz) < 0.2f)) return false;
    return in.held_item == 8 && in.anchor && in.attack;
}

CrankOrbit crank_orbit_step(ServicesContext& ctx, const CrankInput& in, float crank_x, float crank_y,
                            CrankSpeeds& speeds, bool clockwise) {
    CrankOrbit r;
    float px = in.x, py = in.y;
    float heading = in.heading;
    r.bearing_before = host::atan2_f32(py - crank_y, px - crank_x);

    // The stick, turned by the aim heading, pushes along the hero's heading.
    float ex = -in.stick_x, ey = -in.stick_y;
    const float stick = host::sqrt_f32(ex * ex + ey * ey);
    if (stick > 1.0f) {
        ex = ex / stick;
        ey = ey / stick;
    }
    const float ca = host::cos_f32(in.aim_heading), sa = host::sin_f32(in.aim_heading);
    const float ch = host::cos_f32(heading), sh = host::sin_f32(heading);
    // The first two terms are the stick turned into world axes and projected on the hero's
    // heading; taking off the current speed leaves the change wanted. That is held to 0.001527778
    // a tick, so a full push needs about 41 ticks to reach the limit of 0.06166667. The lower
    // limit of 0 lets a pull backward slow the hero but not reverse him.
    const float want = (ey * ca - ex * sa) * ch + (ex * ca + ey * sa) * sh - speeds.orbit;
    float orbit = speeds.orbit + crank_clamp(want, -0.001527778f, 0.001527778f);
    orbit = crank_clamp(orbit, 0.0f, 0.06166667f);
    // Speeds under a quarter of one step become exactly 0, which is what the animation choice
    // below compares with to bring a slow walk back to sequence 63.
    if (orbit < 0.0003819445f) orbit = 0.0f;
    speeds.orbit = orbit;

    // The walk's animation.
    uint8_t next = in.next_sequence;
    const uint8_t current = in.current_sequence;
    const auto pick = [&r](uint8_t sequence, int32_t blend, bool moved) {
        r.sequence = sequence;
        r.blend = blend;
        r.moved = moved;
    };
    // Sequence 68 gives way once bit 2 of the animation flags is set. Until then, and while the
    // current and next sequences differ, no change is asked for.
    if (next == 68 && (in.anim_flags & 2) != 0) {
        pick(63, 7, true);
        next = 63;
    } else if (next == 68 || in.sequences_differ) {
        pick(63, 7, false);
    } else if (current == 64 && orbit == 0.0f) {
        pick(63, 14, true);
        next = 63;
    } else if (current == 63) {
        if (orbit > 0.0f) {
            pick(64, 14, true);
            next = 64;
        } else {
            pick(63, 7, false);
        }
    } else if (current == 64) {
        // Going up to 65 needs more than 0.037 and going back to 64 needs less than about 0.0247.
        // A speed between the two, say 0.03, keeps the sequence it has instead of switching to and
        // fro.
        if (orbit > 0.037000004f) {
            pick(65, 14, true);
            next = 65;
        } else {
            pick(63, 7, false);
        }
    } else if (current == 65 && orbit < 0.024666669f) {
        pick(64, 16, true);
        next = 64;
    } else {
        pick(63, 7, false);
    }
    r.anim_byte = next;

    // Along the heading, then back toward the circle.
    px = px + orbit * ch;
    py = py + orbit * sh;
    // Taken after the push along the heading. The pull that follows runs along the line through
    // the crank, so it changes the distance but not this bearing.
    r.bearing_after = host::atan2_f32(py - crank_y, px - crank_x);
    const float ex2 = (crank_x + kOrbitRadius * host::cos_f32(r.bearing_after)) - px;
    const float ey2 = (crank_y + kOrbitRadius * host::sin_f32(r.bearing_after)) - py;
    const float l = host::sqrt_f32(ex2 * ex2 + ey2 * ey2);
    // A damped spring: 0.7 of the old speed plus 0.015 of the distance left, so a start from rest
    // 0.2 off the circle gives 0.003. The second clamp keeps the pull from carrying the hero past
    // the circle.
    float radial = crank_clamp(-0.3f * speeds.radial + 0.015f * l + speeds.radial, -0.116666675f, 0.116666675f);
    radial = crank_clamp(radial, -l, l);
    const float off = l - radial;
    if ((off < 0.0f ? -off : off) < 0.0011666667f) radial = 0.0f;
    speeds.radial = radial;
    // A hero exactly on the circle has no direction to be pulled in, and dividing by l would give
    // NaN.
    if (l != 0.0f) {
        px = px + ex2 * radial / l;
        py = py + ey2 * radial / l;
    }

    // The heading turns toward the tangent.
    r.tangent = host::one_turn_wrap(clockwise ? r.bearing_after - kCrankHalfPi : r.bearing_after + kCrankHalfPi);
    // Wrapping the difference first makes him turn the shorter way, by at most 6 degrees a tick.
    const float turn = crank_clamp(host::one_turn_wrap(r.tangent - heading), -0.10471976f, 0.10471976f);
    heading = host::one_turn_wrap(heading + turn);

    // Onto the ground below.
    speeds.fall = speeds.fall + 0.0027222226f;
    const float h = in.z - speeds.fall;
    // The probe starts 2.5 above the height he would fall to, so ground that rises above his feet
    // is still found. With nothing below, height 0 serves as the ground.
    const Ps2Float top = formats::ps2_add(Ps2Float::from_host(h + 2.0f), ps2::kHalf);
    const Ps2Vec from{Ps2Float::from_host(px), Ps2Float::from_host(py), top, ps2::kZero};
    const Ps2Vec to{Ps2Float::from_host(px), Ps2Float::from_host(py), Ps2Float::from_host(0.01f), ps2::kZero};
    const CollisionResult hit = collision_segment_query(ctx, from, to, 2, 0, 0);
    const float ground = hit.kind == kHitNone ? 0.0f : hit.point.z.to_host();
    float z = h;
    if (h < ground) {
        z = ground;
        speeds.fall = 0.0f;
    }
    r.x = px;
    r.y = py;
    r.z = z;
    r.heading = heading;
    return r;
}

float crank_follow_heading(float heading, float bearing) {
    // In degrees, with the target 90 ahead: the step closes 3, the remaining 87 is over 60, and
    // the heading jumps a further 60 to end 27 behind.
    const float target = host::one_turn_wrap(bearing + 0.2617994f);
    const float step = crank_clamp(host::one_turn_wrap(target - heading), -0.052359883f, 0.052359883f);
    float h = host::one_turn_wrap(heading + step);
    const float behind = host::one_turn_wrap(h - target);
    if (behind > kThirdPi) h = h - kThirdPi;
    if (behind < -kThirdPi) h = h + kThirdPi;
    return host::one_turn_wrap(h);
}

void crank_complete(ServicesContext& ctx, uint64_t crank) {
    using namespace crank_pvar;
    MobyArray& t = ctx.table;
    const int32_t cuboid = crank_i32(t, crank, kRespawnCuboid);
    // Both early returns come before the first record or request, so a crank without a respawn
    // cuboid makes no mission request either.
    if (cuboid == -1) return;
    const uint8_t mission = t[crank].respawn_group;
    if (group_state_lookup(ctx, ctx.game.current_level, mission) == 255) return;
    crank_record_progress(ctx, crank, crank, kProgress, 4);
    if (mission != 255) level_request_2(ctx, mission);
    if (const formats::LevelShape* box = crank_cuboid(ctx, cuboid)) {
        const std::array<float, 3> c = formats::shape_centre(*box);
        const std::array<float, 3> r = formats::shape_euler(*box);
        RestartPoint p;
        for (size_t i = 0; i < 3; ++i) {
            at(p.position, i) = Ps2Float::from_host(at(c, i));
            at(p.rotation, i) = Ps2Float::from_host(at(r, i));
        }
        checkpoint_commit(ctx, p);
    }
}

void crank_record_progress(ServicesContext& ctx, uint64_t viewer, uint64_t moby, uint16_t offset, uint8_t length) {
    const MobyRecord& m = ctx.table[moby];
    const VisitPlace place{offset, m.class_id, wrapping_cast<uint16_t>(m.spawn_id), 1};
    visit_record_read(ctx, viewer, place.code(), length, 2);
}

void bolt_crank_update(ServicesContext& ctx, uint64_t slot) {
    using namespace crank_pvar;
    MobyArray& t = ctx.table;
    const uint64_t size = t[slot].pvars.size();
    // A crank without pvars has no states and just spins 6 degrees a tick.
    if (size == 0) {
        t[slot].rotation.z = Ps2Float::from_host(host::one_turn_wrap(t[slot].rotation.z.to_host() + 0.10471976f));
        return;
    }
    if (size < kSize) return;
    if (t[slot].state == crank_state::kStart) {
        // The rest height must be stored before crank_idle runs in this same tick, because that
        // compares and moves against it.
        crank_write(t, slot, kRestHeight, t[slot].position.z.to_host());
        t[slot].state = crank_state::kIdle;
    }
    if (t[slot].state == crank_state::kIdle) {
        crank_idle(ctx, slot);
    } else {
        if (t[slot].state == crank_state::kCranking) {
            if (ctx.hero.state == kHeroCrankState) {
                crank_turn(ctx, slot);
            } else {
                // Covers a hero taken out of the crank state by something else as well as the
                // early release, which leaves the crank in kCranking.
                t[slot].state = crank_state::kIdle;
                scene_request_5(ctx, 4);
            }
        }
        // Tested apart from the branch above, so a crank that crank_release has just finished
        // sinks its first step in the same tick.
        if (t[slot].state == crank_state::kSinking) {
            const float rest = crank_read(t, slot, kRestHeight);
            const float z = t[slot].position.z.to_host() - kSinkStep;
            t[slot].position.z = Ps2Float::from_host(z);
            if (z <= rest - kSinkDepth) {
                t[slot].position.z = Ps2Float::from_host(rest - kSinkDepth);
                t[slot].state = crank_state::kDone;
                crank_write(t, slot, kProgress, 1.0f);
            }
        } else if (t[slot].state == crank_state::kDone) {
            crank_write(t, slot, kProgress, 1.0f);
        }
    }
    crank_level_flags(ctx, slot);
}

void crank_rotor_update(ServicesContext& ctx, uint64_t slot) {
    using namespace rotor_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < kSize) return;
    if (t[slot].state == 0) {
        crank_write(t, slot, kStartAngle, t[slot].rotation.x.to_host());
        // The angle is converted in place, so this must happen once; the move to state 1 sees to
        // that. 90 becomes about 1.571.
        crank_write(t, slot, kEndAngle, crank_read(t, slot, kEndAngle) * 0.017453292f);
        t[slot].state = 1;
        return;
    }
    if (t[slot].state != 1) return;
    const int32_t index = crank_i32(t, slot, kCrank);
    if (!crank_named(ctx, index)) return;
    const uint64_t crank = static_cast<uint64_t>(index);
    t[crank].activation_distance = 255;
    const float p = crank_read(t, crank, crank_pvar::kProgress);
    const float start = crank_read(t, slot, kStartAngle), end = crank_read(t, slot, kEndAngle);
    // Adding pi before the modulo and taking it off after keeps the offset within -pi..pi. From 0
    // to 4 pi at progress 0.375 the offset is 1.5 pi, which becomes -0.5 pi, the same direction.
    // An end below the start can make the remainder negative, hence the correction.
    float a = host::fmod_f32(p * (end - start) + kCrankPi, kCrankTwoPi);
    if (a < 0.0f) a = a + kCrankTwoPi;
    t[slot].rotation.x = Ps2Float::from_host(start + (a - kCrankPi));
}

void crank_slider_update(ServicesContext& ctx, uint64_t slot) {
    using namespace slider_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < kSize) return;
    if (t[slot].state == 0) {
        crank_write(t, slot, kStartX, t[slot].position.x.to_host());
        crank_write(t, slot, kStartY, t[slot].position.y.to_host());
        crank_write_i32(t, slot, kVoice, -1);
        // Starting from 0 means that a crank still at rest is not taken for a change on the next
        // tick.
        crank_write(t, slot, kLastProgress, 0.0f);
        t[slot].state = 1;
        return;
    }
    if (t[slot].state != 1) return;
    const int32_t index = crank_i32(t, slot, kCrank);
    const float end_x = crank_read(t, slot, kEndX), end_y = crank_read(t, slot, kEndY);
    // An end coordinate of exactly 0 on either axis counts as unset and holds the slider in place.
    if (index < 0 || end_x == 0.0f || end_y == 0.0f || !crank_named(ctx, index)) return;
    const float p = crank_read(t, static_cast<uint64_t>(index), crank_pvar::kProgress);
    const float sx = crank_read(t, slot, kStartX), sy = crank_read(t, slot, kStartY);
    // Progress 0.25 between 10 and 14 gives 11. The place is worked out from the stored start each
    // time, so rounding does not build up and an unwinding crank brings the slider back.
    t[slot].position.x = Ps2Float::from_host(sx + p * (end_x - sx));
    t[slot].position.y = Ps2Float::from_host(sy + p * (end_y - sy));
    const int32_t voice = crank_i32(t, slot, kVoice);
    const uint32_t owner = wrapping_cast<uint32_t>(slot);
    // With a sound service the stored voice counts as long as this slider owns it; without one the
    // stored word alone decides.
    const bool playing =
        ctx.sound == nullptr ? voice != -1 : ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), owner);
    const auto stop = [&] {
        if (!playing) return;
        if (ctx.sound != nullptr) ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), owner);
        crank_write_i32(t, slot, kVoice, -1);
    };
    // A change of progress starts the moving sound if it is not playing, reaching 0 or 1 stops it
    // and sends event 1, and a tick without change stops it too.
    if (p != crank_read(t, slot, kLastProgress)) {
        if (p == 0.0f || p == 1.0f) {
            stop();
            push_moby_event(ctx, 1, 0, slot);
        } else if (!playing) {
            crank_write_i32(t, slot, kVoice, push_moby_event(ctx, 0, 4, slot));
        }
    } else {
        stop();
    }
    crank_write(t, slot, kLastProgress, p);
}

}  // namespace qz::game
