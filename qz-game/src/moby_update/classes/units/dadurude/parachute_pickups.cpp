// The level-11 parachute pickups (see parachute_pickups.hpp).
#include "qz-game/src/moby_update/classes/units/dadurude/parachute_pickups.hpp"

#include <algorithm>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/parachute.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace ppp = parachute_pickups_pvar;

constexpr ExplosionRecord kPickupPop{0.0f, 0.0f, 0.0f, 0.0f, 9.0f, 1.0f, 0.0f, 3, 2, 5, 0, -1, 0};
constexpr float kPickupGravity = 0.0027222226f;
// Stands in for the distance when no ship is being flown; it fails both the collecting test (below
// 4) and the pull test (below 40).
constexpr float kPickupFar = 100000.0f;

bool pp_ship_class(uint16_t c) { return c == 1242 || c == 69 || c == 1379; }

bool pp_live(const MobyArray& t, uint64_t row) { return row < t.size() && !moby_state::is_removed(t[row].state); }

// The parachute's row, when the link names one of the table.
std::optional<uint64_t> pp_chute(const MobyArray& t, uint64_t row) {
    // A link of 0 wraps to the largest 64-bit value here, which the zero test and the size test on
    // the next line both turn away.
    const uint64_t c = static_cast<uint64_t>(pvar_read_u32(t, row, ppp::kChute)) - 1;
    if (pvar_read_u32(t, row, ppp::kChute) == 0 || c >= t.size()) return std::nullopt;
    return c;
}

Ps2Vec pp_scaled(const Ps2Vec& v, float k) {
    return {hv::word(hv::load(v.x) * k), hv::word(hv::load(v.y) * k), hv::word(hv::load(v.z) * k),
            hv::word(hv::load(v.w) * k)};
}
Ps2Vec pp_sum(const Ps2Vec& a, const Ps2Vec& b) {
    return {hv::word(hv::load(a.x) + hv::load(b.x)), hv::word(hv::load(a.y) + hv::load(b.y)),
            hv::word(hv::load(a.z) + hv::load(b.z)), hv::word(hv::load(a.w) + hv::load(b.w))};
}
Ps2Vec pp_difference(const Ps2Vec& a, const Ps2Vec& b) {
    return {hv::word(hv::load(a.x) - hv::load(b.x)), hv::word(hv::load(a.y) - hv::load(b.y)),
            hv::word(hv::load(a.z) - hv::load(b.z)), hv::word(hv::load(a.w) - hv::load(b.w))};
}

Ps2Vec pp_velocity(const MobyArray& t, uint64_t row) { return pvar_read_vec4(t, row, ppp::kVelocity); }
void pp_set_velocity(MobyArray& t, uint64_t row, const Ps2Vec& v) { pvar_write_vec4(t, row, ppp::kVelocity, v); }
void pp_fall(MobyArray& t, uint64_t row) {
    Ps2Vec v = pp_velocity(t, row);
    v.z = hv::word(hv::load(v.z) - kPickupGravity);
    pp_set_velocity(t, row, v);
}

// The ship the hero flies: mounted, the block active, the ship live and of a
// ship class.
std::optional<uint64_t> pp_flown_ship(const ServicesContext& ctx) {
    const ShipStatus& s = ctx.game.ship_status;
    // pp_live checks the row against the table size, so it has to come before the class lookup on
    // the next line.
    if (ctx.hero.state != 50 || s.active == 0 || !pp_live(ctx.table, s.ship_row)) return std::nullopt;
    if (!pp_ship_class(ctx.table[s.ship_row].class_id)) return std::nullopt;
    return s.ship_row;
}

// Refills the status block even when no live ship is found; the ship row is needed only for the
// event. Moving to state 4 is what keeps the pickup from being collected twice, since the update
// collects in states 0 to 3 alone.
void pp_collect(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    ShipStatus& s = ctx.game.ship_status;
    t[row].kept_in_grid = 0;
    if (const std::optional<uint64_t> c = pp_chute(t, row)) t[*c].kept_in_grid = 0;
    const bool ship = s.active != 0 && pp_live(t, s.ship_row);
    if (t[row].class_id == kParachuteMissilePickupClass) {
        uint8_t count = static_cast<uint8_t>(s.bytes[kShipMissiles] + 5);
        // Caps the refill: 8 missiles with a limit of 10 become 13 and are cut to 10.
        if (count > s.bytes[kShipMissileLimit]) count = s.bytes[kShipMissileLimit];
        s.bytes[kShipMissiles] = count;
        if (ship) push_moby_event(ctx, 4, 0, s.ship_row);
    } else if (t[row].class_id == kParachuteHealthPickupClass) {
        // A quarter of the maximum, capped at the maximum: 90 of 100 gives 115 and is stored as
        // 100.
        const float h = s.health + 0.25f * s.health_max;
        s.health = h > s.health_max ? s.health_max : h;
        if (ship) push_moby_event(ctx, 5, 0, s.ship_row);
    }
    t[row].state = 4;
}

// The hanging tick: rock and turn, damp the velocity, add gravity and the pull of the ship, then
// move. The velocity must be complete before the drift uses it, and the attach comes last so that
// the parachute takes the new position.
void pp_hang(ServicesContext& ctx, uint64_t row, std::optional<uint64_t> ship, float d) {
    MobyArray& t = ctx.table;
    {
        MobyRecord& m = t[row];
        m.rotation.z = hv::word(wrap_angle(hv::load(m.rotation.z) + 0.00058177643f));
        // The step is pi / 120, so a full rocking cycle takes 240 ticks. The phase starts at 0,
        // where the cosine is 1, so the swing begins at its full 45 degrees.
        const float phase = wrap_angle(hv::load(pvar_read_word(t, row, ppp::kPhase)) + 0.026179941f);
        pvar_write_f32(t, row, ppp::kPhase, hv::word(phase));
        m.rotation.y = hv::word(host::cos_f32(phase) * 0.7853982f);
    }
    pp_set_velocity(t, row, pp_scaled(pp_velocity(t, row), 0.8f));
    pp_fall(t, row);
    if (ship && ctx.game.ship_status.active != 0 && d < 40.0f && t[row].always_active != 0) {
        const Ps2Vec& sp = t[*ship].position;
        const Ps2Vec& p = t[row].position;
        const hv::Vec3 delta = hv::sub(hv::point(sp), hv::point(p));
        const float len = hv::length(delta);
        Ps2Vec v = pp_velocity(t, row);
        if (len != 0.0f) {
            // Scaled by k, the offset to the ship has the length 0.8 / sqrt(d): 0.16 at distance
            // 25 and 0.4 at distance 4. A ship closer than 4 has already collected the pickup, so
            // d does not get near zero here.
            const float k = 0.8f / host::sqrt_f32(d) / len;
            v.x = hv::word(hv::load(v.x) + delta[0] * k);
            v.y = hv::word(hv::load(v.y) + delta[1] * k);
            v.z = hv::word(hv::load(v.z) + delta[2] * k);
        }
        v.w = hv::word(hv::load(v.w) + (hv::load(sp.w) - hv::load(p.w)));
        pp_set_velocity(t, row, v);
    }
    vuduza_shots_pickups_drift(ctx, row);
    vuduza_shots_pickups_attach(ctx, row);
}

}  // namespace

// Moves the anchor and derives the position from it. Writing the position alone would be undone by
// the next drift, which rebuilds it from the anchor and the offset.
void vuduza_shots_pickups_drift(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Vec anchor = pp_sum(pvar_read_vec4(t, row, ppp::kAnchor), pp_velocity(t, row));
    pvar_write_vec4(t, row, ppp::kAnchor, anchor);
    t[row].position = pp_sum(anchor, pvar_read_vec4(t, row, ppp::kOffset));
}

bool vuduza_shots_pickups_attach(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Spawns when the link names no row. A parachute that exists but has been removed still counts
    // as linked here, so it is not replaced; the test further down reports it as lost instead.
    if (!pp_chute(t, row)) {
        uint32_t link = 0;
        const SlotSpawn s = spawn_moby(ctx, kDadurudeParachuteClass);
        if (s.taken) {
            // The private block has to reach past the link field before the link is written into
            // it.
            pvar_extend(t, s.slot, dadurude_parachute_pvar::kBlock);
            MobyRecord& c = t[s.slot];
            c.spawn_mark = 255;
            c.activation_distance = 255;
            c.always_active = 1;
            c.state = 0;
            c.template_byte = 0;
            c.position = t[row].position;
            c.rotation = t[row].rotation;
            pvar_write_u32(t, s.slot, dadurude_parachute_pvar::kPickup, static_cast<uint32_t>(row + 1));
            // Sequence 2 is the one the parachute also plays when shot down. Its own state 0 then
            // blends from this pose into the open sequence.
            if (c.anim.target_sequence != 2) moby_play_anim(ctx, s.slot, 2, 13, 0);
            moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
            if (ctx.hero_found && ctx.hero_slot < t.size()) {
                t[s.slot].render_word = t[ctx.hero_slot].render_word;
                t[s.slot].colour = t[ctx.hero_slot].colour;
            }
            // Stays 0 when no slot was free, so the next call finds no parachute and tries to
            // spawn again.
            link = static_cast<uint32_t>(s.slot + 1);
        }
        pvar_write_u32(t, row, ppp::kChute, link);
    }
    const std::optional<uint64_t> chute = pp_chute(t, row);
    if (!chute || moby_state::is_removed(t[*chute].state)) {
        // With no parachute the anchor falls onto the pickup and the offset becomes zero, so a
        // later drift moves the pickup directly by its velocity.
        pvar_write_vec4(t, row, ppp::kAnchor, t[row].position);
        pvar_write_vec4(t, row, ppp::kOffset, Ps2Vec{});
        return false;
    }
    MobyRecord& c = t[*chute];
    // The parachute takes the pickup's pose before its joint is read. The joint then gives the new
    // anchor, and the offset is measured again from it, so anchor + offset still equals the
    // position while the rocking shifts the joint.
    c.position = t[row].position;
    c.rotation = t[row].rotation;
    moby_refresh_grid(ctx.game, t, ctx.classes, *chute);
    const HostVec4 j = moby_joint_world(ctx, *chute, 0);
    const Ps2Vec anchor{hv::word(j[0]), hv::word(j[1]), hv::word(j[2]), hv::word(j[3])};
    pvar_write_vec4(t, row, ppp::kAnchor, anchor);
    pvar_write_vec4(t, row, ppp::kOffset, pp_difference(t[*chute].position, anchor));
    return true;
}

// Probes for contact, then collects, then runs the state, then applies the world limits. A pop
// returns early, with no movement in that tick, and the row is removed at the start of the next
// one.
void vuduza_shots_pickups_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, ppp::kBlock);
    // Popped or done: gone before it could pop a second time.
    if (t[row].state >= 5) {
        despawn_moby(ctx, row);
        return;
    }
    const HostVec4 j = moby_joint_world(ctx, row, 0);
    const Ps2Vec at_joint{hv::word(j[0]), hv::word(j[1]), hv::word(j[2]), hv::word(j[3])};
    const CollisionResult hit = collision_probe_ctx(ctx, at_joint, hv::word(0.55f), 0, 1, row);
    bool by_ship = false;
    if (hit.kind != kHitNone) {
        // Contact with a ship counts as collecting even if that ship is not the one the hero
        // flies.
        by_ship = hit.kind == kHitMoby && hit.moby_index < t.size() && pp_ship_class(t[hit.moby_index].class_id);
        if (!by_ship) {
            explode_at(ctx, kPickupPop, row, at_joint, 0);
            t[row].state = 5;
            return;
        }
    }
    std::optional<uint64_t> ship;
    float d = kPickupFar;
    if (t[row].state <= 3) {
        bool near = false;
        ship = pp_flown_ship(ctx);
        if (ship) {
            const hv::Vec3 s = hv::point(t[*ship].position);
            const hv::Vec3 p = hv::point(t[row].position);
            const hv::Vec3 a = hv::point(pvar_read_vec4(t, row, ppp::kAnchor));
            // The sideways test uses the point halfway between anchor and pickup and leaves height
            // out, so it covers the parachute as well as the pickup. The full distance d is
            // measured to the pickup itself.
            const hv::Vec3 mid = hv::scale(hv::add(a, p), 0.5f);
            near = hv::flat(hv::sub(s, mid)) < 4.0f;
            d = hv::length(hv::sub(s, p));
        }
        if (near || by_ship || d < 4.0f) pp_collect(ctx, row);
    }
    // Reads the state again, so a pickup collected just above goes straight to case 4 in this
    // tick.
    switch (t[row].state) {
        case 0:
            // Clears whatever the link field held, so that attach spawns a new parachute instead
            // of following a stray row.
            pvar_write_u32(t, row, ppp::kChute, 0);
            vuduza_shots_pickups_attach(ctx, row);
            pvar_write_f32(t, row, ppp::kPhase, hv::word(0.0f));
            t[row].state = 1;
            break;
        case 1: {
            pp_set_velocity(t, row, pp_scaled(pp_velocity(t, row), 0.9f));
            pp_fall(t, row);
            vuduza_shots_pickups_drift(ctx, row);
            if (vuduza_shots_pickups_attach(ctx, row)) {
                const std::optional<uint64_t> c = pp_chute(t, row);
                // Sequence 1 is the parachute's open sequence. Once it is the current one the
                // pickup counts as hanging, and the extra 0.8 slows it in that same tick.
                if (c && t[*c].anim.current_sequence == 1) {
                    pp_set_velocity(t, row, pp_scaled(pp_velocity(t, row), 0.8f));
                    t[row].state = 2;
                }
            }
            break;
        }
        case 2: pp_hang(ctx, row, ship, d); break;
        case 3:
            // No damping and no attach: the speed grows by 0.00272 each tick, to about 0.16 units
            // a tick after 60 ticks, and the parachute stays behind to collapse. The position
            // moves directly because the anchor is no longer used.
            pp_fall(t, row);
            t[row].position = pp_sum(t[row].position, pp_velocity(t, row));
            break;
        case 4: t[row].state = 5; break;
        default: break;
    }
    if (t[row].state > 4) return;
    MobyRecord& m = t[row];
    // The floor is handled by removal, which is why the clamp on z below has an upper limit only.
    if (hv::load(m.position.z) < 20.0f) {
        despawn_moby(ctx, row);
        return;
    }
    m.position.x = hv::word(std::clamp(hv::load(m.position.x), 20.0f, 1003.0f));
    m.position.y = hv::word(std::clamp(hv::load(m.position.y), 20.0f, 1003.0f));
    m.position.z = hv::word(std::min(hv::load(m.position.z), 1003.0f));
    moby_blob_shadow(ctx, 0.5f, row);
}

}  // namespace qz::game
