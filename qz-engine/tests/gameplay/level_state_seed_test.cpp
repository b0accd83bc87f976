/*
 * Checks the steps that turn a loaded level and a start state into the values a game state begins
 * with. The tests share no fixture: each builds its input by hand, calls one or two seeding
 * functions and compares what they return or leave in a fresh state. The first half covers saved
 * progress: landing, flag bits, per-level values and instance groups. The second half covers data
 * copied or shared from the level, then the class templates built from its class ids and raw
 * header bytes. Most expectations compare whole containers, so a stray extra entry fails as surely
 * as a missing one.
 */
#include "qz-engine/src/gameplay/level_state_seed.hpp"

#include <gtest/gtest.h>

#include "qz-engine/src/gameplay/level_start.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::engine::gameplay {
namespace {

// A pending transition selects which flag counts: with one, arrival decides and landing is
// ignored; without one, it is the other way round. The latch overrides both, which is why the two
// latch rows set both flags and still expect false.
TEST(LevelSeeding, TheShipLandingEntry) {
    // A travel state with a transition pending or not, and the two flags.
    auto travel = [](bool pending, uint8_t arrival, uint8_t landing) {
        TravelState t;
        // The transition's presence is what matters here; the destination just fills it in and no
        // row varies it.
        if (pending) t.transition = TravelTransition{.destination = 3};
        t.arrival = arrival;
        t.landing = landing;
        return t;
    };
    struct Case {
        const char* what;
        std::optional<TravelState> travel;
        bool latch;
        bool landing;
    };
    const std::vector<Case> cases = {
        {"no travel state", std::nullopt, false, false},
        {"an arrival while an entry is pending", travel(true, 1, 0), false, true},
        {"a pending entry without the arrival flag", travel(true, 0, 1), false, false},
        {"the landing flag with no entry pending", travel(false, 0, 1), false, true},
        {"the arrival flag with no entry pending", travel(false, 1, 0), false, false},
        {"the latch set: an arrival does not count", travel(true, 1, 1), true, false},
        {"the latch set: a landing does not count", travel(false, 1, 1), true, false},
    };
    // The function takes a pointer, with null for no travel state. The pointer refers to the
    // optional inside the case, which outlives the call.
    for (const Case& c : cases)
        EXPECT_EQ(entered_by_ship_landing(c.travel ? &*c.travel : nullptr, c.latch), c.landing) << c.what;
}

TEST(LevelSeeding, EveryLevelsFlagBitsBecomeItsFlags) {
    game::StartState start;
    // Bits count from the lowest bit of byte 0, so an id is byte * 8 + bit: byte 255 with 0x80
    // gives 255 * 8 + 7 = 2047, and byte 125 with 0x05 gives 1000 and 1002. The level's index
    // becomes the first half of the pair.
    start.levels[0].killed_bits[0] = 0x01;       // bit 0
    start.levels[5].killed_bits[255] = 0x80;     // bit 2047
    start.levels[19].killed_bits[125] = 0x05;    // bits 1000 and 1002
    game::GameState state;
    // Level 3 has no bits set in the start state, so this pair survives only if the flags are
    // merged into the set rather than replacing it.
    state.destroyed_ids.insert({3, 9});  // already there: kept
    apply_start_level_flags(state, start);
    EXPECT_EQ(state.destroyed_ids,
              (std::set<std::pair<int32_t, int16_t>>{{0, 0}, {3, 9}, {5, 2047}, {19, 1000}, {19, 1002}}));
}

TEST(LevelSeeding, TheStartStateValuesOfTheLevel) {
    struct Case {
        const char* what;
        uint32_t level;
        // Pairs to write into the level's record, by slot. The second number of a pair is the high
        // half, the one that becomes a value; the first is dropped, so {5, -2} in slot 2 of level
        // 4 yields key {4, 2} with value -2.
        std::vector<std::pair<size_t, std::array<int16_t, 2>>> slot_words;
        std::map<std::pair<int32_t, uint64_t>, int16_t> values;
        // Empty when the level has no record; every counter must then stay zero.
        std::optional<size_t> counter_slot;  // where the record's value goes
    };
    const std::vector<Case> cases = {
        {"zero high halves add nothing", 4, {{0, {7, 0}}, {63, {-1, 0}}}, {}, 4},
        {"each non-zero high half, also negative ones", 4, {{1, {0, 3}}, {2, {5, -2}}, {63, {0, 1}}},
         {{{4, 1}, 3}, {{4, 2}, -2}, {{4, 63}, 1}}, 4},
        {"level 19: the last record", 19, {{0, {0, 9}}}, {{{19, 0}, 9}}, 19},
        {"level 20: no record of it", 20, {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        game::StartState start;
        start.bolts = 1234;
        start.bolt_doubling = 2;
        start.gold_weapon_flags[39] = 1;
        for (auto& record : start.levels) {
            // A marker in every record shows up if a value is read from the wrong level, or if
            // counters of other levels are filled as well. The seeded level's own record is
            // overwritten with 55 below.
            record.words_4000[0] = -77;  // every level's own value
            for (const auto& [slot, pair] : c.slot_words) record.short_pairs[slot] = pair;
        }
        // Level 20 is one past the last record, so the write has to be guarded here, and the
        // seeding call has to cope with the same index.
        if (c.level < start.levels.size()) start.levels[c.level].words_4000[0] = 55;
        game::GameState state;
        seed_start_state_values(state, start, c.level);
        EXPECT_EQ(state.bolts, 1234) << c.what;
        // The doubling value lands in the last of the five words and the other four stay zero.
        EXPECT_EQ(state.bolt_drop_state, (std::array<int32_t, 5>{0, 0, 0, 0, 2})) << c.what;
        // Asserted rather than expected because the next line indexes element 39; a shorter vector
        // would be read out of bounds.
        ASSERT_EQ(state.gold_weapons_at_entry.size(), 40u) << c.what;
        EXPECT_EQ(state.gold_weapons_at_entry[39], 1) << c.what;
        EXPECT_EQ(state.destroyed_by_level, c.values) << c.what;
        std::array<int32_t, game::kLevelCounters> counters{};
        if (c.counter_slot) counters[*c.counter_slot] = 55;
        EXPECT_EQ(state.tick_queues.level_counters, counters) << c.what;
    }
}

// A placed instance with the spawn rule's fields: flags, spawn id and count.
formats::MobyInstanceRecord placed(uint32_t flags, int32_t id, int32_t count) {
    formats::MobyInstanceRecord r;
    // Writes a 32-bit value lowest byte first, as the record stores its fields. A spawn id of -1
    // passes through the unsigned cast and becomes four 0xff bytes.
    const auto put = [&](size_t at, uint32_t v) {
        for (size_t k = 0; k < 4; ++k) r.bytes[at + k] = uint8_t(v >> (8 * k));
    };
    put(8, flags);
    put(12, uint32_t(id));
    put(16, uint32_t(count));
    return r;
}

TEST(LevelSeeding, InstanceGroupsStopAtTheAdoptedInstance) {
    // Instance 1 and 3 are of a group (flag 0x10): each takes a slot of the
    // table from the top; instance 2 is killed for good in the saved
    // progress (flag 0x4).
    const std::vector<formats::MobyInstanceRecord> instances = {placed(0, -1, 7), placed(0x10, 5, 2),
                                                                placed(0x4, 9, 1), placed(0x10, 6, 4)};
    StartState saved;
    // Byte 1, bit 1 is 1 * 8 + 1 = 9, the spawn id of instance 2. The record index 2 matches the
    // level passed to the seeding call below.
    saved.progress.levels[2].killed_bits[1] = 0x02;  // spawn id 9
    // A slot holds the spawn id plus one, so 6 stands for id 5 and 0 for a free slot. Instance 1
    // finds its id here and reuses slot 63, leaving 62 as the next one down for instance 3, which
    // stores 6 + 1 = 7.
    saved.progress.levels[2].short_pairs[63] = {6, 0};  // slot 63 already holds spawn id 5
    struct Case {
        const char* what;
        // The first number says whether adoption is asked for, the second is the instance index at
        // which the build stops. {1, 2} keeps the entries of instances 0 and 1; {0, 1} stops
        // nothing.
        std::optional<AdoptedInstance> adopted;
        const StartState* start;
        // One entry per instance, in order: the placed count twice, the slot, and a last field
        // that is 0 for an instance already killed. Instance 0, with no flags, gets 254 for its
        // slot; instance 2, with flag 0x4, gets 255 whether killed or not. Without a start state
        // there is no kill to find, so its last field is 1.
        std::vector<game::InstanceGroupEntry> entries;
        std::array<std::pair<size_t, uint16_t>, 2> slots;  // two slots of the table after the build
    };
    // Adopting index 0 gives no entries at all, yet slot 63 still reads 6: the saved slots are
    // loaded before the instances are walked, not as a result of it.
    const std::vector<Case> cases = {
        {"all instances", std::nullopt, &saved, {{7, 7, 254, 1}, {2, 2, 63, 1}, {1, 1, 255, 0}, {4, 4, 62, 1}},
         {{{63, 6}, {62, 7}}}},
        {"an adoption not asked for", AdoptedInstance{0, 1}, &saved,
         {{7, 7, 254, 1}, {2, 2, 63, 1}, {1, 1, 255, 0}, {4, 4, 62, 1}}, {{{63, 6}, {62, 7}}}},
        {"the adopted index", AdoptedInstance{1, 2}, &saved, {{7, 7, 254, 1}, {2, 2, 63, 1}}, {{{63, 6}, {62, 0}}}},
        {"adopting the first", AdoptedInstance{1, 0}, &saved, {}, {{{63, 6}, {62, 0}}}},
        {"an index past the instances", AdoptedInstance{1, 99}, &saved,
         {{7, 7, 254, 1}, {2, 2, 63, 1}, {1, 1, 255, 0}, {4, 4, 62, 1}}, {{{63, 6}, {62, 7}}}},
        {"without a start state", std::nullopt, nullptr,
         {{7, 7, 254, 1}, {2, 2, 63, 1}, {1, 1, 255, 1}, {4, 4, 62, 1}}, {{{63, 6}, {62, 7}}}},
    };
    for (const Case& c : cases) {
        game::GameState state;
        seed_instance_groups(state, instances, c.adopted ? &*c.adopted : nullptr, c.start, 2);
        EXPECT_EQ(state.level_seed.instance_groups, c.entries) << c.what;
        for (const auto& [slot, value] : c.slots) EXPECT_EQ(state.level_seed.group_slots[slot], value) << c.what;
    }
}

TEST(LevelSeeding, TheRippleModuleOwnsItsCopyAndStartsUninitialised) {
    LevelRippleData data;
    data.records.resize(2);
    data.records[1][35] = 9;
    game::RippleModule module = ripple_module_new(clone_ripple_data(data));
    EXPECT_EQ(module.state, 0xFFFFFFFFu);
    EXPECT_TRUE(module.table.empty());
    EXPECT_EQ(module.records, data.records);
    // Writing through the module proves the records were cloned; with shared storage the level's 9
    // would turn into 1.
    module.records[1][35] = 1;
    EXPECT_EQ(data.records[1][35], 9) << "the level's data stay as loaded";
}

TEST(LevelSeeding, TheLevelBlockAndTheSharedAssets) {
    LevelBlock block;
    block.list = {4, 5, 6};
    block.word = 0xabcd;
    block.bytes[927] = 3;

    // The help log's copy takes it all; the talk tables' copy the list and the word.
    game::GameState help;
    // Separate states are used for the two installers, so a field that the list-only one leaves
    // alone is still at its initial zero when checked.
    install_level_block(help, block);
    EXPECT_EQ(*help.help_state.shared_words, block.list);
    EXPECT_EQ(help.level_seed.block_word, 0xabcdu);
    EXPECT_EQ(help.level_seed.block_present, 1);
    EXPECT_EQ(help.level_seed.block_bytes[927], 3);
    game::GameState talk;
    install_level_block_list(talk, block);
    EXPECT_EQ(*talk.help_state.shared_words, block.list);
    EXPECT_EQ(talk.level_seed.block_word, 0xabcdu);
    EXPECT_EQ(talk.level_seed.block_present, 0);
    EXPECT_EQ(talk.level_seed.block_bytes[927], 0);

    // A level without the block leaves the copies of the level before.
    const auto kept = help.help_state.shared_words;
    // Both installers run on the state that already holds a block, since either one could clear it
    // when given nothing.
    install_level_block(help, std::nullopt);
    install_level_block_list(help, std::nullopt);
    EXPECT_EQ(help.help_state.shared_words, kept);
    EXPECT_EQ(help.level_seed.block_word, 0xabcdu);

    LevelData level;
    level.shared_assets[1] = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2});
    game::GameState state;
    install_level_assets(state, level);
    EXPECT_EQ(state.level_resources.records[0], nullptr) << "an absent asset stays absent";
    EXPECT_EQ(state.level_resources.records[1], level.shared_assets[1]) << "a new reference to the same asset";
    // Two owners, the level and the state. A deep copy would leave the count at 1 and also fail
    // the pointer comparison above.
    EXPECT_EQ(state.level_resources.records[1].use_count(), 2);
}

TEST(LevelSeeding, TheExtraClassesJoinTheClassTemplates) {
    LevelData level;  // no placed mobys
    level.gameplay = formats::testing::GameplayWriter{}.bytes();
    level.moby_class_ids = {87};
    // The first entry carries extra bits above the low 16, which must be masked off to reach 900.
    // The second repeats a class the level already lists, so the table ends with two templates,
    // not three.
    level.extra_class_ids = {0x00020000u | 900u, 87u};
    auto table = moby_table_from_level(level, nullptr, nullptr, 1);
    ASSERT_TRUE(table.ok()) << table.error().alternate();
    ASSERT_TRUE(table->templates->contains(900)) << "the class id is the entry's low 16 bits";
    EXPECT_EQ(table->templates->at(900).spawn.simple, 1) << "an extra class is static";
    EXPECT_EQ(table->templates->size(), 2u) << "a class the level has keeps its own entry";
}

// A class's template takes its mode bits (u16 at header byte 68) as its
// flags word, and is kept in the spatial grid (where the moby collision
// finds its mobys) exactly when the header's collision offset (i32 at byte
// 16) is positive; the bytes around them do not leak in.
TEST(LevelSeeding, TheClassHeaderGivesTheTemplateItsModeBitsAndGridByte) {
    struct Row {
        const char* what;
        uint16_t class_id;
        uint16_t mode_bits;
        int32_t collision_offset;
        uint16_t flags;
        uint8_t grid;
    } rows[] = {
        {"a class with collision", 500, 0x5000, 0x120, 0x5000, 1},
        {"without collision", 501, 0x0021, 0, 0x0021, 0},
        {"a negative offset is none", 502, 0x8000, -16, 0x8000, 0},
        {"an offset of 1", 503, 0xffff, 1, 0xffff, 1},
        {"no mode bits", 504, 0, 0x40, 0, 1},
    };
    LevelData level;
    level.gameplay = formats::testing::GameplayWriter{}.bytes();
    for (const Row& r : rows) {
        formats::LevelMobyClass c;
        c.class_id = r.class_id;
        // A non-zero filler makes a misplaced or too wide read visible: reading the mode bits as
        // 32 bits, for instance, would pull in 0xeeee from bytes 70 and 71.
        c.cls.header.fill(0xee);  // every other header byte set
        // The cast to unsigned comes before the shift so that a negative offset is split by its
        // two's complement bytes: -16 becomes f0 ff ff ff. Read back as unsigned it would look
        // like a large positive offset and wrongly put the class in the grid.
        for (size_t b = 0; b < 4; ++b) c.cls.header[16 + b] = uint8_t(uint32_t(r.collision_offset) >> (8 * b));
        c.cls.header[68] = uint8_t(r.mode_bits);
        c.cls.header[69] = uint8_t(r.mode_bits >> 8);
        level.mobys.classes.push_back(c);
        level.moby_class_ids.push_back(r.class_id);
    }
    auto table = moby_table_from_level(level, nullptr, nullptr, 1);
    ASSERT_TRUE(table.ok()) << table.error().alternate();
    for (const Row& r : rows) {
        // Names the row in any failure below. A failed ASSERT also ends the whole test, so later
        // rows are then not checked.
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(table->templates->contains(r.class_id));
        const game::MobySpawnTemplate& t = table->templates->at(r.class_id).spawn;
        EXPECT_EQ(t.extra_flags, r.flags);
        EXPECT_EQ(t.kept_in_grid, r.grid);
        // Classes from the level's own list are not static, unlike those that come in through the
        // extra ids.
        EXPECT_EQ(t.simple, 0);
    }
}

// The glow colour (u32 at header byte 64) is the template's colour override,
// on whenever it is not 0; metal packets (count at byte 6 with the packet
// table at 0) set its first render marker, the low-detail-skinned byte (9)
// its second. A class the level lists without a parsed header keeps zeros.
TEST(LevelSeeding, TheClassHeaderGivesTheTemplateItsGlowAndRenderMarkers) {
    struct Row {
        const char* what;
        uint16_t class_id;
        uint32_t glow;
        bool metal_packets;
        uint8_t metal_count;  // header byte 6
        uint8_t skinned;      // header byte 9
        // Expected results: whether the colour override is on, then the first and second render
        // marker.
        uint8_t glow_on, marker_a, marker_b;
    } rows[] = {
        {"glow, metal and a skinned low set", 610, 0x80402010, true, 1, 1, 1, 1, 1},
        {"nothing of them", 611, 0, false, 0, 0, 0, 0, 0},
        {"a glow of only red", 612, 0x00000001, false, 0, 0, 1, 0, 0},
        {"a glow of only alpha", 613, 0x80000000, false, 0, 0, 1, 0, 0},
        {"a metal count without metal packets", 614, 0, false, 3, 0, 0, 0, 0},
        {"metal packets alone", 615, 0, true, 2, 0, 0, 1, 0},
        {"any non-zero skinned byte", 616, 0, false, 0, 0xff, 0, 0, 1},
    };
    LevelData level;
    level.gameplay = formats::testing::GameplayWriter{}.bytes();
    for (const Row& r : rows) {
        formats::LevelMobyClass c;
        c.class_id = r.class_id;
        // Zero filler here, so that each marker can come only from the bytes its own row sets.
        c.cls.header.fill(0);
        // Lowest byte first: 0x80402010 is stored as 10 20 40 80 from byte 64 on. The rows with
        // only red or only alpha set the first or the last of these bytes, so testing a single
        // channel for the override would fail one of them.
        for (size_t b = 0; b < 4; ++b) c.cls.header[64 + b] = uint8_t(r.glow >> (8 * b));
        c.cls.header[6] = r.metal_count;
        c.cls.header[9] = r.skinned;
        // The packets are added separately from the header's count. The row with a count of 3
        // leaves the list empty and expects no marker, so the count alone must not set it.
        if (r.metal_packets) c.cls.metal_packets.resize(r.metal_count);
        level.mobys.classes.push_back(c);
        level.moby_class_ids.push_back(r.class_id);
    }
    constexpr uint16_t kUnparsed = 617;
    // Only the id is listed, with no matching entry in the parsed classes. The class must still
    // get a template, just one without header values.
    level.moby_class_ids.push_back(kUnparsed);
    auto table = moby_table_from_level(level, nullptr, nullptr, 1);
    ASSERT_TRUE(table.ok()) << table.error().alternate();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::optional<game::MobySpawnTemplate> t = game::class_spawn_template(*table->templates, r.class_id);
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->colour, r.glow);
        EXPECT_EQ(t->colour_flag, r.glow_on);
        EXPECT_EQ(t->width_a, r.marker_a);
        EXPECT_EQ(t->width_b, r.marker_b);
    }
    const std::optional<game::MobySpawnTemplate> bare = game::class_spawn_template(*table->templates, kUnparsed);
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->colour, 0u);
    EXPECT_EQ(bare->colour_flag, 0);
    EXPECT_EQ(bare->width_a, 0);
    EXPECT_EQ(bare->width_b, 0);
    // Compares the stored bits rather than a number, so the scale must be exactly all zero bits.
    EXPECT_EQ(bare->scale.bits, 0u);
}

}  // namespace
}  // namespace qz::engine::gameplay
