// The level-15 sliding doors (see sliding_door.hpp).
#include "qz-game/src/moby_update/classes/units/rarovi/sliding_door.hpp"

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace rsld_p = rarovi_sliding_door_pvar;
namespace rsld_s = rarovi_sliding_door_state;
using host_words::f;
using host_words::h;

constexpr int32_t kRsldNone = -1;
constexpr uint8_t kRsldLinkDone = 4;
constexpr float kRsldTravelScale = 3.0f;

int32_t rsld_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
float rsld_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }

struct RsldMotion {
    float travel;  // T
    float length;  // l, a tick's slide
    float step;    // -l or +l
    bool sounds;
};

RsldMotion rsld_motion(const ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    const float travel = kRsldTravelScale * h(m.scale) / ctx.classes.template_scale(m.class_id);
    // The factor 3 cancels here, so the slide time does not depend on the door's scale. A door at
    // its template's scale travels 3 units at a sixtieth of a unit a tick, about 180 ticks.
    const float length = travel / kRsldTravelScale * host_words::kSixtieth;
    const bool sounds = m.class_id == kRaroviSlidingDoorClass || m.class_id == kRaroviSlidingDoorWideClass;
    // The one class test settles both sound and direction. The step carries the sign, while the
    // length stays unsigned for the comparison in the closing state.
    return RsldMotion{travel, length, sounds ? -length : length, sounds};
}

// Sounds once for each slide. The door itself first moves on the next tick, when the new state's
// case runs.
void rsld_start(ServicesContext& ctx, uint64_t slot, const RsldMotion& mo, uint8_t state) {
    ctx.table[slot].state = state;
    if (mo.sounds) push_moby_event(ctx, 0, 0, slot);
}

// Home plus the offset along the heading in the ground plane.
void rsld_place(MobyArray& t, uint64_t slot) {
    // The position is rebuilt from home each time instead of being added to, so rounding does not
    // pile up and offset 0 puts the door back at home. Heading 0 with offset -1.5 moves it 1.5
    // units down the x axis.
    const Ps2Vec home = pvar_read_vec4(t, slot, rsld_p::kHome);
    const float offset = rsld_f32(t, slot, rsld_p::kOffset);
    const float heading = h(t[slot].rotation.z);
    Ps2Vec& p = t[slot].position;
    p.x = f(h(home.x) + host::cos_f32(heading) * offset);
    p.y = f(h(home.y) + host::sin_f32(heading) * offset);
    p.z = home.z;
    p.w = home.w;
}

}  // namespace

// Runs one state per tick; a change of state takes effect on the next call.
void rarovi_sliding_door_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Comes before the reads below, as the last field ends at byte 32.
    if (t[slot].pvars.size() < rsld_p::kBlock) return;
    const int32_t link = rsld_i32(t, slot, rsld_p::kLink);
    const int32_t opening = rsld_i32(t, slot, rsld_p::kOpenCuboid);
    const int32_t keeping = rsld_i32(t, slot, rsld_p::kKeepCuboid);
    if (link == kRsldNone && (opening == kRsldNone || keeping == kRsldNone)) {
        despawn_moby(ctx, slot);
        return;
    }
    const RsldMotion mo = rsld_motion(ctx, slot);
    switch (t[slot].state) {
        case rsld_s::kSetup:
            pvar_write_vec4(t, slot, rsld_p::kHome, t[slot].position);
            t[slot].state = link != 0 ? rsld_s::kWaiting : rsld_s::kClosed;
            break;
        case rsld_s::kWaiting:
            // The sign is tested before the cast, since a negative link would become a huge index,
            // and the machine's state is read only once the link is known to lie in the table.
            if (link >= 0 && static_cast<uint64_t>(link) < t.size() && t[static_cast<uint64_t>(link)].state == kRsldLinkDone)
                rsld_start(ctx, slot, mo, rsld_s::kOpening);
            break;
        case rsld_s::kOpening: {
            const float offset = rsld_f32(t, slot, rsld_p::kOffset) + mo.step;
            pvar_write_f32(t, slot, rsld_p::kOffset, f(offset));
            rsld_place(t, slot);
            // The offset is negative for doors sliding backward, hence the absolute value. The
            // door stops just past its travel, not exactly on it. State kOpenForGood has no case
            // in this switch, so a door that reaches it stays put.
            if (creature_host::abs_f(offset) > mo.travel)
                t[slot].state = link == kRsldNone ? rsld_s::kOpen : rsld_s::kOpenForGood;
            break;
        }
        case rsld_s::kClosed:
            // Setup leaves the offset alone, so it is cleared here for the next opening to start
            // from zero.
            pvar_write_f32(t, slot, rsld_p::kOffset, f(0.0f));
            if (hero_in_cuboid(ctx, opening)) rsld_start(ctx, slot, mo, rsld_s::kOpening);
            break;
        case rsld_s::kOpen:
            // Tests the keeping cuboid, not the opening one, so leaving the opening cuboid alone
            // does not close the door.
            if (!hero_in_cuboid(ctx, keeping)) rsld_start(ctx, slot, mo, rsld_s::kClosing);
            break;
        // The hero is not looked at while closing; the door can open again only after it has
        // reached kClosed.
        case rsld_s::kClosing: {
            const float now = rsld_f32(t, slot, rsld_p::kOffset);
            // The last stretch snaps to exactly 0, which the test below needs and which stops the
            // door from passing home. With a step of -0.25, an offset of -0.5 goes to -0.25 and
            // then to 0.
            const float offset = creature_host::abs_f(now) > mo.length ? now - mo.step : 0.0f;
            pvar_write_f32(t, slot, rsld_p::kOffset, f(offset));
            rsld_place(t, slot);
            if (offset == 0.0f) t[slot].state = rsld_s::kClosed;
            break;
        }
        default: break;
    }
}

}  // namespace qz::game
