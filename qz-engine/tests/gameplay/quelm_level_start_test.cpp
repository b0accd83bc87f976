// Level start as a new user sees it: `quelm` on a synthetic folder whose
// level has the hero with joint lists, low-detail and metal packets, an
// overlay with the item definitions, the wrench's gadget class and camera
// records. Each line of the start is checked with the fixture's numbers;
// then the level without item definitions, and with the levels of detail
// switched off.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/spawn_level.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/tests/support/program_writers.hpp"

namespace qz::engine::gameplay {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;

// The load pass's line is the last of the start.
constexpr const char* kStartEnd = "palette matrices each)\n";

struct QuelmLevelStart : ::testing::Test {
    fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" /
                    (std::string("quelm-start-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // `definitions` false: the level's overlay is one whose code does not
    // find the item definitions.
    void write(bool definitions, bool attached_items = false) {
        SyntheticLevelSpec spec;
        spec.attached_items = attached_items;
        spec.placed_mobys = placed_mobys_with_hero();
        spec.pvar_blocks = placed_moby_blocks();
        spec.hero_low_and_metal = true;
        spec.camera_records = 2;
        spec.hand_items = true;
        if (!definitions) {
            const std::vector<formats::testing::OverlaySectionSpec> sections = {
                {0x1C0000, std::vector<uint8_t>(64, 0), 1}};
            spec.overlay = formats::testing::overlay_file(sections);
        }
        write_first_game_folder(root, {{1, spec}});
    }
    ProgramRun quelm(std::map<std::string, std::string> env, const char* marker = kStartEnd) {
        env.emplace("QZ_SETTINGS_FILE", "0");
        env.emplace("QZ_LEVEL", "1");
        return run_program_until(quelm_binary(), {"--data-dir", root.string()}, env, marker);
    }
};

// The last line of `text` that starts with `head`, or "(none)"; every
// "<number> ms" in it reads "T ms".
std::string line_of(const std::string& text, const std::string& head) {
    size_t at = text.rfind("\n" + head);
    if (at != std::string::npos) {
        ++at;
    } else if (text.starts_with(head)) {
        at = 0;
    } else {
        return "(none)";
    }
    const std::string line = text.substr(at, text.find('\n', at) + 1 - at);
    return std::regex_replace(line, std::regex("[0-9]+\\.[0-9] ms"), "T ms");
}

// The report's first line up to the low-LOD triangles, and from the metal
// triangles to the meshes.
constexpr const char* kReport =
    "mobys: 6 instances in the gameplay file, 6 placed (0 without class geometry), 7 classes parsed, 6 used; 6 "
    "high-LOD triangles (6 of them texture -1, drawn with the grey 0x80 texture), ";
constexpr const char* kMetal = "low-LOD triangles, 1 metal triangles (1 chrome + 0 glass), skipped 1 on an unused class slot; ";
constexpr const char* kTimes =
    "mobys: parse T ms, light blocks T ms, mesh build T ms; 6 animated instances (0 static: 1 sequence of <= 1 "
    "frame, 0 classes without sequence 0), palette 12 matrices; 0 instance positions outside the tfrag sphere bounds; "
    "6 vertices skinned to a joint past the class joint count; env maps: chrome false, glass false; ";

TEST_F(QuelmLevelStart, EachLineOfTheStartWithTheFixturesNumbers) {
    write(true);
    const ProgramRun run = quelm({{"QZ_HERO_AT", "1,2,3"}});
    EXPECT_EQ(run.err.find("no game tick"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("no hand items"), std::string::npos) << run.err;
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"mobys: 6 instances ",
         std::string(kReport) + "1 " + kMetal + "8 meshes, 23 entities (6/12/1/2 per LOD group high/high fading/low/low fading, 2 "
                                "metal), <= 5 instanced draws, 2 images; GPU skinning + lighting\n"},
        {"mobys: parse ", std::string(kTimes) + "LOD on (QZ_MOBY_LOD), metal pass on (QZ_MOBY_METAL)\n"},
        {"gameplay: QZ_HERO_AT: ", "gameplay: QZ_HERO_AT: Brannik placed at [1.0, 2.0, 3.0], yaw 0.0\n"},
        {"gameplay: hand items: ",
         "gameplay: hand items: 37 item definitions, 1 gadget classes (wrench 71: true, vure redar def "
         "Some(ItemDef { slot: 110, attach: 210, o_class: 310, b18: 10 }))\n"},
        {"gameplay: 2 camera records, ", "gameplay: 2 camera records, 0 class-17 regions (ported: false)\n"},
        // A placed moby of a class with a blob is kept in the grid.
        {"gameplay: moby collision: ", "gameplay: moby collision: 2 class blobs, 1 grid entries\n"},
        {"gameplay: Brannik = instance ",
         // QZ_HERO_AT's z 3 is 1 over the floor: the hero is put down on it.
         "gameplay: Brannik = instance 0 = moby 0 (class slot 0), ground-snapped to [1.000, 2.000, 2.000] yaw "
         "0.0000, fidget timer 229; death z -40; moby table 5 static (1 instances not created by the spawn test, 3 "
         "entities hidden) + 1 dynamic slots (spawnable count; ship None); 8 gameplay entities hidden, drawn as an "
         "extra instance (4 entities, 2 palette slots)\n"},
        {"gameplay: moby load pass: ",
         "gameplay: moby load pass: 3 mobys run, rng 0x0de639a3 -> 0x0de639a3, tick counter now 1; "
         "scheduler-driven statics per class {500: 1, 501: 1, 502: 1}; 0 groups; 0 class-27 emitters, ripple module "
         "none; dynamic slots drawn as extras (2 palette matrices each)\n"},
    };
    for (const auto& [head, want] : lines) EXPECT_EQ(line_of(run.out, head), want) << head << "\n" << run.out;
    // In the order of the start: the render state's report, then level start.
    size_t at = 0;
    for (const auto& [head, want] : lines) {
        const size_t next = run.out.find(head, at);
        ASSERT_NE(next, std::string::npos) << head << "\n" << run.out;
        at = next;
    }
}

// Five seconds into the level the animation table reports its ticks, its
// instances (the six placed ones), the poses it evaluated and its palette.
// The hero's items hang on his joints: the report line names each item,
// its joint list and attach joint. QZ_ATTACH=0 (blanks allowed) leaves him
// bare; a level without the back pack's class says why.
TEST_F(QuelmLevelStart, TheItemsOnBrannik) {
    write(true, true);
    const ProgramRun run = quelm({}, "joint 5)\n");
    EXPECT_EQ(line_of(run.out, "moby attach: "),
              "moby attach: on Brannik (gameplay instance 0): wrench (list 0 -> joint 0), vure redar (list 6 -> joint "
              "6), back pack (list 5 -> joint 5), Zinko (list 5 -> joint 5)\n")
        << run.out << run.err;
    EXPECT_EQ(run.err.find("moby attach"), std::string::npos) << run.err;

    for (const char* off : {"0", " 0 "}) {
        const ProgramRun bare = quelm({{"QZ_ATTACH", off}}, "no items on Brannik\n");
        EXPECT_EQ(line_of(bare.out, "moby attach: "), "moby attach: QZ_ATTACH=0: no items on Brannik\n") << off;
    }
    const ProgramRun worn = quelm({{"QZ_ATTACH", "00"}}, "joint 5)\n");
    EXPECT_NE(worn.out.find("moby attach: on Brannik "), std::string::npos) << worn.out;

    write(true, false);
    const ProgramRun lacking = quelm({}, "moby LODs: ");
    EXPECT_NE(lacking.err.find("moby attach: no items on Brannik: class 607 not on this level\n"),
              std::string::npos)
        << lacking.err;
    EXPECT_EQ(lacking.out.find("moby attach: on Brannik"), std::string::npos);
}

TEST_F(QuelmLevelStart, TheAnimationStatisticsAfterFiveSeconds) {
    write(true);
    const ProgramRun run = quelm({}, " ms per tick (avg of ");
    const std::string line = line_of(run.out, "moby anim: ");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m,
                                 std::regex("moby anim: ([0-9]+) ticks, 6 instances, ([0-9]+) distinct poses per "
                                            "tick, palette 12 matrices, evaluation [0-9]+\\.[0-9]{3} ms per tick "
                                            "\\(avg of ([0-9]+)\\)\n")))
        << line << run.out;
    EXPECT_GE(std::stoi(m[1]), 240) << "about 60 fixed steps a second";
    // From the follow camera behind the hero the LOD pass keeps three of
    // the fixture's six placed slots in view: three poses a tick.
    EXPECT_EQ(m[2].str(), "3") << line;
    EXPECT_GE(std::stoi(m[3]), 1);
    EXPECT_LE(std::stoi(m[3]), std::stoi(m[1]) + 1) << "at most one evaluation per step";
}

// An overlay without the item definitions: one line, no wrench, and the
// level ticks on.
TEST_F(QuelmLevelStart, WithoutItemDefinitionsTheLevelStillTicks) {
    write(false);
    const ProgramRun run = quelm({{"QZ_PLAY_TRACE", "1"}}, "tick     5: ");
    EXPECT_NE(run.err.find("gameplay: no hand items ("), std::string::npos) << run.err;
    EXPECT_EQ(line_of(run.err, "gameplay: no hand items ("),
              "gameplay: no hand items (vendor item table found 0 times in the overlay): the wrench is not created and "
              "\u25a1 does nothing\n")
        << run.err;
    EXPECT_EQ(run.out.find("gameplay: hand items: "), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("no game tick"), std::string::npos) << run.err;
    for (int t = 0; t <= 5; ++t) EXPECT_NE(run.out.find(fmt::format("\ntick {:5}: ", t)), std::string::npos) << t;
}

// QZ_MOBY_LOD=0: only the (high, Plain) sets are spawned, and the report
// says so.
TEST_F(QuelmLevelStart, LodOffSpawnsOnlyTheHighPlainSets) {
    write(true);
    for (const char* off : {"0", " 0 "}) {
        const ProgramRun run = quelm({{"QZ_MOBY_LOD", off}});
        EXPECT_EQ(line_of(run.out, "mobys: 6 instances "),
                  std::string(kReport) + "0 " + kMetal + "7 meshes, 8 entities (6/0/0/0 per LOD group high/high "
                                                     "fading/low/low fading, 2 metal), <= 3 instanced draws, 2 images; GPU skinning + lighting\n")
            << off;
        EXPECT_EQ(line_of(run.out, "mobys: parse "),
                  std::string(kTimes) + "LOD off (QZ_MOBY_LOD), metal pass on (QZ_MOBY_METAL)\n")
            << off;
    }
}

// The spawn rule level (its rule classes, private variables, paths, floor,
// ship spot and spaceships file): in play mode the classes the game logic
// runs start neutral; with QZ_PLAY=0 every rule applies. The ship is parked.
TEST_F(QuelmLevelStart, TheSpawnStatesAndTheParkedShip) {
    write_spawn_rule_folder(root);
    const std::string ship =
        "moby spawn: ship 0 (class 531, from the spaceships file) created at (7.00, 3.00, 2.00), yaw 1.5000 (level "
        "settings +0x2c), sequence 1 by hard cut; hidden: the mission NPC's mission is open (first arrival)\n";
    const ProgramRun play = quelm({});
    EXPECT_EQ(play.err.find("moby spawn:"), std::string::npos) << play.err;
    const std::vector<std::pair<std::string, std::string>> play_lines = {
        {"moby spawn: ship 0 ", ship},
        {"moby spawn: spawn test: ", "moby spawn: spawn test: 12 of 13 instances created, 1 not (hidden)\n"},
        {"moby spawn: 14 instances: ",
         "moby spawn: 14 instances: 2 hidden (0 deleted), 0 moved, sequence changes: 1 at creation, 0 in the load "
         "pass, 0 at the first update\n"},
        {"  class  531: ",
         "  class  531:   1 placed,   1 hidden,   0 moved, 0 load-pass / 0 first-update / 1 creation sequence "
         "changes, seq 1 cut\n"},
        {"  class  790: ",
         "  class  790:   1 placed,   1 hidden,   0 moved, 0 load-pass / 0 first-update / 0 creation sequence "
         "changes\n"},
        {"moby spawn: ship after the load pass: ",
         "moby spawn: ship after the load pass: seq A 1 key 0 -> seq B 1 key 1, t 0\n"},
        {"moby spawn: 14 animation states ",
         "moby spawn: 14 animation states set from the load pass (1 not on sequence 0), 0 first-update changes "
         "queued, 6 entities hidden\n"},
    };
    for (const auto& [head, want] : play_lines) EXPECT_EQ(line_of(play.out, head), want) << head << "\n" << play.out;
    EXPECT_EQ(line_of(play.out, "  ground probes "), "(none)");
    // The level start takes the parked ship into the moby table: it is the
    // adopted moby of the summary (hidden too, the mission being open).
    const std::string summary = line_of(play.out, "gameplay: Brannik = instance ");
    EXPECT_NE(summary.find("; ship Some("), std::string::npos) << summary;
    EXPECT_NE(summary.find(", hidden by the mission NPC"), std::string::npos) << summary;

    const ProgramRun rules = quelm({{"QZ_PLAY", "0"}}, " entities hidden\n");
    const std::vector<std::pair<std::string, std::string>> rule_lines = {
        {"moby spawn: ship 0 ", ship},
        {"moby spawn: 14 instances: ",
         "moby spawn: 14 instances: 7 hidden (1 deleted), 7 moved, sequence changes: 1 at creation, 1 in the load "
         "pass, 1 at the first update\n"},
        {"  class  459: ",
         "  class  459:   2 placed,   1 hidden,   2 moved, 0 load-pass / 0 first-update / 0 creation sequence "
         "changes\n"},
        {"  class  572: ",
         "  class  572:   2 placed,   1 hidden,   1 moved, 0 load-pass / 1 first-update / 0 creation sequence "
         "changes, seq 1 blend 5\n"},
        {"  ground probes ", "  ground probes (z - ground - 0.5; > 0 = hidden): -0.20 +19.70\n"},
        {"moby spawn: 14 animation states ",
         "moby spawn: 14 animation states set from the load pass (1 not on sequence 0), 1 first-update changes "
         "queued, 21 entities hidden\n"},
    };
    for (const auto& [head, want] : rule_lines) EXPECT_EQ(line_of(rules.out, head), want) << head << "\n" << rules.out;
}

// Without play mode the first placed moby of class 572 (animation instance
// 3) waits for its first update to start its sequence; its record carries
// an activation radius of 0, so a camera right at its load position applies
// it on the first fixed step.
TEST_F(QuelmLevelStart, TheFirstUpdateAfterLoad) {
    write_spawn_rule_folder(root);
    const ProgramRun run = quelm({{"QZ_PLAY", "0"}, {"QZ_CAM", "2,1,2,10,1,2"}},
                                 "moby anim: first update after load of animation instance ");
    EXPECT_EQ(line_of(run.out, "moby anim: first update "),
              "moby anim: first update after load of animation instance 3 at tick 1: seq B 0 over 5 ticks\n")
        << run.out;
}

TEST_F(QuelmLevelStart, TheSpawnSwitches) {
    write_spawn_rule_folder(root);
    const ProgramRun off = quelm({{"QZ_SPAWN_RULES", " 0 "}});
    EXPECT_EQ(line_of(off.out, "moby spawn: "),
              "moby spawn: QZ_SPAWN_RULES=0: every instance plays sequence 0 from its spawn state, nothing hidden or "
              "moved, no ship\n")
        << off.out;

    // Level 13 with ship 2 after the escape: the placed ship is the ship.
    write_first_game_folder(root, {{13, spawn_rule_level()}});
    const ProgramRun adopted = quelm({{"QZ_LEVEL", "13"}, {"QZ_SHIP", "2"}, {"QZ_SHIP_ADOPTED", "1"}});
    EXPECT_NE(adopted.out.find("moby spawn: level 13 with ship 2 after the escape (0x160540): the placed ship 533 is "
                               "the ship, none created\n"
                               "moby spawn: no ship in this level (level settings +0x2c <= 0)\n"),
              std::string::npos)
        << adopted.out;
    EXPECT_EQ(adopted.out.find("moby spawn: ship "), std::string::npos) << adopted.out;
}

TEST_F(QuelmLevelStart, DamagedPrivateVariablesEndTheStart) {
    SyntheticLevelSpec spec = spawn_rule_level();
    spec.edit_gameplay = [](formats::testing::GameplayWriter& g) {
        formats::test::ByteWriter w;
        w.i32(0).i32(4000).i32(-1).i32(0);  // a moby link far past block 0's end
        g.set_section("pvar_moby_links", w.bytes);
    };
    write_first_game_folder(root, {{1, spec}});
    const ProgramRun run = quelm({});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find("Error: loading level 1 (levels/01) from "), std::string::npos) << run.err;
    // The particle load step reads the blocks first (for the emitter mobys).
    EXPECT_NE(run.err.find("\n    0: loading particles\n    1: levels/01/gameplay_ntsc.bin\n    2: parsing pvars\n"
                           "    3: read out of bounds for pvar fixup field"),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace qz::engine::gameplay
