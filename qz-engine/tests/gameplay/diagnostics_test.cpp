// The developer diagnostics: their switches' parse rules, when the moby dump
// and the respawn probe run, and what they print.
#include "qz-engine/src/gameplay/diagnostics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qz-engine/src/moby_render/moby_occlusion.hpp"

namespace qz::engine::gameplay {
namespace {

TEST(DiagnosticSwitches, TicksAndTheRadius) {
    // One text goes through both parsers, so each row shows where they part. "-7" and "2.5" are no
    // ticks but are good radii, and 18446744073709551616 is one past the largest tick while still
    // fitting a float.
    struct Case {
        std::optional<std::string> value;
        std::optional<uint64_t> tick;
        // Not optional: text that is no number, such as "+", "" or "42a", gives the default of 12,
        // as an unset switch does.
        float radius;
    };
    const Case cases[] = {
        {" 42 \t", 42, 42.0f},
        {"+7", 7, 7.0f},
        {"-7", std::nullopt, -7.0f},
        {"+", std::nullopt, 12.0f},
        {"-", std::nullopt, 12.0f},
        {"", std::nullopt, 12.0f},
        {"42a", std::nullopt, 12.0f},
        {"word", std::nullopt, 12.0f},
        {"18446744073709551615", UINT64_MAX, 18446744073709551615.0f},
        {"18446744073709551616", std::nullopt, 18446744073709551616.0f},
        {"2.5", std::nullopt, 2.5f},
        {std::nullopt, std::nullopt, 12.0f},
    };
    for (const Case& c : cases) {
        // The view borrows the string held in the case, which outlives both calls.
        const std::optional<std::string_view> v = c.value ? std::optional<std::string_view>(*c.value) : std::nullopt;
        EXPECT_EQ(parse_tick_switch(v), c.tick) << c.value.value_or("(unset)");
        EXPECT_EQ(parse_dump_radius(v), c.radius) << c.value.value_or("(unset)");
    }
}

// Which frames of a run the dump (or the probe) runs in: "run" or "none"
// per frame, with F9 (F10) pressed in the frames listed.
template <class Trigger>
std::vector<std::string> frames(Trigger trigger, const std::vector<std::optional<uint64_t>>& ticks,
                                const std::vector<size_t>& keys = {}) {
    std::vector<std::string> out;
    for (size_t i = 0; i < ticks.size(); ++i) {
        // Keys are positions in the tick list, not tick values: in the first run below, {4} means
        // the fifth frame, whose tick is 103.
        const bool key = std::find(keys.begin(), keys.end(), i) != keys.end();
        const DiagnosticTrigger t = trigger(key, ticks[i]);
        // no_gameplay is looked at first, so it decides the word even if run were set as well. "-"
        // marks a frame in which nothing happens.
        out.push_back(t.no_gameplay ? "no gameplay" : t.run ? "run" : "-");
    }
    return out;
}

TEST(MobyDump, OnceInTheFirstFrameThatReachesItsTickThenOnlyOnF9) {
    // The trigger keeps its memory in this flag, passed in by the caller. It has to be cleared
    // between runs, or the scheduled dump of the next one would count as already done.
    bool dumped = false;
    const MobyDumpSettings at100{100, 12.0f};
    const auto dump = [&](bool key, std::optional<uint64_t> tick) { return moby_dump_trigger(dumped, at100, key, tick); };
    // Tick 100 itself never comes up. The counter jumps from 99 to 101, and the first tick at or
    // past 100 sets the dump off; ticks 102 and 104 stay quiet because the flag is now set, and
    // 103 runs only for the key.
    EXPECT_EQ(frames(dump, {98, 99, 101, 102, 103, 104}, {4}),
              (std::vector<std::string>{"-", "-", "run", "-", "run", "-"}));
    dumped = false;
    EXPECT_EQ(frames(dump, {5, 100, 100}, {0}), (std::vector<std::string>{"run", "run", "-"}))
        << "F9 before the tick dumps without using up the scheduled dump";
    dumped = false;
    // An absent tick is a frame without gameplay. It passes silently unless the key is down, and
    // then it answers "no gameplay"; neither frame uses up the dump that is due at 100.
    EXPECT_EQ(frames(dump, {std::nullopt, std::nullopt, 100}, {1}), (std::vector<std::string>{"-", "no gameplay", "run"}));
    bool unused = false;
    const auto keys_only = [&](bool key, std::optional<uint64_t> tick) {
        // Default settings hold no scheduled tick, so ticks 1 and 2 alone start nothing and the
        // key is the only way in.
        return moby_dump_trigger(unused, MobyDumpSettings{}, key, tick);
    };
    EXPECT_EQ(frames(keys_only, {1, 2, std::nullopt}, {1, 2}), (std::vector<std::string>{"-", "run", "no gameplay"}));
}

TEST(RespawnProbe, WhileTheCounterEqualsItsTickOrOnF10) {
    ProbeState state;
    const auto probe = [&](bool key, std::optional<uint64_t> tick) { return respawn_probe_trigger(state, 100, key, tick); };
    // The second 100 in a row does not run again because the state remembers the first; the third
    // runs only for its key. Tick 101 stays quiet as well.
    EXPECT_EQ(frames(probe, {99, 100, 100, 100, 101}, {3}), (std::vector<std::string>{"-", "run", "-", "run", "-"}));
    state = {};
    // The probe wants its exact tick, unlike the dump, which would still run at 101.
    EXPECT_EQ(frames(probe, {99, 101, 102}), (std::vector<std::string>{"-", "-", "-"})) << "a jump over the tick";
    state = {};
    // With the key down the tick need not match: 7 is far from 100 and the probe runs all the
    // same.
    EXPECT_EQ(frames(probe, {std::nullopt, std::nullopt, 7}, {1, 2}),
              (std::vector<std::string>{"-", "no gameplay", "run"}));
}

// Builds the table both printers are tested on: five rows around a hero at the origin, of which
// rows 0, 1 and 4 belong in a dump of radius 12. Each of the other two fails for one reason only.
Play diagnostic_play() {
    Play play;
    play.level = 3;
    play.game.tick.frame = 57;
    auto& rows = play.game.tick.mobys.records;
    rows.resize(5);
    // A state that counts as alive, so that the distance alone decides until row 3 is changed
    // below.
    for (auto& m : rows) m.state = 1;
    rows[0].class_id = 0;
    rows[1].class_id = 500;
    // A distance of 12.0 against a radius of 12 pins the limit as inclusive.
    rows[1].position = {formats::Ps2Float::from_host(12.0f), {}, {}};  // exactly at the radius
    rows[1].flags = 0x21;
    rows[1].alpha = 0x40;
    rows[1].always_active = 1;
    rows[1].kept_in_grid = 1;
    rows[1].scale = formats::Ps2Float::from_host(0.25f);
    rows[2].position = {{}, formats::Ps2Float::from_host(12.01f), {}};  // just outside
    // This row has the default position, at distance 0 from the hero, so only its state can keep
    // it out of the list.
    rows[3].state = 253;                                                 // not alive
    rows[4].class_id = 7;
    // A 3-4-5 triangle, which gives the "dist 5.0" in the expected text without rounding.
    rows[4].position = {formats::Ps2Float::from_host(3.0f), formats::Ps2Float::from_host(4.0f), {}};
    play.game.tick.hero.state = 0x1c;
    play.hero_moby = 0;
    return play;
}

// The overlay's lines for the hero, handed out as asked.
class RecordingHudLines final : public DebugHudLines {
public:
    // An absent entry ends the overlay's part of the dump, so entries after it must not show up.
    std::vector<std::optional<std::string>> lines;
    // Lets a test check that one dump asks for the lines once.
    int calls = 0;
    std::vector<std::optional<std::string>> debug_hud_lines(const Play&) override {
        ++calls;
        return lines;
    }
};

TEST(MobyDump, TheHeroAndTheMobysWithinTheRadius) {
    platform::World w;
    const Play play = diagnostic_play();
    // Left without lines, so the engine draw line follows straight after the hero's line.
    RecordingHudLines hud;
    const std::string out = moby_dump_lines(w, play, 12.0f, hud);
    // The whole text is compared, which fixes the order and format of the lines as well as their
    // values. The world holds no MobyOcclusion here, hence draw distance 0 and occlusion 0x0000 in
    // each row.
    EXPECT_EQ(out,
              "dump: tick 57 hero mode 0 state 0x1c pos (0.00, 0.00, 0.00) body None hero moby 0 brannik moby 0 "
              "back false\n"
              "dump: engine Brannik draw: cached hidden 0, 0 of 0 entities visible\n"
              "dump:   moby    0 class     0 state 0x01 mode 0x0000 coll false pos (0.00, 0.00, 0.00) scale 0.0000 "
              "dist 0.0 meshes 0/0 visible (+0x31 0 alpha 0x80 draw dist 0 occlusion 0x0000)\n"
              "dump:   moby    1 class   500 state 0x01 mode 0x0021 coll true pos (12.00, 0.00, 0.00) scale 0.2500 "
              "dist 12.0 meshes 0/0 visible (+0x31 1 alpha 0x40 draw dist 0 occlusion 0x0000)\n"
              "dump:   moby    4 class     7 state 0x01 mode 0x0000 coll false pos (3.00, 4.00, 0.00) scale 0.0000 "
              "dist 5.0 meshes 0/0 visible (+0x31 0 alpha 0x80 draw dist 0 occlusion 0x0000)\n"
              "dump: ship classes' joint lists (class, lists): [(531, 0), (532, 0), (533, 0)]\n");
}


// What the dump takes from beside the moby table: the overlay's lines up to
// the first absent one, the hidden byte the hero-hidden sync kept (not the
// moby's flag now), each row's draw distance and occlusion word from its
// render slot, and the ship the level took over.
TEST(MobyDump, TheOverlayTheCachedHiddenByteTheRenderSlotsAndTheShip) {
    platform::World w;
    Play play = diagnostic_play();
    // The hero row's flags are still 0, so "cached hidden 1" can only come from this byte.
    play.hero_hidden = 1;  // the hero's flag bit is 0 again since the last sync
    // Indexed by render slot, with the moby row as the value: slot 2 has no row and slot 3 is row
    // 4. Using the row number as a slot would go wrong at row 4.
    play.instance_map = {0, 1, std::nullopt, 4};
    MobyOcclusion store;
    store.slots.resize(4);
    store.settings.resize(4);
    store.occlusion_words = {0x0001, 0x8000, 0, 0x0102};
    // Printed as a signed number, so the text reads -1.
    store.slots[1].lod.draw_distance = 0xFFFFFFFFu;  // -1 as placed
    store.slots[3].lod.draw_distance = 500;
    // With the override on, its 144 is printed in place of the 500 set above.
    store.settings[3].draw_override = 1;
    store.settings[3].draw_override_value = 144;
    w.insert_resource(std::move(store));
    // Present, moby row 4, render slot 3, in agreement with the instance map.
    play.adopted = {1, 4, 3};
    play.game.game.ship.ship_number = 2;
    play.game.game.ship.adopted = 1;
    // Keyed by class: 7 is the class of row 4, so these two lists appear in the ship's line.
    play.game.game.class_joints[7] = {{1, 2}, {3}};
    RecordingHudLines hud;
    hud.lines = {"LEVEL 3  TICK 57  GAME MODE 0", "POS 0.00 0.00 0.00", std::nullopt, "never printed"};

    const std::string out = moby_dump_lines(w, play, 12.0f, hud);
    EXPECT_EQ(hud.calls, 1);
    const auto has = [&](const std::string& line) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    };
    // Starting the match at the end of the hero's line pins the overlay lines between it and the
    // engine draw line.
    has("back false\ndump: LEVEL 3  TICK 57  GAME MODE 0\ndump: POS 0.00 0.00 0.00\ndump: engine Brannik draw: cached "
        "hidden 1, 0 of 0 entities visible\n");
    EXPECT_EQ(out.find("never printed"), std::string::npos);
    has("(+0x31 0 alpha 0x80 draw dist 0 occlusion 0x0001)\n");   // row 0, slot 0
    has("(+0x31 1 alpha 0x40 draw dist -1 occlusion 0x8000)\n");  // row 1, slot 1
    has("(+0x31 0 alpha 0x80 draw dist 144 occlusion 0x0102)\n"); // row 4, slot 3: the override
    has("dump: ship moby 4 class 7 ship 2 adopted 1 glass registered false at - joint lists Some([[1, 2], [3]]) "
        "engine ship None\ndump: ship classes' joint lists");

    // A ship row past the table has class -1 and no joint lists; no ship, no line.
    play.adopted.moby = 9;
    EXPECT_NE(moby_dump_lines(w, play, 12.0f, hud).find("dump: ship moby 9 class -1 ship 2 adopted 1 glass registered "
                                                        "false at - joint lists None engine ship None\n"),
              std::string::npos);
    // Only the present word is cleared. The row number stays at 9, so the line goes away because
    // of that word and not because of the row.
    play.adopted.present = 0;
    EXPECT_EQ(moby_dump_lines(w, play, 12.0f, hud).find("dump: ship moby"), std::string::npos);
    // Without the render state every row reads 0 and 0.
    w.remove_resource<MobyOcclusion>();
    // Row 1 was the only one to print 0x8000, so its absence shows that the word came from the
    // removed store.
    EXPECT_EQ(moby_dump_lines(w, play, 12.0f, hud).find("occlusion 0x8000"), std::string::npos);
}

TEST(RespawnProbe, TheVisitAndTheSavedLevel) {
    Play play = diagnostic_play();
    play.checkpoint = 1;
    // Entered as 9 then 4 but printed as "4 9": the probe lists ids in rising order.
    play.visit.killed_this_visit = {{9, 1}, {4, 1}};
    play.visit.deaths = {4};
    // Pairs of level and id. The play is on level 3, so 17 is printed and the 18 of level 2 is
    // left out.
    play.visit.killed_ever = {{3, 17}, {2, 18}};
    // Without a start state there is no saved level to read, so the save line and the bolt slots
    // print "-".
    const std::string bare = respawn_probe_lines(play, nullptr);
    EXPECT_EQ(bare,
              "== respawn probe (port) tick 57  level 3\n"
              "missions arrival: 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
              "missions save:    -\n"
              "checkpoint: 1\n"
              "killed this visit: 4 9\n"
              "never again: -\n"
              "visit death bits: 4\n"
              "persistent bits: 17\n"
              "bolt slots: -\n");
    StartState start;
    // Bit n of the first word is id n. 0x81 has bits 0 and 7 set, and they are merged with the 17
    // killed in this run into "0 7 17".
    start.progress.levels[3].killed_bits[0] = 0x81;  // ids 0 and 7
    start.progress.levels[3].flags_3004[2] = 5;  // the mission bytes
    // Differs from the saved bytes, so a mix-up between the arrival line and the save line would
    // show.
    play.missions[0] = 0xff;                     // this visit's differ
    const std::string saved = respawn_probe_lines(play, &start);
    EXPECT_NE(saved.find("\nmissions arrival: 255 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nmissions save:    0 0 5 0 0 0 0 0 0 0 0 0 0 0 0 0\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\npersistent bits: 0 7 17\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nbolt slots: 0 0 0"), std::string::npos) << saved;
}

}  // namespace
}  // namespace qz::engine::gameplay
