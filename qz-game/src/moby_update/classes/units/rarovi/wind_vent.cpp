// The level-15 wind vent (see wind_vent.hpp).
#include "qz-game/src/moby_update/classes/units/rarovi/wind_vent.hpp"

#include <array>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"

namespace qz::game {

namespace {

namespace rvent_p = rarovi_wind_vent_pvar;
namespace rvent_s = rarovi_wind_vent_state;
using host_words::f;
using host_words::h;

constexpr float kRventQuarterTurn = 1.5707964f;
constexpr float kRventSpeed = 2.5f;  // units a second
constexpr Ps2Float kRventFanSpeed = Ps2Float::from_bits(0x3FB1C71Du);  // 1.3888888
constexpr uint32_t kRventStartFlag = 4;

}  // namespace

void rarovi_wind_vent_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // A shorter block cannot hold the flag word at 156, so the vent returns before it touches the
    // block or its state.
    if (t[slot].pvars.size() < rvent_p::kBlock) return;
    switch (t[slot].state) {
        case rvent_s::kSetup:
            // The first tick clears the push and leaves it zero, so the record stored below
            // publishes a still volume. The flag is ORed in to keep the level data's other bits.
            pvar_write_vec4(t, slot, rvent_p::kPush, Ps2Vec{});
            pvar_write_u32(t, slot, rvent_p::kFlags, pvar_read_u32(t, slot, rvent_p::kFlags) | kRventStartFlag);
            t[slot].state = rvent_s::kBlowing;
            break;
        case rvent_s::kBlowing: {
            MobyRecord& m = t[slot];
            m.anim.speed = kRventFanSpeed;
            // A heading of 0 gives an angle of a quarter turn, so x is about 0 and y is 2.5 / 60,
            // or about 0.0417 units a tick.
            const float a = wrap_angle(h(m.rotation.z) + kRventQuarterTurn);
            // The push is read back before x, y and z are replaced, which is what keeps its fourth
            // word.
            Ps2Vec push = pvar_read_vec4(t, slot, rvent_p::kPush);
            push.x = f(host::cos_f32(a) * host_words::kSixtieth * kRventSpeed);
            push.y = f(host::sin_f32(a) * host_words::kSixtieth * kRventSpeed);
            push.z = f(0.0f);
            pvar_write_vec4(t, slot, rvent_p::kPush, push);
            break;
        }
        default: break;
    }
    // This runs in every state, so the record follows whatever push the block holds. The rotation
    // is passed as both turns, so the volume itself does not turn.
    const MobyRecord& m = t[slot];
    const Ps2Vec push = pvar_read_vec4(t, slot, rvent_p::kPush);
    const std::array<Ps2Float, 3> turn{m.rotation.x, m.rotation.y, m.rotation.z};
    trigger_record_store(t[slot].pvars, rvent_p::kRecord, {push.x, push.y, push.z, push.w}, turn, turn);
}

}  // namespace qz::game
