#include "qz-game/tests/support/bot_room.hpp"

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/spatial_grid.hpp"
#include "qz-game/src/moby_update/classes/units/shared/gadgetbot_pvars.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"

namespace qz::game::test {

BotRoom::BotRoom(int statics, uint64_t dynamic)
    : ArenaRig(statics, std::move(SyntheticLevelBuilder().dynamic_slots(dynamic))) {
    game().current_level = 6;
    for (uint64_t row = 1; row <= static_cast<uint64_t>(statics); ++row) moby(row).state = moby_state::kRemovedStatic;
}

void BotRoom::bot(uint64_t row, float x, float y, float z) {
    MobyRecord& m = moby(row);
    m.class_id = kGadgetbotClass;
    m.state = 5;
    m.scene_state = 1;
    m.group = 1;
    m.flags = 0x1000;
    m.always_active = 1;
    m.position = vec(x, y, z);
    m.rotation = {};
    m.pvars.assign(gadgetbot_pvar::kBlock, 0);
    pvar_write_u32(ctx.table, row, gadgetbot_pvar::kRegionSlot, 0xffffffffu);
    pvar_write_u32(ctx.table, row, gadgetbot_pvar::kGroupStamp, 0xffffffffu);
    // Grouped mobys reach the update order through their group's list.
    std::vector<std::optional<std::vector<uint16_t>>>& groups = game().groups.groups;
    if (groups.size() < 2) groups.resize(2);
    if (!groups[1]) groups[1].emplace();
    groups[1]->push_back(static_cast<uint16_t>(row));
}

void BotRoom::target(uint64_t row, uint16_t class_id, float x, float y, std::optional<int16_t> capacity, float z) {
    MobySpawnTemplate kind;
    kind.kind_word = 0x305;
    level.level.classes->templates[class_id] = kind;
    MobyRecord& m = moby(row);
    m.class_id = class_id;
    m.state = 1;
    m.flags = 0x1000;
    m.always_active = 1;
    m.template_byte = 1;
    m.position = vec(x, y, z);
    m.pvars.clear();
    if (!capacity) return;
    m.flags |= 0x20;
    m.pvars.assign(48, 0);
    pvar_write_u32(ctx.table, row, 0, 8);
    pvar_write_u16(ctx.table, row, 12, static_cast<uint16_t>(*capacity));
}

void BotRoom::panel(uint64_t row, float x, float y, float z) {
    MobyRecord& m = moby(row);
    m.class_id = 300;
    m.state = 1;
    m.position = vec(x, y, z);
    ClassCollisionMap map = *game().class_collisions;
    ClassCollisionSpec spec;
    spec.vertices = {{0, -1024, -1024}, {0, 1024, -1024}, {0, 1024, 1024}, {0, -1024, 1024}};
    spec.faces = {{0, 1, 2, 1}, {0, 2, 3, 1}, {0, 2, 1, 1}, {0, 3, 2, 1}};
    map[m.class_id] = read_class_collision(spec);
    game().class_collisions = std::make_shared<const ClassCollisionMap>(map);
    m.bounds = scale_to_query_units(m.position);
    m.bounds.w = scale_to_query_units(f32(1.5f));
    m.scale = formats::ps2::kOne;
    m.matrix = {};
    m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = formats::ps2::kOne;
    m.kept_in_grid = 1;
    grid_enter(game().spatial_grid->cells, static_cast<uint16_t>(row), m.bounds);
    m.grid_rect = grid_cell_rect(m.bounds);
}

uint32_t BotRoom::u32(uint64_t row, uint64_t offset) { return pvar_read_u32(ctx.table, row, offset); }
uint16_t BotRoom::u16(uint64_t row, uint64_t offset) { return pvar_read_u16(ctx.table, row, offset); }
float BotRoom::f(uint64_t row, uint64_t offset) { return pvar_read_word(ctx.table, row, offset).to_host(); }
void BotRoom::set_u32(uint64_t row, uint64_t offset, uint32_t value) { pvar_write_u32(ctx.table, row, offset, value); }
void BotRoom::set_u16(uint64_t row, uint64_t offset, uint16_t value) { pvar_write_u16(ctx.table, row, offset, value); }

}  // namespace qz::game::test
