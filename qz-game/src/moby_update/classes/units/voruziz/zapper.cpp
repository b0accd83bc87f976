// Level 14's zapper (see zapper.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/zapper.hpp"

#include <algorithm>
#include <bit>
#include <optional>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/arcs.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/debris.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/fx.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/words.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/debris.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/spline/vector_helpers.hpp"

namespace qz::game {

namespace {

namespace zp_pv = zapper_pvar;
namespace zp_st = zapper_state;
using host_words::f;
using host_words::h;
using voruziz_words::f32_at;
using voruziz_words::i32_at;
using voruziz_words::put_f32;
using voruziz_words::put_i32;

constexpr float kZapperPi = std::bit_cast<float>(0x40490FDBu);
constexpr float kZapperTwoPi = 6.2831855f;
// Change of turn speed in one tick; zp_seek passes it as both of its rates. At this rate a turn
// needs 30 ticks to reach the top speed of 6 degrees a tick.
constexpr float kZapperTurnRate = 0.0034906589f;  // 0.2 degrees a tick, squared
constexpr float kZapperTurnTop = 0.10471976f;     // 6 degrees a tick
constexpr float kZapperJointLimit = 1.2217305f;   // 70 degrees
// How close the heading and the torso must be before zp_hunt starts an attack.
constexpr float kZapperAimed = std::bit_cast<float>(0x3C8EFA35u);  // 1 degree
// Half of the sweep below. The beam starts this far to one side of the attack heading and ends as
// far on the other, so the two constants must change together.
constexpr float kZapperSweepHalf = 0.5235988f;    // 30 degrees
constexpr float kZapperSweep = 1.0471976f;        // 60 degrees
constexpr Ps2Float kZapperPathStep = Ps2Float::from_bits(0x3DCCCCCEu);  // 0.10000001
constexpr Ps2Float kZapperWalkGain = Ps2Float::from_bits(0x3C23D70Au);  // 0.01
constexpr Ps2Float kZapperWalkDamping = Ps2Float::from_bits(0x3E4CCCCDu);  // 0.2
constexpr uint32_t kZapperKnockMarker = 0x45AFDF66u;  // 5627.9248
// Clears 0x1000, 0x0040 and 0x0001 and leaves the other bits alone. Show and hide mask with it
// first and then set their own bits, so a row never ends up with the drawn bit and the hiding bits
// together.
constexpr uint16_t kZapperFlagsKeep = 0xEFBE;
constexpr uint16_t kZapperDrawn = 0x1000;
// Hits from this class are ignored by take_hits, like those from other zappers.
constexpr uint16_t kZapperFriendClass = 880;
constexpr uint32_t kZapperDeathBurst = 0x800000u;
// Result bits of the jump step. One of them is enough to end the flight of a thrown-back zapper.
constexpr uint32_t kZapperContactBits = 0x20u | 0x40u | 0x100u;

// The thrown-back zapper's explosion: no blast, five sparks, one chunk.
constexpr ExplosionRecord kZapperExplosion{0.0f, 0.0f, 2.0f, 1.0f, 9.0f, 1.0f, 15.0f, 5, 2, 4, 1, -1, 1};

// Frame counts kept in the block go through this scaling before they are stored. zp_fire divides
// its countdown by the same scaled count, so both sides must keep using it.
int32_t zp_frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

float zp_wrap(float a) { return wrap_angle(a); }

// Size of an angle difference the short way round. Headings 3.0 and -3.0 differ by 6.0, which
// folds to about 0.283. The input must lie within two pi either way, as a larger one would come
// out negative.
float zp_fold(float a) {
    const float m = std::abs(a);
    return m >= kZapperPi ? kZapperTwoPi - m : m;
}

float zp_clamp(float a) { return std::clamp(a, -kZapperJointLimit, kZapperJointLimit); }

// Moves angle and speed in place. The speed has to be kept by the caller between ticks, because
// the turn builds up from it; heading, torso, tilt and head each have a speed word of their own.
float zp_seek(float target, float& angle, float& speed) {
    return angle_seek_accel(target, kZapperTurnRate, kZapperTurnRate, kZapperTurnTop, angle, speed);
}

float zp_heading(const MobyArray& t, uint64_t row) { return h(t[row].rotation.z); }

// Null for a negative index, which is how a block says it has no path, and for one past the table.
// The pointer goes into the table itself, so it must not be held across a change of the table's
// size.
PathPoints* zp_path(GameState& g, int32_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= g.path_table.size()) return nullptr;
    return &at(g.path_table, static_cast<uint64_t>(index));
}

// A path with no points counts as absent, so front() may be used once this has returned true.
bool zp_path_present(GameState& g, int32_t index) {
    const PathPoints* p = zp_path(g, index);
    return p != nullptr && !p->empty();
}

// Copies the path into host floats, with w carried along because it holds the segment length
// written by voruziz_zapper_path_reset. A missing path gives an empty list.
std::vector<SplinePoint> zp_spline(GameState& g, int32_t index) {
    std::vector<SplinePoint> out;
    if (const PathPoints* p = zp_path(g, index))
        for (const Ps2Vec& q : *p) out.push_back({h(q.x), h(q.y), h(q.z), h(q.w)});
    return out;
}

// The sequences must agree as well as the flag being set. While a newly requested sequence is
// still blending in, the flag may belong to the one being left, and a state would end too early.
bool zp_anim_done(const MobyRecord& m) {
    return (m.anim.advance_flags & 0x2u) != 0 && m.anim.current_sequence == m.anim.target_sequence;
}

void zp_play(ServicesContext& ctx, uint64_t row, uint8_t sequence, int32_t blend) {
    play_anim_scaled(ctx, row, sequence, blend);
}

// Undoes voruziz_zapper_hide. The hidden row has lost its grid setting, so it is fetched again
// from the class template, or left at 0 if there is none. keep_grid leaves the present value
// alone.
void zp_show(ServicesContext& ctx, uint64_t row, bool keep_grid) {
    MobyRecord& m = ctx.table[row];
    if (!keep_grid) {
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kVoruzizZapperClass);
        m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
    }
    m.flags = static_cast<uint16_t>((m.flags & kZapperFlagsKeep) | kZapperDrawn);
}

// The target row when pvar 272 names one.
std::optional<uint64_t> zp_target(const MobyArray& t, uint64_t row) {
    // The row is stored plus one, so that a zeroed block means no target: row 7 is kept as 8. The
    // upper check drops a row that lies past the table.
    const int32_t stored = i32_at(t, row, zp_pv::kTargetRow);
    if (stored <= 0 || static_cast<uint64_t>(stored - 1) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(stored - 1);
}

std::array<float, 3> zp_target_position(const MobyArray& t, uint64_t row) {
    const std::optional<uint64_t> target = zp_target(t, row);
    // Without a target the origin is returned, and the direction computed from it points at the
    // origin too. Code that must not act on that asks zp_target first, as zp_hunt and zp_fire do.
    if (!target) return {};
    const Ps2Vec& p = t[*target].position;
    return {h(p.x), h(p.y), h(p.z)};
}

float zp_direction_to_target(const MobyArray& t, uint64_t row) {
    const std::array<float, 3> q = zp_target_position(t, row);
    return creature_angle_to(h(t[row].position.x), h(t[row].position.y), q[0], q[1]);
}

Ps2Float zp_finite(Ps2Float v) { return fx_finite_word(v); }

// Puts the spline cursor at the first point and stops the smoothed motion. Cursor and velocities
// belong together: an old velocity would carry the body off as the new walk begins.
void zp_clear_cursor(MobyArray& t, uint64_t row) {
    put_f32(t, row, zp_pv::kDistance, 0.0f);
    pvar_write_u32(t, row, zp_pv::kSegment, 0);
    put_f32(t, row, zp_pv::kVelocityX, 0.0f);
    pvar_write_u32(t, row, zp_pv::kCleared, 0);
    put_f32(t, row, zp_pv::kVelocityY, 0.0f);
}

void zp_queue_glows(ServicesContext& ctx, uint64_t row) {
    // Both calls share the record's number in the high half of the code and differ in the kind.
    // The frame hook is pushed ahead of the batches because the batches are built from the
    // viewpoint it stores. Without a record nothing is queued.
    const std::optional<uint16_t> record = unit_record_at(14, kZapperGlowsAddress);
    if (!record) return;
    const uint32_t code = uint32_t{*record} << 16;
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kFrameHook, row));
    deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kBatches, row));
}

// ---- States ----------------------------------------------------------------------------------

void zp_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t path = i32_at(t, row, zp_pv::kPath), region = i32_at(t, row, zp_pv::kRegion);
    const bool linked = at(t[row].pvars, zp_pv::kLinked) != 0;
    // A linked zapper needs its walk, its region and a link row, since it comes out of one and
    // returns to it. An unlinked one needs just the region; its path may be missing.
    const bool valid = linked ? zp_path_present(ctx.game, path) && zp_path_present(ctx.game, region) &&
                                    i32_at(t, row, zp_pv::kLink) >= 0
                              : zp_path_present(ctx.game, region);
    if (!valid) {
        despawn_moby(ctx, row);
        return;
    }
    // The draw is made after the check above, so a zapper that is removed at once takes nothing
    // from the random sequence.
    if (rand_bit16(rand_next(ctx.seed))) t[row].flags = static_cast<uint16_t>(t[row].flags | 0x8000u);
    // Must run before the first walk, because the spline cursor measures its distance against the
    // segment lengths this writes.
    voruziz_zapper_path_reset(ctx, row);
    if (zp_path_present(ctx.game, path)) t[row].position = zp_path(ctx.game, path)->front();
    std::vector<uint8_t>& b = t[row].pvars;
    at(b, zp_pv::kHitByteA) = 1;
    at(b, zp_pv::kHitByteB) = 0;
    // Starting health. A hit of 1 leaves 1.0, and a second one brings it to 0, which take_hits
    // treats as death whatever the reaction code says.
    put_f32(t, row, zp_pv::kHealth, 2.0f);
    put_f32(t, row, zp_pv::kHitScale, 1.25f);
    pvar_write_u16(t, row, zp_pv::kHitWord, 2);
    at(t[row].pvars, zp_pv::kHitByteC) = 15;
    at(t[row].pvars, zp_pv::kHitByteD) = 16;
    put_f32(t, row, zp_pv::kDirection, 1.0f);
    pvar_write_u16(t, row, zp_pv::kWait, 0);
    put_f32(t, row, zp_pv::kTurnSpeed, 0.0f);
    pvar_write_u16(t, row, zp_pv::kHoldOff, 0);
    for (const uint64_t k : {zp_pv::kTorsoYaw, zp_pv::kTorsoYawSpeed, zp_pv::kPitch, zp_pv::kPitchSpeed, zp_pv::kHeadYaw,
                             zp_pv::kHeadYawSpeed})
        put_f32(t, row, k, 0.0f);
    // Both joint blocks are installed before the linked branch returns, since a zapper that starts
    // inside aims its head and torso through them later.
    joint_manip_install(ctx, row, 2, row, zp_pv::kHead);
    joint_manip_install(ctx, row, 3, row, zp_pv::kTorso);
    if (linked) {
        voruziz_zapper_hide(t, row);
        t[row].state = zp_st::kInside;
        return;
    }
    // The probe starts from the path's first point when there is one, as the position was moved
    // there above. If no ground is found the height becomes 0.
    const GroundBelow g = probe_ground_below(ctx, t[row].position, 0.5f, 0);
    t[row].position.z = f(g.hit ? g.height : 0.0f);
    // An unlinked zapper with a path waits at its start for a target. With path -1 there is
    // nothing to walk, so it hunts from where it stands.
    t[row].state = path != -1 ? zp_st::kWaiting : zp_st::kHunt;
}

void zp_inside(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Tested before the countdown, so the wait runs down only on ticks with a target in reach.
    if (pvar_read_u32(t, row, zp_pv::kTargetStatus) == kNoTarget) return;
    if (pvar_countdown_u16(t, row, zp_pv::kWait) == 0) return;
    const int32_t link = i32_at(t, row, zp_pv::kLink);
    if (link < 0 || static_cast<uint64_t>(link) >= t.size()) return;
    // The state is read before the wake call, which may change it from 0 to 5. The zapper comes
    // out only if the link was already in state 6, so a sleeping link costs it some ticks here
    // while each call also renews the link's timer.
    const uint8_t was = t[static_cast<uint64_t>(link)].state;
    voruziz_zapper_wake_link(ctx, link);
    if (was != 6) return;
    // One zapper of a group comes out at a time. Ungrouped zappers get an empty list and are never
    // held up by this.
    if (voruziz_zapper_any_emerging(t, voruziz_zapper_group_zappers(ctx, row))) return;
    // Loaded now for the next stay inside, which begins when the zapper has walked back and gone
    // in.
    pvar_write_u16(t, row, zp_pv::kWait, wrapping_cast<uint16_t>(zp_frames(ctx, 60)));
    zp_show(ctx, row, false);
    t[row].state = zp_st::kComingOut;
    moby_set_anim_frame(ctx, row, 1, 0);
    if (const PathPoints* p = zp_path(ctx.game, i32_at(t, row, zp_pv::kPath)); p != nullptr && !p->empty()) {
        const Ps2Vec& p0 = p->front();
        // The body faces along the first segment. With a single point both ends are the same and
        // the direction is that of a zero vector.
        const Ps2Vec& p1 = p->size() > 1 ? at(*p, 1) : p0;
        t[row].rotation.z = f(creature_angle_to(h(p0.x), h(p0.y), h(p1.x), h(p1.y)));
    }
    put_f32(t, row, zp_pv::kTorsoYaw, 0.0f);
    put_f32(t, row, zp_pv::kDirection, 1.0f);
    // Zero has the same bits as an integer and as a float, so one loop clears the cursor words and
    // the speeds alike.
    for (const uint64_t k : {zp_pv::kVelocityX, zp_pv::kTorsoYawSpeed, zp_pv::kHeadYaw, zp_pv::kHeadYawSpeed,
                             zp_pv::kSegment, zp_pv::kDistance, zp_pv::kCleared, zp_pv::kVelocityY})
        pvar_write_u32(t, row, k, 0);
}

void zp_coming_out(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The body stays put until frame 3 of the clip and then walks while the rest plays. Without
    // class data it does not walk here, but the clip's end still moves it on to the forward state.
    if (const formats::MobyBindPose* cls = ctx.classes.class_data(t[row].class_id))
        if (anim_frame_of(*cls, t[row].anim) >= 3.0f) voruziz_zapper_follow_path(ctx, row);
    if (!zp_anim_done(t[row])) return;
    t[row].state = zp_st::kForward;
    zp_play(ctx, row, 3, 10);
    t[row].anim.speed = f(1.0f);
}

// The attack's start: every zapper of the group held back 45 frames.
void zp_attack(ServicesContext& ctx, uint64_t row, float a) {
    MobyArray& t = ctx.table;
    // The list includes this zapper if it is in a group, so its own next attack is delayed too.
    // The hold-off counts down only in zp_hunt. Other rows may not have run yet, hence the length
    // check before the write.
    for (const uint64_t z : voruziz_zapper_group_zappers(ctx, row)) {
        pvar_ensure_len(ctx, z, kZapperBlockBytes);
        pvar_write_u16(t, z, zp_pv::kHoldOff, wrapping_cast<uint16_t>(zp_frames(ctx, 45)));
    }
    // The sweep is centred on this stored direction, not on where the target goes afterwards,
    // which lets a moving target leave the beam's arc.
    put_f32(t, row, zp_pv::kAttackHeading, a);
    t[row].state = zp_st::kWindUp;
    zp_play(ctx, row, 4, 5);
    // The beam's length is loaded here but first counted in zp_fire, so the wind-up clip takes
    // nothing from it.
    pvar_write_u16(t, row, zp_pv::kBeam, wrapping_cast<uint16_t>(zp_frames(ctx, 120)));
}

void zp_hunt(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The velocity left over from the walk is coasted off, so the body does not stop dead at the
    // path's end.
    voruziz_zapper_drift(ctx, row);
    const float a = zp_direction_to_target(t, row);
    voruziz_zapper_turn_heading(ctx, row, a);
    // Given the body's own heading, the torso's goal is straight ahead, so e is how far it is
    // still twisted. It matters after an attack, when the sweep has left the torso to one side.
    const float e = voruziz_zapper_aim_torso(ctx, row, zp_heading(t, row), false);
    voruziz_zapper_aim_head(ctx, row, a);
    if (pvar_read_u32(t, row, zp_pv::kTargetStatus) == kNoTarget) {
        // Without a path there is nowhere to go back to, so the zapper keeps hunting in place.
        if (i32_at(t, row, zp_pv::kPath) == -1) return;
        t[row].state = zp_st::kBackward;
        if (t[row].anim.target_sequence != 3) zp_play(ctx, row, 3, 20);
        // Sets the cursor at the far end of the segment before the current one. From segment 3 it
        // goes to segment 2 with the distance set to that segment's full length, and direction -1
        // then walks it down toward the first point.
        const int32_t c = i32_at(t, row, zp_pv::kSegment);
        put_i32(t, row, zp_pv::kSegment, wrapping_sub(c, 1));
        const PathPoints* p = zp_path(ctx.game, i32_at(t, row, zp_pv::kPath));
        const int64_t k = std::max<int64_t>(int64_t{c} - 1, 0);
        const bool inside = p != nullptr && static_cast<uint64_t>(k) < p->size();
        pvar_write_f32(t, row, zp_pv::kDistance, inside ? at(*p, static_cast<uint64_t>(k)).w : f(0.0f));
        put_f32(t, row, zp_pv::kVelocityX, 0.0f);
        put_f32(t, row, zp_pv::kDirection, -1.0f);
        pvar_write_u32(t, row, zp_pv::kCleared, 0);
        put_f32(t, row, zp_pv::kVelocityY, 0.0f);
        // A claim taken on an earlier hunting tick may still be held even though no attack
        // followed, so it is given up before leaving.
        voruziz_arcs_release(ctx.game, row);
        return;
    }
    if (pvar_countdown_u16(t, row, zp_pv::kHoldOff) == 0) return;
    // Up to two zappers of a group attack together: with one winding up or firing a second may
    // start, with two the others keep hunting.
    if (voruziz_zapper_count_attacking(t, voruziz_zapper_group_zappers(ctx, row)) > 1) return;
    if (!voruziz_arcs_claim(ctx.game, row, 1, 0)) return;
    // Two bits must both be zero, which one value in four satisfies. The draw comes after the
    // cheaper gates, so moving it would change how much of the random sequence is used.
    if ((rand_next(ctx.seed) & 0x30000u) != 0) return;
    // Written as a negated comparison so that a NaN angle also refuses the attack.
    if (!(zp_fold(zp_heading(t, row) - a) < kZapperAimed)) return;
    if (!(e < kZapperAimed)) return;
    if (!zp_target(t, row)) return;
    const int32_t region = i32_at(t, row, zp_pv::kRegion);
    // A negative region means no such limit. Otherwise the straight line to the target in x and y
    // must not be blocked by the region.
    if (region >= 0) {
        const std::array<float, 3> q = zp_target_position(t, row);
        if (region_segment_blocked(ctx, static_cast<uint64_t>(region), {h(t[row].position.x), h(t[row].position.y)},
                                   {q[0], q[1]}))
            return;
    }
    zp_attack(ctx, row, a);
}

void zp_wind_up(ServicesContext& ctx, uint64_t row) {
    const float b = zp_direction_to_target(ctx.table, row);
    // Brings the torso to the edge where the sweep starts, 30 degrees to one side, so the beam
    // does not jump when zp_fire takes over. The head stays on the target itself.
    voruziz_zapper_aim_torso(ctx, row, zp_wrap(b - kZapperSweepHalf), false);
    voruziz_zapper_aim_head(ctx, row, b);
    if (!zp_anim_done(ctx.table[row])) return;
    zp_play(ctx, row, 5, 10);
    ctx.table[row].state = zp_st::kFire;
}

// Casts the beam from joint 0 along the second row of its pose and hands the result to the arcs.
// With pitch off the height part is dropped before the length is taken, so a level beam still has
// its full reach.
void zp_beam_ray(ServicesContext& ctx, uint64_t row, bool pitch) {
    MobyArray& t = ctx.table;
    const Ps2Mat4 m = moby_class_joint_pose(ctx, row, 0, nullptr);
    const Ps2Vec& at_joint = m[3];
    const std::array<float, 3> d{h(m[1].x), h(m[1].y), pitch ? h(m[1].z) : 0.0f};
    const float n = host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    Ps2Vec from = at_joint, to = at_joint;
    // A direction of zero length cannot be normalised; both ends then stay at the joint. Otherwise
    // the ray runs from 0.25 to 25 units in front of it.
    if (n > 0.0f) {
        const std::array<float, 3> p{h(at_joint.x), h(at_joint.y), h(at_joint.z)};
        from = {f(p[0] + 0.25f * d[0] / n), f(p[1] + 0.25f * d[1] / n), f(p[2] + 0.25f * d[2] / n), at_joint.w};
        to = {f(p[0] + 25.0f * d[0] / n), f(p[1] + 25.0f * d[1] / n), f(p[2] + 25.0f * d[2] / n), at_joint.w};
    }
    const float heading = zp_heading(t, row);
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    // The hit's direction follows the body's heading, not the torso's, so it does not swing with
    // the sweep. The fourth lane carries a marker value instead of a coordinate.
    hit.direction = {f(host::cos_f32(heading)), f(host::sin_f32(heading)), f(1.0f), Ps2Float{kZapperKnockMarker}};
    hit.hit_kind = 0x00010001;
    hit.strength = f(1.0f);
    hit.direction_present = 1;
    hit.hit_value = static_cast<int16_t>(kVoruzizZapperClass);
    hit.byte_a = 0;
    hit.byte_b = 1;  // the 16-bit word 256
    const CollisionResult r = collision_ray_full(t, ctx.game, ctx.classes, ctx.collision_world, from, to, 0, 1, row, hit);
    // The arcs end at the point that was struck, or at full reach when nothing was.
    const Ps2Vec end = r.kind == kHitNone ? to : r.point;
    std::array<ArcVec, 4> source{};
    for (uint64_t k = 0; k < 4; ++k) at(source, k) = {h(m[k].x), h(m[k].y), h(m[k].z), h(m[k].w)};
    voruziz_arcs_supply(ctx.game, row, source, {h(end.x), h(end.y), h(end.z), h(at_joint.w)});
}

void zp_fire(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float b = zp_direction_to_target(t, row);
    const int16_t r = voruziz_words::i16_at(t, row, zp_pv::kBeam);
    const float total = static_cast<float>(zp_frames(ctx, 120));
    // Sweeps from -30 to +30 degrees about the stored heading. With 120 ticks in total, r = 120
    // gives the heading less 30 degrees, r = 60 the heading itself, and r = 1 about 29.5 degrees
    // past it.
    const float yaw = zp_wrap(f32_at(t, row, zp_pv::kAttackHeading) -
                              (static_cast<float>(r) / total * kZapperSweep + -kZapperSweepHalf));
    // The beam tilts only if the block allows it, there is a target, and the zapper stands more
    // than 0.1 above it. A target level with it or higher gets a level beam.
    const bool pitch = at(t[row].pvars, zp_pv::kPitchDown) != 0 && zp_target(t, row) &&
                       h(t[row].position.z) > zp_target_position(t, row)[2] + 0.1f;
    voruziz_zapper_aim_torso(ctx, row, yaw, pitch);
    voruziz_zapper_aim_head(ctx, row, b);
    // Cast before the countdown and after the torso is moved, so the tick that finds 1 left still
    // fires. A count of 120 therefore gives 120 rays.
    zp_beam_ray(ctx, row, pitch);
    const uint16_t left = pvar_read_u16(t, row, zp_pv::kBeam);
    if (left > 1) {
        pvar_write_u16(t, row, zp_pv::kBeam, static_cast<uint16_t>(left - 1));
        return;
    }
    pvar_write_u16(t, row, zp_pv::kBeam, 0);
    zp_play(ctx, row, 6, 10);
    t[row].state = zp_st::kRecover;
    // The arcs are given up as soon as the beam ends, not at the end of the recovery clip, so
    // another zapper can claim them meanwhile.
    voruziz_arcs_release(ctx.game, row);
}

void zp_backward(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (at(t[row].pvars, zp_pv::kLinked) != 0) {
        // Repeated on each tick of the way back, which keeps the link's 60-frame timer from
        // running out before the zapper arrives.
        voruziz_zapper_wake_link(ctx, i32_at(t, row, zp_pv::kLink));
        if (!voruziz_zapper_follow_path(ctx, row)) return;
        zp_play(ctx, row, 2, 10);
        t[row].state = zp_st::kGoingIn;
        return;
    }
    // An unlinked zapper has nothing to enter. It stops at the path's start and must wait 60
    // scaled frames before it may set out again.
    if (!voruziz_zapper_follow_path(ctx, row)) return;
    pvar_write_u16(t, row, zp_pv::kWait, wrapping_cast<uint16_t>(zp_frames(ctx, 60)));
    t[row].state = zp_st::kWaiting;
}

// True when the tick ends here.
bool zp_going_in(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (const PathPoints* p = zp_path(ctx.game, i32_at(t, row, zp_pv::kPath)); p != nullptr && !p->empty()) {
        const Ps2Vec goal = p->front();
        std::array<std::pair<Ps2Float*, uint64_t>, 2> lanes{
            std::pair<Ps2Float*, uint64_t>{&t[row].position.x, zp_pv::kVelocityX}, {&t[row].position.y, zp_pv::kVelocityY}};
        const std::array<Ps2Float, 2> goals{goal.x, goal.y};
        // Draws the body onto the first point while the clip plays. The gain, damping and velocity
        // words are the ones the walk used, so the motion carries over without a jerk.
        for (uint64_t k = 0; k < 2; ++k) {
            Ps2Float value = *at(lanes, k).first;
            Ps2Float speed = pvar_read_word(t, row, at(lanes, k).second);
            smooth_approach_ps2(at(goals, k), kZapperWalkGain, kZapperWalkDamping, Ps2Float{}, value, speed);
            *at(lanes, k).first = zp_finite(value);
            pvar_write_f32(t, row, at(lanes, k).second, zp_finite(speed));
        }
    }
    if (!zp_anim_done(t[row])) return false;
    zp_play(ctx, row, 0, 10);
    t[row].state = zp_st::kInside;
    t[row].anim.speed = f(1.0f);
    voruziz_zapper_hide(t, row);
    // Ends the tick so that the row just hidden neither aims nor queues its glows.
    return true;
}

void zp_stunned(ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    // Sequence 7 is the stun's clip. The state ends when it has finished, and also when it is
    // neither playing nor wanted, so a replaced clip cannot leave the zapper stunned for good.
    if (!zp_anim_done(m) && (m.anim.current_sequence == 7 || m.anim.target_sequence == 7)) return;
    zp_play(ctx, row, 0, 10);
    ctx.table[row].state = zp_st::kHunt;
}

void zp_thrown_back(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Each tick moves the flight on by one step. Nothing else happens until it reports a contact;
    // then the debris and explosion are spawned while the row's joints and position are still
    // there, and the row is removed last.
    const uint32_t r = creature_jump_step(ctx, row, zp_pv::kMove);
    if ((r & kZapperContactBits) == 0) return;
    voruziz_arcs_release(ctx.game, row);
    spawn_class325(ctx, row, moby_joint_world(ctx, row, 2));
    explode_at(ctx, kZapperExplosion, row, t[row].position, 0);
    voruziz_zapper_destroyed(ctx, row);
    despawn_moby(ctx, row);
}

// Death on the spot, for hits that carry the burst bit. It is over in the one tick, with no flight
// and no explosion record.
void zp_burst(ServicesContext& ctx, uint64_t row) {
    spawn_class325(ctx, row, moby_joint_world(ctx, row, 2));
    spawn_class403(ctx, row, 0.0f, 1);
    voruziz_arcs_release(ctx.game, row);
    despawn_moby(ctx, row);
}

void zp_waiting(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Turns before the target test. find_target falls back to the hero's row, so the zapper can
    // follow him with its body even while the status says there is no target.
    voruziz_zapper_turn_heading(ctx, row, zp_direction_to_target(t, row));
    if (pvar_read_u32(t, row, zp_pv::kTargetStatus) == kNoTarget) return;
    if (pvar_countdown_u16(t, row, zp_pv::kWait) == 0) return;
    t[row].state = zp_st::kForward;
    zp_play(ctx, row, 3, 10);
    t[row].anim.speed = f(1.0f);
    // The cursor must be back at the first point before the forward walk, since the walk that led
    // here ran it backward.
    zp_clear_cursor(t, row);
    put_f32(t, row, zp_pv::kDirection, 1.0f);
}

// True when the body gate ends the tick.
bool zp_body_gate(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A zero word switches the gate off. Otherwise the row takes part only while the hero's body
    // override is 2, and is hidden at other times.
    if (pvar_read_u32(t, row, zp_pv::kBodyGate) == 0) return false;
    if (hero_body_override(ctx) == 2) {
        // A thrown-back zapper had its grid setting cleared by take_hits, and it must stay cleared
        // while it flies.
        zp_show(ctx, row, t[row].state == zp_st::kThrownBack);
        t[row].activation_distance = 64;
        return false;
    }
    MobyRecord& m = t[row];
    m.kept_in_grid = 0;
    m.flags = static_cast<uint16_t>(m.flags | 0x41u);
    // Sequence 5 is the firing clip. A zapper that would be hidden in the middle of its beam is
    // removed instead, its arcs released first so they do not outlast it.
    if (m.anim.target_sequence == 5) {
        voruziz_arcs_release(ctx.game, row);
        moby_on_destroyed(ctx, row, 0, -1);
        despawn_moby(ctx, row);
        return true;
    }
    m.flags = static_cast<uint16_t>((m.flags & kZapperFlagsKeep) | 0x41u);
    m.activation_distance = 255;
    return true;
}

}  // namespace

// ---- Operations ------------------------------------------------------------------------------

void voruziz_zapper_take_hits(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint8_t state = t[row].state;
    // Before zp_start has run the health and hit words hold no set-up values, so damage is not
    // looked at.
    if (state == zp_st::kStart) return;
    // Already dying: the pending hit is dropped unread and only the flash goes on. This keeps the
    // throw from being started a second time.
    if (state == zp_st::kThrownBack) {
        t[row].damage_slot = 255;
        creature_flash_tick(ctx, row, zp_pv::kTimers);
        return;
    }
    DamageRecord hit = creature_hit_record(ctx, row);
    // Beams can reach other zappers, so a hit whose source is a zapper or the friendly class is
    // replaced by an empty record before the reaction sees it. The source row is checked against
    // the table before it is read.
    if (hit.source_kind == 1 && hit.source < t.size()) {
        const uint16_t by = t[hit.source].class_id;
        if (by == kVoruzizZapperClass || by == kZapperFriendClass) {
            hit = DamageRecord{};
            hit.source_kind = kNoHitKind;
        }
    }
    HitReaction r;
    creature_hit_react(r, ctx, row, hit, zp_pv::kHealth, 0, 4);
    if (r.response != 1 && t[row].state != zp_st::kThrownBack) {
        const float health = f32_at(t, row, zp_pv::kHealth) - h(r.damage);
        put_f32(t, row, zp_pv::kHealth, health);
        // Spent health forces level 1. From 2.0 health, damage 2.0 leaves 0 and kills; damage 0.5
        // leaves 1.5 and the reaction code decides.
        const uint32_t level = health <= 0.0f ? 1u : r.reaction_code;
        // The reaction's own record is preferred for the direction and the burst bit. The raw hit
        // is used when that record holds no hit.
        const DamageRecord& used = r.record.source_kind != kNoHitKind ? r.record : hit;
        uint8_t death = zp_st::kThrownBack;
        float angle = 0.0f;
        if (used.source_kind != kNoHitKind) {
            if ((wrapping_cast<uint32_t>(used.hit_kind) & kZapperDeathBurst) != 0) death = zp_st::kBurst;
            angle = creature_angle_of(h(zp_finite(used.direction.x)), h(zp_finite(used.direction.y)));
        }
        // Levels 1 and 2 kill, 3 to 10 stun, and other codes change nothing beyond the health and
        // the flash. The arcs are not released in this branch; the thrown-back and burst states do
        // that when they end.
        if (level == 1 || level == 2) {
            MobyRecord& m = t[row];
            m.state = death;
            m.flags = static_cast<uint16_t>(m.flags & ~kZapperDrawn);
            // Word 128 is made from the old value of word 136, so this line must stay ahead of the
            // next one, which overwrites it with 0.3.
            put_i32(t, row, 128, saturating_cast<int32_t>(f32_at(t, row, 136) * 1024.0f));
            put_f32(t, row, 136, 0.3f);
            put_f32(t, row, 124, 0.16666667f);
            put_f32(t, row, 176, 9.0f);
            put_f32(t, row, 120, 0.16666667f);
            put_f32(t, row, 180, 15.0f);
            creature_jump_start(ctx, row, zp_pv::kMove, angle, 8, zp_frames(ctx, 5), 0);
            at(t[row].pvars, zp_pv::kHitMark) = 250;
            voruziz_zapper_destroyed(ctx, row);
            t[row].kept_in_grid = 0;
        } else if (level >= 3 && level <= 10) {
            // A stun can interrupt the wind-up or the beam, which would otherwise have released
            // the arcs on finishing.
            voruziz_arcs_release(ctx.game, row);
            t[row].state = zp_st::kStunned;
            pvar_write_u16(t, row, zp_pv::kStun, wrapping_cast<uint16_t>(zp_frames(ctx, 60)));
            put_f32(t, row, 176, 11.0f);
            put_f32(t, row, 120, 0.13333334f);
            put_f32(t, row, 180, 29.0f);
            put_f32(t, row, 124, 0.050000004f);
            creature_jump_start(ctx, row, zp_pv::kMove, angle, 7, 1, 0);
            at(t[row].pvars, zp_pv::kHitMark) = 250;
        }
        creature_flash_start(ctx, row, zp_pv::kTimers);
    }
    if (t[row].state < 253) {
        t[row].damage_slot = 255;
        creature_flash_tick(ctx, row, zp_pv::kTimers);
    }
}

// Runs ahead of the state step, which reads its results. Status and target row are separate
// answers: the status decides whether to attack, the row says what to look at, and it may be set
// while the status says no target.
void voruziz_zapper_find_target(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float range = f32_at(t, row, zp_pv::kRange);
    const int32_t region = i32_at(t, row, zp_pv::kRegion);
    TargetPick pick;
    creature_find_target(pick, ctx, row, range, {}, region >= 0 ? 1u : 0u, region);
    pvar_write_vec4(t, row, zp_pv::kTarget, pick.position);
    pvar_write_vec4(t, row, zp_pv::kTarget + 16, pick.rotation);
    pvar_write_vec4(t, row, zp_pv::kTarget + 32, pick.aim_point);
    pvar_write_vec4(t, row, zp_pv::kTarget + 48, pick.aim_point_alt);
    // Index plus one, so index 0 can be told from no target.
    put_i32(t, row, zp_pv::kTargetRow, pick.found != 0 ? wrapping_cast<int32_t>(pick.index + 1) : 0);
    pvar_write_u32(t, row, zp_pv::kTargetStatus, pick.mode);
    if (pick.mode != kNoTarget) {
        // The range is tested again in x and y alone. A pick that is too far keeps its row but
        // loses its status, so the zapper looks at it without attacking.
        const float dx = h(pick.position.x) - h(t[row].position.x), dy = h(pick.position.y) - h(t[row].position.y);
        if (host::sqrt_f32(dx * dx + dy * dy) > range) pvar_write_u32(t, row, zp_pv::kTargetStatus, kNoTarget);
    }
    // With nothing picked the hero becomes the one to face, so aiming has a real position as long
    // as a hero exists.
    if (i32_at(t, row, zp_pv::kTargetRow) == 0 && ctx.hero_found)
        put_i32(t, row, zp_pv::kTargetRow, wrapping_cast<int32_t>(ctx.hero_slot + 1));
}

void voruziz_zapper_alert_step(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // The request is taken once: it loads a random time of 180 to 240 frames, scaled, and is
    // cleared so the next tick counts instead of loading again.
    if (pvar_read_u32(t, row, zp_pv::kAlertRequest) != 0) {
        const Ps2Float ticks = formats::ps2_mul(ps2_rand_float(ctx.seed, f(180.0f), f(240.0f)), ctx.game.frame_time_factor);
        put_i32(t, row, zp_pv::kAlert, formats::ps2_float_to_int(ticks));
        pvar_write_u32(t, row, zp_pv::kAlertRequest, 0);
    }
    // Counts down and stops at 0: 5 becomes 4, 1 becomes 0, and 0 stays 0. The longer range holds
    // while time is left. It is used from the next tick, because the target search has already run
    // in this one.
    const int32_t left = std::max(i32_at(t, row, zp_pv::kAlert), 1) - 1;
    put_i32(t, row, zp_pv::kAlert, left);
    put_f32(t, row, zp_pv::kRange, left != 0 ? 46.0f : 40.0f);
}

// Two things move here: the cursor goes along the spline by a fixed step, and the body is pulled
// after it in x and y. Height is not touched. The result tells that the cursor has reached the
// end, and the body may still be a little behind it.
bool voruziz_zapper_follow_path(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::vector<SplinePoint> points = zp_spline(ctx.game, i32_at(t, row, zp_pv::kPath));
    SplineCursor c{i32_at(t, row, zp_pv::kSegment), f32_at(t, row, zp_pv::kDistance)};
    // The direction word is 1 or -1, so the same step walks the path out and back.
    const Ps2Float step = formats::ps2_mul(pvar_read_word(t, row, zp_pv::kDirection), kZapperPathStep);
    const SplineSample s = spline_point_at(points, points.size(), false, h(step), c);
    put_i32(t, row, zp_pv::kSegment, c.index);
    put_f32(t, row, zp_pv::kDistance, c.distance);
    // Taken before the body moves, so the heading below points from the old place to the sample
    // and not from one already closer to it.
    const float ox = h(t[row].position.x), oy = h(t[row].position.y);
    const std::array<std::pair<Ps2Float*, uint64_t>, 2> lanes{
        std::pair<Ps2Float*, uint64_t>{&t[row].position.x, zp_pv::kVelocityX}, {&t[row].position.y, zp_pv::kVelocityY}};
    const std::array<float, 2> goal{s.point.x, s.point.y};
    for (uint64_t k = 0; k < 2; ++k) {
        const Ps2Float p = *at(lanes, k).first;
        Ps2Float v = pvar_read_word(t, row, at(lanes, k).second);
        // The pull grows with the distance to the sample, while the damping takes off part of the
        // velocity. The velocity stays in the block, where zp_hunt lets it die away and
        // zp_going_in picks it up.
        formats::ps2_damped_step(formats::ps2_sub(f(at(goal, k)), p), kZapperWalkGain, kZapperWalkDamping, Ps2Float{}, v);
        *at(lanes, k).first = zp_finite(formats::ps2_add(p, v));
        pvar_write_f32(t, row, at(lanes, k).second, zp_finite(v));
    }
    voruziz_zapper_turn_heading(ctx, row, creature_angle_to(ox, oy, s.point.x, s.point.y));
    return s.end != 0;
}

void voruziz_zapper_path_reset(ServicesContext& ctx, uint64_t row) {
    zp_clear_cursor(ctx.table, row);
    PathPoints* p = zp_path(ctx.game, i32_at(ctx.table, row, zp_pv::kPath));
    if (p == nullptr || p->empty()) return;
    const uint64_t n = p->size();
    // Stores in each point's w the length to the next one, the last measured back to the first.
    // Points (0,0,0) and (3,4,0) both get 5, and a single point gets 0. The table is shared, but w
    // is not read here, so running this again gives the same lengths.
    for (uint64_t i = 0; i < n; ++i) {
        const Ps2Vec& a = at(*p, i);
        const Ps2Vec& b = at(*p, (i + 1) % n);
        const float dx = h(b.x) - h(a.x), dy = h(b.y) - h(a.y), dz = h(b.z) - h(a.z);
        at(*p, i).w = f(host::sqrt_f32(dx * dx + dy * dy + dz * dz));
    }
}

// One tick's turn toward a direction. The speed word carries over, so calls on successive ticks
// speed up and slow down smoothly instead of snapping round.
void voruziz_zapper_turn_heading(ServicesContext& ctx, uint64_t row, float angle) {
    MobyArray& t = ctx.table;
    float heading = zp_heading(t, row), speed = f32_at(t, row, zp_pv::kTurnSpeed);
    zp_seek(angle, heading, speed);
    t[row].rotation.z = f(heading);
    put_f32(t, row, zp_pv::kTurnSpeed, speed);
}

float voruziz_zapper_aim_torso(ServicesContext& ctx, uint64_t row, float yaw, bool pitch) {
    MobyArray& t = ctx.table;
    // The wanted direction is made relative to the body and held within 70 degrees. With heading 0
    // and yaw at 90 degrees the goal is 70, and the returned error falls to 0 there, so a small
    // error alone does not mean the torso points at yaw.
    const float d = zp_clamp(zp_wrap(yaw - zp_heading(t, row)));
    float torso = f32_at(t, row, zp_pv::kTorsoYaw), speed = f32_at(t, row, zp_pv::kTorsoYawSpeed);
    zp_seek(d, torso, speed);
    put_f32(t, row, zp_pv::kTorsoYaw, torso);
    put_f32(t, row, zp_pv::kTorsoYawSpeed, speed);
    Ps2Vec q = quat_from_axis_angle_ps2(f(torso), 2);
    if (pitch) {
        std::array<float, 3> target = zp_target_position(t, row);
        const std::optional<uint64_t> who = zp_target(t, row);
        // For the hero his distance from the ground is taken off, so while he is in the air the
        // beam is aimed at the place below him.
        if (who && ctx.hero_found && *who == ctx.hero_slot) target[2] -= h(ctx.hero.ground_distance);
        const float dx = target[0] - h(t[row].position.x), dy = target[1] - h(t[row].position.y);
        // The 1.5 raises the aim. A target 3 below and 10 away gives up = -1.5, an angle of about
        // -8.5 degrees, and the tilt seeks +8.5, since its sign is the opposite one.
        const float up = target[2] - h(t[row].position.z) + 1.5f;
        const float q_angle = creature_angle_of(host::sqrt_f32(dx * dx + dy * dy), up);
        float tilt = f32_at(t, row, zp_pv::kPitch), tilt_speed = f32_at(t, row, zp_pv::kPitchSpeed);
        zp_seek(-q_angle, tilt, tilt_speed);
        put_f32(t, row, zp_pv::kPitch, tilt);
        put_f32(t, row, zp_pv::kPitchSpeed, tilt_speed);
        // The tilt is combined with the yaw only when asked for. On other ticks the stored tilt
        // keeps its value, and the next tilted aim goes on from there.
        q = quat_mul_ps2(q, quat_from_axis_angle_ps2(f(tilt), 1));
    }
    joint_manip_store(ctx, row, row, zp_pv::kTorso, {q.x.bits, q.y.bits, q.z.bits, q.w.bits});
    return zp_fold(d - torso);
}

void voruziz_zapper_aim_head(ServicesContext& ctx, uint64_t row, float angle) {
    MobyArray& t = ctx.table;
    // The head's goal counts against the sense of the heading, and the torso's yaw is taken off.
    // For a target 20 degrees round with the torso at -30, it is -20 + 30 = 10. Call this after
    // aim_torso, or the yaw used is a tick old.
    const float c = zp_clamp(zp_wrap(-zp_wrap(angle - zp_heading(t, row)) - f32_at(t, row, zp_pv::kTorsoYaw)));
    float head = f32_at(t, row, zp_pv::kHeadYaw), speed = f32_at(t, row, zp_pv::kHeadYawSpeed);
    zp_seek(c, head, speed);
    put_f32(t, row, zp_pv::kHeadYaw, head);
    put_f32(t, row, zp_pv::kHeadYawSpeed, speed);
    moby_set_joint_axis_rotation(ctx, row, row, zp_pv::kHead, head, 2);
}

void voruziz_zapper_drift(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Each call keeps 92 percent of the velocity: 0.1 becomes 0.092, then about 0.085. It fades
    // without a separate stopping rule.
    const float vx = f32_at(t, row, zp_pv::kVelocityX) * 0.92f, vy = f32_at(t, row, zp_pv::kVelocityY) * 0.92f;
    put_f32(t, row, zp_pv::kVelocityX, vx);
    put_f32(t, row, zp_pv::kVelocityY, vy);
    t[row].position.x = f(h(t[row].position.x) + vx);
    t[row].position.y = f(h(t[row].position.y) + vy);
}

// Writes the glow points into the block, because the drawing function receives nothing but the
// table. It must follow the aiming, so that the points fit the joints as they stand in this tick.
void voruziz_zapper_effects(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const HostVec4 j = moby_joint_world(ctx, row, 1);
    const Ps2Vec& v = ctx.view_position;
    const std::array<float, 4> cam{h(zp_finite(v.x)), h(zp_finite(v.y)), h(zp_finite(v.z)), h(zp_finite(v.w))};
    const float dx = cam[0] - j[0], dy = cam[1] - j[1], dz = cam[2] - j[2];
    const float n = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    std::array<float, 3> white{j[0], j[1], j[2]};
    // Half a unit from the joint toward the camera. When the two coincide there is no direction,
    // and the joint's own place is kept.
    if (n != 0.0f) white = {j[0] + 0.5f * dx / n, j[1] + 0.5f * dy / n, j[2] + 0.5f * dz / n};
    for (uint64_t k = 0; k < 3; ++k) put_f32(t, row, zp_pv::kGlowWhite + 4 * k, at(white, k));
    put_f32(t, row, zp_pv::kGlowWhite + 12, 2.0f * j[3] - cam[3]);
    voruziz_glow_sparks(ctx, {f(j[0]), f(j[1]), f(j[2]), f(j[3])}, row, 3);
    const HostVec4 six = moby_joint_world(ctx, row, 6);
    pvar_write_vec4(t, row, zp_pv::kGlowRed, {f(six[0]), f(six[1]), f(six[2]), f(six[3])});
    const auto lanes = [](const Ps2Vec& p) { return std::array<float, 4>{h(p.x), h(p.y), h(p.z), h(p.w)}; };
    const auto put = [&](uint64_t offset, const std::array<float, 4>& p) {
        for (uint64_t k = 0; k < 4; ++k) put_f32(t, row, offset + 4 * k, at(p, k));
    };
    const Ps2Mat4 seven = moby_class_joint_pose(ctx, row, 7, nullptr);
    {
        const auto o = lanes(seven[3]), a = lanes(seven[0]);
        std::array<float, 4> g{};
        // The green point lies 0.3 along the first axis of joint 7, so it turns with the joint.
        for (uint64_t k = 0; k < 4; ++k) at(g, k) = at(o, k) + 0.3f * at(a, k);
        put(zp_pv::kGlowGreen, g);
    }
    const Ps2Mat4 two = moby_class_joint_pose(ctx, row, 2, nullptr);
    const auto o = lanes(two[3]), r0 = lanes(two[0]), r1 = lanes(two[1]), r2 = lanes(two[2]);
    std::array<float, 4> eye_a{}, eye_b{};
    for (uint64_t k = 0; k < 4; ++k) {
        // The eyes share one offset on joint 2 and differ along its second axis: +0.1 for the
        // first and, after taking off 0.2, -0.1 for the second.
        at(eye_a, k) = at(o, k) + 0.4f * at(r0, k) + 0.1f * at(r1, k) + 0.125f * at(r2, k);
        at(eye_b, k) = at(eye_a, k) - 0.2f * at(r1, k);
    }
    put(zp_pv::kEyeA, eye_a);
    put(zp_pv::kEyeB, eye_b);
    // Queued last, once the points for the drawing are in the block.
    zp_queue_glows(ctx, row);
}

void voruziz_zapper_hide(MobyArray& table, uint64_t row) {
    MobyRecord& m = table[row];
    m.kept_in_grid = 0;
    // The mask also takes the drawn bit off, which zp_show puts back.
    m.flags = static_cast<uint16_t>((m.flags & kZapperFlagsKeep) | 0x0041u);
}

void voruziz_zapper_destroyed(ServicesContext& ctx, uint64_t row) {
    moby_on_destroyed(ctx, row, hero_body_override(ctx) == 2 ? 0x200 : 0, -1);
}

void voruziz_zapper_wake_link(ServicesContext& ctx, int32_t linked) {
    MobyArray& t = ctx.table;
    if (linked < 0 || static_cast<uint64_t>(linked) >= t.size()) return;
    const uint64_t l = static_cast<uint64_t>(linked);
    // A link in state 0 is started once. One that is already under way is not restarted, only its
    // timer at offset 8 is set back to 60 scaled frames, which is why callers may repeat this each
    // tick.
    if (t[l].state == 0) {
        t[l].state = 5;
        moby_set_anim_frame(ctx, l, 1, 0);
    }
    // 12 bytes are just enough for the four-byte word at offset 8.
    pvar_ensure_len(ctx, l, 12);
    pvar_write_u32(t, l, 8, wrapping_cast<uint32_t>(zp_frames(ctx, 60)));
}

std::vector<uint64_t> voruziz_zapper_group_zappers(const ServicesContext& ctx, uint64_t row) {
    const uint8_t group = ctx.table[row].group;
    std::vector<uint64_t> out;
    // 255 stands for no group. The list is then empty and does not hold the zapper itself, so the
    // group limits do not apply to it.
    if (group == 255) return out;
    // Member rows are checked against the table and the class, because a group may hold other
    // mobies too.
    for (const uint64_t r : group_members(ctx, group))
        if (r < ctx.table.size() && ctx.table[r].class_id == kVoruzizZapperClass) out.push_back(r);
    return out;
}

uint64_t voruziz_zapper_count_attacking(const MobyArray& table, const std::vector<uint64_t>& rows) {
    uint64_t n = 0;
    // The comparison adds 1 for a zapper in the wind-up or firing state and 0 for the rest.
    for (const uint64_t r : rows) n += table[r].state == zp_st::kWindUp || table[r].state == zp_st::kFire;
    return n;
}

bool voruziz_zapper_any_emerging(const MobyArray& table, const std::vector<uint64_t>& rows) {
    for (const uint64_t r : rows)
        if (table[r].state == zp_st::kComingOut) return true;
    return false;
}

// ---- Glows -----------------------------------------------------------------------------------

namespace {

constexpr uint32_t kZapperGroundColour = 0x207F6060u;

FxPoint zp_glow_point(const MobyArray& t, uint64_t row, uint64_t offset) {
    return {f32_at(t, row, offset), f32_at(t, row, offset + 4), f32_at(t, row, offset + 8)};
}

// The point moved 0.3 toward the viewpoint (kept when it is there).
FxPoint zp_toward(const FxPoint& p, const FxPoint& eye) {
    const float dx = eye[0] - p[0], dy = eye[1] - p[1], dz = eye[2] - p[2];
    const float n = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    // At the viewpoint itself the length is 0, and the division below would give NaN corners.
    if (n == 0.0f) return p;
    return {p[0] + 0.3f * dx / n, p[1] + 0.3f * dy / n, p[2] + 0.3f * dz / n};
}

}  // namespace

void voruziz_zapper_glows_frame_hook(ServicesContext& ctx, uint64_t row) {
    // The call was queued earlier and runs later, so the row and its block are checked again
    // before the write.
    if (row >= ctx.table.size() || ctx.table[row].pvars.size() < kZapperBlockBytes) return;
    const Ps2Vec& v = ctx.view_position;
    pvar_write_f32(ctx.table, row, zp_pv::kViewPoint, zp_finite(v.x));
    pvar_write_f32(ctx.table, row, zp_pv::kViewPoint + 4, zp_finite(v.y));
    pvar_write_f32(ctx.table, row, zp_pv::kViewPoint + 8, zp_finite(v.z));
    pvar_write_f32(ctx.table, row, zp_pv::kViewPoint + 12, f(1.0f));
}

std::vector<FxPrimBatch> voruziz_zapper_glows_fx(const MobyArray& table, uint64_t row) {
    if (row >= table.size() || table[row].pvars.size() < kZapperBlockBytes) return {};
    const FxPoint eye = zp_glow_point(table, row, zp_pv::kViewPoint);
    const Ps2Vec& at_moby = table[row].position;
    // Lifted by 0.01 so the quad does not lie exactly in the floor.
    FxPoint g{h(at_moby.x), h(at_moby.y), h(at_moby.z) + 0.01f};
    const float dx = eye[0] - g[0], dy = eye[1] - g[1], dz = eye[2] - g[2];
    const float length = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    if (length > 0.0f) {
        // Pulls the quad toward the viewer by up to 0.4, but not within 2 units of him. At length
        // 10 it moves 0.4, at 2.2 it moves 0.2, and at 1.5 it stays.
        const float k = length - 2.0f;
        const float m = k < 0.4f ? std::max(k, 0.0f) : 0.4f;
        g = {g[0] + dx * m / length, g[1] + dy * m / length, g[2] + dz * m / length};
    }
    FxPrim ground;
    // A level square, 4 units a side, at one height. Unlike the glows below it is not turned to
    // face the viewer.
    ground.corners = {{{g[0] - 2.0f, g[1] + 2.0f, g[2]},
                       {g[0] - 2.0f, g[1] - 2.0f, g[2]},
                       {g[0] + 2.0f, g[1] + 2.0f, g[2]},
                       {g[0] + 2.0f, g[1] - 2.0f, g[2]}}};
    ground.uv = {{{1.0f, 1.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}}};
    ground.colours = {kZapperGroundColour, kZapperGroundColour, kZapperGroundColour, kZapperGroundColour};
    FxPrimBatch floor_list;
    floor_list.prims.push_back(ground);
    const FxPoint none{};
    FxPrimBatch body;
    // The white point was already brought toward the camera in the effects step, so it is drawn
    // where it is, as is the red one. The green and eye points are moved 0.3 here so the model
    // does not cover them.
    body.prims.push_back(fx_glow_quad(eye, zp_glow_point(table, row, zp_pv::kGlowWhite), 0.4f, none, 0x80FFFFFFu));
    body.prims.push_back(fx_glow_quad(eye, zp_glow_point(table, row, zp_pv::kGlowRed), 0.2f, none, 0x202020FFu));
    body.prims.push_back(
        fx_glow_quad(eye, zp_toward(zp_glow_point(table, row, zp_pv::kGlowGreen), eye), 0.2f, none, 0x4020FF20u));
    body.prims.push_back(
        fx_glow_quad(eye, zp_toward(zp_glow_point(table, row, zp_pv::kEyeA), eye), 0.15f, none, 0x40FF2020u));
    body.prims.push_back(
        fx_glow_quad(eye, zp_toward(zp_glow_point(table, row, zp_pv::kEyeB), eye), 0.15f, none, 0x40FF2020u));
    for (FxPrimBatch* list : {&floor_list, &body}) {
        list->texture = 11;
        list->flag_a = 1;
        list->flag_b = 0;
    }
    return {std::move(floor_list), std::move(body)};
}

void voruziz_zapper_update(ServicesContext& ctx, uint64_t row) {
    // The block has to be at full length before the first read below.
    pvar_ensure_len(ctx, row, kZapperBlockBytes);
    MobyArray& t = ctx.table;
    joint_manip_set_scale(ctx, ctx.game.manipulators_enabled != 0, 2.5f, row, 2, row, zp_pv::kHead);
    if (zp_body_gate(ctx, row)) return;
    // In the start state the block is not set up yet, so hits, target search and alert are left
    // for the next tick.
    if (t[row].state != zp_st::kStart) {
        voruziz_zapper_take_hits(ctx, row);
        // From 253 up the row is no longer a live zapper, and the steps below must not touch it.
        if (t[row].state > 252) return;
        voruziz_zapper_find_target(ctx, row);
        voruziz_zapper_alert_step(ctx, row);
    }
    MobyRecord& m = t[row];
    if (ctx.game.booths.mode_word == 2) {
        m.always_active = 0;
        m.flags = static_cast<uint16_t>(m.flags | 0x0001u);
    } else if (m.state != zp_st::kInside) {
        m.always_active = 1;
        m.flags = static_cast<uint16_t>(m.flags & ~0x0001u);
    }
    // The states that return here skip the aiming and glows below, because the row is hidden, not
    // yet set up, or may just have been removed.
    switch (t[row].state) {
        case zp_st::kStart: zp_start(ctx, row); return;
        case zp_st::kInside: zp_inside(ctx, row); return;
        case zp_st::kComingOut: zp_coming_out(ctx, row); break;
        case zp_st::kForward:
            if (voruziz_zapper_follow_path(ctx, row)) {
                zp_play(ctx, row, 0, 10);
                t[row].state = zp_st::kHunt;
            }
            break;
        case zp_st::kHunt: zp_hunt(ctx, row); break;
        case zp_st::kWindUp: zp_wind_up(ctx, row); break;
        case zp_st::kFire: zp_fire(ctx, row); break;
        case zp_st::kRecover:
            if (zp_anim_done(t[row])) {
                zp_play(ctx, row, 0, 10);
                t[row].state = zp_st::kHunt;
            }
            break;
        case zp_st::kBackward: zp_backward(ctx, row); break;
        case zp_st::kGoingIn:
            if (zp_going_in(ctx, row)) return;
            break;
        case zp_st::kStunned: zp_stunned(ctx, row); break;
        case zp_st::kThrownBack: zp_thrown_back(ctx, row); return;
        case zp_st::kBurst: zp_burst(ctx, row); return;
        case zp_st::kWaiting: zp_waiting(ctx, row); break;
        default: break;
    }
    if (t[row].state >= 128) return;
    // Read again after the switch, so a state entered in this tick already counts.
    const uint8_t s = t[row].state;
    // In the remaining states the torso and head are brought back to straight ahead. Hunting,
    // winding up and firing do their own aiming, and recovery leaves both as the sweep left them.
    if (s != zp_st::kInside && s != zp_st::kHunt && s != zp_st::kWindUp && s != zp_st::kFire && s != zp_st::kRecover) {
        voruziz_zapper_aim_torso(ctx, row, zp_heading(t, row), false);
        voruziz_zapper_aim_head(ctx, row, zp_heading(t, row));
    }
    voruziz_zapper_effects(ctx, row);
}

}  // namespace qz::game
