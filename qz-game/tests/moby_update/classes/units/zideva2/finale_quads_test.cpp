// The level-18 finale's quads: the quad builder, the glow, beam and flash
// windows and ramps (scaled in scene 4 only), their geometry and requests,
// the missing target, the batches stored under their hook records and read
// back by the hook, the morph beam's steps and batching, and a headless run
// of scenes 4 and 7, pinned.
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/finale_fx.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/morph_beam_fakes.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

using test::kZideva2FinaleRow;
using test::kZideva2FirstActorRow;
using test::kZideva2TargetRow;
using test::Zideva2FinaleStage;

using QuadV = std::array<float, 3>;

QuadV qsub(const QuadV& a, const QuadV& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float qdot(const QuadV& a, const QuadV& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float qlen(const QuadV& a) { return host::sqrt_f32(qdot(a, a)); }
// Averages the four corners. The result is the quad's origin only when the corner offsets cancel
// out, as they do for the glow, beam and flash quads checked below. The skewed corners in the
// builder test would give another point.
QuadV qcentre(const FxPrim& p) {
    QuadV c{};
    for (const auto& v : p.corners)
        for (size_t l = 0; l < 3; ++l) c[l] += v[l] / 4.0f;
    return c;
}

// The hooks' registry indices. A queued request carries one of these in its value, and
// unit_fx_hooks_b takes the same number to find the batches, so both sides of the drawing path
// depend on them.
constexpr uint16_t kFlashRecord = 240, kGlowRecord = 242, kBeamRecord = 243, kMorphRecord = 244;
// The geometry checks take their view vector from this point, and the flash centres are offsets
// from it: (0, -19, 10.15) is one unit along +y and 0.15 up.
const QuadV kFinaleCamera{0, -20, 10};

// A stage after the unit's first run, its target found (present, row 3).
struct FinaleQuadRig {
    Zideva2FinaleStage stage;
    test::RecordingMorphBeamSteps beam;
    // The first tick runs before the target is written and before a case sets its timing, so what
    // the unit does on its first run cannot overwrite those values. Pass false to write the target
    // fields by hand.
    explicit FinaleQuadRig(bool target = true) {
        tick();
        if (target) {
            stage.level.game.finale_effects.target_present = 1;
            stage.level.game.finale_effects.target_row = kZideva2TargetRow;
        }
    }
    // Runs one frame of the unit with a context built afresh, so changes a test made to the stage
    // since the last tick are seen. The scene and its frame stay as play() left them; only the
    // stage's own frame counter moves on.
    void tick() {
        ServicesContext ctx = stage.context();
        vuduza_finale_fx_frame(ctx, kZideva2FinaleRow, beam);
        ++stage.frame;
    }
    FinaleEffects& fx() { return stage.level.game.finale_effects; }
    // Finds the first batch list stored under a hook address, or null when nothing was drawn for
    // it. The pointer goes into batch_lists, so take it after the tick under test and drop it
    // before the next one.
    const FinaleBatchEntry* entry(uint32_t address) {
        for (const FinaleBatchEntry& e : fx().batch_lists)
            if (e.address == address) return &e;
        return nullptr;
    }
    // The kind is compared as well as the value, because the deferred queue is shared and a call
    // of another kind could carry the same number. Null means the drawing pass was not asked for
    // this record.
    const DeferredCall* request(uint16_t record) {
        for (const DeferredCall& c : stage.level.game.deferred.calls)
            if (c.value == record && c.kind == deferred_kind::kBatches) return &c;
        return nullptr;
    }
};

TEST(VuduzaFinaleQuad, PlacesTheCornersOnTheBasisAboutTheOrigin) {
    const FinaleCorners k{{{1, 2, 3}, {-1, 0, 0.5f}, {0, -2, 1}, {4, 1, -1}}};
    // The basis is neither unit length nor orthogonal: its second row is 2 long and its third
    // leans into y. A builder that normalised or straightened the basis would miss the expected
    // corners.
    const FinaleBasis b{{{1, 0, 0}, {0, 2, 0}, {0, 1, 1}}};
    const FxPrim p = vuduza_finale_quad(k, {2, 3, 0.5f}, b, {10, 20, 30}, 0x11223344u);
    // Corner 0: 10 + 1*2*B0 + 2*3*B1 + 3*0.5*B2 = (12, 20 + 12 + 1.5, 30 + 1.5).
    const std::array<QuadV, 4> expected{{{12, 33.5f, 31.5f}, {8, 20.25f, 30.25f}, {10, 8.5f, 30.5f}, {18, 25.5f, 29.5f}}};
    // Exact equality holds because these inputs and sums are exact in binary. Corner 3 works out
    // as 10 + 4*2 = 18, 20 + 1*3*2 - 0.5 = 25.5 and 30 - 0.5 = 29.5.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.corners[i], expected[i]) << i;
        EXPECT_EQ(p.colours[i], 0x11223344u);
    }
    // Going from corner 0 to 1 changes only u, and from 0 to 2 only v, so corner 3 lies opposite
    // corner 0. The edge checks in the later tests rely on this order.
    EXPECT_EQ(p.uv, (std::array<std::array<float, 2>, 4>{{{1, 1}, {0, 1}, {1, 0}, {0, 0}}}));
}

// The alpha is 255 times the share of the window gone by, cut to a whole number. With the window
// 60..200, frame 61 gives 255/140 = 1.8, so 1, and frame 199 gives 139/140 * 255 = 253.2, so 253.
// The first frame is drawn with alpha 0 and the end frame is not drawn, so the window is half
// open.
TEST(VuduzaFinaleGlow, RampsItsAlphaOverTheWindowAndSitsBelowTheTarget) {
    struct Case {
        int64_t scene;
        float factor;
        std::array<int32_t, 6> timing;
        int32_t frame;
        bool drawn;
        int32_t alpha;
        bool offsets_set;
    };
    // The six timings work in pairs: the flash's start and the frame it reaches full size, then
    // the glow's start and end, then the beam's start and end. The first set belongs to scene 4,
    // the seven set to scene 7.
    const std::array<int32_t, 6> first{355, 365, 60, 200, 190, 365}, seven{80, 90, 10, 100, 70, 100};
    const Case cases[] = {
        {4, 1, first, 59, false, 0, false},   {4, 1, first, 60, true, 0, false},
        {4, 1, first, 61, true, 1, true},     {4, 1, first, 130, true, 127, true},
        {4, 1, first, 199, true, 253, true},  {4, 1, first, 200, false, 0, false},
        // Scene 4 scales the ramp with the windows: 120..400 over 280.
        {4, 2, first, 119, false, 0, false},  {4, 2, first, 120, true, 0, false},
        {4, 2, first, 121, true, 0, false},   {4, 2, first, 122, true, 1, true},
        {4, 2, first, 260, true, 127, true},
        // Scene 7 scales the window (20..200) but not the ramp: (60 - 10) / 90.
        {7, 2, seven, 60, true, 141, false},  {7, 1, seven, 55, true, 127, false},
    };
    for (const Case& c : cases) {
        FinaleQuadRig rig;
        rig.stage.level.game.frame_time_factor = Ps2Float::from_host(c.factor);
        rig.fx().timing = c.timing;
        // Later frames find the offsets the window's second frame set.
        const int32_t set_frame = formats::ps2_scale_frames(Ps2Float::from_host(c.factor), c.timing[2] + 1);
        // On the setting frame the offsets start at zero, so the -45 can only come from the tick
        // under test. With factor 2 that frame is 122, twice 61, which is why frame 121 still
        // expects zeros. A later frame is seeded by hand, because the rig jumps straight to it.
        rig.fx().glow_offsets = {};
        if (c.offsets_set && c.frame != set_frame) rig.fx().glow_offsets = {0, 0, -45};
        rig.stage.play(c.scene, c.frame);
        rig.tick();
        const std::string what = std::to_string(c.scene) + " frame " + std::to_string(c.frame);
        const FinaleBatchEntry* e = rig.entry(kVuduzaFinaleGlowAddress);
        ASSERT_EQ(e != nullptr, c.drawn) << what;
        const std::array<float, 3> offsets = c.offsets_set ? std::array<float, 3>{0, 0, -45} : std::array<float, 3>{};
        EXPECT_EQ(rig.fx().glow_offsets, offsets) << what;
        // Outside the window only the missing entry and the offsets are checked; the alpha is left
        // unread because the case gives no meaningful value for it.
        if (!c.drawn) continue;
        EXPECT_EQ(rig.fx().glow_alpha, c.alpha) << what;
        ASSERT_EQ(e->batches.size(), 1u);
        const FxPrimBatch& b = e->batches[0];
        EXPECT_EQ(b.texture, 11u);
        EXPECT_EQ(b.flag_a, 1);
        EXPECT_EQ(b.flag_b, 0);
        ASSERT_EQ(b.prims.size(), 2u);
        // The alpha sits in the top byte and the lower 24 bits hold a fixed colour, so the ramp
        // changes only the top byte. The smaller quad is white and the larger one tinted, and both
        // share the same alpha.
        const uint32_t a = static_cast<uint32_t>(c.alpha) << 24;
        EXPECT_EQ(b.prims[0].colours[0], a | 0xffffffu) << what;
        EXPECT_EQ(b.prims[1].colours[3], a | 0x1050ffu) << what;
        // The target stands at (50, 60, 20), and the offset of -45 takes the glow down to z = -25.
        // Until the offsets are set, and in both scene 7 cases, it sits on the target itself.
        const QuadV q = c.offsets_set ? QuadV{50, 60, -25} : QuadV{50, 60, 20};
        for (size_t i = 0; i < 2; ++i) {
            const float half = i == 0 ? 4.0f : 7.0f;
            const FxPrim& p = b.prims[i];
            const QuadV centre = qcentre(p);
            for (size_t l = 0; l < 3; ++l) EXPECT_NEAR(centre[l], q[l], 1e-4f) << what;
            // A square of side 2 h facing the camera, corner 0 above corner 1.
            const QuadV view = qsub(q, kFinaleCamera);
            // Corners 0 and 1 span the height, 0 and 2 the width. Both edges must be perpendicular
            // to the line from the camera to the quad, which is what makes it face the camera; the
            // level side and the rising up edge then rule out a rolled or upside-down quad.
            const QuadV up = qsub(p.corners[0], p.corners[1]), side = qsub(p.corners[2], p.corners[0]);
            EXPECT_NEAR(qlen(up), 2 * half, 1e-3f) << what;
            EXPECT_NEAR(qlen(side), 2 * half, 1e-3f) << what;
            EXPECT_NEAR(qdot(up, view), 0.0f, 1e-2f) << what;
            EXPECT_NEAR(qdot(side, view), 0.0f, 1e-2f) << what;
            EXPECT_NEAR(side[2], 0.0f, 1e-5f) << "the side stays level";
            EXPECT_GT(up[2], 0.0f) << what;
        }
        const DeferredCall* r = rig.request(kGlowRecord);
        ASSERT_NE(r, nullptr) << what;
        EXPECT_EQ(r->argument, kZideva2TargetRow) << "the drawing pass is told the target";
    }
}

// beam_width drives the length along the beam, not its thickness. The three nested quads share
// that length and differ only across, at 4, 5 and 6 units.
TEST(VuduzaFinaleBeam, StretchesAlongTheTargetsDownAxisAndTurnsToTheCamera) {
    struct Case {
        int32_t frame;
        bool drawn;
        float width;
    };
    // The value is 0.25 plus 200 times the share of the 190..365 window gone by. Frame 190 gives
    // exactly 0.25, so the beam is never of zero length while drawn. The last drawn frame, 364,
    // gives 174/175 * 200 + 0.25 = 199.1.
    const Case cases[] = {{189, false, 0}, {190, true, 0.25f}, {365, false, 0}, {364, true, 174.0f / 175.0f * 200.0f + 0.25f}};
    for (const Case& c : cases) {
        FinaleQuadRig rig;
        // The beam hangs from the same offset as the glow. It is seeded here because the rig never
        // plays the glow frame that would have set it, and it puts the beam's centre at z = -25.
        rig.fx().glow_offsets = {0, 0, -45};
        rig.stage.play(4, c.frame);
        rig.tick();
        const FinaleBatchEntry* e = rig.entry(kVuduzaFinaleBeamAddress);
        ASSERT_EQ(e != nullptr, c.drawn) << c.frame;
        if (!c.drawn) continue;
        EXPECT_FLOAT_EQ(rig.fx().beam_width, c.width);
        ASSERT_EQ(e->batches.size(), 1u);
        ASSERT_EQ(e->batches[0].prims.size(), 3u);
        const std::array<float, 3> across{4, 5, 6};
        const std::array<uint32_t, 3> colours{0xffffffffu, 0x7f1050ffu, 0x7f1050ffu};
        const QuadV q{50, 60, -25};
        for (size_t i = 0; i < 3; ++i) {
            const FxPrim& p = e->batches[0].prims[i];
            EXPECT_EQ(p.colours[1], colours[i]);
            const QuadV along = qsub(p.corners[2], p.corners[0]), width = qsub(p.corners[0], p.corners[1]);
            // The length is twice beam_width, since that value is the half extent. The tolerance
            // grows with it: at frame 364 the quad is about 398 long, and a fixed small bound
            // would fail on float rounding alone.
            EXPECT_NEAR(qlen(along), 2 * c.width, 1e-3f * c.width + 1e-4f) << c.frame;
            EXPECT_LT(along[2], 0.0f) << "along -t2, down";
            EXPECT_NEAR(qlen(width), across[i], 1e-4f);
            EXPECT_NEAR(width[2], 0.0f, 1e-5f) << "across, flat";
            // The beam's direction is fixed by the target, so it can only turn about that axis.
            // The across edge is therefore the one tested against the view vector, unlike the
            // glow, where both edges are.
            EXPECT_NEAR(qdot(width, qsub(q, kFinaleCamera)), 0.0f, 1e-2f) << "turned to the camera";
            const QuadV centre = qcentre(p);
            for (size_t l = 0; l < 3; ++l) EXPECT_NEAR(centre[l], q[l], 1e-3f);
        }
        ASSERT_NE(rig.request(kBeamRecord), nullptr);
        EXPECT_EQ(rig.request(kBeamRecord)->argument, kZideva2TargetRow);
    }
}

TEST(VuduzaFinaleGlowAndBeam, WithoutATargetOnlyTheRampsMove) {
    struct Case {
        uint64_t present;
        uint64_t row;
    };
    // There are two ways to have no target: the flag is clear, or the flag is set but row 1000
    // leads to no target. The second shows that the flag alone is not enough to draw.
    for (const Case& c : {Case{0, 0}, Case{1, 1000}}) {
        FinaleQuadRig rig(false);
        rig.fx().target_present = c.present;
        rig.fx().target_row = c.row;
        // Frame 195 lies in both the glow window (60..200) and the beam window (190..365), so the
        // missing batches can only be due to the target.
        rig.stage.play(4, 195);
        rig.tick();
        EXPECT_EQ(rig.entry(kVuduzaFinaleGlowAddress), nullptr);
        EXPECT_EQ(rig.entry(kVuduzaFinaleBeamAddress), nullptr);
        // The ramps are stepped before or apart from the target check: 135/140 * 255 = 245.9 is
        // cut to 245, and the beam reaches 5/175 * 200 + 0.25 = 5.96. A target found in mid-window
        // thus meets ramps that are already in step.
        EXPECT_EQ(rig.fx().glow_alpha, 245);  // 135 / 140 x 255
        EXPECT_FLOAT_EQ(rig.fx().beam_width, 5.0f / 175.0f * 200.0f + 0.25f);
        EXPECT_EQ(rig.request(kGlowRecord), nullptr);
    }
}

// The flash starts at 0.1 and is 0.1 + 1.9/10 = 0.29 one frame later. A straight line through
// these two would reach only 2.0 at frame 365, so the 10 expected there is a separate step. In
// scene 4 the flash ends before frame 380; in scene 7 it is still held at 379.
TEST(VuduzaFinaleFlash, GrowsInFrontOfTheCameraThenHoldsAtTen) {
    struct Case {
        int64_t scene;
        std::array<int32_t, 6> timing;
        int32_t frame;
        bool drawn;
        float size;
        QuadV centre;
    };
    const std::array<int32_t, 6> first{355, 365, 60, 200, 190, 365}, seven{80, 90, 10, 100, 70, 100};
    // The two scenes differ in the sign of the upward weight: scene 4 lifts the centre by 0.15 and
    // scene 7 lowers it by 0.15. Both put it one unit in front of the camera.
    const Case cases[] = {
        {4, first, 354, false, 0, {}},
        {4, first, 355, true, 0.1f, {0, -20, 10}},  // the weights are not set yet: on the camera
        {4, first, 356, true, 0.1f / 1.0f + 1.9f / 10.0f, {0, -19, 10.15f}},
        {4, first, 365, true, 10.0f, {0, -19, 10.15f}},
        {4, first, 379, true, 10.0f, {0, -19, 10.15f}},
        {4, first, 380, false, 0, {}},
        {7, seven, 81, true, 1.9f / 10.0f + 0.1f, {0, -19, 9.85f}},
        {7, seven, 379, true, 10.0f, {0, -19, 9.85f}},
    };
    for (const Case& c : cases) {
        FinaleQuadRig rig;
        rig.fx().timing = c.timing;
        // Frames before this one set the weights as the window opened.
        if (c.frame > c.timing[0] + 1) {
            // Frames 356 and 81 set the weights themselves and need no earlier tick. For frame 380
            // this tick also draws a flash, so the missing entry afterwards shows that the batch
            // lists do not carry over from frame to frame.
            rig.stage.play(c.scene, c.timing[0] + 1);
            rig.tick();
        }
        rig.stage.play(c.scene, c.frame);
        rig.tick();
        const FinaleBatchEntry* e = rig.entry(kVuduzaFinaleFlashAddress);
        ASSERT_EQ(e != nullptr, c.drawn) << c.scene << " " << c.frame;
        if (!c.drawn) continue;
        EXPECT_NEAR(rig.fx().flash_size, c.size, 1e-6f) << c.frame;
        ASSERT_EQ(e->batches.size(), 1u);
        ASSERT_EQ(e->batches[0].prims.size(), 3u);
        // These are half sides as multiples of flash_size. At frame 356 the middle quad's side is
        // 2 * 0.75 * 0.29 = 0.435. The largest quad comes first and is half transparent; the two
        // smaller ones are opaque.
        const std::array<float, 3> halves{1.0f, 0.75f, 0.5f};
        const std::array<uint32_t, 3> colours{0x7f7f7f7fu, 0xffffffffu, 0xffffffffu};
        for (size_t i = 0; i < 3; ++i) {
            const FxPrim& p = e->batches[0].prims[i];
            EXPECT_EQ(p.colours[2], colours[i]);
            const QuadV centre = qcentre(p);
            for (size_t l = 0; l < 3; ++l) EXPECT_NEAR(centre[l], c.centre[l], 1e-5f) << c.frame;
            const float side = qlen(qsub(p.corners[0], p.corners[1]));
            // On the camera itself the basis is zero and the quad a point.
            const bool on_camera = c.centre == kFinaleCamera;
            EXPECT_NEAR(side, on_camera ? 0.0f : 2 * halves[i] * c.size, 1e-4f) << c.frame << " " << i;
        }
        const DeferredCall* r = rig.request(kFlashRecord);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->argument, kZideva2FirstActorRow) << "actor 0's moby";
    }
    // No actors: the unit's own row.
    FinaleQuadRig rig;
    // The last argument is the number of actors. With none there is no actor 0 to hand to the
    // drawing pass, so the request falls back to the unit's row instead of indexing an empty list.
    rig.stage.play(4, 360, 0);
    rig.tick();
    ASSERT_NE(rig.request(kFlashRecord), nullptr);
    EXPECT_EQ(rig.request(kFlashRecord)->argument, kZideva2FinaleRow);
}

TEST(VuduzaFinaleQueue, StoresTheBatchesWithARequestWhileTheQueueHasRoom) {
    struct Case {
        uint32_t address;
        size_t queued_before;
        bool stored;
        bool requested;
    };
    // The request limit is 64 calls. With 63 queued there is room for one more; with 64 the
    // batches are still stored but no request is made. An address that belongs to no hook record
    // leaves both lists untouched.
    const Case cases[] = {{kVuduzaFinaleGlowAddress, 0, true, true},
                          {kVuduzaFinaleFlashAddress, 63, true, true},
                          {kVuduzaFinaleBeamAddress, 64, true, false},
                          {0x123456, 0, false, false},
                          {kVuduzaFinaleSeatAddress, 0, true, true}};
    for (const Case& c : cases) {
        GameState game = game_state_new();
        game.deferred.calls.assign(c.queued_before, DeferredCall{});
        // Here 7 is the unit's own row and 9 the other row; the flag between them picks which one
        // the request carries. The check below expects 9 because the flag is true.
        vuduza_finale_queue_batches(game, 7, true, 9, c.address, {FxPrimBatch{{FxPrim{}}, 3, 1, 0}});
        EXPECT_EQ(game.finale_effects.batch_lists.size(), c.stored ? 1u : 0u) << std::hex << c.address;
        ASSERT_EQ(game.deferred.calls.size(), c.queued_before + (c.requested ? 1 : 0));
        if (!c.requested) continue;
        const DeferredCall& r = game.deferred.calls.back();
        EXPECT_EQ(r.kind, deferred_kind::kBatches);
        EXPECT_EQ(r.argument, 9u);
        // The request holds a record index, not the address, so the lookup for level 18 must give
        // the same number back. This keeps the queue side and the registry in agreement.
        EXPECT_EQ(unit_record_at(18, c.address), std::optional<uint16_t>(r.value));
    }
    GameState game = game_state_new();
    // An empty batch list still makes a request. The next line depends on that, since back() on an
    // empty queue would be undefined.
    vuduza_finale_queue_batches(game, 7, false, 9, kVuduzaFinaleGlowAddress, {});
    EXPECT_EQ(game.deferred.calls.back().argument, 7u) << "the own row without the flag";
}

TEST(VuduzaFinaleBatchesHook, HandsBackEveryBatchOfTheAddressInOrder) {
    FinaleQuadRig rig;
    const auto batch = [](uint64_t texture) { return FxPrimBatch{{FxPrim{}}, texture, 1, 0}; };
    // The glow address appears twice with the beam between, so the hook must join separate entries
    // and keep their order. The morph beam's entry exists but has no batches, and the flash has no
    // entry; both must read as empty.
    rig.fx().batch_lists = {{kVuduzaFinaleGlowAddress, {batch(1), batch(2)}},
                            {kVuduzaFinaleBeamAddress, {batch(3)}},
                            {kVuduzaFinaleGlowAddress, {batch(4)}},
                            {kVuduzaFinaleMorphBeamAddress, {}}};
    const GameState& g = rig.stage.level.game;
    EXPECT_EQ(vuduza_finale_batches_hook(g, kVuduzaFinaleGlowAddress),
              (std::vector<FxPrimBatch>{batch(1), batch(2), batch(4)}));
    EXPECT_EQ(vuduza_finale_batches_hook(g, kVuduzaFinaleBeamAddress), std::vector<FxPrimBatch>{batch(3)});
    EXPECT_TRUE(vuduza_finale_batches_hook(g, kVuduzaFinaleMorphBeamAddress).empty());
    EXPECT_TRUE(vuduza_finale_batches_hook(g, kVuduzaFinaleFlashAddress).empty());
    // Through the dispatcher, by registry index.
    const MobyArray& t = rig.stage.level.table;
    // The glow batches have already been read once above. Getting them again shows that reading
    // does not use them up, which the const game state also requires.
    EXPECT_EQ(unit_fx_hooks_b(t, g, kGlowRecord, 3), (std::vector<FxPrimBatch>{batch(1), batch(2), batch(4)}));
    EXPECT_EQ(unit_fx_hooks_b(t, g, kBeamRecord, 3), std::vector<FxPrimBatch>{batch(3)});
    EXPECT_TRUE(unit_fx_hooks_b(t, g, kFlashRecord, 3).empty());
    EXPECT_TRUE(unit_fx_hooks_b(t, g, kMorphRecord, 3).empty());
}

// A quad joins the last batch only if the textures match; otherwise it opens a new one. Merging
// the two 5s in 5, 7, 5 would save a batch but draw the third quad before the second.
TEST(VuduzaFinaleMorphBeam, BatchesAgainstTheLastBatchOnly) {
    struct Case {
        std::vector<uint64_t> textures;
        std::vector<std::pair<uint64_t, size_t>> batches;  // texture, quads
    };
    const Case cases[] = {
        {{5, 7, 5}, {{5, 1}, {7, 1}, {5, 1}}},
        {{5, 5, 7}, {{5, 2}, {7, 1}}},
        {{13, 13, 13}, {{13, 3}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<FxKeyedQuad> quads;
        for (size_t i = 0; i < c.textures.size(); ++i) {
            FxKeyedQuad q;
            // The colour serves as a serial number, so the counter running across the batches
            // below can tell a reordered or dropped quad.
            q.prim.colours[0] = static_cast<uint32_t>(i);
            q.texture = c.textures[i];
            quads.push_back(q);
        }
        const std::vector<FxPrimBatch> out = vuduza_finale_ring_batches(quads);
        ASSERT_EQ(out.size(), c.batches.size());
        uint32_t next = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].texture, c.batches[i].first);
            ASSERT_EQ(out[i].prims.size(), c.batches[i].second);
            EXPECT_EQ(out[i].flag_a, 1);
            EXPECT_EQ(out[i].flag_b, 0);
            for (const FxPrim& p : out[i].prims) EXPECT_EQ(p.colours[0], next++) << "in order";
        }
    }
}

// Both ends of the frame range are included: 446 and 501 draw, 445 and 502 do not. Frame 470 with
// four actors lies well inside the range, so only the missing fifth actor can stop it.
TEST(VuduzaFinaleMorphBeam, RunsInSceneOneFrames446To501WithAFifthActor) {
    struct Case {
        int32_t frame;
        size_t actors;
        bool beam;
    };
    const Case cases[] = {{445, 5, false}, {446, 5, true}, {501, 5, true}, {502, 5, false}, {470, 4, false}};
    for (const Case& c : cases) {
        FinaleQuadRig rig;
        rig.stage.play(1, c.frame, c.actors, true);
        rig.tick();
        EXPECT_EQ(rig.entry(kVuduzaFinaleMorphBeamAddress) != nullptr, c.beam) << c.frame << " " << c.actors;
        EXPECT_EQ(rig.beam.steps.size(), c.beam ? 1u : 0u);
        // Both actor counts used here are above 3, so the seat glow is expected even in the cases
        // where the beam is off.
        EXPECT_EQ(rig.fx().glow_list.size(), c.actors > 3 ? 2u : 0u) << "the seat glow of actor 3 as well";
        if (!c.beam) continue;
        ASSERT_NE(rig.request(kMorphRecord), nullptr);
        // Unlike the glow and the beam at the target, this request carries the unit's own row.
        EXPECT_EQ(rig.request(kMorphRecord)->argument, kZideva2FinaleRow);
    }
}

// Runs the beam function directly on two frames and looks at what it hands to the recording steps.
// The fake returns one spark request per step, so a growing particle count proves that the
// returned requests are carried out and not just collected.
TEST(VuduzaFinaleMorphBeam, TheStepsRunOnTheFinalesBeamRecord) {
    Zideva2FinaleStage stage;
    test::RecordingMorphBeamSteps beam;
    beam.requests = {EffectRequest{SparkRequest{}}};
    // List 3 empty (the actor's position), list 10 posed.
    const SceneActor a = test::scene_test_actor(99, 8, {3, 4, 5}, 11, 3);
    const std::array<float, 4> end = scene_joint_position(a, 10);
    // The expected direction is the unit vector from the actor's own point to joint list 10. The
    // assertion after it makes sure the two points are apart, since a zero length would turn these
    // values into NaN.
    const QuadV dir = [&] {
        const QuadV v{end[0] - 3, end[1] - 4, end[2] - 5};
        const float l = qlen(v);
        return QuadV{v[0] / l, v[1] / l, v[2] / l};
    }();
    ASSERT_GT(qlen(QuadV{end[0] - 3, end[1] - 4, end[2] - 5}), 0.1f);
    ASSERT_EQ(stage.level.game.finale_effects.beam.ended, 1) << "fresh at level start";
    // The ended flag starts at 1, so the first pass lays the beam out and clears the flag, and the
    // second only steps it. That is why one restart but two steps are expected, and why the beam's
    // frame ends at 41.
    for (uint64_t tick = 0; tick < 2; ++tick) {
        stage.frame = 40 + tick;
        ServicesContext ctx = stage.context();
        const uint64_t created = stage.level.particles->created_count;
        vuduza_finale_morph_beam(ctx, kZideva2FinaleRow, a, beam);
        EXPECT_GT(stage.level.particles->created_count, created) << "the step's request ran";
    }
    const MorphBeam& b = stage.level.game.finale_effects.beam;
    ASSERT_EQ(beam.restarts.size(), 1u) << "laid out once, while fresh";
    EXPECT_EQ(beam.restarts[0].first, (QuadV{3, 4, 5}));
    EXPECT_EQ(b.ended, 0);
    EXPECT_EQ(b.active, 1u);
    EXPECT_EQ(b.frame, 41u);
    ASSERT_EQ(beam.steps.size(), 2u);
    const auto& s = beam.steps[1];
    EXPECT_EQ(s.origin, (QuadV{3, 4, 5}));
    for (size_t l = 0; l < 3; ++l) EXPECT_NEAR(s.row1[l], dir[l], 1e-6f);
    // Yaw is measured in the x-y plane and pitch against the horizontal length, so a beam pointing
    // straight up would still have a defined pitch.
    EXPECT_NEAR(s.yaw, host::atan2_f32(dir[1], dir[0]), 1e-6f);
    EXPECT_NEAR(s.pitch, host::atan2_f32(dir[2], host::sqrt_f32(dir[0] * dir[0] + dir[1] * dir[1])), 1e-6f);
    EXPECT_EQ(s.length, 24.0f) << "nothing in the way";
    EXPECT_EQ(s.target.present, 0u);
    EXPECT_EQ(s.gravity, (QuadV{0, 0, -1}));
    const MobyRecord& me = stage.m();
    // Elements 4 to 6 of the unit's matrix receive the step's row1 unchanged, so the comparison
    // can be exact.
    for (size_t l = 0; l < 3; ++l) EXPECT_EQ(me.matrix[4 + l].to_host(), s.row1[l]) << "the unit faces the beam";
    // Coincident joints: no direction, both angles 0.
    const SceneActor still = test::scene_test_actor(99, 8, {3, 4, 5});
    ServicesContext ctx = stage.context();
    vuduza_finale_morph_beam(ctx, kZideva2FinaleRow, still, beam);
    // Dividing by the zero length would give NaN, which equals nothing and would fail here. The
    // step must still be made, with zeros in place of a direction.
    EXPECT_EQ(beam.steps.back().row1, (QuadV{0, 0, 0}));
    EXPECT_EQ(beam.steps.back().yaw, 0.0f);
    EXPECT_EQ(beam.steps.back().pitch, 0.0f);
}

// ---- Headless ---------------------------------------------------------------------------

// Scenes 4 and 7 with a scripted frame counter: scene 4 from frame 0 (the
// unit's first run) to 880, the target found on frame 1, then scene 7 from
// frame 1 to 319; the actors drift along x, the camera stays.
struct FinaleScenesRun {
    Zideva2FinaleStage stage;
    test::RecordingMorphBeamSteps beam;
    void tick(uint64_t t) {
        // Ticks 0 to 880 are scene 4, so tick 881 is frame 1 of scene 7 and the last tick, 1199,
        // is its frame 319.
        const bool four = t <= 880;
        const int32_t frame = static_cast<int32_t>(four ? t : t - 880);
        stage.play(four ? 4 : 7, frame, 8, true, 0.01f * static_cast<float>(t));
        ServicesContext ctx = stage.context();
        vuduza_finale_fx_frame(ctx, kZideva2FinaleRow, beam);
        ++stage.frame;
    }
};

// Feeds the state to the digest in a fixed order. Adding, dropping or reordering a field changes
// the pinned numbers even if the unit behaves the same. The number of batch lists goes in before
// their contents, and the seed shows a changed number of random draws that no other field reveals.
void finale_scenes_digest(Digest& d, const std::unique_ptr<FinaleScenesRun>& r) {
    const test::MobyRunLevel& l = r->stage.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.class_id, m.position, m.matrix, m.pvars);
    const FinaleEffects& fx = l.game.finale_effects;
    d.add(fx.target_present, fx.target_row, fx.timing, fx.flash_size, fx.glow_alpha, fx.beam_width,
          fx.flash_weights, fx.glow_offsets, fx.glow_list, static_cast<uint64_t>(fx.batch_lists.size()));
    for (const FinaleBatchEntry& e : fx.batch_lists) d.add(e.address, e.batches);
    for (const DeferredCall& c : l.game.deferred.calls) d.add(c.kind, c.value, c.argument);
    for (const auto& [type, count] : l.game.particle_types.counts) d.add(type, count);
    d.add(l.seed);
}

const test::GoldenDigests kFinaleScenesGoldens[] = {
    {"VuduzaFinaleScenes", 1200, 0xcd76dc0af5f76f46,
     {0x269a8d77e440ed44, 0x62bc927707a171a8, 0x787b03435d0ce053, 0x5a6848169f63c13c, 0x39689016cb3dc6dc,
      0xf7060400c0ebe7f3, 0x7eb0b0c1c034f958, 0x0c6819950fe79207, 0x0c6819950fe79207, 0x4d5708b363786b1b,
      0x2c92e923ef663d09, 0x5589f81fa3d1cb24, 0x76981fd09f146e81, 0x04d86bb46daae17c, 0x6fcde0bed65e0528,
      0xc4d3a531c7c5d091, 0xc22241dfcc84a2a6, 0xa87959c57357b111, 0xa87959c57357b111, 0xa87959c57357b111,
      0xa87959c57357b111}},
};

TEST(VuduzaFinaleHeadless, ScenesFourAndSevenRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FinaleScenesRun>(); };
    const auto tick = [](std::unique_ptr<FinaleScenesRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, finale_scenes_digest, 1200);
    // A second run from a fresh build must match the first tick for tick, so state left over
    // between runs shows up here rather than as a puzzling golden mismatch. The count of distinct
    // digests then guards against a run that pins a scene standing still.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, finale_scenes_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kFinaleScenesGoldens, "VuduzaFinaleScenes", digests));
    EXPECT_GT(test::distinct_digests(digests), 600u);
    // What the run went through: the glow, beam and flash of both scenes.
    const auto run = build();
    std::array<uint64_t, 2> glows{}, beams{}, flashes{};
    for (uint64_t t = 0; t < 1200; ++t) {
        run->tick(t);
        const size_t s = t <= 880 ? 0 : 1;
        for (const FinaleBatchEntry& e : run->stage.level.game.finale_effects.batch_lists) {
            glows[s] += e.address == kVuduzaFinaleGlowAddress;
            beams[s] += e.address == kVuduzaFinaleBeamAddress;
            flashes[s] += e.address == kVuduzaFinaleFlashAddress;
        }
    }
    // The counts follow from the windows. Scene 4 draws the glow on frames 60 to 199, 140 in all,
    // and scene 7 on 10 to 99, which is 90. One entry per frame also means the lists are rebuilt
    // each tick; lists that piled up would give far larger sums.
    EXPECT_EQ(glows, (std::array<uint64_t, 2>{140, 90}));
    // The beam is drawn on frames 190 to 364 in scene 4, giving 175, and on 70 to 99 in scene 7,
    // giving 30.
    EXPECT_EQ(beams, (std::array<uint64_t, 2>{175, 30}));
    // Scene 4 shows the flash on frames 355 to 379, giving 25. In scene 7 it runs from 80 to the
    // last frame played, 319, so the 240 depends on the length of this run.
    EXPECT_EQ(flashes, (std::array<uint64_t, 2>{25, 240}));
}

}  // namespace
}  // namespace qz::game
