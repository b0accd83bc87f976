/*
 * Reduces the damage records aimed at the tank and its parts to a single health loss per tick and
 * moves the tank through its two destruction stages. The intake picks one record, runs it through
 * the shared hit reaction and subtracts the resulting damage from the health in the tank's block.
 * At zero health the state byte decides the outcome: a tank becomes a wreck, a wreck is despawned.
 * The smoke is a separate path, driven by the animation frame, that the caller runs after the
 * driving.
 */
#include "qz-game/src/moby_update/classes/units/zurorad/tank_combat.hpp"

#include <array>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/fx/colour_flash.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/story/story_flags.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace tch = creature_host;
namespace thp = tank_hit_pv;

// Both stages' explosion: no blast, no hit value, 20 debris particles.
constexpr ExplosionRecord kTankWreckBlast{0.0f, 0.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 20, 8, 20, 0, -1, 1};
constexpr std::array<uint16_t, 5> kTankWreckPieces = {1728, 1729, 1730, 1731, 1732};
// Each entry spawns one piece, so a repeated class gives several: two of 1790 and three of 1791.
constexpr std::array<uint16_t, 5> kTankLastPieces = {1790, 1790, 1791, 1791, 1791};

// The hit handed on: the chosen record with its kind replaced, and the
// class it counts as coming from (none: not from a moby).
struct TankHit {
    DamageRecord record;
    std::optional<uint16_t> from;
};

// The moby's entry when it names the moby and shares a flag with the mask;
// an entry of the moby without one is let go.
std::optional<DamageRecord> tank_candidate(ServicesContext& ctx, uint64_t m, uint32_t mask) {
    const DamageTable& table = ctx.game.damage_table;
    const uint8_t slot = ctx.table[m].damage_slot;
    // A slot past the records, or a record aimed at another moby, gives no candidate and leaves
    // the slot byte as it is.
    if (slot >= table.records.size() || table.records[slot].target != m) return std::nullopt;
    const DamageRecord& r = table.records[slot];
    if ((wrapping_cast<uint32_t>(r.hit_kind) & mask) == 0) {
        // Only the moby's link to the record is cut; the record itself stays in the table.
        ctx.table[m].damage_slot = 255;
        return std::nullopt;
    }
    // Returned as a copy, so the caller can rewrite the source kind without changing the shared
    // table.
    return r;
}

// All three mobys are examined before one hit is chosen, so a part's unusable entry is let go even
// when the tank's own hit wins. The masks differ: a kind with only bit 0x100000 counts on the tank
// but not on a part.
TankHit tank_choose_hit(ServicesContext& ctx, uint64_t moby) {
    std::array<std::optional<DamageRecord>, 3> candidates{tank_candidate(ctx, moby, 0x330000u)};
    size_t n = 1;
    for (uint64_t at : {tank_pv::kPartA, tank_pv::kPartB})
        if (const std::optional<uint64_t> p = tank_part(ctx, moby, at)) candidates[n++] = tank_candidate(ctx, *p, 0x210000u);
    std::optional<DamageRecord> chosen;
    for (const std::optional<DamageRecord>& c : candidates) {
        if (!c || c->source_kind == kNoHitKind) continue;
        // Ties go to the later candidate: strengths 2 on the tank, 2 on part A and 1 on part B
        // choose part A's record.
        if (!chosen || tch::f(c->strength) >= tch::f(chosen->strength)) chosen = c;
    }
    TankHit hit;
    if (!chosen) {
        hit.record.source_kind = kNoHitKind;
        return hit;
    }
    hit.record = *chosen;
    DamageRecord& r = hit.record;
    if (r.source_kind == 1) {
        if (r.source < ctx.table.size()) {
            const uint16_t c = ctx.table[r.source].class_id;
            hit.from = c;
            // These two classes lose their hit kind, but the class stays in the result for the
            // later checks on where the hit came from.
            if (c == 425 || c == 71) r.source_kind = kNoHitKind;
        } else {
            // A source past the table names no moby: the hit is one of no
            // attacker, never a read of a moby that is not there.
            r.source_kind = 0;
        }
    } else {
        // A source that is not a moby keeps only the marker's low bit: set, it becomes no hit kind
        // and counts as class 71; clear, it becomes kind 0 with no class.
        const bool marked = (r.marker & 1u) != 0;
        r.source_kind = marked ? kNoHitKind : 0;
        if (marked) hit.from = 71;
    }
    return hit;
}

void tank_spawn_pieces(ServicesContext& ctx, uint64_t moby, const std::array<uint16_t, 5>& classes) {
    for (const uint16_t c : classes) {
        Ps2Vec velocity{}, spin{};
        spawn_moby_spread(ctx, moby, c, ctx.table[moby].position, ctx.table[moby].rotation, 0, 0, velocity, spin, {});
    }
}

Ps2Vec tank_blast_point(const MobyRecord& m, float rise) {
    const tch::Vec4 p = tch::vec(m.position);
    return tch::point(p[0], p[1], p[2] + rise, p[3]);
}

// The first zero health: the wreck.
void tank_become_wreck(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const Ps2Vec at = tank_blast_point(t[moby], 3.0f);
    pvar_write_u8(t, moby, thp::kFlashValue, 250);
    // Clears the four words at offsets 288 to 303 of the block, ahead of the refresh so that it
    // works on the cleared values.
    for (uint64_t k = 0; k < 4; ++k) pvar_write_u32(t, moby, tank_pv::kTurretManip + 32 + 4 * k, 0);
    joint_manip_refresh(ctx, moby, moby, tank_pv::kTurretManip);
    explode_at(ctx, kTankWreckBlast, moby, at, 0);
    tank_spawn_pieces(ctx, moby, kTankWreckPieces);
    if (t[moby].anim.current_sequence != 1) moby_play_anim(ctx, moby, 1, 0, tch::scaled_frames(ctx, 3));
    t[moby].state = tank_state::kWreck;
    // Must go with the state change above: a wreck left at zero health would fall to the next hit
    // that gets through, however weak.
    tch::set_pvar_f32(t, moby, tank_pv::kHealth, kTankWreckHealth);
    // Drops only the bit of value 2; the byte's other bits are kept.
    pvar_write_u8(t, moby, thp::kShown, static_cast<uint8_t>(tch::pvar_u8(t, moby, thp::kShown) & ~2u));
    creature_flash_start(ctx, moby, tank_pv::kFlash);
}

// The second zero health: the story word, the last explosion, the pieces,
// the tank and its parts gone.
void tank_destroy(ServicesContext& ctx, uint64_t moby, const TankHit& hit) {
    MobyArray& t = ctx.table;
    const int32_t n = tch::pvar_i32(t, moby, thp::kNumber);
    // A hit without a class compares unequal to 1633, so it never writes a story word. The lower
    // bound on n keeps the base word itself untouched.
    if (ctx.game.current_level == 8 && hit.from == 1633 && n >= 1 && n <= 4) {
        auto& words = ctx.game.console_globals;
        words[kTankStoryWords + 4 * static_cast<uint32_t>(n)] = 1;
        // Flag 13 depends on the words of tanks 1 and 2 alone; those of tanks 3 and 4 are written
        // but not consulted.
        if (ps2_global_read(words, kTankStoryWords + 4) != 0 && ps2_global_read(words, kTankStoryWords + 8) != 0)
            story_flag_raise(ctx, 13);
    }
    const Ps2Vec at = tank_blast_point(t[moby], 1.0f);
    moby_on_destroyed(ctx, moby, 0, -1);
    push_moby_event(ctx, 2, 0, moby);
    explode_at(ctx, kTankWreckBlast, moby, at, 0);
    tank_spawn_pieces(ctx, moby, kTankLastPieces);
    // The part slots live in the tank's block, so the parts go before the tank itself.
    for (uint64_t at_part : {tank_pv::kPartA, tank_pv::kPartB})
        if (const std::optional<uint64_t> p = tank_part(ctx, moby, at_part)) despawn_moby(ctx, *p);
    despawn_moby(ctx, moby);
}

Ps2Float tank_smoke_rand(ServicesContext& ctx, float a, float b) { return ps2_rand_float(ctx.seed, tch::w(a), tch::w(b)); }

// A smoke time: the frames scaled by the frame time, truncated, saturating.
int32_t tank_smoke_frames(const ServicesContext& ctx, Ps2Float frames) {
    return ps2_float_to_int(formats::ps2_mul(frames, ctx.game.frame_time_factor));
}

}  // namespace

void zurorad_tank_smoke(ServicesContext& ctx, uint64_t moby, uint32_t joint) {
    const HostVec4 p = moby_joint_world(ctx, moby, joint);
    const tch::Vec4 d = tch::vec(moby_class_joint_pose(ctx, moby, joint, nullptr)[2]);
    const tch::Vec4 m = tch::pvar_vec(ctx.table, moby, tank_pv::kMovement);
    const float length = host::sqrt_f32(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // The first four particles are slow with a narrow spread, the other six faster with a wider
    // one.
    for (int k = 0; k < 10; ++k) {
        const float a = tch::f(ps2_rand_angle(ctx.seed));
        // The values are dropped, but the draws advance the shared seed; removing them would shift
        // every later random result.
        for (int unused = 0; unused < 3; ++unused) tank_smoke_rand(ctx, -0.05f, 0.05f);
        const bool early = k < 4;
        const float speed = tch::f(early ? tank_smoke_rand(ctx, 0.0f, 1.5f) : tank_smoke_rand(ctx, 1.5f, 1.8000001f));
        const float r1 = tch::f(tank_smoke_rand(ctx, 0.0f, early ? 0.25f : 1.0f));
        const float r2 = tch::f(tank_smoke_rand(ctx, 0.0f, early ? 0.25f : 1.0f));
        const Ps2Float c1 = tank_smoke_rand(ctx, 15.0f, 18.0f), c2 = tank_smoke_rand(ctx, 15.0f, 18.0f);
        const Ps2Float c3 = tank_smoke_rand(ctx, 30.0f, 45.0f);
        // Speed is per second, so it is divided by 60 for a tick and by the axis length to
        // normalise the direction: speed 1.5 on a unit axis gives 0.025. A zero axis leaves just
        // the tank's movement.
        const float along = length == 0.0f ? 0.0f : speed / 60.0f / length;
        Type02Params r;
        r.position = tch::point(p[0], p[1], p[2], p[3]);
        r.velocity = {tch::w(d[0] * along + m[0]), tch::w(d[1] * along + m[1]), tch::w(d[2] * along + m[2])};
        r.start_size = tch::w(0.1f);
        r.end_velocity = {tch::w(host::cos_f32(a) * r1 / 60.0f + m[0] / 2.0f),
                          tch::w(host::sin_f32(a) * r2 / 60.0f + m[1] / 2.0f), tch::w(0.00833333f)};
        r.end_size = tch::w(0.2f);
        r.start_colour = 0x20405048u;
        r.end_colour = 0x20607068u;
        r.time_a = tank_smoke_frames(ctx, c1);
        r.time_b = tank_smoke_frames(ctx, c2);
        r.time_c = tank_smoke_frames(ctx, c3);
        r.options = -1;
        spawn_particle_type02(ctx, r);
    }
}

void zurorad_tank_wreck_smoke(ServicesContext& ctx, uint64_t moby) {
    const formats::MobyBindPose* cls = ctx.classes.class_data(kTankClass);
    if (cls == nullptr) return;
    const float frame = anim_frame_of(*cls, ctx.table[moby].anim);
    // Both ends are included: for 59, frames 59.0 and 60.0 pass and 60.2 does not. Each tick
    // inside a window emits a puff.
    const auto within = [frame](float lo) { return frame >= lo && frame <= lo + 1.0f; };
    if (within(59.0f) || within(119.0f)) zurorad_tank_smoke(ctx, moby, 4);
    if (within(29.0f) || within(89.0f)) zurorad_tank_smoke(ctx, moby, 5);
}

bool zurorad_tank_hits(ServicesContext& ctx, uint64_t moby) {
    MobyArray& t = ctx.table;
    const TankHit hit = tank_choose_hit(ctx, moby);
    HitReaction r;
    creature_hit_react(r, ctx, moby, hit.record, tank_pv::kHealth, 0, 4);
    // The start state discards the damage, though the records were already filtered and the
    // reaction has run.
    if (r.response == 1 || t[moby].state == tank_state::kStart) return false;
    const float damage = tch::f(r.damage);
    const float health = tch::pvar_f32(t, moby, tank_pv::kHealth) - damage;
    tch::set_pvar_f32(t, moby, tank_pv::kHealth, health);
    if (damage != 0.0f) push_moby_event(ctx, 4, 0, moby);
    if (health > 0.0f) {
        // Damage of 6 or more keeps this flash, 4 up to 6 gives 200, less than 4 gives 120. For
        // example, health 9 with damage 5 leaves 4, flash 200 and a recovery of 30 frames before
        // scaling.
        uint8_t flash = 230;
        int32_t recovery = 30;
        if (damage < 4.0f) {
            flash = 120;
            if (hit.from == 176 || hit.from == 177) recovery = 60;
        } else if (damage < 6.0f) {
            flash = 200;
        }
        pvar_write_u8(t, moby, thp::kFlashValue, flash);
        pvar_write_u16(t, moby, thp::kRecovery, wrapping_cast<uint16_t>(tch::scaled_frames(ctx, recovery)));
        if (t[moby].state == 12 && t[moby].anim.current_sequence != 1) moby_play_anim(ctx, moby, 1, 0, 0);
        creature_flash_start(ctx, moby, tank_pv::kFlash);
        return false;
    }
    // Excess damage is not carried over: health 2 hit for 10 still becomes a wreck with its full
    // fresh health.
    if (t[moby].state != tank_state::kWreck) {
        tank_become_wreck(ctx, moby);
        return false;
    }
    tank_destroy(ctx, moby, hit);
    // The moby is despawned by now, so the caller must not go on with its tick.
    return true;
}

}  // namespace qz::game
