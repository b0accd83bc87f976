// The ships' floating pickups (see ship_pickup.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/ship_pickup.hpp"

#include <algorithm>
#include <bit>
#include <optional>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace spp = ship_pickup_pvar;

// 0.75 degrees a tick, so a full turn takes 480 ticks.
constexpr float kShipPickupSpin = 0.013089971f;
constexpr float kShipPickupLow = 20.0f, kShipPickupHigh = 1003.0f;
constexpr float kShipPickupCollect = 4.0f, kShipPickupPull = 40.0f;
constexpr float kShipPickupProbe = 2.0f;

// Both the touch test and the flown-ship test go by this list.
bool ship_pickup_ship_class(uint16_t c) { return c == 1242 || c == 69 || c == 1379; }

int32_t sp_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(t, row, at));
}

float sp_template_scale(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(class_id);
    return t ? hv::load(t->scale) : 0.0f;
}

// Leaves the pickup at a tenth of its scale, the size it also has when sp_show brings it back and
// sp_available starts growing it.
void sp_hide(MobyRecord& m, float s) {
    m.kept_in_grid = 0;
    m.always_active = 0;
    m.flags = static_cast<uint16_t>(m.flags | 0x1u);
    m.scale = hv::word(0.1f * s);
}

void sp_show(const ServicesContext& ctx, MobyRecord& m, float s) {
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(m.class_id);
    // Taken from the template again, because sp_hide and sp_collect both clear it.
    m.kept_in_grid = t ? t->kept_in_grid : 0;
    m.always_active = 1;
    m.flags = static_cast<uint16_t>(m.flags & ~0x1u);
    m.scale = hv::word(0.1f * s);
}

void sp_clamp(MobyRecord& m) {
    for (Ps2Float* w : {&m.position.x, &m.position.y, &m.position.z})
        *w = hv::word(std::clamp(hv::load(*w), kShipPickupLow, kShipPickupHigh));
}

// The range test has to come first, as the row is then used as an index.
bool sp_ship_live(const MobyArray& t, uint64_t ship) { return ship < t.size() && !moby_state::is_removed(t[ship].state); }

// The ship moby while the hero flies it: the block active, the hero mounted,
// the ship live and of a ship class.
std::optional<uint64_t> sp_flown_ship(const ServicesContext& ctx) {
    const ShipStatus& s = ctx.game.ship_status;
    if (s.active != 1 || ctx.hero.state != 50) return std::nullopt;
    if (!sp_ship_live(ctx.table, s.ship_row) || !ship_pickup_ship_class(ctx.table[s.ship_row].class_id))
        return std::nullopt;
    return s.ship_row;
}

void sp_collect(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    ShipStatus& s = ctx.game.ship_status;
    m.kept_in_grid = 0;
    // Stays -1 for a class that is neither missiles nor repair; such a pickup is used up without
    // any gain or event.
    int32_t event = -1;
    if (m.class_id == kShipPickupMissileClass) {
        auto& count = s.bytes[kShipMissiles];
        // Added as int, so the sum cannot wrap the byte before it is capped: 18 missiles with a
        // limit of 20 make 23, stored as 20.
        count = static_cast<uint8_t>(std::min<int>(count + 5, s.bytes[kShipMissileLimit]));
        event = 4;
    } else if (m.class_id == kShipPickupRepairClass) {
        const float h = s.health + 10.0f;
        s.health = h > s.health_max ? s.health_max : h;
        event = 5;
    }
    // The gain above is credited either way; only the event needs an active ship whose row is
    // still live.
    if (event >= 0 && s.active != 0 && sp_ship_live(ctx.table, s.ship_row))
        push_moby_event(ctx, event, 0, s.ship_row);
    // State 5 plays the shrinking, and leaving state 4 keeps the pickup from being collected
    // twice.
    ctx.table[row].state = 5;
}

void sp_available(ServicesContext& ctx, uint64_t row, float s) {
    MobyArray& t = ctx.table;
    {
        MobyRecord& m = t[row];
        m.rotation.z = hv::word(hv::load(m.rotation.z) + kShipPickupSpin);
        sp_clamp(m);
        const float scale = hv::load(m.scale);
        m.scale = hv::word(scale + (s - scale) * 0.1f);
    }
    const HostVec4 j = moby_joint_world(ctx, row, 0);
    const Ps2Vec centre{hv::word(j[0]), hv::word(j[1]), hv::word(j[2]), hv::word(j[3])};
    const CollisionResult hit = collision_probe_ctx(ctx, centre, hv::word(kShipPickupProbe), 1, 1, row);
    // The index is checked against the table before the class is read through it.
    const bool touched =
        hit.kind == kHitMoby && hit.moby_index < t.size() && ship_pickup_ship_class(t[hit.moby_index].class_id);
    const std::optional<uint64_t> ship = sp_flown_ship(ctx);
    // Without a flown ship there is no distance to go by, so only touching a moby of a ship class
    // collects.
    if (!ship) {
        if (touched) sp_collect(ctx, row);
        return;
    }
    const hv::Vec3 d = hv::sub(hv::point(t[*ship].position), hv::point(t[row].position));
    const float dist = hv::length(d);
    // Returning here also keeps the distance at 4 or more for the pull below, which divides by it.
    if (touched || dist < kShipPickupCollect) {
        sp_collect(ctx, row);
        return;
    }
    if (dist < kShipPickupPull && t[row].always_active != 0) {
        // As d is dist long, the step comes to 0.8 / sqrt(dist): 0.2 units at a distance of 16,
        // and nearly 0.4 close to 4. The pull thus strengthens as the ship comes nearer.
        const float k = 0.8f / host::sqrt_f32(dist) / dist;
        MobyRecord& m = t[row];
        const hv::Vec3 p = hv::add(hv::point(m.position), hv::scale(d, k));
        m.position = {hv::word(p[0]), hv::word(p[1]), hv::word(p[2]), t[*ship].position.w};
    }
}

}  // namespace

void ship_pickup_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Has to precede the switch, whose states read the block by fixed offsets.
    pvar_extend(t, row, spp::kBlock);
    const float s = sp_template_scale(ctx, t[row].class_id);
    switch (t[row].state) {
        case 0:
            // Goes straight to the collectable state at full scale, passing over the link, the
            // delay and sp_show.
            if (at(t[row].pvars, spp::kShownAtStart) != 0) {
                t[row].state = 4;
                t[row].scale = hv::word(s);
            } else {
                sp_hide(t[row], s);
                t[row].state = 1;
            }
            break;
        case 1: t[row].state = sp_i32(t, row, spp::kLink) == -1 ? 3 : 2; break;
        case 2: {
            const int32_t link = sp_i32(t, row, spp::kLink);
            const int32_t want = sp_i32(t, row, spp::kLinkState);
            // This link is the row itself, not row + 1, so 0 names row 0 and a negative value
            // names none. A link outside the table, or a wanted state of -1, leaves nothing to
            // wait for.
            bool ready = link < 0 || static_cast<uint64_t>(link) >= t.size() || want == -1;
            if (!ready) {
                const uint8_t st = t[static_cast<uint64_t>(link)].state;
                // A removed moby counts as ready too, otherwise the pickup would go on waiting for
                // a state that moby may never reach.
                ready = st == want || moby_state::is_removed(st);
            }
            if (ready) t[row].state = 3;
            break;
        }
        case 3: {
            // A delay of -1 skips the countdown. Otherwise a count of 3 waits two ticks and shows
            // the pickup on the third, and a count of 1 or less shows it at once.
            if (sp_i32(t, row, spp::kDelay) != -1) {
                const int32_t c = sp_i32(t, row, spp::kCountdown);
                if (c >= 2) {
                    pvar_write_u32(t, row, spp::kCountdown, std::bit_cast<uint32_t>(c - 1));
                    break;
                }
                pvar_write_u32(t, row, spp::kCountdown, 0);
            }
            t[row].state = 4;
            sp_show(ctx, t[row], s);
            break;
        }
        case 4: sp_available(ctx, row, s); break;
        case 5: {
            MobyRecord& m = t[row];
            const float scale = hv::load(m.scale);
            // The spin grows with the scale already lost, so the pickup whirls faster as it
            // shrinks.
            m.rotation.z = hv::word(hv::load(m.rotation.z) + 2.0f * (s - scale));
            // Aims at a hundredth of the scale, which lies below the limit of a twentieth tested
            // next. With s = 1 and a start at full scale it goes 1, 0.703, 0.502 and passes that
            // limit on the ninth tick.
            const float next = scale + (0.01f * s - scale) * 0.3f;
            m.scale = hv::word(next);
            if (next < 0.05f * s) m.state = 6;
            break;
        }
        case 6:
            if (at(t[row].pvars, spp::kReturns) == 0) {
                despawn_moby(ctx, row);
                // Leaves before the bob and the clamp, which would otherwise work on a despawned
                // row.
                return;
            }
            sp_hide(t[row], s);
            // Reloaded from the delay, since state 3 has run the countdown to 0. Going back to
            // state 1 makes the pickup wait for its link again as well.
            pvar_write_u32(t, row, spp::kCountdown, pvar_read_u32(t, row, spp::kDelay));
            t[row].state = 1;
            break;
        default: break;
    }
    moby_bob_z(ctx, row, 0.7f, 0.020362176f, spp::kBobPhase, spp::kBobOffset);
    // Clamped once more, because the pull and the bob move the pickup after the clamp in
    // sp_available.
    sp_clamp(t[row]);
}

}  // namespace qz::game
