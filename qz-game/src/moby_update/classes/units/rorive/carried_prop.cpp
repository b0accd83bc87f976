// The level-5 carried prop (see carried_prop.hpp).
#include "qz-game/src/moby_update/classes/units/rorive/carried_prop.hpp"

#include <array>
#include <optional>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/creature/trigger_frames.hpp"

namespace qz::game {

namespace {

namespace cpp_pvar = carried_prop_pvar;
namespace cps = carried_prop_state;
using host_words::f;
using host_words::h;

// The parent's trigger frame: none for a row outside the table or a parent
// that publishes no motion record.
std::optional<TriggerFrame> carried_prop_frame(const MobyArray& t, int32_t parent) {
    if (parent < 0 || static_cast<uint64_t>(parent) >= t.size()) return std::nullopt;
    return moby_trigger_frame(t[static_cast<uint64_t>(parent)]);
}

Vec3f carried_prop_read3(const MobyArray& t, uint64_t slot, uint64_t at) {
    return {h(pvar_read_word(t, slot, at)), h(pvar_read_word(t, slot, at + 4)), h(pvar_read_word(t, slot, at + 8))};
}
void carried_prop_write3(MobyArray& t, uint64_t slot, uint64_t at, const Vec3f& v) {
    // Three words are written and the fourth is left alone, which is how the words at 0x6c and
    // 0x7c survive.
    for (uint64_t i = 0; i < 3; ++i) pvar_write_f32(t, slot, at + 4 * i, f(v[i]));
}

Pose carried_prop_local(const MobyArray& t, uint64_t slot) {
    return {carried_prop_read3(t, slot, cpp_pvar::kLocalPosition), carried_prop_read3(t, slot, cpp_pvar::kLocalAngles)};
}
void carried_prop_store_local(MobyArray& t, uint64_t slot, const Pose& local) {
    carried_prop_write3(t, slot, cpp_pvar::kLocalPosition, local.position);
    carried_prop_write3(t, slot, cpp_pvar::kLocalAngles, local.angles);
}

}  // namespace

void rorive_carried_prop_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The parent's row is the last word used: 0x80 plus its 4 bytes makes 132, so a shorter block
    // cannot name a parent.
    if (t[slot].pvars.size() < cpp_pvar::kBlock) return;
    const int32_t parent = wrapping_cast<int32_t>(pvar_read_u32(t, slot, cpp_pvar::kParent));
    switch (t[slot].state) {
        case cps::kWaiting: {
            // Written on each waiting tick and ahead of the parent test, so a prop without a
            // parent has the flag set too.
            pvar_write_u32(t, slot, cpp_pvar::kMotionFlags, 1);
            if (parent < 0) return;
            // Fixes the prop's present pose relative to the parent. Without a frame the local
            // words keep what the block already held, and the prop still moves on to the carried
            // state, so the capture is tried once and not repeated.
            if (const std::optional<TriggerFrame> frame = carried_prop_frame(t, parent)) {
                const MobyRecord& m = t[slot];
                const Pose world{{h(m.position.x), h(m.position.y), h(m.position.z)},
                                 {h(m.rotation.x), h(m.rotation.y), h(m.rotation.z)}};
                carried_prop_store_local(t, slot, trigger_frame_to_local(*frame, world));
            }
            // No movement is stored on this tick; the first motion record follows on the next one.
            t[slot].state = cps::kCarried;
            break;
        }
        case cps::kCarried: {
            // Both copies must be taken before the pose is replaced, as they are the starting
            // point for the movement published below.
            const Ps2Vec saved_position = t[slot].position;
            const Ps2Vec saved_rotation = t[slot].rotation;
            if (const std::optional<TriggerFrame> frame = carried_prop_frame(t, parent)) {
                // The local pose is handed over as a changeable value and stored back, so an
                // adjustment made to it by the conversion carries over to the next tick.
                Pose local = carried_prop_local(t, slot);
                const Pose world = trigger_frame_to_world(*frame, t[slot].priority, local);
                carried_prop_store_local(t, slot, local);
                MobyRecord& m = t[slot];
                // The w lanes of position and rotation keep their own values, since the frame
                // yields three numbers for each.
                m.position = {f(world.position[0]), f(world.position[1]), f(world.position[2]), m.position.w};
                m.rotation = {f(world.angles[0]), f(world.angles[1]), f(world.angles[2]), m.rotation.w};
            }
            MobyRecord& m = t[slot];
            // Moving from x = 10 to x = 10.25 gives a shift of 0.25. The w difference comes out as
            // zero because w was not replaced.
            const std::array<Ps2Float, 4> shift = {
                f(h(m.position.x) - h(saved_position.x)), f(h(m.position.y) - h(saved_position.y)),
                f(h(m.position.z) - h(saved_position.z)), f(h(m.position.w) - h(saved_position.w))};
            trigger_record_store(m.pvars, cpp_pvar::kMotion, shift, xyz(saved_rotation), xyz(m.rotation));
            break;
        }
        default: break;
    }
}

}  // namespace qz::game
