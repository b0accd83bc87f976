// The board boost walker and the hover ship's destruction.
#include "qz-game/src/moby_update/classes/units/rorive/board_boost.hpp"

#include <array>
#include <bit>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {
namespace hw = hover_ship_wreck;
namespace bbh = creature_host;

// The passenger let go: its release byte, always updated, no longer carried,
// and a push away from the ship.
void hover_ship_release_passenger(ServicesContext& ctx, uint64_t row, uint64_t passenger) {
    // The ship's position is read here for the push, so this has to run before the ship's row is
    // despawned. The size test needs at least 611 bytes for the byte at 610; a shorter block skips
    // that write, but the passenger is still let go and pushed.
    MobyArray& t = ctx.table;
    if (t[passenger].pvars.size() > hw::kPassengerRelease) pvar_write_u8(t, passenger, hw::kPassengerRelease, 2);
    t[passenger].activation_distance = 255;
    t[passenger].flags = static_cast<uint16_t>(t[passenger].flags & ~0x0006u);
    const float dx = bbh::f(t[passenger].position.x) - bbh::f(t[row].position.x);
    const float dy = bbh::f(t[passenger].position.y) - bbh::f(t[row].position.y);
    const float l = host::sqrt_f32(dx * dx + dy * dy);
    // A passenger exactly over the ship has length 0, and the zero direction avoids a division by
    // it. The push is then purely upward, since the third lane is one whatever the plane says.
    const float ux = l == 0.0f ? 0.0f : dx / l, uy = l == 0.0f ? 0.0f : dy / l;
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = row;
    hit.direction = {bbh::w(ux), bbh::w(uy), ps2::kOne, Ps2Float::from_bits(kPlanarPushMarker)};
    hit.hit_kind = 0x830000;
    hit.strength = bbh::w(20.0f);
    hit.direction_present = 1;
    // The class id is unsigned and the field signed; the cast keeps the bits as they are.
    hit.hit_value = std::bit_cast<int16_t>(t[row].class_id);
    hit.byte_a = 3;
    hit.byte_b = 3;
    damage_submit(t, ctx.game.damage_table, passenger, hit);
}
namespace bbp = board_boost_pvar;
namespace bbs = board_boost_state;

// The hit of this tick: the record the damage slot names when it lies in the
// table and is this walker's; a record without a live-hit bit clears the
// slot and is none.
std::optional<DamageRecord> board_boost_hit(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const std::vector<DamageRecord>& records = ctx.game.damage_table.records;
    // 255 means no slot. The size test also keeps a stale slot number from reading past the end of
    // the records.
    if (m.damage_slot == 255 || m.damage_slot >= records.size()) return std::nullopt;
    const DamageRecord& r = at(records, m.damage_slot);
    if (r.target != row) return std::nullopt;
    // One shared bit is enough: the ship's own 0x830000 gives 0x030000 under this mask and would
    // count as a hit. A record with none of these bits frees the slot, so it is not looked at
    // again next tick.
    if ((wrapping_cast<uint32_t>(r.hit_kind) & 0x330000u) == 0) {
        m.damage_slot = 255;
        return std::nullopt;
    }
    // The record goes out as a copy, so the caller can clear the slot and still read it.
    return r;
}

// A hit bursts the walker: hidden, out of the grid, debris thrown along the
// hero's motion, its sound; the hero's own hit credits him 60 frames of
// board boost. Kind-2 records change nothing.
void board_boost_take_hit(ServicesContext& ctx, uint64_t row) {
    const std::optional<DamageRecord> hit = board_boost_hit(ctx, row);
    if (!hit || hit->source_kind == kNoHitKind) return;
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    // These four writes are what board_boost_wait undoes when the walker returns; a field added
    // here needs its counterpart there.
    m.always_active = 0;
    m.kept_in_grid = 0;
    m.state = bbs::kBurst;
    m.flags |= moby_flag::kSimple;
    const Ps2Vec& v = ctx.hero.velocity;
    moby_emit_particle_burst(ctx, row,
                             {bbh::finite_or_limit(bbh::f(v.x)), bbh::finite_or_limit(bbh::f(v.y)),
                              bbh::finite_or_limit(bbh::f(v.z))},
                             BurstSpread{0.25f, 1.0f, 0.2f, 1.0f});
    push_moby_event(ctx, 0, 0, row);
    // The index is tested before the table is read, as the source may no longer name a row. Class
    // 0 stands for the hero.
    if (hit->source_kind == 1 && hit->source < t.size() && t[hit->source].class_id == 0) {
        HeroSnapshot& s = hero_snapshot_refresh(ctx);
        // The time is added to what is left, so two bursts in quick succession give 120 frames
        // before scaling, not 60.
        s.boost_time = strict_add(s.boost_time, bbh::scaled_frames(ctx, 60));
    }
    // Without this the same record could be taken again on the next tick and the burst repeated.
    t[row].damage_slot = 255;
}

// The floats of the velocity record in the lanes asked for.
std::array<float, 4> board_boost_velocity_lanes(const ServicesContext& ctx, uint64_t row,
                                                const std::array<uint64_t, 4>& lanes) {
    std::array<float, 4> v{};
    for (size_t k = 0; k < 4; ++k) v[k] = bbh::pvar_f32(ctx.table, row, bbp::kVelocity + 4 * at(lanes, k));
    return v;
}

// The walker's level path when it names a non-empty one.
const PathPoints* board_boost_path(const ServicesContext& ctx, uint64_t row) {
    // The sign is tested before the cast, because a negative path would turn into a huge index. An
    // empty path counts as none, which lets board_boost_roam divide by the point count.
    const int32_t path = bbh::pvar_i32(ctx.table, row, bbp::kPath);
    if (path < 0 || static_cast<uint64_t>(path) >= ctx.game.path_table.size()) return nullptr;
    const PathPoints& points = at(ctx.game.path_table, static_cast<uint64_t>(path));
    return points.empty() ? nullptr : &points;
}

void board_boost_start(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].state = bbs::kRoam;
    t[row].activation_distance = 64;
    if (t[row].anim.current_sequence != 0) moby_play_anim(ctx, row, 0, 0, 0);
    // A walker with nowhere to go is removed before its walk record is written.
    if (board_boost_path(ctx, row) == nullptr) {
        despawn_moby(ctx, row);
        return;
    }
    // The defaults go in first so that the four values written after them stand; the last of these
    // is 1/15.
    pvar_init_motion_params(t[row].pvars, bbp::kWalk);
    pvar_write_u32(t, row, bbp::kWalk, 409);
    bbh::set_pvar_f32(t, row, bbp::kWalk + 0x08, 1.0f);
    bbh::set_pvar_f32(t, row, bbp::kWalk + 0x0c, 1.0f);
    bbh::set_pvar_f32(t, row, bbp::kWalk + 0x24, 0.06666667f);
}

// A path that has gone invalid or empty since the start-up (there is no
// point to walk to) removes the walker as the start-up would.
void board_boost_roam(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const PathPoints* named = board_boost_path(ctx, row);
    if (named == nullptr) {
        despawn_moby(ctx, row);
        return;
    }
    // The points are copied, so the target reference below stays good whatever the walk step does
    // to the game state.
    const PathPoints points = *named;
    const int32_t c = narrow<int32_t>(points.size());
    // Any stored number is brought into 0..c-1. With 5 points, 7 becomes 2, and -1 gives the
    // remainder -1 and then 4.
    int32_t v = bbh::pvar_i32(t, row, bbp::kPoint) % c;
    if (v < 0) v += c;
    const Ps2Vec& target = at(points, static_cast<uint64_t>(v));
    const float dx = bbh::f(target.x) - bbh::f(t[row].position.x);
    const float dy = bbh::f(target.y) - bbh::f(t[row].position.y);
    // Standing exactly on the point leaves no direction, and 0 is used for it.
    const float toward = dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx);
    float heading = bbh::f(t[row].rotation.z);
    float rate = bbh::pvar_f32(t, row, bbp::kTurnRate);
    // Heading and turn rate are both changed in place, and the rate is stored so that the turn
    // carries on next tick. In degrees the constants are 1/60, 1/60 and 3.
    angle_seek_accel(toward, 0.00029088822f, 0.00029088822f, 0.052359883f, heading, rate);
    t[row].rotation.z = bbh::w(heading);
    bbh::set_pvar_f32(t, row, bbp::kTurnRate, rate);
    // The walk follows the heading and not the line to the target, so the walker curves round
    // while it is still turning.
    const std::array<float, 4> direction{host::cos_f32(heading), host::sin_f32(heading), 0.0f, 0.0f};
    std::array<float, 4> velocity = board_boost_velocity_lanes(ctx, row, {0, 1, 2, 3});
    creature_walk_step(ctx, row, bbp::kWalk, 1.0f, direction, velocity);
    for (size_t k = 0; k < 4; ++k) bbh::set_pvar_f32(t, row, bbp::kVelocity + 4 * k, at(velocity, k));
    // The distance is measured again because the walk step may have moved the walker.
    const float ex = bbh::f(target.x) - bbh::f(t[row].position.x);
    const float ey = bbh::f(target.y) - bbh::f(t[row].position.y);
    // The countdown stands first so that it runs on every roaming tick; behind the distance test
    // it would be skipped on arrival.
    if (pvar_countdown_u32(t, row, bbp::kGiveUp) != 0 || host::sqrt_f32(ex * ex + ey * ey) < 1.0f) {
        const uint32_t r = rand_next(ctx.seed);
        // Fifteen bits of the draw give an offset from the current point. With 5 points, point 3
        // and a field of 12, the offset is 2 and the next point (2 + 3) % 5 = 0. An offset of 0
        // keeps the same point.
        const int32_t step = static_cast<int32_t>((r >> 16) & 0x7FFFu) % c;
        pvar_write_u32(t, row, bbp::kPoint, wrapping_cast<uint32_t>((step + v) % c));
        // Each pick restarts the limit of 600 scaled frames, so a point that can't be reached is
        // given up in the end.
        pvar_write_u32(t, row, bbp::kGiveUp, wrapping_cast<uint32_t>(bbh::scaled_frames(ctx, 600)));
    }
    moby_emit_sparks(ctx, row, 0.5f);
}

// Burst and hidden until the hero is more than 48 away in the ground plane.
void board_boost_wait(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const float dx = bbh::f(ctx.hero.position.x) - bbh::f(m.position.x);
    const float dy = bbh::f(ctx.hero.position.y) - bbh::f(m.position.y);
    // Written as a negated "greater", so exactly 48 keeps the walker hidden, and so would a
    // distance that is not a number.
    if (!(host::sqrt_f32(dx * dx + dy * dy) > kBoardBoostReturn)) return;
    m.always_active = 1;
    m.state = bbs::kRoam;
    m.flags = static_cast<uint16_t>(m.flags & ~moby_flag::kSimple);
    // The burst cleared this field without saving it, so the value comes back from the class
    // template, or is 0 without one. The position is untouched: the walker reappears where it
    // burst.
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(kBoardBoostClass);
    m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
}

}  // namespace

void board_boost_update(ServicesContext& ctx, uint64_t row) {
    // The block must be grown before anything reads it: the turn rate at 0xbc ends exactly at byte
    // 192.
    pvar_extend(ctx.table, row, bbp::kBlock);
    // The hit comes before the state, so a walker struck this tick already runs its waiting state
    // and does not roam once more.
    board_boost_take_hit(ctx, row);
    switch (ctx.table[row].state) {
        case bbs::kStart: board_boost_start(ctx, row); break;
        case bbs::kRoam: board_boost_roam(ctx, row); break;
        case bbs::kBurst: board_boost_wait(ctx, row); break;
        default: break;
    }
}

void hover_ship_destroy(ServicesContext& ctx, uint64_t row) {
    // Passenger push, blast and debris all read the ship's row, which is why the despawn is the
    // last step.
    MobyArray& t = ctx.table;
    bbh::pvar_check(t, row, 0, hw::kMinBlock);
    // The number is thrown away, but the draw moves the shared seed; without it every later random
    // result would change.
    rand_next(ctx.seed);
    const int32_t passenger = bbh::pvar_i32(t, row, hw::kPassenger);
    if (passenger >= 0 && static_cast<uint64_t>(passenger) < t.size())
        hover_ship_release_passenger(ctx, row, static_cast<uint64_t>(passenger));
    explode_at(ctx, kHoverShipBlast, row, t[row].position, 0);
    moby_on_destroyed(ctx, row, 0, -1);
    for (uint16_t c : kHoverShipDebris) {
        Ps2Vec velocity{}, spin{};
        spawn_moby_spread(ctx, row, c, t[row].position, t[row].rotation, 0, 0, velocity, spin, Ps2Vec{});
    }
    joint_manip_remove(ctx, row, row, hw::kYawManip);
    joint_manip_remove(ctx, row, row, hw::kPitchManip);
    // The voice is released only if there is one and sound is present. The word becomes -1 in
    // either case, so a second release can't follow from it.
    const int32_t voice = bbh::pvar_i32(t, row, hw::kVoice);
    if (voice != -1 && ctx.sound != nullptr)
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
    pvar_write_u32(t, row, hw::kVoice, 0xFFFFFFFFu);
    despawn_moby(ctx, row);
}

}  // namespace qz::game
