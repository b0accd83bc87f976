// The level-15 shock pool's states, switches and sounds (see shock_pool.hpp).
#include "qz-game/src/moby_update/classes/units/rarovi/shock_pool.hpp"

#include <array>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/fx/lightning_beam.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace spool_p = shock_pool_pvar;
namespace spool_h = creature_host;

// Drives the pool from one entry point that checks the hero's presence, runs the step for the
// current state and then sets the hero's water height. State 0 sets up, 1 throws bolts, 2 rests
// and 3 is switched off. The hum step does more than sound: it also counts the timer, arms a
// rested pool again and polls the switches, so the active step ends with it. The timer word is
// shared, counting the pulse cycle in states 1 and 2 and the remaining off time in state 3.
constexpr uint32_t kShockPoolNoVoice = 0xFFFFFFFFu;
constexpr std::array<uint64_t, 4> kShockPoolSwitchAt = {0, 4, 8, 12};
constexpr std::array<uint64_t, 3> kShockPoolLightAt = {116, 120, 124};
constexpr std::array<uint64_t, 4> kShockPoolWaterAt = {96, 100, 104, 108};

int32_t spool_i32(const MobyArray& t, uint64_t row, uint64_t at) { return spool_h::pvar_i32(t, row, at); }
void spool_set_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, wrapping_cast<uint32_t>(v));
}

// The moby a link word names: none for a negative index or one past the table.
std::optional<uint64_t> spool_link(const MobyArray& t, uint64_t row, uint64_t at) {
    // Tested for a negative value before the cast, since -1 would otherwise become a huge index.
    const int32_t v = spool_i32(t, row, at);
    if (v < 0 || static_cast<uint64_t>(v) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(v);
}

std::array<float, 3> spool_hero(const ServicesContext& ctx) {
    const Ps2Vec& p = ctx.hero.position;
    return {p.x.to_host(), p.y.to_host(), p.z.to_host()};
}

// The word at this offset is the index of a level cuboid, not a moby link, and just the hero's
// position point is tested against it.
bool spool_hero_in(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return point_in_level_cuboid(ctx, spool_i32(ctx.table, row, at), spool_hero(ctx));
}

// Kind 17 (under water), 18 (swimming), or one of the hurt-in-water states.
bool spool_hero_in_water(const HeroRecord& h) {
    if (h.state_kind == 17 || h.state_kind == 18) return true;
    return h.state == 106 || h.state == 117 || h.state == 118 || h.state == 130;
}

// The hero in the water, or hanging from a ledge over a plain surface at or
// above his feet.
bool spool_exposed(ServicesContext& ctx) {
    const HeroRecord& h = ctx.hero;
    if (spool_hero_in_water(h)) return true;
    if (h.state != 24 && h.state != 25) return false;
    const float x = h.position.x.to_host(), y = h.position.y.to_host(), z = h.position.z.to_host();
    // The segment runs from 2.5 units above the feet almost down to height 0. With the hero at z
    // 10 it starts at 12.5, and only a hit between 10 and 12.5 exposes him.
    const Ps2Vec from = spool_h::point(x, y, (2.0f + z) + 0.5f);
    const Ps2Vec to = spool_h::point(x, y, 0.01f);
    const CollisionResult hit = collision_segment_query(ctx, from, to, 2, 0, 0);
    if (hit.kind == kHitNone) return false;
    // The top bit or any of the low five bits rules the surface out: a word of 0x20 passes, 0x03
    // does not.
    if ((hit.surface_word & 0x8000001Fu) != 0) return false;
    return hit.point.z.to_host() >= z;
}

float spool_gap(const std::array<float, 3>& p, const Ps2Vec& q) {
    return spool_h::gap3(p, std::array<float, 3>{q.x.to_host(), q.y.to_host(), q.z.to_host()});
}

// A voice word stopped when it still plays for moby `owner`, then none.
void spool_stop_voice(ServicesContext& ctx, uint64_t row, uint64_t at, uint32_t owner) {
    const int32_t voice = spool_i32(ctx.table, row, at);
    if (voice != -1 && ctx.sound != nullptr) {
        const uint32_t v = wrapping_cast<uint32_t>(voice);
        if (ctx.sound->voice_owned(v, owner)) ctx.sound->release_voice(v, owner);
    }
    pvar_write_u32(ctx.table, row, at, kShockPoolNoVoice);
}

int32_t spool_sound(ServicesContext& ctx, int32_t sound, int32_t mode, uint64_t moby) {
    return push_moby_event_ex(ctx, sound, mode, moby, kShockPoolClass);
}

// A slot outside 0 to 7 is forgotten without touching the table. At -1 nothing happens, so the off
// and absent paths can call this every tick.
void spool_release_light(ServicesContext& ctx, uint64_t row) {
    const int32_t slot = spool_i32(ctx.table, row, spool_p::kLightSlot);
    if (slot == -1) return;
    if (slot >= 0 && slot < 8) at(ctx.game.light_slots.slots, static_cast<size_t>(slot)).state = 0;
    spool_set_i32(ctx.table, row, spool_p::kLightSlot, -1);
}

void spool_grey_lights(MobyArray& t, uint64_t row) {
    for (uint64_t at_light : kShockPoolLightAt) {
        // The fourth colour byte is carried over; only the first three are set to grey.
        if (const auto light = spool_link(t, row, at_light)) t[*light].colour = {64, 64, 64, t[*light].colour[3]};
    }
}

// The switched-off time in ticks: (seconds x 60) times the frame factor.
int32_t spool_off_ticks(const ServicesContext& ctx, uint64_t row) {
    const float frames = spool_h::flushed(spool_h::pvar_f32(ctx.table, row, spool_p::kOffSeconds) * 60.0f);
    return formats::ps2_float_to_int(formats::ps2_mul(Ps2Float::from_host(frames), ctx.game.frame_time_factor));
}

void spool_queue_hook(ServicesContext& ctx, uint64_t row, uint32_t address) {
    const std::optional<uint16_t> record = unit_record_at(kShockPoolLevel, address);
    if (!record) return;
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kFrameHook, row));
}

// The switches must be released as well as the pool armed: the hum step turns the pool off again
// for any switch still in state 2. Pads are reset here without forgetting their ids.
void spool_reset(ServicesContext& ctx, uint64_t row) {
    shock_pool_reset_links(ctx.table, ctx.game, row, false);
    shock_pool_arm(ctx.table, ctx.game, row);
}

// The hero's water height is the surface of the water cuboid he is in.
void spool_water_step(ServicesContext& ctx, uint64_t row) {
    for (uint64_t at_water : kShockPoolWaterAt) {
        // There is no early exit, so when water cuboids overlap the last match sets the height.
        if (!spool_hero_in(ctx, row, at_water) || !spool_hero_in_water(ctx.hero)) continue;
        const formats::LevelShape* box = formats::level_shape(ctx.game.shared_level_record->shapes,
                                                              formats::ShapeKind::Cuboid,
                                                              spool_i32(ctx.table, row, at_water));
        if (box == nullptr) continue;
        hero_snapshot_refresh(ctx).water_height = Ps2Float::from_host(formats::shape_float(*box, 56));
    }
}

// One tick of the live pool: count the pulse down, flicker the lights, throw one kind of bolt,
// then hand over to the hum step.
void spool_active(ServicesContext& ctx, uint64_t row, ShockPoolBolts& bolts) {
    MobyArray& t = ctx.table;
    const bool exposed = spool_exposed(ctx);
    const uint16_t period = pvar_read_u16(t, row, spool_p::kPeriod);
    // A period of 120 ends on its 120th tick, which sees 1 here. The timer is cleared along with
    // it, so the hum call at the end of this step finds 0 and arms the next pulse within the same
    // tick.
    if (period <= 1) {
        pvar_write_u16(t, row, spool_p::kPeriod, 0);
        pvar_write_u16(t, row, spool_p::kTimer, 0);
        t[row].state = 2;
        // Only the second voice stops with the pulse; the first keeps playing between pulses.
        const uint32_t owner = pvar_read_u32(t, row, spool_p::kOwner);
        if (owner != 0) spool_stop_voice(ctx, row, spool_p::kVoiceB, owner - 1);
    } else {
        pvar_write_u16(t, row, spool_p::kPeriod, static_cast<uint16_t>(period - 1));
    }
    bool in_zone = false;
    // The twelve zones are consecutive four-byte words, and no further cuboid is tested once one
    // holds the hero.
    for (uint64_t k = 0; k < 12; ++k) in_zone = in_zone || spool_hero_in(ctx, row, spool_p::kStrikeZones + 4 * k);
    if (t[row].state == 2) {
        spool_grey_lights(t, row);
    } else {
        for (uint64_t at_light : kShockPoolLightAt) {
            // Drawn before the link is checked, so a missing light still uses up a random number
            // and the count stays at three per tick.
            rand_next(ctx.seed);
            const auto light = spool_link(t, row, at_light);
            if (!light) continue;
            // Six random bits over a base of 64 give 64 to 127: bits 0x15 become 0x55, which is
            // 85.
            const uint8_t v = static_cast<uint8_t>(((ctx.seed >> 16) & 0x3Fu) | 0x40u);
            t[*light].colour = {v, v, v, t[*light].colour[3]};
        }
    }
    // A strike needs the hero both inside a zone and exposed; otherwise an ambient bolt is thrown
    // after one more random draw. If he qualifies but was not found, there is no bolt this tick.
    if (!in_zone || !exposed) {
        rand_next(ctx.seed);
        bolts.ambient_bolt(ctx, row);
    } else if (ctx.hero_found) {
        bolts.strike(ctx, row);
    }
    // Runs last because it depends on the state and timer settled above: the second voice starts
    // only in state 1.
    shock_pool_hum(ctx, row);
}

// Keeps the pool dark while the timer runs. Standing on a pad can refill the time, and reaching
// zero or entering a reset cuboid brings the pool back. The hum step is not called here, so this
// is the only place the timer falls in state 3.
void spool_switched_off(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    spool_grey_lights(t, row);
    spool_release_light(ctx, row);
    if (pvar_read_u16(t, row, spool_p::kTimer) != 0) spool_queue_hook(ctx, row, kShockPoolCountdownAddress);
    if (pvar_read_u32(t, row, spool_p::kOwner) != 0) {
        shock_pool_stop_sounds(ctx, row);
        // Clearing the owner keeps the stop from being repeated each tick and lets the hum choose
        // a light afresh once the pool is live.
        pvar_write_u32(t, row, spool_p::kOwner, 0);
    }
    const HeroRecord& h = ctx.hero;
    bool on_pad = false;
    for (uint64_t at_switch : kShockPoolSwitchAt) {
        const auto pad = spool_link(t, row, at_switch);
        if (!pad || h.ground_hit_kind != kHitMoby || h.ground_hit_moby != *pad) continue;
        if (t[*pad].class_id != kShockPoolPadClass || h.airborne_frames != 0) continue;
        // Set when the hero was on no pad last tick, so only stepping on refills the time, not
        // standing still.
        if (pvar_read_u32(t, row, spool_p::kOffPads) != 0) {
            const int32_t full = spool_off_ticks(ctx, row);
            const int32_t countdown = wrapping_cast<int16_t>(pvar_read_u16(t, row, spool_p::kTimer));
            const int64_t run_off = int64_t{full} - formats::ps2_scale_frames(ctx.game.frame_time_factor, 60);
            // A refill needs more than about a second to have run off. With a full time of 600 and
            // a factor of 1, a countdown of 539 is refilled and 540 is not.
            if (run_off > countdown) {
                pvar_write_u16(t, row, spool_p::kTimer, wrapping_cast<uint16_t>(full));
                spool_sound(ctx, 2, 0, *pad);
            }
        }
        on_pad = true;
    }
    pvar_write_u32(t, row, spool_p::kOffPads, on_pad ? 0u : 1u);
    const uint16_t countdown = pvar_read_u16(t, row, spool_p::kTimer);
    if (countdown <= 1) {
        pvar_write_u16(t, row, spool_p::kTimer, 0);
        spool_reset(ctx, row);
        // Arming has just loaded a new timer and set state 1, so the countdown below must not
        // touch them.
        return;
    }
    pvar_write_u16(t, row, spool_p::kTimer, static_cast<uint16_t>(countdown - 1));
    // The first cuboid counts only with the hero on the ground; the second also counts in the air.
    if ((spool_hero_in(ctx, row, spool_p::kResetA) && h.airborne_frames == 0) ||
        spool_hero_in(ctx, row, spool_p::kResetB))
        spool_reset(ctx, row);
}

}  // namespace

// Starts a pulse of 120 frames and a timer of 200, both scaled by the frame factor. The period is
// the shorter one, so it normally ends the pulse before the timer runs out.
void shock_pool_arm(MobyArray& table, const GameState& game, uint64_t row) {
    const Ps2Float period = formats::ps2_mul(game.frame_time_factor, Ps2Float::from_host(120.0f));
    pvar_write_u16(table, row, spool_p::kPeriod, wrapping_cast<uint16_t>(formats::ps2_float_to_int(period)));
    pvar_write_u16(table, row, spool_p::kTimer,
                   wrapping_cast<uint16_t>(formats::ps2_scale_frames(game.frame_time_factor, 200)));
    pvar_write_u32(table, row, spool_p::kStrikes, 0);
    table[row].state = 1;
}

// Puts the linked buttons and pads back to unpressed. With `forget` set, as on first setup, a
// pad's spawn id is instead erased from the respawn, destroyed and active records, and its state
// is left alone.
void shock_pool_reset_links(MobyArray& table, GameState& game, uint64_t row, bool forget) {
    for (uint64_t at_switch : kShockPoolSwitchAt) {
        const auto link = spool_link(table, row, at_switch);
        if (!link) continue;
        MobyRecord& s = table[*link];
        if (s.class_id == kShockPoolButtonClass) {
            // Only a pressed button is raised, which keeps a second call from lifting it another
            // 1.5 units.
            if (s.state != 2) continue;
            s.state = 1;
            s.position.z = Ps2Float::from_host(s.position.z.to_host() + 1.5f);
        } else if (s.class_id == kShockPoolPadClass) {
            if (!forget) {
                s.state = 1;
                continue;
            }
            const int16_t id = s.spawn_id;
            game.respawn_ids.erase(id);
            game.pending_respawn_ids.erase(id);
            game.destroyed_ids.erase({wrapping_cast<int32_t>(game.current_level), id});
            game.active_ids.erase(id);
        }
    }
}

// Leaves the owner word as it is: the hum overwrites it with the new light, and the switched-off
// step clears it.
void shock_pool_stop_sounds(ServicesContext& ctx, uint64_t row) {
    const uint32_t owner = pvar_read_u32(ctx.table, row, spool_p::kOwner);
    if (owner == 0) return;
    spool_stop_voice(ctx, row, spool_p::kVoiceA, owner - 1);
    spool_stop_voice(ctx, row, spool_p::kVoiceB, owner - 1);
}

// Keeps the voices on the light nearest the view, then counts the timer and polls the switches.
// The order matters: a switch found pressed overrides an arming done just before it.
void shock_pool_hum(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::array<float, 3> view = {spool_h::finite_or_limit(ctx.view_position.x.to_host()),
                                       spool_h::finite_or_limit(ctx.view_position.y.to_host()),
                                       spool_h::finite_or_limit(ctx.view_position.z.to_host())};
    std::optional<uint64_t> nearest;
    float best = 0.0f;
    for (uint64_t at_light : kShockPoolLightAt) {
        const auto light = spool_link(t, row, at_light);
        if (!light) continue;
        const float d = spool_gap(view, t[*light].position);
        // The strict comparison keeps the earlier light on a tie.
        if (!nearest || d < best) {
            nearest = light;
            best = d;
        }
    }
    const uint32_t owner = pvar_read_u32(t, row, spool_p::kOwner);
    // An owner word naming no moby of the table has nothing to follow: the
    // hum moves to the nearest light, or stays silent without one.
    std::optional<uint64_t> owned;
    if (owner != 0 && uint64_t{owner} - 1 < t.size()) owned = uint64_t{owner} - 1;
    std::optional<uint64_t> candidate = nearest;
    if (!nearest) {
        candidate = owned;
    } else if (owner != 0) {
        // Voices move only when another light is strictly nearer: owner at 12 and nearest at 9
        // stops them and restarts them at the nearer one, while an equal distance keeps the owner.
        if (!owned || spool_gap(view, t[*owned].position) > best) shock_pool_stop_sounds(ctx, row);
        else candidate = owned;
    }
    if (candidate) {
        // Stored as slot + 1 so that 0 can mean no owner while slot 0 stays usable.
        pvar_write_u32(t, row, spool_p::kOwner, wrapping_cast<uint32_t>(*candidate + 1));
        const auto hum = [&](uint64_t word, int32_t sound) {
            const int32_t voice = spool_i32(t, row, word);
            // With a sound service, a voice that has ended or belongs to another moby is started
            // again; without one, only the word -1 counts as silent, so the event is pushed once.
            const bool silent = ctx.sound != nullptr
                                    ? !ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice),
                                                              wrapping_cast<uint32_t>(*candidate))
                                    : voice == -1;
            if (silent) spool_set_i32(t, row, word, spool_sound(ctx, sound, 5, *candidate));
        };
        hum(spool_p::kVoiceA, 0);
        if (t[row].state == 1) hum(spool_p::kVoiceB, 1);
    }
    const uint16_t timer = pvar_read_u16(t, row, spool_p::kTimer);
    if (timer > 1) {
        pvar_write_u16(t, row, spool_p::kTimer, static_cast<uint16_t>(timer - 1));
    } else {
        pvar_write_u16(t, row, spool_p::kTimer, 0);
        // Only a rested pool is armed here; in state 1 a timer at zero changes nothing.
        if (t[row].state == 2) shock_pool_arm(t, ctx.game, row);
    }
    for (uint64_t at_switch : kShockPoolSwitchAt) {
        const auto link = spool_link(t, row, at_switch);
        if (!link) continue;
        const MobyRecord& s = t[*link];
        if ((s.class_id != kShockPoolButtonClass && s.class_id != kShockPoolPadClass) || s.state != 2) continue;
        pvar_write_u16(t, row, spool_p::kTimer, wrapping_cast<uint16_t>(spool_off_ticks(ctx, row)));
        t[row].state = 3;
        spool_sound(ctx, 2, 0, *link);
        // Marks the hero as already on a pad, so the press that turned the pool off is not taken
        // for a fresh step that refills the time.
        pvar_write_u32(t, row, spool_p::kOffPads, 0);
    }
}

void rarovi_shock_pool_frame(ServicesContext& ctx, uint64_t row, ShockPoolBolts& bolts) {
    MobyArray& t = ctx.table;
    // The block must reach full size before the words below are read.
    pvar_extend(t, row, spool_p::kBlock);
    // Setup is exempt, so it runs even with the hero away. For other states his absence silences
    // the pool and returns early, which freezes the timers, including the off time.
    if (t[row].state != 0 && !spool_hero_in(ctx, row, spool_p::kPresence)) {
        if (pvar_read_u32(t, row, spool_p::kOwner) != 0) shock_pool_stop_sounds(ctx, row);
        spool_release_light(ctx, row);
        return;
    }
    switch (t[row].state) {
        case 0:
            t[row].activation_distance = 255;
            shock_pool_reset_links(t, ctx.game, row, true);
            shock_pool_arm(t, ctx.game, row);
            // These words need -1 because 0 is a valid light slot and would be released as if the
            // pool held it.
            spool_set_i32(t, row, spool_p::kLightSlot, -1);
            spool_set_i32(t, row, spool_p::kVoiceB, -1);
            spool_set_i32(t, row, spool_p::kVoiceA, -1);
            break;
        case 1: spool_active(ctx, row, bolts); break;
        case 2: shock_pool_hum(ctx, row); break;
        case 3: spool_switched_off(ctx, row); break;
        default: break;
    }
    // Runs after whichever state step was taken, so the water height is kept up even while the
    // pool is switched off.
    spool_water_step(ctx, row);
}

// Supplies the live bolts to the frame step, which knows them only through the ShockPoolBolts
// interface. The sparks are declared first because the bolts are built from them.
void rarovi_shock_pool_update(ServicesContext& ctx, uint64_t row) {
    ParticleBeamSparks sparks;
    ShockPoolLiveBolts bolts(sparks);
    rarovi_shock_pool_frame(ctx, row, bolts);
}

}  // namespace qz::game
