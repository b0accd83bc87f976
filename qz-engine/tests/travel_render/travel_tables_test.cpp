/*
 * Runs the travel loaders against small folders and lumps built in memory, and checks both what
 * they return and which warning lines they log. A folder test usually writes its files under a
 * fresh root, calls the loader with that root and a collecting log, then compares the two. The
 * flight variant tests share one five-scene lump and damage copies of it a word at a time. The
 * command tests go through the game's scene event queue, which is shared by the whole process and
 * so has to be drained before each run.
 */
#include "qz-engine/src/travel_render/travel_tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/src/travel_render/travel_commands.hpp"
#include "qz-engine/tests/support/flight_request_fakes.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/spawn_level.hpp"
#include "qz-engine/tests/support/start_state_files.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"

namespace qz::engine::travel_render {
namespace {

using namespace qz::engine::test_support;
namespace ft = formats::testing;
namespace fs = std::filesystem;

// Collects warning lines in the order they arrive. The function from sink() holds a pointer to
// this object, so the object must stay in place and outlive each call that is given the sink.
struct Lines {
    std::vector<std::string> lines;
    TravelWarn sink() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

// A scene lump of one chunk of `end` frames.
std::vector<uint8_t> one_chunk_scene(int16_t end) {
    // The frame count comes back as end_tick of chunk 0, so scenes built with different counts can
    // be told apart after loading.
    const std::vector<ft::SceneChunkSpec> chunks{ft::scene_chunk_of(end, 0, formats::SceneRegion::Ntsc)};
    return ft::scene_lump_of(chunks);
}

// Overwrites four bytes in place, low byte first: 0x450 at offset 4 gives 50 04 00 00 in bytes 4
// to 7. A write past the end throws from at() and does not grow the vector.
void put_word(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) bytes.at(at + k) = static_cast<uint8_t>(v >> (8 * k));
}

// File names are the scene number in three decimal digits, so scene 7 is read from 007.bin.
TEST(TravelTables, SpaceScenesByNumber) {
    const fs::path root = fresh_dir("travel_tables_space_scenes");
    put_file(root / "global/unknown_12e8/007.bin", one_chunk_scene(30));
    put_file(root / "global/unknown_12e8/012.bin", std::vector<uint8_t>(3, 0));  // too short for its table
    put_file(root / "global/unknown_12e8/013.bin", std::vector<uint8_t>(2048, 0));  // an empty table
    // Scene 13 has a file but gives neither a scene nor a line, while scene 5 has no file and does
    // log one. The two kinds of absence must stay distinguishable.
    const struct {
        uint64_t n;
        bool scene;
        std::string line;  // the start of the one line, or empty for none
    } cases[] = {
        {7, true, ""},
        {12, false, "travel: space scene 12: read out of bounds"},
        {13, false, ""},
        {5, false, "travel: space scene 5: reading "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        Lines log;
        const auto got = load_space_scene(root, c.n, log.sink());
        // A fatal check, since the block below reads the scene only when one was returned.
        ASSERT_EQ(got.has_value(), c.scene);
        if (got) {
            // The number is returned twice, beside the scene and inside it, and both must be the
            // one asked for.
            EXPECT_EQ(got->second, c.n);
            EXPECT_EQ(got->first->number, c.n);
            ASSERT_EQ(got->first->chunks.size(), 1u);
            EXPECT_EQ(got->first->chunks[0].end_tick, 30);
        }
        if (c.line.empty()) {
            EXPECT_TRUE(log.lines.empty());
        } else {
            ASSERT_EQ(log.lines.size(), 1u);
            // rfind from position 0 can match only at the very start, so this is a prefix test; a
            // mismatch gives npos, not 0. The rest of the line is left open.
            EXPECT_EQ(log.lines[0].rfind(c.line, 0), 0u) << log.lines[0];
            EXPECT_EQ(log.lines[0].back(), '\n');
        }
    }
    // The missing file's line names the file and the system's reason.
    Lines log;
    load_space_scene(root, 5, log.sink());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("unknown_12e8/005.bin"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(": No such file"), std::string::npos) << log.lines[0];
}

// Variants 0 to 4 hold scenes of 10, 11, .. 14 frames.
std::vector<uint8_t> five_variant_lump() {
    ft::TransitionSpec spec;
    // The sum is an int, so it is cast back to the int16_t the chunk takes.
    for (int16_t i = 0; i < 5; ++i) spec.variants[i] = one_chunk_scene(static_cast<int16_t>(10 + i));
    spec.sound_bank = {1, 2, 3, 4};
    return ft::transition_lump_bytes(spec);
}

TEST(TravelTables, FlightSceneVariantsAndTheirFaults) {
    const std::vector<uint8_t> good = five_variant_lump();
    // The offset words in the lump count from here: a word w names byte 1104 + w of the lump.
    const uint32_t base = 1104;
    // Reads 32-bit word k of the undamaged lump, low byte first, the reverse of put_word. It
    // always reads `good`, so the expected messages do not depend on the edits made to a copy.
    auto word = [&](size_t k) {
        return uint32_t(good.at(4 * k)) | uint32_t(good.at(4 * k + 1)) << 8 | uint32_t(good.at(4 * k + 2)) << 16 |
               uint32_t(good.at(4 * k + 3)) << 24;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> lump;
        std::array<bool, 5> present;
        std::vector<std::string> lines;  // line starts, in order
    };
    std::vector<Case> cases;
    cases.push_back({"whole", good, {true, true, true, true, true}, {}});
    {
        // Variant 2's end before its start (its start moved to variant 3's end).
        std::vector<uint8_t> l = good;
        // Word 22 is variant 2's start and word 23 its end. With word 24 copied into word 22 the
        // start falls after the end, so the line must name base + word(23) as the end and base +
        // word(24) as the start. The other four variants must still load.
        put_word(l, 4 * 22, word(24));
        cases.push_back({"reversed", l, {true, true, false, true, true},
                         {fmt::format("flight: variant 2: its end {:#x} lies before its start {:#x}\n",
                                      base + word(23), base + word(24))}});
    }
    {
        // Variant 4's end past the lump.
        std::vector<uint8_t> l = good;
        // The end becomes base + (size - base + 1) = size + 1, a single byte too far, which tests
        // the bound at its edge.
        put_word(l, 4 * 25, static_cast<uint32_t>(l.size()) - base + 1);
        cases.push_back({"past the end", l, {true, true, true, true, false}, {"flight: variant 4: read out of bounds"}});
    }
    {
        // A lump shorter than 104 bytes has no variant 4's end word.
        std::vector<uint8_t> l(100, 0);
        put_word(l, 4, 8);
        // 100 bytes hold words 0 to 24, so word 25, at byte 100 = 0x64, is the first one missing.
        // For variants 0 to 3 only the start of the line is fixed, not the reason.
        cases.push_back({"short", l, {false, false, false, false, false},
                         {"flight: variant 0: ", "flight: variant 1: ", "flight: variant 2: ", "flight: variant 3: ",
                          "flight: variant 4: read out of bounds for u32 at 0x64"}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines log;
        const FlightSceneVariants v = flight_scene_variants_of(&c.lump, log.sink());
        for (size_t i = 0; i < 5; ++i) {
            ASSERT_EQ(v.at(i).has_value(), c.present.at(i)) << i;
            if (v.at(i)) {
                EXPECT_EQ((*v.at(i))->number, i);
                // Variant i has 10 + i frames, so a scene stored in the wrong place fails here
                // even if its number was set from that place.
                EXPECT_EQ((*v.at(i))->chunks.at(0).end_tick, static_cast<int16_t>(10 + i));
            }
        }
        ASSERT_EQ(log.lines.size(), c.lines.size());
        for (size_t k = 0; k < c.lines.size(); ++k) EXPECT_EQ(log.lines[k].rfind(c.lines[k], 0), 0u) << log.lines[k];
    }
    Lines log;
    // A null lump is what read_transition_table returns after logging its own line, so here it
    // gives five empty variants and no further lines.
    const FlightSceneVariants none = flight_scene_variants_of(nullptr, log.sink());
    for (const auto& v : none) EXPECT_FALSE(v.has_value());
    EXPECT_TRUE(log.lines.empty());
}

TEST(TravelTables, TheTransitionLumpIsReadWithItsGuard) {
    const fs::path root = fresh_dir("travel_tables_transition");
    Lines log;
    EXPECT_EQ(read_transition_table(root, log.sink()), nullptr);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].rfind("flight: transition lump: reading ", 0), 0u) << log.lines[0];
    EXPECT_NE(log.lines[0].find("No such file"), std::string::npos) << log.lines[0];

    // The same root is used for all three stages: no file, then 16 zero bytes, then a whole lump.
    // Each write replaces the file before it, and the log is cleared so that each stage counts its
    // own lines.
    put_file(root / "global/transition.bin", std::vector<uint8_t>(16, 0));
    log.lines.clear();
    EXPECT_EQ(read_transition_table(root, log.sink()), nullptr);
    EXPECT_EQ(log.lines, std::vector<std::string>{"flight: transition lump: transition lump: data base 0x0\n"});

    const std::vector<uint8_t> lump = five_variant_lump();
    put_file(root / "global/transition.bin", lump);
    log.lines.clear();
    const SharedTransitionLump read = read_transition_table(root, log.sink());
    ASSERT_NE(read, nullptr);
    // The result is the whole file unchanged, not the parsed scenes.
    EXPECT_EQ(*read, lump);
    EXPECT_TRUE(log.lines.empty());
}

// Class 530 + n comes from spaceship file n: 002.bin gives class 532. Each class without a file
// logs one line and is absent from the map, in class order, without stopping the others.
TEST(TravelTables, ShipClassesFromTheSpaceshipFiles) {
    const struct {
        const char* name;
        std::vector<uint32_t> files;  // spaceship files present
        std::vector<uint32_t> classes;
        std::vector<std::string> lines;
    } cases[] = {
        {"only 002", {2}, {532}, {"flight: class 531: no skeleton (the trail takes the ship's points)\n",
                                  "flight: class 533: no skeleton (the trail takes the ship's points)\n"}},
        {"all three", {1, 2, 3}, {531, 532, 533}, {}},
        {"none", {}, {}, {"flight: class 531: no skeleton (the trail takes the ship's points)\n",
                          "flight: class 532: no skeleton (the trail takes the ship's points)\n",
                          "flight: class 533: no skeleton (the trail takes the ship's points)\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is named by the number of files, here 1, 3 and 0. A new case with a count
        // already used would get the same folder name.
        const fs::path root = fresh_dir(fmt::format("travel_tables_ships_{}", c.files.size()));
        for (uint32_t f : c.files) put_file(root / fmt::format("global/spaceships/{:03}.bin", f), spaceship_file_bytes());
        Lines log;
        const FlightShipClasses got = load_flight_ship_classes(root, 1, log.sink());
        EXPECT_EQ(log.lines, c.lines);
        ASSERT_EQ(got.size(), c.classes.size());
        for (uint32_t cls : c.classes) {
            ASSERT_TRUE(got.contains(cls)) << cls;
            const FlightShipClass& r = got.at(cls);
            ASSERT_NE(r.pose, nullptr);
            // The fixture's ship: two sequences, bound over its joints.
            EXPECT_EQ(r.pose->sequences.size(), 2u);
            EXPECT_NE(r.pose->sequence(0), nullptr);
            EXPECT_NE(r.pose->sequence(1), nullptr);
            EXPECT_EQ(r.cls.sequence_pointers.size(), 2u);
        }
    }
    // A file that is not a spaceship file leaves its class out.
    const fs::path root = fresh_dir("travel_tables_ships_bad");
    put_file(root / "global/spaceships/001.bin", std::vector<uint8_t>(64, 0));
    put_file(root / "global/spaceships/003.bin", spaceship_file_bytes());
    Lines log;
    const FlightShipClasses got = load_flight_ship_classes(root, 1, log.sink());
    EXPECT_EQ(got.size(), 1u);
    EXPECT_TRUE(got.contains(533));
    // One line for class 531, whose file does not parse, and one for class 532, which has no file.
    // Class 533 loads after both failures.
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(TravelTables, ShipSequencesFallBackToTheSpaceshipFile) {
    const fs::path root = fresh_dir("travel_tables_sequences");
    put_file(root / "global/spaceships/002.bin", spaceship_file_bytes());
    // No level is written under this root, so the sequences can come only from 002.bin.
    const auto seqs = load_ship_class_sequences(root, 1, 532);
    ASSERT_TRUE(seqs.has_value());
    EXPECT_EQ(seqs->size(), 2u);
    // No core and no file; a class below the ships' files.
    EXPECT_FALSE(load_ship_class_sequences(root, 1, 531).has_value());
    EXPECT_FALSE(load_ship_class_sequences(root, 1, 12).has_value());
}

// The start level's core is searched first: its class (one still sequence)
// wins over the spaceship file's (two); a core class that does not parse
// gives none, the file notwithstanding.
TEST(TravelTables, ShipSequencesComeFromTheStartLevelsCoreFirst) {
    const struct {
        const char* name;
        std::vector<uint8_t> core_block;
        std::optional<size_t> sequences;
    } cases[] = {
        {"still class", still_class_block(), 1},
        {"not a class", std::vector<uint8_t>(8, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is named by the block's size, so the blocks of two cases must differ in
        // length to get folders of their own.
        const fs::path root = fresh_dir(fmt::format("travel_tables_core_{}", c.core_block.size()));
        SyntheticLevelSpec level;
        // The lambda below keeps its own copy of the bytes, so it stays valid wherever the level
        // spec is carried.
        const std::vector<uint8_t> block = c.core_block;
        level.edit_core = [block](formats::testing::CoreWriter& core) { core.add_moby_class(532, block); };
        write_first_game_folder(root, {{1, level}});
        // The file is present in both cases. Without it, the empty result for the broken core
        // class would not show that the loader stops at the core.
        put_file(root / "global/spaceships/002.bin", spaceship_file_bytes());
        const auto seqs = load_ship_class_sequences(root, 1, 532);
        // Fatal, so that the expected count is dereferenced below only when the case has one.
        ASSERT_EQ(seqs.has_value(), c.sequences.has_value());
        if (seqs) {
            EXPECT_EQ(seqs->size(), *c.sequences);
        }
        // Level 2 has no core: the spaceship file's.
        const auto file = load_ship_class_sequences(root, 2, 532);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->size(), 2u);
    }
}

TEST(TravelTables, TheArrivalsItemTables) {
    const fs::path root = fresh_dir("travel_tables_overlay");
    // Must run before the start state files are written, as it checks the folder without them.
    EXPECT_FALSE(load_travel_overlay(root, 1).has_value());  // no boot executable
    write_start_state_files(root);                           // overlays of levels 0 and 1
    const auto tables = load_travel_overlay(root, 1);
    ASSERT_TRUE(tables.has_value());
    EXPECT_EQ(tables->vendor_items.at(1), 11u);
    EXPECT_EQ(tables->vendor_items.at(2), 12u);
    EXPECT_TRUE(load_travel_overlay(root, 0).has_value());
    EXPECT_FALSE(load_travel_overlay(root, 2).has_value());  // no overlay
    EXPECT_FALSE(load_travel_overlay(root, -1).has_value());
    // Overwrites the overlay that the checks above read, so this step has to stay last.
    put_file(root / "levels/01/overlay.bin", std::vector<uint8_t>(8, 0));
    EXPECT_FALSE(load_travel_overlay(root, 1).has_value());  // no tables in it
}

TEST(TravelCommands, ServedInOrder) {
    const fs::path root = fresh_dir("travel_commands");
    const std::vector<uint8_t> space5{5, 5, 5}, vendor9{9, 9};
    put_file(root / "global/space_audio/005.bin", space5);
    put_file(root / "global/vendor_audio/009.bin", vendor9);
    using R = game::SpaceRequest;
    // An event the commands should queue. Empty bytes stand for a null payload, so this table
    // cannot express a payload that is present but of length zero.
    struct Pushed {
        int32_t kind;
        std::vector<uint8_t> bytes;  // empty: no payload
    };
    // events_before is the number of events queued ahead of the request. It fixes the order
    // between the two outputs, which the separate lists alone would lose.
    struct Flight {
        uint32_t kind, sound;
        size_t events_before;
    };
    // Commands are {kind, number}. In the first case {2, 5} queues event 1 with the bytes of space
    // stream 005, then {6, 3} asks for flight kind 1 with sound 3, one event having gone before.
    // Kinds 0, 1 and 3 queue events 0, 3 and 2 without payload, 4 queues a vendor stream as event
    // 1, and 5 asks for flight kind 0. A missing stream logs a line and queues nothing, kind 7 is
    // passed over silently, and later commands still run.
    const struct {
        const char* name;
        std::vector<R> commands;
        std::vector<Pushed> events;  // every scene event, in order (those before a flight request first)
        std::vector<Flight> flights;
        std::vector<std::string> lines;
    } cases[] = {
        {"speech then a flight sound", {{2, 5}, {6, 3}}, {{1, space5}}, {{1, 3, 1}}, {}},
        {"scene audio", {{0, 0}, {1, 0}, {3, 0}}, {{0, {}}, {3, {}}, {2, {}}}, {}, {}},
        {"vendor speech and the bank", {{4, 9}, {5, 0}}, {{1, vendor9}}, {{0, 0, 1}}, {}},
        {"missing streams", {{2, 6}, {4, 8}, {3, 0}}, {{2, {}}}, {},
         {"travel: no space audio stream 6\n", "travel: no vendor audio stream 8: reading "}},
        {"not a command", {{7, 1}, {0, 0}}, {{0, {}}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Throws away events left by an earlier case or test, which would otherwise be counted in
        // this one.
        game::drain_scene_events();
        RecordingFlightRequests flight;
        // Makes the fake take the waiting events at each request and keep them in that entry's
        // events_before.
        flight.take_events = true;
        Lines log;
        run_travel_commands(c.commands, root, flight, log.sink());
        std::vector<game::SceneEvent> events;
        // Puts the full sequence back together: first the events taken at each request, in request
        // order, then those still queued after the last one.
        for (auto& e : flight.entries) events.insert(events.end(), e.events_before.begin(), e.events_before.end());
        for (auto& e : game::drain_scene_events()) events.push_back(e);
        ASSERT_EQ(events.size(), c.events.size());
        for (size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, c.events[i].kind) << i;
            EXPECT_EQ(events[i].value, 0) << i;
            if (c.events[i].bytes.empty()) EXPECT_EQ(events[i].payload, nullptr) << i;
            else {
                ASSERT_NE(events[i].payload, nullptr) << i;
                EXPECT_EQ(*events[i].payload, c.events[i].bytes) << i;
            }
        }
        ASSERT_EQ(flight.entries.size(), c.flights.size());
        for (size_t i = 0; i < c.flights.size(); ++i) {
            EXPECT_EQ(flight.entries[i].kind, c.flights[i].kind);
            EXPECT_EQ(flight.entries[i].sound, c.flights[i].sound);
            EXPECT_EQ(flight.entries[i].events_before.size(), c.flights[i].events_before);
        }
        ASSERT_EQ(log.lines.size(), c.lines.size());
        for (size_t k = 0; k < c.lines.size(); ++k) EXPECT_EQ(log.lines[k].rfind(c.lines[k], 0), 0u) << log.lines[k];
    }
}

TEST(TravelCommands, TheSceneReplacesTheOldOne) {
    gameplay::TravelState travel;
    auto first = std::make_shared<const formats::CutScene>();
    set_travel_scene(travel, first, 3);
    // Two owners: the local pointer and the travel state.
    EXPECT_EQ(first.use_count(), 2);
    auto second = std::make_shared<const formats::CutScene>();
    set_travel_scene(travel, second, 9);
    // Back to the local pointer alone, so setting the second scene released the first and nothing
    // else kept hold of it.
    EXPECT_EQ(first.use_count(), 1);
    ASSERT_TRUE(travel.scene.has_value());
    EXPECT_EQ(*travel.scene, second);
    EXPECT_EQ(travel.scene_id, 9u);
}

}  // namespace
}  // namespace qz::engine::travel_render
