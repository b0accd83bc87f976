// The fleet sky: its start (phases, far point), the pulses with their bounce
// and a still direction, the phases' slow wrap, the update's wrapped scroll
// against the frame hook's plain one, the snapshot value (matrix, ship,
// none), the two hook requests and a full queue, the frame hook's distance,
// far height and viewer, the beams (a viewer on the line gives zero widths)
// and the squares' turning texture and colours, and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/fleet/sky.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace fskt_p = fleet_sky_pvar;

// Tests the fleet sky as three cooperating steps over shared state. fleet_sky_update animates the
// pulses, phases and scroll in the game state and queues the hooks, fleet_sky_frame_hook then
// stores the viewer and the scroll for drawing, and fleet_sky_hook turns those and the moby's
// block into batches. FleetSkyRig holds one sky and calls the steps directly, so a test can run
// one alone or plant values between them. The first update is a start tick that doesn't animate,
// which is why many tests tick once before they set anything. FleetSkyRun scripts a longer run for
// the pinned digests.
constexpr uint64_t kFsktSky = 1, kFsktShip = 2;
constexpr float kFsktPi = 3.1415927f;

Ps2Float fsktw(float v) { return Ps2Float::from_host(v); }

// A level-17 sky at (100, 50, 20) heading a quarter round, its side angle
// 0, its matrix cuboid 0 around (90, 90, 8) (reaching 2 each way); the hero
// far from it, the viewer at (100, 0, 20).
struct FleetSkyRig : test::UnitArena {
    FleetSkyRig() : UnitArena(8) {
        game().current_level = 17;
        MobyRecord& m = moby(kFsktSky);
        m.class_id = kFleetSkyClass;
        m.state = 0;
        place(kFsktSky, 100, 50, 20);
        // The w of 1 matters because point A is later compared with the whole position, all four
        // parts included.
        m.position.w = fsktw(1.0f);
        m.rotation = {};
        m.rotation.z = fsktw(1.5707964f);
        m.pvars.assign(fskt_p::kBlock, 0);
        matrix(0);
        formats::LevelShapes shapes;
        shapes.cuboids.push_back(test::cuboid_at(90, 90, 8));
        SharedLevelRecord rec;
        rec.shapes = std::make_shared<const formats::LevelShapes>(shapes);
        game().shared_level_record = std::make_shared<const SharedLevelRecord>(rec);
        hero_at(150, 150, 8);
        ctx.view_position = {fsktw(100), fsktw(0), fsktw(20), fsktw(1)};
    }
    // The index is signed and stored as its 32-bit pattern, so -1 becomes 0xFFFFFFFF.
    void matrix(int32_t n) { pvar_write_u32(ctx.table, kFsktSky, fskt_p::kMatrix, static_cast<uint32_t>(n)); }
    // This runs the update alone. The hooks it asks for are merely queued, and nothing here works
    // through the queue.
    void tick() {
        ++ctx.frame;
        fleet_sky_update(ctx, kFsktSky);
    }
    // A tick as the moby run makes it: the update, then its frame hook.
    void full_tick() {
        tick();
        fleet_sky_frame_hook(ctx, kFsktSky);
    }
    SkyEffects& sky() { return game().sky_effects; }
    Ps2Vec vec(uint64_t at) { return pvar_read_vec4(ctx.table, kFsktSky, at); }
    FxBatches draw() { return fleet_sky_hook(ctx.table, game(), kFsktSky); }
    // Empty when there is no cached snapshot, when it belongs to another frame or when its flag is
    // 0. The frame test keeps a value set in an earlier tick from passing for this one.
    std::optional<float> snapshot_value() {
        const auto& c = game().hero_snapshot_cache;
        if (!c || c->first != ctx.frame || c->second.level_value_flag == 0) return std::nullopt;
        return c->second.level_value.to_host();
    }
};

TEST(FleetSky, IsTheRoutineOfItsUnit) {
    // The matches are counted, so a name that is missing and a name that occurs twice both fail.
    // The routine is looked up under the same index as the row.
    int found = 0;
    for (size_t i = 0; i < kUnitRows.size(); ++i) {
        if (kUnitRows[i].name != "U617 1772") continue;
        ++found;
        EXPECT_EQ(i, 397u);
        EXPECT_EQ(unit_routines()[i], &fleet_sky_update);
    }
    EXPECT_EQ(found, 1);
}

TEST(FleetSky, StartsItsPhasesAndPlacesTheFarPoint) {
    struct Case {
        float heading, side;
    };
    const Case cases[] = {{1.5707964f, 0.0f}, {0.0f, 0.0f}, {-2.0f, 0.7f}, {3.0f, -1.2f}};
    for (const Case& c : cases) {
        FleetSkyRig r;
        r.moby(kFsktSky).rotation.z = fsktw(c.heading);
        // A side angle of 0 is also what the grown, zero-filled block reads as, so these cases can
        // start from a block of 12 bytes without changing the expected point.
        if (c.side == 0.0f)
            r.moby(kFsktSky).pvars.resize(12);  // a short block, grown zero-filled
        else
            pvar_write_f32(r.ctx.table, kFsktSky, fskt_p::kSideAngle, fsktw(c.side));
        r.tick();
        const MobyRecord& m = r.moby(kFsktSky);
        EXPECT_EQ(m.pvars.size(), fskt_p::kBlock) << "grown, the rest zero";
        EXPECT_EQ(m.state, 1);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(r.sky().phases, (std::array<float, 5>{0, 25, 50, 75, 100}));
        EXPECT_EQ(r.vec(fskt_p::kPointA), m.position);
        const Ps2Vec b = r.vec(fskt_p::kPointB);
        // The far point is the position plus 230 along the side angle, 730 along the heading and
        // -300 on x. For the first case that is x = 100 + 230 + 0 - 300 = 30 and y = 50 + 0 + 730
        // = 780.
        EXPECT_NEAR(b.x.to_host(), 100.0f + 230.0f * std::cos(c.side) + 730.0f * std::cos(c.heading) - 300.0f, 2e-3f);
        EXPECT_NEAR(b.y.to_host(), 50.0f + 230.0f * std::sin(c.side) + 730.0f * std::sin(c.heading), 2e-3f);
        EXPECT_EQ(b.z.to_host(), 20.0f);
        EXPECT_EQ(b.w.to_host(), 1.0f);
        EXPECT_EQ(r.sky().scroll, (std::array<float, 2>{0, 0})) << "no animation on the start tick";
        EXPECT_TRUE(r.game().deferred.calls.empty()) << "no hooks on the start tick";
    }
}

// Pulse i moves by its rate a second, bounces at 1 and 0 turning its
// direction, and stays where it is with direction 0.
TEST(FleetSky, PulsesBounceBetweenZeroAndOne) {
    struct Case {
        const char* what;
        size_t i;
        float q, d;
        float want_q, want_d;
    };
    // A step is rate * direction / 60, so the direction is a factor and not just a sign: with 2.0
    // pulse 0 moves by 0.2/60 instead of 0.1/60. A step past an end is cut to that end, so 0.999
    // becomes exactly 1 and isn't reflected back by the excess.
    const Case cases[] = {
        {"rising", 0, 0.5f, 1.0f, 0.5f + 0.1f / 60.0f, 1.0f},
        {"falling", 2, 0.5f, -1.0f, 0.5f - 0.26f / 60.0f, -1.0f},
        {"over the top", 1, 0.999f, 1.0f, 1.0f, -1.0f},
        {"below zero", 3, 0.001f, -1.0f, 0.0f, 1.0f},
        {"exactly 1 stays", 4, 1.0f, 0.0f, 1.0f, 0.0f},
        {"still", 4, 0.3f, 0.0f, 0.3f, 0.0f},
        {"twice the rate", 0, 0.5f, 2.0f, 0.5f + 0.2f / 60.0f, 2.0f},
    };
    for (const Case& c : cases) {
        FleetSkyRig r;
        r.tick();
        // Planted after the start tick, so the next update moves the pulse by exactly one step.
        r.sky().pulses.at(c.i) = c.q;
        r.sky().directions.at(c.i) = c.d;
        r.tick();
        EXPECT_NEAR(r.sky().pulses.at(c.i), c.want_q, 1e-6f) << c.what;
        EXPECT_EQ(r.sky().directions.at(c.i), c.want_d) << c.what;
    }
}

// Every phase takes one wrap step a tick: 25 falls by 2 pi a tick until it is
// inside [-pi, pi), then keeps its rate; a phase just below pi goes round.
TEST(FleetSky, PhasesTurnAtTheirRatesOneWrapAStep) {
    FleetSkyRig r;
    r.tick();
    r.tick();
    EXPECT_NEAR(r.sky().phases[0], 0.0008333334f, 1e-9f);
    // One step and one wrap: 25 - 0.0004 - 6.2832 is about 18.716, still far outside the range. A
    // loop that wrapped until done would land inside it at once.
    EXPECT_NEAR(r.sky().phases[1], 25.0f - 0.0004f - 2 * kFsktPi, 1e-5f);
    EXPECT_NEAR(r.sky().phases[4], 100.0f - 0.001f - 2 * kFsktPi, 1e-4f);
    // Twenty more ticks make 21 steps in all, enough for the largest phase, which needs 16.
    for (int k = 0; k < 20; ++k) r.tick();
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_GE(r.sky().phases[i], -kFsktPi) << i;
        EXPECT_LT(r.sky().phases[i], kFsktPi) << i;
    }
    // 100 needs 16 steps (100 - 16 * 2 pi = -0.53).
    FleetSkyRig s;
    s.tick();
    // After 15 steps the last phase is near 5.74, still above pi, and the sixteenth takes it to
    // about -0.55.
    for (int k = 0; k < 15; ++k) s.tick();
    EXPECT_GT(s.sky().phases[4], kFsktPi);
    s.tick();
    EXPECT_LT(s.sky().phases[4], kFsktPi);
    // Both ends of the range are crossed in one tick. 3.1412 + 0.0017 passes pi and comes out near
    // -3.1403, while -3.1414 - 0.0004 drops below -pi and comes out near 3.1414.
    s.sky().phases[3] = 3.1412f;
    s.sky().phases[1] = -3.1414f;
    s.tick();
    EXPECT_NEAR(s.sky().phases[3], 3.1412f + 0.0016666668f - 2 * kFsktPi, 1e-5f);
    EXPECT_NEAR(s.sky().phases[1], -3.1414f - 0.0004f + 2 * kFsktPi, 1e-5f);
}

// The update's scroll step wraps into [0, 1); the frame hook copies the
// values and steps again without the wrap.
TEST(FleetSky, ScrollsWrappedInTheUpdateAndPlainInTheFrameHook) {
    struct Case {
        float s0, s1;
        float after_update0, after_update1;
    };
    // One step takes 1/120 off the first value and 1/60 off the second. From 0 the first goes to
    // -0.0083 and wraps to 0.9917. 1.5 goes to 1.4917 and wraps to 0.4917, while 1.01 falls to
    // 0.9933 and needs no wrap.
    const Case cases[] = {
        {0.5f, 0.5f, 0.5f - 1.0f / 120.0f, 0.5f - 1.0f / 60.0f},
        {0.0f, 0.0f, 1.0f - 1.0f / 120.0f, 1.0f - 1.0f / 60.0f},
        {-0.01f, 0.01f, 1.0f - 0.01f - 1.0f / 120.0f, 1.0f + 0.01f - 1.0f / 60.0f},
        {1.5f, 1.01f, 0.5f - 1.0f / 120.0f, 0.01f - 1.0f / 60.0f + 1.0f},
        // A step that lands on exactly 1 wraps to 0.
        {1.0f + 1.0f / 120.0f, 1.0f + 1.0f / 60.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        FleetSkyRig r;
        r.tick();
        r.sky().scroll = {c.s0, c.s1};
        r.tick();
        EXPECT_NEAR(r.sky().scroll[0], c.after_update0, 1e-6f) << c.s0;
        EXPECT_NEAR(r.sky().scroll[1], c.after_update1, 1e-6f) << c.s1;
        const std::array<float, 2> updated = r.sky().scroll;
        fleet_sky_frame_hook(r.ctx, kFsktSky);
        // The copy is taken before the hook's own step, so drawing uses the wrapped value that the
        // update left.
        EXPECT_EQ(r.sky().previous_scroll, updated);
        EXPECT_EQ(r.sky().scroll[0], updated[0] - 1.0f / 120.0f) << "no wrap";
        EXPECT_EQ(r.sky().scroll[1], updated[1] - 1.0f / 60.0f) << "no wrap";
    }
    // From 0.03 the frame hook leaves the scroll below 0; the next update
    // brings it back.
    FleetSkyRig r;
    r.tick();
    r.sky().scroll = {0.02f, 0.03f};
    // A full tick moves the scroll twice, once in the update and once in the hook. 0.02 loses
    // 2/120 and ends near 0.0033, while 0.03 loses 2/60 and ends near -0.0033.
    r.full_tick();
    EXPECT_NEAR(r.sky().scroll[0], 0.02f - 2.0f / 120.0f, 1e-6f);
    EXPECT_LT(r.sky().scroll[1], 0.0f);
    r.tick();
    EXPECT_GE(r.sky().scroll[1], 0.0f);
    EXPECT_LT(r.sky().scroll[1], 1.0f);
}

TEST(FleetSky, SetsTheSnapshotValueByItsMatrix) {
    struct Case {
        const char* what;
        int32_t matrix;
        float x, y;
        uint32_t hero_state;
        uint32_t mount_flag;
        uint16_t ship_class;
        uint64_t ship_row;
        std::optional<float> value;
    };
    // The value is 150 inside the matrix, 10 outside it and none for index -1. Index 4, which has
    // no cuboid, and -2 count as outside. Flying the ship gives 10 even inside, but it takes hero
    // state 50, an active record and a row of class 1379 together. The last four rows break one of
    // these at a time and get 150 again, among them a row number past the table.
    const Case cases[] = {
        {"no matrix", -1, 90, 90, 0, 0, 0, kFsktShip, std::nullopt},
        {"inside", 0, 90, 90, 0, 0, 0, kFsktShip, 150.0f},
        {"inside at the edge", 0, 91.9f, 88.1f, 0, 0, 0, kFsktShip, 150.0f},
        {"outside", 0, 93, 90, 0, 0, 0, kFsktShip, 10.0f},
        {"missing matrix", 4, 90, 90, 0, 0, 0, kFsktShip, 10.0f},
        {"other negative", -2, 90, 90, 0, 0, 0, kFsktShip, 10.0f},
        {"flying the ship", 0, 90, 90, 50, 1, 1379, kFsktShip, 10.0f},
        {"mounted, record off", 0, 90, 90, 50, 0, 1379, kFsktShip, 150.0f},
        {"mounted on another class", 0, 90, 90, 50, 1, 1380, kFsktShip, 150.0f},
        {"ship, other state", 0, 90, 90, 49, 1, 1379, kFsktShip, 150.0f},
        {"mount row past the table", 0, 90, 90, 50, 1, 1379, 4000, 150.0f},
    };
    for (const Case& c : cases) {
        FleetSkyRig r;
        r.matrix(c.matrix);
        r.hero_at(c.x, c.y, 8);
        r.ctx.hero.state = c.hero_state;
        r.game().ship_status.active = c.mount_flag;
        r.game().ship_status.ship_row = c.ship_row;
        r.moby(kFsktShip).class_id = c.ship_class;
        r.tick();
        EXPECT_EQ(r.snapshot_value(), c.value) << c.what << " (start tick)";
        // The value has to be set again in the running state. snapshot_value() accepts the current
        // frame only, so the start tick's value can't satisfy this.
        r.tick();
        EXPECT_EQ(r.snapshot_value(), c.value) << c.what;
    }
}

TEST(FleetSky, AsksForBothHooksWhileTheQueueHasRoom) {
    struct Case {
        size_t queued;
        size_t added;
    };
    // The queue holds 64 calls, and room is tested for each request on its own. With 63 queued one
    // still fits, and it is the frame hook, which is asked for first.
    const Case cases[] = {{0, 2}, {62, 2}, {63, 1}, {64, 0}};
    const std::optional<uint16_t> record = unit_record_at(17, 0x2f32f0);
    ASSERT_EQ(record, std::optional<uint16_t>{398});
    for (const Case& c : cases) {
        FleetSkyRig r;
        // The start tick queues nothing, so the filler assigned next is the whole queue when the
        // second update runs.
        r.tick();
        r.game().deferred.calls.assign(c.queued, deferred_call_of(0, 0));
        r.tick();
        const auto& calls = r.game().deferred.calls;
        ASSERT_EQ(calls.size(), c.queued + c.added) << c.queued;
        // The order matters: the frame hook stores the viewer and scroll that the batches are then
        // drawn from.
        const uint8_t kinds[] = {deferred_kind::kFrameHook, deferred_kind::kBatches};
        for (size_t k = 0; k < c.added; ++k) {
            const DeferredCall& call = calls.at(c.queued + k);
            EXPECT_EQ(call.kind, kinds[k]) << c.queued;
            EXPECT_EQ(call.value, 398u) << c.queued;
            EXPECT_EQ(call.argument, kFsktSky) << c.queued;
        }
        // The scroll starts at 0, so one wrapped step puts it at 1 - 1/120, about 0.992. A value
        // between 0.9 and 1 shows that the update animated even with no room for its calls.
        EXPECT_LT(r.sky().scroll[0], 1.0f) << "animated whatever the queue";
        EXPECT_GT(r.sky().scroll[0], 0.9f);
    }
}

TEST(FleetSky, FrameHookSetsTheRangeTheFarHeightAndTheViewer) {
    FleetSkyRig r;
    r.tick();
    EXPECT_EQ(r.game().unit_range_value.to_host(), 745472.0f);
    // Point B's x is kept from before the hook, to show that the hook changes the height in y and
    // leaves x as the start tick placed it.
    const float far_x = r.vec(fskt_p::kPointB).x.to_host();
    // These bit patterns are infinity and a negative NaN to the host. The viewer must hold finite
    // numbers for the drawing maths, so they come out as the largest float with the sign kept.
    r.ctx.view_position = {fsktw(1.0f), Ps2Float{0x7F800000u}, Ps2Float{0xFFC00000u}, fsktw(1.0f)};
    fleet_sky_frame_hook(r.ctx, kFsktSky);
    EXPECT_EQ(r.game().unit_range_value.to_host(), 8192000.0f);
    EXPECT_EQ(r.vec(fskt_p::kPointB).y.to_host(), -8000.0f);
    EXPECT_EQ(r.vec(fskt_p::kPointB).x.to_host(), far_x);
    const float big = std::numeric_limits<float>::max();
    EXPECT_EQ(r.sky().viewer, (std::array<float, 3>{1.0f, big, -big}));
    // A block too short: nothing.
    FleetSkyRig s;
    // 79 bytes don't hold what the hooks need, so both return before they write or draw. This rig
    // never ticks, which shows that 745472 is the value already there before an update.
    s.moby(kFsktSky).pvars.resize(79);
    fleet_sky_frame_hook(s.ctx, kFsktSky);
    EXPECT_EQ(s.game().unit_range_value.to_host(), 745472.0f);
    EXPECT_EQ(s.sky().viewer, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(s.sky().previous_scroll, (std::array<float, 2>{0, 0}));
    EXPECT_TRUE(fleet_sky_hook(s.ctx.table, s.game(), kFsktSky).empty());
    // A row equal to the table's size is one past the end and draws nothing.
    EXPECT_TRUE(fleet_sky_hook(s.ctx.table, s.game(), s.ctx.table.size()).empty());
}

// Beams from A = (0, 0, 0) to B = (100, 0, 0) seen from H: each end's width
// lies across the line and the view; from a viewer on the line, nothing.
TEST(FleetSkyDrawing, BeamsFaceTheViewer) {
    struct Case {
        const char* what;
        std::array<float, 3> eye;
        std::array<float, 3> wa0, wb;  // beam 0's width at A (20), the width at B (offset 40 = 3)
    };
    // The width points along the line's direction crossed with the way to the viewer. From above
    // that is (1, 0, 0) x (0, 0, 50) = (0, -50, 0), which at width 20 gives (0, -20, 0). On the
    // line the cross product is zero, and the width must come out as zero and not as a division by
    // zero.
    const Case cases[] = {
        {"above", {0, 0, 50}, {0, -20, 0}, {0, -3, 0}},
        {"below the far end", {100, 0, -50}, {0, 20, 0}, {0, 3, 0}},
        {"beside", {50, 10, 0}, {0, 0, 20}, {0, 0, 3}},
        {"on the line", {300, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        FleetSkyRig r;
        pvar_write_vec4(r.ctx.table, kFsktSky, fskt_p::kPointA, {fsktw(0), fsktw(0), fsktw(0), fsktw(1)});
        pvar_write_vec4(r.ctx.table, kFsktSky, fskt_p::kPointB, {fsktw(100), fsktw(0), fsktw(0), fsktw(1)});
        pvar_write_f32(r.ctx.table, kFsktSky, fskt_p::kWidthB, fsktw(3.0f));
        // The viewer and scroll are what the frame hook would store. Planting them lets the
        // drawing run without a tick before it.
        r.sky().viewer = c.eye;
        r.sky().previous_scroll = {0.25f, 0.75f};
        const FxBatches out = r.draw();
        ASSERT_EQ(out.size(), 2u);
        const FxPrimBatch& beams = out[0];
        EXPECT_EQ(beams.texture, 14u);
        EXPECT_EQ(beams.flag_a, 1);
        EXPECT_EQ(beams.flag_b, 0);
        ASSERT_EQ(beams.prims.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            const FxPrim& q = beams.prims[k];
            // Beam 1 is half as wide as beam 0 at A, 10 against 20, but both have the block's
            // width of 3 at B.
            const float scale = k == 0 ? 1.0f : 0.5f;
            for (size_t a = 0; a < 3; ++a) {
                EXPECT_NEAR(q.corners[0][a], -c.wa0[a] * scale, 1e-4f) << c.what << " " << k;
                EXPECT_NEAR(q.corners[1][a], c.wa0[a] * scale, 1e-4f) << c.what << " " << k;
                const float bx = a == 0 ? 100.0f : 0.0f;
                EXPECT_NEAR(q.corners[2][a], bx - c.wb[a], 1e-4f) << c.what << " " << k;
                EXPECT_NEAR(q.corners[3][a], bx + c.wb[a], 1e-4f) << c.what << " " << k;
            }
            // Corners 0 and 1 lie at A and 2 and 3 at B, so u runs along the beam over 16 repeats
            // and v across it. The stored scroll shifts u, with a value of its own for each beam.
            const float p = k == 0 ? 0.25f : 0.75f;
            EXPECT_EQ(q.uv, (std::array<std::array<float, 2>, 4>{{{p - 8, 0}, {p - 8, 1}, {p + 8, 0}, {p + 8, 1}}}));
            for (uint32_t col : q.colours) EXPECT_EQ(col, 0x807e4931u);
        }
    }
}

// The squares beyond the far point: their sides, a texture turned by the
// phase, and the colour between A (pulse 0) and B (pulse 1).
TEST(FleetSkyDrawing, SquaresTurnTheirTextureAndPulseTheirColour) {
    FleetSkyRig r;
    pvar_write_vec4(r.ctx.table, kFsktSky, fskt_p::kPointB, {fsktw(10), fsktw(-8000), fsktw(30), fsktw(1)});
    r.sky().phases = {0.0f, 1.5707964f, kFsktPi, -1.5707964f, 3.0f};
    r.sky().pulses = {0.0f, 1.0f, 0.5f, 0.25f, 0.0f};
    const FxBatches out = r.draw();
    ASSERT_EQ(out.size(), 2u);
    const FxPrimBatch& sq = out[1];
    EXPECT_EQ(sq.texture, 47u);
    EXPECT_EQ(sq.flag_a, 1);
    EXPECT_EQ(sq.flag_b, 0);
    ASSERT_EQ(sq.prims.size(), 5u);
    const std::array<float, 5> sides = {3500, 4000, 2000, 3000, 3300};
    for (size_t i = 0; i < 5; ++i) {
        const float hs = sides[i] / 2;
        const FxPrim& q = sq.prims[i];
        // The square lies flat in y, 1000 past the far point: -8000 + 1000 = -7000. For a side of
        // 3500, half is 1750, so x runs from -1740 to 1760 around 10.
        EXPECT_EQ(q.corners, (std::array<std::array<float, 3>, 4>{
                                 {{10 - hs, -7000, 30 + hs}, {10 - hs, -7000, 30 - hs}, {10 + hs, -7000, 30 + hs},
                                  {10 + hs, -7000, 30 - hs}}}))
            << i;
        // The corners sit a quarter turn apart on a circle of radius 0.5 around the texture's
        // middle, so adding the phase turns the picture without resizing it.
        const std::array<float, 4> base = {4.712389f, kFsktPi, 0.0f, 1.5707964f};
        for (size_t k = 0; k < 4; ++k) {
            float phi = base[k] + r.sky().phases[i];
            // The largest sum is 3/2 pi + pi, below 3 pi, so a single wrap is enough to bring it
            // into range.
            if (phi >= kFsktPi) phi -= 2 * kFsktPi;
            if (phi < -kFsktPi) phi += 2 * kFsktPi;
            EXPECT_NEAR(q.uv[k][0], 0.5f * std::sin(phi) + 0.5f, 1e-5f) << i << " " << k;
            EXPECT_NEAR(q.uv[k][1], 0.5f * std::cos(phi) + 0.5f, 1e-5f) << i << " " << k;
        }
    }
    // Phase 0: corner 0 at (0, 0.5), corner 2 at (0.5, 1).
    EXPECT_NEAR(sq.prims[0].uv[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(sq.prims[0].uv[2][1], 1.0f, 1e-6f);
    // Colours: A at 0, B at 1, between at 0.5 and 0.25 (bytes truncated).
    const std::array<uint32_t, 5> want = {0x80252525u, 0x80301010u, 0x801a1a1du, 0x80111010u, 0x80151515u};
    for (size_t i = 0; i < 5; ++i)
        for (uint32_t col : sq.prims[i].colours) EXPECT_EQ(col, want[i]) << i;
}

// ---- Headless ----------------------------------------------------------------------

// The sky over 240 ticks: the pulses set going after the start, the hero
// walking through the matrix from tick 60 to 120 and flying the ship from
// 150 to 170, the viewer circling.
struct FleetSkyRun {
    FleetSkyRig r;
    FleetSkyRun() {
        r.moby(kFsktShip).class_id = 1379;
        r.game().ship_status.ship_row = kFsktShip;
        pvar_write_f32(r.ctx.table, kFsktSky, fskt_p::kWidthB, fsktw(40.0f));
        pvar_write_f32(r.ctx.table, kFsktSky, fskt_p::kSideAngle, fsktw(0.4f));
    }
    void tick(uint64_t t) {
        // Both are written before the tick's update, so tick 2 already moves them. Pulse 3 gets
        // direction 0 and stays at 0.2 for the rest of the run.
        if (t == 2) r.game().sky_effects.directions = {1, -1, 1, 0, 1};
        if (t == 2) r.game().sky_effects.pulses = {0, 1, 0.5f, 0.2f, 0.9f};
        // The walk goes from x = 88 on tick 60 to about 91.93 on tick 119, across the cuboid's
        // width around 90.
        const float x = t >= 60 && t < 120 ? 88.0f + float(t - 60) / 15.0f : 150.0f;
        r.hero_at(x, 90, 8);
        const bool flying = t >= 150 && t < 170;
        r.ctx.hero.state = flying ? 50 : 0;
        r.game().ship_status.active = flying ? 1 : 0;
        // This replaces the position set above and puts the hero inside the matrix. On foot the
        // value there would be 150, so the 10 in these ticks comes from flying the ship.
        if (flying) r.hero_at(90, 90, 8);
        // 0.05 radians a tick makes 12 over the run, nearly two turns, so the beams are seen from
        // many sides.
        const float a = 0.05f * float(t);
        r.ctx.view_position = {fsktw(100 + 50 * std::cos(a)), fsktw(50 * std::sin(a)), fsktw(25), fsktw(1)};
        // Cleared each tick, or the queue would reach its 64 calls after a while and the count in
        // the digest would stop telling whether the hooks were asked for.
        r.game().deferred.calls.clear();
        r.full_tick();
    }
};

void fleet_sky_digest(Digest& d, const std::unique_ptr<FleetSkyRun>& run) {
    const SkyEffects& s = run->r.game().sky_effects;
    d.add(s.scroll, s.previous_scroll, s.pulses, s.directions, s.phases, s.viewer);
    d.add(run->r.moby(kFsktSky).pvars, run->r.moby(kFsktSky).state, run->r.game().unit_range_value);
    const auto v = run->r.snapshot_value();
    // -1 stands for no value and can't be mistaken for one, since the values seen in these tests
    // are 10 and 150.
    d.add(v.value_or(-1.0f));
    // Drawing here reads the state that this tick's frame hook has just stored, so the digest
    // covers the finished corners, texture places and colours too.
    for (const FxPrimBatch& b : run->r.draw())
        for (const FxPrim& q : b.prims) d.add(q.corners, q.uv, q.colours);
    d.add(static_cast<uint64_t>(run->r.game().deferred.calls.size()));
}

// The name and the 240 ticks match the run below. These digests cover float results bit by bit, so
// even a reordered sum in the sky's maths can change them.
const test::GoldenDigests kFleetSkyGoldens[] = {
    {"FleetSky", 240, 0xc6c6a46997183049,
     {0x8e80f45db8f12e56, 0xa45cd4ca9c05ab7b, 0xb695dc48f3c7b31a, 0x50a5197cce6ff585, 0x712a09bfbc4fe035}},
};

TEST(FleetSkyHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FleetSkyRun>(); };
    const auto tick = [](std::unique_ptr<FleetSkyRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, fleet_sky_digest, 240);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, fleet_sky_digest, 240)));
    EXPECT_TRUE(test::matches_golden(kFleetSkyGoldens, "FleetSky", digests));
    // Two runs that stand still would also agree with each other. More than 200 different digests
    // in 240 ticks shows that the sky really moves.
    EXPECT_GT(test::distinct_digests(digests), 200u);
}

}  // namespace
}  // namespace qz::game
