/*
 * Runs one tick of a tank that patrols a path, turns its turret to the hero and breathes flames
 * when he is in reach, with two tread mobys that copy its place and turn. The update finds the
 * treads, takes the strongest hit on the three bodies, then handles bumps, treads, burning flames
 * and lastly the state. Setup leads to patrol, patrol and flaming alternate, and destruction sets
 * the removal state. The steps share the tank's pvar block, which holds health, driving direction,
 * slow-down timer, tread rows and flame slots, so their order within the tick matters.
 */
#include "qz-game/src/moby_update/classes/units/rorive/flame_tank.hpp"

#include <array>
#include <numbers>
#include <optional>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/walk.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type02.hpp"

namespace qz::game {

namespace {

namespace ftc = creature_host;
namespace ftv = flame_tank_pvar;
namespace fts = flame_tank_state;

constexpr float kFlameTankHalfPi = 1.5707964f;
constexpr float kFlameTankPitch = 0.08726646f;  // 5 degrees

// No blast radius: the explosions hurt nothing.
constexpr ExplosionRecord kFlameTankBlast{0.0f, 0.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 20, 8, 20, 1, -1, 1};
// Each entry is one spawned piece, so a repeated class yields several: two of 1790 and three of
// 1791, eight pieces in all.
constexpr std::array<uint16_t, 8> kFlameTankWreckage = {1757, 1759, 1760, 1790, 1790, 1791, 1791, 1791};

// A tread's row when its word is set and names a row of the table.
std::optional<uint64_t> flame_tank_tread(const ServicesContext& ctx, uint64_t tank, uint64_t at) {
    // The word holds the row plus one, so zero can mean no tread: row 41 is stored as 42. The zero
    // test has to come first, as zero minus one would wrap to a huge unsigned value.
    const uint32_t w = pvar_read_u32(ctx.table, tank, at);
    if (w == 0 || w - 1u >= ctx.table.size()) return std::nullopt;
    return uint64_t{w - 1u};
}

// The moby's usable hit: its slot names an entry aimed at it with a hit bit
// of 0x210000; an entry aimed at it without one frees the slot.
std::optional<DamageRecord> flame_tank_slot_hit(ServicesContext& ctx, uint64_t m) {
    const DamageTable& table = ctx.game.damage_table;
    const uint8_t slot = ctx.table[m].damage_slot;
    if (slot == 255 || slot >= table.records.size()) return std::nullopt;
    const DamageRecord& r = table.records[slot];
    if (r.target != m) return std::nullopt;
    if ((wrapping_cast<uint32_t>(r.hit_kind) & 0x210000u) == 0) {
        ctx.table[m].damage_slot = 255;
        return std::nullopt;
    }
    return r;
}

// The hit of the tick over the tank and its treads: a tread's hit wins on an
// equal strength, tread B's over tread A's. The tank's own flames, hits from
// the hero's side classes and marked hits count as none.
DamageRecord flame_tank_choose_hit(ServicesContext& ctx, uint64_t tank, const std::array<std::optional<uint64_t>, 2>& treads) {
    std::optional<DamageRecord> chosen = flame_tank_slot_hit(ctx, tank);
    for (const std::optional<uint64_t>& tread : treads) {
        if (!tread) continue;
        const std::optional<DamageRecord> c = flame_tank_slot_hit(ctx, *tread);
        if (!c || c->source_kind == kNoHitKind) continue;
        // The negated comparison lets the later candidate win a tie. With strength 2 on the tank
        // and on both treads, tread A replaces the tank's hit and tread B then replaces tread A's.
        if (!chosen || !(ftc::f(c->strength) < ftc::f(chosen->strength))) chosen = c;
    }
    DamageRecord none{};
    none.source_kind = kNoHitKind;
    if (!chosen) return none;
    // The rejections below look at the winner alone; when it is refused, a weaker hit on another
    // body does not take its place.
    const DamageRecord& r = *chosen;
    // With bit 0 set, the source is treated as a table row, which matches how flame_tank_burn
    // fills in its template: kind 1 and the tank as source. That is what keeps the tank from being
    // hurt by its own flames. A row past the table passes as a valid hit.
    if ((r.source_kind & 1u) != 0) {
        if (r.source == tank) return none;
        if (r.source < ctx.table.size()) {
            const uint16_t c = ctx.table[r.source].class_id;
            if (c == 0 || c == 71) return none;
        }
    } else if ((r.marker & 1u) != 0) {
        return none;
    }
    return r;
}

void flame_tank_restart_anim(ServicesContext& ctx, uint64_t tank) {
    // A tank already in sequence 0 is left alone, so changing between patrol and flaming does not
    // start that sequence afresh.
    if (ctx.table[tank].anim.current_sequence != 0) moby_play_anim(ctx, tank, 0, 0, 3);
}

void flame_tank_remove(ServicesContext& ctx, uint64_t tank, const std::array<std::optional<uint64_t>, 2>& treads) {
    // The treads are mobys of their own and nothing else here despawns them, so they have to go
    // together with the tank.
    for (const std::optional<uint64_t>& tread : treads)
        if (tread) despawn_moby(ctx, *tread);
    despawn_moby(ctx, tank);
}

// Does not despawn the tank itself: the explosions and the wreckage still read its position and
// rotation. It sets the removal state, and since the update goes on to its later steps, tank and
// treads are removed within the same tick.
void flame_tank_destroy(ServicesContext& ctx, uint64_t tank) {
    MobyArray& t = ctx.table;
    push_moby_event(ctx, 3, 0, tank);
    moby_on_destroyed(ctx, tank, 0, -1);
    const ftc::Vec4 p = ftc::vec(t[tank].position);
    const float h = ftc::f(t[tank].rotation.z);
    const float back = flame_tank_wrap(h + std::numbers::pi_v<float>);
    // Three blasts: one 3 units above the centre, one 2 units ahead and one 2 units behind. With a
    // heading of zero the last two lie at x + 2 and x - 2.
    explode_at(ctx, kFlameTankBlast, tank, ftc::point(p[0], p[1], p[2] + 3.0f, p[3]), 0);
    explode_at(ctx, kFlameTankBlast, tank,
               ftc::point(p[0] + 2.0f * host::cos_f32(h), p[1] + 2.0f * host::sin_f32(h), p[2], p[3]), 0);
    explode_at(ctx, kFlameTankBlast, tank,
               ftc::point(p[0] + 2.0f * host::cos_f32(back), p[1] + 2.0f * host::sin_f32(back), p[2], p[3]), 0);
    t[tank].state = fts::kRemoval;
    for (const uint16_t c : kFlameTankWreckage) {
        Ps2Vec velocity{}, spin{};
        spawn_moby_spread(ctx, tank, c, t[tank].position, t[tank].rotation, 0, 0, velocity, spin, {});
    }
}

// The hit intake; true when it destroyed the tank.
bool flame_tank_take_hit(ServicesContext& ctx, uint64_t tank, const std::array<std::optional<uint64_t>, 2>& treads) {
    MobyArray& t = ctx.table;
    const DamageRecord hit = flame_tank_choose_hit(ctx, tank, treads);
    HitReaction r;
    // Called on each tick, also when the chosen hit is the empty one, so the reaction block is
    // kept up to date without a hit.
    creature_hit_react(r, ctx, tank, hit, ftv::kHitBlock, 0, 4);
    // Response 1 leaves the health untouched. The state test keeps a tank that is already due for
    // removal from being destroyed twice.
    if (r.response == 1 || t[tank].state == fts::kRemoval) return false;
    const float damage = ftc::f(r.damage);
    const float health = ftc::pvar_f32(t, tank, ftv::kHealth) - damage;
    ftc::set_pvar_f32(t, tank, ftv::kHealth, health);
    // Setup gives 6 health, so a damage of 2 leaves 4 and starts the flash. A reaction that gets
    // this far with a damage of zero or less destroys the tank outright, whatever health is left.
    if (damage <= 0.0f || health <= 0.0f) {
        flame_tank_destroy(ctx, tank);
        return true;
    }
    push_moby_event(ctx, 2, 0, tank);
    pvar_write_u8(t, tank, ftv::kFlashRed, 200);
    creature_flash_start(ctx, tank, ftv::kFlash);
    return false;
}

void flame_tank_bump(ServicesContext& ctx, uint64_t tank) {
    MobyArray& t = ctx.table;
    // A bump that arrives while the slow-down still runs is not dropped: its word stays set and is
    // handled on the first tick that finds the timer at zero.
    if (pvar_read_u32(t, tank, ftv::kBump) == 0 || pvar_read_u32(t, tank, ftv::kSlowDown) != 0) return;
    pvar_write_u32(t, tank, ftv::kSlowDown, wrapping_cast<uint32_t>(ftc::scaled_frames(ctx, 240)));
    pvar_write_u32(t, tank, ftv::kBump, 0);
    const ftc::Vec4 p = ftc::vec(t[tank].position), h = ftc::vec(ctx.hero.position);
    const float toward = creature_angle_of(h[0] - p[0], h[1] - p[1]);
    float e = ftc::abs_f(ftc::f(t[tank].rotation.z) - toward);
    // Brings the difference of two headings into the range from zero to half a turn. A heading of
    // 3.0 against a direction of -3.0 differs by 6.0, which becomes about 0.28, so the hero counts
    // as being in front.
    if (!(e <= std::numbers::pi_v<float>)) e = 2.0f * std::numbers::pi_v<float> - e;
    // With the hero more than 90 degrees off the heading, the tank changes its driving direction;
    // a closer angle keeps it. The byte is signed: 1 becomes -1, stored as 255.
    if (e > kFlameTankHalfPi) {
        const auto d = static_cast<int8_t>(ftc::pvar_u8(t, tank, ftv::kDirection));
        pvar_write_u8(t, tank, ftv::kDirection, wrapping_cast<uint8_t>(static_cast<int8_t>(-d)));
    }
}

// Runs right after the bump handling, so a bump shortens the range on the tick it is taken. The
// treads are placed before the state step, so a move made there reaches them through this function
// one tick later.
void flame_tank_treads(ServicesContext& ctx, uint64_t tank, const std::array<std::optional<uint64_t>, 2>& treads) {
    MobyArray& t = ctx.table;
    uint32_t slow = pvar_read_u32(t, tank, ftv::kSlowDown);
    if (slow != 0) {
        slow = std::max(slow, 1u) - 1u;
        pvar_write_u32(t, tank, ftv::kSlowDown, slow);
    }
    // While the slow-down lasts the range is 14, otherwise 20. It is written anew on each call, so
    // a value set elsewhere does not last.
    ftc::set_pvar_f32(t, tank, ftv::kRange, slow != 0 ? 14.0f : 20.0f);
    const ftc::Vec4 v = ftc::pvar_vec(t, tank, ftv::kVelocity);
    // Playback speed is the length of the velocity divided by 1/24, with the turn added for tread
    // A and taken off for tread B. A step of 1/30 gives 0.8; a turn speed of 0.02 gives 0.6, so
    // the treads play at 1.4 and 0.2.
    const float s = host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) / 0.041666668f;
    const float w = 30.0f * ftc::pvar_f32(t, tank, ftv::kTurnSpeed);
    for (size_t k = 0; k < treads.size(); ++k) {
        if (!treads[k]) continue;
        MobyRecord& m = t[*treads[k]];
        m.anim.speed = ftc::w(k == 0 ? s + w : s - w);
        m.rotation = t[tank].rotation;
        m.position = t[tank].position;
    }
    creature_flash_tick(ctx, tank, ftv::kFlash);
}

// Gathers the flames that still burn and tests a small sphere at each one. It runs whatever state
// the tank is in, also on the tick of its destruction, so flames already in the air keep hurting
// after the tank has stopped emitting.
void flame_tank_burn(ServicesContext& ctx, uint64_t tank) {
    MobyArray& t = ctx.table;
    std::vector<Ps2Vec> burning;
    for (uint64_t k = 0; k < ftv::kFlameSlots; ++k) {
        const uint64_t at = ftv::kFlames + 4 * k;
        const uint32_t n = pvar_read_u32(t, tank, at);
        if (n == 0) continue;
        const ParticleSystem* ps = ctx.particles;
        // Slot words hold a particle index plus one, with zero for an empty slot. The bounds test
        // must precede the two reads of the particle; a flame that fails one of these tests, or a
        // missing particle system, frees the slot below.
        if (ps != nullptr && n - 1u < ps->particles.size() && particle_slot_live(*ps, n - 1u) &&
            particle_type02_phase2_left(ps->particles[n - 1u]) != 0) {
            burning.push_back(ps->particles[n - 1u].vec4_at(16));
            continue;
        }
        pvar_write_u32(t, tank, at, 0);
    }
    // Placed after the loop so that spent slots are freed even when no hit is tested.
    if (ctx.hero.item_mode == 6 || burning.empty()) return;
    const ftc::Vec4 p = ftc::vec(t[tank].position), h = ftc::vec(ctx.hero.position);
    const float dx = h[0] - p[0], dy = h[1] - p[1];
    const float l = host::sqrt_f32(dx * dx + dy * dy);
    HitTemplate flame;
    flame.source_kind = 1;
    flame.source = tank;
    // The push points from the tank to the hero, not from the single flame, and is shared by the
    // whole batch. Its flat part has length 1.5: an offset of 3 and 4 has length 5 and gives 0.9
    // and 1.2. A hero exactly at the tank's place would divide by zero, so the flat part is then
    // zero.
    flame.direction = ftc::point(l == 0.0f ? 0.0f : dx * 1.5f / l, l == 0.0f ? 0.0f : dy * 1.5f / l, 1.0f, 5627.9248f);
    flame.hit_kind = 1;
    flame.strength = ftc::w(1.0f);
    flame.direction_present = 1;
    flame.hit_value = static_cast<int16_t>(kFlameTankClass);
    flame.byte_a = 0;
    flame.byte_b = 1;
    for (const Ps2Vec& at : burning) collision_query_ctx(ctx, ftc::w(0.75f), at, 0, 1, tank, flame);
}

void flame_tank_setup(ServicesContext& ctx, uint64_t tank) {
    MobyArray& t = ctx.table;
    for (const auto& [at, cls] : {std::pair{ftv::kTreadA, kFlameTankTreadAClass}, std::pair{ftv::kTreadB, kFlameTankTreadBClass}}) {
        // A tread word that is already set is respected and nothing is spawned for it. If a spawn
        // fails, the word stays zero and the tank runs without that tread, because setup is not
        // entered again.
        if (pvar_read_u32(t, tank, at) != 0) continue;
        const SlotSpawn s = spawn_moby(ctx, cls);
        if (!s.taken) continue;
        pvar_write_u32(t, tank, at, narrow<uint32_t>(s.slot + 1));
        MobyRecord& m = t[s.slot];
        m.activation_distance = 64;
        m.always_active = 1;
        m.spawn_mark = 64;
        if (ctx.hero_found) {
            m.render_word = t[ctx.hero_slot].render_word;
            m.colour = t[ctx.hero_slot].colour;
        }
        m.flags = 0x4000;
        m.position = t[tank].position;
        m.kept_in_grid = 0;
        // The grid is refreshed after the position is set, so the tread is entered where the tank
        // stands.
        moby_refresh_grid(ctx.game, t, ctx.classes, s.slot);
    }
    joint_manip_install(ctx, tank, 0, tank, ftv::kTurretManip);
    joint_manip_install(ctx, tank, 1, tank, ftv::kGunManip);
    t[tank].flags |= 0x1000u;
    if (ctx.hero_found) {
        t[tank].render_word = t[ctx.hero_slot].render_word;
        t[tank].colour = t[ctx.hero_slot].colour;
    }
    pvar_init_motion_params(t[tank].pvars, ftv::kMotion);
    pvar_write_u32(t, tank, 0x70, 909);
    ftc::set_pvar_f32(t, tank, 0x74, 1.0f);
    ftc::set_pvar_f32(t, tank, 0x78, 4.0f);
    ftc::set_pvar_f32(t, tank, 0x7c, 2.0f);
    for (uint64_t at : {0x80u, 0x84u, 0x88u}) ftc::set_pvar_f32(t, tank, at, 0.0f);
    ftc::set_pvar_f32(t, tank, 0x8c, 0.3f);
    ftc::set_pvar_f32(t, tank, 0x90, 0.3f);
    ftc::set_pvar_f32(t, tank, 0x98, 1.57f);
    ftc::set_pvar_f32(t, tank, 0x9c, 0.1f);
    ftc::set_pvar_f32(t, tank, 0xac, 0.01f);
    ftc::set_pvar_f32(t, tank, 0xb0, 0.3f);
    ftc::set_pvar_f32(t, tank, 0xb4, 0.1f);
    // Point 0 is where the tank is placed just below, so the path is taken up from point 1.
    pvar_write_u32(t, tank, ftv::kPoint, 1);
    const int32_t path = ftc::pvar_i32(t, tank, ftv::kPath);
    // A negative or unknown path, or one without points, leaves the tank where the level put it.
    if (path >= 0 && static_cast<uint64_t>(path) < ctx.game.path_table.size()) {
        const PathPoints& points = qz::at(ctx.game.path_table, static_cast<size_t>(path));
        if (!points.empty()) t[tank].position = points.front();
    }
    t[tank].state = fts::kPatrol;
    if (t[tank].anim.current_sequence != 0) moby_play_anim(ctx, tank, 0, 0, 0);
    ftc::set_pvar_f32(t, tank, 0x94, 0.033333335f);
    ftc::set_pvar_vec(t, tank, ftv::kVelocity, {0.0f, 0.0f, 0.0f, 0.0f});
    // The value 1 is the resting value; the update removes the tank and its treads when it finds 2
    // here.
    pvar_write_u8(t, tank, ftv::kRemove, 1);
    pvar_write_u8(t, tank, 0x29, 0);
    pvar_write_u16(t, tank, 0x24, 6);
    pvar_write_u8(t, tank, 0x28, 3);
    ftc::set_pvar_f32(t, tank, ftv::kHealth, 6.0f);
    pvar_write_u8(t, tank, 0x3e, static_cast<uint8_t>(ftc::pvar_u8(t, tank, 0x3e) | 2u));
    pvar_write_u32(t, tank, 0x180, wrapping_cast<uint32_t>(ftc::scaled_frames(ctx, 60)));
    ftc::set_pvar_f32(t, tank, ftv::kPitch, 0.0f);
    // The turret starts in line with the hull and with no pitch, so the first aiming step begins
    // from the tank's own heading.
    pvar_write_f32(t, tank, ftv::kYaw, t[tank].rotation.z);
    pvar_write_u8(t, tank, 0x58, 14);
    pvar_write_u8(t, tank, 0x5a, 13);
}

float flame_tank_yaw_to_hero(const ServicesContext& ctx, uint64_t tank) {
    const ftc::Vec4 p = ftc::vec(ctx.table[tank].position), h = ftc::vec(ctx.hero.position);
    return creature_angle_of(h[0] - p[0], h[1] - p[1]);
}

void flame_tank_state_step(ServicesContext& ctx, uint64_t tank, const std::array<std::optional<uint64_t>, 2>& treads) {
    MobyArray& t = ctx.table;
    switch (t[tank].state) {
    case fts::kSetup:
        flame_tank_setup(ctx, tank);
        return;
    case fts::kPatrol: {
        flame_tank_follow_path(ctx, tank);
        // Tested after the path step, so the new position counts. The tank starts to emit on the
        // next tick, as the emission belongs to the flaming case.
        if (flame_tank_hero_in_reach(ctx, tank, false)) {
            flame_tank_restart_anim(ctx, tank);
            t[tank].state = fts::kFlaming;
        }
        const ftc::Vec4 p = ftc::vec(t[tank].position), h = ftc::vec(ctx.hero.position);
        const float dx = h[0] - p[0], dy = h[1] - p[1];
        // Flat distance; height plays no part. A hero 12 and 9 units away is at 15 and is tracked,
        // while from 16 on the turret swings back to the hull's heading with zero pitch.
        if (host::sqrt_f32(dx * dx + dy * dy) < 16.0f)
            flame_tank_aim_turret(ctx, tank, flame_tank_yaw_to_hero(ctx, tank), kFlameTankPitch);
        else
            flame_tank_aim_turret(ctx, tank, ftc::f(t[tank].rotation.z), 0.0f);
        return;
    }
    case fts::kFlaming:
        flame_tank_follow_path(ctx, tank);
        // Emission comes before the reach test, so the tick on which the hero gets away still
        // emits before the tank goes back to patrol.
        flame_tank_emit_flames(ctx, tank);
        if (!flame_tank_hero_in_reach(ctx, tank, true)) {
            flame_tank_restart_anim(ctx, tank);
            t[tank].state = fts::kPatrol;
        }
        flame_tank_aim_turret(ctx, tank, flame_tank_yaw_to_hero(ctx, tank), kFlameTankPitch);
        return;
    case fts::kRemoval:
        flame_tank_remove(ctx, tank, treads);
        return;
    default:
        return;
    }
}

}  // namespace

void rorive_flame_tank_update(ServicesContext& ctx, uint64_t tank) {
    MobyArray& t = ctx.table;
    if (t[tank].pvars.size() < kFlameTankBlock) return;
    // Looked up once, before any step runs. Treads spawned by setup later in this tick are
    // therefore moved and tested for hits from the next tick on.
    const std::array<std::optional<uint64_t>, 2> treads{flame_tank_tread(ctx, tank, ftv::kTreadA),
                                                        flame_tank_tread(ctx, tank, ftv::kTreadB)};
    if (!flame_tank_take_hit(ctx, tank, treads)) {
        // A hit that has been taken, or refused, is cleared from the three bodies so that the next
        // tick does not count it again. A destroyed tank skips this along with its bump and tread
        // steps.
        t[tank].damage_slot = 255;
        for (const std::optional<uint64_t>& tread : treads)
            if (tread) t[*tread].damage_slot = 255;
        flame_tank_bump(ctx, tank);
        flame_tank_treads(ctx, tank, treads);
    }
    flame_tank_burn(ctx, tank);
    // The return is needed because the row no longer belongs to the tank after the removal, and
    // the state step would work on it.
    if (ftc::pvar_u8(t, tank, ftv::kRemove) == 2) {
        flame_tank_remove(ctx, tank, treads);
        return;
    }
    if (t[tank].always_active != 0 && creature_distance_to_view(ctx, tank) < 27.0f) {
        moby_ground_band(ctx, tank);
        t[tank].shadow_byte = 21;
    }
    // Kept last so that a removal state set by the hit intake above is carried out in this same
    // tick.
    flame_tank_state_step(ctx, tank, treads);
}

}  // namespace qz::game
