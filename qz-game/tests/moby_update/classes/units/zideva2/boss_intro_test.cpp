// The level-18 boss before and between its fights: the start, the wait for
// the hero with the intro and the reload resumes, the intro fight, the
// cut-scene wait and what it does on the scenes' frames, the carrier's
// landing, launch and ride, the stage arrival with its beam and rail cuts,
// the path travel lobbing at the pads and its end, and the flight to the
// pylons against the countdown; headless runs of the intro and the reloads,
// pinned.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/sink_pads.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace vbp = vuduza_boss_pvar;
namespace vbi = vuduza_boss_intro_pvar;
using test::kZideva2BossRow;
using test::kZideva2FirstScenery;

// The intro's arena: the boss arena with
//   rows 13-15 three pylons (group 5) at (120, 120), (80, 100), (140, 90), z 20
//   row 16     the countdown moby at (150, 150, 20)
//   row 17     the carrier (class 77, a 124-byte block), landed (state 3)
//   rows 18-25 two sets of four rails (class 1381, state 1)
//   rows 26-29 four pads (class 587, state 1, 148-byte blocks) in group 7
//   cuboid 4   the intro box at (60, 60, 20); 5 the hero's place at
//              (70, 70, 20) turned 0.5; 6 the finale box at (300, 200, 50);
//              7 the third stage's arena at (300, 100, 50)
//   path 3     the start region, a square about (100, 130); path 4 the
//              start path (40, 40, 30, 0), (45, 40, 30, 0)
// The boss's stage groups are 2 (the scenery), 8 and 9 (empty); the hero
// stands far from everything at (0, 0, 0) in body 0, alive.
constexpr uint64_t kVbiFirstPylon = 13, kVbiCountdownRow = 16, kVbiCarrierRow = 17, kVbiFirstRail = 18,
                   kVbiFirstPad = 26;
// These numbers index the group table, which the rig resizes to ten lists. Lists 5 and 7 are
// filled by hand in the constructor, while 8 and 9 exist but stay empty, so a stage group word
// naming one of those two shows or hides no scenery.
constexpr int32_t kVbiPylonGroup = 5, kVbiPadGroup = 7;
constexpr uint16_t kVbiCarrierClass = 77;

// The fourth word defaults to 1. Several tests pass an odd one instead, such as 2, 4 or 9, so that
// a copy of all four words can be told from a copy of x, y and z alone.
Ps2Vec vbi_p(float x, float y, float z, float w = 1.0f) {
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

// The box is built around its centre first and the heading is then written as a float at byte 120
// of the record. Cuboid 5 is given 0.5 this way, and the end of the intro fight expects that same
// 0.5 as the hero's heading.
formats::ShapeRecord vbi_box(float x, float y, float z, float heading = 0.0f) {
    formats::ShapeRecord r = test::cuboid_at(x, y, z);
    test::put_shape_float(r, 120, heading);
    return r;
}

// The boss's frame with only the states this file covers, the defeat and the
// ending: every other state (the hub and its attacks) answers true, so that
// the runs below follow the intro, the rides and the resumes alone.
struct VbiOwnSteps final : VuduzaBossSteps {
    // This step, the hit step and the camera step do nothing here, so they add nothing to a tick.
    // That is why VbiRun::tick lowers the health by hand to bring the intro fight to its end.
    void fall_watch(ServicesContext&, uint64_t) override {}
    void hit_step(ServicesContext&, uint64_t) override {}
    bool state(ServicesContext& ctx, uint64_t row, uint8_t s, bool, uint32_t) override {
        // The intro's own check comes first; the defeat and the ending are tried only when it
        // declines the state. A state that matches none of the three is left as it is, which is
        // why the headless runs can come to rest at state 12.
        if (vuduza_boss_intro_state_built(s)) return vuduza_boss_intro_state(ctx, row, s);
        if (s == kVuduzaBossDefeatState) return vuduza_boss_defeat(ctx, row);
        if (s == kVuduzaBossEndingState) return vuduza_boss_ending(ctx, row);
        return true;
    }
    void camera_step(ServicesContext&, uint64_t) override {}
};

// Tests build a fresh rig for each case, poke the state and the pvars, call step or tick, and read
// the result back. Where an animation is expected, a second rig serves as the model: the wanted
// play call is made on it directly and the two are compared, so blend steps are derived and not
// typed in.
struct VbiRig {
    // The highest row the constructor fills is 29, the last of the four pads, so the table needs
    // at least 30 rows.
    test::Zideva2Arena arena{30, 10};

    VbiRig() {
        MobyArray& t = arena.level.table;
        GameState& g = game();
        arena.level.hero.health = 8;
        // The level record and its shapes are held through shared pointers, so both are copied,
        // the copies are changed, and the new record is swapped in at the end. The order of the
        // four push_back calls fixes the cuboid numbers 4 to 7 that the pvars below refer to.
        auto shapes = std::make_shared<formats::LevelShapes>(*g.shared_level_record->shapes);
        shapes->cuboids.push_back(vbi_box(60, 60, 20));
        shapes->cuboids.push_back(vbi_box(70, 70, 20, 0.5f));
        shapes->cuboids.push_back(vbi_box(300, 200, 50, 0.75f));
        shapes->cuboids.push_back(vbi_box(300, 100, 50));
        auto record = std::make_shared<SharedLevelRecord>(*g.shared_level_record);
        record->shapes = shapes;
        g.shared_level_record = record;
        // The push order gives these two paths their numbers, 3 and 4, which kStartRegion and the
        // fourth kStagePaths word name below. A path put in before them would shift both. The
        // travel test relies on the next free number, 5, when it appends a path of its own.
        g.path_table.push_back({vbi_p(90, 120, 0), vbi_p(110, 120, 0), vbi_p(110, 140, 0), vbi_p(90, 140, 0)});
        g.path_table.push_back({vbi_p(40, 40, 30, 0), vbi_p(45, 40, 30, 0)});
        // Ten lists make groups 0 to 9 valid. The rails' group number 200 lies past the end on
        // purpose of the layout here, and the pad test uses the same number to ask for a group
        // that has no list.
        g.groups.groups.resize(10);

        const float pylons[3][2] = {{120, 120}, {80, 100}, {140, 90}};
        std::vector<uint16_t> pylon_rows;
        for (uint64_t i = 0; i < 3; ++i) {
            MobyRecord& p = t.records[kVbiFirstPylon + i];
            p.class_id = kVuduzaPylonClass;
            p.state = 1;
            p.group = kVbiPylonGroup;
            p.position = vbi_p(pylons[i][0], pylons[i][1], 20);
            p.pvars.assign(vuduza_pylon_pvar::kBlock, 0);
            pylon_rows.push_back(static_cast<uint16_t>(kVbiFirstPylon + i));
        }
        // Membership is stated twice, in each record's group field and in this list of 16-bit row
        // numbers. A pylon added to the rig needs both, and the row constants after it have to
        // move along.
        g.groups.groups[kVbiPylonGroup] = pylon_rows;
        MobyRecord& c = t.records[kVbiCountdownRow];
        c.class_id = kVuduzaCountdownPadClass;
        c.state = 1;
        c.position = vbi_p(150, 150, 20);
        c.pvars.assign(vuduza_countdown_pad_pvar::kBlock, 0);
        // The voice word has to be written after the block is assigned, since assign sets every
        // byte to zero and would wipe it out.
        pvar_write_u32(t, kVbiCountdownRow, vuduza_countdown_pad_pvar::kVoice, 0xFFFFFFFFu);
        MobyRecord& carrier = t.records[kVbiCarrierRow];
        carrier.class_id = kVbiCarrierClass;
        carrier.state = 3;
        carrier.pvars.assign(vbi::kCarrierBlock, 0);
        for (uint64_t i = 0; i < 8; ++i) {
            // The first four rails form one set and the last four the other; the arrival test
            // expects stage 1 to cut rails 0 to 3 and stage 2 to cut rails 4 to 7. The words at
            // kRailRows hold plain row numbers, unlike reference words such as kCarrierRef, which
            // hold the row plus one and use 0 for none.
            MobyRecord& r = t.records[kVbiFirstRail + i];
            r.class_id = kVuduzaRailClass;
            r.state = 1;
            r.group = 200;
            // The block is just long enough to hold the marker word at its end, and the 0xFF fill
            // makes that word read as 0xFFFFFFFF.
            r.pvars.assign(vuduza_grind_rail_pvar::kMarker + 4, 0xFF);
            set(vbi::kRailRows + 4 * i, static_cast<uint32_t>(kVbiFirstRail + i));
        }
        // The layout is chosen against the boss's base at (110, 100, 30). With the pads at height
        // 28, the first is about 5.4 away along +x, the second 10.2 away behind, the third 30.1
        // away ahead and the fourth 15.3 away, almost straight along +y. The pad test depends on
        // these distances.
        const float pads[4][2] = {{115, 100}, {100, 100}, {140, 100}, {112, 115}};
        std::vector<uint16_t> pad_rows;
        for (uint64_t i = 0; i < 4; ++i) {
            MobyRecord& p = t.records[kVbiFirstPad + i];
            p.class_id = kVuduzaSinkPadClass;
            p.state = vuduza_sink_pads_state::kIdle;
            p.group = kVbiPadGroup;
            p.position = vbi_p(pads[i][0], pads[i][1], 28);
            p.pvars.assign(vuduza_sink_pads_pvar::kBlock, 0);
            pad_rows.push_back(static_cast<uint16_t>(kVbiFirstPad + i));
        }
        g.groups.groups[kVbiPadGroup] = pad_rows;

        set(vbp::kPylonGroup, kVbiPylonGroup);
        set(vbp::kCountdownIndex, kVbiCountdownRow);
        set(vbi::kCarrierIndex, kVbiCarrierRow);
        set(vbp::kStageGroups, test::kZideva2SceneryGroup);
        set(vbp::kStageGroups + 4, 8);
        set(vbp::kStageGroups + 8, 9);
        set(vbp::kStageCuboids, 0);
        set(vbp::kStageCuboids + 4, 1);
        set(vbp::kStageCuboids + 8, 7);
        set(vbp::kStageCuboids + 12, 2);
        set(vbp::kStagePaths + 12, 4);
        set(vbi::kStartRegion, 3);
        set(vbi::kIntroCuboid, 4);
        set(vbi::kHeroPlaceCuboid, 5);
        set(vbp::kFinaleCuboid, 6);
        set(vbi::kLaunchCuboid, 3);
        set(vbi::kIntroFlowArg, 300);
        set(vbp::kCurrentGroup, kVbiPadGroup);
        // Sixteen sequences of 48 frames.
        std::vector<int16_t> frames;
        for (int16_t k = 0; k < 48; ++k) frames.push_back(static_cast<int16_t>(16 * k));
        const test::SequenceShape seq{{0.0f, 0.0f, 0.0f, 1024.0f}, 255, {}, frames, 1.0f};
        // All sixteen sequences share one shape, so the tests tell them apart by the target
        // sequence and the blend step, not by the pose. With 48 frames each, a loop of 40 steps
        // stays inside a single play of a sequence started at frame 0.
        std::vector<std::optional<test::SequenceShape>> seqs(16, seq);
        arena.level.classes->data[1422] = test::encoded_class(seqs);
        arena.hero_at(0, 0, 0);
    }
    MobyArray& t() { return arena.level.table; }
    MobyRecord& m(uint64_t row = kZideva2BossRow) { return arena.m(row); }
    GameState& game() { return arena.level.game; }
    HeroRecord& hero() { return arena.level.hero; }
    // The offset comes first here and the row second, defaulting to the boss. The pvar functions
    // underneath take the row first and then the offset, so swapping the two compiles without
    // complaint and reads another word.
    uint32_t u32(uint64_t at, uint64_t row = kZideva2BossRow) { return pvar_read_u32(t(), row, at); }
    int32_t i32(uint64_t at, uint64_t row = kZideva2BossRow) { return static_cast<int32_t>(u32(at, row)); }
    float f32(uint64_t at, uint64_t row = kZideva2BossRow) { return pvar_read_word(t(), row, at).to_host(); }
    Ps2Vec base() { return pvar_read_vec4(t(), kZideva2BossRow, vbp::kBasePos); }
    void set(uint64_t at, uint32_t v, uint64_t row = kZideva2BossRow) { pvar_write_u32(t(), row, at, v); }
    void set_f(uint64_t at, float v, uint64_t row = kZideva2BossRow) {
        pvar_write_f32(t(), row, at, Ps2Float::from_host(v));
    }
    // An absent global reads as 0 through find. Using operator[] would insert an entry, and
    // vbi_digest hashes the whole map, so merely looking at a global could then alter a digest.
    uint32_t global(uint32_t address) {
        const auto it = game().console_globals.find(address);
        return it == game().console_globals.end() ? 0 : it->second;
    }
    // One call of the state machine's intro part in the boss's state.
    void step() {
        ServicesContext ctx = arena.context();
        ++arena.frame;
        // The state routine runs before the animation moves on, so it sees exactly the sequence,
        // frame and flags a test has just set. After step the animation has also advanced once, so
        // a model rig compared by its whole animation needs the same anim_advance call.
        vuduza_boss_intro_state(ctx, kZideva2BossRow, m().state);
        if (const formats::MobyBindPose* cls = arena.level.classes->class_data(1422))
            formats::anim_advance(m().anim, *cls);
    }
    // One tick of the boss's whole frame over its intro, ride and resume
    // states.
    void tick() {
        ServicesContext ctx = arena.context();
        ++arena.frame;
        // The steps object holds no data, so a new one each tick loses nothing. Unlike step, this
        // goes through vuduza_boss_frame, and the states outside the intro are then answered by
        // VbiOwnSteps.
        VbiOwnSteps steps;
        vuduza_boss_frame(ctx, kZideva2BossRow, steps);
        if (const formats::MobyBindPose* cls = arena.level.classes->class_data(1422))
            formats::anim_advance(m().anim, *cls);
    }
    // Records with a state of 128 or more are left out even if they still carry the class. The
    // firing tests compare this count before and after one step; since step runs the boss alone,
    // the lobs already in the table are not updated in between.
    size_t count_class(uint16_t cls) {
        size_t n = 0;
        for (const MobyRecord& r : t().records)
            if (r.class_id == cls && r.state < 128) ++n;
        return n;
    }
};

// The registry routine runs these states through its built steps.
TEST(VuduzaBossIntro, TheRegistryRoutineRunsTheseStates) {
    // Each pair is one transition: 0 to 1 is the start, 5 to 8 the launch, 8 to 12 a ride that
    // ends at once, and 21 to 5 a flight cut short by the countdown.
    const struct {
        uint8_t from, to;
    } cases[] = {{0, 1}, {5, 8}, {8, 12}, {21, 5}};
    for (const auto& c : cases) {
        VbiRig r;
        r.m().state = c.from;
        // Both settings are made for every case, though each matters to only some. The countdown
        // global at 1 is what sends state 21 to 5, and the launch resets it to 0. The empty
        // carrier reference is what lets state 8 finish immediately, and the launch out of state 5
        // works without a carrier too.
        r.game().console_globals[kVuduzaCountdownOutGlobal] = 1;
        r.set(vbi::kCarrierRef, 0);
        ServicesContext ctx = r.arena.context();
        vuduza_boss_update(ctx, kZideva2BossRow);
        EXPECT_EQ(r.m().state, c.to) << int(c.from);
    }
}

// ---- Start and the wait for the hero ---------------------------------------------------

// One tick: waiting, always updated, held, the hit block's words, the
// carrier's reference from its plain row (a row outside the table is none),
// the start path, health 350 and the three stage groups hidden.
TEST(VuduzaBossIntro, StartSetsTheBossUpForTheWait) {
    // The size is read from a throwaway rig so that the boundary cases follow the table. The
    // carrier index is a plain row and the reference is that row plus one: row 0 gives 1, the last
    // row gives the table size, and both -1 and the size itself give 0.
    const int32_t rows = static_cast<int32_t>(VbiRig().t().size());
    const struct {
        int32_t carrier;
        uint32_t ref;
    } cases[] = {{static_cast<int32_t>(kVbiCarrierRow), kVbiCarrierRow + 1},
                 {-1, 0},
                 {0, 1},
                 {rows, 0},
                 {rows - 1, static_cast<uint32_t>(rows)}};
    for (const auto& c : cases) {
        VbiRig r;
        r.m().state = 0;
        // The fourth word of 2 shows that the base takes the whole position. The values set next,
        // an always_active of 1 and a health of 12, are there so that the start has something to
        // change and a step that did nothing would fail.
        r.m().position = vbi_p(7, 8, 9, 2);
        r.m(kZideva2FirstScenery).always_active = 1;
        r.set(vbi::kCarrierIndex, static_cast<uint32_t>(c.carrier));
        r.set_f(vbp::kHealth, 12.0f);
        r.step();
        EXPECT_EQ(r.m().state, 1);
        EXPECT_EQ(r.u32(vbi::kCarrierRef), c.ref) << c.carrier;
        EXPECT_EQ(r.base(), vbi_p(7, 8, 9, 2));
        EXPECT_EQ(r.m().activation_distance, 255);
        EXPECT_EQ(r.m().spawn_mark, 0x200);
        // The mask checks that both bits are set and ignores the rest of the flags. The same pair
        // is looked for wherever a test expects the boss to be held out of play, and is expected
        // to be gone once he takes up a path.
        EXPECT_EQ(r.m().flags & 0x41, 0x41);
        EXPECT_EQ(r.t()[kZideva2BossRow].pvars[40], 3);
        // The number 500 is kept in two forms, as a float at byte 32 and as a 16-bit integer at
        // byte 36. The offsets are spelled out as raw bytes because this block lies at the front
        // of the boss's pvars.
        EXPECT_EQ(r.f32(32), 500.0f);
        EXPECT_EQ(pvar_read_u16(r.t(), kZideva2BossRow, 36), 500);
        EXPECT_EQ(r.f32(48), 4.0f);
        // The 4 comes from the fourth kStagePaths word the rig filled in, and the current group
        // below from the first kStageGroups word. It replaces the pad group that the constructor
        // had put there, which matters to a run that begins in state 0.
        EXPECT_EQ(r.u32(vbp::kPathIndex), 4u);
        EXPECT_EQ(r.u32(vbp::kCurrentGroup), uint32_t(test::kZideva2SceneryGroup));
        EXPECT_EQ(r.u32(vbp::kPathPoint), 1u);
        EXPECT_EQ(r.i32(vbi::kHealthShown), -1);
        EXPECT_EQ(r.f32(vbp::kHealth), 350.0f);
        EXPECT_EQ(r.f32(vbp::kBobAmplitude), 0.75f);
        EXPECT_EQ(r.m(kZideva2FirstScenery).flags & 0x1, 0x1) << "stage scenery hidden";
        EXPECT_EQ(r.m(kZideva2FirstScenery).always_active, 0);
    }
}

// The hero's place decides: the intro box only in body 2, then the start
// region, then the three stage arenas in order (within 50 of their centres,
// the third resuming into the ending once the pylon scene has run).
TEST(VuduzaBossIntro, WaitForTheHeroStartsResumesOrWaits) {
    struct Case {
        const char* name;
        float x, y, z;
        uint8_t body;
        uint32_t pylon_scene;
        uint8_t state;
        int32_t stage;
        float health;
        uint32_t path;
        size_t flow_requests;
    };
    // The factors on 350 are sevenths: 6/7 leaves 300 for the start region and stage 0, 5/7 leaves
    // 250 for stage 1, and 4/7 leaves 200 for stage 2. The start region case puts the hero at
    // height 200 over a path lying at height 0, so only x and y can count there.
    const Case cases[] = {
        {"far from everything", 0, 0, 0, 2, 0, 1, 0, 350.0f, 4, 0},
        {"intro box in body 2", 60, 60, 20, 2, 0, 7, 0, 350.0f, 4, 1},
        {"intro box in body 1", 60, 60, 20, 1, 0, 1, 0, 350.0f, 4, 0},
        {"start region", 100, 130, 200, 0, 0, 10, 0, 350.0f * 0.85714287f, 0, 0},
        {"stage 0 arena", 100, 100, 60, 0, 0, 12, 0, 350.0f * 0.85714287f, 0, 0},
        {"stage 0 arena edge", 100, 100, 80, 0, 0, 1, 0, 350.0f, 4, 0},
        {"stage 1 arena", 200, 120, 40, 0, 0, 12, 1, 350.0f * 0.71428573f, 1, 0},
        {"stage 2 arena", 300, 100, 20, 0, 0, 12, 2, 350.0f * 0.5714286f, 2, 0},
        {"stage 2 after the pylon scene", 300, 100, 20, 0, 1, 27, 7, 350.0f, 4, 0},
    };
    for (const Case& c : cases) {
        VbiRig r;
        r.m().state = 1;
        // Path 4 and a health of 350 are what the start leaves behind. The cases that keep waiting
        // expect to find both untouched, as do the intro and the resume after the pylon scene.
        r.set(vbp::kPathIndex, 4);
        r.set_f(vbp::kHealth, 350.0f);
        r.hero().active_body = c.body;
        r.arena.hero_at(c.x, c.y, c.z);
        if (c.pylon_scene != 0) r.game().console_globals[kVuduzaPylonSceneGlobal] = 1;
        r.step();
        EXPECT_EQ(r.m().state, c.state) << c.name;
        EXPECT_EQ(r.i32(vbp::kStage), c.stage) << c.name;
        EXPECT_FLOAT_EQ(r.f32(vbp::kHealth), c.health) << c.name;
        EXPECT_EQ(r.u32(vbp::kPathIndex), c.path) << c.name;
        EXPECT_EQ(r.game().flow_requests.size(), c.flow_requests) << c.name;
    }
}

TEST(VuduzaBossIntro, WaitSideEffectsOfTheIntroTheStartAndTheResumes) {
    {
        VbiRig r;
        r.m().state = 1;
        r.hero().active_body = 2;
        r.arena.hero_at(60, 60, 20);
        r.step();
        EXPECT_EQ(r.u32(vbp::kResumeState), 2u);
        EXPECT_EQ(r.i32(vbp::kTimerB), 600);
        // Cuboid 2 is the fourth kStageCuboids word, just as path 4 is the fourth path word; the
        // first three words belong to stages 0 to 2.
        EXPECT_EQ(r.u32(vbp::kArenaCuboid), 2u);
        EXPECT_EQ(r.m().anim.target_sequence, 10);
        EXPECT_EQ(r.game().flow_mode, 2u);
        EXPECT_EQ(r.m().flags & 0x41, 0x41);
    }
    {
        VbiRig r;
        r.m().state = 1;
        // Both flags are set beforehand, and the scenery's hidden bit as well, so that the start
        // region case proves they are cleared and not just never set.
        r.m().flags = 0x41;
        r.m(kZideva2FirstScenery).flags = 1;
        r.arena.hero_at(100, 125, 0);
        r.step();
        EXPECT_EQ(r.base(), vbi_p(110, 100, 30, 1)) << "the first point of stage 0's path";
        // The heading is taken from the new base at (110, 100) to the hero at (100, 125), so the
        // offset is (-10, 25) and the angle about 1.95 radians.
        EXPECT_NEAR(r.m().rotation.z.to_host(), std::atan2(25.0f, -10.0f), 1e-6);
        EXPECT_EQ(r.m().flags & 0x41, 0);
        EXPECT_EQ(r.m(kZideva2FirstScenery).flags & 1, 0) << "stage 0 scenery shown";
    }
    {
        VbiRig r;
        r.m().state = 1;
        r.arena.hero_at(300, 100, 20);
        // Halving the frame time factor halves the tick counts that are scaled by it: 360 becomes
        // 180. The intro's 600 above was read at the rig's own factor.
        r.game().frame_time_factor = Ps2Float::from_host(0.5f);
        r.step();
        EXPECT_EQ(r.i32(vbp::kTimerB), 180) << "S(360)";
        EXPECT_EQ(r.u32(vbp::kArenaCuboid), 7u);
        EXPECT_EQ(r.base(), vbi_p(110, 100, 30, 1)) << "path 2 is empty: the base stays";
    }
    {
        VbiRig r;
        r.m().state = 1;
        r.arena.hero_at(300, 100, 20);
        r.game().console_globals[kVuduzaPylonSceneGlobal] = 1;
        r.step();
        // All three pylons have to come back charged and held, because this resume skips the scene
        // that would have charged them. The boss himself stays hidden and out of the grid.
        for (uint64_t i = 0; i < 3; ++i) {
            EXPECT_EQ(r.f32(vuduza_pylon_pvar::kCharge, kVbiFirstPylon + i), 1.5f);
            EXPECT_EQ(r.u32(vuduza_pylon_pvar::kHold, kVbiFirstPylon + i), 1u);
        }
        EXPECT_EQ(r.m().kept_in_grid, 0);
        EXPECT_EQ(r.m().flags & 0x41, 0x41);
    }
}

// ---- Intro fight ------------------------------------------------------------------------

// Sequence 10 fires a lob at frames 1 and 16 only, and only while the hero's
// aim point is within 5 of the base's height.
TEST(VuduzaBossIntro, IntroFightFiresOnFramesOneAndSixteenWithinTheHeight) {
    // The base is at height 30, so the limits are 25 and 35. Aim heights of 34.9 and 25.5 are 4.9
    // and 4.5 off and fire twice; 35.1 and 24 are 5.1 and 6 off and do not fire at all.
    const struct {
        float aim_z;
        size_t lobs;
    } cases[] = {{30.0f, 2}, {34.9f, 2}, {35.1f, 0}, {25.5f, 2}, {24.0f, 0}};
    for (const auto& c : cases) {
        VbiRig r;
        r.m().state = 2;
        r.set(vbp::kArenaCuboid, 0);
        r.arena.hero_at(100, 130, 20);
        r.hero().head_point = vbi_p(100, 130, c.aim_z);
        ServicesContext ctx = r.arena.context();
        // The arguments after the row are the sequence, the starting frame and the blend length.
        // Starting from frame 0 without a blend makes the loop below pass frames 1 and 16 once
        // each, 15 steps apart.
        moby_play_anim(ctx, kZideva2BossRow, 10, 0, 0);
        std::vector<uint64_t> fired;
        for (uint64_t i = 0; i < 40; ++i) {
            const size_t before = r.count_class(kVuduzaLobClass);
            r.step();
            if (r.count_class(kVuduzaLobClass) != before) fired.push_back(i);
        }
        EXPECT_EQ(fired.size(), c.lobs) << c.aim_z;
        // Another sequence ending gives way to sequence 10, blended over S(20).
        VbiRig q, model;
        // Both rigs begin with sequence 4 marked as ended through bit 0x2 of the advance flags.
        // One lets the boss choose the next sequence and the other is told directly, so the blend
        // step can be compared without writing out its number.
        for (VbiRig* x : {&q, &model}) {
            x->m().state = 2;
            x->m().anim.target_sequence = 4;
            x->m().anim.advance_flags = 0x2;
        }
        q.step();
        ServicesContext mctx = model.arena.context();
        moby_play_anim(mctx, kZideva2BossRow, 10, 0, 20);
        EXPECT_EQ(q.m().anim.target_sequence, 10);
        EXPECT_EQ(q.m().anim.step, model.m().anim.step);
        if (fired.size() == 2) {
            EXPECT_EQ(fired[1] - fired[0], 15u) << c.aim_z;
        }
        EXPECT_EQ(r.m().state, 2);
    }
}

// Once the health is at most 301 the hero leaves his body, is placed at the
// place box, the first stage shows and the boss waits for the scene, then
// travels stage 0's path from its start.
TEST(VuduzaBossIntro, IntroFightEndsAtThreeHundredAndOne) {
    // The limit is inclusive: at 301.5 the fight goes on, and at exactly 301 it ends.
    for (const float health : {301.5f, 301.0f}) {
        VbiRig r;
        r.m().state = 2;
        r.set_f(vbp::kHealth, health);
        // The path point, the speed, the body's flags and the scenery flag are given stale values
        // so that each reset at the end of the fight can be seen. The body's flags go from 0x6 to
        // exactly 0x41: the two old bits are dropped and the two hiding bits added.
        r.set(vbp::kPathPoint, 7);
        r.set_f(vbp::kMoveSpeed, 0.3f);
        r.hero().active_body = 2;
        r.hero().body_moby = kVbiCarrierRow;
        r.m(kVbiCarrierRow).flags = 0x6;
        r.m(kVbiCarrierRow).kept_in_grid = 1;
        r.m(kZideva2FirstScenery).flags = 1;
        r.set(vbi::kIntroFlowArg, 12);
        r.step();
        if (health > 301.0f) {
            EXPECT_EQ(r.m().state, 2);
            continue;
        }
        EXPECT_EQ(r.m().state, kVuduzaBossSceneWaitState);
        EXPECT_EQ(r.u32(vbp::kResumeState), 10u);
        EXPECT_EQ(r.u32(vbp::kPathPoint), 0u);
        EXPECT_EQ(r.f32(vbp::kMoveSpeed), 0.0f);
        EXPECT_EQ(r.u32(vbp::kPathIndex), 0u);
        EXPECT_EQ(r.base(), vbi_p(110, 100, 30, 1));
        EXPECT_EQ(r.i32(vbi::kHealthShown), -1);
        EXPECT_EQ(r.m(kVbiCarrierRow).flags, 0x41) << "the body moby held, its 0x6 bits cleared";
        EXPECT_EQ(r.m(kVbiCarrierRow).kept_in_grid, 0);
        EXPECT_EQ(r.m(kZideva2FirstScenery).flags & 1, 0);
        // The boss does not write the hero's record here; the changes are looked up in the cached
        // snapshot, as a list of overrides and a pose. The kind 6 override with a byte of 1 is the
        // one that goes with the hero leaving his body. The loop keeps the last such entry if
        // there are several.
        const auto& snapshot = r.game().hero_snapshot_cache->second;
        bool ended = false;
        for (const HeroOverride& o : snapshot.overrides)
            if (o.kind == 6) ended = o.byte_arg == 1;
        EXPECT_TRUE(ended);
        EXPECT_EQ(snapshot.pose_position[0].to_host(), 70.0f);
        EXPECT_EQ(snapshot.pose_heading[0].to_host(), 0.5f);
        // The count is asserted because the next lines index both entries. Their order matters
        // too: the kind 2 request made from the argument 12 comes before the kind 0 request for
        // the scene.
        ASSERT_EQ(r.game().flow_requests.size(), 2u) << "the flow request of 12, then the scene";
        EXPECT_EQ(r.game().flow_requests[0].kind, 2u);
        EXPECT_EQ(r.game().flow_requests[1].kind, 0u);
        EXPECT_EQ(r.game().flow_requests[1].extra, 1u);
    }
}

// A flow argument of 256 or more sends no flow request; a body moby row past
// the table is left alone.
TEST(VuduzaBossIntro, IntroFightEndWithoutAFlowArgumentOrABodyInTheTable) {
    for (const uint32_t arg : {254u, 256u}) {
        VbiRig r;
        r.m().state = 2;
        r.set_f(vbp::kHealth, 300.0f);
        r.set(vbi::kIntroFlowArg, arg);
        r.hero().active_body = 2;
        // The table size is the first row number that does not exist, so this is the nearest value
        // that has to be refused.
        r.hero().body_moby = r.t().size();
        r.step();
        EXPECT_EQ(r.m().state, kVuduzaBossSceneWaitState);
        EXPECT_EQ(r.game().flow_requests.size(), arg < 256 ? 2u : 1u) << arg;
        // Starting from true makes the check stricter than it looks. If no kind 6 override were
        // recorded the flag would stay true and the test would fail, so the hero must still be
        // given that override, with a byte of 0 this time.
        bool cut = true;
        for (const HeroOverride& o : r.game().hero_snapshot_cache->second.overrides)
            if (o.kind == 6) cut = o.byte_arg != 0;
        EXPECT_FALSE(cut);
    }
}

// ---- Cut-scene wait ---------------------------------------------------------------------

TEST(VuduzaBossIntro, SceneWaitActsOnTheScenesFrames) {
    struct Case {
        int64_t scene;
        int32_t frame;
        bool all_charged, one_charged, committed;
    };
    // Scene 3 charges all three pylons on frames 951 to 959, with 950 and 960 as the misses on
    // either side, and sets the pylon scene global at each frame tried. Scene 2 charges one pylon
    // on frames 2600 to 2870, both ends included. Scene 4 at frame 951 shows that the frame alone
    // is not enough.
    const Case cases[] = {
        {3, 950, false, false, true},  {3, 951, true, false, true},   {3, 959, true, false, true},
        {3, 960, false, false, true},  {2, 2599, false, false, false}, {2, 2600, false, true, false},
        {2, 2870, false, true, false}, {2, 2871, false, false, false}, {4, 951, false, false, false},
    };
    for (const Case& c : cases) {
        VbiRig r;
        r.m().state = kVuduzaBossSceneWaitState;
        r.set(vbp::kResumeState, 10);
        // References hold the row plus one, so this names the third pylon, at row kVbiFirstPylon +
        // 2. The checks below use that: the first pylon is charged only when all are, the third in
        // both kinds of case.
        r.set(vbi::kPylonRef, kVbiFirstPylon + 3);
        // Mode 2 stands for a scene still playing, so the boss stays in the waiting state while
        // the frame effects are checked.
        r.game().flow_mode = 2;
        r.game().pending_scene = PendingScene{{}, c.scene, c.frame};
        r.step();
        EXPECT_EQ(r.m().state, kVuduzaBossSceneWaitState);
        EXPECT_EQ(r.f32(vuduza_pylon_pvar::kCharge, kVbiFirstPylon) == 1.5f, c.all_charged) << c.scene << c.frame;
        EXPECT_EQ(r.f32(vuduza_pylon_pvar::kCharge, kVbiFirstPylon + 2) == 1.5f, c.all_charged || c.one_charged)
            << c.scene << " " << c.frame;
        EXPECT_EQ(r.global(kVuduzaPylonSceneGlobal), c.committed ? 1u : 0u) << c.scene << " " << c.frame;
    }
    // The finale's restart point is committed once.
    VbiRig r;
    r.m().state = kVuduzaBossSceneWaitState;
    r.game().flow_mode = 2;
    r.game().pending_scene = PendingScene{{}, 3, 10};
    r.step();
    r.game().console_globals[kVuduzaPylonSceneGlobal] = 1;
    r.step();
    EXPECT_EQ(r.global(kVuduzaPylonSceneGlobal), 1u);
}

TEST(VuduzaBossIntro, SceneWaitResumesOnceTheFlowIsFree) {
    // The resume state decides what else happens when the wait is over: 25 adds a kind 3 override
    // to the hero's snapshot, 5 raises carrier_scene to 1, and 10 and 2 do neither. The snapshot
    // cache may be empty in the plain cases, hence the test before the loop.
    const struct {
        uint32_t resume;
        bool no_health, carrier_scene;
    } cases[] = {{10, false, false}, {25, true, false}, {5, false, true}, {2, false, false}};
    for (const auto& c : cases) {
        VbiRig r;
        r.m().state = kVuduzaBossSceneWaitState;
        r.m().flags = 0x41;
        r.set(vbp::kResumeState, c.resume);
        r.game().flow_mode = 0;
        r.step();
        EXPECT_EQ(r.m().state, c.resume);
        EXPECT_EQ(r.m().flags & 0x41, 0);
        bool kind3 = false;
        if (r.game().hero_snapshot_cache)
            for (const HeroOverride& o : r.game().hero_snapshot_cache->second.overrides) kind3 |= o.kind == 3;
        EXPECT_EQ(kind3, c.no_health) << c.resume;
        EXPECT_EQ(r.game().carrier_scene, c.carrier_scene ? 1.0f : 0.0f) << c.resume;
    }
    // Still playing without a scene record: nothing.
    VbiRig r;
    r.m().state = kVuduzaBossSceneWaitState;
    r.set(vbp::kResumeState, 10);
    r.game().flow_mode = 2;
    r.step();
    EXPECT_EQ(r.m().state, kVuduzaBossSceneWaitState);
}

// ---- Carrier --------------------------------------------------------------------------

TEST(VuduzaBossIntro, CarrierWaitTakesTheNextStagesStartOnceLanded) {
    // The group hidden is the one of the stage just left: stage 2 hides the second word (offset 4)
    // and not the first, and stage 3 hides the third (offset 8). Stage 0 uses the first word, as
    // stage 1 does. Stage 4 would land on the word at offset 12, which is not a stage group, and
    // must hide nothing.
    const struct {
        uint8_t carrier_state;
        int32_t stage;
        uint64_t scenery_word;  // the stage group word naming the scenery
        uint8_t state;
        bool scenery_hidden;
    } cases[] = {{2, 1, 0, 3, false}, {3, 1, 0, 9, true},  {3, 0, 0, 9, true},
                 {3, 2, 0, 9, false}, {3, 2, 4, 9, true},  {3, 3, 8, 9, true}, {3, 4, 0, 9, false}};
    for (const auto& c : cases) {
        VbiRig r;
        // The first word is cleared to the empty group 9 before the scenery goes into the word
        // under test, so the scenery is named by one stage word at a time. When the tested word is
        // the first one, the second write simply replaces the 9.
        r.set(vbp::kStageGroups, 9);
        r.set(vbp::kStageGroups + c.scenery_word, test::kZideva2SceneryGroup);
        r.m().state = 3;
        r.m(kVbiCarrierRow).state = c.carrier_state;
        r.set(vbi::kCarrierRef, kVbiCarrierRow + 1);
        r.set(vbp::kStage, static_cast<uint32_t>(c.stage));
        r.set(vbp::kCurrentGroup, 8);
        // A group past the three stage groups: the orb group's word.
        r.set(vbp::kStageGroups + 12, test::kZideva2SceneryGroup);
        pvar_write_vec4(r.t(), kZideva2BossRow, vbi::kStageStartPos, vbi_p(1, 2, 3, 4));
        pvar_write_vec4(r.t(), kZideva2BossRow, vbi::kStageStartRot, vbi_p(0, 0, 1.25f, 0));
        r.step();
        EXPECT_EQ(r.m().state, c.state) << int(c.carrier_state) << " " << c.stage;
        EXPECT_EQ((r.m(kZideva2FirstScenery).flags & 1) != 0, c.scenery_hidden) << c.stage;
        if (c.state != 9) {
            EXPECT_EQ(r.u32(vbi::kBeamRef), 0u);
            continue;
        }
        EXPECT_EQ(r.base(), vbi_p(1, 2, 3, 4));
        EXPECT_EQ(r.m().rotation.z.to_host(), 1.25f);
        EXPECT_EQ(r.m().anim.target_sequence, 7);
        {
            VbiRig model;
            ServicesContext mctx = model.arena.context();
            moby_play_anim(mctx, kZideva2BossRow, 7, 0, 20);
            if (const formats::MobyBindPose* cls = model.arena.level.classes->class_data(1422))
                formats::anim_advance(model.m().anim, *cls);
            EXPECT_EQ(r.m().anim, model.m().anim) << "sequence 7 from frame 0 over S(20)";
        }
        // The reference is again the row plus one, so 0 must be ruled out before the subtraction
        // below.
        const uint32_t beam = r.u32(vbi::kBeamRef);
        ASSERT_NE(beam, 0u);
        EXPECT_EQ(r.m(beam - 1).class_id, kVuduzaBeamClass);
    }
}

TEST(VuduzaBossIntro, CarrierLaunchSendsTheCarrierAndStartsTheCountdown) {
    for (const bool with_carrier : {true, false}) {
        VbiRig r;
        r.m().state = 5;
        r.set(vbi::kCarrierRef, with_carrier ? kVbiCarrierRow + 1 : 0);
        r.game().console_globals[kVuduzaCountdownOutGlobal] = 1;
        r.step();
        EXPECT_EQ(r.m().state, 8);
        EXPECT_EQ(r.global(kVuduzaCountdownOutGlobal), 0u);
        EXPECT_EQ(r.m(kVbiCountdownRow).state, 2);
        EXPECT_EQ(r.u32(vuduza_countdown_pad_pvar::kTicks, kVbiCountdownRow), 1800u);
        const HeroSnapshot& s = r.game().hero_snapshot_cache->second;
        // These two words hold small integers stored as raw bits in a float vector. As floats they
        // would be tiny values close to zero, so the bits are compared.
        EXPECT_EQ(s.copied_vectors[0].x.bits, 1u);
        EXPECT_EQ(s.copied_vectors[0].y.bits, 3u);
        EXPECT_EQ(r.m(kVbiCarrierRow).state, with_carrier ? 2 : 3);
        if (!with_carrier) continue;
        // Without a countdown moby the launch starts from the origin.
        VbiRig o;
        o.m().state = 5;
        o.set(vbi::kCarrierRef, kVbiCarrierRow + 1);
        o.set(vbp::kCountdownIndex, 0xFFFFFFFFu);
        o.step();
        // With no countdown moby the start is the bare offset (6, 0, 5, 0). With it at (150, 150,
        // 20, 1) the same offset gives (156, 150, 25, 1), which is what the other rig is checked
        // for below.
        EXPECT_EQ(pvar_read_vec4(o.t(), kVbiCarrierRow, 0), vbi_p(6, 0, 5, 0));
        EXPECT_EQ(o.m(kVbiCountdownRow).state, 1);
        const Ps2Vec p0 = pvar_read_vec4(r.t(), kVbiCarrierRow, 0);
        const Ps2Vec p1 = pvar_read_vec4(r.t(), kVbiCarrierRow, 16);
        const Ps2Vec q = pvar_read_vec4(r.t(), kVbiCarrierRow, 64);
        EXPECT_EQ(p0, vbi_p(156, 150, 25, 1));
        // The second point is the same 6 units out but turned by 45 degrees: 150 + 6 * 0.7071 =
        // 154.2426, and it sits 7 above the countdown moby, not 5. The two rotations checked below
        // differ by the same 45 degrees, from pi to 5/4 pi.
        EXPECT_FLOAT_EQ(p1.x.to_host(), 154.24264f);
        EXPECT_EQ(p1.z.to_host(), 27.0f);
        EXPECT_EQ(q, vbi_p(90, 90, 20, 0));
        EXPECT_EQ(pvar_read_vec4(r.t(), kVbiCarrierRow, 32), vbi_p(0, 0.17453292f, 3.1415927f, 0));
        EXPECT_EQ(pvar_read_vec4(r.t(), kVbiCarrierRow, 48), vbi_p(0, 0.5235988f, 3.9269907f, 0));
        EXPECT_EQ(r.f32(112, kVbiCarrierRow), 1.0f / 420.0f) << "a 420-frame launch";
        EXPECT_EQ(r.u32(116, kVbiCarrierRow), 10u);
        EXPECT_EQ(r.u32(120, kVbiCarrierRow), 1u);
    }
}

TEST(VuduzaBossIntro, CarrierRideEndsWithTheLaunch) {
    // A ride ends at a progress of exactly 1, or at once if there is no carrier. A carrier whose
    // block is shorter than 124 bytes cannot end it, even though 1.0 was written to it.
    const struct {
        uint32_t ref;
        size_t block;
        float progress;
        uint8_t state;
    } cases[] = {{kVbiCarrierRow + 1, 124, 0.99f, 8}, {kVbiCarrierRow + 1, 124, 1.0f, 12},
                 {kVbiCarrierRow + 1, 100, 1.0f, 8},  {0, 124, 0.0f, 12}};
    for (const auto& c : cases) {
        VbiRig r;
        r.m().state = 8;
        r.m().flags = 0;
        r.set(vbi::kCarrierRef, c.ref);
        // The progress is written while the block still has its full 124 bytes, and the block is
        // cut down afterwards.
        r.set_f(vbi::kCarrierProgress, c.progress, kVbiCarrierRow);
        r.m(kVbiCarrierRow).pvars.resize(c.block);
        r.step();
        EXPECT_EQ(r.m().state, c.state) << c.progress;
        EXPECT_EQ(r.m().flags & 0x41, c.state == 8 ? 0x41 : 0);
        if (c.state == 12) {
            VbiRig model;
            // The ride is ended a second time from sequence 5, which is neither the hover nor the
            // one before it, so the switch to sequence 0 cannot be mistaken for a value left over
            // from the first pass. It works because the carrier's progress has not changed.
            model.m().anim.target_sequence = 5;
            r.m().anim.target_sequence = 5;
            r.m().state = 8;
            r.step();
            ServicesContext mctx = model.arena.context();
            moby_play_anim(mctx, kZideva2BossRow, 0, 0, 10);
            EXPECT_EQ(r.m().anim.target_sequence, 0);
            EXPECT_EQ(r.m().anim.step, model.m().anim.step) << "the hover over S(10)";
        }
    }
}

// ---- Stage arrival ----------------------------------------------------------------------

// The carrier's progress rises 0.05 a tick: the beam fires once inside
// (0.5, 0.7) and is forgotten; the boss takes to the path once the progress
// reaches 0.729 and it has arrived, cutting the stage's rails.
TEST(VuduzaBossIntro, ArrivalFiresTheBeamOnceAndCutsTheStagesRails) {
    for (const int32_t stage : {1, 2}) {
        VbiRig r;
        r.set(vbp::kStage, static_cast<uint32_t>(stage));
        r.set(vbi::kCarrierRef, kVbiCarrierRow + 1);
        r.set(vbp::kPathIndex, 0);
        pvar_write_vec4(r.t(), kZideva2BossRow, vbi::kStageStartPos, vbi_p(110.5f, 100, 30, 1));
        // The arrival is entered through the carrier wait so that the boss creates his own beam.
        // The beam's row is saved right after, because the boss sets his reference to 0 once it
        // has fired and the row could not be found through him any more.
        r.m().state = 3;
        r.step();
        ASSERT_EQ(r.m().state, 9);
        const uint64_t beam = r.u32(vbi::kBeamRef) - 1;
        std::vector<float> fired_at;
        float p = 0.3f;
        // Nothing in the rig moves the carrier, so the loop writes the progress before every step.
        // From 0.3 in steps of 0.05 the first value inside the window is about 0.55, which the
        // bounds 0.5 and 0.56 below pin down. The cap of 200 keeps a boss that does not leave
        // state 9 from hanging the test.
        for (int i = 0; i < 200 && r.m().state == 9; ++i) {
            r.set_f(vbi::kCarrierProgress, p, kVbiCarrierRow);
            const uint8_t before = r.m(beam).state;
            r.step();
            if (before == 0 && r.m(beam).state == 1) fired_at.push_back(p);
            p = std::min(p + 0.05f, 1.0f);
        }
        ASSERT_EQ(fired_at.size(), 1u);
        EXPECT_GT(fired_at[0], 0.5f);
        EXPECT_LT(fired_at[0], 0.56f);
        EXPECT_EQ(r.u32(vbi::kBeamRef), 0u);
        EXPECT_EQ(r.m().state, 10);
        for (uint64_t i = 0; i < 8; ++i) {
            // Rails in state 2 have been cut and those in state 1 have not, so the check also
            // catches a stage that cuts the other stage's set.
            const bool cut = stage == 1 ? i < 4 : i >= 4;
            EXPECT_EQ(r.m(kVbiFirstRail + i).state, cut ? 2 : 1) << stage << " rail " << i;
        }
    }
}

// While the beam is held its size follows the progress (twice it, at most 1).
TEST(VuduzaBossIntro, ArrivalHoldsTheBeamAtItsJoint) {
    const struct {
        // Doubling gives 0.5 for 0.25 and 0.9 for 0.45, while 0.8 would give 1.6 and is held at 1.
        // The last case jumps over the firing window between 0.5 and 0.7, so the beam is still
        // held, in state 0, at a progress where it would normally be gone.
        float progress, size;
    } cases[] = {{0.0f, 0.0f}, {0.25f, 0.5f}, {0.45f, 0.9f}, {0.8f, 1.0f}};
    for (const auto& c : cases) {
        VbiRig r;
        r.set(vbi::kCarrierRef, kVbiCarrierRow + 1);
        r.m().state = 3;
        r.step();
        const uint64_t beam = r.u32(vbi::kBeamRef) - 1;
        r.set_f(vbi::kCarrierProgress, c.progress, kVbiCarrierRow);
        r.step();
        EXPECT_FLOAT_EQ(r.f32(vbi::kBeamSize, beam), c.size) << c.progress;
        EXPECT_EQ(r.i32(vbi::kBeamHold, beam), 5);
        EXPECT_EQ(r.m(beam).state, 0);
    }
}

// A beam's block of 56 bytes is enough to hold it at joint 1; 55 is not.
TEST(VuduzaBossIntro, ArrivalHoldsOnlyABeamWithItsBlock) {
    for (const size_t block : {size_t{56}, size_t{55}}) {
        VbiRig r;
        r.set(vbi::kCarrierRef, kVbiCarrierRow + 1);
        r.m().state = 3;
        r.step();
        const uint64_t beam = r.u32(vbi::kBeamRef) - 1;
        // The block is replaced by zeros and the position moved to the origin after the beam was
        // created. A beam that is skipped therefore keeps both at zero, and one that is held shows
        // a new position and a hold of 5.
        r.m(beam).pvars.assign(block, 0);
        r.m(beam).position = vbi_p(0, 0, 0, 0);
        r.set_f(vbi::kCarrierProgress, 0.25f, kVbiCarrierRow);
        r.step();
        ServicesContext ctx = r.arena.context();
        const HostVec4 j1 = moby_joint_world(ctx, kZideva2BossRow, 1);
        const Ps2Vec at = block == 56 ? vbi_p(j1[0], j1[1], j1[2], j1[3]) : vbi_p(0, 0, 0, 0);
        EXPECT_EQ(r.m(beam).position, at) << block;
        EXPECT_EQ(r.i32(vbi::kBeamHold, beam), block == 56 ? 5 : 0) << block;
    }
}

// Off sequence 7 the base also closes on the path's start by 1/12 a tick in
// 3-D (the braking move is only horizontal) and takes its fourth word.
TEST(VuduzaBossIntro, ArrivalClosesOnThePathsStartInThreeDimensions) {
    const struct {
        uint8_t sequence;
        // The base starts 6 below the path's start with nothing to cover across, so only the 1/12
        // step can move it: 24 becomes about 24.083, or stays at 24 during sequence 7. Its fourth
        // word goes from 9 to the path's 1 in both cases.
        float z, w;
    } cases[] = {{0, 24.0f + 0.083333336f, 1.0f}, {7, 24.0f, 1.0f}};
    {
        // Across as well: the braking move's first step, then 1/12.
        VbiRig r;
        r.m().state = 9;
        r.m().anim.target_sequence = 0;
        r.set(vbp::kPathIndex, 0);
        pvar_write_vec4(r.t(), kZideva2BossRow, vbp::kBasePos, vbi_p(110, 94, 30, 9));
        r.step();
        // Two moves add up in one tick: the first braking step of about 1/360 and then the 1/12
        // pull, so y goes from 94 to about 94.0861.
        EXPECT_NEAR(r.base().y.to_host(), 94.0f + 0.0027777778f + 0.083333336f, 1e-5);
        EXPECT_EQ(r.base().x.to_host(), 110.0f);
    }
    for (const auto& c : cases) {
        VbiRig r;
        r.m().state = 9;
        r.m().anim.target_sequence = c.sequence;
        r.set(vbp::kPathIndex, 0);
        pvar_write_vec4(r.t(), kZideva2BossRow, vbp::kBasePos, vbi_p(110, 100, 24, 9));
        r.step();
        EXPECT_FLOAT_EQ(r.base().z.to_host(), c.z) << int(c.sequence);
        EXPECT_EQ(r.base().w.to_host(), c.w) << int(c.sequence);
        EXPECT_EQ(r.base().x.to_host(), 110.0f) << int(c.sequence);
    }
}

// The sequences start from frame 0 with the blend of their state.
TEST(VuduzaBossIntro, SequencesStartAtFrameZero) {
    VbiRig r;
    VbiRig model;
    r.m().state = 1;
    r.hero().active_body = 2;
    r.arena.hero_at(60, 60, 20);
    // Both rigs sit at frame 9 beforehand. If the boss kept the current frame in place of
    // restarting at 0, the full comparison of the two animations would fail.
    r.m().anim.current_frame = 9;
    model.m().anim.current_frame = 9;
    r.step();
    ServicesContext ctx = model.arena.context();
    moby_play_anim(ctx, kZideva2BossRow, 10, 0, 10);
    if (const formats::MobyBindPose* cls = model.arena.level.classes->class_data(1422))
        formats::anim_advance(model.m().anim, *cls);
    EXPECT_EQ(r.m().anim, model.m().anim);
}

// The ride-in sequence (7) gives way to sequence 8, blended over S(10).
TEST(VuduzaBossIntro, ArrivalFollowsTheRideInWithItsLanding) {
    VbiRig r, model;
    for (VbiRig* x : {&r, &model}) {
        x->m().state = 9;
        x->m().anim.target_sequence = 7;
        x->m().anim.advance_flags = 0x2;
        x->set(vbi::kCarrierRef, kVbiCarrierRow + 1);
        // A progress of 0.2 stays below 0.729, where the hover would take over from sequence 8.
        x->set_f(vbi::kCarrierProgress, 0.2f, kVbiCarrierRow);
    }
    r.step();
    ServicesContext mctx = model.arena.context();
    moby_play_anim(mctx, kZideva2BossRow, 8, 0, 10);
    EXPECT_EQ(r.m().anim.target_sequence, 8);
    EXPECT_EQ(r.m().anim.step, model.m().anim.step);
}

// From a progress of 0.729 on the boss plays its hover (sequence 0).
TEST(VuduzaBossIntro, ArrivalHoversFromAProgressOfPoint729) {
    for (const float p : {0.7289f, 0.729f}) {
        VbiRig r;
        r.m().state = 9;
        r.set(vbi::kCarrierRef, kVbiCarrierRow + 1);
        r.set_f(vbi::kCarrierProgress, p, kVbiCarrierRow);
        r.m().anim.target_sequence = 8;
        r.step();
        EXPECT_EQ(r.m().anim.target_sequence, p >= 0.729f ? 0 : 8) << p;
    }
}

// ---- Path travel and its end -------------------------------------------------------------

// A path of one point never ends (its end index is -1, even once the point
// is reached); a path of three leaves for the path end at its second point;
// a missing path's end is -2.
TEST(VuduzaBossIntro, TravelEndsTwoPointsBeforeThePathsEnd) {
    // The end index is the number of points minus two. For the three points of path 0 that is 1,
    // met at once by point 1, or by point 0 once the base stands on it at x 110. Path 99 does not
    // exist and counts as empty, so its end of -2 is met by the word 0xFFFFFFFE.
    const struct {
        uint32_t path;
        uint32_t point;
        float base_x;
        uint8_t state;
    } cases[] = {{0, 0, 50, 10},  {0, 1, 50, 11}, {0, 0, 110, 11}, {5, 0, 50, 10}, {5, 0, 110, 10},
                 {99, 0xFFFFFFFEu, 50, 11}, {99, 0, 50, 10}};
    for (const auto& c : cases) {
        VbiRig r;
        r.game().path_table.push_back({vbi_p(110, 100, 30, 1)});
        pvar_write_vec4(r.t(), kZideva2BossRow, vbp::kBasePos, vbi_p(c.base_x, 100, 30));
        r.m().state = 10;
        r.set(vbp::kPathIndex, c.path);
        r.set(vbp::kPathPoint, c.point);
        r.step();
        EXPECT_EQ(r.m().state, c.state) << c.path << " " << c.point;
    }
}

TEST(VuduzaBossIntro, TravelSpeedRampsToItsTop) {
    VbiRig r;
    r.m().state = 10;
    r.set(vbp::kPathPoint, 0);
    // The base is about 78 from the first point. Forty steps at no more than 0.2 cover less than
    // 8, so the boss cannot arrive and the ramp is measured undisturbed.
    pvar_write_vec4(r.t(), kZideva2BossRow, vbp::kBasePos, vbi_p(50, 50, 30));
    std::vector<float> speeds;
    for (int i = 0; i < 40; ++i) {
        r.step();
        speeds.push_back(r.f32(vbp::kMoveSpeed));
    }
    // Each tick adds 1/180, so ten ticks give about 0.056 and the top of 0.2 is reached after 36;
    // the fortieth reading is safely on the plateau. The same step is used for slowing down, as
    // the last check shows.
    EXPECT_FLOAT_EQ(speeds[0], 0.005555556f);
    EXPECT_FLOAT_EQ(speeds[9], 10 * 0.005555556f);
    EXPECT_EQ(speeds[39], 0.20000002f);
    // From above the top it slows down to it.
    r.set_f(vbp::kMoveSpeed, 0.3f);
    r.step();
    EXPECT_FLOAT_EQ(r.f32(vbp::kMoveSpeed), 0.3f - 0.005555556f);
}

// The pads: every one of the group within 24 is armed, a pad in its second
// idle state starts sinking, and the nearest one ahead is the lob's target.
TEST(VuduzaBossIntro, PickPadArmsTheNearPadsAndFindsTheNearestAhead) {
    VbiRig r;
    MobyRecord& boss = r.m();
    // Clearing the matrix and setting its first element leaves a forward row of +x, which is what
    // decides which pads count as ahead.
    boss.matrix = {};
    boss.matrix[0] = Ps2Float::from_host(1.0f);
    // This pad is about 30 from the base, beyond the arming distance of 24, and still goes to
    // state 5. The distance limit therefore does not hold back a pad in its second idle state.
    r.m(kVbiFirstPad + 2).state = vuduza_sink_pads_state::kIdleSecond;
    r.m(kVbiFirstPad + 3).pvars.resize(100);
    ServicesContext ctx = r.arena.context();
    const std::optional<uint64_t> pad = vuduza_boss_pick_pad(ctx, kZideva2BossRow);
    ASSERT_TRUE(pad);
    EXPECT_EQ(*pad, kVbiFirstPad) << "(115, 100) is nearer than (112, 115) and (140, 100)";
    EXPECT_EQ(r.m(kVbiFirstPad).state, 3);
    EXPECT_EQ(r.u32(vuduza_sink_pads_pvar::kArmWord, kVbiFirstPad), 240u);
    EXPECT_EQ(r.u32(vuduza_sink_pads_pvar::kCountdown, kVbiFirstPad), 60u);
    EXPECT_EQ(r.m(kVbiFirstPad + 1).state, 3) << "behind but near: armed";
    EXPECT_EQ(r.m(kVbiFirstPad + 2).state, 5);
    EXPECT_EQ(r.m(kVbiFirstPad + 3).state, 1) << "a short block is not armed";

    // A pad ahead 1,100 away is past the search.
    VbiRig far;
    far.m().matrix = {};
    far.m().matrix[0] = Ps2Float::from_host(1.0f);
    // The base is at x 110, so these pads are 1,100 and 890 ahead and only the nearer is found.
    // Moving that one to 1200 puts it 1,090 ahead and leaves nothing in reach.
    far.m(kVbiFirstPad).position = vbi_p(1210, 100, 30);
    far.m(kVbiFirstPad + 2).position = vbi_p(1000, 100, 30);
    far.game().groups.groups[kVbiPadGroup] = std::vector<uint16_t>{uint16_t(kVbiFirstPad), uint16_t(kVbiFirstPad + 2)};
    ServicesContext fctx = far.arena.context();
    EXPECT_EQ(vuduza_boss_pick_pad(fctx, kZideva2BossRow), std::optional<uint64_t>(kVbiFirstPad + 2));
    far.m(kVbiFirstPad + 2).position = vbi_p(1200, 100, 30);
    EXPECT_FALSE(vuduza_boss_pick_pad(fctx, kZideva2BossRow));
    // Nearest in 3-D: a pad 10 ahead but 29 below loses to one 15 ahead level
    // with the base.
    far.m(kVbiFirstPad).position = vbi_p(120, 100, 1);
    far.m(kVbiFirstPad + 2).position = vbi_p(125, 100, 30);
    EXPECT_EQ(vuduza_boss_pick_pad(fctx, kZideva2BossRow), std::optional<uint64_t>(kVbiFirstPad + 2));

    // Facing +y the pad across is the one ahead; a facing whose dot with the
    // pad is exactly 0.333 does not count as ahead.
    VbiRig side;
    side.m().matrix = {};
    side.m().matrix[1] = Ps2Float::from_host(1.0f);
    ServicesContext sctx = side.arena.context();
    EXPECT_EQ(vuduza_boss_pick_pad(sctx, kZideva2BossRow), std::optional<uint64_t>(kVbiFirstPad + 3));
    VbiRig edge;
    edge.m().matrix = {};
    // The forward row is shortened to 0.333, so a pad exactly 1 ahead gives a dot of 0.333 and is
    // refused. At 111.01 the dot is about 0.336 and the pad is taken: the offset is used at its
    // full length, not scaled to 1.
    edge.m().matrix[0] = Ps2Float::from_host(0.333f);
    edge.m(kVbiFirstPad).position = vbi_p(111, 100, 30);
    edge.game().groups.groups[kVbiPadGroup] = std::vector<uint16_t>{uint16_t(kVbiFirstPad)};
    ServicesContext ectx = edge.arena.context();
    EXPECT_FALSE(vuduza_boss_pick_pad(ectx, kZideva2BossRow));
    edge.m(kVbiFirstPad).position = vbi_p(111.01f, 100, 30);
    EXPECT_EQ(vuduza_boss_pick_pad(ectx, kZideva2BossRow), std::optional<uint64_t>(kVbiFirstPad));

    r.set(vbp::kCurrentGroup, 200);
    ServicesContext ctx2 = r.arena.context();
    EXPECT_FALSE(vuduza_boss_pick_pad(ctx2, kZideva2BossRow));
    // The first pad was armed by the pick at the top of the test, so a second call is refused, and
    // so is a row far outside the table. In both cases the answer is false.
    EXPECT_FALSE(vuduza_boss_arm_pad(ctx2, kVbiFirstPad, 1, 2)) << "armed already";
    EXPECT_FALSE(vuduza_boss_arm_pad(ctx2, 999, 1, 2));
}

// On frames 1 and 16 the boss lobs a heavy shell at the pad ahead: from 6
// above its nose, at 1/6 a frame along its facing, curved by two draws (the
// yaw's first), flying S(60) frames; none at other frames.
TEST(VuduzaBossIntro, TravelLobsAtThePadAheadOnFramesOneAndSixteen) {
    VbiRig r;
    r.m().state = 10;
    r.m().matrix = {};
    // The forward row is (3, 1, 4), whose length is the square root of 26, with 0.25 in the fourth
    // word. Being longer than 1, it shows where the routine scales it and where it does not.
    r.m().matrix[0] = Ps2Float::from_host(3.0f);
    r.m().matrix[1] = Ps2Float::from_host(1.0f);
    r.m().matrix[2] = Ps2Float::from_host(4.0f);
    r.m().matrix[3] = Ps2Float::from_host(0.25f);
    r.set(vbp::kPathIndex, 5);  // no path: the base stays
    // With the factor at one half the shell's flight time of 60 is stored as 30, while the launch
    // speed checked below stays at 1/6 and the two shots stay 15 steps apart.
    r.game().frame_time_factor = Ps2Float::from_host(0.5f);
    ServicesContext ctx = r.arena.context();
    moby_play_anim(ctx, kZideva2BossRow, 10, 0, 0);
    std::vector<uint64_t> fired;
    for (uint64_t i = 0; i < 40; ++i) {
        // The seed is saved before the step so that the same draws can be replayed from it
        // afterwards. The yaw has to be drawn before the pitch, since each draw moves the seed on,
        // and the equal seeds at the end show that no further draw was made.
        const uint32_t seed = r.arena.level.seed;
        const size_t before = r.count_class(kVuduzaLobClass);
        r.step();
        if (r.count_class(kVuduzaLobClass) == before) continue;
        fired.push_back(i);
        uint32_t model = seed;
        const float yaw = ps2_rand_signed(model, Ps2Float::from_host(0.5235988f), Ps2Float::from_host(0.7853982f))
                              .to_host();
        const float pitch =
            -ps2_rand_float(model, Ps2Float::from_host(0.34906584f), Ps2Float::from_host(0.5235988f)).to_host();
        EXPECT_EQ(r.arena.level.seed, model);
        uint64_t lob = 0;
        for (uint64_t k = 0; k < r.t().size(); ++k)
            if (r.m(k).class_id == kVuduzaLobClass) lob = k;
        // The position is the base plus the unscaled forward row plus 6 in height: 110 + 3, 100 +
        // 1, 30 + 4 + 6, and 1 + 0.25 in the fourth word.
        EXPECT_EQ(r.m(lob).position, vbi_p(113, 101, 40, 1.25f));
        // The launch is scaled down to a speed of 1/6: 3 times 0.16666667 over the root of 26,
        // about 0.098. The fourth word is not scaled and stays 0.25.
        EXPECT_FLOAT_EQ(pvar_read_vec4(r.t(), lob, vuduza_lob_pvar::kLaunch).x.to_host(),
                        3.0f * (0.16666667f / std::sqrt(26.0f)));
        EXPECT_EQ(pvar_read_vec4(r.t(), lob, vuduza_lob_pvar::kLaunch).w.to_host(), 0.25f);
        EXPECT_EQ(pvar_read_vec4(r.t(), lob, vuduza_lob_pvar::kTarget), r.m(kVbiFirstPad).position);
        EXPECT_EQ(r.f32(vuduza_lob_pvar::kCurveYaw, lob), yaw);
        EXPECT_EQ(r.f32(vuduza_lob_pvar::kCurvePitch, lob), pitch);
        EXPECT_EQ(r.u32(vuduza_lob_pvar::kFrames, lob), 30u);
        EXPECT_EQ(r.u32(vuduza_lob_pvar::kFlags, lob), 5u);
    }
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1] - fired[0], 15u);
}

TEST(VuduzaBossIntro, PathEndWaitsForTheHeroThenGoesOnByStage) {
    struct Case {
        const char* name;
        float hero_x;
        uint16_t placed;
        bool on_pad;
        int32_t stage;
        uint32_t approach;
        uint8_t state;
    };
    // Three conditions hold the boss in state 11, and each of the first three cases breaks just
    // one. After that the stage chooses: only stage 2 leads to the final approach, through state 4
    // the first time and straight to 21 once the global says it has begun. Stage 3 goes to 12 even
    // with that global set.
    const Case cases[] = {
        {"hero 50 away", 80, 0, false, 0, 0, 11},    {"hero placed", 130, 1, false, 0, 0, 11},
        {"hero on a pad", 130, 0, true, 0, 0, 11},   {"stage 0", 130, 0, false, 0, 0, 12},
        {"stage 2", 130, 0, false, 2, 0, 4},         {"stage 2, approach begun", 130, 0, false, 2, 1, 21},
        {"stage 3", 130, 0, false, 3, 1, 12},
    };
    for (const Case& c : cases) {
        VbiRig r;
        r.m().state = 11;
        r.m().position = vbi_p(130, 100, 30);
        r.set(vbp::kPathIndex, 1);
        r.set(vbp::kPathPoint, 2);
        r.set_f(vbp::kMoveSpeed, 0.1f);
        r.set(vbp::kStage, static_cast<uint32_t>(c.stage));
        r.arena.hero_at(c.hero_x, 60.0f, 20);
        r.hero().ground_hold = c.placed;
        r.hero().ground_hit_kind = c.on_pad ? 1 : 0;
        // The pad is named as the ground in all the cases, but with a hit kind of 0 it does not
        // count, so the kind has to be checked before the row.
        r.hero().ground_hit_moby = kVbiFirstPad;
        r.game().console_globals[kVuduzaFinalApproachGlobal] = c.approach;
        r.step();
        EXPECT_EQ(r.m().state, c.state) << c.name;
        if (c.state == 11) continue;
        EXPECT_EQ(r.f32(vbp::kMoveSpeed), 0.0f) << c.name;
        EXPECT_EQ(r.base(), vbi_p(210, 100, 40, 6)) << c.name;
        // The arena follows the stage through the words filled in by the rig: stage 0 has cuboid
        // 0, stage 2 has 7 and stage 3 has 2.
        EXPECT_EQ(r.u32(vbp::kArenaCuboid), c.stage == 0 ? 0u : c.stage == 2 ? 7u : 2u) << c.name;
        if (c.state == 21) {
            EXPECT_EQ(r.u32(vbi::kPylonRef), kVbiFirstPylon + 1) << "the pylon at (120, 120)" << c.name;
        }
    }
}

// ---- Final approach -----------------------------------------------------------------------

TEST(VuduzaBossIntro, ApproachStartWaitsForAFreeHeroThenPlaysTheScene) {
    // Variant 0 is a free hero, variant 1 one who is held, and variant 2 one who stands on a pad.
    // The last two must leave the boss in state 4.
    for (const int variant : {0, 1, 2}) {
        VbiRig r;
        r.m().state = 4;
        r.m(kZideva2FirstScenery).always_active = 1;
        r.arena.hero_at(85, 100, 20);
        r.hero().ground_hold = variant == 1 ? 1 : 0;
        r.hero().ground_hit_kind = variant == 2 ? 1 : 0;
        r.hero().ground_hit_moby = kVbiFirstPad;
        r.step();
        if (variant != 0) {
            EXPECT_EQ(r.m().state, 4) << variant;
            continue;
        }
        EXPECT_EQ(r.m().state, kVuduzaBossSceneWaitState);
        EXPECT_EQ(r.u32(vbp::kResumeState), 5u);
        EXPECT_EQ(r.global(kVuduzaFinalApproachGlobal), 1u);
        EXPECT_EQ(r.u32(vbi::kPylonRef), kVbiFirstPylon + 2) << "the pylon at (80, 100)";
        EXPECT_EQ(r.m().flags & 0x41, 0x41);
        EXPECT_EQ(r.m(kZideva2FirstScenery).always_active, 0);
        ASSERT_EQ(r.game().flow_requests.size(), 1u);
        EXPECT_EQ(r.game().flow_requests[0].extra, 2u);
    }
}

// On reaching the pylon the countdown is started by the stage; any stage
// past 4 (or below 0) gets 600.
TEST(VuduzaBossIntro, PylonFlightStartsTheCountdownByStage) {
    // The length is picked by the stage as it was on arrival, and the stage is raised by one
    // afterwards: stage 2 starts 1800 ticks and becomes 3. Only stage 4 goes on to state 20.
    const struct {
        int32_t stage;
        uint32_t ticks;
        uint8_t state;
    } cases[] = {{0, 3600, 12}, {1, 2700, 12}, {2, 1800, 12}, {3, 1200, 12},
                 {4, 900, 20},  {5, 600, 12},  {7, 600, 12},  {-1, 600, 12}};
    for (const auto& c : cases) {
        VbiRig r;
        r.m().state = 21;
        r.set(vbp::kStage, static_cast<uint32_t>(c.stage));
        r.set(vbi::kPylonRef, kVbiFirstPylon + 1);
        // The base is put straight over the pylon at (120, 120), so the flight is over on its
        // first step and everything checked below happens in one call.
        pvar_write_vec4(r.t(), kZideva2BossRow, vbp::kBasePos, vbi_p(120, 120, 30));
        VbiRig model;
        ServicesContext mctx = model.arena.context();
        vuduza_boss_face(mctx, kZideva2BossRow, 120, 120);
        r.step();
        EXPECT_EQ(r.m().rotation.z, model.m().rotation.z) << "turned toward the pylon";
        // The comparison above would also hold if neither boss had turned at all; this rules that
        // out.
        EXPECT_NE(r.m().rotation.z.to_host(), 0.0f);
        EXPECT_EQ(r.m().state, c.state) << c.stage;
        EXPECT_EQ(r.u32(vuduza_countdown_pad_pvar::kTicks, kVbiCountdownRow), c.ticks) << c.stage;
        EXPECT_EQ(r.i32(vbp::kStage), c.stage + 1);
        EXPECT_EQ(r.u32(vbi::kCloseViewDone), 1u);
        EXPECT_EQ(r.f32(vuduza_pylon_pvar::kCharge, kVbiFirstPylon), 1.5f);
        EXPECT_EQ(r.u32(vuduza_pylon_pvar::kCountdown, kVbiFirstPylon), 5u);
    }
}

TEST(VuduzaBossIntro, PylonFlightFliesOnUntilArrivalOrTheCountdownsEnd) {
    VbiRig r;
    r.m().state = 21;
    r.set(vbi::kPylonRef, kVbiFirstPylon + 1);
    r.set(vbp::kStage, 3);
    pvar_write_vec4(r.t(), kZideva2BossRow, vbp::kBasePos, vbi_p(110, 110, 30));
    int ticks = 0;
    // The limit stops the loop if the boss does not arrive. The way is about 14 units, and the
    // check for more than 60 ticks afterwards shows that he flies there and does not jump.
    while (r.m().state == 21 && ticks < 1000) {
        r.step();
        ++ticks;
    }
    EXPECT_EQ(r.m().state, 12);
    EXPECT_GT(ticks, 60);
    EXPECT_NEAR(r.base().x.to_host(), 120.0f, 0.1f);

    // The countdown running out ends the flight whether or not a pylon is set, so the second case
    // also covers a reference of 0.
    for (const uint32_t ref : {uint32_t{kVbiFirstPylon + 1}, 0u}) {
        VbiRig q;
        q.m().state = 21;
        q.set(vbi::kPylonRef, ref);
        q.game().console_globals[kVuduzaCountdownOutGlobal] = 1;
        q.step();
        EXPECT_EQ(q.m().state, 5) << ref;
    }
}

// ---- Headless -----------------------------------------------------------------------------

// A fake level flow: each cut-scene plays for 30 ticks (frames counted),
// then the mode is free again.
struct VbiRun {
    VbiRig rig;
    uint64_t scene_ticks = 0;
    std::vector<uint8_t> states;
    explicit VbiRun(int variant) {
        // Beginning in state 0 makes the run pass through the start, which sets the current group
        // from the first stage group word. That word is therefore pointed at the pads just below;
        // setting kCurrentGroup itself would be overwritten.
        rig.m().state = 0;
        rig.m().position = vbi_p(50, 50, 30);
        // The first stage's group holds the pads the boss lobs at.
        rig.set(vbp::kStageGroups, kVbiPadGroup);
        rig.set(vbp::kArenaCuboid, 0);
        switch (variant) {
            // The intro run begins out of reach, so that the boss is first seen waiting. The
            // others place the hero inside the arena of stage 0, 1 or 2 from the outset, and the
            // last adds the pylon scene global to stage 2.
            case 0: rig.arena.hero_at(30, 30, 20); break;
            case 1: rig.arena.hero_at(100, 100, 40); break;
            case 2: rig.arena.hero_at(200, 100, 45); break;
            case 3: rig.arena.hero_at(300, 100, 45); break;
            default:
                rig.arena.hero_at(300, 100, 45);
                rig.game().console_globals[kVuduzaPylonSceneGlobal] = 1;
                break;
        }
        // Body 2 is needed for the intro box to count. The arena resumes do not ask for a body, so
        // it is set for all the runs.
        rig.hero().active_body = 2;
    }
    void tick(uint64_t t) {
        GameState& g = rig.game();
        // The state check limits this move to the run that is still waiting. In the reload runs
        // the boss has left state 1 by then and the hero stays in his arena.
        if (t == 5 && rig.m().state == 1) rig.arena.hero_at(60, 60, 20);
        if (g.flow_mode == 2) {
            // Scene 1 is used because the waiting state acts on the frames of scenes 2 and 3; with
            // another number the scene just passes the time. On its thirtieth tick the mode is
            // freed before the boss's frame below, so he can resume in that same tick.
            if (!g.pending_scene) g.pending_scene = PendingScene{{}, 1, 0};
            ++g.pending_scene->frame;
            if (++scene_ticks >= 30) {
                scene_ticks = 0;
                g.flow_mode = 0;
                g.pending_scene.reset();
            }
        }
        // The hits of the intro fight, as the hit step would count them.
        if (rig.m().state == 2 && t % 20 == 0) rig.set_f(vbp::kHealth, rig.f32(vbp::kHealth) - 10.0f);
        // This places the hero near the stage path for the end of the intro run, where the path
        // end waits for him. The move is made in every variant, and the tick number is part of
        // what the pinned digests depend on.
        if (t == 150) rig.arena.hero_at(125, 105, 30);
        // The engine's part: the world matrix's forward row from the heading,
        // the hero's aim point at his head.
        MobyRecord& boss = rig.m();
        // These values must be refreshed before rig.tick, since the boss picks pads by the forward
        // row and checks the hero's height against the aim point. Done afterwards, they would lag
        // one tick behind and change the digests.
        const float yaw = boss.rotation.z.to_host();
        boss.matrix[0] = Ps2Float::from_host(std::cos(yaw));
        boss.matrix[1] = Ps2Float::from_host(std::sin(yaw));
        const Ps2Vec& at = rig.hero().position;
        rig.hero().head_point = vbi_p(at.x.to_host(), at.y.to_host(), at.z.to_host() + 2.0f);
        rig.tick();
        // A state is added only when it differs from the last one, so a long wait takes one entry,
        // while a state entered twice with another in between appears twice.
        if (states.empty() || states.back() != rig.m().state) states.push_back(rig.m().state);
    }
};

// The digest covers every record of the table with its pvars, the flow requests, the globals and
// the random seed, so one extra draw or one changed byte in a block shows up. Adding a field or
// changing the order of the calls changes every pinned value, even if the boss behaves the same.
void vbi_digest(Digest& d, const std::unique_ptr<VbiRun>& r) {
    const test::MobyRunLevel& l = r->rig.arena.level;
    for (const MobyRecord& m : l.table.records)
        d.add(m.class_id, m.state, m.position, m.rotation, m.flags, m.kept_in_grid, m.always_active,
              m.anim.current_sequence, m.anim.target_sequence, m.pvars);
    for (const FlowRequest& f : l.game.flow_requests) d.add(f.kind, f.value, f.extra);
    d.add(static_cast<uint64_t>(l.game.scene_requests.size()), l.game.flow_mode, l.game.carrier_scene);
    for (const auto& [k, v] : l.game.console_globals) d.add(k, v);
    d.add(static_cast<uint64_t>(l.game.event_log.entries.size()));
    d.add(l.seed);
}

// The entries are looked up by run name, so the names must match kVbiRunNames, and the 480 is the
// number of ticks the test runs. A deliberate change in behaviour needs new values here.
const test::GoldenDigests kVbiGoldens[] = {
    {"VuduzaBossIntro/intro", 480, 0x92774435f8c039f4,
     {0x1178a0cb2c503756, 0x09d88f93bf27695a, 0xac8fca48bfcffc9b, 0x21dc448471803d95, 0x307b0be1dd8860b7,
      0xf9de3386fb1f1554, 0x7cf9c3d839f7264b, 0x8e062e88e1ea98e5, 0x071f48331b336d19}},
    {"VuduzaBossIntro/reload0", 480, 0xa12bdf9c8255fc1f,
     {0x7a32ae0b96be91a6, 0x123a46ce1f11aa45, 0x6d2d8a277ce11685, 0x53e1a420379e56d6, 0x7d7310cdd619cc7c,
      0xe62298182d820b10, 0x1e22306e197b8e3f, 0x7848b65f9b581e91, 0x33dfbbc5cbe2398d}},
    {"VuduzaBossIntro/reload1", 480, 0xc11a192b184555b8,
     {0x517af4d363dad825, 0xa718bed37e861cc8, 0x93aed6f8610bec92, 0x4eee80568133bb38, 0x2de9ff67e8c4b477,
      0xd224e696630cd5af, 0x70a63285d3822072, 0xcf5737b0b17f6842, 0x675402550da0d83f}},
    {"VuduzaBossIntro/reload2", 480, 0x1a8846b7f7abb932,
     {0xe607f208c3bbd090, 0xc75d589863847bd2, 0xb80920575a1b2886, 0x4a1353883e4e4e05, 0x04f438b956ed84b1,
      0x3c44bb4f7aef6f32, 0x625eb4d77c5dd7e7, 0x4cfd41a3d2e33525, 0x52f18b8920533fea}},
    {"VuduzaBossIntro/after-pylon-scene", 480, 0xa97d0c2a3d8d03ec,
     {0xb4b368f8b6c1a144, 0xbefbbc1cd986572f, 0xace8debea154bb1e, 0xe277b37e083aa516, 0x03a34c34dfcf3b5f,
      0xd54c67e2fe661ccd, 0xe034c2c3206b8496, 0xdf7f3fdda2816c3a, 0x2446a29dca40229e}},
};

// The position in this list is the variant number handed to VbiRun, and the expected state paths
// in the test below follow the same order.
const char* const kVbiRunNames[] = {"VuduzaBossIntro/intro", "VuduzaBossIntro/reload0", "VuduzaBossIntro/reload1",
                                    "VuduzaBossIntro/reload2", "VuduzaBossIntro/after-pylon-scene"};

TEST(VuduzaBossIntroHeadless, IntroAndReloadsRunRepeatablyAndAsPinned) {
    // The lists begin with 1 because the first tick has already left state 0 when it is recorded.
    // In the intro run 7 appears twice, once for the scene before the fight and once for the one
    // after it. The fight loses 10 health every 20 ticks, so five hits take 350 to 300, past the
    // limit of 301.
    const std::vector<std::vector<uint8_t>> paths = {
        {1, 7, 2, 7, 10, 11, 12}, {1, 12}, {1, 12}, {1, 12}, {1, 27},
    };
    for (int variant = 0; variant < 5; ++variant) {
        const auto build = [variant] { return std::make_unique<VbiRun>(variant); };
        const auto tick = [](std::unique_ptr<VbiRun>& r, uint64_t t) { r->tick(t); };
        const auto digests = test::run_headless(build, tick, vbi_digest, 480);
        // The second run is built from scratch, so anything carried over between runs or read from
        // outside the rig would make the two differ. This is checked apart from the pinned values,
        // which tells an unstable run from a changed one.
        EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vbi_digest, 480)));
        EXPECT_TRUE(test::matches_golden(kVbiGoldens, kVbiRunNames[variant], digests));
        // A third run is ticked by hand because the digests do not give access to the states or to
        // the final table.
        auto r = build();
        for (uint64_t t = 0; t < 480; ++t) r->tick(t);
        EXPECT_EQ(r->states, paths[static_cast<size_t>(variant)]) << kVbiRunNames[variant];
        if (variant == 0) {
            // These two checks make sure the pinned run really reaches the lobbing and the arming.
            // The shells are still in the table at the end, as the rig updates no moby but the
            // boss.
            EXPECT_GT(r->rig.count_class(kVuduzaLobClass), 0u) << "shells lobbed at the pads on the way";
            EXPECT_NE(r->rig.m(kVbiFirstPad).state, vuduza_sink_pads_state::kIdle) << "the near pad armed";
        }
    }
}

}  // namespace
}  // namespace qz::game
