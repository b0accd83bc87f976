// The decoy's throw support: the landing prediction, the other decoys, the
// set-up and the cap.
#include "qz-game/src/moby_update/classes/decoy.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/bomb.hpp"
#include "qz-game/src/moby_update/classes/thrown_weapons.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dyf = decoy_field;
namespace dyh = creature_host;

// Both class ids count as decoys in the scans below, so plain and upgraded ones share the cap and
// push each other apart in flight.
bool dy_is_decoy(const MobyRecord& m) { return m.class_id == kDecoyPlainClass || m.class_id == kDecoyUpgradedClass; }

// Scans the whole table once and returns rows in ascending order. The predicate sees only the
// state byte, and `skip` leaves out the decoy that is asking, so a caller never finds itself in
// its own list.
template <typename Keep>
std::vector<uint64_t> decoys_where(const MobyArray& mobys, uint64_t skip, Keep keep) {
    std::vector<uint64_t> out;
    for (uint64_t s = 0; s < mobys.size(); ++s)
        if (s != skip && dy_is_decoy(mobys[s]) && keep(mobys[s].state)) out.push_back(s);
    return out;
}

// How a prediction pass takes its hits: on a moby with a trigger block only
// (0), any (1), any after the search for such a moby failed (2).
enum class DecoyPass { kRideOnly, kAny, kAfterRide };

// The moby the hero stands on, when it carries a trigger block.
bool dy_hero_on_trigger_moby(const ServicesContext& ctx) {
    // The bounds test must stay ahead of the table access: `ride_mover` is used as an index only
    // once it is known to lie inside the table.
    const HeroRecord& hero = ctx.hero;
    return hero.riding == 1 && hero.ride_mover < ctx.table.size() &&
           moby_has_trigger_record(ctx.table[hero.ride_mover]);
}

// One trace of the throw. It gives up with an empty landing before tracing when the hero's state
// or a pending flow mode forbids it, and after tracing when nothing was hit or the pass refuses
// the hit. The marker is queued only past those exits, so a refused pass leaves no marker behind.
LobLanding dy_predict_pass(ServicesContext& ctx, uint64_t row, bool from_hand, std::array<float, 3> v,
                           int32_t frames, DecoyPass pass) {
    const HeroRecord& hero = ctx.hero;
    MobyArray& t = ctx.table;
    // 1.
    if (hero.state == 114 || ctx.game.flow_mode != 0) return {};
    // 2.
    std::array<float, 3> start{};
    if (from_hand) {
        // The launch point sits 0.859039 from the hero's position, turned 0.361968 radians
        // clockwise from the aim. With an aim vector of (1, 0) the offset is about x +0.803, y
        // -0.304, and the height is the hero's z plus about 0.391.
        const float a = host::atan2_f32(dyh::f(hero.equipment.aim.aim_vector[1]),
                                        dyh::f(hero.equipment.aim.aim_vector[0])) -
                        0.361968f;
        const float reach = 0.859039f;
        start = {dyh::f(hero.position[0]) + host::cos_f32(a) * reach,
                 dyh::f(hero.position[1]) + host::sin_f32(a) * reach,
                 dyh::f(hero.position[2]) + 0.49082f - 0.099999994f};
        // The ride's motion is added to the throw for state kind 15, or in the fallback pass while
        // the hero stands on a trigger moby. The ride-only pass leaves it out, because a landing
        // on such a moby is judged by the plain velocity.
        const bool carried = hero.state_kind == 15 || (pass == DecoyPass::kAfterRide && dy_hero_on_trigger_moby(ctx));
        if (carried) {
            v[0] += dyh::f(hero.ride_carry.x);
            v[1] += dyh::f(hero.ride_carry.y);
            v[2] += dyh::f(hero.ride_carry.z);
        }
    } else {
        // An object already released is traced from its own position, with no carry added.
        const MobyRecord& m = t[row];
        start = {dyh::f(m.position.x), dyh::f(m.position.y), dyh::f(m.position.z)};
    }
    // 3.
    v[2] -= 0.008333334f;
    // 4.
    BombArcRequest q;
    q.ignore_hero = ctx.hero_found;
    q.hero_row = ctx.hero_slot;
    q.bomb_row = row;
    q.start = dyh::point(start[0], start[1], start[2]);
    q.velocity = dyh::point(v[0], v[1], v[2]);
    q.length = frames;
    // The gravity agrees with the 0.0025 that du_flight takes off the vertical speed per tick.
    // Change both together, or the marker drifts away from the real path.
    q.gravity = dyh::w(0.0025000004f);
    // The extra first point stands on the hero's vertical line at the launch height. Without a
    // hero in the table it is the launch point itself.
    const Ps2Vec from = ctx.hero_found && ctx.hero_slot < t.size() ? t[ctx.hero_slot].position : q.start;
    q.first_point = {from.x, from.y, q.start.z, from.w};
    q.first_segment = true;
    BombArcWorld world;
    world.segment = [&ctx, row](const Ps2Vec& a, const Ps2Vec& b, uint32_t flags) {
        return collision_segment_query(ctx, a, b, flags, 1, row);
    };
    world.moby_position = [&t](uint64_t moby) { return t[moby].position; };
    const BombArcResult hit = bomb_arc_trace(q, world);
    // 5.
    if (hit.kind == kHitNone) return {};
    // The hit row is checked against the table size before it is used as an index. A trigger moby
    // decides two things: whether the ride-only pass keeps the hit, and whether the fallback pass
    // queues a marker.
    const bool on_ride = hit.kind == kHitMoby && hit.moby < t.size() && moby_has_trigger_record(t[hit.moby]);
    if (pass == DecoyPass::kRideOnly && !on_ride) return {};
    // 6.
    const float k = 0.95f;
    const std::array<float, 3> camera{dyh::f(ctx.view_position.x), dyh::f(ctx.view_position.y),
                                      dyh::f(ctx.view_position.z)};
    // The point is pulled 5% of the way from the hit toward the camera: with the camera at x 0 and
    // the hit at x 20 it lands at x 19. The caller receives this shifted point, not the exact
    // contact.
    const std::array<float, 3> p{camera[0] + (dyh::f(hit.point.x) - camera[0]) * k,
                                 camera[1] + (dyh::f(hit.point.y) - camera[1]) * k,
                                 camera[2] + (dyh::f(hit.point.z) - camera[2]) * k};
    const std::array<float, 3> n{dyh::f(hit.normal.x), dyh::f(hit.normal.y), dyh::f(hit.normal.z)};
    // 7.
    if (!(pass == DecoyPass::kAfterRide && on_ride))
        push_line_effect(ctx.game.line_effects, ctx.frame, {&kThrowLineStyle, p, n});
    // 8.
    return {true, p, n};
}

}  // namespace

// With the hero on a trigger moby the trace may run twice: first accepting only landings on such a
// moby, then accepting anything with the ride's carry added. Otherwise one unrestricted pass is
// enough. At most one marker is queued per call.
LobLanding decoy_predict(ServicesContext& ctx, uint64_t row, bool from_hand, const std::array<float, 3>& velocity,
                         int32_t frames) {
    (void)ctx.table[row];
    if (!dy_hero_on_trigger_moby(ctx)) return dy_predict_pass(ctx, row, from_hand, velocity, frames, DecoyPass::kAny);
    const LobLanding ride = dy_predict_pass(ctx, row, from_hand, velocity, frames, DecoyPass::kRideOnly);
    if (ride.found) return ride;
    return dy_predict_pass(ctx, row, from_hand, velocity, frames, DecoyPass::kAfterRide);
}

LobLanding GameEnemyRoutines::lob_target(ServicesContext& ctx, uint64_t row, int32_t held,
                                         const std::array<float, 3>& velocity, int32_t frames) {
    return decoy_predict(ctx, row, held != 0, velocity, frames);
}

std::vector<uint64_t> decoy_others(const MobyArray& mobys, uint64_t skip) {
    // Leaves out 0 and 1 (not yet thrown), 5 and 6 (going away) and 253 upward. du_flight uses
    // this list for its mutual push.
    return decoys_where(mobys, skip, [](uint8_t s) { return s == 2 || s == 3 || s == 4 || (s >= 7 && s <= 252); });
}

std::vector<uint64_t> decoy_live_others(const MobyArray& mobys, uint64_t skip) {
    // Wider than decoy_others: states 0 and 1 count too, so a decoy still in the hand takes up a
    // place under the cap.
    return decoys_where(mobys, skip, [](uint8_t s) { return s < 253 && s != 5 && s != 6; });
}

void decoy_throw_init(MobyArray& mobys, uint64_t row, uint32_t& seed, const std::array<float, 3>& launch,
                      uint32_t level, bool hide) {
    // 1.
    const MobyRecord* source = nullptr;
    // Stops at the first live class 0 moby that has an update. The pointer stays valid to the end
    // because only a private block is resized here, never the table.
    for (uint64_t s = 0; s < mobys.size() && source == nullptr; ++s)
        if (mobys[s].class_id == 0 && mobys[s].state < 253 && mobys[s].has_update != 0) source = &mobys[s];
    // 2.
    MobyRecord& m = mobys[row];
    // State 0 makes the next decoy_update turn this decoy into a held one.
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
    m.state = 0;
    m.position.x = dyh::w(launch[0]);
    m.position.y = dyh::w(launch[1]);
    m.position.z = dyh::w(launch[2]);
    // 3.
    if (m.pvars.size() < dyf::kBlock) m.pvars.resize(dyf::kBlock, 0);
    else dyh::set_pvar_vec(mobys, row, dyf::kVelocity, {0, 0, 0, 0});
    // A block that was already large enough keeps its old bytes apart from the velocity, so the
    // fields that matter at the throw are written one by one.
    pvar_write_u32(mobys, row, dyf::kThrown, 1);
    pvar_write_u16(mobys, row, dyf::kCounter, 0);
    pvar_write_u32(mobys, row, dyf::kAge, 0);
    // Health is 4 per level counted from one: level 0 gives 4, level 1 gives 8, level 2 gives 12.
    dyh::set_pvar_f32(mobys, row, dyf::kHealth, static_cast<float>(level + 1) * 4.0f);
    // Kept out of the grid until du_flight lands it and puts the template's value back.
    m.kept_in_grid = 0;
    m.reserved_pair[0] = 0xffffffffu;
    // Takes a draw from the shared seed, so moving or dropping it changes the random numbers that
    // follow.
    m.rotation.z = ps2_rand_float(seed, dyh::w(-3.1415927f), dyh::w(3.1415927f));
    pvar_write_u32(mobys, row, dyf::kLastHit, 0);
    pvar_write_u32(mobys, row, dyf::kHitCooldown, 0);
    // 4.
    m.scale = dyh::w(dyh::f(m.scale) * 0.5f);
    // 5.
    if (source != nullptr) {
        m.colour = source->colour;
        m.render_word = source->render_word;
    }
    // 6.
    pvar_write_u16(mobys, row, dyf::kTimerLength, 4);
    pvar_write_u16(mobys, row, dyf::kTimerStart, 0);
    pvar_write_u8(mobys, row, dyf::kTimerA, 0);
    pvar_write_u8(mobys, row, dyf::kTimerB, 0);
    pvar_write_u16(mobys, row, dyf::kCooldownLength, 15);
    pvar_write_u8(mobys, row, dyf::kFlash, 128);
    // 7.
    if (hide) m.flags = static_cast<uint16_t>(m.flags | 0x41u);
}

// Shrinks one decoy per round and counts again. Each round ends with one decoy fewer in the live
// list, since state 6 is not counted, so the loop finishes. With six others live one is shrunk,
// which leaves five and the decoy at `row`.
void decoy_limit(MobyArray& mobys, uint64_t row) {
    for (;;) {
        const std::vector<uint64_t> live = decoy_live_others(mobys, row);
        if (live.size() < kDecoyCap) return;
        bool found = false;
        uint64_t oldest = 0;
        int32_t age = 0;
        for (const uint64_t s : live) {
            // States 7 to 252 are counted as live but cannot be chosen.
            if (mobys[s].state > 4) continue;
            const int32_t a = dyh::pvar_i32(mobys, s, dyf::kAge);
            // The first candidate is taken whatever its age, and on equal ages the later row wins:
            // ages 30, 50, 50 pick the third.
            if (!found || a >= age) {
                found = true;
                oldest = s;
                age = a;
            }
        }
        // Without a candidate the count cannot fall, so leaving here prevents an endless loop and
        // keeps row 0 from being shrunk by mistake.
        if (!found) return;
        mobys[oldest].state = kDecoyShrinking;
    }
}

}  // namespace qz::game
