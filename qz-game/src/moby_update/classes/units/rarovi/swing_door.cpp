// The level-15 swing door (see swing_door.hpp).
#include "qz-game/src/moby_update/classes/units/rarovi/swing_door.hpp"

#include <array>
#include <vector>

#include "qz-game/src/collision_query/level_regions.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"

namespace qz::game {

namespace {

namespace rsdp = rarovi_swing_door_pvar;
namespace rsds = rarovi_swing_door_state;
using host_words::f;
using host_words::h;

constexpr float kRsdOpenAngle = 0.61086524f;  // 35 degrees
// Twelve steps of 2.9166667 degrees make up the 35 degrees, so a full swing takes about twelve
// ticks each way.
constexpr float kRsdStep = 0.050905436f;      // 2.9166667 degrees a tick
constexpr uint16_t kRsdMirrored = 0x8000;
constexpr uint8_t kRsdSwitchOn = 2;
constexpr uint64_t kRsdHeaderBytes = 20;

// Block words are read unsigned and the cast restores the sign, so 0xFFFFFFFF comes out as -1, the
// value for no cuboid and no link.
int32_t rsd_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}

std::array<float, 3> rsd_point(const Ps2Vec& p) { return {h(p.x), h(p.y), h(p.z)}; }

// Cuboid -1, or one past the list, holds nothing.
bool rsd_inside(const ServicesContext& ctx, int32_t volume, const std::array<float, 3>& p) {
    return point_in_level_cuboid(ctx.game.shared_level_record->shapes, p, volume);
}

// A moby whose flags mark a target header and whose block holds one: a
// nonzero offset g in its first word and at least g + 20 bytes.
bool rsd_has_target_header(const MobyArray& t, uint64_t row) {
    const MobyRecord& m = t[row];
    // The size test has to come before the read below, which takes the first four bytes of the
    // block.
    if ((m.flags & moby_flag::kTarget) == 0 || m.pvars.size() < 4) return false;
    const uint32_t g = pvar_read_u32(t, row, 0);
    // The sum is formed in 64 bits, so a huge offset cannot wrap to a small one and pass. With g =
    // 16 the block must hold at least 36 bytes.
    return g != 0 && m.pvars.size() >= uint64_t{g} + kRsdHeaderBytes;
}

// What the surroundings ask of the door this tick. The two are never both true; with both false no
// new movement is started.
struct RsdTriggers {
    bool open = false;
    bool may_close = false;
};

RsdTriggers rsd_triggers(const ServicesContext& ctx, uint64_t slot) {
    const MobyArray& t = ctx.table;
    RsdTriggers r;
    const int32_t link = rsd_i32(t, slot, rsdp::kSwitch);
    // Any link other than -1 replaces the volumes altogether. A row outside the table, another
    // class or another switch state leaves open false. may_close stays false on this path, and the
    // open state is left only through may_close, so a linked door that has opened stays open.
    if (link != -1) {
        if (link >= 0 && static_cast<uint64_t>(link) < t.size()) {
            const MobyRecord& s = t[static_cast<uint64_t>(link)];
            r.open = s.class_id == kRaroviSwingDoorSwitchClass && s.state == kRsdSwitchOn;
        }
        return r;
    }
    // The setup case uses neither answer, so the cuboid tests and the walk over the mobys are
    // skipped on that tick.
    if (t[slot].state == rsds::kSetup) return r;
    const int32_t opening = rsd_i32(t, slot, rsdp::kOpenVolume);
    const int32_t holding = rsd_i32(t, slot, rsdp::kHoldVolume);
    const std::array<float, 3> hero = rsd_point(ctx.hero.position);
    const std::array<float, 3> view = rsd_point(ctx.view_position);
    if (rsd_inside(ctx, opening, hero) || rsd_inside(ctx, opening, view)) {
        r.open = true;
    } else {
        r.may_close = !(rsd_inside(ctx, holding, hero) || rsd_inside(ctx, holding, view));
    }
    const std::vector<uint64_t> order = moby_update_order(t, ctx.view_position, ctx.game.groups).order;
    for (uint64_t row : order) {
        // The row is checked against the table before it is used as an index, and mobys without a
        // target header have no say.
        if (row >= t.size() || !rsd_has_target_header(t, row)) continue;
        const std::array<float, 3> p = rsd_point(t[row].position);
        if (rsd_inside(ctx, opening, p)) {
            r.open = true;
        } else if (rsd_inside(ctx, holding, p)) {
        } else {
            r.may_close = true;
        }
    }
    // Opening wins over closing, whichever moby or point asked for it.
    r.may_close = r.may_close && !r.open;
    return r;
}

void rsd_sound(ServicesContext& ctx, uint64_t slot) {
    const int32_t voice = push_moby_event(ctx, 0, 0, slot);
    pvar_write_u32(ctx.table, slot, rsdp::kVoice, wrapping_cast<uint32_t>(voice));
}

// The heading of the swing angle from the closed heading, on the door's side.
void rsd_turn(MobyArray& t, uint64_t slot, bool mirrored) {
    // The swing runs from 0 down to -35 degrees on both kinds of door; only the sign it is applied
    // with differs. From a closed heading of 45 degrees a plain door opens to 10 and a mirrored
    // one to 80.
    const float closed = h(pvar_read_word(t, slot, rsdp::kClosedHeading));
    const float swing = h(pvar_read_word(t, slot, rsdp::kSwing));
    t[slot].rotation.z = f(wrap_angle(mirrored ? closed - swing : closed + swing));
}

}  // namespace

void rarovi_swing_door_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The block is never grown here, so a shorter one ends the update before a field is read.
    if (t[slot].pvars.size() < rsdp::kBlock) return;
    const RsdTriggers go = rsd_triggers(ctx, slot);
    const bool mirrored = pvar_read_u32(t, slot, rsdp::kMirror) != 0;
    switch (t[slot].state) {
        case rsds::kSetup: {
            MobyRecord& m = t[slot];
            if (mirrored) m.flags |= kRsdMirrored;
            // The placed heading is the open one and must be read before the rotation is
            // overwritten. Placed at 90 degrees, a plain door closes at 125 and a mirrored one at
            // 55.
            const float heading = h(m.rotation.z);
            const float closed = wrap_angle(mirrored ? heading - kRsdOpenAngle : heading + kRsdOpenAngle);
            pvar_write_f32(t, slot, rsdp::kClosedHeading, f(closed));
            pvar_write_f32(t, slot, rsdp::kSwing, f(0.0f));
            m.rotation.z = f(closed);
            m.state = rsds::kClosed;
            break;
        }
        case rsds::kClosed:
            // Swing and heading are set again on each closed tick, so rounding left over from a
            // swing does not build up.
            pvar_write_f32(t, slot, rsdp::kSwing, f(0.0f));
            t[slot].rotation.z = pvar_read_word(t, slot, rsdp::kClosedHeading);
            if (go.open) {
                t[slot].state = rsds::kOpening;
                rsd_sound(ctx, slot);
            }
            break;
        case rsds::kOpening: {
            float swing = wrap_angle(h(pvar_read_word(t, slot, rsdp::kSwing)) - kRsdStep);
            // The limit is clamped so that the door ends exactly on its placed heading. The test
            // is strict: a swing that lands just on the limit finishes one tick later.
            if (swing < -kRsdOpenAngle) {
                swing = -kRsdOpenAngle;
                t[slot].state = rsds::kOpen;
            }
            pvar_write_f32(t, slot, rsdp::kSwing, f(swing));
            rsd_turn(t, slot, mirrored);
            break;
        }
        case rsds::kOpen:
            if (go.may_close) {
                t[slot].state = rsds::kClosing;
                rsd_sound(ctx, slot);
            }
            break;
        case rsds::kClosing: {
            float swing = wrap_angle(h(pvar_read_word(t, slot, rsdp::kSwing)) + kRsdStep);
            if (swing > 0.0f) {
                swing = 0.0f;
                t[slot].state = rsds::kClosed;
            }
            pvar_write_f32(t, slot, rsdp::kSwing, f(swing));
            rsd_turn(t, slot, mirrored);
            // Tested last, so it also overrides the closed state set above. The swing is kept, and
            // the door turns back from where it stands instead of jumping.
            if (go.open) t[slot].state = rsds::kOpening;
            break;
        }
        default: break;
    }
}

}  // namespace qz::game
