// The level-16 conveyor: the short block, the start with and without a
// belt cuboid, the speed easing toward the direction's target, the pieces'
// push records written only when the speed changes, the reversal at the end
// cuboids, the frame word and the two draw calls, the texture phase, the
// loop's voice kept at the nearest piece (and replaced when it ends or
// plays for another class); the belt's quads (the first axis's length, the
// top face, the faded ends, the glow's pulse, the scrolling layer, and no
// belt for an axis that is not finite, zero or too long); and a headless
// run of a reversal, pinned.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/conveyor.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace vct2_h = creature_host;
namespace vcp = vazida_conveyor_pvar;

constexpr uint64_t kVcvBelt = 1;
constexpr std::array<uint64_t, 2> kVcvPieces{2, 3};
constexpr uint64_t kVcvShortPiece = 4;  // 95 bytes: no push record
constexpr uint64_t kVcvOther = 5;       // in the group, of another class
constexpr uint8_t kVcvGroup = 5;
constexpr int32_t kVcvBeltCuboid = 5, kVcvForwardEnd = 6, kVcvBackwardEnd = 7;
constexpr float kVcvTop = 0.06666667f, kVcvEase = 0.0033333339f;

// A cuboid with the local-to-world rows (hx, 0, 0), (0, hy, 0), (0, 0, hz)
// around the centre and the inverse rows to match.
formats::ShapeRecord vcv_box(float cx, float cy, float cz, float hx, float hy, float hz) {
    formats::ShapeRecord r{};
    const auto put = [&](size_t at, float v) { test::put_shape_float(r, at, v); };
    put(0, hx);
    put(20, hy);
    put(40, hz);
    put(48, cx);
    put(52, cy);
    put(56, cz);
    put(60, 1.0f);
    put(64, 1.0f / hx);
    put(84, 1.0f / hy);
    put(104, 1.0f / hz);
    return r;
}

// A belt 20 long (x 100..120), 4 wide, its top face at z 8.5, over cuboid
// 5; the forward end cuboid (6) around (118, 110, 8), the backward end (7)
// around (102, 110, 8), each of half-size 2. The belt moby faces along its
// first row (0, 3, 4) with the fourth lane 0.25; two pieces and a short
// one share its group with a moby of another class.
struct VcvRig : test::UnitArena {
    test::RecordingSound sound;
    VcvRig() : UnitArena(8) {
        game().current_level = 16;
        auto shapes = std::make_shared<formats::LevelShapes>(*game().shared_level_record->shapes);
        shapes->cuboids.push_back(vcv_box(110, 110, 8, 10, 2, 0.5f));
        shapes->cuboids.push_back(test::cuboid_at(118, 110, 8));
        shapes->cuboids.push_back(test::cuboid_at(102, 110, 8));
        install(shapes);
        piece(kVcvBelt, 110, 110, vcp::kBlock + 4);
        MobyRecord& b = moby(kVcvBelt);
        b.matrix[0] = vct2_h::w(0.0f);
        b.matrix[1] = vct2_h::w(3.0f);
        b.matrix[2] = vct2_h::w(4.0f);
        b.matrix[3] = vct2_h::w(0.25f);
        set(kVcvBelt, vcp::kBelt, kVcvBeltCuboid);
        set(kVcvBelt, vcp::kForwardEnd, kVcvForwardEnd);
        set(kVcvBelt, vcp::kBackwardEnd, kVcvBackwardEnd);
        set(kVcvBelt, vcp::kOptions, 0x11);
        piece(kVcvPieces[0], 104, 110, 96);
        piece(kVcvPieces[1], 116, 110, 96);
        piece(kVcvShortPiece, 110, 111, 95);
        piece(kVcvOther, 110, 109, 96);
        moby(kVcvOther).class_id = 903;
        moby(kVcvPieces[1]).rotation = vct2_h::point(0.1f, 0.2f, 0.3f);
        group(kVcvGroup, {kVcvBelt, kVcvPieces[0], kVcvPieces[1], kVcvShortPiece, kVcvOther});
        hero_at(110, 140);
    }
    void install(std::shared_ptr<formats::LevelShapes> shapes) {
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        record->shapes = shapes;
        game().shared_level_record = record;
    }
    void piece(uint64_t row, float x, float y, uint64_t size) {
        MobyRecord& m = moby(row);
        m.class_id = kVazidaConveyorClass;
        m.state = 0;
        m.always_active = 1;
        m.pvars.assign(size, 0);
        place(row, x, y, 8);
        for (size_t k = 0; k < 16; ++k) m.matrix[k] = vct2_h::w(k % 5 == 0 ? 1.0f : 0.0f);
    }
    void set(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v)); }
    int32_t i(uint64_t at) { return vct2_h::pvar_i32(ctx.table, kVcvBelt, at); }
    float fv(uint64_t at) { return vct2_h::pvar_f32(ctx.table, kVcvBelt, at); }
    void with_sound() { ctx.sound = &sound; }
    void tick() {
        ++ctx.frame;
        game().deferred.calls.clear();
        vazida_conveyor_update(ctx, kVcvBelt);
    }
    std::vector<uint8_t> push_of(uint64_t row) {
        const std::vector<uint8_t>& p = moby(row).pvars;
        return {p.begin() + vcp::kPush, p.begin() + vcp::kPush + 32};
    }
};

float vcv_word(const std::vector<uint8_t>& b, size_t at) {
    uint32_t w = 0;
    std::memcpy(&w, b.data() + at, 4);
    return std::bit_cast<float>(w);
}

TEST(VazidaConveyor, AShortBlockDoesNothing) {
    VcvRig r;
    r.moby(kVcvBelt).pvars.assign(vcp::kBlock - 1, 0);
    for (uint8_t s : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
        r.moby(kVcvBelt).state = s;
        r.tick();
        EXPECT_EQ(r.moby(kVcvBelt).state, s);
        EXPECT_TRUE(r.game().deferred.calls.empty());
        EXPECT_EQ(r.moby(kVcvBelt).pvars, std::vector<uint8_t>(vcp::kBlock - 1, 0));
    }
}

TEST(VazidaConveyor, StartsBackwardOrStaysHiddenWithoutABeltCuboid) {
    VcvRig r;
    r.ctx.sound = nullptr;
    r.tick();
    const MobyRecord& m = r.moby(kVcvBelt);
    EXPECT_EQ(m.state, 2);
    EXPECT_EQ(r.i(vcp::kOptions), 0x15) << "bit 4 added to what was there";
    EXPECT_EQ(m.always_active, 0);
    EXPECT_EQ(m.flags & moby_flag::kSimple, moby_flag::kSimple);
    EXPECT_EQ(m.flags & moby_flag::kNoUpdate, 0);
    EXPECT_EQ(r.fv(vcp::kSpeed), -kVcvEase) << "it runs on its first tick";
    EXPECT_EQ(r.i(vcp::kVoice), -1) << "no sound provider";

    VcvRig bare;
    bare.set(kVcvBelt, vcp::kBelt, -1);
    bare.set(kVcvBelt, vcp::kVoice, 7);
    for (int k = 0; k < 3; ++k) bare.tick();
    const MobyRecord& b = bare.moby(kVcvBelt);
    EXPECT_EQ(b.state, 0);
    EXPECT_EQ(b.flags & (moby_flag::kSimple | moby_flag::kNoUpdate), moby_flag::kSimple | moby_flag::kNoUpdate);
    EXPECT_EQ(bare.i(vcp::kVoice), -1);
    EXPECT_EQ(bare.fv(vcp::kSpeed), 0.0f);
    EXPECT_TRUE(bare.game().deferred.calls.empty());
    EXPECT_TRUE(bare.game().moby_events.empty()) << "no belt sound at rest";
    EXPECT_EQ(bare.push_of(kVcvPieces[0]), std::vector<uint8_t>(32, 0));
}

TEST(VazidaConveyor, TheSpeedEasesTowardTheDirectionsTarget) {
    struct Case {
        uint8_t state;
        float from, to;
    };
    const Case cases[] = {
        {2, 0.0f, -kVcvEase},
        {1, 0.0f, kVcvEase},
        {1, -kVcvTop, -kVcvTop + kVcvEase},
        {1, 0.065f, kVcvTop},                // within a step: snaps
        {1, kVcvTop - kVcvEase, kVcvTop},    // exactly a step short
        {2, -kVcvTop, -kVcvTop},             // there
        {2, kVcvTop, kVcvTop - kVcvEase},
        {1, 0.5f, 0.5f - kVcvEase},          // far above the target
    };
    for (const Case& c : cases) {
        VcvRig r;
        r.tick();
        r.moby(kVcvBelt).state = c.state;
        vct2_h::set_pvar_f32(r.ctx.table, kVcvBelt, vcp::kSpeed, c.from);
        r.tick();
        EXPECT_FLOAT_EQ(r.fv(vcp::kSpeed), c.to) << int(c.state) << " from " << c.from;
    }
    // From full speed backward to full speed forward: 40 ticks.
    VcvRig r;
    r.tick();
    r.moby(kVcvBelt).state = 1;
    vct2_h::set_pvar_f32(r.ctx.table, kVcvBelt, vcp::kSpeed, -kVcvTop);
    int ticks = 0;
    while (r.fv(vcp::kSpeed) != kVcvTop && ticks < 100) {
        r.tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 40);
}

TEST(VazidaConveyor, PiecesTakeANewPushOnlyWhenTheSpeedChanges) {
    VcvRig r;
    r.tick();
    const float speed = r.fv(vcp::kSpeed);
    for (uint64_t p : kVcvPieces) {
        const std::vector<uint8_t> rec = r.push_of(p);
        EXPECT_EQ(vcv_word(rec, 0), 0.0f) << p << ": no turn";
        EXPECT_EQ(vcv_word(rec, 4), 0.0f) << p;
        EXPECT_EQ(vcv_word(rec, 8), 0.0f) << p;
        // The belt's first row (0, 3, 4) cut to the speed's length (signed).
        EXPECT_EQ(vcv_word(rec, 16), 0.0f) << p;
        EXPECT_FLOAT_EQ(vcv_word(rec, 20), 0.6f * speed) << p;
        EXPECT_FLOAT_EQ(vcv_word(rec, 24), 0.8f * speed) << p;
        EXPECT_EQ(vcv_word(rec, 28), 0.25f) << p << ": the row's fourth lane";
    }
    EXPECT_FLOAT_EQ(vcv_word(r.push_of(kVcvBelt), 24), 0.8f * speed) << "the belt is a piece of its group";
    EXPECT_EQ(r.moby(kVcvShortPiece).pvars, std::vector<uint8_t>(95, 0));
    EXPECT_EQ(r.push_of(kVcvOther), std::vector<uint8_t>(32, 0));
    // At full speed nothing is written any more.
    vct2_h::set_pvar_f32(r.ctx.table, kVcvBelt, vcp::kSpeed, -kVcvTop);
    r.moby(kVcvPieces[0]).pvars[vcp::kPush + 20] = 0xAB;
    r.tick();
    EXPECT_EQ(r.moby(kVcvPieces[0]).pvars[vcp::kPush + 20], 0xAB);
    // A change again: written again.
    r.moby(kVcvBelt).state = 1;
    r.tick();
    EXPECT_FLOAT_EQ(vcv_word(r.push_of(kVcvPieces[0]), 20), 0.6f * (-kVcvTop + kVcvEase));
    // A zero first row pushes nothing but keeps its fourth lane.
    for (size_t k = 0; k < 3; ++k) r.moby(kVcvBelt).matrix[k] = vct2_h::w(0.0f);
    r.tick();
    EXPECT_EQ(vcv_word(r.push_of(kVcvPieces[0]), 16), 0.0f);
    EXPECT_EQ(vcv_word(r.push_of(kVcvPieces[0]), 20), 0.0f);
    EXPECT_EQ(vcv_word(r.push_of(kVcvPieces[0]), 24), 0.0f);
    EXPECT_EQ(vcv_word(r.push_of(kVcvPieces[0]), 28), 0.25f);
}

TEST(VazidaConveyor, TheHeroReversesItAtTheEndOfItsDirection) {
    struct Case {
        const char* what;
        uint8_t state;
        float hero_x;
        uint8_t after;
    };
    const Case cases[] = {
        {"backward, at the backward end", 2, 102, 1},
        {"backward, at the forward end", 2, 118, 2},
        {"forward, at the forward end", 1, 118, 2},
        {"forward, at the backward end", 1, 102, 1},
        {"forward, in the middle", 1, 110, 1},
    };
    for (const Case& c : cases) {
        VcvRig r;
        r.tick();
        r.moby(kVcvBelt).state = c.state;
        r.hero_at(c.hero_x, 110, 8);
        r.tick();
        EXPECT_EQ(r.moby(kVcvBelt).state, c.after) << c.what;
    }
    // No end cuboid (-1): no reversal.
    VcvRig r;
    r.tick();
    r.set(kVcvBelt, vcp::kBackwardEnd, -1);
    r.hero_at(102, 110, 8);
    r.tick();
    EXPECT_EQ(r.moby(kVcvBelt).state, 2);
}

TEST(VazidaConveyor, StampsTheFrameAndAsksForBothPassesOfItsBelt) {
    VcvRig r;
    r.ctx.frame = 0x100000004ull;
    r.tick();
    EXPECT_EQ(r.game().console_globals.at(kVazidaConveyorFrameWord), 5u) << "the low 32 bits";
    ASSERT_EQ(r.game().deferred.calls.size(), 2u);
    EXPECT_EQ(r.game().deferred.calls[0], (DeferredCall{9, 0, 122, 0, kVcvBelt}));
    EXPECT_EQ(r.game().deferred.calls[1], (DeferredCall{9, 0, 123, 0, kVcvBelt}));
    for (size_t queued : {size_t{63}, size_t{64}}) {
        VcvRig q;
        q.tick();
        ++q.ctx.frame;
        q.game().deferred.calls.assign(queued, DeferredCall{});
        vazida_conveyor_update(q.ctx, kVcvBelt);
        EXPECT_EQ(q.game().deferred.calls.size(), 64u) << queued << " waiting";
        if (queued == 63) {
            EXPECT_EQ(q.game().deferred.calls.back().value, 122);
        }
    }
}

// At full speed (no change in the tick) the phase moves by the speed,
// brought back into 0..1 once.
TEST(VazidaConveyor, ThePhaseScrollsWithTheSpeedWrappedOnce) {
    struct Case {
        float phase;
        bool forward;
        float after;
    };
    const Case cases[] = {
        {0.5f, true, 0.56666667f},
        {0.99f, true, 0.05666667f},
        {0.96f, true, 0.02666667f},
        {0.01f, false, 0.94333333f},
        {0.5f, false, 0.43333333f},
        {0.06666667f, false, 0.0f},  // 0 itself stays
    };
    for (const Case& c : cases) {
        VcvRig r;
        r.tick();
        r.moby(kVcvBelt).state = c.forward ? 1 : 2;
        vct2_h::set_pvar_f32(r.ctx.table, kVcvBelt, vcp::kSpeed, c.forward ? kVcvTop : -kVcvTop);
        vct2_h::set_pvar_f32(r.ctx.table, kVcvBelt, vcp::kPhase, c.phase);
        r.tick();
        EXPECT_NEAR(r.fv(vcp::kPhase), c.after, 1e-6f) << c.phase << " " << c.forward;
        EXPECT_GE(r.fv(vcp::kPhase), 0.0f);
    }
}

TEST(VazidaConveyor, TheLoopFollowsTheNearestPieceAndIsReplacedWhenLost) {
    VcvRig r;
    r.with_sound();
    r.hero_at(117, 112, 8);  // nearest: the piece at (116, 110)
    r.tick();
    ASSERT_EQ(r.game().moby_events.size(), 1u);
    EXPECT_EQ(r.game().moby_events[0].slot, kVcvPieces[1]);
    EXPECT_EQ(r.game().moby_events[0].sound, 0);
    EXPECT_EQ(r.game().moby_events[0].kind, 13u);
    EXPECT_EQ(r.i(vcp::kVoice), 0);
    ASSERT_EQ(r.sound.owners_set.size(), 1u);
    EXPECT_EQ(r.sound.owners_set[0], (std::pair<uint32_t, uint32_t>{0, kVcvPieces[1]}));
    // 2.5 up the piece's third row.
    EXPECT_EQ(r.sound.owner_points[0][0].to_host(), 116.0f);
    EXPECT_EQ(r.sound.owner_points[0][2].to_host(), 10.5f);
    // Playing for a piece: moved to the nearest, no new event.
    r.hero_at(103, 110, 8);
    r.tick();
    EXPECT_EQ(r.game().moby_events.size(), 1u);
    ASSERT_EQ(r.sound.owners_set.size(), 2u);
    EXPECT_EQ(r.sound.owners_set[1], (std::pair<uint32_t, uint32_t>{0, kVcvPieces[0]}));
    EXPECT_EQ(r.sound.owner_points[1][0].to_host(), 104.0f);
    // Playing for a moby of another class: a new event.
    r.sound.voices[0].owner = kVcvOther;
    r.tick();
    ASSERT_EQ(r.game().moby_events.size(), 2u);
    EXPECT_EQ(r.game().moby_events[1].slot, kVcvPieces[0]);
    EXPECT_EQ(r.i(vcp::kVoice), 1);
    // Ended: a new event.
    r.sound.voices[1].active = false;
    r.tick();
    EXPECT_EQ(r.game().moby_events.size(), 3u);
    EXPECT_EQ(r.i(vcp::kVoice), 1);
    // Refused: none kept and none placed.
    r.sound.voices[1].active = false;
    r.sound.refuse = true;
    const size_t placed = r.sound.owners_set.size();
    r.tick();
    EXPECT_EQ(r.i(vcp::kVoice), -1);
    EXPECT_EQ(r.sound.owners_set.size(), placed);
}

TEST(VazidaConveyor, TheLoopSoundsWithin64UnitsOfTheView) {
    struct Case {
        float view_z;
        bool sounds;
    };
    // The nearest piece stands at (104, 110, 8).
    const Case cases[] = {{8.0f, true}, {71.9f, true}, {72.0f, false}, {2000.0f, false}};
    for (const Case& c : cases) {
        VcvRig r;
        r.with_sound();
        r.hero_at(104, 110, 8);
        r.tick();
        r.game().moby_events.clear();
        r.set(kVcvBelt, vcp::kVoice, -1);
        r.sound.voices = {};
        r.ctx.view_position = vct2_h::point(104, 110, c.view_z, 1);
        ++r.ctx.frame;
        vazida_conveyor_update(r.ctx, kVcvBelt);
        EXPECT_EQ(r.game().moby_events.size(), c.sounds ? 1u : 0u) << c.view_z;
    }
    // Of two pieces equally near, the first in the group sounds.
    {
        VcvRig tie;
        tie.with_sound();
        tie.hero_at(110, 110.5f, 8);
        tie.tick();
        ASSERT_EQ(tie.game().moby_events.size(), 1u);
        EXPECT_EQ(tie.game().moby_events[0].slot, kVcvBelt);
    }
    // Without a provider the event goes out every tick, no voice kept.
    VcvRig r;
    r.ctx.sound = nullptr;
    r.hero_at(104, 110, 8);
    for (int k = 0; k < 3; ++k) r.tick();
    EXPECT_EQ(r.game().moby_events.size(), 3u);
    EXPECT_EQ(r.i(vcp::kVoice), -1);
}

// ---- The belt's quads ----------------------------------------------------------------------

TEST(VazidaConveyorDraw, TheBeltCoversTheTopFaceWithFadedEnds) {
    VcvRig r;
    r.tick();
    vct2_h::set_pvar_f32(r.ctx.table, kVcvBelt, vcp::kPhase, 0.25f);
    for (bool layer : {true, false}) {
        const std::optional<FxPrimBatch> b = vazida_conveyor_draw(r.ctx.table, r.game(), kVcvBelt, layer);
        ASSERT_TRUE(b.has_value()) << layer;
        EXPECT_EQ(b->texture, layer ? 16u : 19u);
        EXPECT_EQ(b->flag_a, 0);
        EXPECT_EQ(b->flag_b, 0);
        // |a| 10: G = 20.01, 20 + 2 quads of 10 x 2 / 20.01 each.
        ASSERT_EQ(b->prims.size(), 22u) << layer;
        const float step = 20.0f / 20.01f;
        EXPECT_NEAR(b->prims.front().corners[0][0], 100.0f - step, 1e-4f);
        EXPECT_NEAR(b->prims.front().corners[2][0], 100.0f, 1e-4f) << "the first quad ends where the belt begins";
        EXPECT_GT(b->prims.back().corners[3][0], 120.0f) << "the last ends past it";
        for (size_t k = 0; k < b->prims.size(); ++k) {
            const FxPrim& q = b->prims[k];
            EXPECT_NEAR(q.corners[2][0] - q.corners[0][0], step, 1e-4f) << k;
            if (k + 1 < b->prims.size()) {
                EXPECT_NEAR(b->prims[k + 1].corners[0][0], q.corners[2][0], 1e-4f) << "contiguous at " << k;
            }
            for (size_t c = 0; c < 4; ++c) {
                EXPECT_EQ(q.corners[c][1], c % 2 == 0 ? 108.0f : 112.0f) << k;
                EXPECT_EQ(q.corners[c][2], 8.5f) << k << ": the top face";
            }
            const float v0 = layer ? -0.25f : 0.5f, v1 = layer ? 0.75f : 1.5f;
            EXPECT_EQ(q.uv[0][1], v0);
            EXPECT_EQ(q.uv[1][1], v0);
            EXPECT_EQ(q.uv[2][1], v1);
            EXPECT_EQ(q.uv[3][1], v1);
            EXPECT_NE(q.uv[0][0], q.uv[1][0]) << "u runs across";
            const bool first = k == 0, last = k + 1 == b->prims.size();
            for (size_t c = 0; c < 4; ++c) {
                const bool outer = (first && c < 2) || (last && c >= 2);
                if (outer) {
                    EXPECT_EQ(q.colours[c], 0u) << k << " " << c;
                } else if (layer) {
                    EXPECT_EQ(q.colours[c], 0x50808070u) << k << " " << c;
                } else {
                    EXPECT_EQ(q.colours[c] & 0xFFFFFFu, 0xE08020u) << k << " " << c;
                }
            }
        }
    }
}

// The level's hooks draw both of the belt's records: the glow pass for
// "U506 471", the scrolling surface for its layer record.
TEST(VazidaConveyorDraw, TheLevelHooksDrawBothRecords) {
    VcvRig r;
    r.tick();
    for (const auto& [index, layer] : {std::pair<uint16_t, bool>{122, false}, {123, true}}) {
        const FxBatch drawn = unit_fx_hooks_b2(r.ctx.table, r.game(), index, kVcvBelt);
        const std::optional<FxPrimBatch> direct = vazida_conveyor_draw(r.ctx.table, r.game(), kVcvBelt, layer);
        ASSERT_TRUE(drawn.has_value()) << index;
        ASSERT_TRUE(direct.has_value()) << index;
        EXPECT_EQ(drawn->texture, layer ? 16u : 19u) << index;
        EXPECT_EQ(drawn->prims.size(), direct->prims.size()) << index;
    }
}

// The glow's alpha 16 + 32 t, t = (sin(2 pi f - pi) + 1) / 2 over the
// frame's place f in a period of 120 scaled frames.
TEST(VazidaConveyorDraw, TheGlowPulsesWithTheFrameWord) {
    struct Case {
        uint32_t word;
        float factor;
        uint32_t alpha;
    };
    const Case cases[] = {
        {0, 1.0f, 31},     // sin(-3.14159) a hair below 0
        {30, 1.0f, 16},    // a quarter: sin = -1
        {60, 1.0f, 32},    // half: sin 0
        {90, 1.0f, 48},    // three quarters: sin 1
        {120, 1.0f, 31},   // round again
        {150, 1.0f, 16},
        {60, 2.0f, 16},    // a period of 240
        {0xFFFFFFFFu, 1.0f, 20},  // 15 of 120: sin -0.7071
    };
    for (const Case& c : cases) {
        VcvRig r;
        r.tick();
        r.game().frame_time_factor = vct2_h::w(c.factor);
        r.game().console_globals[kVazidaConveyorFrameWord] = c.word;
        const std::optional<FxPrimBatch> b = vazida_conveyor_draw(r.ctx.table, r.game(), kVcvBelt, false);
        ASSERT_TRUE(b.has_value());
        EXPECT_EQ(b->prims[3].colours[0] >> 24, c.alpha) << c.word << " at " << c.factor;
        EXPECT_EQ(b->prims[3].colours[0] & 0xFFFFFFu, 0xE08020u);
    }
}

// No belt for a slot or block that cannot have one, or a first axis that is
// not finite, zero, or too long for 4,096 quads.
TEST(VazidaConveyorDraw, NoBeltWhereTheCuboidCannotCarryOne) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float axis;
        size_t quads;  // 0: no batch
    };
    const Case cases[] = {
        {"10 long", 10.0f, 22},          {"a hair long", 0.4f, 2},
        {"(6, 0, 8)", 6.0f, 22},
        {"2046 long: 4,096 quads", 2046.0f, 4096}, {"2047 long", 2047.0f, 0},
        {"infinite", inf, 0},            {"not a number", nan, 0},
        {"zero", 0.0f, 0},               {"3e38", 3e38f, 0},
    };
    for (const Case& c : cases) {
        VcvRig r;
        auto shapes = std::make_shared<formats::LevelShapes>(*r.game().shared_level_record->shapes);
        test::put_shape_float(shapes->cuboids[kVcvBeltCuboid], 0, c.axis);
        // The axis's length counts its three lanes: (6, 0, 8) is 10 long.
        if (c.axis == 6.0f) test::put_shape_float(shapes->cuboids[kVcvBeltCuboid], 8, 8.0f);
        r.install(shapes);
        for (bool layer : {false, true}) {
            const std::optional<FxPrimBatch> b = vazida_conveyor_draw(r.ctx.table, r.game(), kVcvBelt, layer);
            ASSERT_EQ(b.has_value(), c.quads != 0) << c.what;
            if (b) {
                EXPECT_EQ(b->prims.size(), c.quads) << c.what;
            }
        }
    }
    struct Guard {
        const char* what;
        uint64_t slot;
        uint64_t block;
        int32_t cuboid;
    };
    const Guard guards[] = {
        {"slot past the table", 999, vcp::kBlock + 4, kVcvBeltCuboid},
        {"block of 120 bytes", kVcvBelt, vcp::kBlock, kVcvBeltCuboid},
        {"no cuboid", kVcvBelt, vcp::kBlock + 4, -1},
        {"cuboid past the list", kVcvBelt, vcp::kBlock + 4, 40},
    };
    for (const Guard& g : guards) {
        VcvRig r;
        r.moby(kVcvBelt).pvars.resize(g.block);
        r.set(kVcvBelt, vcp::kBelt, g.cuboid);
        EXPECT_FALSE(vazida_conveyor_draw(r.ctx.table, r.game(), g.slot, true).has_value()) << g.what;
    }
    VcvRig ok;
    ok.moby(kVcvBelt).pvars.resize(vcp::kBlock + 1);
    EXPECT_TRUE(vazida_conveyor_draw(ok.ctx.table, ok.game(), kVcvBelt, true).has_value()) << "121 bytes";
}

TEST(VazidaConveyor, TheRegistryRowRunsIt) {
    EXPECT_EQ(test::only_row_routine("U506 471"), &vazida_conveyor_update);
}

// ---- Headless ------------------------------------------------------------------------------

// 600 ticks: the belt starts backward; the hero stands at the backward end
// from tick 100 (it turns forward), walks to the forward end by tick 300 (it
// turns back) and stays; the belt's loop sounds with a provider. Both
// passes are drawn every tick.
struct VcvRun {
    VcvRig rig;
    std::optional<FxPrimBatch> glow, layer;
    VcvRun() { rig.with_sound(); }
    void tick(uint64_t t) {
        if (t == 100) rig.hero_at(102, 110, 8);
        if (t > 150 && t <= 300) rig.hero_at(102.0f + 16.0f * static_cast<float>(t - 150) / 150.0f, 110, 8);
        rig.tick();
        glow = vazida_conveyor_draw(rig.ctx.table, rig.game(), kVcvBelt, false);
        layer = vazida_conveyor_draw(rig.ctx.table, rig.game(), kVcvBelt, true);
    }
};

void vcv_digest(Digest& d, const std::unique_ptr<VcvRun>& r) {
    const MobyRecord& b = r->rig.ctx.table[kVcvBelt];
    d.add(b.state, b.flags, b.pvars);
    for (uint64_t p : kVcvPieces) d.add(r->rig.ctx.table[p].pvars);
    d.add(static_cast<uint64_t>(r->rig.game().moby_events.size()),
          static_cast<uint64_t>(r->rig.sound.owners_set.size()));
    if (r->glow) d.add(*r->glow);
    if (r->layer) d.add(*r->layer);
}

const test::GoldenDigests kVcvGoldens[] = {
    {"VazidaConveyorReversal", 600, 0xd4e82bf86a9faae6,
     {0x7da78b1ae3a16a9b, 0xb64ca48819688406, 0x53c7d15d78356897, 0xab77a72028a03d55, 0x80a0791fa8a887f0,
      0x046f1e7adf41775d, 0x86f306b574f21591, 0x07f050cb5111678e, 0x6917024bb1521ca9, 0xfbb7fa19bf886e3c,
      0xaf9798b95253767b}},
};

TEST(VazidaConveyorHeadless, AReversalRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VcvRun>(); };
    const auto tick = [](std::unique_ptr<VcvRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vcv_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vcv_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVcvGoldens, "VazidaConveyorReversal", digests));
    EXPECT_GT(test::distinct_digests(digests), 500u);
    VcvRun run;
    std::vector<std::pair<uint64_t, uint8_t>> turns;
    uint8_t state = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        if (run.rig.moby(kVcvBelt).state != state) turns.emplace_back(t, state = run.rig.moby(kVcvBelt).state);
    }
    ASSERT_EQ(turns.size(), 3u);
    EXPECT_EQ(turns[0], (std::pair<uint64_t, uint8_t>{0, 2}));
    EXPECT_EQ(turns[1], (std::pair<uint64_t, uint8_t>{100, 1}));
    EXPECT_EQ(turns[2].second, 2);
    EXPECT_GT(turns[2].first, 250u);
    EXPECT_EQ(run.rig.game().moby_events.size(), 1u) << "one loop, kept";
}

}  // namespace
}  // namespace qz::game
