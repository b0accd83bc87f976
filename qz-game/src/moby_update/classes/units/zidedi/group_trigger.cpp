// The group-cleared trigger of level 13 (see group_trigger.hpp).
#include "qz-game/src/moby_update/classes/units/zidedi/group_trigger.hpp"

#include <optional>
#include <vector>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/drone.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"

namespace qz::game {

namespace {

namespace zgtp = zidedi_group_trigger_pvar;

// An entry's top bit is dropped before it is used as a row, so 0x8005 and 0x0005 both name row 5.
constexpr uint16_t kZgtRowMask = 0x7FFF;
constexpr int16_t kZgtRigTargetLimit = 3;
constexpr int32_t kZgtNone = -1;

int32_t zgt_word(const MobyArray& t, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, at));
}

// Some listed group, in use, still has a fighting member.
bool zgt_groups_hold(const ServicesContext& ctx, uint64_t row) {
    // The list is read in order and ends at the first -1, so an index after a gap has no effect.
    // An index outside the group table, or a group without a member list, is passed over rather
    // than ending the list. A list that starts with -1 holds nothing back.
    const auto& groups = ctx.game.groups.groups;
    for (uint64_t k = 0; k < zgtp::kGroupSlots; ++k) {
        const int32_t g = zgt_word(ctx.table, row, zgtp::kGroups + 4 * k);
        if (g == kZgtNone) return false;
        if (g < 0 || uint64_t(g) >= groups.size()) continue;
        const std::optional<std::vector<uint16_t>>& members = at(groups, uint64_t(g));
        if (!members) continue;
        if (group_count_live(ctx, *members, 0, kZgtNone) != 0) return true;
    }
    return false;
}

}  // namespace

// Each entry has to pass the tests in turn, and one that fails is skipped without changing the
// count. The group trigger calls this with start 0 and no filter, so there any nonzero result
// means the group is still fighting.
int32_t group_count_live(const ServicesContext& ctx, std::span<const uint16_t> members, int32_t start,
                         int32_t filter) {
    DroneProgramNeighbours rig;
    int32_t count = start;
    for (const uint16_t entry : members) {
        const uint64_t member = entry & kZgtRowMask;
        if (member >= ctx.table.size()) continue;
        const uint8_t state = ctx.table[member].state;
        if (state >= moby_state::kDormant) continue;
        const std::optional<int16_t> target = rig.creature_rig_target(ctx, member);
        // A member without a target value still counts, and so does one whose value is 3; a value
        // of 4 leaves it out.
        if (target && *target > kZgtRigTargetLimit) continue;
        if (filter != kZgtNone && int32_t{state} == filter) continue;
        count = strict_add(count, int32_t{1});
    }
    return count;
}

// Each early return leaves the row's two bytes as they are. Nothing records that the trigger has
// fired, so the conditions are tested afresh on the next tick and the writes repeat while they
// hold.
void zidedi_group_trigger_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < zgtp::kBlock) return;
    if (zgt_groups_hold(ctx, row)) return;
    if (ctx.game.controlled.flag != 0 && ctx.hero.state == kZidediGroupTriggerRiding) return;
    // With -1 the hero may stand anywhere. With a cuboid named, a null level record counts as the
    // hero not being inside.
    if (zgt_word(t, row, zgtp::kVolume) != kZgtNone) {
        if (ctx.game.shared_level_record == nullptr || !pvar_cuboid_holds_hero(ctx, row, zgtp::kVolume)) return;
    }
    const int32_t state = zgt_word(t, row, zgtp::kState);
    const int32_t control = zgt_word(t, row, zgtp::kControl);
    // The whole word is compared with -1 before it is cut to a byte: 255 is written as state 255,
    // while -1 writes nothing. A word of 258 would become state 2.
    if (state != kZgtNone) t[row].state = wrapping_cast<uint8_t>(state);
    if (control != kZgtNone) t[row].scene_state = wrapping_cast<uint8_t>(control);
}

}  // namespace qz::game
