// The folding structure of level 6: its 60 pieces built around it (a plain
// model of their places and tilts), the revisit that builds it unfolded, the
// hero's arrival in the robot body, the opening scene with its camera cut and
// looping sound, the unfolding words and the pan over three cuboids, each
// class-1030 piece's two tilt sounds, the closing scene, failed spawns and a
// zero-length axis, and a headless run of the whole scene, pinned.
#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/folding_structure.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace fsp = folding_structure_pvar;
namespace fsw = folding_structure_word;
namespace fss = folding_structure_state;

// Row of the structure in the moby table. Row 0 stands for the hero moby, whose lighting half of
// the pieces take.
constexpr uint64_t kFold = 1;
constexpr uint8_t kFoldGroup = 7;
constexpr float kFoldPx = 10.0f, kFoldPy = 20.0f, kFoldPz = 5.0f;

// Adds a turn to a plain cuboid: three floats at bytes 112, 116 and 120 of the record, which the
// camera code is expected to read back as the cuboid's angles.
formats::ShapeRecord fold_box(float x, float y, float z, float a, float b, float c) {
    formats::ShapeRecord r = test::cuboid_at(x, y, z);
    test::put_shape_float(r, 112, a);
    test::put_shape_float(r, 116, b);
    test::put_shape_float(r, 120, c);
    return r;
}

// Where a camera cuboid stands and its three angles in radians.
struct FoldCuboidModel {
    std::array<float, 3> at, turn;
};
// The z angles are picked to cross the half-turn seam. From 3.0 to -3.0 the plain difference is
// -6, but the short way is about +0.283; from -3.0 to 1.0 it is 4, and the short way is about
// -2.283. A pan that skips the wrap fails on both legs.
constexpr std::array<FoldCuboidModel, 3> kFoldCuboids = {{{{0, 0, 10}, {0.1f, 0.2f, 3.0f}},
                                                          {{20, 10, 14}, {0.3f, 0.0f, -3.0f}},
                                                          {{40, -10, 6}, {-0.1f, 0.4f, 1.0f}}}};

// Into [-pi, pi) however far out.
float fold_model_wrap(float a) {
    // Whole turns are added or taken in a loop, so the result keeps the same direction. The upper
    // bound is excluded: an angle equal to pi comes back as -pi.
    const float pi = 3.14159265f;
    while (a >= pi) a -= 2.0f * pi;
    while (a < -pi) a += 2.0f * pi;
    return a;
}

// One level holding only the structure, with the group table, frame counter and last camera
// position that tests read between ticks. The pieces land in the free slots.
struct FoldRig {
    test::MobyRunLevel level;
    LevelGroupRecords groups;  // no group done
    uint64_t frame = 1;
    Ps2Vec camera{};
    // Fewer free slots than 60 make some spawns fail; provider false runs the level without its
    // service providers, so no voice is handed out for the loop.
    explicit FoldRig(uint64_t free_slots = 70, bool provider = true) : level(test::MobyRunLevel::plain(1, free_slots)) {
        level.with_providers = provider;
        auto record = std::make_shared<SharedLevelRecord>();
        auto shapes = std::make_shared<formats::LevelShapes>();
        for (const FoldCuboidModel& c : kFoldCuboids)
            shapes->cuboids.push_back(fold_box(c.at[0], c.at[1], c.at[2], c.turn[0], c.turn[1], c.turn[2]));
        record->shapes = shapes;
        level.game.shared_level_record = record;
        level.game.current_level = 6;
        groups.level = 6;
        level.game.help_state.help_table = std::make_shared<const std::vector<uint16_t>>(200, 1);
        MobyRecord& m = level.table.records[kFold];
        m.class_id = 1028;
        m.state = 0;
        m.respawn_group = kFoldGroup;
        // The pieces are expected to carry this same flag bit after they are built.
        m.flags = 0x1000;
        m.position = {f(kFoldPx), f(kFoldPy), f(kFoldPz), f(1)};
        m.matrix = {};
        // Forward along +y, sideways along -x.
        m.matrix[1] = f(1.0f);
        m.matrix[4] = f(-1.0f);
        m.matrix[10] = f(1.0f);
        m.pvars.assign(fsp::kBlock, 0);
        put(fsp::kCuboidA, 0);
        put(fsp::kCuboidB, 1);
        put(fsp::kCuboidC, 2);
        // A render word unlike the structure's own 0 lets the start-up test tell which of the two
        // a piece took its lighting from.
        level.table.records[0].render_word = 0x11223344u;
        level.table.records[0].colour = {1, 2, 3, 4};
        level.hero.position = {f(3), f(4), f(5), f(1)};
        level.hero.rotation.z = f(0.5f);
    }
    MobyRecord& m(uint64_t s = kFold) { return level.table.records[s]; }
    GameState& game() { return level.game; }
    // Takes a signed 64-bit value so that both -1, stored as 0xFFFFFFFF, and the raw bits of a
    // float pass through the same call.
    void put(uint64_t at, int64_t v) { pvar_write_u32(level.table, kFold, at, uint32_t(v)); }
    uint32_t get(uint64_t at) { return pvar_read_u32(level.table, kFold, at); }
    // A word that was never written reads as 0, which is the state of a first visit, since
    // building the folded structure writes none.
    float word(uint32_t a) {
        const auto it = game().console_globals.find(a);
        return it == game().console_globals.end() ? 0.0f : Ps2Float{it->second}.to_host();
    }
    // Each tick gets its own context and the next frame number. The camera position is copied out
    // because the context is gone when the call returns.
    void tick() {
        ServicesContext ctx = level.context(frame++);
        ctx.level_groups = &groups;
        folding_structure_update(ctx, kFold);
        camera = ctx.view_position;
    }
    // Both fields are needed: with either one alone the structure keeps waiting.
    void arrive() {
        level.hero.active_body = 1;
        level.hero.body_flag = 1;
    }
    // Ticks until the state changes, or not at all if the structure is in another state already.
    // The limit keeps a stuck state from hanging the run; callers check the state afterwards.
    void run_out_of(uint8_t s, int n = 2000) {
        for (int i = 0; i < n && m().state == s; ++i) tick();
    }
    // The row of piece word k (0..59 in block order), or -1.
    int64_t piece(uint64_t at) { return get(at) == 0 ? -1 : int64_t(get(at)) - 1; }
};

// ---- A plain model of the arrangement --------------------------------------

struct FoldModelPiece {
    // a1 is compared with the piece's rotation x and a2 with its rotation y, both in radians.
    float x, y, z, a1, a2;
};

// A tilt runs from flat to a quarter turn and holds there, however far the word has gone on.
float fold_model_clamp(float a) { return std::fmin(std::fmax(a, 0.0f), 1.5707964f); }

// The structure at (10, 20, 5) with forward +y and sideways -x: the left base
// is 2 along -x, the right 2 along +x, both 0.49 back; a piece at extension e
// lies e further along +y.
FoldModelPiece fold_model(bool left, float e, float a1, float a2) {
    // With the left side and an extension of 3 this gives x = 8, y = 20 - 0.49 + 3 = 22.51 and z =
    // 5.
    return {kFoldPx + (left ? -2.0f : 2.0f), kFoldPy - 0.49f + e, kFoldPz, a1, a2};
}

// Every piece in block order for the three words (degrees).
std::vector<FoldModelPiece> fold_model_all(float w0, float w1, float w2) {
    const float k = 0.017453292f;
    std::vector<FoldModelPiece> out(60);
    for (int i = 0; i < 20; ++i) {
        // Pair i starts to tilt 45 degrees after the one before. At a word of 1000 the last pair
        // has 1000 - 855 = 145 degrees, held at 90, so every pair is fully turned by then.
        const float t = fold_model_clamp((w1 - 45.0f * float(i)) * k);
        // Pair i stays at its base until the extension passes i. Fully out at 20, pair 0 lies at
        // 20 and pair 19 at 1.
        const float e = std::fmax(w0 - float(i), 0.0f);
        out[size_t(i)] = fold_model(true, e, -t, 0.0f);
        out[size_t(20 + i)] = fold_model(false, e, t, 0.0f);
    }
    for (int i = 0; i < 10; ++i) {
        // The least extension of a folded tall pair, 0.25 apart from one pair to the next: 0.4 for
        // pair 0 down to -1.85 for pair 9. These pieces therefore do not share one place when the
        // extension is 0.
        const float s = float(4 - i) * 0.25f - 0.6f;
        const float q = 90.0f * float(i);
        // Tall pairs start 90 degrees apart, and the second piece of each follows the first by 45
        // degrees and one unit of extension. The very last piece starts at 9 x 90 + 45 = 855 and
        // is done at 945, inside the 1000 the words reach. The second tilt is negative on both
        // sides, unlike the first.
        out[size_t(40 + i)] = fold_model(true, std::fmax(w0 - 2.0f * float(i), s), -fold_model_clamp((w1 - q) * k),
                                         -fold_model_clamp((w2 - q) * k));
        out[size_t(50 + i)] = fold_model(false, std::fmax(w0 - 2.0f * float(i) - 1.0f, s),
                                         fold_model_clamp((w1 - q - 45.0f) * k), -fold_model_clamp((w2 - q - 45.0f) * k));
    }
    return out;
}

// Relies on the four runs of words, 20, 20, 10 and 10 long, lying back to back in the block in the
// order that fold_model_all fills its list.
uint64_t fold_word_at(size_t k) { return fsp::kFirst1029 + 4 * k; }

// Compares every piece with the model for the given words. The tolerances leave room for rounding,
// as the model works in host floats.
void fold_expect_model(FoldRig& rig, float w0, float w1, float w2) {
    const std::vector<FoldModelPiece> model = fold_model_all(w0, w1, w2);
    for (size_t k = 0; k < 60; ++k) {
        SCOPED_TRACE(k);
        const int64_t p = rig.piece(fold_word_at(k));
        // Must stop here on an empty word: its row of -1 would turn into a huge index in the next
        // line.
        ASSERT_GE(p, 0);
        const MobyRecord& m = rig.m(uint64_t(p));
        EXPECT_NEAR(m.position.x.to_host(), model[k].x, 2e-5f);
        EXPECT_NEAR(m.position.y.to_host(), model[k].y, 2e-5f);
        EXPECT_NEAR(m.position.z.to_host(), model[k].z, 2e-5f);
        EXPECT_NEAR(m.rotation.x.to_host(), model[k].a1, 1e-5f);
        // Only the tall pieces have a second tilt, so the other 40 are not checked for one.
        if (k >= 40) { EXPECT_NEAR(m.rotation.y.to_host(), model[k].a2, 1e-5f); }
    }
}

// ---- Start-up ----------------------------------------------------------------

TEST(RirizFoldingStructure, StartUpBuildsSixtyDressedPiecesFoldedAtTheirBases) {
    FoldRig rig;
    rig.tick();
    EXPECT_EQ(rig.m().state, fss::kWaiting);
    EXPECT_EQ(rig.m().pvars.size(), fsp::kBlock);
    // Gathers the rows so that two words naming the same piece would leave fewer than 60 entries.
    std::set<int64_t> rows;
    for (size_t k = 0; k < 60; ++k) {
        const int64_t p = rig.piece(fold_word_at(k));
        ASSERT_GE(p, 0);
        rows.insert(p);
        const MobyRecord& m = rig.m(uint64_t(p));
        EXPECT_EQ(m.class_id, k < 40 ? 1029 : 1030);
        EXPECT_EQ(m.spawn_mark, 64);
        EXPECT_EQ(m.always_active, 1);
        EXPECT_EQ(m.flags & 0x1000, 0x1000);
        // The first of every pair has the hero moby's lighting; the second,
        // the structure's.
        const bool first = k < 20 || (k >= 40 && k < 50);
        EXPECT_EQ(m.render_word, first ? 0x11223344u : 0u);
    }
    EXPECT_EQ(rows.size(), 60u);
    // No word is written on a first visit.
    EXPECT_TRUE(rig.game().console_globals.empty());
    // With all words at 0 the model gives the folded arrangement: no tilts, and only the tall
    // pieces' staggered offsets along the forward axis.
    fold_expect_model(rig, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(rig.game().moby_events.empty());
}

TEST(RirizFoldingStructure, SecondVisitWithTheGroupDoneIsBuiltFullyUnfoldedAndStays) {
    // Done by a queued request or by the level's group table; another
    // group's request does not count.
    for (const int how : {0, 1, 2}) {
        SCOPED_TRACE(how);
        const bool done = how != 2;
        FoldRig rig;
        // The group's table entry and a queued request of kind 2 are two separate ways of being
        // done. The third case queues group 8 in place of 7 and must build the structure folded.
        if (how == 1) rig.groups.states[kFoldGroup] = 255;
        else rig.game().flow_requests.push_back({2, how == 0 ? kFoldGroup : 8, 0});
        rig.tick();
        if (!done) {
            EXPECT_EQ(rig.m().state, fss::kWaiting);
            EXPECT_TRUE(rig.game().console_globals.empty());
            continue;
        }
        // The hero is put in the robot body, which would start the scene on a waiting structure,
        // so the 30 ticks below show that a finished one ignores him.
        rig.arrive();
        EXPECT_EQ(rig.m().state, fss::kDone);
        EXPECT_EQ(rig.word(fsw::kExtension), 20.0f);
        EXPECT_EQ(rig.word(fsw::kTiltA), 1000.0f);
        EXPECT_EQ(rig.word(fsw::kTiltB), 1000.0f);
        fold_expect_model(rig, 20.0f, 1000.0f, 1000.0f);
        // No sound for pieces already turned, and nothing more happens.
        EXPECT_TRUE(rig.game().moby_events.empty());
        for (int i = 0; i < 30; ++i) rig.tick();
        EXPECT_EQ(rig.m().state, fss::kDone);
        EXPECT_TRUE(rig.game().scene_requests.empty());
        EXPECT_EQ(rig.game().fade_level.to_host(), 0.0f);
    }
}

// A turned and stretched frame: forward (0.6, 0.8, 0) x 2, sideways
// (-0.8, 0.6, 0.5); the extension 3 puts the first pair's pieces 3 units
// along the forward axis from their bases.
TEST(RirizFoldingStructure, PiecesFollowATurnedFrameFromTheirBases) {
    FoldRig rig;
    MobyRecord& m = rig.m();
    m.matrix = {};
    // The forward axis has length 2, so using it unscaled would double the extension.
    const std::array<float, 3> x = {1.2f, 1.6f, 0.0f}, y = {-0.8f, 0.6f, 0.5f};
    for (size_t i = 0; i < 3; ++i) {
        m.matrix[i] = f(x[i]);
        m.matrix[4 + i] = f(y[i]);
    }
    rig.tick();
    rig.game().console_globals[fsw::kExtension] = f(3.0f).bits;
    ServicesContext ctx = rig.level.context(rig.frame++);
    // Arranges directly, without a full tick, so the extension is read exactly as it was just set.
    folding_structure_arrange(ctx, kFold);
    const std::array<float, 3> p = {kFoldPx, kFoldPy, kFoldPz};
    for (const bool left : {true, false}) {
        SCOPED_TRACE(left);
        const MobyRecord& piece = rig.m(uint64_t(rig.piece(left ? fsp::kFirst1029 : fsp::kSecond1029)));
        const std::array<float, 3> got = {piece.position.x.to_host(), piece.position.y.to_host(),
                                          piece.position.z.to_host()};
        for (size_t i = 0; i < 3; ++i) {
            // The base offsets use the axes at their full length, while the extension uses the
            // forward axis scaled to length 1. For the left piece's x: 10 - 0.588 - 1.6 = 7.812 at
            // the base, and 1.2 / 2 x 3 = 1.8 more gives 9.612.
            const float base = p[i] - 0.49f * x[i] + (left ? 2.0f : -2.0f) * y[i];
            EXPECT_NEAR(got[i], base + x[i] / 2.0f * 3.0f, 1e-5f) << i;
        }
    }
}

TEST(RirizFoldingStructure, ZeroLengthAxisKeepsEveryPieceAtItsBase) {
    FoldRig rig;
    // Marking the group done brings the extension to 20 at once. At extension 0 a division by the
    // zero length could go unnoticed, since nothing would be moved along the axis.
    rig.game().flow_requests.push_back({2, kFoldGroup, 0});
    for (uint64_t i : {0, 1, 2}) rig.m().matrix[i] = f(0.0f);
    rig.tick();
    for (size_t k = 0; k < 60; ++k) {
        const MobyRecord& m = rig.m(uint64_t(rig.piece(fold_word_at(k))));
        const bool left = k < 20 || (k >= 40 && k < 50);
        // Exact comparison: the 0.49 set-back is a multiple of the zero axis and drops out too,
        // leaving only the sideways 2.
        EXPECT_EQ(m.position.x.to_host(), kFoldPx + (left ? -2.0f : 2.0f));
        EXPECT_EQ(m.position.y.to_host(), kFoldPy);
        EXPECT_EQ(m.position.z.to_host(), kFoldPz);
        EXPECT_EQ(m.position.w.to_host(), 1.0f);
    }
}

TEST(RirizFoldingStructure, FailedSpawnsLeaveTheirWordsEmptyAndAreSkipped) {
    // Thirteen free slots for 60 pieces, so 47 spawns fail.
    FoldRig rig(13);
    rig.tick();
    size_t built = 0;
    for (size_t k = 0; k < 60; ++k) built += rig.get(fold_word_at(k)) != 0;
    EXPECT_EQ(built, 13u);
    // The looping-sound piece is missing: the scene runs without it.
    EXPECT_EQ(rig.get(fsp::kSoundPiece), 0u);
    rig.arrive();
    for (int i = 0; i < 1000 && rig.m().state != fss::kDone; ++i) rig.tick();
    EXPECT_EQ(rig.m().state, fss::kDone);
    // The voice byte keeps its starting 0, as there is no piece to start the loop on, and no event
    // of kind 4 may appear.
    EXPECT_EQ(rig.m().scene_state, 0);
    for (const MobyEvent& e : rig.game().moby_events) EXPECT_NE(e.kind, 4u);
}

// ---- The hero's arrival ---------------------------------------------------------

TEST(RirizFoldingStructure, OnlyTheRobotBodyInUseWithNoFlowPendingStartsTheScene) {
    // Each row changes one condition of the first, except the last, which reaches body 1 through
    // the snapshot while the hero's own field still says 0.
    struct Case {
        const char* what;
        uint8_t body, flag;
        uint32_t flow;
        bool by_override;
        bool starts;
    };
    const Case cases[] = {
        {"body 1 in use", 1, 1, 0, false, true},
        {"the hero himself", 0, 1, 0, false, false},
        {"body 1 not in use", 1, 0, 0, false, false},
        {"a flow pending", 1, 1, 2, false, false},
        {"body 1 through a kind-5 override", 0, 1, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FoldRig rig;
        rig.tick();
        rig.level.hero.active_body = c.body;
        rig.level.hero.body_flag = c.flag;
        rig.game().flow_mode = c.flow;
        if (c.by_override) {
            // The override goes into a snapshot cached under rig.frame, the very number the next
            // tick hands to its context, so that tick finds it as the current one.
            HeroSnapshot s = hero_snapshot_build(rig.level.hero);
            HeroOverride o;
            o.kind = hero_override::kEnterBody;
            o.byte_arg = 1;
            hero_snapshot_add_override(s, o);
            rig.game().hero_snapshot_cache = std::make_pair(rig.frame, s);
        }
        rig.tick();
        EXPECT_EQ(rig.m().state, c.starts ? fss::kOpening : fss::kWaiting);
        EXPECT_EQ(rig.game().fade_level.to_host(), c.starts ? 1.0f : 0.0f);
        // The scene begins with the ramp just below 0 and the screen fully faded, so the cut on
        // the next tick is hidden.
        if (c.starts) { EXPECT_EQ(Ps2Float{rig.get(fsp::kRamp)}.to_host(), -0.01f); }
    }
}

TEST(RirizFoldingStructure, OpeningScenePlacesTheHeroCutsToTheFirstCuboidAndStartsTheLoop) {
    for (const bool cuboid : {true, false}) {
        SCOPED_TRACE(cuboid);
        FoldRig rig;
        // A cuboid word of -1 names no cuboid: the scene must still run to its end, only without
        // the cut.
        if (!cuboid) rig.put(fsp::kCuboidA, -1);
        rig.tick();
        rig.arrive();
        rig.tick();
        // Step 1/20 from -0.01: the zero crossing comes on the first ramp tick.
        rig.tick();
        // The fade is 1 minus the size of the ramp: -0.01 + 0.05 = 0.04, which gives 0.96.
        EXPECT_NEAR(rig.game().fade_level.to_host(), 1.0f - 0.04f, 1e-6f);
        const HeroSnapshot& s = rig.game().hero_snapshot_cache->second;
        EXPECT_EQ(s.overrides[0].kind, 1);
        EXPECT_EQ(s.overrides[0].word_arg, 114u);
        // The hero is posed where he stood, at the position and heading set by the rig.
        EXPECT_EQ(s.pose_position[0].to_host(), 3.0f);
        EXPECT_EQ(s.pose_heading[0].to_host(), 0.5f);
        // The placement's own request, then the cut.
        std::vector<SceneRequest> cut;
        for (const SceneRequest& r : rig.game().scene_requests)
            if (r.code == 0) cut.push_back(r);
        // Must stop on a wrong count, because cut[0] is read next.
        ASSERT_EQ(cut.size(), cuboid ? 1u : 0u);
        if (cuboid) {
            const ScenePoints& p = std::get<ScenePoints>(cut[0].body);
            EXPECT_EQ(p.sub_kind, 1);
            EXPECT_EQ(p.value, 0);
            EXPECT_EQ(p.word, 0u);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(p.point[i].to_host(), kFoldCuboids[0].at[i]);
                EXPECT_EQ(p.second[i].to_host(), kFoldCuboids[0].turn[i]);
            }
            // The view position moves in the same tick as the request, to the first cuboid's
            // height of 10.
            EXPECT_EQ(rig.camera.z.to_host(), 10.0f);
            EXPECT_EQ(rig.camera.w.to_host(), 1.0f);
        }
        rig.run_out_of(fss::kOpening);
        EXPECT_EQ(rig.m().state, fss::kUnfolding);
        EXPECT_EQ(rig.game().fade_level.to_host(), 0.0f);
        // The loop on the first piece of the last class-1030 pair; the
        // recording provider gives it voice 0.
        ASSERT_EQ(rig.game().moby_events.size(), 1u);
        EXPECT_EQ(int64_t(rig.game().moby_events[0].slot), rig.piece(fsp::kSoundPiece));
        EXPECT_EQ(rig.game().moby_events[0].kind, 4u);
        EXPECT_EQ(rig.m().scene_state, 0);
    }
}

TEST(RirizFoldingStructure, WithoutASoundProviderTheLoopVoiceIsNone) {
    FoldRig rig(70, false);
    rig.tick();
    rig.arrive();
    rig.run_out_of(fss::kWaiting);
    rig.run_out_of(fss::kOpening);
    EXPECT_EQ(rig.m().state, fss::kUnfolding);
    // 255 marks no voice. It has to differ from 0, which is a real voice in the test above.
    EXPECT_EQ(rig.m().scene_state, 255);
}

// ---- Unfolding -------------------------------------------------------------------

struct FoldPan {
    float x, y, z;
};

// Steps the unfolding one tick at a time and compares the words before and after each, so the
// limits on speed and the order of the words are checked on every tick and not only at the end.
TEST(RirizFoldingStructure, UnfoldingRampsTheWordsInTurnPansAndSoundsEachTiltOnce) {
    FoldRig rig;
    rig.tick();
    rig.arrive();
    rig.run_out_of(fss::kWaiting);
    rig.run_out_of(fss::kOpening);
    ASSERT_EQ(rig.m().state, fss::kUnfolding);
    // Drops the loop's start event, so that only tilt sounds are counted below.
    rig.game().moby_events.clear();
    std::map<std::pair<uint64_t, int32_t>, int> sounds;
    int ticks = 0;
    while (rig.m().state == fss::kUnfolding && ticks < 2000) {
        const float w0 = rig.word(fsw::kExtension), w1 = rig.word(fsw::kTiltA), w2 = rig.word(fsw::kTiltB);
        const size_t flows = rig.game().flow_requests.size();
        rig.game().scene_requests.clear();
        rig.tick();
        ++ticks;
        const float n0 = rig.word(fsw::kExtension), n1 = rig.word(fsw::kTiltA), n2 = rig.word(fsw::kTiltB);
        // At most a sixth of a unit a tick, so the 20 units need at least 120 ticks; the tilts
        // turn at most 5 degrees a tick.
        EXPECT_LE(n0 - w0, 0.16666667f + 1e-6f);
        EXPECT_LE(n1 - w1, 5.0000005f + 1e-4f);
        EXPECT_LE(n2 - w2, 5.0000005f + 1e-4f);
        // The first tilt stands still until the extension has passed 5, and the second until the
        // first has passed 300. Both are judged by the values after the tick. The negated form
        // also covers the bound itself.
        if (!(n0 > 5.0f)) { EXPECT_EQ(n1, w1); }
        if (!(n1 > 300.0f)) { EXPECT_EQ(n2, w2); }
        // The group marked done every tick.
        ASSERT_EQ(rig.game().flow_requests.size(), flows + 1);
        EXPECT_EQ(rig.game().flow_requests.back().kind, 2u);
        EXPECT_EQ(rig.game().flow_requests.back().value, kFoldGroup);
        // The pan: cuboid 0 to 1 while sliding, then 1 to 2 with the second tilt.
        ASSERT_EQ(rig.game().scene_requests.size(), 1u);
        const auto& recs = std::get<SceneRecordPair>(rig.game().scene_requests[0].body).records;
        std::array<float, 3> at{}, turn{};
        // Skips what leads each record and takes three floats: the position from the first record,
        // the angles from the second.
        std::memcpy(at.data(), recs[0].data() + 4, 12);
        std::memcpy(turn.data(), recs[1].data() + 4, 12);
        // The leg changes when the extension reaches 20. At an extension of 5 the pan is a quarter
        // of the way, at (5, 2.5, 11); at a second tilt of 500 it is halfway along the other leg,
        // at (30, 0, 10).
        const bool sliding = n0 < 20.0f;
        const float k = sliding ? n0 / 20.0f : n2 / 1000.0f;
        const FoldCuboidModel& a = kFoldCuboids[sliding ? 0 : 1];
        const FoldCuboidModel& b = kFoldCuboids[sliding ? 1 : 2];
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(at[i], a.at[i] + (b.at[i] - a.at[i]) * k, 1e-3f) << i;
            // The difference is wrapped first to turn the short way, then the sum is wrapped
            // again. Halfway along the second leg the z angle is -3 - 1.142 = -4.142, which comes
            // back as about 2.142.
            EXPECT_NEAR(turn[i], fold_model_wrap(a.turn[i] + fold_model_wrap(b.turn[i] - a.turn[i]) * k), 1e-4f) << i;
        }
        // Each class-1030 piece sounds on the tick its tilt leaves 0.
        for (const MobyEvent& e : rig.game().moby_events) sounds[{e.slot, e.sound}] += 1;
        rig.game().moby_events.clear();
    }
    EXPECT_EQ(rig.m().state, fss::kClosing);
    EXPECT_GT(ticks, 120);
    EXPECT_GE(rig.word(fsw::kTiltB), 1000.0f);
    // Uses the words as they ended rather than 20 and 1000, as the last step may go past the
    // target.
    fold_expect_model(rig, rig.word(fsw::kExtension), rig.word(fsw::kTiltA), rig.word(fsw::kTiltB));
    for (size_t k = 0; k < 60; ++k) {
        const uint64_t p = uint64_t(rig.piece(fold_word_at(k)));
        const int expected = k >= 40 ? 1 : 0;
        // The doubled parentheses are needed: the preprocessor would otherwise split the macro's
        // arguments at the comma inside the braces.
        EXPECT_EQ((sounds[{p, 1}]), expected) << k;
        EXPECT_EQ((sounds[{p, 2}]), expected) << k;
    }
    // The loop stopped once the extension was out.
    ASSERT_FALSE(rig.level.rig->sound.releases.empty());
    // The stop names the same piece the loop was started on, and the voice byte goes back to 255,
    // so the loop cannot be released twice by its number.
    EXPECT_EQ(rig.level.rig->sound.releases[0].second, uint32_t(rig.piece(fsp::kSoundPiece)));
    EXPECT_EQ(rig.m().scene_state, 255);
}

TEST(RirizFoldingStructure, SecondPieceOfEachTallPairTiltsFortyFiveDegreesLater) {
    FoldRig rig;
    rig.tick();
    struct Case {
        float w1;
        uint64_t pair;
        bool first_turned, second_turned;
    };
    // Pair p starts at 90p degrees and its second piece at 90p + 45. The rows sit on a start,
    // where the angle is still 0, and just past it: 45 leaves the second piece of pair 0 flat and
    // 46 turns it, while pair 9 starts at 810 and 855.
    const Case cases[] = {{0.0f, 0, false, false},    {10.0f, 0, true, false},   {45.0f, 0, true, false},
                          {46.0f, 0, true, true},     {90.0f, 1, false, false},  {100.0f, 1, true, false},
                          {136.0f, 1, true, true},    {810.0f, 9, false, false}, {856.0f, 9, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w1);
        rig.game().console_globals[fsw::kTiltA] = f(c.w1).bits;
        rig.game().moby_events.clear();
        ServicesContext ctx = rig.level.context(rig.frame++);
        folding_structure_arrange(ctx, kFold);
        const MobyRecord& a = rig.m(uint64_t(rig.piece(fsp::kFirst1030 + 4 * c.pair)));
        const MobyRecord& b = rig.m(uint64_t(rig.piece(fsp::kSecond1030 + 4 * c.pair)));
        EXPECT_EQ(a.rotation.x.to_host() != 0.0f, c.first_turned);
        EXPECT_EQ(b.rotation.x.to_host() != 0.0f, c.second_turned);
        // A word standing still (speed 0) sounds nothing.
        EXPECT_TRUE(rig.game().moby_events.empty());
    }
}

// ---- Closing ---------------------------------------------------------------------

TEST(RirizFoldingStructure, ClosingSceneHandsTheCameraBackShowsHelpAndNoticeAndEnds) {
    // Runs the ending twice, once with another help message already in place, which must be left
    // alone.
    for (const bool help_busy : {false, true}) {
        SCOPED_TRACE(help_busy);
        FoldRig rig;
        rig.tick();
        rig.arrive();
        rig.run_out_of(fss::kWaiting);
        rig.run_out_of(fss::kOpening);
        rig.run_out_of(fss::kUnfolding);
        ASSERT_EQ(rig.m().state, fss::kClosing);
        // Any value other than the scene's own 6006 serves, as the check is that it survives.
        if (help_busy) rig.game().help_state.reset_word = 77;
        rig.game().scene_requests.clear();
        std::vector<float> fades;
        bool crossed = false;
        while (rig.m().state == fss::kClosing && fades.size() < 100) {
            rig.tick();
            fades.push_back(rig.game().fade_level.to_host());
            // Looks only at the first tick that queues a request, which is the one where the ramp
            // crosses 0 and the screen is dark.
            if (!crossed && !rig.game().scene_requests.empty()) {
                crossed = true;
                ASSERT_EQ(rig.game().scene_requests.size(), 1u);
                EXPECT_EQ(rig.game().scene_requests[0].code, 5);
                EXPECT_EQ(rig.game().scene_requests[0].word, 3);
                EXPECT_EQ(rig.game().scene_requests[0].argument, 6u);
                const HeroSnapshot& s = rig.game().hero_snapshot_cache->second;
                bool seven = false;
                // Searches the whole list, so the test does not depend on where among the
                // overrides this one stands.
                for (const HeroOverride& o : s.overrides) seven |= o.kind == 7;
                EXPECT_TRUE(seven);
            }
        }
        EXPECT_TRUE(crossed);
        EXPECT_EQ(rig.m().state, fss::kDone);
        // From -1 to 1 in steps of 1/20: dark, then clear again.
        EXPECT_EQ(fades.size(), 40u);
        // The ramp is -0.95 after the first tick and -0.05 after the nineteenth, so the fade reads
        // 0.05 and 0.95. After 40 steps it is 1 and the fade is exactly 0.
        EXPECT_NEAR(fades[0], 0.05f, 1e-6f);
        EXPECT_NEAR(fades[18], 0.95f, 1e-5f);
        EXPECT_EQ(fades.back(), 0.0f);
        const GameState& g = rig.game();
        EXPECT_EQ(g.help_state.reset_word, help_busy ? 77 : 6006);
        if (!help_busy) { EXPECT_EQ(g.help_state.pending_index, 45u); }
        EXPECT_EQ(g.timed_text.serial, 1u);
        EXPECT_EQ(g.timed_text.text_id, 6012u);
        EXPECT_EQ(g.timed_text.frames, 0xFFFFFFFFu);
        EXPECT_EQ(g.flow_requests.back().kind, 5u);
    }
}

// Sets the state and the ramp by hand and runs a single tick, to reach values that a normal run
// would step over.
TEST(RirizFoldingStructure, SceneRampEdges) {
    struct Case {
        const char* what;
        uint8_t state;
        float ramp;
        float after;
        bool crossing;  // the opening's cut or the closing's kind-5 command
    };
    // The step is 0.05 towards 1 from either side. Landing on 0 counts as the crossing, 1.5 goes
    // down to 1.45, and 0.96 stops at 1 instead of reaching 1.01.
    const Case cases[] = {
        {"opening lands on 0 exactly", fss::kOpening, -0.05f, 0.0f, true},
        {"closing lands on 0 exactly", fss::kClosing, -0.05f, 0.0f, true},
        {"closing from below 0", fss::kClosing, -0.5f, -0.45f, false},
        {"a ramp past 1 comes back down", fss::kOpening, 1.5f, 1.45f, false},
        {"within a step of 1", fss::kClosing, 0.96f, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FoldRig rig;
        rig.tick();
        rig.m().state = c.state;
        // The ramp word holds a float's bits, so the bits are written and not the number.
        rig.put(fsp::kRamp, int64_t(f(c.ramp).bits));
        rig.game().scene_requests.clear();
        rig.tick();
        const float d = Ps2Float{rig.get(fsp::kRamp)}.to_host();
        EXPECT_NEAR(d, c.after, 1e-6f);
        // The fade is not held at 0: a ramp of 1.45 is expected to give -0.45.
        EXPECT_NEAR(rig.game().fade_level.to_host(), 1.0f - std::fabs(c.after), 1e-6f);
        bool crossed = false;
        for (const SceneRequest& r : rig.game().scene_requests) crossed |= r.code == (c.state == fss::kOpening ? 0 : 5);
        EXPECT_EQ(crossed, c.crossing);
    }
}

// ---- Headless --------------------------------------------------------------------

// The whole scene: built on tick 1, the hero arrives in the robot body at
// tick 20, 600 ticks.
struct FoldRun {
    FoldRig rig;
    void tick(uint64_t t) {
        // The hero is changed before the update, so tick 20 itself already sees him in the robot
        // body.
        if (t == 20) rig.arrive();
        rig.tick();
    }
};

// Folds into the digest what the scene can change: every row's state and block, the console words,
// the deferred calls, the fade, help and notice, and the hero's snapshot. The order of the
// additions is part of the result, so moving a line here changes the pinned values.
void fold_digest(Digest& d, const std::unique_ptr<FoldRun>& r) {
    const GameState& g = r->rig.level.game;
    for (const MobyRecord& m : r->rig.level.table.records)
        d.add(m.state, m.class_id, m.position, m.rotation, m.scene_state, m.pvars);
    for (const auto& [address, word] : g.console_globals) d.add(address, word);
    for (const auto& [address, word] : g.console_words_b) d.add(address, word);
    for (const DeferredCall& c : g.deferred.calls) d.add(c.kind, c.value, c.argument);
    // The queues count by their length only, apart from the code of the last scene request, added
    // below. The seed is included so that an extra random draw shows up even when nothing moves.
    d.add(r->rig.level.seed, g.fade_level, g.timed_text.serial, g.timed_text.text_id, g.help_state.reset_word,
          static_cast<uint64_t>(g.moby_events.size()), static_cast<uint64_t>(g.flow_requests.size()),
          static_cast<uint64_t>(g.scene_requests.size()), r->rig.camera);
    if (!g.scene_requests.empty()) d.add(g.scene_requests.back().code);
    // There may be no snapshot yet, as the rig does not make one at the start.
    if (g.hero_snapshot_cache) {
        const HeroSnapshot& s = g.hero_snapshot_cache->second;
        d.add(g.hero_snapshot_cache->first, s.posed, s.pose_position);
        for (const HeroOverride& o : s.overrides) d.add(o.kind, o.word_arg);
    }
}

// Found by the name the test passes in. The pinned values belong to this rig, to the arrival at
// tick 20 and to the 600 ticks; changing any of them changes the digests.
const test::GoldenDigests kFoldGoldens[] = {
    {"RirizFoldingStructure", 600, 0xfb272b83c9f3587e,
     {0xd9ff67c38168d066, 0x7e8fe7ac41577249, 0xd7d7c5448a7826d9, 0x6c736dbf7c11b8e1, 0x40dfcb89da6772c3,
      0x555904daa3487128, 0x3c46fc0987a6899b, 0xac079ba5ec2e9ca2, 0x27c2dc0bf016fd19, 0x549401d82cf8304b,
      0x549401d82cf8304b}},
};

TEST(RirizFoldingStructureHeadless, FoldingSceneRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FoldRun>(); };
    const auto tick = [](std::unique_ptr<FoldRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, fold_digest, 600);
    // A second run from a fresh rig must agree tick for tick before the pinned values mean
    // anything.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, fold_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kFoldGoldens, "RirizFoldingStructure", digests));
    // Guards against a scene that stands still, which would repeat itself perfectly and prove
    // little.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    // A third run notes each change of state. The first entry is taken after tick 1, so the
    // starting 0 is not in the list, and the scene must pass from waiting through opening,
    // unfolding and closing to done without going back.
    auto run = build();
    std::vector<uint8_t> states;
    for (uint64_t t = 1; t <= 600; ++t) {
        run->tick(t);
        if (states.empty() || states.back() != run->rig.m().state) states.push_back(run->rig.m().state);
    }
    EXPECT_EQ(states, (std::vector<uint8_t>{1, 3, 4, 5, 6}));
}

}  // namespace
}  // namespace qz::game
