/*
 * Builds level 4's interactive units on top of the unit arena. The constructor sets the level-wide
 * state (items, texts, talk script) and hands the context pointers to the arena's own group table
 * and inventory; the other methods each turn a row into one kind of unit by setting its class and
 * state and, where it has one, a cleared block with its links. The block has to be assigned before
 * its fields are written. logger_unit() builds on logger() and then changes the parts that differ.
 */
#include "qz-game/tests/support/dedaza_arena.hpp"

#include <memory>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/ledge_block.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/logger.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/terminal.hpp"

namespace qz::game::test {

namespace {

Ps2Float w(float v) { return Ps2Float::from_host(v); }

}  // namespace

DedazaArena::DedazaArena(int statics) : UnitArena(statics) {
    GameState& g = game();
    g.current_level = 4;
    groups.level = 4;
    // The context keeps the addresses of these two members, so the arena must stay where it was
    // built for as long as the context is used.
    ctx.level_groups = &groups;
    ctx.inventory = &inventory;
    g.owned_items.assign(37, 0);
    g.item_texts.assign(50, -1);
    g.item_texts[9] = kDedazaItemText;
    g.item_texts[46] = kDedazaBodyItemText;
    auto tables = std::make_shared<TalkTables>();
    tables->level_ranges = {0, 0, 0, 0, 0, 4};
    tables->node_lists = {{InteractionEntry{5, 7, 0, 0, 0, 0, 0, 1}}};
    g.level_tables = tables;
}

void DedazaArena::terminal(uint64_t row, float x, float y, uint8_t group, int32_t cuboid) {
    MobyRecord& t = moby(row);
    t.class_id = kDedazaTerminalClass;
    t.state = 0;
    t.respawn_group = group;
    t.kept_in_grid = 1;
    t.pvars.assign(dedaza_terminal_pvar::kBlock, 0);
    place(row, x, y, 8);
    t.matrix[5] = w(3.0f);
    pvar_write_u32(ctx.table, row, dedaza_terminal_pvar::kPromptCuboid, static_cast<uint32_t>(cuboid));
    // Entry 0 here picks the talk slot that the constructor's script fills.
    game().interaction_slots[row] = 0;
}

void DedazaArena::pickup(uint64_t row, float x, float y, int32_t checkpoint) {
    MobyRecord& p = moby(row);
    p.class_id = kDedazaPickupClass;
    p.state = 0;
    place(row, x, y, 8);
    p.pvars.assign(8, 0);
    // The row number is stored as it is, unlike the logger's link, which is stored one higher.
    pvar_write_u32(ctx.table, row, dedaza_pickup_pvar::kCheckpoint, static_cast<uint32_t>(checkpoint));
}

void DedazaArena::checkpoint_moby(uint64_t row, float x, float y, float z, float yaw) {
    MobyRecord& c = moby(row);
    c.class_id = 1;
    c.state = 1;
    place(row, x, y, z);
    // The first two angles are fixed, unequal and not zero, so a test that compares all three
    // notices a dropped or swapped one.
    c.rotation = {w(0.1f), w(0.2f), w(yaw), w(0.0f)};
}

void DedazaArena::piece(uint64_t row, uint16_t class_id, int16_t spawn_id, int32_t trigger, float x, float y,
                        float z) {
    MobyRecord& m = moby(row);
    m.class_id = class_id;
    m.state = 0;
    m.spawn_id = spawn_id;
    m.pvars.assign(dedaza_moving_piece_pvar::kMinimum, 0);
    place(row, x, y, z);
    pvar_write_u32(ctx.table, row, dedaza_moving_piece_pvar::kTrigger, static_cast<uint32_t>(trigger));
}

void DedazaArena::ledge(uint64_t row, float x, float y, float z) {
    MobyRecord& m = moby(row);
    m.class_id = 584;
    m.state = 0;
    m.pvars.assign(dedaza_ledge_block_pvar::kBlock, 0);
    place(row, x, y, z);
}

int32_t DedazaArena::logger(uint64_t row, float x, float y, const std::vector<std::array<float, 2>>& points,
                            int64_t linked, float sight) {
    namespace lp = dedaza_logger_pvar;
    animated(kDedazaLoggerClass, 14, 8);
    PathPoints path;
    for (const auto& p : points) path.push_back({w(p[0]), w(p[1]), w(8.0f), w(0.0f)});
    // The size before the push is the new path's index: with 4 paths present the new one gets
    // index 4. Paths are only appended, so indices returned earlier stay valid.
    const int32_t index = static_cast<int32_t>(game().path_table.size());
    game().path_table.push_back(path);
    MobyRecord& m = moby(row);
    m.class_id = kDedazaLoggerClass;
    m.state = dedaza_logger_state::kWalking;
    m.pvars.assign(lp::kBlock, 0);
    place(row, x, y, 8);
    if (linked >= 0) {
        const uint64_t l = static_cast<uint64_t>(linked);
        animated(kDedazaLoggerClass + 1, 14, 8);
        moby(l).class_id = kDedazaLoggerClass + 1;
        moby(l).state = 1;
        place(l, x, y, 8);
        // The link is stored as row + 1, so row 5 becomes 6. Without a linked row the cleared
        // block keeps 0, which therefore cannot be mistaken for row 0.
        pvar_write_u32(ctx.table, row, lp::kLinked, static_cast<uint32_t>(l + 1));
    }
    pvar_write_u32(ctx.table, row, lp::kPath, static_cast<uint32_t>(index));
    pvar_write_f32(ctx.table, row, lp::kSight, w(sight));
    return index;
}

int32_t DedazaArena::logger_unit(uint64_t row, float x, float y, const std::vector<std::array<float, 2>>& points,
                                 int32_t trigger, float sight) {
    namespace lp = dedaza_logger_pvar;
    const int32_t index = logger(row, x, y, points, -1, sight);
    // Comes after logger(), which set this class up with 8 frames, so that the 30-frame sequences
    // are the ones that stay.
    animated(kDedazaLoggerClass, 14, 30);
    animated(kDedazaLoggerPartnerClass, 14, 30);
    MobyRecord& m = moby(row);
    m.state = dedaza_logger_state::kStart;
    // Resizing keeps the path and sight range logger() has written and zeroes only the added
    // bytes, from 1088 to 1104; an assign here would wipe both.
    m.pvars.resize(lp::kUnitBlock, 0);
    m.always_active = 1;
    m.scale = w(1.0f);
    pvar_write_u32(ctx.table, row, lp::kTrigger, static_cast<uint32_t>(trigger));
    return index;
}

}  // namespace qz::game::test
