// The level-10 timed jet (see jet.hpp).
#include "qz-game/src/moby_update/classes/units/dodiv/jet.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/type40.hpp"

namespace qz::game {

namespace {

namespace djet_pv = dodiv_jet_pvar;
using formats::ps2_add;
using formats::ps2_mul;

int32_t dodiv_jet_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}
void dodiv_jet_put(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, wrapping_cast<uint32_t>(v));
}

// Counts down; true when the phase is over (the countdown was 1 or less).
bool dodiv_jet_phase_over(MobyArray& t, uint64_t row) {
    // The last call leaves the count as it is, and the caller loads the next phase's count. A
    // count of 3 lasts three calls: 3 to 2, 2 to 1, then true. Zero or a negative count lasts one
    // call.
    const int32_t left = dodiv_jet_i32(t, row, djet_pv::kCountdown);
    if (left > 1) {
        dodiv_jet_put(t, row, djet_pv::kCountdown, left - 1);
        return false;
    }
    return true;
}

void dodiv_jet_particles(ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    const formats::Ps2Mat34 r = formats::euler_to_matrix(m.rotation.x, m.rotation.y, m.rotation.z);
    // A speed of 10 gives a step of 10 x 3 / 60 = 0.5 along the axis.
    const Ps2Float step = ps2_mul(ps2_mul(pvar_read_word(ctx.table, row, djet_pv::kSpeed), Ps2Float::from_host(3.0f)),
                                  Ps2Float::from_host(0.016666668f));
    const Ps2Vec axis = r[2];
    const Ps2Vec h = {ps2_mul(axis.x, step), ps2_mul(axis.y, step), ps2_mul(axis.z, step), formats::ps2::kZero};
    // The three start points are spread over one step, so they do not sit on top of each other.
    // With a step of 0.5 they lie 0, 0.165 and 0.33 from the jet.
    const Ps2Float along[3] = {formats::ps2::kZero, Ps2Float::from_host(0.33f), Ps2Float::from_host(0.66f)};
    for (int i = 0; i < 3; ++i) {
        // Counted before the check for a particle system, so the game's tally is the same with or
        // without one.
        particle_type_count(ctx.game, 40);
        if (ctx.particles == nullptr) continue;
        const Ps2Vec p = i == 0 ? m.position
                                : Ps2Vec{ps2_add(m.position.x, ps2_mul(along[i], h.x)),
                                         ps2_add(m.position.y, ps2_mul(along[i], h.y)),
                                         ps2_add(m.position.z, ps2_mul(along[i], h.z)), m.position.w};
        if (!particle_type40_spawn(*ctx.particles, ctx.seed, p, h, 64, wrapping_cast<int32_t>(row + 1)).first)
            particle_spawn_failed(ctx.game);
    }
}

void dodiv_jet_sound(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t voice = dodiv_jet_i32(t, row, djet_pv::kVoice);
    // With a sound system the sound starts again once its voice is no longer owned by this row,
    // which keeps it going through a long blow. Without one the stored voice stays -1, so the
    // event is pushed on every blowing tick.
    const bool ended = ctx.sound != nullptr
                           ? voice == -1 || !ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice),
                                                                    wrapping_cast<uint32_t>(row))
                           : voice == -1;
    if (!ended) return;
    const int32_t started = push_moby_event_ex(ctx, 0, 4, row, kDodivJetSound);
    dodiv_jet_put(t, row, djet_pv::kVoice, ctx.sound != nullptr ? started : -1);
}

}  // namespace

void dodiv_jet_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < djet_pv::kBlock) pvar_extend(t, row, djet_pv::kBlock);
    switch (t[row].state) {
        case 0:
            // Written on each pausing tick, so a blow begins with no voice and its first tick
            // starts the sound.
            dodiv_jet_put(t, row, djet_pv::kVoice, -1);
            if (!dodiv_jet_phase_over(t, row)) return;
            dodiv_jet_put(t, row, djet_pv::kCountdown, dodiv_jet_i32(t, row, djet_pv::kBlowTicks));
            // The blow itself begins at the next update, not in this one.
            t[row].state = 1;
            return;
        case 1: {
            dodiv_jet_particles(ctx, row);
            dodiv_jet_sound(ctx, row);
            // Tested after the particles and the sound, so the last tick of the phase blows too.
            // With 30 blowing and 60 pause ticks the cycle repeats every 90 updates.
            if (!dodiv_jet_phase_over(t, row)) return;
            dodiv_jet_put(t, row, djet_pv::kCountdown, dodiv_jet_i32(t, row, djet_pv::kPauseTicks));
            t[row].state = 0;
            const int32_t voice = dodiv_jet_i32(t, row, djet_pv::kVoice);
            if (voice != -1) {
                // The voice must be released before the field is cleared, since the field holds
                // the handle needed to stop it.
                if (ctx.sound != nullptr)
                    ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row));
                dodiv_jet_put(t, row, djet_pv::kVoice, -1);
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace qz::game
