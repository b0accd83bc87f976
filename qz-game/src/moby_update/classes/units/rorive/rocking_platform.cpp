// The level-5 rocking platform (see rocking_platform.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/rocking_platform.hpp"

#include <array>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace rkp = rocking_platform_pvar;
namespace rks = rocking_platform_state;
using host_words::f;
using host_words::h;

float rocking_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void rocking_set_f32(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }

}  // namespace

int32_t rocking_creak_delay(Ps2Float frame_time_factor, uint32_t& seed) {
    const float factor = h(formats::ps2_to_ieee(frame_time_factor));
    // The draw comes from the caller's seed, so each call moves the shared random sequence on by
    // this draw. With a factor of 1 and a draw of 200.7 the delay is 200.
    const float draw = rand_float_host(seed, 180.0f, 360.0f);
    return saturating_cast<int32_t>(factor * draw);
}

void rorive_rocking_platform_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < rkp::kBlock) return;
    switch (t[slot].state) {
        case rks::kStart:
            // The creak delay, the pitch phase and the roll phase are drawn from one seed in this
            // order. Swapping them would give each a different value for the same seed.
            pvar_write_u32(t, slot, rkp::kCreak,
                           wrapping_cast<uint32_t>(rocking_creak_delay(ctx.game.frame_time_factor, ctx.seed)));
            pvar_write_f32(t, slot, rkp::kPitchPhase, ps2_rand_angle(ctx.seed));
            pvar_write_f32(t, slot, rkp::kRollPhase, ps2_rand_angle(ctx.seed));
            t[slot].state = rks::kRocking;
            break;
        case rks::kRocking: {
            // Signed, so a negative count creaks at once, as 0 and 1 do. A delay of 200 takes 199
            // ticks to reach 1 and creaks on the 200th.
            const int32_t creak = wrapping_cast<int32_t>(pvar_read_u32(t, slot, rkp::kCreak));
            if (creak > 1) {
                pvar_write_u32(t, slot, rkp::kCreak, wrapping_cast<uint32_t>(creak - 1));
            } else {
                pvar_write_u32(t, slot, rkp::kCreak, 0);
                push_moby_event(ctx, 0, 0, slot);
                pvar_write_u32(t, slot, rkp::kCreak,
                               wrapping_cast<uint32_t>(rocking_creak_delay(ctx.game.frame_time_factor, ctx.seed)));
            }
            // The pose is copied before the new angles are written, because the motion record
            // below needs both the old and the new one.
            const Ps2Vec saved_position = t[slot].position;
            const Ps2Vec saved_rotation = t[slot].rotation;
            // Wrapping keeps the phase within one turn, so it does not lose precision as it grows.
            // At these steps a full pitch cycle takes about 458 ticks and a roll cycle about 339.
            const float pitch = host::one_turn_wrap(rocking_f32(t, slot, rkp::kPitchPhase) + kRockingPitchStep);
            const float roll = host::one_turn_wrap(rocking_f32(t, slot, rkp::kRollPhase) + kRockingRollStep);
            rocking_set_f32(t, slot, rkp::kPitchPhase, pitch);
            rocking_set_f32(t, slot, rkp::kRollPhase, roll);
            MobyRecord& m = t[slot];
            // The angles are set straight from the sines and not added up, so no error builds up
            // over time. It also means that an x or y tilt from the level's placement is replaced
            // on the first rocking tick. The roll phase drives x and the pitch phase drives y.
            m.rotation.x = f(host::sin_f32(roll) * kRockingRollSway);
            m.rotation.y = f(host::sin_f32(pitch) * kRockingPitchSway);
            // Nothing between the copy and this line moves the platform, so the shift comes out as
            // zero and the record carries the turn alone.
            const std::array<Ps2Float, 4> shift = {
                f(h(m.position.x) - h(saved_position.x)), f(h(m.position.y) - h(saved_position.y)),
                f(h(m.position.z) - h(saved_position.z)), f(h(m.position.w) - h(saved_position.w))};
            trigger_record_store(m.pvars, rkp::kMotion, shift, xyz(saved_rotation), xyz(m.rotation));
            break;
        }
        default: break;
    }
}

}  // namespace qz::game
