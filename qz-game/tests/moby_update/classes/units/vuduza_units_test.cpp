// The level-0 path glider and help unit: the glider's set-up (step, loop
// test, start), its gliding against the path sampler, the one-point path,
// the wrap of its parameter, its choice of wing-beat and the removal on a
// bad path; the help unit's order of messages, its views, the entries after
// the hint slots, the watched objects and the health hint; headless runs,
// pinned.
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/moby_update/classes/units/path_glider.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza_help.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/path/path_sample.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;

constexpr uint64_t kGlider = 1;

// Makes path points from plain numbers, with 1 as the fourth lane of each.
PathPoints glider_path(std::initializer_list<std::array<float, 3>> points) {
    PathPoints out;
    for (const auto& p : points) out.push_back({f(p[0]), f(p[1]), f(p[2]), f(1)});
    return out;
}

// Paths: 0 a closed square of side 10 at z 4, 1 an open rising line, 2 a
// single point, 3 empty. The glider in row 1 shows class 100 (two sequences).
struct GliderRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(1, 0);
    uint64_t frame = 3;
    // The default start of 0.25 is a fraction of the path's number of points, not of its length: 4
    // x 0.25 is parameter 1 on the square.
    explicit GliderRig(int32_t path = 0, float start = 0.25f, float height = 1.5f) {
        level.game.path_table = {
            glider_path({{0, 0, 4}, {10, 0, 4}, {10, 10, 4}, {0, 10, 4}}),
            glider_path({{0, 0, 0}, {10, 0, 2}, {20, 0, 4}}),
            glider_path({{5, 6, 7}}),
            {},
        };
        MobyRecord& m = level.table.records[kGlider];
        m.class_id = 100;
        m.state = 0;
        // Differs from the 1.5 expected after the set-up, so the change can be seen.
        m.shadow_size = f(0.75f);
        m.pvars.assign(path_glider_pvar::kBlock, 0);
        pvar_write_u32(level.table, kGlider, path_glider_pvar::kPath, static_cast<uint32_t>(path));
        pvar_write_f32(level.table, kGlider, path_glider_pvar::kHeight, f(height));
        pvar_write_f32(level.table, kGlider, path_glider_pvar::kStart, f(start));
    }
    MobyRecord& moby() { return level.table.records[kGlider]; }
    float word(uint64_t offset) const { return pvar_read_word(level.table, kGlider, offset).to_host(); }
    // Runs one update and returns how many random numbers it drew, counted as the generator steps
    // between the seed before and the seed after.
    uint32_t update() {
        ServicesContext ctx = level.context(frame++);
        const uint32_t before = ctx.seed;
        path_glider_update(ctx, kGlider);
        return test::lcg_steps(before, ctx.seed);
    }
};

TEST(PathGlider, TheFirstTickSetsTheGliderUpAndGlides) {
    struct Case {
        int32_t path;
        float step;
        uint32_t looped;
        float parameter;
    };
    // The square's last point lies one side from its first: a loop. The
    // line's last lies two segments off.
    const float line_d01 = std::sqrt(104.0f);
    // The step is the distance of a tick, about 0.1, divided by the length of the first segment:
    // 0.01 for the side of 10, about 0.0098 for the line, whose segment is the root of 10 x 10 + 2
    // x 2. The start gives 4 x 0.25 = 1 on the square and 3 x 0.25 = 0.75 on the line.
    for (const Case& c : {Case{0, 0.10000001f / 10.0f, 1, 1.0f}, Case{1, 0.10000001f / line_d01, 0, 0.75f}}) {
        GliderRig rig(c.path);
        rig.update();
        EXPECT_EQ(rig.word(path_glider_pvar::kStep), c.step) << c.path;
        EXPECT_EQ(pvar_read_u32(rig.level.table, kGlider, path_glider_pvar::kLooped), c.looped) << c.path;
        EXPECT_EQ(rig.word(path_glider_pvar::kParameter), c.parameter + c.step) << "n x start, then a step";
        EXPECT_EQ(rig.moby().state, 1);
        EXPECT_EQ(rig.moby().activation_distance, 255);
        EXPECT_EQ(rig.moby().shadow_size.to_host(), 1.5f);
        // Sampled at the parameter before the step: the glider is placed first and its parameter
        // moved on afterwards.
        const PathSample s = path_sample(rig.level.game.path_table[static_cast<size_t>(c.path)],
                                         rig.level.game.path_table[static_cast<size_t>(c.path)].size(), c.looped != 0,
                                         c.parameter, true);
        EXPECT_EQ(rig.moby().position.x.to_host(), s.position[0]);
        EXPECT_EQ(rig.moby().position.z.to_host(), s.position[2] + 1.5f) << "the height offset";
        EXPECT_EQ(rig.moby().rotation.y.to_host(), s.orientation[1] * 0.5f) << "the pitch halved";
        EXPECT_EQ(rig.moby().rotation.z.to_host(), s.orientation[2]);
    }
}

TEST(PathGlider, AOnePointPathKeepsTheGliderOnItsPoint) {
    // The height is 0, so the position must be the point itself. The parameter is 1 x 0.5, and
    // with no second point to measure a segment to, the step stays 0.
    GliderRig rig(2, 0.5f, 0.0f);
    for (int i = 0; i < 5; ++i) rig.update();
    EXPECT_EQ(rig.word(path_glider_pvar::kStep), 0.0f);
    EXPECT_EQ(rig.word(path_glider_pvar::kParameter), 0.5f);
    EXPECT_EQ(rig.moby().position.x.to_host(), 5.0f);
    EXPECT_EQ(rig.moby().position.y.to_host(), 6.0f);
    EXPECT_EQ(rig.moby().position.z.to_host(), 7.0f);
}

TEST(PathGlider, TheParameterWrapsPastTheLastPoint) {
    // 4 x 0.999 is 3.996, and a step of 0.01 is enough to pass 4.
    GliderRig rig(0, 0.999f);
    rig.update();
    float p = rig.word(path_glider_pvar::kParameter);
    const float step = rig.word(path_glider_pvar::kStep);
    for (int i = 0; i < 3; ++i) {
        rig.update();
        p = p + step;
        // The length is taken off and the parameter not set to 0, so the overshoot is kept: 4.006
        // goes on from 0.006.
        if (p > 4.0f) p = p - 4.0f;
        EXPECT_EQ(rig.word(path_glider_pvar::kParameter), p) << i;
    }
    // The parameter began near 4, so it can be under 1 only by having wrapped.
    EXPECT_LT(p, 1.0f);
}

TEST(PathGlider, ABadPathRemovesTheGliderInItsFirstTwoStates) {
    // Index -1 is before the table, 4 is just past its four paths, and 3 is a path without points.
    for (int32_t path : {-1, 4, 3}) {
        for (uint8_t state : {0, 1, 2}) {
            GliderRig rig(path);
            rig.moby().state = state;
            rig.update();
            // Any state from kRemovedStatic up counts as removed. State 2 must outlive the same
            // bad paths.
            EXPECT_EQ(rig.moby().state >= moby_state::kRemovedStatic, state <= 1) << path << " " << int(state);
        }
    }
    GliderRig short_block;
    // The length is tested before the path: the bad path written next would otherwise remove the
    // glider.
    short_block.moby().pvars.resize(116);
    pvar_write_u32(short_block.level.table, kGlider, path_glider_pvar::kPath, static_cast<uint32_t>(-1));
    short_block.update();
    EXPECT_EQ(short_block.moby().state, 0) << "a short block: nothing at all";
}

TEST(PathGlider, TheWingBeatIsChosenAtTheEndOfACycleOnlyWhileNotRising) {
    struct Case {
        const char* what;
        int32_t path;
        bool ended;
        float z0;
        uint32_t draws;
    };
    // The square lies at z 4 and the height offset is 1.5, so the glider is put at 5.5 on each
    // tick. Coming from 5.5 it is level, from 100 it descends, from -100 it rises.
    const Case cases[] = {
        {"mid-cycle", 0, false, 100.0f, 0},
        {"level, at the cycle's end", 0, true, 5.5f, 1},
        {"descending", 0, true, 100.0f, 1},
        {"rising", 0, true, -100.0f, 0},
    };
    for (const Case& c : cases) {
        GliderRig rig(c.path);
        // The set-up tick is done first, so the draws counted below belong to the choice of the
        // wing-beat alone.
        rig.update();
        rig.moby().position.z = f(c.z0);
        // The value 2 is the flag of an animation cycle that has ended.
        rig.moby().anim.advance_flags = c.ended ? 2 : 0;
        const uint32_t seed = rig.level.seed;
        EXPECT_EQ(rig.update(), c.draws) << c.what;
        if (!c.ended) continue;
        // The choice takes 15 bits of one draw, from bit 16 up, modulo 3: a remainder of 0 gives
        // sequence 1, the other two give sequence 0. A rising glider draws nothing and gets
        // sequence 0.
        const uint8_t expected = c.draws == 1 && ((rand_step(seed) >> 16) & 0x7fffu) % 3 == 0 ? 1 : 0;
        EXPECT_EQ(rig.moby().anim.target_sequence, expected) << c.what;
    }
    // Over many cycle ends both wing-beats come up.
    GliderRig rig(0);
    rig.update();
    std::array<int, 2> seen{};
    for (int i = 0; i < 60; ++i) {
        rig.moby().anim.advance_flags = 2;
        // Each update puts the glider back on its path, so it has to be lifted again for the next
        // one to count as a descent.
        rig.moby().position.z = f(100.0f);
        rig.update();
        // The checked access throws if a sequence other than 0 or 1 is chosen.
        ++seen.at(rig.moby().anim.target_sequence);
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

// The help unit in row 1 (views A to D the cuboids 0 to 3), a watched moby
// in row 2; a help table of 150 entries, all unseen; the help system free.
constexpr uint64_t kHelpUnit = 1, kWatchedRow = 2;

// The table has two words for each of its 150 entries, and the seen word of entry k is word 2k.
// The rig edits this table, and install() carries it into the help state before an update.
struct HelpRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 0);
    std::vector<uint16_t> table = std::vector<uint16_t>(300, 0);
    HelpRig() {
        auto shapes = std::make_shared<formats::LevelShapes>();
        // The views stand at x 10, 20, 30 and 40, where hero_in() puts the hero for views 0 to 3;
        // x -50 is outside them all.
        for (int i = 0; i < 4; ++i) shapes->cuboids.push_back(test::cuboid_at(10.0f * static_cast<float>(i + 1), 0, 0));
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        MobyRecord& m = level.table.records[kHelpUnit];
        m.class_id = kVuduzaHelpClass;
        m.pvars.assign(36, 0);
        for (uint32_t v = 0; v < 3; ++v) pvar_write_u32(level.table, kHelpUnit, 4 * v, v);
        pvar_write_u32(level.table, kHelpUnit, vuduza_help_pvar::kViewD, 3);
        // The four watched words are at bytes 20, 24, 28 and 32. The first names row 2, and -1
        // leaves the other three unused.
        pvar_write_u32(level.table, kHelpUnit, 20, kWatchedRow);
        for (uint64_t o : {24, 28, 32}) pvar_write_u32(level.table, kHelpUnit, o, static_cast<uint32_t>(-1));
        level.table.records[kWatchedRow].state = 1;
        hero_in(-1);
    }
    void seen(std::initializer_list<uint64_t> entries, uint16_t word = 1) {
        // A word of 0 is unseen and 1 is seen. 0xFFFF becomes -1 as a signed word and stands for a
        // slot switched off.
        for (uint64_t k : entries) table.at(2 * k) = word;
    }
    // The hero in view v (cuboid v), or away from them all.
    void hero_in(int v) {
        const float x = v < 0 ? -50.0f : 10.0f * static_cast<float>(v + 1);
        level.hero.position = {f(x), f(0), f(0), f(1)};
    }
    // The rig's seen words into the slot records; the level's help table
    // holds every help index.
    void install() {
        HelpState& h = level.game.help_state;
        h.help_table = std::make_shared<const std::vector<uint16_t>>(300, 0);
        // All the records are written again each time, so the rig's table decides what is seen and
        // not what an earlier update left behind.
        for (uint64_t k = 0; k < 150; ++k) set_hint_slot_record(h, k, {0, int16_t(table.at(2 * k)), 0});
    }
    // One update with the help system free; the message it queued (-1 none)
    // and its slot.
    std::pair<int32_t, uint32_t> update() {
        install();
        // A reset word of -1 marks the system as free. It is set before the call, so that a
        // message in it afterwards was queued by this update.
        level.game.help_state.reset_word = -1;
        level.game.help_state.pending_index = 0;
        ServicesContext ctx = level.context(4);
        vuduza_help_update(ctx, kHelpUnit);
        return {level.game.help_state.reset_word, level.game.help_state.pending_index};
    }
};

TEST(VuduzaHelp, TheFirstTickOffersMessageThreeAndNothingElse) {
    HelpRig rig;
    rig.hero_in(3);
    // Nothing is seen yet, so message 3 goes first in slot 3 although the hero is in view D.
    EXPECT_EQ(rig.update(), (std::pair<int32_t, uint32_t>{3, 3}));
    EXPECT_EQ(rig.level.table.records[kHelpUnit].state, 1);
    EXPECT_EQ(rig.level.table.records[kHelpUnit].activation_distance, 255);
    // The hero stands in view D, but the later steps find the system taken.
}

TEST(VuduzaHelp, TheViewsInTheirOrder) {
    struct Case {
        const char* what;
        int view;
        std::vector<uint64_t> seen;
        std::pair<int32_t, uint32_t> shown;
    };
    // The message and its slot differ for most views: view A queues message 5 in slot 9. Entry 3
    // is seen in each case, or message 3 would come first. View A is also silenced by entry 149
    // and view B by entry 148, while views C and D are silenced by their own slots. The pair -1
    // and 0 means that nothing was queued.
    const Case cases[] = {
        {"view D", 3, {3}, {20010, 116}},
        {"view A", 0, {3}, {5, 9}},
        {"view A with entry 149 seen", 0, {3, 149}, {-1, 0}},
        {"view B", 1, {3}, {4, 8}},
        {"view B with entry 148 seen", 1, {3, 148}, {-1, 0}},
        {"view C", 2, {3}, {0, 0}},
        {"view C, its slot seen", 2, {3, 0}, {-1, 0}},
        {"view D, its slot seen", 3, {3, 116}, {-1, 0}},
        {"no view", -1, {3}, {-1, 0}},
    };
    for (const Case& c : cases) {
        HelpRig rig;
        rig.seen({1});  // the health hints have been shown
        for (uint64_t k : c.seen) rig.seen({k});
        rig.hero_in(c.view);
        EXPECT_EQ(rig.update(), c.shown) << c.what;
    }
    HelpRig off;
    off.seen({3, 1});
    // Slot 9 belongs to view A. Its word of -1 is not 0, so the view offers nothing.
    off.seen({9}, 0xFFFF);
    off.hero_in(0);
    EXPECT_EQ(off.update().first, -1) << "a switched-off slot is not unseen";
    HelpRig next_off;
    next_off.seen({3});
    // Entry 1 is off but slot 0, the one of view C, is still unseen, so the message must come.
    next_off.seen({1}, 0xFFFF);
    next_off.hero_in(2);
    EXPECT_EQ(next_off.update(), (std::pair<int32_t, uint32_t>{0, 0})) << "view C reads its own slot's switch";
}

TEST(VuduzaHelp, ADestroyedWatchedObjectGivesTheHealthHint) {
    struct Case {
        uint8_t state;
        int32_t health;
        std::vector<uint64_t> seen;
        int32_t shown;
    };
    // States 253 and 254 both count as destroyed, state 1 does not. Health of 3 or less gives hint
    // 1, health of 4 or more hint 2. A hint already seen gives nothing, and the other one is not
    // offered in its place.
    const Case cases[] = {
        {253, 3, {}, 1}, {254, 4, {}, 2}, {254, 1, {}, 1}, {1, 3, {}, -1}, {253, 3, {1}, -1}, {253, 5, {2}, -1},
    };
    for (const Case& c : cases) {
        HelpRig rig;
        // The slots of message 3 and of the four views are used up, so what is left to queue is a
        // health hint.
        rig.seen({3, 116, 9, 8, 0});
        for (uint64_t k : c.seen) rig.seen({k});
        rig.level.table.records[kWatchedRow].state = c.state;
        rig.level.hero.health = c.health;
        const auto [message, slot] = rig.update();
        EXPECT_EQ(message, c.shown) << int(c.state) << " " << c.health;
        if (c.shown > 0) {
            // The health hints use slots with their own numbers.
            EXPECT_EQ(slot, static_cast<uint32_t>(c.shown));
        }
    }
}

TEST(VuduzaHelp, WatchedWordsPastAShortBlockNameRowZero) {
    HelpRig rig;
    rig.seen({3, 116, 9, 8, 0});
    // At 24 bytes the first watched word, bytes 20 to 23, is still there and names row 2, which is
    // alive. The missing words read as 0 and so name row 0, which is destroyed; health 4 then
    // gives hint 2.
    rig.level.table.records[kHelpUnit].pvars.resize(24);  // the second to fourth words missing
    rig.level.table.records[0].state = 254;
    rig.level.hero.health = 4;
    EXPECT_EQ(rig.update().first, 2);
    HelpRig negative;
    negative.seen({3, 116, 9, 8, 0});
    // Row 0 is destroyed here too, but the block is whole and its unused words are -1. They must
    // be skipped and not taken as row 0.
    negative.level.table.records[0].state = 254;
    EXPECT_EQ(negative.update().first, -1) << "negative words are skipped";
    HelpRig past;
    past.seen({3, 116, 9, 8, 0});
    // The size of the table is the first index past its last row.
    pvar_write_u32(past.level.table, kHelpUnit, 24, static_cast<uint32_t>(past.level.table.size()));
    EXPECT_EQ(past.update().first, -1) << "a word past the table is skipped";
}

// Headless: a glider on each path and the help unit with the hero walking
// through the views while objects are destroyed; 600 ticks, pinned.
struct VuduzaUnitsRun {
    // The start of 0.1 on the four points of the square puts the glider at parameter 0.4.
    GliderRig gliders{0, 0.1f};
    HelpRig help;
    void tick(uint64_t t) {
        MobyRecord& g = gliders.moby();
        // A cycle ends on tick 0 and on each 37th tick after it. The flag is cleared after the
        // update, so the ticks between count as mid-cycle.
        if (t % 37 == 0) g.anim.advance_flags = 2;
        gliders.update();
        g.anim.advance_flags = 0;
        // The hero spends 40 ticks outside the views and then 40 in each of A to D, a round of 200
        // ticks.
        help.hero_in(static_cast<int>((t / 40) % 5) - 1);
        if (t == 300) help.level.table.records[kWatchedRow].state = 253;
        // Tick 0 marks entry 3, so message 3 does not hold back the views; tick 50 marks entry
        // 116, the slot of view D, before the hero first gets there.
        if (t % 50 == 0) help.seen({(t / 50) % 2 == 0 ? uint64_t{3} : uint64_t{116}});
        help.install();
        ServicesContext ctx = help.level.context(t);
        vuduza_help_update(ctx, kHelpUnit);
        const HelpState& h = help.level.game.help_state;
        // A queued message is marked as seen in its slot and the system set free again, as if it
        // had been shown, so the next tick can offer the next one. The pending index is left
        // alone, and the digest therefore holds the last slot used.
        if (h.reset_word != -1) help.seen({h.pending_index});
        help.level.game.help_state.reset_word = -1;
    }
};

void vuduza_units_digest(Digest& d, const std::unique_ptr<VuduzaUnitsRun>& r) {
    const MobyRecord& g = r->gliders.level.table.records[kGlider];
    // With the seed in the digest, one draw more or less shows even where the chosen wing-beat is
    // the same.
    d.add(g.position, g.rotation, g.pvars, g.state, g.anim.target_sequence, r->gliders.level.seed);
    d.add(r->help.table, r->help.level.game.help_state.pending_index);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kVuduzaUnitsGoldens[] = {
    {"VuduzaUnits", 600, 0x8536197d3834ff4c,
     {0xb92a4f9dc28f442f, 0xc5553b3240105107, 0x9e548a2c4376b16b, 0xadec57f2a5071da8, 0xd187b7e2f242d53a,
      0x746ba9d294a291da, 0x0e4da653095d4d3d, 0x76be3bbc389ffb07, 0x7333ee66ed6e39f8, 0x7b03ced4bd0f4c88,
      0xa8d436006bb32ddb}},
};

TEST(VuduzaUnitsHeadless, GliderAndHelpRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VuduzaUnitsRun>(); };
    const auto tick = [](std::unique_ptr<VuduzaUnitsRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vuduza_units_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vuduza_units_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVuduzaUnitsGoldens, "VuduzaUnits", digests));
    // More than 500 of the 600 ticks must differ, which a glider stuck on its path would not give.
    EXPECT_GT(test::distinct_digests(digests), 500u);
}

}  // namespace
}  // namespace qz::game
