#include "qz-engine/src/gameplay/level_state.hpp"
#include "qz-engine/src/level/level_load.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/spatial_grid.hpp"

namespace qz::engine::gameplay {
namespace {

using SlotLists = std::vector<std::optional<std::vector<uint64_t>>>;

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (size_t k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
}

// A gameplay file whose group list section at 128 holds `count` and the
// offsets, then the lists' bytes.
std::vector<uint8_t> group_file(int32_t count, std::vector<int32_t> offsets, std::vector<uint8_t> lists) {
    std::vector<uint8_t> b(128, 0);
    put32(b, 72, 128);
    put32(b, 128, uint32_t(count));
    b.resize(144);
    for (size_t i = 0; i < offsets.size(); ++i) put32(b, 144 + 4 * i, uint32_t(offsets[i]));
    b.insert(b.end(), lists.begin(), lists.end());
    return b;
}

// Identifiers below 100 are placed at slot uid + 1000.
std::optional<uint64_t> lookup(uint16_t uid) {
    return uid < 100 ? std::optional<uint64_t>(uid + 1000) : std::nullopt;
}

TEST(GroupLists, ListsOfResolvedSlotsOrNone) {
    // List 0: uids 3, 0x1234 (unresolved), 7 (end). List 1: none (negative).
    // List 2: only unresolved uids: none, not an empty list. List 3: 5 with
    // the end bit, then bytes that belong to no list.
    const std::vector<uint8_t> lists = {3, 0, 0x34, 0x12, 7, 0x80, 0xff, 0x7f, 0xc8, 0x80, 5, 0x80, 9, 0};
    const auto file = group_file(4, {0, -1, 6, 10}, lists);
    EXPECT_EQ(group_lists_from_file(lookup, file),
              (SlotLists{std::vector<uint64_t>{1003, 1007}, std::nullopt, std::nullopt, std::vector<uint64_t>{1005}}));

    auto zero_word = file;
    put32(zero_word, 72, 0);
    EXPECT_EQ(group_lists_from_file(lookup, zero_word), SlotLists{}) << "no section";
    auto negative_section = file;
    put32(negative_section, 72, 0x80000000u);
    EXPECT_EQ(group_lists_from_file(lookup, negative_section), SlotLists{});
    EXPECT_EQ(group_lists_from_file(lookup, std::vector<uint8_t>(75, 0)), SlotLists{}) << "75 bytes or fewer";
    EXPECT_EQ(group_lists_from_file(lookup, group_file(-2, {0}, {3, 0x80})), SlotLists{}) << "a negative count is 0";
    // A count past the offsets the file holds stops at the file's end.
    EXPECT_EQ(group_lists_from_file(lookup, group_file(9, {}, {})).size(), 0u);
    // A list without an end bit runs to the file's end; an odd last byte is dropped.
    EXPECT_EQ(group_lists_from_file(lookup, group_file(1, {0}, {3, 0, 4, 0, 5})),
              (SlotLists{std::vector<uint64_t>{1003, 1004}}));
}

TEST(LevelState, TheSpatialGridHoldsTheSlotsBeforeTheFirstFreeOne) {
    game::MobyArray table;
    table.records.resize(4);
    for (size_t i = 0; i < 4; ++i) {
        game::MobyRecord& m = table.records[i];
        m.state = 0;
        m.kept_in_grid = 1;
        m.bounds = {formats::Ps2Float::from_host(float(20000 + 20000 * i)), formats::Ps2Float::from_host(20000.0f),
                    {}, formats::Ps2Float::from_host(100.0f)};
    }
    table.records[1].kept_in_grid = 0;   // not in the grid
    table.records[2].state = 255;        // free: the walk stops here
    game::GameState state;
    rebuild_spatial_grid(state, table);
    size_t entries = 0;
    for (const auto& cell : state.spatial_grid->cells) entries += cell.size();
    EXPECT_EQ(entries, 1u) << "only slot 0";
    EXPECT_EQ(table.records[0].grid_rect, game::grid_cell_rect(table.records[0].bounds));
    EXPECT_EQ(table.records[3].grid_rect, game::kNoGridCells) << "past the free slot nothing is touched";
}

TEST(LevelState, ShapesAndPathsAreInstalledAsNewCopies) {
    game::Play play;
    game::GameState& state = play.game;
    const auto before = state.shared_level_record;
    formats::LevelShapes shapes;
    shapes.spheres.resize(3);
    install_level_shapes(play, shapes);
    EXPECT_NE(state.shared_level_record, before) << "a new shared record; holders of the old one keep theirs";
    ASSERT_TRUE(state.shared_level_record->shapes);
    EXPECT_EQ(state.shared_level_record->shapes->spheres.size(), 3u);
    EXPECT_EQ(play.tick.level_tables.shapes, state.shared_level_record->shapes)
        << "the tick state holds the game state's shapes, not a copy";
    EXPECT_FALSE(before->shapes);
    // Shapes read again replace both holders' handle; the old shapes stay with whoever kept them.
    const formats::SharedLevelShapes first = play.tick.level_tables.shapes;
    install_level_shapes(play, shapes);
    EXPECT_NE(play.tick.level_tables.shapes, first);
    EXPECT_EQ(play.tick.level_tables.shapes, state.shared_level_record->shapes);
    EXPECT_EQ(first->spheres.size(), 3u);
    const auto w = [](float x) { return formats::Ps2Float::from_host(x); };
    std::vector<formats::PathPoints> paths(2, formats::PathPoints(4));
    paths[1] = {{w(1.5f), w(-2.0f), w(3.25f), w(7.0f)}, {w(-0.0f), w(4.0f), w(-5.5f), w(0.0f)}};
    state.path_table.resize(7);
    state.splines.resize(5);
    EXPECT_EQ(install_paths(state, paths), 2u);
    EXPECT_EQ(state.path_table.size(), 2u) << "replaced, not appended";
    // The currents' splines are the same point lists, word for word.
    ASSERT_EQ(state.splines.size(), 2u) << "replaced, not appended";
    EXPECT_EQ(state.splines[0].size(), 4u);
    const std::vector<game::SplinePoint> second{{1.5f, -2.0f, 3.25f, 7.0f}, {-0.0f, 4.0f, -5.5f, 0.0f}};
    EXPECT_EQ(state.splines[1], second);
    EXPECT_TRUE(std::signbit(state.splines[1][1].x)) << "the words' bits are kept";
    EXPECT_EQ(install_paths(state, {}), 0u);
    EXPECT_TRUE(state.splines.empty());
}

// The shared data replaces what the game state held, also when the file
// does not hold it (then it is empty).
TEST(LevelState, TheSharedDataIsReadOrEmpty) {
    struct Case {
        const char* label;
        std::vector<uint8_t> file;
        std::vector<uint8_t> want;
    };
    std::vector<uint8_t> with(80, 0);
    put32(with, 76, 80);
    put32(with, 80, 3);
    with.resize(96);
    with.insert(with.end(), {7, 8, 9});
    std::vector<uint8_t> negative = with;
    put32(negative, 80, 0xffffffffu);
    std::vector<uint8_t> cut = with;
    cut.resize(97);
    const Case cases[] = {
        {"three bytes", with, {7, 8, 9}},
        {"no section", std::vector<uint8_t>(80, 0), {}},
        {"negative size", negative, {}},
        {"cut short", cut, {}},
        {"file too short", std::vector<uint8_t>(79, 0), {}},
    };
    for (const Case& c : cases) {
        game::GameState state;
        state.shared_data = {1};
        install_shared_data(state, c.file);
        EXPECT_EQ(state.shared_data, c.want) << c.label;
    }
}

// A life begins from the level's respawn block, each block with its word 1,
// both life ticks at the tick counter; what the last life left is gone.
TEST(LevelState, ALifeStartsFromTheRespawnBlockAndTheTickCounter) {
    game::GameState state;
    state.life.slots[14] = 5;
    state.life.counters[2] = 1;
    state.life.handles = {9};
    state.life.tracked[7] = formats::Ps2Float::from_host(1.0f);
    state.life.cleared_word = 3;
    game::ResetBlock level_block;
    level_block.bytes[15] = 0xab;
    level_block.half = 0x1234;
    level_block.byte = 7;
    level_block.word = 99;  // not the level's: a seeded block says 1
    seed_life(state, level_block, 57);
    game::ResetBlock seeded = level_block;
    seeded.word = 1;
    game::LifeState want;
    want.reset_blocks = {seeded, seeded};
    want.life_ticks = {57, 57};
    EXPECT_EQ(state.life, want);

    // The block as level start and the death reload take it from the level.
    LevelData level;
    level.respawn_block.bytes[15] = 0xab;
    level.respawn_block.half = 0x1234;
    level.respawn_block.byte = 7;
    seed_life(state, level_respawn_block(level), 58);
    want.life_ticks = {58, 58};
    EXPECT_EQ(state.life, want);
}

TEST(LevelState, TheAdoptedMobysValueIsZeroOnlyWithTheSwitchOff) {
    struct Case {
        uint64_t present;
        bool ship_adopted;
        std::map<uint64_t, uint32_t> want;
    };
    const Case cases[] = {
        {1, false, {{4, 0}, {9, 3}}},
        {1, true, {{4, 8}, {9, 3}}},
        {0, false, {{4, 8}, {9, 3}}},
    };
    for (const Case& c : cases) {
        game::GameState state;
        state.moby_values = {{4, 8}, {9, 3}};
        note_adopted_moby_value(state, AdoptedMoby{c.present, 4, 11}, c.ship_adopted);
        EXPECT_EQ(state.moby_values, c.want) << c.present << " " << c.ship_adopted;
    }
}

TEST(LevelState, CameraLinksDamageTableAndSnapshots) {
    const std::vector<CameraLinkRecord> cameras = {{1, 7}, {0, 9}, {2, 11}};
    EXPECT_EQ(camera_link_values(cameras), (std::vector<std::optional<uint32_t>>{7, std::nullopt, 11}));
    const game::DamageTable damage = damage_table_new();
    ASSERT_EQ(damage.records.size(), 64u);
    EXPECT_EQ(damage.records[63], game::DamageRecord{});
    EXPECT_EQ(damage.head, 0);

    game::MobyRecord m;
    m.class_id = 77;
    m.kept_in_grid = 1;
    for (size_t i = 0; i < 16; ++i) m.matrix[i] = formats::Ps2Float::from_host(float(i));
    const MobySnapshot s = moby_snapshot(m);
    EXPECT_EQ(s.class_id, 77);
    EXPECT_EQ(s.rows[1][2].to_host(), 6.0f) << "row 1, third component";
    EXPECT_EQ(s.rows[2][0].to_host(), 8.0f);
}

TEST(LevelState, BindingsOfTheUpdatableMobys) {
    game::MobyArray table;
    table.records.resize(4);
    table.records[0].class_id = 419;
    table.records[1].class_id = 5;  // no update routine
    table.records[2].class_id = 87;
    table.records[3].class_id = 419;
    const std::vector<uint64_t> slot_to_instance = {10, 11, 12, 13};
    // Placed instance 10 is animation instance 4; 12 has none.
    std::vector<std::optional<uint64_t>> links(13);
    links[10] = 4;
    MobyAnim store = moby_anim_new(std::vector<MobyAnimSeed>(5), links, 0, {}, true);
    EXPECT_EQ(instanced_moby_bindings(table, 0, 3, slot_to_instance, &store),
              (std::vector<InstanceBinding>{{0, 10, 1, 4}, {2, 12, 0, 12}}));
    EXPECT_EQ(instanced_moby_bindings(table, 0, 1, slot_to_instance, nullptr),
              (std::vector<InstanceBinding>{{0, 10, 0, 10}}));
    EXPECT_DEATH(instanced_moby_bindings(table, 0, 4, std::span(slot_to_instance).first(3), nullptr),
                 "slot 3 is past the 3 slots");
}

TEST(LevelState, OneValueRecordPerLevelSlot) {
    EXPECT_EQ(level_slot(19), level_slot(25));
    EXPECT_EQ(level_slot(7), 7u);
    LevelValue ones;
    ones.fill(1);
    EXPECT_EQ(level_value_record(), ones) << "the fall-back: every byte 1";
    EXPECT_EQ(level_value_record(), level_value_record());
    EXPECT_TRUE(level_address_set().empty());
}

// Counts the computations it is asked for; each value holds its level.
class RecordingSlotSource final : public LevelSlotSource {
public:
    std::vector<uint32_t> values, sets;
    LevelValue value(uint32_t level) override {
        values.push_back(level);
        LevelValue v{};
        v[0] = static_cast<uint8_t>(level);
        return v;
    }
    std::set<uint32_t> address_set(uint32_t level) override {
        sets.push_back(level);
        return {level};
    }
};

TEST(LevelState, EachLevelSlotIsComputedOnce) {
    RecordingSlotSource source;
    LevelSlotCache cache(source);
    // Levels 19 and 25 share the last slot: the record computed for 19.
    EXPECT_EQ(cache.value_record(19)[0], 19);
    EXPECT_EQ(cache.value_record(25)[0], 19);
    EXPECT_EQ(cache.value_record(7)[0], 7);
    EXPECT_EQ(cache.value_record(7)[0], 7);
    EXPECT_EQ(source.values, (std::vector<uint32_t>{19, 7}));
    // The address sets keep slots of their own.
    EXPECT_EQ(cache.address_set(25), std::set<uint32_t>{25});
    EXPECT_EQ(cache.address_set(19), std::set<uint32_t>{25});
    EXPECT_EQ(source.sets, (std::vector<uint32_t>{25}));
}

}  // namespace
}  // namespace qz::engine::gameplay
