/*
 * Turns a pile that takes a valid hit into a burst of 150 particles and a remains moby, then
 * removes the pile. The remains go on emitting two particles a tick through the same helper and
 * keep a sound running, whose voice is held in the first word of their private block. Both draw
 * from the shared ctx.seed, so the number and order of draws decide what later users of that seed
 * get.
 */
#include "qz-game/src/moby_update/classes/pile.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr float kPileSixtieth = 0.016666668f;

// A hit of positive, normal strength that is not of kind 2; the slot is
// released whatever it held.
bool pile_hit(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (m.damage_slot == 255) return false;
    const std::optional<uint8_t> entry = damage_current_entry(ctx.table, ctx.game.damage_table, slot);
    // Cleared before the hit is judged, so a refused hit is not looked at again next tick. The
    // entry has to be fetched first, while the slot still names it.
    ctx.table[slot].damage_slot = 255;
    if (!entry) return false;
    const DamageRecord& r = at(ctx.game.damage_table.records, *entry);
    if ((wrapping_cast<uint32_t>(r.hit_kind) & 1u) == 0 || r.source_kind == 2) return false;
    // A zero exponent means zero or a denormal, which this arithmetic treats as zero, so such
    // strengths do not break the pile.
    return !r.strength.negative() && r.strength.exponent() != 0;
}

// One dust or smoke particle from the pile's point with the drawn value and
// the lifetime of the generator step g.
void pile_particle(ServicesContext& ctx, uint64_t slot, const std::array<float, 3>& velocity, Ps2Float value,
                   uint32_t g) {
    const MobyRecord& m = ctx.table[slot];
    Type22Request r;
    r.words[0] = Ps2Float::from_host(m.position.x.to_host() + -0.2f).bits;
    r.words[1] = Ps2Float::from_host(m.position.y.to_host() + 0.0f).bits;
    r.words[2] = Ps2Float::from_host(m.position.z.to_host() + 1.2f).bits;
    r.words[3] = m.position.w.bits;
    for (size_t k = 0; k < 3; ++k) r.words[4 + k] = Ps2Float::from_host(velocity[k]).bits;
    r.words[7] = 0;
    r.words[8] = value.bits;
    r.words[9] = kPileDustColour;
    r.words[10] = kPileDustFade;
    // Bits 16 to 19 of g add 0 to 15 to a base of 45, giving 45 to 60 before frame scaling; g =
    // 0x00070000 gives 52.
    r.words[11] = wrapping_cast<uint32_t>(
        formats::ps2_scale_frames(ctx.game.frame_time_factor, static_cast<int32_t>(((g >> 16) & 0xFu) + 45u)));
    spawn_particle_type22(ctx, r);
}

void pile_burst(ServicesContext& ctx, uint64_t slot) {
    // The number drawn from this range is thrown away. The call still takes part in the seed's
    // sequence, so dropping it could change the particles below.
    const int32_t low = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, 0));
    const int32_t high = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, 4));
    (void)ps2_randi(ctx.seed, wrapping_add(wrapping_sub(high, low), 1));
    push_moby_event(ctx, 0, 0, slot);
    for (int i = 0; i < 150; ++i) {
        // The draws go into named locals because C++ does not fix the order in which function
        // arguments are evaluated; drawing inside the call could reorder the sequence.
        const float a1 = ps2_rand_angle(ctx.seed).to_host();
        const float s1 = rand_float_host(ctx.seed, 1.5f, 3.0f);
        const float a2 = ps2_rand_angle(ctx.seed).to_host();
        const float s2 = rand_float_host(ctx.seed, 1.5f, 3.0f);
        const float rise = rand_float_host(ctx.seed, 0.0f, 3.0f);
        const Ps2Float v = ps2_rand_float(ctx.seed, Ps2Float::from_host(125000.0f), Ps2Float::from_host(175000.0f));
        const uint32_t g = rand_next(ctx.seed);
        // The horizontal parts use separate angles and speeds. A speed of 3 at cosine 1 gives
        // 0.05, and the rise lies between 0 and 0.05, so the particles never start downward.
        pile_particle(ctx, slot,
                      {host::cos_f32(a1) * s1 * kPileSixtieth, host::sin_f32(a2) * s2 * kPileSixtieth,
                       rise * kPileSixtieth},
                      v, g);
    }
    const SlotSpawn s = spawn_moby(ctx, kRemainsClass);
    // With no free slot the remains are skipped, but the pile still goes.
    if (s.taken) {
        const MobyRecord pile = ctx.table[slot];
        MobyRecord& n = ctx.table[s.slot];
        n.activation_distance = 32;
        n.always_active = 1;
        n.spawn_mark = 255;
        n.state = 0;
        n.render_word = pile.render_word;
        n.colour = pile.colour;
        n.position = pile.position;
        n.rotation = pile.rotation;
        if (n.pvars.size() < 4) pvar_extend(ctx.table, s.slot, 128);
        // All ones reads as -1, meaning no voice yet, so remains_update can start the sound on its
        // first tick. The block is extended beforehand if it cannot hold this word.
        pvar_write_u32(ctx.table, s.slot, 0, 0xFFFFFFFFu);
        // Has to follow the position copy, so that the grid sees the remains where the pile stood.
        moby_refresh_grid(ctx.game, ctx.table, ctx.classes, s.slot);
    }
    // Kept last because the particles and the remains both read the pile's record.
    despawn_moby(ctx, slot);
}

}  // namespace

void pile_update(ServicesContext& ctx, uint64_t slot) {
    if (!pile_hit(ctx, slot)) return;
    pile_burst(ctx, slot);
}

void remains_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < 4) return;
    const int32_t voice = wrapping_cast<int32_t>(pvar_read_u32(t, slot, 0));
    // With a sound service, the sound starts again whenever this moby no longer owns the stored
    // voice; without one, only the stored -1 triggers a start. The event's result replaces the
    // stored word.
    const bool start = ctx.sound != nullptr
                           ? !ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot))
                           : voice == -1;
    if (start) pvar_write_u32(t, slot, 0, wrapping_cast<uint32_t>(push_moby_event(ctx, 0, 4, slot)));
    for (int i = 0; i < 2; ++i) {
        const float l = rand_float_host(ctx.seed, 0.8f, 1.2f);
        const float mm = rand_float_host(ctx.seed, 0.8f, 1.2f);
        const Ps2Float v = ps2_rand_float(ctx.seed, Ps2Float::from_host(125000.0f), Ps2Float::from_host(175000.0f));
        const uint32_t g = rand_next(ctx.seed);
        const MobyRecord& m = t[slot];
        std::array<float, 3> vel{};
        // Sums two matrix vectors, the one at element 8 scaled by mm / 30 and the one at element 0
        // by l / 20, so the stream turns with the moby. With an identity matrix and both factors 1
        // the velocity is (0.05, 0, 0.033).
        for (size_t k = 0; k < 3; ++k)
            vel[k] = at(m.matrix, 8 + k).to_host() * mm * 0.033333335f +
                     at(m.matrix, k).to_host() * l * kPileSixtieth * 3.0f;
        pile_particle(ctx, slot, vel, v, g);
    }
}

}  // namespace qz::game
