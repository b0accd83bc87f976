// The rerer gunner's tick: visibility and the removal tests, the alert
// timer, thinning, the hit, the target, the states, and the aim of its
// joints and the gun that follows joint 1.
#include "qz-game/src/moby_update/classes/units/rerer/gunner.hpp"

#include <array>
#include <numbers>
#include <optional>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_links.hpp"
#include "qz-game/src/moby_update/creature/jump.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rgun_p = rerer_gunner_pvar;
namespace rgun_s = rerer_gunner_state;
namespace rgun_h = creature_host;
using RgunVec = rgun_h::Vec4;

constexpr float kRgunPi = std::numbers::pi_v<float>;
constexpr float kRgunTwoPi = 2.0f * kRgunPi;
// Both bits are set and cleared together by rgun_set_hidden, which is why rgun_alert can test 0x01
// alone to learn whether the gunner is hidden.
constexpr uint16_t kRgunHide = 0x01 | 0x40;

float rgun_f(const MobyArray& t, uint64_t m, uint64_t at) { return rgun_h::pvar_f32(t, m, at); }
void rgun_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { rgun_h::set_pvar_f32(t, m, at, v); }
int32_t rgun_i(const MobyArray& t, uint64_t m, uint64_t at) { return rgun_h::pvar_i32(t, m, at); }
int32_t rgun_frames(const ServicesContext& ctx, int32_t n) { return rgun_h::scaled_frames(ctx, n); }
RgunVec rgun_pos(const MobyArray& t, uint64_t m) { return rgun_h::vec(t[m].position); }
float rgun_heading(const MobyArray& t, uint64_t m) { return rgun_h::f(t[m].rotation.z); }

// Corrects by one turn at most, which is enough for the difference of two angles that each lie
// within half a turn of zero. An input of 4.0 gives about -2.28; a value of exactly pi is left as
// it is.
float rgun_wrap(float x) {
    if (x > kRgunPi) return x - kRgunTwoPi;
    if (x < -kRgunPi) return x + kRgunTwoPi;
    return x;
}
// Size of the smaller angle between two directions, without its sign. For d = 6.0 the wrap gives
// about -0.283 and the result is 0.283, so headings either side of the half-turn seam compare as
// close.
float rgun_fold(float d) {
    float a = rgun_h::abs_by_compare(rgun_wrap(d));
    if (a > kRgunPi) a = kRgunTwoPi - a;
    return a;
}
float rgun_clamp(float v, float lim) { return v < -lim ? -lim : (v > lim ? lim : v); }
float rgun_angle_to(const RgunVec& a, const RgunVec& b) { return creature_angle_to(a[0], a[1], b[0], b[1]); }
// Signed turn that would bring the moby's heading onto p: zero when it faces p, positive when p
// lies toward increasing angles.
float rgun_bearing(const MobyArray& t, uint64_t m, const RgunVec& p) {
    return rgun_wrap(rgun_angle_to(rgun_pos(t, m), p) - rgun_heading(t, m));
}

// The pvar holds the gun's row plus one, so a stored 5 means row 4 and zero or less means no gun.
// A row past the end of the table also counts as none, which lets callers index the table with the
// result directly.
std::optional<uint64_t> rgun_gun(const MobyArray& t, uint64_t m) {
    const int32_t k = rgun_i(t, m, rgun_p::kGun);
    if (k <= 0 || static_cast<uint64_t>(k) - 1 >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(k) - 1;
}

// The gun is a moby of its own with its own flags, so it has to be hidden and shown along with its
// holder.
void rgun_set_hidden(ServicesContext& ctx, uint64_t m, bool hidden) {
    MobyArray& t = ctx.table;
    auto apply = [&](uint64_t r) {
        t[r].flags = static_cast<uint16_t>(hidden ? (t[r].flags | kRgunHide) : (t[r].flags & ~kRgunHide));
    };
    apply(m);
    if (const std::optional<uint64_t> g = rgun_gun(t, m)) apply(*g);
}

// An index of -1 means the cuboid is not set, and the answer is then false. That suits the alert
// and removal tests; the active cuboid, where -1 means no limit, needs its own check before this
// call.
bool rgun_in_cuboid(const ServicesContext& ctx, int32_t cuboid, const Ps2Vec& p) {
    if (cuboid == -1) return false;
    return point_in_level_cuboid(ctx, cuboid, {rgun_h::f(p.x), rgun_h::f(p.y), rgun_h::f(p.z)});
}

// True while a change of sequence is still under way. Callers hold back new requests until it has
// finished, so a blend is not restarted every tick.
bool rgun_pending(const MobyArray& t, uint64_t m) {
    return t[m].anim.target_sequence != t[m].anim.current_sequence;
}

// Can be called every tick: it does nothing when s is already playing or when a change to another
// sequence is pending. A request made during a pending change is dropped, not queued.
void rgun_play(ServicesContext& ctx, uint64_t m, uint8_t s, int32_t n) {
    if (ctx.table[m].anim.current_sequence != s && !rgun_pending(ctx.table, m))
        moby_play_anim_sync(ctx, m, s, 0, rgun_frames(ctx, n), 5);
}

// Gives 0 to 32767 and advances the shared seed. Adding, removing or reordering calls therefore
// changes every later draw made from that seed.
uint32_t rgun_draw15(ServicesContext& ctx) { return (rand_next(ctx.seed) >> 16) & 0x7fffu; }

// The reward is zeroed first so that moby_on_destroyed runs with none to give. The gun goes before
// the gunner because its row is read from the gunner's pvars. Callers must stop working on the row
// afterwards.
void rgun_remove(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    t[m].base_reward = 0;
    moby_on_destroyed(ctx, m, 0, -1);
    if (const std::optional<uint64_t> g = rgun_gun(t, m)) despawn_moby(ctx, *g);
    despawn_moby(ctx, m);
}

// The segment starts 0.5 above the position, so ground slightly higher than the gunner is still
// found, and ends at height 0.01. With nothing hit the ground counts as height 0.
float rgun_ground_height(ServicesContext& ctx, uint64_t m) {
    const RgunVec p = rgun_pos(ctx.table, m);
    const CollisionResult r =
        collision_segment_query(ctx, rgun_h::point(p[0], p[1], p[2] + 0.5f, p[3]), rgun_h::point(p[0], p[1], 0.01f, p[3]),
                                2, 0, 0);
    return r.kind == kHitNone ? 0.0f : rgun_h::f(r.point.z);
}

// What the gunner is fighting this tick, filled in before the states run. The target point steers
// walking, facing and the distance tests; the aim point is used by rgun_fire for the direction of
// the shot.
struct RgunTick {
    RgunVec target{};
    RgunVec aim{};
};

// ---- Set-up --------------------------------------------------------------------------

// The group's word at a byte offset of the marker buffer; none when the
// offset is negative or the word lies past the buffer.
std::optional<uint64_t> rgun_word_at(const ServicesContext& ctx, int32_t offset) {
    if (offset < 0) return std::nullopt;
    const uint64_t at = static_cast<uint64_t>(offset);
    if (at + 4 > ctx.game.marker_buffer.size()) return std::nullopt;
    return at;
}
// Assembles the four bytes with the lowest first, so the offset needs no alignment. The offset
// must come from rgun_word_at, which has checked that all four bytes lie in the buffer.
int32_t rgun_word(const ServicesContext& ctx, uint64_t at) {
    uint32_t v = 0;
    for (uint64_t i = 0; i < 4; ++i) v |= uint32_t{qz::at(ctx.game.marker_buffer, at + i)} << (8 * i);
    return static_cast<int32_t>(v);
}
void rgun_set_word(ServicesContext& ctx, uint64_t at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (uint64_t i = 0; i < 4; ++i) qz::at(ctx.game.marker_buffer, at + i) = static_cast<uint8_t>(v >> (8 * i));
}

// Runs for one tick in state kSetup and moves on to kGuard. It must not run twice on the same
// pvars: the approach angle is converted from degrees in place, and the group words step on with
// each gunner that reads them.
void rgun_setup(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    rgun_setf(t, m, rgun_p::kHealth, 2.0f);
    pvar_write_u16(t, m, 36, 2);
    pvar_write_u8(t, m, 90, 8);
    pvar_write_u8(t, m, 88, 8);
    // Keeps the configured range before anything overwrites it. From the next tick on, the update
    // rebuilds kRange from this copy.
    rgun_setf(t, m, rgun_p::kBaseRange, rgun_f(t, m, rgun_p::kRange));
    pvar_write_u32(t, m, 144, 512);
    rgun_setf(t, m, 152, 0.5f);
    pvar_write_u8(t, m, rgun_p::kRemove, 1);
    pvar_write_u8(t, m, 41, 1);
    pvar_write_u32(t, m, 208, 909);
    rgun_setf(t, m, 212, 1.0f);
    rgun_setf(t, m, 216, 1.0f);
    rgun_setf(t, m, 220, 1.0f);
    pvar_write_u32(t, m, 224, 0);
    pvar_write_u32(t, m, 228, 0);
    pvar_write_u32(t, m, 232, 0);
    rgun_setf(t, m, 236, 0.3f);
    rgun_setf(t, m, 240, 0.3f);
    rgun_setf(t, m, rgun_p::kWalkSpeed, 0.09166667f);
    rgun_setf(t, m, 248, 1.57f);
    rgun_setf(t, m, 252, 0.1f);
    pvar_write_u32(t, m, 264, 24);
    pvar_write_vec4(t, m, rgun_p::kWalkPoint, t[m].position);
    // A clear top bit means the group byte is a usable group number; with the bit set the gunner
    // belongs to no group and must not touch group words or signals.
    const bool grouped = (t[m].group & 0x80u) == 0;
    // Mirror.
    if (!grouped) {
        // The choice uses the low bit of the seed as it was before the advance, not the number
        // just drawn.
        const uint32_t before = ctx.seed;
        rand_next(ctx.seed);
        if ((before & 1u) == 0) t[m].flags = static_cast<uint16_t>(t[m].flags | moby_flag::kMirrorMiddleRow);
    } else if (const std::optional<uint64_t> w = rgun_word_at(ctx, rgun_i(t, m, rgun_p::kMirrorWord))) {
        // Gunners that share this word take turns. The first finds 0, stays unmirrored and leaves
        // 1; the second finds 1, is mirrored and leaves 0 for the third. Any other value is reset
        // to 0 without mirroring.
        const int32_t v = rgun_word(ctx, *w);
        if (v == 1) {
            t[m].flags = static_cast<uint16_t>(t[m].flags | moby_flag::kMirrorMiddleRow);
            rgun_set_word(ctx, *w, 0);
        } else {
            rgun_set_word(ctx, *w, v == 0 ? 1 : 0);
        }
    }
    if (rgun_i(t, m, rgun_p::kThinning) != 0)
        pvar_write_u32(t, m, rgun_p::kThinCount, static_cast<uint32_t>(rgun_frames(ctx, static_cast<int32_t>(rgun_draw15(ctx) % 301))));
    t[m].rotation.x = rgun_h::w(0.0f);
    t[m].rotation.y = rgun_h::w(0.0f);
    float degrees = rgun_f(t, m, rgun_p::kApproach);
    // Zero means no angle was configured, so one is picked here; any other value is taken as it
    // stands, in degrees.
    if (degrees == 0.0f) {
        if (!grouped) {
            degrees = ps2_rand_signed(ctx.seed, rgun_h::w(15.0f), rgun_h::w(35.0f)).to_host();
        } else if (const std::optional<uint64_t> w = rgun_word_at(ctx, rgun_i(t, m, rgun_p::kAngleWord))) {
            // The shared word deals out a cycle of three angles. Starting from 0, this gunner gets
            // 0 and leaves 20, the next gets 20 and leaves -20, the next gets -20 and leaves 0.
            // Members of a group thus come in straight, from one side and from the other.
            const int32_t v = rgun_word(ctx, *w);
            degrees = static_cast<float>(v);
            rgun_set_word(ctx, *w, v < 1 ? wrapping_add(v, 20) : wrapping_neg(v));
        }
    }
    // From here on the pvar is in radians, as rgun_walk expects: 20 degrees becomes about 0.349.
    rgun_setf(t, m, rgun_p::kApproach, degrees * 0.017453292f);
    t[m].position.z = rgun_h::w(rgun_ground_height(ctx, m));
    // These gunners wait unseen. They are shown when rgun_alert lets them out, or by the update
    // when it finds them inside their active cuboid or in a state above kGuard.
    if (rgun_h::pvar_u8(t, m, rgun_p::kSmash) != 0) rgun_set_hidden(ctx, m, true);
    t[m].state = rgun_s::kGuard;
}

// ---- Walking -------------------------------------------------------------------------

void rgun_walk(ServicesContext& ctx, uint64_t m, float offset, float speed, const RgunVec& point) {
    MobyArray& t = ctx.table;
    const RgunVec here = rgun_pos(t, m);
    const float direction = rgun_angle_to(here, point);
    // A stuck gunner only turns on the spot. It must keep turning, because rgun_run waits for it
    // to face the target before letting it aim.
    if (rgun_h::pvar_u8(t, m, rgun_p::kStuck) != 0) {
        moby_seek_angle(ctx, m, direction, 0.0043633236f, 0.0034906589f, 0.41887906f, rgun_p::kTurnSpeed);
        return;
    }
    const float gap = rgun_h::flat_gap(here, point);
    float goal = direction;
    // The sideways approach ends at 6.5, before the 5.5 at which rgun_run may start aiming. That
    // leaves room for the heading to swing back onto the target, which the aiming test demands.
    if (offset != 0.0f && gap > 6.5f) goal = rgun_wrap(direction + offset);
    moby_seek_angle(ctx, m, goal, 0.0043633236f, 0.0034906589f, 0.41887906f, rgun_p::kTurnSpeed);
    float c = speed;
    if (c == 0.0f) {
        // Slow when close, and slow when the point lies more than a quarter turn off the heading,
        // so the gunner turns round nearly in place and does not run a wide arc.
        if (gap < 6.0f) c = 0.016666668f;
        else c = rgun_fold(direction - rgun_heading(t, m)) < kRgunPi / 2.0f ? 0.11666667f : 0.016666668f;
    }
    const float v = rgun_f(t, m, rgun_p::kWalkSpeed);
    const float d = c - v;
    // The pace changes by at most 0.0019444447 a tick and lands exactly on the wanted value. From
    // the set-up value 0.09166667 to the full 0.11666667 takes 13 ticks.
    rgun_setf(t, m, rgun_p::kWalkSpeed, v + rgun_clamp(d, 0.0019444447f));
    const float h = rgun_heading(t, m);
    // A point 100 units along the heading stands in for the real goal, so the step follows the way
    // the body faces.
    const std::array<float, 4> ahead{here[0] + host::cos_f32(h) * 100.0f, here[1] + host::sin_f32(h) * 100.0f,
                                     here[2], here[3]};
    std::array<float, 4> made{};
    creature_walk_step(ctx, m, rgun_p::kWalker, 1.0f, ahead, made);
    const int32_t region = rgun_i(t, m, rgun_p::kRegion);
    // Without a valid region the gunner may walk anywhere, and neither the border test nor the
    // stuck count below applies.
    if (region < 0 || !region_index_valid(ctx.game, region)) return;
    const RgunVec walked = rgun_pos(t, m);
    const float mx = walked[0] - here[0], my = walked[1] - here[1];
    const float ml = host::sqrt_f32(mx * mx + my * my);
    // The probe reaches 0.05 past the new position, so a border is noticed just before it is
    // crossed. If the step went nowhere there is no direction to extend, and the guard avoids
    // dividing by zero.
    RgunVec probe = walked;
    if (ml > 0.0f) {
        probe[0] = walked[0] + mx / ml * 0.05f;
        probe[1] = walked[1] + my / ml * 0.05f;
    }
    const RegionHit hit = region_segment_hit(ctx, static_cast<uint64_t>(region), here, probe);
    if (!hit.hit) return;
    // Pulled back to the border only when the step really left the region; if just the probe
    // crossed it, the position stands.
    if (!region_contains(ctx, static_cast<uint64_t>(region), walked[0], walked[1])) {
        t[m].position.x = rgun_h::w(hit.point[0]);
        t[m].position.y = rgun_h::w(hit.point[1]);
    }
    const RgunVec now = rgun_pos(t, m);
    // Counts ticks of almost no progress at the border; even the slow pace of 0.016666668 is twice
    // this limit. More than 15 scaled frames of them mark the gunner stuck. A tick with progress
    // along the border restarts the count, while one that meets no border leaves it unchanged.
    if (rgun_h::gap3(here, now) < 0.008333334f) {
        const uint8_t n = static_cast<uint8_t>(rgun_h::pvar_u8(t, m, rgun_p::kStuckCount) + 1);
        pvar_write_u8(t, m, rgun_p::kStuckCount, n);
        if (int32_t{n} > rgun_frames(ctx, 15)) pvar_write_u8(t, m, rgun_p::kStuck, 1);
    } else {
        pvar_write_u8(t, m, rgun_p::kStuckCount, 0);
    }
}

// Splits the bearing to the target between the two joints, held to 70 degrees either way. A
// bearing of 1.0 gives 0.35 and 0.8; one of 2.0 is first cut to 1.22. rgun_fire reads the kBodyYaw
// written here, so this has to run first in a tick.
void rgun_aim(ServicesContext& ctx, uint64_t m, const RgunTick& k) {
    const float d = rgun_clamp(rgun_bearing(ctx.table, m, k.target), 1.2217305f);
    rgun_setf(ctx.table, m, rgun_p::kHeadAim, 0.35f * d);
    rgun_setf(ctx.table, m, rgun_p::kBodyYaw, 0.8f * d);
}

void rgun_ground(ServicesContext& ctx, uint64_t m) {
    const float ground = rgun_ground_height(ctx, m);
    const float z = rgun_h::f(ctx.table[m].position.z);
    ctx.table[m].position.z = rgun_h::w(z + rgun_clamp(ground - z, 0.0075f));
}

// ---- The states ----------------------------------------------------------------------

void rgun_patrol(ServicesContext& ctx, uint64_t m, const RgunTick& k) {
    MobyArray& t = ctx.table;
    const int32_t wait = rgun_i(t, m, rgun_p::kPatrolWait);
    // A wait of 3 idles for two ticks and walks on the third; values of 1, 0 or less do not delay
    // at all.
    if (wait >= 2) {
        pvar_write_u32(t, m, rgun_p::kPatrolWait, static_cast<uint32_t>(wait - 1));
        return;
    }
    rgun_play(ctx, m, 8, 11);
    const int32_t path = rgun_i(t, m, rgun_p::kPath);
    bool at_end = false;
    if (path >= 0 && static_cast<uint64_t>(path) < ctx.game.path_table.size()) {
        const auto& points = ctx.game.path_table[static_cast<uint64_t>(path)];
        const int32_t last = static_cast<int32_t>(points.size()) - 1;
        int32_t i = rgun_i(t, m, rgun_p::kPatrolPoint);
        auto point_of = [&](int32_t n) {
            return n >= 0 && static_cast<uint64_t>(n) < points.size() ? rgun_h::vec(points[static_cast<uint64_t>(n)])
                                                                       : RgunVec{};
        };
        // Moves on to the next point from 3.0 away, so the gunner rounds the corners and never has
        // to hit a point exactly.
        if (rgun_h::flat_gap(rgun_pos(t, m), point_of(i)) < 3.0f && i < last) i += 1;
        pvar_write_u32(t, m, rgun_p::kPatrolPoint, static_cast<uint32_t>(i));
        rgun_walk(ctx, m, 0.0f, 0.13333334f, point_of(i));
        // True as soon as the last point becomes the current one, not when it is reached. A path
        // of a single point therefore ends the patrol on its first walking tick.
        at_end = i >= last;
    }
    if (at_end || rgun_h::flat_gap(rgun_pos(t, m), k.target) < rgun_f(t, m, rgun_p::kBreakOff)) t[m].state = rgun_s::kRun;
}

// False when the gunner was removed.
bool rgun_alert(ServicesContext& ctx, uint64_t m, const RgunTick& k) {
    MobyArray& t = ctx.table;
    if (t[m].anim.current_sequence != 0 && !rgun_pending(t, m))
        moby_play_anim_sync(ctx, m, 0, 0, rgun_frames(ctx, 8), 5);
    const RgunVec here = rgun_pos(t, m);
    // Three ways to be alerted: the target within range and no more than 3.0 above or below, the
    // target inside the alert cuboid, or a non-zero scene state. The height limit keeps a target
    // on another floor from counting by distance alone.
    bool alerted = (rgun_h::abs_by_compare(k.target[2] - here[2]) <= 3.0f &&
                    rgun_h::gap3(here, k.target) <= rgun_f(t, m, rgun_p::kRange)) ||
                   rgun_in_cuboid(ctx, rgun_i(t, m, rgun_p::kAlertCuboid), rgun_h::words(k.target));
    if (!alerted) alerted = t[m].scene_state != 0;
    if (!alerted) return true;
    // A hidden gunner may appear only where something blocks the line to the camera. If nothing is
    // hit it would pop up in plain view, so it is despawned together with its gun, and false tells
    // the caller the row is gone.
    if ((t[m].flags & 0x01u) != 0) {
        const CollisionResult r =
            collision_segment_query(ctx, rgun_h::point(here[0], here[1], here[2] + 0.5f, here[3]), ctx.view_position, 2,
                                    1, m);
        if (r.kind == kHitNone) {
            if (const std::optional<uint64_t> g = rgun_gun(t, m)) despawn_moby(ctx, *g);
            despawn_moby(ctx, m);
            return false;
        }
        rgun_set_hidden(ctx, m, false);
    }
    if ((t[m].group & 0x80u) == 0) group_set_signal_b(ctx, t[m].group, 1);
    const int32_t path = rgun_i(t, m, rgun_p::kPath);
    if (path < 0 || static_cast<uint64_t>(path) >= ctx.game.path_table.size() ||
        ctx.game.path_table[static_cast<uint64_t>(path)].empty()) {
        // A valid path without points has no nearest point: it counts as none.
        t[m].state = rgun_s::kRun;
        return true;
    }
    const auto& points = ctx.game.path_table[static_cast<uint64_t>(path)];
    // Joins the patrol path at the point nearest to where the gunner stands, measured in all three
    // dimensions, so it does not walk back to the start.
    uint64_t best = 0;
    float best_d = 0.0f;
    for (uint64_t i = 0; i < points.size(); ++i) {
        const float d = rgun_h::gap3(here, rgun_h::vec(points[i]));
        if (i == 0 || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    pvar_write_u32(t, m, rgun_p::kPatrolPoint, static_cast<uint32_t>(best));
    t[m].state = rgun_s::kPatrol;
    return true;
}

void rgun_run(ServicesContext& ctx, uint64_t m, const RgunTick& k) {
    MobyArray& t = ctx.table;
    // While running, the gunner breaks objects of classes 500 to 540 around a point one unit ahead
    // and within 0.7 of its own height. The attacks are submitted with the hero's slot, hence the
    // need for a hero.
    if (rgun_h::pvar_u8(t, m, rgun_p::kSmash) == 1 && ctx.hero_found) {
        const RgunVec p = rgun_pos(t, m);
        const float h = rgun_heading(t, m);
        const Ps2Vec ahead = rgun_h::point(p[0] + host::cos_f32(h), p[1] + host::sin_f32(h), p[2], p[3]);
        const std::vector<uint64_t> hits = collision_query_objects(t, ctx.game, ctx.classes, ctx.collision_world,
                                                                   rgun_h::w(1.5f), ahead, 0, 1, m, std::nullopt);
        for (uint64_t o : hits) {
            if (o >= t.size() || t[o].class_id < 500 || t[o].class_id > 540) continue;
            if (rgun_h::abs_by_compare(rgun_h::f(t[o].position.z) - p[2]) >= 0.7f) continue;
            attack_submit(ctx, o, ctx.hero_slot, rgun_h::w(1.0f), 0x10000, t[m].position, Ps2Vec{});
        }
    }
    // Taken before the walk turns the body. The bearing is held to 55 degrees and both joints get
    // half of it.
    const float h = rgun_clamp(rgun_bearing(t, m, k.target), 0.9599311f) * 0.5f;
    rgun_setf(t, m, rgun_p::kBodyYaw, h);
    rgun_setf(t, m, rgun_p::kHeadAim, h);
    rgun_walk(ctx, m, rgun_f(t, m, rgun_p::kApproach), 0.0f, k.target);
    const bool stuck = rgun_h::pvar_u8(t, m, rgun_p::kStuck) != 0;
    // Aiming needs the target within 5 degrees of the heading as well as close by. A stuck gunner
    // cannot come closer, so for it the distance is waived.
    if ((rgun_h::flat_gap(rgun_pos(t, m), k.target) < 5.5f || stuck) &&
        rgun_fold(rgun_bearing(t, m, k.target)) <= 0.08726646f) {
        t[m].state = rgun_s::kAim;
        return;
    }
    if (t[m].anim.current_sequence != 8) rgun_play(ctx, m, 8, 11);
}

void rgun_fire(ServicesContext& ctx, uint64_t m, const RgunTick& k) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> gun = rgun_gun(t, m);
    if (!gun || !anim_frame_reached(ctx, m, 0.0f)) return;
    const HostVec4 muzzle = moby_joint_world(ctx, *gun, 0);
    const float dx = k.aim[0] - muzzle[0], dy = k.aim[1] - muzzle[1], dz = k.aim[2] - muzzle[2];
    float yaw = creature_angle_of(dx, dy);
    const float held = rgun_wrap(rgun_heading(t, m) + rgun_f(t, m, rgun_p::kBodyYaw));
    // The shot may leave the direction the body holds by at most 13 degrees; beyond that it
    // follows the body and misses. With heading 1.0 and body yaw 0.4, a target at 1.7 is 0.3 off,
    // so the shot goes out at 1.4. The pitch still points at the target.
    if (rgun_fold(yaw - held) > 0.2268928f) yaw = held;
    const float pitch = host::atan2_f32(dz, host::sqrt_f32(dx * dx + dy * dy));
    const float cp = host::cos_f32(pitch);
    // Scaling the level part by the cosine of the pitch keeps the velocity's length at 0.25
    // however steep the shot is.
    const Ps2Vec v{rgun_h::w(0.25f * cp * host::cos_f32(yaw)), rgun_h::w(0.25f * cp * host::sin_f32(yaw)),
                   rgun_h::w(0.25f * host::sin_f32(pitch)), Ps2Float{}};
    push_moby_event(ctx, 0, 0, m);
    ServicesShotParticles particles;
    spawn_shot184(ctx, particles, m, rgun_h::words(muzzle), v, 72);
}

// Bit 0x60 of the motion step: the knock-back has landed.
void rgun_knocked(ServicesContext& ctx, uint64_t m, const RgunTick& k) {
    MobyArray& t = ctx.table;
    rgun_set_hidden(ctx, m, false);
    if ((creature_jump_step(ctx, m, rgun_p::kMotion) & 0x60u) != 0) {
        const bool stuck = rgun_h::pvar_u8(t, m, rgun_p::kStuck) != 0;
        // A gunner knocked far away runs back; one that is near or stuck aims at once if it faces
        // the target within 7 degrees, and otherwise runs to turn toward it.
        if (rgun_h::flat_gap(rgun_pos(t, m), k.target) >= 6.0f && !stuck) t[m].state = rgun_s::kRun;
        else t[m].state = rgun_fold(rgun_bearing(t, m, k.target)) <= 0.12217305f ? rgun_s::kAim : rgun_s::kRun;
        return;
    }
    // Still in flight below height 2.0, it counts as fallen out of the level. The row is despawned
    // here, so the caller checks the state before going on.
    if (rgun_h::f(t[m].position.z) < 2.0f) rgun_remove(ctx, m);
}

void rgun_recover(ServicesContext& ctx, uint64_t m, const RgunTick& k) {
    MobyArray& t = ctx.table;
    rgun_aim(ctx, m, k);
    rgun_ground(ctx, m);
    const uint8_t s = t[m].anim.current_sequence;
    // Sequence 5, requested as kFire ends, is left to run until its flag is set; other sequences
    // give way to sequence 0 as soon as no change is pending.
    if (s != 0 && !rgun_pending(t, m) && (s != 5 || moby_anim_flag1(t, m) != 0))
        moby_play_anim(ctx, m, 0, 0, rgun_frames(ctx, 8));
    // A chance of one in nine each tick, so the pause between shots varies and lasts about nine
    // ticks on average unless the target moves off.
    if (rgun_draw15(ctx) % 9 == 0) {
        t[m].state = rgun_s::kAim;
        return;
    }
    // Leaving takes 10.5 where rgun_run aims from 5.5, and 28 degrees where it asks for 5. The
    // wide gaps stop the gunner from flipping between running and shooting when the target moves a
    // little.
    if (rgun_h::flat_gap(rgun_pos(t, m), k.target) > 10.5f && rgun_h::pvar_u8(t, m, rgun_p::kStuck) == 0)
        t[m].state = rgun_s::kRun;
    else if (rgun_fold(rgun_bearing(t, m, k.target)) > 0.4886922f)
        t[m].state = rgun_s::kRun;
}

// ---- The hit -------------------------------------------------------------------------

void rgun_take_hit(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const DamageRecord rec = creature_hit_record(ctx, m, 0x330000u);
    HitReaction r;
    creature_hit_react(r, ctx, m, rec, rgun_p::kHealth, 0, 4);
    if (rec.source_kind == kNoHitKind || r.record.source_kind == kNoHitKind) return;
    uint16_t attacker = 0xffffu;
    // The source is read as a table row only when the low bit of its kind is set and the row
    // exists. Otherwise the attacker stays 0xffff, which matches neither class excluded below.
    if ((r.record.source_kind & 1u) != 0 && r.record.source < t.size()) attacker = t[r.record.source].class_id;
    // Hits from class 184, the shots these gunners fire, and from other gunners do nothing, so a
    // squad cannot hurt itself. A dying gunner is left to finish its fall.
    if (attacker == 184 || attacker == kRererGunnerClass || t[m].state == rgun_s::kDying) return;
    const float d = rgun_h::f(r.damage);
    if (d == 0.0f) return;
    if ((t[m].group & 0x80u) == 0) group_set_signal_b(ctx, t[m].group, 1);
    const float health = rgun_f(t, m, rgun_p::kHealth) - d;
    rgun_setf(t, m, rgun_p::kHealth, health);
    pvar_write_u8(t, m, 173, 0);
    rgun_setf(t, m, 168, 1.0f);
    rgun_setf(t, m, 128, 0.008333335f);
    pvar_write_u32(t, m, 148, 9);
    rgun_setf(t, m, 160, 1.0f);
    rgun_setf(t, m, 164, 1.0f);
    if (health <= 0.0f) t[m].flags = static_cast<uint16_t>(t[m].flags & ~moby_flag::kCollected);
    const float dx = rgun_h::f(r.record.direction.x), dy = rgun_h::f(r.record.direction.y),
                dz = rgun_h::f(r.record.direction.z);
    // A hit with no level component has no direction to push in; angle 0 is used.
    const float a = (dx == 0.0f && dy == 0.0f) ? 0.0f : host::atan2_f32(dy, dx);
    const bool alive = health > 0.0f;
    float push = alive ? 0.078333333f : 0.2f;
    float lift = alive ? 0.12833333f : 0.15f;
    // With this marker the direction's length also carries strength. For a surviving gunner and a
    // direction of (0.6, 0.8, 0.5), the push stays 0.0783 because the level length is 1, and the
    // lift is halved to 0.0642.
    if (r.record.direction.w.bits == kPlanarPushMarker) {
        push = push * host::sqrt_f32(dx * dx + dy * dy);
        lift = lift * dz;
    }
    rgun_setf(t, m, 136, push);
    rgun_setf(t, m, 140, lift);
    rgun_setf(t, m, 192, alive ? 4.0f : 10.0f);
    rgun_setf(t, m, 196, alive ? 8.0f : 19.0f);
    creature_jump_start(ctx, m, rgun_p::kMotion, a, alive ? 6 : 9, 1, 0);
    t[m].state = alive ? rgun_s::kKnocked : rgun_s::kDying;
    pvar_write_u8(t, m, rgun_p::kFlashLength, alive ? 250 : 120);
    if (alive) pvar_write_u16(t, m, rgun_p::kHitTimer, wrapping_cast<uint16_t>(rgun_frames(ctx, 60)));
    creature_flash_start(ctx, m, rgun_p::kFlash);
}

// Sums the living members of up to four groups, with -1 marking an empty slot. A group entered in
// two slots is counted twice.
uint32_t rgun_thinning_count(const ServicesContext& ctx, uint64_t m) {
    uint32_t n = 0;
    for (uint64_t i = 0; i < 4; ++i) {
        const int32_t g = rgun_i(ctx.table, m, rgun_p::kThinGroups + 4 * i);
        if (g != -1) n += group_count_alive(ctx, g, 2);
    }
    return n;
}

}  // namespace

// Tests that end the tick come first, then timers, the hit, the target, one state and finally the
// joints. Several branches despawn the row, and each of those must leave the function before the
// joint code.
void rerer_gunner_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (t[m].pvars.size() < rgun_p::kSize) return;
    pvar_ensure_write_f32(ctx, rgun_h::w(3.0f), m, rgun_p::kHeadManip);
    // In this mode the gunner is hidden and its whole tick is skipped, so timers stand still and
    // no hit is taken.
    if (ctx.game.flow_mode == 2) {
        rgun_set_hidden(ctx, m, true);
        return;
    }
    // Depends on the numeric order of the states: those above kGuard are the ones in which the
    // gunner must be visible.
    if (t[m].state > rgun_s::kGuard) rgun_set_hidden(ctx, m, false);
    const bool hero_here = ctx.hero_found && ctx.hero_slot < t.size();
    if (rgun_h::pvar_u8(t, m, rgun_p::kLeaveWithHero) != 0 && ctx.hero.state == 0 && ctx.hero.prev_state == 103 &&
        rgun_h::flat_gap(rgun_pos(t, m), rgun_h::vec(ctx.hero.position)) < 30.0f) {
        rgun_remove(ctx, m);
        return;
    }
    const int32_t active = rgun_i(t, m, rgun_p::kActiveCuboid);
    if (active != -1) {
        // Tests the camera's position, not the hero's. Outside, the gunner is hidden and frozen in
        // its current state, and it carries on from there once the camera is back inside.
        if (!rgun_in_cuboid(ctx, active, ctx.view_position)) {
            rgun_set_hidden(ctx, m, true);
            return;
        }
        rgun_set_hidden(ctx, m, false);
    }
    if (rgun_h::pvar_u8(t, m, rgun_p::kRemove) == 2) {
        rgun_remove(ctx, m);
        return;
    }
    // The request is used up in the tick that sees it and loads the timer with 240 scaled frames;
    // a new request during the alert starts the time afresh.
    if (rgun_i(t, m, rgun_p::kAlertRequest) != 0) {
        pvar_write_u32(t, m, rgun_p::kAlertRequest, 0);
        pvar_write_u16(t, m, rgun_p::kAlertTimer, wrapping_cast<uint16_t>(rgun_frames(ctx, 240)));
    }
    // Set-up is left out because kBaseRange is not filled yet: writing it to kRange now would
    // destroy the configured range that rgun_setup is about to copy.
    if (t[m].state != rgun_s::kSetup) {
        const int16_t timer = rgun_h::pvar_i16(t, m, rgun_p::kAlertTimer);
        float range = rgun_f(t, m, rgun_p::kBaseRange);
        if (timer >= 2) {
            pvar_write_u16(t, m, rgun_p::kAlertTimer, static_cast<uint16_t>(timer - 1));
            range = 20.0f;
        } else {
            pvar_write_u16(t, m, rgun_p::kAlertTimer, 0);
        }
        rgun_setf(t, m, rgun_p::kRange, range);
    }
    if (rgun_i(t, m, rgun_p::kThinning) != 0 && t[m].state != rgun_s::kGuard) {
        const int32_t n = wrapping_add(rgun_i(t, m, rgun_p::kThinCount), 1);
        pvar_write_u32(t, m, rgun_p::kThinCount, static_cast<uint32_t>(n));
        // Thinning needs three things: a long enough time out of kGuard, at least nine living in
        // the watched groups, and a one in 39 draw. The draw comes last, so the shared seed is not
        // advanced while the other two fail.
        if (n > 17 * rgun_frames(ctx, 60) && rgun_thinning_count(ctx, m) >= 9) {
            if (rgun_draw15(ctx) % 39 == 0 && hero_here) {
                // The gunner is attacked in the hero's name with a direction opposite to its
                // heading, so it falls backward like one that was shot.
                const float back = rgun_wrap(rgun_heading(t, m) + kRgunPi);
                attack_submit(ctx, m, ctx.hero_slot, rgun_h::w(1.0f), 0x10000, t[m].position,
                              rgun_h::point(host::cos_f32(back), host::sin_f32(back), 0.0f));
            }
        }
    }
    if (rgun_in_cuboid(ctx, rgun_i(t, m, rgun_p::kRemoveCuboid), ctx.hero.position)) {
        rgun_remove(ctx, m);
        return;
    }
    // Runs before the state switch, so a gunner hit this tick already takes its first knock-back
    // or dying step below. The damage slot is reset only after the hit has been read.
    rgun_take_hit(ctx, m);
    t[m].damage_slot = 255;
    creature_flash_tick(ctx, m, rgun_p::kFlash);
    RgunTick k;
    TargetPick pick;
    creature_find_target(pick, ctx, m, rgun_f(t, m, rgun_p::kRange), {}, 0, 0);
    // Without a pick the hero serves as target, from the moby row if there is one and otherwise
    // from the hero record, with the aim raised to the head point. The states can thus count on a
    // filled target.
    if (pick.found != 0) {
        k.target = rgun_h::vec(pick.position);
        k.aim = rgun_h::vec(pick.aim_point);
    } else {
        k.target = hero_here ? rgun_pos(t, ctx.hero_slot) : rgun_h::vec(ctx.hero.position);
        k.aim = k.target;
        k.aim[2] = rgun_h::f(ctx.hero.head_point.z);
    }
    switch (t[m].state) {
    case rgun_s::kSetup: rgun_setup(ctx, m); break;
    case rgun_s::kPatrol: rgun_patrol(ctx, m, k); break;
    case rgun_s::kGuard:
        // Far from the hero a guarding gunner ends its tick here, without the alert tests or the
        // joint work.
        if (rgun_h::gap3(rgun_pos(t, m), rgun_h::vec(ctx.hero.position)) > 64.0f) return;
        if (!rgun_alert(ctx, m, k)) return;
        break;
    case rgun_s::kRun: rgun_run(ctx, m, k); break;
    case rgun_s::kKnocked:
        rgun_knocked(ctx, m, k);
        if (t[m].state > 252) return;
        break;
    case rgun_s::kAim:
        // Once it has come to aiming, a gunner with a short base range watches out to at least 8.0
        // from the next tick on.
        if (rgun_f(t, m, rgun_p::kBaseRange) < 8.0f) rgun_setf(t, m, rgun_p::kBaseRange, 8.0f);
        rgun_aim(ctx, m, k);
        rgun_ground(ctx, m);
        rgun_play(ctx, m, 2, 8);
        if (moby_anim_flag1(t, m) != 0) {
            rgun_play(ctx, m, 10, 5);
            t[m].state = rgun_s::kFire;
        }
        break;
    case rgun_s::kFire:
        rgun_aim(ctx, m, k);
        rgun_ground(ctx, m);
        rgun_fire(ctx, m, k);
        if (moby_anim_flag1(t, m) != 0) {
            rgun_play(ctx, m, 5, 8);
            t[m].state = rgun_s::kRecover;
        }
        break;
    case rgun_s::kRecover: rgun_recover(ctx, m, k); break;
    case rgun_s::kWalkTo: {
        const RgunVec point = rgun_h::pvar_vec(t, m, rgun_p::kWalkPoint);
        rgun_walk(ctx, m, 0.0f, 0.0f, point);
        // Looks into the turn by taking the turn 30 ticks ahead, up to 45 degrees. A turn speed of
        // 0.01 gives 0.3, of which one joint value gets 0.21 and the other 0.12.
        const float d = rgun_clamp(rgun_f(t, m, rgun_p::kTurnSpeed) * 30.0f, kRgunPi / 4.0f);
        rgun_setf(t, m, rgun_p::kHeadAim, 0.7f * d);
        rgun_setf(t, m, rgun_p::kBodyYaw, 0.4f * d);
        if (rgun_h::flat_gap(rgun_pos(t, m), point) < 1.0f) t[m].state = rgun_s::kGuard;
        break;
    }
    case rgun_s::kDying: {
        const bool landed = (creature_jump_step(ctx, m, rgun_p::kMotion) & 0x60u) != 0;
        if (landed) {
            // This call runs with the base reward still in place; the one inside rgun_remove comes
            // after the reward has been zeroed.
            moby_on_destroyed(ctx, m, 0, -1);
            spawn_explosion_fx(ctx, explosion_records::kFxQuietGreen, 1.0f, 10.0f, m, t[m].position, -1);
            rgun_remove(ctx, m);
            return;
        }
        if (rgun_h::f(t[m].position.z) < 2.0f) {
            moby_on_destroyed(ctx, m, 0, -1);
            rgun_remove(ctx, m);
            return;
        }
        break;
    }
    default: break;
    }
    // A state above 252 means the row was despawned during the switch, so its pvars and gun must
    // not be touched any more.
    if (t[m].state > 252) return;
    const std::optional<uint64_t> gun = rgun_gun(t, m);
    if (t[m].always_active != 0 || (gun && t[*gun].always_active != 0)) {
        joint_child_follow(ctx, m, rgun_p::kGun);
        // The states write the angles for an unmirrored body, so a mirrored gunner needs both
        // signs turned round before the manipulators use them. It has to stay after the switch,
        // because rgun_fire adds kBodyYaw to the heading unflipped.
        if ((t[m].flags & moby_flag::kMirrorMiddleRow) != 0) {
            rgun_setf(t, m, rgun_p::kHeadAim, -rgun_f(t, m, rgun_p::kHeadAim));
            rgun_setf(t, m, rgun_p::kBodyYaw, -rgun_f(t, m, rgun_p::kBodyYaw));
        }
        joint_manip_update(ctx, m, m, rgun_p::kHeadManip, 5, rgun_h::w(0.018f), rgun_h::w(0.3f));
        joint_manip_update(ctx, m, m, rgun_p::kBodyManip, 6, rgun_h::w(0.024f), rgun_h::w(0.3f));
    }
}

}  // namespace qz::game
