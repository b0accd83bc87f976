// The level-18 boss's defeat and ending: the blasts and the death animation,
// the ending's steps through the stage field with their cut-scene and media
// waits and the removal; the pylons found, charged and held, the countdown
// started and stopped with its sound, the rails cut and their companions
// marked; and a headless run from the defeat to the removal, pinned.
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
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace vbp = vuduza_boss_pvar;
using test::kZideva2BossRow;
using test::kZideva2ChildARow;
using test::kZideva2ChildBRow;

// The ending's arena: the boss arena with three pylons (group 5), the
// countdown moby, a rail with a companion and a bystander (group 6), and a
// finale cuboid (4) at (300, 200, 50) turned 0.75.
constexpr uint64_t kVbeFirstPylon = 13, kVbeCountdownRow = 16, kVbeRailRow = 17, kVbeCompanionRow = 18,
                   kVbeBystanderRow = 19;
// Both numbers index the group list, which the rig resizes to seven entries so that 5 and 6 exist.
constexpr int32_t kVbePylonGroup = 5, kVbeRailGroup = 6;
// The index of the cuboid that the rig appends. It holds only while the arena's own shapes bring
// exactly four cuboids, 0 to 3; a change there has to be followed here.
constexpr uint32_t kVbeFinaleCuboid = 4;
// All ones stands for no voice in the countdown's block. The rail cases reuse it as the marker of
// a rail that marks no path.
constexpr uint32_t kVbeNoVoice = 0xFFFFFFFFu;

formats::ShapeRecord vbe_box(float x, float y, float z, float heading) {
    formats::ShapeRecord r = test::cuboid_at(x, y, z);
    // The heading sits at offset 120 of the record. The 0.75 written here is what the ending test
    // expects back in the front point.
    test::put_shape_float(r, 120, heading);
    return r;
}

// Each test, and each case in a table, builds its own rig, so no state carries over between cases.
// Tests reach the boss's routines through call() for one bare step, or through tick() for the
// registry routine with its animation.
struct VbeRig {
    test::Zideva2Arena arena{30, 8};
    test::RecordingSound sound;
    // Off by default: context() then hands out a null sound provider, which is itself one of the
    // tested cases.
    bool with_sound = false;

    VbeRig() {
        MobyArray& t = arena.level.table;
        arena.level.hero.health = 8;
        // The shapes and the level record are copied, extended and swapped in, not edited in
        // place, so that whatever else shares the arena's record keeps its own cuboids.
        auto shapes = std::make_shared<formats::LevelShapes>(*arena.level.game.shared_level_record->shapes);
        shapes->cuboids.push_back(vbe_box(300, 200, 50, 0.75f));
        auto record = std::make_shared<SharedLevelRecord>(*arena.level.game.shared_level_record);
        record->shapes = shapes;
        arena.level.game.shared_level_record = record;
        arena.level.game.groups.groups.resize(7);
        // The x and y of the pylons; all stand at height 20. The nearest and far pylon
        // expectations are worked out from these places, so moving one changes their answers.
        const float pylons[3][2] = {{120, 120}, {80, 100}, {140, 90}};
        std::vector<uint16_t> pylon_rows;
        for (uint64_t i = 0; i < 3; ++i) {
            MobyRecord& p = t.records[kVbeFirstPylon + i];
            p.class_id = kVuduzaPylonClass;
            p.state = 1;
            p.group = kVbePylonGroup;
            p.position = Ps2Vec{Ps2Float::from_host(pylons[i][0]), Ps2Float::from_host(pylons[i][1]),
                                Ps2Float::from_host(20.0f), Ps2Float::from_host(1.0f)};
            // A zeroed block means that any hold, charge or countdown found later was written by
            // the routine under test.
            p.pvars.assign(vuduza_pylon_pvar::kBlock, 0);
            pylon_rows.push_back(static_cast<uint16_t>(kVbeFirstPylon + i));
        }
        // Membership is kept twice, as the group number in each record and as a row list here. The
        // two have to agree.
        arena.level.game.groups.groups[kVbePylonGroup] = pylon_rows;
        MobyRecord& c = t.records[kVbeCountdownRow];
        c.class_id = kVuduzaCountdownPadClass;
        c.state = 1;
        c.pvars.assign(vuduza_countdown_pad_pvar::kBlock, 0);
        // The zeroed block would otherwise name voice 0, so the absence of a voice has to be
        // written out.
        pvar_write_u32(t, kVbeCountdownRow, vuduza_countdown_pad_pvar::kVoice, kVbeNoVoice);
        // Class 99 is neither a rail nor a rail piece. That row shares the group, which lets the
        // tests tell a check of the class from a check of the group alone.
        const uint16_t rail_classes[] = {kVuduzaRailClass, kVuduzaRailPieceClass, 99};
        for (uint64_t i = 0; i < 3; ++i) {
            MobyRecord& r = t.records[kVbeRailRow + i];
            r.class_id = rail_classes[i];
            r.state = 1;
            r.group = kVbeRailGroup;
            r.template_byte = 0;
            // The block ends right after the four-byte marker, the shortest one that still holds
            // it.
            r.pvars.assign((vuduza_grind_rail_pvar::kMarker + 4), 0);
        }
        arena.level.game.groups.groups[kVbeRailGroup] = {static_cast<uint16_t>(kVbeRailRow),
                                                         static_cast<uint16_t>(kVbeCompanionRow),
                                                         static_cast<uint16_t>(kVbeBystanderRow)};
        set(vbp::kPylonGroup, kVbePylonGroup);
        set(vbp::kCountdownIndex, kVbeCountdownRow);
        set(vbp::kFinaleCuboid, kVbeFinaleCuboid);
        // The death animation: sequence 14 of 48 frames.
        std::vector<int16_t> frames;
        // The values run 0, 16, 32 and so on up to 752, well within 16 bits.
        for (int16_t k = 0; k < 48; ++k) frames.push_back(static_cast<int16_t>(16 * k));
        const test::SequenceShape seq{{0.0f, 0.0f, 0.0f, 1024.0f}, 255, {}, frames, 1.0f};
        // Fifteen copies of one sequence, so that index 14, the death animation, exists along with
        // every lower index the tests name.
        std::vector<std::optional<test::SequenceShape>> seqs(15, seq);
        arena.level.classes->data[1422] = test::encoded_class(seqs);
    }
    MobyArray& t() { return arena.level.table; }
    MobyRecord& m(uint64_t row = kZideva2BossRow) { return arena.m(row); }
    GameState& game() { return arena.level.game; }
    // Words are read unsigned and from the boss's row unless another row is given; a signed field
    // such as the stage comes back as its bit pattern.
    uint32_t u32(uint64_t at, uint64_t row = kZideva2BossRow) { return pvar_read_u32(t(), row, at); }
    float f32(uint64_t at, uint64_t row) { return pvar_read_word(t(), row, at).to_host(); }
    void set(uint64_t at, uint32_t v, uint64_t row = kZideva2BossRow) { pvar_write_u32(t(), row, at, v); }
    ServicesContext context() {
        ServicesContext ctx = arena.context();
        // Read anew for each context, so a test may switch the provider on at any point after
        // building the rig.
        ctx.sound = with_sound ? &sound : nullptr;
        return ctx;
    }
    // The hero standing on row `on` (no ground moby when none) in `state`.
    void hero_on(std::optional<uint64_t> on, uint32_t state, uint16_t hold = 0) {
        HeroRecord& hero = arena.level.hero;
        // The kind tells standing on a moby from standing on none. The row alone could not, since
        // 0 is a valid row.
        hero.ground_hit_kind = on ? 1 : 0;
        hero.ground_hit_moby = on.value_or(0);
        hero.ground_hold = hold;
        hero.state = state;
    }
    template <typename F>
    auto call(F&& f) {
        // Runs one routine on a fresh context and passes its result back. Neither the frame
        // counter nor the animation moves, so repeated calls step the boss's logic alone.
        ServicesContext ctx = context();
        return f(ctx);
    }
    // One tick of the boss's built steps through its registry routine, the
    // animation advanced after it.
    void tick() {
        ServicesContext ctx = context();
        ++arena.frame;
        vuduza_boss_update(ctx, kZideva2BossRow);
        // Without this advance the death animation would stay on its first frame, and the defeat,
        // which waits for frame 30, would never give way to the ending.
        if (const formats::MobyBindPose* cls = arena.level.classes->class_data(1422))
            formats::anim_advance(m().anim, *cls);
    }
};

// ---- Defeat --------------------------------------------------------------------------

// Frame scale 1: the small blasts (two draws each) every 20 frames, the big
// one and the death animation at 120, nothing drawn between.
TEST(VuduzaBossEnding, DefeatBlastsEveryTwentyFramesAndDiesAtOneHundredTwenty) {
    VbeRig r;
    r.m().state = kVuduzaBossDefeatState;
    std::vector<uint64_t> drawn;
    for (uint64_t i = 1; i <= 130; ++i) {
        // The seed moves only when a random number is drawn, so comparing it before and after the
        // call shows on which ticks a blast was made.
        const uint32_t seed = r.arena.level.seed;
        r.call([](ServicesContext& c) { return vuduza_boss_defeat(c, kZideva2BossRow); });
        if (r.arena.level.seed != seed) drawn.push_back(i);
        EXPECT_EQ(r.u32(vbp::kTimerB), i);
        // The death sequence must be requested on tick 120 exactly: not yet at 119, and still the
        // target at 130.
        EXPECT_EQ(r.m().anim.target_sequence == 14, i >= 120) << i;
    }
    EXPECT_EQ(drawn, (std::vector<uint64_t>{20, 40, 60, 80, 100, 120}));
    // Leaving the defeat takes frame 30 of the death animation, and call() never advances it, so
    // the state has to hold.
    EXPECT_EQ(r.m().state, kVuduzaBossDefeatState) << "the animation never advanced";
}

// A frame scale that makes S(20) zero blasts nothing (and never divides by
// zero); a death animation already requested is not restarted.
TEST(VuduzaBossEnding, DefeatWithoutABlastPeriodAndWithTheAnimationAlreadyRequested) {
    VbeRig r;
    r.m().state = kVuduzaBossDefeatState;
    r.game().frame_time_factor = Ps2Float::from_host(0.0f);
    const uint32_t seed = r.arena.level.seed;
    // Thirty calls would go past the first blast, on call 20 at frame scale 1. An unchanged seed
    // therefore shows that no blast was made.
    for (int i = 0; i < 30; ++i) r.call([](ServicesContext& c) { return vuduza_boss_defeat(c, kZideva2BossRow); });
    EXPECT_EQ(r.arena.level.seed, seed);

    VbeRig q;
    q.m().state = kVuduzaBossDefeatState;
    q.m().anim.target_sequence = 14;
    q.m().anim.current_sequence = 3;
    // The next call brings the timer to 120, the tick that requests the death animation. Sequence
    // 14 is already the target, so the current sequence 3 must survive that call.
    q.set(vbp::kTimerB, 119);
    q.call([](ServicesContext& c) { return vuduza_boss_defeat(c, kZideva2BossRow); });
    EXPECT_EQ(q.m().anim.current_sequence, 3) << "not played again";
}

// The ending follows once the death animation reaches frame 30; the running
// countdown is stopped then, its voice released.
TEST(VuduzaBossEnding, DeathAnimationAtFrameThirtyStartsTheEndingAndStopsTheCountdown) {
    struct Case {
        const char* name;
        // Signed so that a case can hold -1, which goes into the boss's block as all ones.
        int32_t countdown;
        uint8_t countdown_state_after;
    };
    const Case cases[] = {
        {"countdown running", static_cast<int32_t>(kVbeCountdownRow), 3},
        {"no countdown row", -1, 2},
        {"a row past the table", 999, 2},
    };
    for (const Case& c : cases) {
        VbeRig r;
        r.with_sound = true;
        r.m().state = kVuduzaBossDefeatState;
        r.set(vbp::kCountdownIndex, static_cast<uint32_t>(c.countdown));
        // State 2 is a running countdown and 3 a stopped one. The cases with an unusable row must
        // leave this moby at 2, since nothing points to it.
        r.m(kVbeCountdownRow).state = 2;
        r.set(vuduza_countdown_pad_pvar::kVoice, 4, kVbeCountdownRow);
        // The voice is entered as playing sound 18 for the countdown's row, so that a release can
        // be traced to this moby.
        r.sound.voices[4] = {true, static_cast<uint32_t>(kVbeCountdownRow), 18};
        uint64_t ended = 0;
        // The loop ends on the first tick that shows the ending state. The bound of 200 only keeps
        // a boss that never gets there from looping forever.
        for (uint64_t i = 1; i <= 200 && ended == 0; ++i) {
            r.tick();
            if (r.m().state == kVuduzaBossEndingState) ended = i;
        }
        ASSERT_NE(ended, 0u) << c.name;
        // The animation is requested on tick 120 and still has to reach frame 30, so the ending
        // cannot begin by tick 120.
        EXPECT_GT(ended, 120u) << c.name;
        EXPECT_EQ(r.m(kVbeCountdownRow).state, c.countdown_state_after) << c.name;
        const bool stopped = c.countdown_state_after == 3;
        // When the countdown is not stopped its voice must stay 4 with no release; stopping it
        // both frees the voice and blanks the field.
        EXPECT_EQ(r.u32(vuduza_countdown_pad_pvar::kVoice, kVbeCountdownRow), stopped ? kVbeNoVoice : 4u) << c.name;
        EXPECT_EQ(r.sound.releases.size(), stopped ? 1u : 0u) << c.name;
    }
}

// ---- Ending --------------------------------------------------------------------------

// Before step 7: cut-scene 3, the camera anchor on the finale cuboid (kept
// when there is none), the cut-scene wait back into the ending.
TEST(VuduzaBossEnding, EndingStartRequestsSceneThreeAndAnchorsTheCamera) {
    struct Case {
        const char* name;
        uint32_t cuboid;
        // Signed for the sake of -3, which must start the ending just as 0 and 6 do. Read as
        // unsigned it would be a huge stage, and stages past 11 do nothing.
        int32_t stage;
        bool anchored;
    };
    const Case cases[] = {
        {"finale cuboid", kVbeFinaleCuboid, 0, true},
        {"stage 6", kVbeFinaleCuboid, 6, true},
        {"a negative stage", kVbeFinaleCuboid, -3, true},
        {"no such cuboid", 77, 0, false},
    };
    for (const Case& c : cases) {
        VbeRig r;
        r.m().state = kVuduzaBossEndingState;
        r.m().kept_in_grid = 1;
        r.m().flags = 0x1000 | 0x4;
        r.set(vbp::kFinaleCuboid, c.cuboid);
        r.set(vbp::kStage, static_cast<uint32_t>(c.stage));
        // A recognisable front point that is not set. In the case with cuboid 77 it must come
        // through untouched, which proves that a missing cuboid writes nothing.
        r.game().front_point = {0, {1, 2, 3}, 4};
        EXPECT_TRUE(r.call([](ServicesContext& x) { return vuduza_boss_ending(x, kZideva2BossRow); })) << c.name;
        EXPECT_EQ(r.m().kept_in_grid, 0) << c.name;
        // From 0x1004 to 0x45: bit 0x1000 is cleared, 0x4 stays, and 0x40 and 0x1 are added.
        EXPECT_EQ(r.m().flags, 0x45) << c.name;
        // The fields are kind, value and extra; a cut-scene is kind 0 with its number in extra.
        EXPECT_EQ(r.game().flow_requests, (std::vector<FlowRequest>{{0, 0, 3}})) << c.name;
        EXPECT_EQ(r.u32(vbp::kStage), 7u) << c.name;
        EXPECT_EQ(r.m().state, kVuduzaBossSceneWaitState) << c.name;
        // State 27 is the ending itself. Once the wait state hands back to it, the boss finds
        // stage 7 and goes on from there.
        EXPECT_EQ(r.u32(vbp::kResumeState), 27u) << c.name;
        const FrontPoint want = c.anchored ? FrontPoint{1, {300, 200, 50}, 0.75f} : FrontPoint{0, {1, 2, 3}, 4};
        EXPECT_EQ(r.game().front_point, want) << c.name;
    }
}

// Step 7: the pylons charged and held every tick until the hero stomps on a
// pylon; cut-scene 4 forty ticks after the counter starts.
TEST(VuduzaBossEnding, StepSevenChargesThePylonsUntilTheHeroStompsOnOne) {
    struct Case {
        const char* name;
        std::optional<uint64_t> on;
        uint32_t state;
        uint16_t hold;
        // A start needs all of it together: a pylon underfoot, hero state 34 and no ground hold.
        // Each failing case breaks one of these conditions.
        bool starts;
    };
    const Case cases[] = {
        {"stomping on a pylon", kVbeFirstPylon + 1, 34, 0, true},
        {"on a pylon in another state", kVbeFirstPylon + 1, 33, 0, false},
        {"stomping on the countdown moby", kVbeCountdownRow, 34, 0, false},
        {"stomping on the ground", std::nullopt, 34, 0, false},
        {"on a pylon just placed", kVbeFirstPylon, 34, 1, false},
        {"on a row past the table", 999, 34, 0, false},
    };
    for (const Case& c : cases) {
        VbeRig r;
        r.m().state = kVuduzaBossEndingState;
        r.set(vbp::kStage, 7);
        r.hero_on(c.on, c.state, c.hold);
        uint64_t requested = 0;
        for (uint64_t i = 1; i <= 60; ++i) {
            for (uint64_t p = 0; p < 3; ++p) {
                // Hold and charge are wiped before every tick, so what is read afterwards was
                // written by that tick. Left alone, the first tick's values would pass for later
                // ones.
                r.set(vuduza_pylon_pvar::kHold, 0, kVbeFirstPylon + p);
                r.set(vuduza_pylon_pvar::kCharge, 0, kVbeFirstPylon + p);
            }
            r.call([](ServicesContext& x) { return vuduza_boss_ending(x, kZideva2BossRow); });
            const bool charged = r.u32(vuduza_pylon_pvar::kHold, kVbeFirstPylon + 2) == 1;
            // For the stomping case this must be false from tick 1 on: the tick that starts the
            // counter already leaves the pylons uncharged.
            EXPECT_EQ(charged, !c.starts) << c.name << " tick " << i;
            if (charged) { EXPECT_EQ(r.f32(vuduza_pylon_pvar::kCharge, kVbeFirstPylon), 1.5f) << c.name; }
            if (!r.game().flow_requests.empty()) {
                requested = i;
                break;
            }
        }
        if (c.starts) {
            // The first tick both starts the counter and counts, leaving it at 2. Tick 40 leaves
            // 41, so tick 41 is the first to begin with a value past 40 and makes the request.
            EXPECT_EQ(requested, 41u) << c.name;
            EXPECT_EQ(r.game().flow_requests.front(), (FlowRequest{0, 0, 4})) << c.name;
            EXPECT_EQ(r.u32(vbp::kStage), 8u) << c.name;
            EXPECT_EQ(r.m().state, kVuduzaBossSceneWaitState) << c.name;
        } else {
            EXPECT_EQ(requested, 0u) << c.name;
            // A counter still at 0 after 60 ticks shows that the stomp was never accepted, not
            // merely that the scene was late.
            EXPECT_EQ(r.u32(vbp::kEndingCounter), 0u) << c.name;
        }
    }
}

// Once counting, the hero may leave: the counter keeps going.
TEST(VuduzaBossEnding, StepSevenKeepsCountingOnceStarted) {
    VbeRig r;
    r.m().state = kVuduzaBossEndingState;
    r.set(vbp::kStage, 7);
    r.hero_on(kVbeFirstPylon, 34);
    r.call([](ServicesContext& x) { return vuduza_boss_ending(x, kZideva2BossRow); });
    // The hero steps off after the first call, so the ten calls that follow count without anyone
    // on a pylon.
    r.hero_on(std::nullopt, 0);
    for (int i = 0; i < 10; ++i) r.call([](ServicesContext& x) { return vuduza_boss_ending(x, kZideva2BossRow); });
    // Eleven calls give 12, because the first one sets the counter to 1 and then counts once
    // itself.
    EXPECT_EQ(r.u32(vbp::kEndingCounter), 12u);
    EXPECT_EQ(r.u32(vuduza_pylon_pvar::kHold, kVbeFirstPylon), 0u);
}

// Steps 8 to 11: the last scene request, then each media request only once
// the one before it was served (pending-flow mode 0), then the removal.
TEST(VuduzaBossEnding, StepsNineToElevenWaitForEachRequestToBeServed) {
    VbeRig r;
    r.m().state = kVuduzaBossEndingState;
    r.set(vbp::kStage, 8);
    // Both globals start at 1 so that the zeros found at the end can only come from the removal.
    r.game().console_globals[kVuduzaFinalApproachGlobal] = 1;
    r.game().console_globals[kVuduzaPylonSceneGlobal] = 1;
    auto step = [&r] { return r.call([](ServicesContext& x) { return vuduza_boss_ending(x, kZideva2BossRow); }); };

    EXPECT_TRUE(step());
    ASSERT_EQ(r.game().scene_requests.size(), 1u);
    EXPECT_EQ(r.game().flow_requests, (std::vector<FlowRequest>{{0, 0, 5}}));
    EXPECT_EQ(r.u32(vbp::kStage), 9u);
    struct Wait {
        uint32_t stage;
        FlowRequest request;
        // The flow mode that the request leaves behind. It is not zero, which is what makes the
        // next stage wait.
        uint32_t mode;
    };
    const Wait waits[] = {{9, {7, 0, 0}, 7}, {10, {8, 11, 0}, 1}};
    for (const Wait& w : waits) {
        r.game().flow_requests.clear();
        // Three steps with a request pending: the stage must not move and nothing may be queued,
        // however often the ending runs.
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(step());
        EXPECT_EQ(r.u32(vbp::kStage), w.stage) << "waits while a request is pending";
        EXPECT_TRUE(r.game().flow_requests.empty());
        // The test plays the part of the level flow here: setting the mode to 0 reports the
        // request as served, and the very next step moves on.
        r.game().flow_mode = 0;
        EXPECT_TRUE(step());
        EXPECT_EQ(r.game().flow_requests, (std::vector<FlowRequest>{w.request})) << w.stage;
        EXPECT_EQ(r.game().flow_mode, w.mode) << w.stage;
        EXPECT_EQ(r.u32(vbp::kStage), w.stage + 1) << w.stage;
    }
    r.game().flow_requests.clear();
    EXPECT_TRUE(step());
    EXPECT_EQ(r.m().state, kVuduzaBossEndingState) << "still waiting for the movie";
    r.game().flow_mode = 0;
    // The step that removes the boss is the one that returns false; every step before it returned
    // true.
    EXPECT_FALSE(step());
    EXPECT_EQ(r.game().flow_requests, (std::vector<FlowRequest>{{9, 33, 0}}));
    EXPECT_EQ(r.game().console_globals[kVuduzaFinalApproachGlobal], 0u);
    EXPECT_EQ(r.game().console_globals[kVuduzaPylonSceneGlobal], 0u);
    // A removed moby has state 253 or above, so the tests compare against that bound and not with
    // a single value.
    EXPECT_GE(r.m().state, 253) << "the boss removed";
    EXPECT_GE(r.m(kZideva2ChildARow).state, 253);
    EXPECT_GE(r.m(kZideva2ChildBRow).state, 253);
}

// Children no longer valid are not despawned again; stages past 11 do nothing.
TEST(VuduzaBossEnding, RemovalSkipsInvalidChildrenAndUnknownStagesDoNothing) {
    VbeRig r;
    r.m().state = kVuduzaBossEndingState;
    r.set(vbp::kStage, 11);
    // A reference of 0 names no child. Row A is still alive but must be spared, because the boss
    // no longer refers to it.
    r.set(vbp::kChildARef, 0);
    // Child B is already removed while the boss still refers to it. Its record is copied next, and
    // an equal state and free_since afterwards show that it was not despawned again.
    r.m(kZideva2ChildBRow).state = 253;
    const MobyRecord child_b = r.m(kZideva2ChildBRow);
    EXPECT_FALSE(r.call([](ServicesContext& x) { return vuduza_boss_ending(x, kZideva2BossRow); }));
    EXPECT_LT(r.m(kZideva2ChildARow).state, 253) << "child A is not the boss's any more";
    EXPECT_EQ(r.m(kZideva2ChildBRow).state, child_b.state);
    EXPECT_EQ(r.m(kZideva2ChildBRow).free_since, child_b.free_since);

    VbeRig q;
    q.m().state = kVuduzaBossEndingState;
    // Stage 12 is the first past the last step. The ending still returns true, so the boss stays,
    // with nothing queued.
    q.set(vbp::kStage, 12);
    EXPECT_TRUE(q.call([](ServicesContext& x) { return vuduza_boss_ending(x, kZideva2BossRow); }));
    EXPECT_TRUE(q.game().flow_requests.empty());
    EXPECT_EQ(q.m().state, kVuduzaBossEndingState);
}

// The registry routine's steps: the defeat and the ending, any other state
// untouched.
TEST(VuduzaBossEnding, TheRegistryRoutinePlaysOnlyTheDefeatAndTheEnding) {
    struct Case {
        uint8_t state;
        uint32_t timer_after;
        uint8_t state_after;
    };
    // State 26 counts timer B once and stays. State 27 starts the ending and lands in 7, the scene
    // wait, with the timer untouched. States 12 and 21 change neither.
    const Case cases[] = {{26, 1, 26}, {27, 0, 7}, {12, 0, 12}, {21, 0, 21}};
    for (const Case& c : cases) {
        VbeRig r;
        r.m().state = c.state;
        r.tick();
        // The cast prints the state as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(r.u32(vbp::kTimerB), c.timer_after) << int(c.state);
        EXPECT_EQ(r.m().state, c.state_after) << int(c.state);
    }
}

// ---- Pylons ----------------------------------------------------------------------------

TEST(VuduzaBossEnding, NearestPylonIsTheClosestBelow255) {
    struct Case {
        const char* name;
        VuduzaPoint p;
        // Wide enough to pass numbers outside a signed byte, -128 to 127, such as 133 and -129.
        // They must find nothing rather than wrap round to some other group.
        int64_t group;
        std::optional<uint64_t> want;
    };
    // Distance is measured in three dimensions and 255 itself is out: (120, 120, 275) is exactly
    // 255 above the first pylon, while y 374.9 is 254.9 away. For the tie, (100, 110) lies 20 and
    // 10 off along x and y from both of the first two pylons.
    const Case cases[] = {
        {"nearest", {118, 118, 20, 1}, kVbePylonGroup, kVbeFirstPylon},
        {"another", {85, 100, 25, 1}, kVbePylonGroup, kVbeFirstPylon + 1},
        {"a tie keeps the earlier", {100, 110, 20, 1}, kVbePylonGroup, kVbeFirstPylon},
        {"just inside the reach", {120, 374.9f, 20, 1}, kVbePylonGroup, kVbeFirstPylon},
        {"every pylon 255 or more away", {120, 120, 275, 1}, kVbePylonGroup, std::nullopt},
        {"far away", {1000, 1000, 20, 1}, kVbePylonGroup, std::nullopt},
        {"a group of no pylons", {118, 118, 20, 1}, kVbeRailGroup, std::nullopt},
        {"a group past a signed byte", {118, 118, 20, 1}, 128 + kVbePylonGroup, std::nullopt},
        {"a group below a signed byte", {118, 118, 20, 1}, -129, std::nullopt},
    };
    for (const Case& c : cases) {
        VbeRig r;
        EXPECT_EQ(r.call([&](ServicesContext& x) { return vuduza_boss_nearest_pylon(x, c.p, c.group); }), c.want)
            << c.name;
    }
}

// The pylon on the far side of A from B: its bearing from A folded against
// B's; none above 0 finds none.
TEST(VuduzaBossEnding, FarPylonIsTheOneAcrossFromTheHero) {
    struct Case {
        const char* name;
        VuduzaPoint a, b;
        int64_t group;
        std::optional<uint64_t> want;
    };
    // Pylons at (120, 120), (80, 100), (140, 90).
    const Case cases[] = {
        {"hero west: the east pylon", {110, 100, 30, 1}, {60, 100, 20, 1}, kVbePylonGroup, kVbeFirstPylon + 2},
        {"hero east: the west pylon", {110, 100, 30, 1}, {160, 100, 20, 1}, kVbePylonGroup, kVbeFirstPylon + 1},
        {"hero south: the north pylon", {110, 100, 30, 1}, {110, 40, 20, 1}, kVbePylonGroup, kVbeFirstPylon},
        {"across the wrap at pi", {110, 100, 30, 1}, {160, 101, 20, 1}, kVbePylonGroup, kVbeFirstPylon + 1},
        {"A on B: the bearing of each alone", {110, 100, 30, 1}, {110, 100, 0, 1}, kVbePylonGroup,
         kVbeFirstPylon + 2},
        {"no pylons in the group", {110, 100, 30, 1}, {60, 100, 20, 1}, kVbeRailGroup, std::nullopt},
        {"a group past a signed byte", {110, 100, 30, 1}, {60, 100, 20, 1}, 200, std::nullopt},
    };
    // In the first case the hero's bearing from A is pi. The pylons bear about 1.11, pi and -0.32,
    // which fold to differences of 2.03, 0 and 2.82, so the third is chosen.
    for (const Case& c : cases) {
        VbeRig r;
        EXPECT_EQ(r.call([&](ServicesContext& x) { return vuduza_boss_far_pylon(x, c.a, c.b, c.group); }), c.want)
            << c.name;
    }
    // Every pylon exactly on B's bearing: none differs, none is chosen.
    VbeRig r;
    // At x 50, 51 and 52 with y 100, all three lie due west of A, as B does. Their distances
    // differ, yet that must not make any of them a choice.
    for (uint64_t i = 0; i < 3; ++i)
        r.m(kVbeFirstPylon + i).position = Ps2Vec{Ps2Float::from_host(50.0f + i), Ps2Float::from_host(100.0f),
                                                  Ps2Float::from_host(20.0f), Ps2Float::from_host(1.0f)};
    EXPECT_EQ(r.call([](ServicesContext& x) {
        return vuduza_boss_far_pylon(x, {110, 100, 30, 1}, {60, 100, 20, 1}, kVbePylonGroup);
    }),
              std::nullopt);
}

// Covers both ways to charge. The group call sets the charge to 1.5 and the hold to 1; the single
// call sets the same charge but starts a countdown of 5 and leaves the hold at 0.
TEST(VuduzaBossEnding, ChargingPylonsNeedsTheirBlockAndClass) {
    namespace vp = vuduza_pylon_pvar;
    VbeRig r;
    // A block of 59 bytes is too short for a pylon. The whole block is compared later, so a
    // partial write would show as well.
    r.m(kVbeFirstPylon + 1).pvars.assign(59, 0);
    r.m(kVbeFirstPylon + 2).class_id = 99;
    r.call([](ServicesContext& x) {
        vuduza_boss_charge_pylons(x, kVbePylonGroup);
        return 0;
    });
    EXPECT_EQ(r.f32(vp::kCharge, kVbeFirstPylon), 1.5f);
    EXPECT_EQ(r.u32(vp::kHold, kVbeFirstPylon), 1u);
    EXPECT_EQ(r.u32(vp::kCountdown, kVbeFirstPylon), 0u) << "the group is held, not discharged";
    EXPECT_EQ(r.m(kVbeFirstPylon + 1).pvars, std::vector<uint8_t>(59, 0)) << "a short block";
    EXPECT_EQ(r.u32(vp::kHold, kVbeFirstPylon + 2), 0u) << "not a pylon";

    VbeRig q;
    q.call([](ServicesContext& x) {
        // Group 133 does not fit a signed byte, so the first pylon must stay unheld; row 999,
        // further down, lies past the table and must be ignored.
        vuduza_boss_charge_pylons(x, 128 + kVbePylonGroup);
        vuduza_boss_charge_pylon(x, kVbeFirstPylon + 1);
        vuduza_boss_charge_pylon(x, 999);
        return 0;
    });
    EXPECT_EQ(q.u32(vp::kHold, kVbeFirstPylon), 0u) << "a group past a signed byte";
    EXPECT_EQ(q.u32(vp::kCountdown, kVbeFirstPylon + 1), 5u);
    EXPECT_EQ(q.f32(vp::kCharge, kVbeFirstPylon + 1), 1.5f);
    EXPECT_EQ(q.u32(vp::kHold, kVbeFirstPylon + 1), 0u);
    // The same short block for the single call, which has to make its own check of the size.
    q.m(kVbeFirstPylon).pvars.assign(59, 0);
    q.call([](ServicesContext& x) {
        vuduza_boss_charge_pylon(x, kVbeFirstPylon);
        return 0;
    });
    EXPECT_EQ(q.m(kVbeFirstPylon).pvars, std::vector<uint8_t>(59, 0));
}

// ---- Countdown -------------------------------------------------------------------------

TEST(VuduzaBossEnding, StartingTheCountdownRunsItAndItsSoundOnce) {
    namespace vc = vuduza_countdown_pad_pvar;
    struct Case {
        const char* name;
        bool provider;
        uint8_t state;
        uint32_t voice;
        bool voice_plays;
        uint32_t frames_after, voice_after;
        size_t sounds;
    };
    // The frames are set to 900 unless the countdown already runs. The sound is requested apart
    // from that, when no voice is playing. Voice 7 comes from the recording sound; without a
    // provider the request is still queued but the field keeps its value, and a voice already
    // named there counts as playing.
    const Case cases[] = {
        {"idle, no voice", true, 1, kVbeNoVoice, false, 900, 7, 1},
        {"running keeps its frames", true, 2, kVbeNoVoice, false, 33, 7, 1},
        {"its voice still plays", true, 1, 4, true, 900, 4, 0},
        {"its voice ended", true, 1, 4, false, 900, 7, 1},
        {"no provider, no voice", false, 1, kVbeNoVoice, false, 900, kVbeNoVoice, 1},
        {"no provider, a voice", false, 1, 4, false, 900, 4, 0},
    };
    for (const Case& c : cases) {
        VbeRig r;
        r.with_sound = c.provider;
        r.m(kVbeCountdownRow).state = c.state;
        // The 33 differs from the 900 asked for, so the value left behind tells whether the frames
        // were set again.
        r.set(vc::kTicks, 33, kVbeCountdownRow);
        r.set(vc::kVoice, c.voice, kVbeCountdownRow);
        if (c.voice_plays) r.sound.voices[4] = {true, static_cast<uint32_t>(kVbeCountdownRow), 18};
        r.call([](ServicesContext& x) {
            vuduza_boss_start_countdown(x, kVbeCountdownRow, 900);
            return 0;
        });
        EXPECT_EQ(r.m(kVbeCountdownRow).state, 2) << c.name;
        EXPECT_EQ(r.u32(vc::kTicks, kVbeCountdownRow), c.frames_after) << c.name;
        EXPECT_EQ(r.u32(vc::kVoice, kVbeCountdownRow), c.voice_after) << c.name;
        // An assert rather than an expect, as the first request is indexed just below.
        ASSERT_EQ(r.game().sound_requests.size(), c.sounds) << c.name;
        if (c.sounds == 1) {
            EXPECT_EQ(r.game().sound_requests[0].sound, 18u) << c.name;
            EXPECT_EQ(r.game().sound_requests[0].moby_row, kVbeCountdownRow) << c.name;
        }
    }
    VbeRig r;
    // One byte under the 116 that the stop cases use as a full block. Such a countdown must
    // neither start nor make a sound, and neither must row 999.
    r.m(kVbeCountdownRow).pvars.assign(115, 0);
    r.call([](ServicesContext& x) {
        vuduza_boss_start_countdown(x, kVbeCountdownRow, 900);
        vuduza_boss_start_countdown(x, 999, 900);
        return 0;
    });
    EXPECT_EQ(r.m(kVbeCountdownRow).state, 1) << "a short block";
    EXPECT_TRUE(r.game().sound_requests.empty());
}

TEST(VuduzaBossEnding, StoppingTheCountdownOnlyStopsARunningOne) {
    namespace vc = vuduza_countdown_pad_pvar;
    struct Case {
        const char* name;
        bool provider;
        uint8_t state;
        uint32_t voice;
        size_t block;
        uint8_t state_after;
        uint32_t voice_after;
        size_t releases;
    };
    // Only state 2 is stopped. Its voice field is blanked with or without a provider, but a
    // release needs both a provider and a voice. In the other states voice 4 stays in place.
    const Case cases[] = {
        {"running with a voice", true, 2, 4, 116, 3, kVbeNoVoice, 1},
        {"running without a voice", true, 2, kVbeNoVoice, 116, 3, kVbeNoVoice, 0},
        {"running, no provider", false, 2, 4, 116, 3, kVbeNoVoice, 0},
        {"stopped already", true, 3, 4, 116, 3, 4, 0},
        {"idle", true, 1, 4, 116, 1, 4, 0},
        {"a short block", true, 2, 4, 115, 2, 4, 0},
    };
    for (const Case& c : cases) {
        VbeRig r;
        r.with_sound = c.provider;
        r.m(kVbeCountdownRow).state = c.state;
        r.set(vc::kVoice, c.voice, kVbeCountdownRow);
        // Shortened only after the voice is written, so that the write itself still has a full
        // block to land in.
        r.m(kVbeCountdownRow).pvars.resize(c.block);
        r.sound.voices[4] = {true, static_cast<uint32_t>(kVbeCountdownRow), 18};
        r.call([](ServicesContext& x) {
            vuduza_boss_stop_countdown(x, kVbeCountdownRow);
            return 0;
        });
        EXPECT_EQ(r.m(kVbeCountdownRow).state, c.state_after) << c.name;
        // A block below the full size is not read back; for that case the unchanged state and the
        // absent release are the proof.
        if (c.block >= vc::kBlock) { EXPECT_EQ(r.u32(vc::kVoice, kVbeCountdownRow), c.voice_after) << c.name; }
        EXPECT_EQ(r.sound.releases.size(), c.releases) << c.name;
        if (c.releases == 1) {
            EXPECT_EQ(r.sound.releases[0], std::make_pair(4u, static_cast<uint32_t>(kVbeCountdownRow))) << c.name;
        }
    }
}

// ---- Rails -----------------------------------------------------------------------------

TEST(VuduzaBossEnding, CuttingARailCountsMarkedPathsAndMarksItsCompanions) {
    struct Case {
        const char* name;
        uint16_t cls;
        uint8_t state;
        uint32_t marker;
        size_t block;
        uint8_t state_after;
        uint64_t counted;
        uint8_t companion;
    };
    // State 1 is intact and 2 is cut. A 12-byte block ends before the marker, so that rail is
    // still cut and its companion marked, but nothing is counted. A rail cut earlier, or another
    // class, changes nothing at all.
    const Case cases[] = {
        {"intact, marking a path", kVuduzaRailClass, 1, 3, 16, 2, 1, 1},
        {"intact, no path", kVuduzaRailClass, 1, kVbeNoVoice, 16, 2, 0, 1},
        {"intact, a short block", kVuduzaRailClass, 1, 3, 12, 2, 0, 1},
        {"cut already", kVuduzaRailClass, 2, 3, 16, 2, 0, 0},
        {"not a rail", 1380, 1, 3, 16, 1, 0, 0},
    };
    for (const Case& c : cases) {
        VbeRig r;
        MobyRecord& rail = r.m(kVbeRailRow);
        rail.class_id = c.cls;
        rail.state = c.state;
        r.set(vuduza_grind_rail_pvar::kMarker, c.marker, kVbeRailRow);
        rail.pvars.resize(c.block);
        r.call([](ServicesContext& x) {
            vuduza_boss_cut_rail(x, kVbeRailRow);
            // A row past the table must be ignored, so the counts below come from the first call
            // alone.
            vuduza_boss_cut_rail(x, 999);
            return 0;
        });
        EXPECT_EQ(r.m(kVbeRailRow).state, c.state_after) << c.name;
        const auto& counters = r.game().named_counters;
        const auto it = counters.find(std::string(kVuduzaRailCutCounter));
        // The counter does not exist until a path is first counted, so a missing entry stands for
        // 0.
        EXPECT_EQ(it == counters.end() ? 0 : it->second, c.counted) << c.name;
        EXPECT_EQ(r.m(kVbeCompanionRow).template_byte, c.companion) << c.name;
        EXPECT_EQ(r.m(kVbeBystanderRow).template_byte, 0) << c.name << ": not a companion";
    }
}

TEST(VuduzaBossEnding, MarkingAGroupSetsOnlyItsCompanions) {
    VbeRig r;
    // The rail group's companion takes the 9. The pylon group holds no companions, and group 255
    // is past the seven entries of the list, so neither of those calls may mark anything.
    r.call([](ServicesContext& x) {
        vuduza_boss_mark_group(x, kVbeRailGroup, 9);
        vuduza_boss_mark_group(x, kVbePylonGroup, 4);
        vuduza_boss_mark_group(x, 255, 4);
        return 0;
    });
    EXPECT_EQ(r.m(kVbeCompanionRow).template_byte, 9);
    EXPECT_EQ(r.m(kVbeRailRow).template_byte, 0);
    EXPECT_EQ(r.m(kVbeBystanderRow).template_byte, 0);
    // The rig sets this byte to 0 on the rail rows only; a pylon keeps the 255 it began with.
    EXPECT_EQ(r.m(kVbeFirstPylon).template_byte, 255);
}

// ---- Headless ----------------------------------------------------------------------------

// From the defeat to the removal: the countdown running, the hero stomping on
// a pylon from tick 260, a fake level flow that plays each cut-scene for 30
// ticks (returning the boss to its resume state) and serves each media
// request 12 ticks after it was queued.
struct VbeEndingRun {
    VbeRig rig;
    // Two separate counts, one for cut-scenes and one for media requests, each reset when its
    // request is served.
    uint64_t scene_ticks = 0, media_ticks = 0;
    bool removed = false;
    VbeEndingRun() {
        rig.with_sound = true;
        rig.m().state = kVuduzaBossDefeatState;
        rig.m(kVbeCountdownRow).state = 2;
        rig.set(vuduza_countdown_pad_pvar::kVoice, 3, kVbeCountdownRow);
        rig.sound.voices[3] = {true, static_cast<uint32_t>(kVbeCountdownRow), 18};
    }
    void tick(uint64_t t) {
        GameState& g = rig.game();
        if (t == 260) rig.hero_on(kVbeFirstPylon + 1, 34);
        // Mode 2 is a cut-scene. The flow moves before the boss in each tick, so a scene requested
        // in tick t is first counted in t + 1 and ends in t + 30, when the boss already acts
        // again.
        if (g.flow_mode == 2 && ++scene_ticks >= 30) {
            scene_ticks = 0;
            g.flow_mode = 0;
            // Only a boss that is really waiting is put back, so a scene's end cannot overwrite
            // any other state.
            if (rig.m().state == kVuduzaBossSceneWaitState)
                rig.m().state = static_cast<uint8_t>(rig.u32(vbp::kResumeState));
        }
        // Any other mode that is not 0 is a media request. A scene served just above has left the
        // mode at 0 and does not count here too.
        if (g.flow_mode != 0 && g.flow_mode != 2 && ++media_ticks >= 12) {
            media_ticks = 0;
            g.flow_mode = 0;
        }
        // The routine is not run again on a removed boss, but the flow above keeps going, so the
        // last request queued by the removal is still served.
        if (removed) return;
        rig.tick();
        removed = rig.m().state >= 253;
    }
};

// Takes in what the ending can change: the records with their blocks, the queued requests, the
// globals, the front point and the seed. Adding or dropping a field changes the digests, so the
// pinned ones must be renewed along with it.
void vbe_digest(Digest& d, const std::unique_ptr<VbeEndingRun>& r) {
    const test::MobyRunLevel& l = r->rig.arena.level;
    for (const MobyRecord& m : l.table.records)
        d.add(m.class_id, m.state, m.position, m.rotation, m.scale, m.flags, m.kept_in_grid, m.template_byte,
              m.anim.current_sequence, m.anim.target_sequence, m.pvars);
    for (const FlowRequest& f : l.game.flow_requests) d.add(f.kind, f.value, f.extra);
    d.add(static_cast<uint64_t>(l.game.scene_requests.size()), static_cast<uint64_t>(l.game.sound_requests.size()));
    d.add(l.game.flow_mode, l.game.front_point.set, l.game.front_point.position, l.game.front_point.heading);
    for (const auto& [k, v] : l.game.console_globals) d.add(k, v);
    d.add(static_cast<uint64_t>(l.game.event_log.entries.size()));
    // One random draw more or less shows up here even if nothing else in the level differs.
    d.add(l.seed);
}

// Looked up by the name, and pinned for 600 ticks, the length passed to run_headless below; the
// three have to change together.
const test::GoldenDigests kVbeGoldens[] = {
    {"VuduzaBossEnding", 600, 0x600047045e811aec,
     {0x1f8b2c27942be43e, 0xe194a63735b149f6, 0x2d74fbc657bbb286, 0x6afb00aa4b15a01a, 0xcc9c7a28bffc5915,
      0xbd96a9f38d75a6d2, 0x068e1d479167f890, 0x0e34d79a53b4da7f, 0x0e34d79a53b4da7f, 0x0e34d79a53b4da7f,
      0x0e34d79a53b4da7f}},
};

TEST(VuduzaBossEndingHeadless, FromTheDefeatToTheRemovalRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VbeEndingRun>(); };
    const auto tick = [](std::unique_ptr<VbeEndingRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vbe_digest, 600);
    // The second run is built from scratch, so equal digests show that nothing is carried over
    // from the first.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vbe_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVbeGoldens, "VuduzaBossEnding", digests));
    // The boss is gone before the end and the level then settles, so repeats are expected; the
    // bound only shows that the run does not stall early.
    EXPECT_GT(test::distinct_digests(digests), 380u);
    // The run went the way it says: the ending's steps in order, the boss gone.
    auto r = build();
    std::vector<uint32_t> stages;
    std::vector<uint32_t> kinds;
    for (uint64_t t = 1; t <= 600; ++t) {
        r->tick(t);
        const uint32_t s = r->rig.u32(vbp::kStage);
        // A stage is noted only when it changes, which turns 600 ticks into the short list checked
        // below.
        if (stages.empty() || stages.back() != s) stages.push_back(s);
        // Packs kind and value into one number: kind 8 with value 11 gives 811. The extra field is
        // left out, so each of the three cut-scenes reads as 0.
        for (const FlowRequest& f : r->rig.game().flow_requests) kinds.push_back(f.kind * 100 + uint32_t(f.value));
        // Cleared each tick so that a request is noted once. The fake flow goes by the mode, not
        // by this list, and is not disturbed.
        r->rig.game().flow_requests.clear();
    }
    EXPECT_TRUE(r->removed);
    // The ending goes straight from 0 to 7, the stage its first step writes, and then through each
    // stage up to the removal.
    EXPECT_EQ(stages, (std::vector<uint32_t>{0, 7, 8, 9, 10, 11}));
    EXPECT_EQ(kinds, (std::vector<uint32_t>{0, 0, 0, 700, 811, 933}));
    EXPECT_EQ(r->rig.m(kVbeCountdownRow).state, 3);
}

}  // namespace
}  // namespace qz::game
