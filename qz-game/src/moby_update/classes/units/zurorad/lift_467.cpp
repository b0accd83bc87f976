// The linked lift (see lift_467.hpp).
#include "qz-game/src/moby_update/classes/units/zurorad/lift_467.hpp"

#include <optional>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;
namespace l467 = lift_467_pvar;

constexpr float kLift467Step = 1.0f / 6.0f;

float lift_467_f(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }

}  // namespace

void lift_467_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // A private block shorter than 12 bytes does nothing, so the three words at 0, 4 and 8 can be
    // read freely below.
    if (t[slot].pvars.size() < l467::kBlock) return;
    std::optional<float> target;
    const float home = lift_467_f(t, slot, l467::kHome);
    const float top = lift_467_f(t, slot, l467::kTop);
    switch (t[slot].state) {
    case 0:
        pvar_write_f32(t, slot, l467::kHome, t[slot].position.z);
        t[slot].state = 1;
        break;
    case 1: {
        const int32_t link = wrapping_cast<int32_t>(pvar_read_u32(t, slot, l467::kLink));
        // The link is signed: a negative or out-of-table index leaves the target empty, and the
        // lift holds its height.
        if (link < 0 || static_cast<uint64_t>(link) >= t.size()) break;
        const MobyRecord& l = t[static_cast<uint64_t>(link)];
        if (moby_state::is_removed(l.state)) break;
        if (l.class_id == 615 || l.class_id == 575) {
            // The raise only changes the state here; the movement starts on the next tick, when
            // state 2 supplies the top as target.
            if (l.state != 4) break;
            set_level_int(ctx, kLift467LevelInt, 1);
            push_moby_event(ctx, 0, 0, slot);
            t[slot].state = 2;
            break;
        }
        // The control's first float is the fraction, and a control without one counts as 0, which
        // sends the lift home. With home 10, top 16 and fraction 0.5 the target is 13.
        const float fraction = l.pvars.size() >= 4 ? lift_467_f(t, static_cast<uint64_t>(link), 0) : 0.0f;
        target = home + fraction * (top - home);
        break;
    }
    case 2: target = top; break;
    default: break;
    }
    if (!target) return;
    const float z = h(t[slot].position.z);
    const float d = *target - z;
    // Landing exactly on the target within one step keeps the lift from swinging around it: 0.1
    // away it snaps, 3 away it moves 1/6.
    if (d <= kLift467Step && d >= -kLift467Step) t[slot].position.z = f(*target);
    else t[slot].position.z = f(z + (d > 0.0f ? kLift467Step : -kLift467Step));
}

}  // namespace qz::game
