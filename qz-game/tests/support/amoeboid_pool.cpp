/*
 * Sets up rows of the unit arena as amoeboids or attractors for tests, and answers edge pushes
 * from values the test chooses while logging them.
 */
#include "qz-game/tests/support/amoeboid_pool.hpp"

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"

namespace qz::game::test {

AmoeboidPool::AmoeboidPool(int statics) : UnitArena(statics) {
    for (uint16_t c : {kAmoeboidLargeClass, kAmoeboidMiddleClass, kAmoeboidSmallClass}) animated(c, 8, 20);
}

void AmoeboidPool::amoeboid(uint64_t row, uint16_t class_id, float x, float y, int32_t cuboid) {
    namespace af = amoeboid_field;
    MobyRecord& m = moby(row);
    m.class_id = class_id;
    m.state = 0;
    // The writes below go into this block, so it is sized first; fields that none of them sets
    // read as zero, whatever the row held before.
    m.pvars.assign(640, 0);
    m.spawn_id = static_cast<int16_t>(row);
    m.always_active = 1;
    place(row, x, y, 8);
    MobyArray& t = ctx.table;
    creature_host::set_pvar_f32(t, row, af::kSpeedBase, 3.0f);
    creature_host::set_pvar_f32(t, row, af::kBaseRange, 15.0f);
    pvar_write_u32(t, row, amoeboid_pvar::kRegion, uint32_t(kUnitTerritory));
    pvar_write_u32(t, row, amoeboid_pvar::kClipLimit, 0);
    // All ones is -1 as a signed word, the same pattern the default cuboid of -1 gives below.
    pvar_write_u32(t, row, af::kAttractorGroup, 0xFFFFFFFFu);
    pvar_write_u32(t, row, af::kTargetRegion, 0xFFFFFFFFu);
    pvar_write_u32(t, row, af::kAppearCuboid, static_cast<uint32_t>(cuboid));
}

void AmoeboidPool::attractor(uint64_t row, float x, float y) {
    MobyRecord& m = moby(row);
    m.class_id = kAmoeboidAttractorClass;
    m.state = 1;
    // Added to the flags the row already has, not set in their place.
    m.flags |= moby_flag::kCollected;
    place(row, x, y, 8);
}

AmoeboidEdge RecordingAmoeboidEdge::push(ServicesContext&, uint64_t region, const RegionPoint& point,
                                         const RegionPoint& goal) {
    calls.push_back({region, point, goal});
    return {flag, answer_point ? *answer_point : point};
}

}  // namespace qz::game::test
