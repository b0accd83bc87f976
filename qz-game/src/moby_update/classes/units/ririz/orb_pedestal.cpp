// The orb pedestal and its orb (see orb_pedestal.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/orb_pedestal.hpp"

#include <array>
#include <optional>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace orbpp = orb_pedestal_pvar;
namespace orp = orb_pvar;
namespace orbps = orb_pedestal_state;
using host_words::f;
using host_words::h;

// The hit bits that count, and the kind of hit that is neither passed on nor cleared.
constexpr uint32_t kOrbLiveHit = 0x330000u;
constexpr uint64_t kOrbKeptHitKind = 2;
constexpr float kOrbLift = 0.85f;  // how far above the pedestal the orb floats

// Steps and sizes go to pulse4_init lane by lane: lane 0 gets -2.0 with 1.75, lane 3 gets 4.5 with
// 1.75. Two steps are negative and two positive, so both arrays must keep the same length and
// order.
constexpr std::array<Ps2Float, 4> kOrbPulseSteps{f(-2.0f), f(-4.25f), f(2.25f), f(4.5f)};
constexpr std::array<Ps2Float, 4> kOrbPulseSizes{f(1.75f), f(2.25f), f(2.25f), f(1.75f)};
constexpr uint32_t kOrbGlowA = 0x40ff4040u, kOrbGlowB = 0x10208080u;
constexpr uint32_t kOrbSparkleColour = 0x30ff3040u;

int32_t orb_voice(const MobyArray& t, uint64_t row) { return wrapping_cast<int32_t>(pvar_read_u32(t, row, orp::kVoice)); }
void orb_set_voice(MobyArray& t, uint64_t row, int32_t v) { pvar_write_u32(t, row, orp::kVoice, wrapping_cast<uint32_t>(v)); }

// A byte of a colour channel: truncated, NaN 0, at most 255.
uint32_t orb_channel(float v) { return saturating_cast<uint8_t>(v); }
// The first channel lands in the low byte and alpha in the high one: (64, 64, 128, 80) packs to
// 0x50804040.
uint32_t orb_rgba(float r, float g, float b, float a) {
    return orb_channel(r) | orb_channel(g) << 8 | orb_channel(b) << 16 | orb_channel(a) << 24;
}

// The spin: each angle a step further, kept in [-pi, pi).
void orb_spin(MobyRecord& m) {
    // The steps are radians per tick and are not scaled by the frame time: about 9.67, 3 and 2.33
    // degrees. A full turn therefore takes about 37, 120 and 154 ticks, and the three angles drift
    // against each other.
    m.rotation.x = f(wrap_angle(h(m.rotation.x) + 0.16871516f));
    m.rotation.y = f(wrap_angle(h(m.rotation.y) + 0.052359883f));
    m.rotation.z = f(wrap_angle(h(m.rotation.z) + 0.040724352f));
}

// A pedestal with a negative spawn id has nothing to be remembered by and is left alone;
// orb_pedestal_collected answers false for the same ids.
void orb_pedestal_mark(ServicesContext& ctx, uint64_t row, bool used_up) {
    if (ctx.table[row].spawn_id < 0) return;
    if (used_up) {
        moby_mark_destroyed(ctx, row);
    } else {
        moby_forget_spawn_id(ctx, row);
    }
}

void orb_pedestal_set_up(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // Tested before the spawn, so a pedestal used up earlier never makes an orb. It goes straight
    // to kEmpty, a state the update does nothing in.
    if (orb_pedestal_collected(t, ctx.game, row)) {
        t[row].scene_state = 1;
        t[row].state = orbps::kEmpty;
        return;
    }
    const SlotSpawn orb = spawn_moby(ctx, kOrbClass);
    if (!orb.taken) return;  // tried again next tick
    const MobyRecord& p = t[row];
    MobyRecord& o = t[orb.slot];
    o.spawn_mark = 64;
    o.activation_distance = 64;
    o.always_active = 1;
    o.render_word = p.render_word;
    o.colour = p.colour;
    // The orb inherits the pedestal's flags and must take hits itself, since
    // orb_pedestal_forward_hit submits attacks to its row. orb_update adds kTarget later.
    o.flags = static_cast<uint16_t>(p.flags | moby_flag::kTakesHits | moby_flag::kCollected);
    o.position = p.position;
    o.position.z = f(h(p.position.z) + kOrbLift);
    // Three draws from the shared generator, in the order x, y, z; adding, dropping or swapping
    // one changes all the random values that follow.
    o.rotation.x = ps2_rand_angle(ctx.seed);
    o.rotation.y = ps2_rand_angle(ctx.seed);
    o.rotation.z = ps2_rand_angle(ctx.seed);
    // From here on this row number is the pedestal's one link to its orb. It has to be stored
    // before the state becomes kHolding, because orb_pedestal_hold reads it on the next tick.
    pvar_write_u32(t, row, orbpp::kOrb, wrapping_cast<uint32_t>(orb.slot));
    t[row].state = orbps::kHolding;
    pulse4_init(ctx, row, orbpp::kPulse, kOrbPulseSteps, kOrbPulseSizes);
    orb_pedestal_mark(ctx, row, false);
}

// A hit on the pedestal goes on to the orb.
void orb_pedestal_forward_hit(ServicesContext& ctx, uint64_t row, uint64_t orb) {
    MobyArray& t = ctx.table;
    const std::optional<uint8_t> e = damage_current_entry(t, ctx.game.damage_table, row);
    if (!e) return;
    // Copied rather than referenced, so the hit stays as it was read whatever attack_submit does
    // to the damage table.
    const DamageRecord hit = at(ctx.game.damage_table.records, *e);
    // A hit with none of the live bits is dropped here by emptying the slot, and the orb never
    // hears of it.
    if ((wrapping_cast<uint32_t>(hit.hit_kind) & kOrbLiveHit) == 0) {
        t[row].damage_slot = 255;
        return;
    }
    // This kind returns before the slot is reset, so the entry stays in place for later readers.
    if (hit.source_kind == kOrbKeptHitKind) return;
    // An orb row past the table has no one to take the hit (the pedestal
    // then goes empty): the hit is used up without an attack.
    if (orb < t.size()) {
        // For source kind 1 the original attacker is passed through; for other kinds the pedestal
        // itself stands as the source. The strength is a fixed 1.0, and 0x10000 is one of the bits
        // in kOrbLiveHit, the mask orb_take_hit tests.
        const uint64_t source = hit.source_kind == 1 ? hit.source : row;
        attack_submit(ctx, orb, source, f(1.0f), 0x10000, hit.hit_point, hit.direction);
    }
    t[row].damage_slot = 255;
}

void orb_pedestal_hold(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint64_t orb = pvar_read_u32(t, row, orbpp::kOrb);
    orb_pedestal_forward_hit(ctx, row, orb);
    // The orb counts as gone when its row lies past the table or its state has reached kDormant.
    // The hit was forwarded just before, so a pedestal struck on this tick still passes it on.
    if (orb < t.size() && t[orb].state < moby_state::kDormant) {
        const Ps2Vec& p = t[orb].position;
        pulse_glow_emit(ctx, row, orbpp::kPulse, {h(p.x), h(p.y), h(p.z)}, 1.0f, true, kOrbGlowA, kOrbGlowB);
        orb_pedestal_sparkle(ctx, row);
        return;
    }
    t[row].scene_state = 1;
    t[row].state = orbps::kEmpty;
    // Reached once per orb, because the state is now kEmpty. The destroyed mark set here is what
    // orb_pedestal_set_up finds on a later visit.
    orb_pedestal_mark(ctx, row, true);
}

// True when the orb was destroyed this tick.
bool orb_take_hit(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint8_t> e = damage_current_entry(t, ctx.game.damage_table, row);
    if (!e) return false;
    const DamageRecord& hit = at(ctx.game.damage_table.records, *e);
    if ((wrapping_cast<uint32_t>(hit.hit_kind) & kOrbLiveHit) == 0) {
        t[row].damage_slot = 255;
        return false;
    }
    if (hit.source_kind == kOrbKeptHitKind) return false;
    // The burst reads the orb's position, so it has to come before despawn_moby.
    orb_burst(ctx, row);
    (void)push_moby_event(ctx, 1, 0, row);
    const int32_t voice = orb_voice(t, row);
    if (voice != -1) {
        // The voice is released only if it is still found and still belongs to this row; a number
        // that has passed to another owner must not be cut off.
        const VoiceOwner q = sound_voice_query(ctx, voice);
        if (q.found && q.owner == row && ctx.sound != nullptr) {
            ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
        }
    }
    orb_set_voice(t, row, -1);
    despawn_moby(ctx, row);
    return true;
}

void orb_keep_sound(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t voice = orb_voice(t, row);
    // With a sound system, ownership decides: a voice that has ended or changed hands is started
    // again. Without one, any stored value other than -1 counts as playing, so the event is not
    // pushed anew each tick.
    if (ctx.sound != nullptr) {
        if (ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row))) return;
    } else if (voice != -1) {
        return;
    }
    // The event's return value becomes the stored voice, which the next tick checks.
    orb_set_voice(t, row, push_moby_event(ctx, 0, 4, row));
}

}  // namespace

bool orb_pedestal_collected(const MobyArray& table, const GameState& game, uint64_t row) {
    const int16_t id = table[row].spawn_id;
    // Marks are kept per level, so the key pairs the current level with the id. The sign test
    // comes first and keeps negative ids out of the lookup.
    return id >= 0 && game.destroyed_ids.contains({wrapping_cast<int32_t>(game.current_level), id});
}

void orb_pedestal_sparkle(ServicesContext& ctx, uint64_t row) {
    if ((ctx.frame & 3) != 3 || ctx.table[row].always_active == 0) return;
    // Bit 2 of the frame flips between successive sparkles: frame 3 gives 1, frame 7 gives -1,
    // frame 11 gives 1 again.
    const float x = (ctx.frame & 4) != 0 ? -1.0f : 1.0f;
    const int32_t d = formats::ps2_scale_frames(ctx.game.frame_time_factor, 20);
    const Ps2Vec& p = ctx.table[row].position;
    // With x = 1 the particle starts 1.75 above the pedestal, with x = -1 at 0.05 below it. The
    // velocity times d is always 2 units toward the other side, so it passes the orb's height of
    // 0.85 whatever the frame-time factor.
    const Ps2Vec start{p.x, p.y, f(h(p.z) + (0.9f * x + kOrbLift)), p.w};
    const Ps2Vec velocity{f(0.0f), f(0.0f), f(-2.0f * x / static_cast<float>(d)), f(0.0f)};
    const int32_t spin = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 255u);
    (void)spawn_particle_type60(ctx, f(0.5f), start, velocity,
                                {wrapping_cast<int32_t>(kOrbSparkleColour), d, spin, 0});
}

void orb_burst(ServicesContext& ctx, uint64_t row) {
    for (int k = 0; k < 40; ++k) {
        Ps2Vec v{};
        ps2_rand_direction(ctx.seed, f(0.016666668f), f(0.033333335f), v);
        const Ps2Float size = ps2_rand_float(ctx.seed, f(0.5f), f(0.3f));
        // s is drawn before t although it is used after it. The order direction, size, s, t, spin
        // fixes what each particle gets from the generator.
        const uint32_t s = rand_next(ctx.seed);
        const float t = rand_float_host(ctx.seed, 0.0f, 1.0f);
        const float u = 1.0f - t;
        uint32_t colour = 0;
        // t blends two end colours, with alpha running from 80 to 64. In this branch t = 0 gives
        // (64, 64, 128), t = 1 gives (32, 32, 192) and t = 0.5 gives (48, 48, 160); the other runs
        // from (192, 192, 64) to (128, 128, 0).
        if (!rand_bit16(s)) {
            const float rg = 32.0f * t + 64.0f * u;
            colour = orb_rgba(rg, rg, 192.0f * t + 128.0f * u, 64.0f * t + 80.0f * u);
        } else {
            const float rg = 128.0f * t + 192.0f * u;
            colour = orb_rgba(rg, rg, 64.0f * u, 64.0f * t + 80.0f * u);
        }
        const int32_t spin = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 255u);
        (void)spawn_particle_type60(ctx, size, ctx.table[row].position, v, {wrapping_cast<int32_t>(colour), 20, spin, 0});
    }
}

void orb_pedestal_update(ServicesContext& ctx, uint64_t row) {
    // 68 bytes is just enough to hold the orb's row at 0x40; a shorter block would be read past
    // its end.
    if (ctx.table[row].pvars.size() < orbpp::kBlock) return;
    switch (ctx.table[row].state) {
        case orbps::kSetUp:
            orb_pedestal_set_up(ctx, row);
            return;
        case orbps::kHolding:
            orb_pedestal_hold(ctx, row);
            return;
        default:
            return;
    }
}

void orb_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < orp::kBlock) return;
    // A destroyed orb has already been despawned, so nothing below may touch its row.
    if (orb_take_hit(ctx, row)) return;
    MobyRecord& m = t[row];
    if (m.state == 0) {
        m.scale = f(3.0f * ctx.classes.template_scale(m.class_id));
        m.colour[0] = m.colour[1] = m.colour[2] = 128;
        m.state = 1;
        m.flags = static_cast<uint16_t>(m.flags | moby_flag::kTarget);
        pvar_write_u32(t, row, orp::kTargetOffset, static_cast<uint32_t>(orp::kTarget));
        // Must precede orb_keep_sound, which without a sound system takes any value but -1 for a
        // voice already playing.
        orb_set_voice(t, row, -1);
    }
    // Past state 1 the orb stops turning, but its sound is still kept up.
    if (m.state <= 1) orb_spin(m);
    orb_keep_sound(ctx, row);
}

}  // namespace qz::game
