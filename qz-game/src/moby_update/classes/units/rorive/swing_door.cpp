// The level-5 swinging door leaf (see swing_door.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/swing_door.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace swdp = swing_door_pvar;
namespace sws = swing_door_state;
using host_words::f;
using host_words::h;

constexpr float kSwingDoorQuarter = 1.5707964f;
constexpr float kSwingDoorOpen = 0.6981317f;  // 40 degrees
// 0.2 degrees a tick, each tick. From rest it would take 60 ticks and 360 degrees to reach the top
// speed, so a 50 degree swing stays well below it.
constexpr float kSwingDoorRate = 0.0034906589f;
constexpr float kSwingDoorTop = 0.20943953f;  // 12 degrees a tick
constexpr uint16_t kSwingDoorMirrored = 0x8000;

// A row outside the table is no signal and keeps the leaf shut.
bool swing_door_signalled(const MobyArray& t, uint64_t slot) {
    const int32_t row = wrapping_cast<int32_t>(pvar_read_u32(t, slot, swdp::kWatched));
    return row >= 0 && static_cast<uint64_t>(row) < t.size() && t[static_cast<uint64_t>(row)].scene_state != 0;
}

}  // namespace

void rorive_swing_door_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < swdp::kBlock) return;
    const bool mirrored = pvar_read_u32(t, slot, swdp::kSide) != 0;
    switch (t[slot].state) {
        case sws::kStart: {
            MobyRecord& m = t[slot];
            if (mirrored) m.flags |= kSwingDoorMirrored;
            // Set before the fall-through, since the closed case may move on to swinging in this
            // same tick and must have the last word.
            m.state = sws::kClosed;
            // The level heading has to be saved before the quarter turn replaces it. For level
            // heading 0 the leaf waits at 90 degrees and opens to 40; mirrored, it goes from -90
            // to -40.
            pvar_write_f32(t, slot, swdp::kHeading, m.rotation.z);
            const float heading = h(m.rotation.z);
            m.rotation.z = f(wrap_angle(mirrored ? heading - kSwingDoorQuarter : heading + kSwingDoorQuarter));
            [[fallthrough]];
        }
        case sws::kClosed:
            if (!swing_door_signalled(t, slot)) break;
            push_moby_event(ctx, 0, 0, slot);
            t[slot].state = sws::kSwinging;
            break;
        case sws::kSwinging: {
            // The target comes from the saved heading, because rotation.z changes while the leaf
            // turns.
            const float level = h(pvar_read_word(t, slot, swdp::kHeading));
            const float target = wrap_angle(mirrored ? level - kSwingDoorOpen : level + kSwingDoorOpen);
            // The same rate serves for speeding up and braking, and the speed lives in the block
            // between ticks. The state is not left, so the seek goes on holding the leaf at its
            // target.
            moby_seek_angle(ctx, slot, target, kSwingDoorRate, kSwingDoorRate, kSwingDoorTop, swdp::kSpeed);
            break;
        }
        default: break;
    }
}

}  // namespace qz::game
