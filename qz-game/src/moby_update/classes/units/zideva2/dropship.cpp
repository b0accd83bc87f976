// The level-18 dropship (see dropship.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/dropship.hpp"

#include <array>
#include <optional>
#include <span>

#include "qz-game/src/collision_query/level_regions.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/path/path_sample.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vdp = vuduza_dropship_pvar;
namespace vdpp = vuduza_dropship_passenger_pvar;
namespace vdsp = vuduza_dropship_shot_pvar;
namespace vdst = vuduza_dropship_state;
namespace vdh = creature_host;

// vd_hits subtracts each accepted hit's damage from this, and the ship is lost once the remainder
// is zero or less.
constexpr float kVdHealth = 12.0f;
// Speed cap shared by heading, roll and tilt; each of them brings its own acceleration to
// seek_with_braking.
constexpr float kVdTopTurn = 0.10471976f;     // 6 degrees a frame
constexpr float kVdTiltRate = 0.0034906589f;  // 0.2 degree a frame squared
constexpr float kVdHalfPi = 1.5707964f;
// The rate is 1/240 unit a frame squared, used both for gaining speed and for braking. From rest
// the cap of 0.5 unit a frame would take 120 frames.
constexpr float kVdPathRate = 0.0041666673f, kVdPathTop = 0.5f;
constexpr float kVdStartSpeed = 0.5f;
// The step is 1.5 degrees a tick, so one full bob takes 240 ticks and swings 0.6 unit above and
// below the base height.
constexpr float kVdBobStep = 0.026179941f, kVdBobSize = 0.6f;
// Accelerations of 0.1, 0.05 and 0.025 degree a frame squared: turning onto the departure path is
// the quickest, tracking a target slower, and rolling back level the slowest.
constexpr float kVdAlignTurnRate = 0.0017453295f, kVdAimTurnRate = 0.00087266474f, kVdRollBackRate = 0.00043633237f;
constexpr float kVdAligned = 0.01f;
constexpr float kVdTwoPi = 6.2831855f;
constexpr float kVdTiltBay = 16.0f;
constexpr float kVdShotSpeed = 0.41666669f;  // 25 units a second
constexpr float kVdTargetRange = 128.0f;
// Per dying tick: 1/30 unit down and a quarter of a degree of roll. A fall of 90 ticks therefore
// sinks 3 units and rolls 22.5 degrees.
constexpr float kVdSink = 0.033333335f, kVdDeathRoll = 0.0043633236f;
constexpr float kVdDeg = 0.017453292f;
// A mask, not a single value: vd_hit_of accepts a record when its hit_kind shares at least one bit
// with it.
constexpr uint32_t kVdHitKinds = 0x330000u;
constexpr uint8_t kVdHeroPhaseAway = 22;
// No blast, only debris.
constexpr ExplosionRecord kVdWreckBlast{0.0f, 0.0f, 4.0f, 2.5f, 9.0f, 2.0f, 0.0f, 20, 12, 8, 0, -1, 0};
constexpr std::array<uint16_t, 3> kVdWreckPieces = {1588, 1589, 1590};
// The seat offset a passenger rides at (its last lane just below pi).
constexpr std::array<float, 4> kVdSeat = {1.0f, 0.0f, -3.0f, 3.14159012f};

// The zero case is answered here because atan2 looks at the signs of its zeros: atan2(0, -0) would
// give pi, while a step of no length must give heading 0.
float vd_angle(float dy, float dx) { return dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx); }

// True means only that the row exists in the table. The path itself may still hold no points, so
// callers check its size before reading points[0].
bool vd_path_valid(const GameState& game, int32_t path) {
    return path >= 0 && static_cast<uint64_t>(path) < game.path_table.size();
}

// The passenger of slot i when it names a row of the table.
std::optional<uint64_t> vd_passenger(const MobyArray& t, uint64_t row, uint64_t i) {
    // Passenger slots are four bytes apart. The row is checked against the table's present size,
    // so callers may index with the result directly.
    const int32_t p = vdh::pvar_i32(t, row, vdp::kPassengers + 4 * i);
    if (p < 0 || static_cast<uint64_t>(p) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(p);
}

bool vd_voice_plays(ServicesContext& ctx, uint64_t row, int32_t voice) {
    // Without a sound service a stored handle other than -1 counts as playing, which keeps
    // vd_engine_sound from pushing the hum event again on every flying tick.
    if (ctx.sound == nullptr) return voice != -1;
    return ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), narrow<uint32_t>(row));
}

// The engine hum, held exactly while the ship flies (states 2 to 5).
void vd_engine_sound(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t voice = vdh::pvar_i32(t, row, vdp::kVoice);
    // This runs before the state's own handler, so a state change made by the handler reaches the
    // hum one tick later.
    const uint8_t s = t[row].state;
    if (s >= vdst::kApproach && s <= vdst::kDeparture) {
        // A hum that has stopped, or whose voice this row no longer owns, is started again, and
        // the new handle replaces the old one.
        if (!vd_voice_plays(ctx, row, voice))
            pvar_write_u32(t, row, vdp::kVoice, wrapping_cast<uint32_t>(push_moby_event(ctx, 0, 4, row)));
        return;
    }
    if (vd_voice_plays(ctx, row, voice) && ctx.sound != nullptr) {
        // The owner is looked up again before the release, so that a voice now belonging to
        // another row is left playing.
        const VoiceOwner owner = sound_voice_query(ctx, voice);
        if (owner.found && owner.owner == row) ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), owner.owner);
    }
    // Forgetting the handle makes the next flying tick start a new hum instead of asking about an
    // old voice.
    pvar_write_u32(t, row, vdp::kVoice, wrapping_cast<uint32_t>(-1));
}

// This tick's hit: the record the damage slot names when it is the ship's
// own and of a kind it takes; its own record of another kind is let go.
DamageRecord vd_hit_of(ServicesContext& ctx, uint64_t row) {
    const DamageTable& table = ctx.game.damage_table;
    const uint8_t slot = ctx.table[row].damage_slot;
    // Callers get a record in every case; kNoHitKind in source_kind is what marks it as no hit.
    DamageRecord none;
    none.source_kind = kNoHitKind;
    // The range test must come before the record is read. A record aimed at another row is passed
    // over without touching damage_slot here.
    if (slot == 255 || slot >= table.records.size() || table.records[slot].target != row) return none;
    const DamageRecord& r = table.records[slot];
    if ((wrapping_cast<uint32_t>(r.hit_kind) & kVdHitKinds) == 0) {
        ctx.table[row].damage_slot = 255;
        return none;
    }
    return r;
}

// Starts the fall rather than removing the ship: vd_dying ends it when the timer runs out. vd_hits
// calls this only outside kDying, so the timer is set once.
void vd_destroyed(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    push_moby_event(ctx, 3, 0, row);
    if (hero_body_override(ctx) != 2) push_moby_event(ctx, 2, 0, row);
    // Only passengers still aboard go down with the ship. vd_drop has already written -1 into the
    // slots of those it let go, so they survive.
    for (uint64_t i = 0; i < vdp::kPassengerCount; ++i)
        if (const std::optional<uint64_t> p = vd_passenger(t, row, i)) despawn_moby(ctx, *p);
    t[row].state = vdst::kDying;
    pvar_write_u32(t, row, vdp::kDeathTimer, wrapping_cast<uint32_t>(vdh::scaled_frames(ctx, 90)));
    // The value is written before the flash is started because it lies inside the record that
    // begins at kFlash (byte 103, the record starting at 96).
    pvar_write_u8(t, row, vdp::kFlashValue, 120);
    creature_flash_start(ctx, row, vdp::kFlash);
}

void vd_hits(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    HitReaction r;
    creature_hit_react(r, ctx, row, vd_hit_of(ctx, row), vdp::kHealth, 0, 4);
    // A dying ship still passes through the hit reaction but loses no more health, so further hits
    // cannot restart its fall. A response of 1 also leaves the health alone.
    if (t[row].state != vdst::kDying && r.response != 1) {
        const float damage = vdh::f(r.damage);
        const float health = vdh::pvar_f32(t, row, vdp::kHealth) - damage;
        vdh::set_pvar_f32(t, row, vdp::kHealth, health);
        const uint32_t kind = r.reaction_code;
        // Four ways to be lost: no health left, reaction code 1 or 2 whatever the health, or
        // damage of 2 or more while the hero's override is 2. Otherwise 12 health and a hit of 3
        // leave 9, and the ship flies on.
        if (health <= 0.0f || kind == 1 || kind == 2 || (hero_body_override(ctx) == 2 && damage >= 2.0f)) {
            vd_destroyed(ctx, row);
        } else {
            if (kind >= 3 && kind <= 8) {
                push_moby_event(ctx, 3, 0, row);
                pvar_write_u8(t, row, vdp::kFlashValue, 120);
                // Converts degrees a second to radians a frame: a draw of 30 gives about 0.0087.
                // Only vd_hover reads kRollSpeed, so a kick taken on a path shows once the ship
                // hovers.
                const float roll = vdh::f(ps2_rand_signed(ctx.seed, vdh::w(30.0f), vdh::w(50.0f)));
                vdh::set_pvar_f32(t, row, vdp::kRollSpeed, roll * 0.017453292f * 0.016666668f);
            }
            creature_flash_start(ctx, row, vdp::kFlash);
        }
    }
    // Cleared on every tick, hit or not, so that the same record is not charged against the health
    // again on the next one.
    t[row].damage_slot = 255;
    creature_flash_tick(ctx, row, vdp::kFlash);
}

// The target of the tick: the finder's within the attack region, else the
// hero, at whom it always turns (firing only with a target found).
void vd_target(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t region = vdh::pvar_i32(t, row, vdp::kRegion);
    // An unarmed ship (region -1) never searches for a target, and neither does an armed one while
    // the hero is in this phase. With mode kNone vd_hover does not go on to kFiring.
    if (region == -1 || ctx.hero.state_kind == kVdHeroPhaseAway) {
        pvar_write_u32(t, row, vdp::kTargetMode, target_mode::kNone);
    } else {
        TargetPick pick;
        creature_find_target(pick, ctx, row, kVdTargetRange, {}, 1, region);
        pvar_write_vec4(t, row, vdp::kTargetPoint, pick.position);
        // The row is stored plus one so that 0 can mean none: row 0 is kept as 1.
        pvar_write_u32(t, row, vdp::kTargetMoby, pick.found != 0 ? narrow<uint32_t>(pick.index + 1) : 0u);
        pvar_write_u32(t, row, vdp::kTargetMode, pick.mode);
    }
    // The fallback fills in the hero as moby and point but leaves kTargetMode as it is, so aiming
    // at him does not by itself permit a shot.
    if (pvar_read_u32(t, row, vdp::kTargetMoby) == 0) {
        pvar_write_u32(t, row, vdp::kTargetMoby, ctx.hero_found ? narrow<uint32_t>(ctx.hero_slot + 1) : 0u);
        const Ps2Vec& h = ctx.hero.position;
        pvar_write_vec4(t, row, vdp::kTargetPoint, {h.x, h.y, h.z, vdh::w(0.0f)});
    }
}

// Each point's fourth lane becomes the heading of the step to the next one.
void vd_headings(GameState& game, int32_t path) {
    // Writes into the shared path table, so other readers of the path see the headings too.
    // vd_turn_onto_departure later takes its target angle from point 0. A step from (0, 0) to (0,
    // 10) gives pi/2.
    if (!vd_path_valid(game, path)) return;
    PathPoints& points = game.path_table[static_cast<size_t>(path)];
    const size_t n = points.size();
    // A single point has no step to take a heading from, and the early return also keeps n - 2
    // below from wrapping round.
    if (n < 2) return;
    for (size_t i = 0; i + 1 < n; ++i) {
        const float dx = vdh::f(points[i + 1].x) - vdh::f(points[i].x);
        const float dy = vdh::f(points[i + 1].y) - vdh::f(points[i].y);
        points[i].w = vdh::w(vd_angle(dy, dx));
    }
    // The last point has no next one, so it repeats the heading of the final step.
    points[n - 1].w = points[n - 2].w;
}

// Runs in state kSetUp and leaves for kWaiting, or for kHover when there is no approach path.
// Headings for both paths are prepared here, before a path is followed or turned onto.
void vd_set_up(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    m.activation_distance = 255;
    m.spawn_mark = 255;
    vdh::set_pvar_f32(t, row, vdp::kHealth, kVdHealth);
    pvar_write_u16(t, row, vdp::kReactCount, 12);
    pvar_write_u8(t, row, vdp::kReactClass, 3);
    const int32_t a = vdh::pvar_i32(t, row, vdp::kPathA);
    vd_headings(ctx.game, a);
    vd_headings(ctx.game, vdh::pvar_i32(t, row, vdp::kPathB));
    vdh::set_pvar_f32(t, row, vdp::kFraction, 0.0f);
    pvar_write_u32(t, row, vdp::kSegment, 0);
    vdh::set_pvar_f32(t, row, vdp::kSpeed, kVdStartSpeed);
    // Without an approach path this spawn height is what the hover bobs around; follow_path
    // replaces it as soon as the ship moves along a path.
    vdh::set_pvar_f32(t, row, vdp::kBaseZ, vdh::f(m.position.z));
    if (!vd_path_valid(ctx.game, a)) {
        m.state = vdst::kHover;
        return;
    }
    const PathPoints& points = ctx.game.path_table[static_cast<size_t>(a)];
    // Missing points stand as zeros. An empty path thus measures a length of 0, which
    // vuduza_dropship_follow_path takes as the end of the path.
    const Ps2Vec p0 = points.empty() ? Ps2Vec{} : points[0];
    const Ps2Vec p1 = points.size() < 2 ? Ps2Vec{} : points[1];
    // Measured once, from the approach path, and kept: follow_path divides by it on the departure
    // path as well.
    vdh::set_pvar_f32(t, row, vdp::kSegmentLength, vdh::gap3(vdh::vec(p0), vdh::vec(p1)));
    m.position = p0;
    m.always_active = 0;
    m.kept_in_grid = 0;
    // While waiting, bit 0x1 is set and 0x1000 cleared. vd_wait swaps the two back when the flight
    // starts, so the two places must change together.
    m.flags = static_cast<uint16_t>((m.flags & ~0x1000u) | 0x1u);
    m.state = vdst::kWaiting;
}

void vd_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t trigger = vdh::pvar_i32(t, row, vdp::kTrigger);
    // Flow mode 0 is required in every case. With no trigger outline (-1) it is also enough, and
    // the ship starts on its first waiting tick.
    bool go = ctx.game.flow_mode == 0;
    if (trigger != -1) {
        const Ps2Vec& h = ctx.hero.position;
        // The outline is tested in x and y only, so the hero's height does not matter.
        go = go && point_in_path_outline(ctx.game.path_table, {vdh::f(h.x), vdh::f(h.y)}, trigger);
    }
    if (!go) return;
    MobyRecord& m = t[row];
    m.state = vdst::kApproach;
    m.flags = static_cast<uint16_t>((m.flags & ~0x1u) | 0x1000u);
    m.always_active = 1;
    m.kept_in_grid = class_grid_byte(ctx, m.class_id);
    for (uint64_t i = 0; i < vdp::kPassengerCount; ++i) {
        const std::optional<uint64_t> p = vd_passenger(t, row, i);
        if (!p) continue;
        // The block is extended before the writes so that the seat and carrier offsets lie inside
        // it.
        pvar_extend(t, *p, vdpp::kBlock);
        vdh::set_pvar_vec(t, *p, vdpp::kSeat, kVdSeat);
        // The carrier is the ship's row plus one, leaving 0 free to mean no carrier.
        pvar_write_u32(t, *p, vdpp::kCarrier, narrow<uint32_t>(row + 1));
    }
}

// After the approach (or the drop): the departure path when there is one,
// else the hover.
void vd_after_approach(ServicesContext& ctx, uint64_t row) {
    const bool b = vd_path_valid(ctx.game, vdh::pvar_i32(ctx.table, row, vdp::kPathB));
    ctx.table[row].state = b ? vdst::kTurning : vdst::kHover;
}

void vd_approach(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t a = vdh::pvar_i32(t, row, vdp::kPathA);
    if (!vd_path_valid(ctx.game, a)) return;
    bool carrying = false;
    for (uint64_t i = 0; i < vdp::kPassengerCount; ++i)
        carrying = carrying || vdh::pvar_i32(t, row, vdp::kPassengers + 4 * i) >= 0;
    if (carrying) {
        const int64_t n = static_cast<int64_t>(ctx.game.path_table[static_cast<size_t>(a)].size());
        // Estimates the remaining way as points left times the first segment's length. With 10
        // points 5 units apart, segment 8 leaves 2 x 5 = 10, below 16, so the tilt begins; segment
        // 6 leaves 20 and it does not.
        const int64_t left = n - int64_t{vdh::pvar_i32(t, row, vdp::kSegment)};
        if (static_cast<float>(left) * vdh::pvar_f32(t, row, vdp::kSegmentLength) < kVdTiltBay)
            vuduza_dropship_tilt_up(t, row);
        // The tilt moves only on approach ticks near the end. It then stays where it is through
        // kDropping and kTurning, until vd_level_tilt brings it back.
        if (vuduza_dropship_follow_path(t, ctx.game, row, a)) t[row].state = vdst::kDropping;
        return;
    }
    if (vuduza_dropship_follow_path(t, ctx.game, row, a)) vd_after_approach(ctx, row);
}

void vd_drop(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint32_t timer = pvar_read_u32(t, row, vdp::kDropTimer);
    // The pass that finds 1 acts, so a timer set to 30 gives the next release exactly 30 ticks
    // later.
    if (timer > 1) {
        pvar_write_u32(t, row, vdp::kDropTimer, timer - 1);
        return;
    }
    pvar_write_u32(t, row, vdp::kDropTimer, 0);
    // One passenger a pass, lowest slot first. With a delay of 30 and four aboard, they leave at
    // ticks 0, 30, 60 and 90, and the ship moves on at 120.
    for (uint64_t i = 0; i < vdp::kPassengerCount; ++i) {
        const std::optional<uint64_t> p = vd_passenger(t, row, i);
        if (!p) continue;
        vuduza_dropship_release_passenger(ctx, *p, vdh::scaled_frames(ctx, 90));
        // The slot is emptied even when the passenger was not in its riding state, so the next
        // pass always gets on to the following one.
        pvar_write_u32(t, row, vdp::kPassengers + 4 * i, wrapping_cast<uint32_t>(-1));
        pvar_write_u32(t, row, vdp::kDropTimer, wrapping_cast<uint32_t>(vdh::scaled_frames(ctx, 30)));
        return;
    }
    vd_after_approach(ctx, row);
}

void vd_turn_onto_departure(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t b = vdh::pvar_i32(t, row, vdp::kPathB);
    if (!vd_path_valid(ctx.game, b)) return;
    const PathPoints& points = ctx.game.path_table[static_cast<size_t>(b)];
    const float h = points.empty() ? 0.0f : vdh::f(points[0].w);
    vuduza_dropship_turn_axis(t, row, h, kVdAlignTurnRate, 2, vdp::kTurnSpeed);
    // The remaining angle is folded to the shorter way round: a heading of 3.1 against -3.1
    // differs by 6.2, which becomes about 0.083.
    float d = vdh::f(t[row].rotation.z) - h;
    d = d < 0.0f ? -d : d;
    if (d >= creature_pi()) d = kVdTwoPi - d;
    if (d < kVdAligned) {
        t[row].state = vdst::kDeparture;
        // Progress starts again from the first point for the new path, while the speed is carried
        // over from the approach.
        pvar_write_u32(t, row, vdp::kSegment, 0);
        vdh::set_pvar_f32(t, row, vdp::kFraction, 0.0f);
    }
}

// The counterpart of vuduza_dropship_tilt_up. Both work on the same angle and speed, so a reversal
// starts from the present motion instead of jumping.
void vd_level_tilt(MobyArray& t, uint64_t row) {
    float tilt = vdh::pvar_f32(t, row, vdp::kTilt), speed = vdh::pvar_f32(t, row, vdp::kTiltSpeed);
    seek_with_braking(0.0f, kVdTiltRate, kVdTiltRate, kVdTopTurn, tilt, speed);
    vdh::set_pvar_f32(t, row, vdp::kTilt, tilt);
    vdh::set_pvar_f32(t, row, vdp::kTiltSpeed, speed);
}

// False when the ship left the game.
bool vd_depart(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vd_level_tilt(t, row);
    const int32_t b = vdh::pvar_i32(t, row, vdp::kPathB);
    if (!vd_path_valid(ctx.game, b) || !vuduza_dropship_follow_path(t, ctx.game, row, b)) return true;
    // At the end of the path an unarmed ship leaves the game, while an armed one takes up its
    // hover. The false result keeps the update from bobbing a row that was just despawned.
    if (vdh::pvar_i32(t, row, vdp::kRegion) == -1) {
        despawn_moby(ctx, row);
        return false;
    }
    t[row].state = vdst::kHover;
    return true;
}

void vd_hover(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    vd_level_tilt(t, row);
    const vdh::Vec4 p = vdh::vec(t[row].position), q = vdh::pvar_vec(t, row, vdp::kTargetPoint);
    vuduza_dropship_turn_axis(t, row, vd_angle(q[1] - p[1], q[0] - p[0]), kVdAimTurnRate, 2, vdp::kTurnSpeed);
    // Works off the roll speed a hit has put into kRollSpeed, bringing lane 0 back to level.
    vuduza_dropship_turn_axis(t, row, 0.0f, kVdRollBackRate, 0, vdp::kRollSpeed);
    const uint32_t timer = pvar_read_u32(t, row, vdp::kFireTimer);
    if (timer > 1) {
        pvar_write_u32(t, row, vdp::kFireTimer, timer - 1);
        return;
    }
    pvar_write_u32(t, row, vdp::kFireTimer, 0);
    // Only the state changes here; vd_fire launches the shot on the next tick. If no target is
    // present the timer stays at 0, so the ship reacts as soon as one is found.
    if (pvar_read_u32(t, row, vdp::kTargetMode) != target_mode::kNone) t[row].state = vdst::kFiring;
}

void vd_fire(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const HostVec4 m = moby_joint_world(ctx, row, 1);
    const vdh::Vec4 q = vdh::pvar_vec(t, row, vdp::kTargetPoint);
    const float dx = q[0] - m[0], dy = q[1] - m[1], dz = q[2] - m[2];
    const float len = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    // The launch velocity stays zero when muzzle and target coincide, which avoids dividing by a
    // zero length. Otherwise it is scaled to the shot speed: an offset of (3, 4, 0) has length 5
    // and gives about (0.25, 0.333, 0).
    Ps2Vec v = vdh::point(0.0f, 0.0f, 0.0f, q[3] - m[3]);
    if (len != 0.0f) {
        const float k = kVdShotSpeed / len;
        v = vdh::point(dx * k, dy * k, dz * k, q[3] - m[3]);
    }
    push_moby_event(ctx, 1, 0, row);
    // The 45 frames become the shot's steering time, not a time to live. The ship returns to its
    // hover and reloads whether or not a slot was free.
    vuduza_dropship_fire_shot(ctx, row, v, vdh::point(m[0], m[1], m[2], m[3]), vdh::words(q),
                              vdh::scaled_frames(ctx, 45));
    t[row].state = vdst::kHover;
    pvar_write_u32(t, row, vdp::kFireTimer, wrapping_cast<uint32_t>(vdh::scaled_frames(ctx, 180)));
}

// False when the ship blew up.
bool vd_dying(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The base height is lowered rather than position.z, because the bob that follows rebuilds
    // position.z from it.
    vdh::set_pvar_f32(t, row, vdp::kBaseZ, vdh::pvar_f32(t, row, vdp::kBaseZ) - kVdSink);
    t[row].rotation.x = vdh::w(vdh::f(t[row].rotation.x) + kVdDeathRoll);
    const uint32_t timer = pvar_read_u32(t, row, vdp::kDeathTimer);
    bool blow = true;
    if (timer > 1) {
        pvar_write_u32(t, row, vdp::kDeathTimer, timer - 1);
        // With an override of 2 the fall is cut short. Since the hits are handled before the
        // state, such a ship blows up on the very tick it is shot down.
        blow = hero_body_override(ctx) == 2;
    } else {
        pvar_write_u32(t, row, vdp::kDeathTimer, 0);
    }
    if (!blow) return true;
    explode_at(ctx, kVdWreckBlast, row, t[row].position, 0);
    for (const uint16_t c : kVdWreckPieces) {
        Ps2Vec velocity{}, spin{};
        spawn_moby_spread(ctx, row, c, t[row].position, t[row].rotation, 0, 0, velocity, spin, {});
    }
    moby_on_destroyed(ctx, row, 0, -1);
    // Comes last, because the blast, the pieces and moby_on_destroyed all still use this row and
    // its position.
    despawn_moby(ctx, row);
    return false;
}

}  // namespace

bool vuduza_dropship_follow_path(MobyArray& t, GameState& game, uint64_t row, int32_t path) {
    if (!vd_path_valid(game, path)) return true;
    const PathPoints& points = game.path_table[static_cast<size_t>(path)];
    const int64_t n = static_cast<int64_t>(points.size());
    const float length = vdh::pvar_f32(t, row, vdp::kSegmentLength);
    // A zero first segment would turn a zero speed into 0 / 0 and a NaN
    // place on the path: it is the end of the path.
    if (length == 0.0f) return true;
    // Path progress is one number: whole segments plus the fraction. Segment 2, fraction 0.95 and
    // speed 0.5 over length 4 give 3.075, stored as segment 3 and fraction 0.075.
    const float tp = vdh::pvar_f32(t, row, vdp::kSpeed) / length +
                     (static_cast<float>(vdh::pvar_i32(t, row, vdp::kSegment)) + vdh::pvar_f32(t, row, vdp::kFraction));
    const int32_t index = saturating_cast<int32_t>(tp);
    pvar_write_u32(t, row, vdp::kSegment, wrapping_cast<uint32_t>(index));
    vdh::set_pvar_f32(t, row, vdp::kFraction, tp - static_cast<float>(index));
    // With 5 points the path ends at index 4. The progress is already stored by then, but the ship
    // keeps the place of its previous tick.
    if (int64_t{index} >= n - 1) return true;
    const PathSample s = path_sample(std::span<const Ps2Vec>(points), static_cast<uint64_t>(n), false, tp, true);
    MobyRecord& m = t[row];
    m.position = vdh::words(s.position);
    m.rotation = vdh::words(s.orientation);
    // The bob sets position.z from this base, so the path's height has to be stored here to last
    // beyond this tick.
    vdh::set_pvar_f32(t, row, vdp::kBaseZ, s.position[2]);
    // A negative parameter (a negative speed or fraction) samples even an
    // empty path; its missing last point reads as zeros, as the sample's do.
    const Ps2Vec last = n > 0 ? points[static_cast<size_t>(n - 1)] : Ps2Vec{};
    const float r = vdh::gap3(s.position, vdh::vec(last));
    float value = 0.0f, speed = vdh::pvar_f32(t, row, vdp::kSpeed);
    // Only the speed is wanted: a stand-still value of 0 seeks the straight distance to the last
    // point, so the ship brakes as it nears the end. The new speed takes effect on the next tick.
    seek_with_braking(r, kVdPathRate, kVdPathRate, kVdPathTop, value, speed);
    vdh::set_pvar_f32(t, row, vdp::kSpeed, speed);
    return false;
}

void vuduza_dropship_turn_axis(MobyArray& t, uint64_t row, float target, float acceleration, uint32_t axis,
                               uint64_t speed_at) {
    // A reference into the row, so the result is written straight back to the lane. An axis above
    // 1 selects the heading.
    Ps2Float& lane = axis == 0 ? t[row].rotation.x : (axis == 1 ? t[row].rotation.y : t[row].rotation.z);
    float value = vdh::f(lane), speed = vdh::pvar_f32(t, row, speed_at);
    seek_with_braking(target, acceleration, acceleration, kVdTopTurn, value, speed);
    lane = vdh::w(value);
    vdh::set_pvar_f32(t, row, speed_at, speed);
}

void vuduza_dropship_tilt_up(MobyArray& t, uint64_t row) {
    float tilt = vdh::pvar_f32(t, row, vdp::kTilt), speed = vdh::pvar_f32(t, row, vdp::kTiltSpeed);
    seek_with_braking(kVdHalfPi, kVdTiltRate, kVdTiltRate, kVdTopTurn, tilt, speed);
    vdh::set_pvar_f32(t, row, vdp::kTilt, tilt);
    vdh::set_pvar_f32(t, row, vdp::kTiltSpeed, speed);
}

void vuduza_dropship_bob(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float phase = wrap_angle(vdh::pvar_f32(t, row, vdp::kBobPhase) + kVdBobStep);
    vdh::set_pvar_f32(t, row, vdp::kBobPhase, phase);
    // Built from the base height each tick, so the swing does not add up. A state that wants to
    // change the ship's height must therefore change kBaseZ.
    t[row].position.z = vdh::w(host::sin_f32(phase) * kVdBobSize + vdh::pvar_f32(t, row, vdp::kBaseZ));
    // The target has to be in the record before joint_manip_update runs, so that joint 2 follows
    // this tick's tilt.
    vdh::set_pvar_f32(t, row, vdp::kTiltTarget, vdh::pvar_f32(t, row, vdp::kTilt));
    joint_manip_update(ctx, row, row, vdp::kTiltManip, 2, vdh::w(0.03f), vdh::w(0.3f));
}

bool vuduza_dropship_fire_shot(ServicesContext& ctx, uint64_t row, const Ps2Vec& velocity, const Ps2Vec& muzzle,
                               const Ps2Vec& target, int32_t lifetime) {
    MobyArray& t = ctx.table;
    const SlotSpawn s = spawn_moby(ctx, kVuduzaDropshipShotClass);
    if (!s.taken) return false;
    // Up to 30 degrees to either side and 0 to 20 degrees upward. Both draws use the shared seed,
    // so their order and the early return above them affect later random results.
    const float a = vdh::f(ps2_rand_float(ctx.seed, vdh::w(-30.0f), vdh::w(30.0f)));
    const float b = vdh::f(ps2_rand_float(ctx.seed, vdh::w(0.0f), vdh::w(20.0f)));
    MobyRecord& m = t[s.slot];
    m.activation_distance = 255;
    m.spawn_mark = 255;
    m.state = 0;
    m.scale = vdh::w(vdh::f(m.scale) * 3.0f);
    m.colour = t[row].colour;
    m.position = muzzle;
    pvar_extend(t, s.slot, vdsp::kBlock);
    pvar_write_vec4(t, s.slot, vdsp::kVelocity, velocity);
    pvar_write_vec4(t, s.slot, vdsp::kTarget, target);
    // Both counters start equal: one runs down and the other stays as the divisor of the shot's
    // blend.
    pvar_write_u32(t, s.slot, vdsp::kSteer, wrapping_cast<uint32_t>(lifetime));
    pvar_write_u32(t, s.slot, vdsp::kSteerStart, wrapping_cast<uint32_t>(lifetime));
    const float vx = vdh::f(velocity.x), vy = vdh::f(velocity.y), vz = vdh::f(velocity.z);
    vdh::set_pvar_f32(t, s.slot, vdsp::kSpeed, host::sqrt_f32((vx * vx + vy * vy) + vz * vz));
    vdh::set_pvar_f32(t, s.slot, vdsp::kYawOffset, a * kVdDeg);
    vdh::set_pvar_f32(t, s.slot, vdsp::kPitchOffset, b * kVdDeg);
    pvar_write_u32(t, s.slot, vdsp::kFlyBy, 0);
    m.rotation.z = vdh::w(vd_angle(vy, vx));
    // Pitch has its sign reversed: a climbing shot with velocity (0.3, 0, 0.3) gets a rotation.y
    // of about -0.785.
    m.rotation.y = vdh::w(-vd_angle(vz, host::sqrt_f32(vx * vx + vy * vy)));
    m.always_active = 0;
    m.flags = static_cast<uint16_t>(m.flags | 0x1u);
    return true;
}

void vuduza_dropship_release_passenger(ServicesContext& ctx, uint64_t passenger, int32_t countdown) {
    MobyArray& t = ctx.table;
    // A passenger in a state other than 10 is left entirely alone, so a repeated call does not
    // restart its release.
    if (t[passenger].state != 10) return;
    t[passenger].state = 1;
    moby_play_anim_if_new(ctx, passenger, 1, 0, vdh::scaled_frames(ctx, 20));
    MobyRecord& m = t[passenger];
    m.always_active = 1;
    m.flags = static_cast<uint16_t>((m.flags & ~0x1u) | 0x1000u);
    m.kept_in_grid = class_grid_byte(ctx, m.class_id);
    pvar_extend(t, passenger, vdpp::kBlock);
    pvar_write_u16(t, passenger, vdpp::kReleaseWait, wrapping_cast<uint16_t>(countdown));
    pvar_write_f32(t, passenger, vdpp::kReleaseZ, m.position.z);
    // The seat offset is no longer needed after the release, so the same field now holds the place
    // where the passenger was let go.
    pvar_write_vec4(t, passenger, vdpp::kSeat, m.position);
    vdh::set_pvar_f32(t, passenger, vdpp::kReleaseSpeed, 0.083333336f);
}

// The order matters: the block must exist before its fields are used, and hits come before the
// state switch so that a fatal one starts the fall on the same tick. The target is refreshed
// before the hover or the shot reads it.
void vuduza_dropship_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, vdp::kBlock);
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[row].class_id);
    t[row].scale = tpl ? tpl->scale : vdh::w(1.0f);
    vd_engine_sound(ctx, row);
    vd_hits(ctx, row);
    vd_target(ctx, row);
    switch (t[row].state) {
        case vdst::kSetUp: vd_set_up(ctx, row); break;
        case vdst::kWaiting: vd_wait(ctx, row); break;
        case vdst::kApproach: vd_approach(ctx, row); break;
        case vdst::kDropping: vd_drop(ctx, row); break;
        case vdst::kTurning: vd_turn_onto_departure(ctx, row); break;
        case vdst::kDeparture:
            // Returns without the bob, since the row has been despawned and must not be written
            // again.
            if (!vd_depart(ctx, row)) return;
            break;
        case vdst::kHover: vd_hover(ctx, row); break;
        case vdst::kFiring: vd_fire(ctx, row); break;
        case vdst::kDying:
            if (!vd_dying(ctx, row)) return;
            break;
        default: break;
    }
    vuduza_dropship_bob(ctx, row);
}

}  // namespace qz::game
