// The small reactive props on the creature arena: the plant's rustle, the
// swing arm's swing with its sound against a plain model, the ground
// marker's places, the dispensers' takes and the nearest one; a headless
// run of the four, pinned.
#include <algorithm>
#include <memory>
#include <tuple>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_update/classes/small_props.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/level_group_fakes.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Row 0 of the moby table stands for the hero's body in these rigs, so the props start at this row
// and a second one takes the row after it.
constexpr uint64_t kProp = test::kMe;
constexpr uint16_t kPlantClass = 724;

Ps2Vec small_props_at(float x, float y, float z) { return {f(x), f(y), f(z), f(1.0f)}; }

// The prop in row 1 (and a second one in row 2) at (100, 100, 8); the hero
// standing at (100, 100, 9) with his moby's rows the identity.
struct SmallPropsRig : test::ArenaRig {
    explicit SmallPropsRig(uint16_t class_id) : ArenaRig(2) {
        for (uint64_t row : {kProp, kProp + 1}) {
            MobyRecord& m = moby(row);
            m.class_id = class_id;
            m.state = 0;
            m.position = small_props_at(100.0f, 100.0f, 8.0f);
        }
        ctx.hero.position = small_props_at(100.0f, 100.0f, 9.0f);
        MobyRecord& body = moby(0);
        body.matrix = {};
        body.matrix[0] = body.matrix[5] = body.matrix[10] = body.matrix[15] = f(1.0f);
    }
    float x(uint64_t row = kProp) { return moby(row).position.x.to_host(); }
    float y(uint64_t row = kProp) { return moby(row).position.y.to_host(); }
    float z(uint64_t row = kProp) { return moby(row).position.z.to_host(); }
    // The removed states are compared with >=, so a prop in this state or a higher one counts as
    // gone.
    bool gone(uint64_t row = kProp) { return moby(row).state >= moby_state::kRemovedStatic; }
};

// ---- The plant ------------------------------------------------------------------

struct PlantRig : SmallPropsRig {
    PlantRig() : SmallPropsRig(kPlantClass) { animated(kPlantClass); }
    // Sets only the hero's displacement for the frame and leaves his position alone, so a test can
    // vary speed and distance separately. With y and z at zero, the length of the vector is the
    // argument itself.
    void walk(float length) { ctx.hero.frame_displacement = {f(length), f(0.0f), f(0.0f), f(0.0f)}; }
    uint8_t target() { return moby(kProp).anim.target_sequence; }
};

TEST(Foliage, TheHeroMovingThroughItStartsTheRustle) {
    struct Row {
        float hero_x, moved;
        bool rustles;
    };
    // 1/60 + 1/60 on the console is 0.033333335.
    const Row rows[] = {
        {100.0f, 0.0f, false},       {100.0f, 0.0333333f, false}, {100.0f, 0.0333334f, true},
        {100.5f, 0.2f, true},        {100.1f, 0.04f, true},       {101.5f, 0.2f, false},
    };
    for (const Row& r : rows) {
        PlantRig rig;
        // The hero is half a unit above the plant except in the last row, where he is level with
        // it. At x 100.5 the distance is sqrt(0.25 + 0.25), about 0.71, which is inside; at 101.5
        // it is 1.5, which is outside.
        rig.ctx.hero.position = small_props_at(r.hero_x, 100.0f, r.hero_x > 101.0f ? 8.0f : 8.5f);
        rig.walk(r.moved);
        foliage_update(rig.ctx, kProp);
        EXPECT_EQ(rig.target(), r.rustles ? 1 : 0) << r.hero_x << " " << r.moved;
    }
    // Exactly one unit away is not inside.
    PlantRig edge;
    edge.ctx.hero.position = small_props_at(100.0f, 100.0f, 9.0f);
    // This is far above the movement threshold of about 0.0333, so only the distance can keep the
    // plant at rest here.
    edge.walk(0.5f);
    foliage_update(edge.ctx, kProp);
    EXPECT_EQ(edge.target(), 0);
}

TEST(Foliage, TheRustleIsNotRestartedAndEndsAtItsLastFrame) {
    PlantRig rig;
    rig.ctx.hero.position = small_props_at(100.0f, 100.0f, 8.5f);
    rig.walk(0.1f);
    foliage_update(rig.ctx, kProp);
    ASSERT_EQ(rig.target(), 1);
    // The whole animation state is kept, not just the target, because a restart would leave the
    // target at 1 and could only show in the other fields.
    const formats::MobyAnimState started = rig.moby(kProp).anim;
    foliage_update(rig.ctx, kProp);
    EXPECT_EQ(rig.moby(kProp).anim, started) << "already rustling";
    // The hero stops first, so his movement cannot ask for a new rustle in the update that is
    // meant to end the old one.
    rig.walk(0.0f);
    rig.moby(kProp).anim.advance_flags = 0x2;
    foliage_update(rig.ctx, kProp);
    EXPECT_EQ(rig.target(), 0) << "the rustle passed its last frame";
    // The flag goes up again before the snapshot, so the comparison also fails if the update
    // clears or consumes it while the plant rests.
    rig.moby(kProp).anim.advance_flags = 0x2;
    const formats::MobyAnimState resting = rig.moby(kProp).anim;
    foliage_update(rig.ctx, kProp);
    EXPECT_EQ(rig.moby(kProp).anim, resting) << "the rest sequence is left alone";
}

// ---- The swing arm ----------------------------------------------------------------

struct SwingRig : SmallPropsRig {
    test::RecordingLevelGroups groups;  // every group open, or every one closed
    SwingRig() : SmallPropsRig(kSwingArmClass) {
        ctx.level_groups = &groups;
        // The block has exactly the size the update needs; one 4 bytes shorter leaves the arm
        // inert. Its zero fill means the voice starts as 0, so the -1 seen after the first update
        // was written by the arming.
        moby(kProp).pvars.assign(swing_arm_pvar::kBlock, 0);
        // A heading that lies on neither axis makes both x and y move, so a mixed-up sine and
        // cosine would show.
        moby(kProp).rotation.z = f(0.5f);
        // This number is matched against the second field of a flow request: {2, 12, 0} starts
        // this arm and {2, 11, 0} does not.
        moby(kProp).respawn_group = 12;
    }
    float swing() { return pvar_read_word(ctx.table, kProp, swing_arm_pvar::kSwing).to_host(); }
    // The word is stored unsigned but read as signed, because -1 means that no voice is held.
    int32_t voice() { return static_cast<int32_t>(pvar_read_u32(ctx.table, kProp, swing_arm_pvar::kVoice)); }
};

// Where the arm hangs at a swing value: the placement in plain floats.
std::array<float, 3> swing_model(float swing, float heading) {
    // A full swing of 1 is a fifth of pi, or 36 degrees. The tests compare x, y and z with this
    // model for exact equality, so the order of the float operations matters: regrouping them can
    // change the last bit.
    const float theta = swing * 0.62831855f;
    // The circle has radius 11 and its centre at z = -3. At swing 0 the reach is 0 and z is 11 - 3
    // = 8. At swing 1 with heading 0.5 the reach is about 6.47, which gives x near 105.67, y near
    // 103.10 and z near 5.90.
    const float reach = 11.0f * host::sin_f32(theta);
    return {100.0f + reach * host::cos_f32(heading), 100.0f + reach * host::sin_f32(heading),
            11.0f * host::cos_f32(theta) + (8.0f - 11.0f)};
}

TEST(SwingArm, SignalledAtArmingItSwingsDownToRestOver120Ticks) {
    SwingRig rig;
    // The signal is set before the first update. That update only arms the prop and places it at
    // full swing; the signal survives it and is taken by the second one.
    rig.moby(kProp).scene_state = 2;
    swing_arm_update(rig.ctx, kProp);
    EXPECT_EQ(rig.moby(kProp).state, 1);
    EXPECT_EQ(rig.swing(), 1.0f);
    EXPECT_EQ(rig.voice(), -1);
    const std::array<float, 3> up = swing_model(1.0f, 0.5f);
    EXPECT_EQ(rig.x(), up[0]);
    EXPECT_EQ(rig.y(), up[1]);
    EXPECT_EQ(rig.z(), up[2]);
    EXPECT_NEAR(rig.z(), 8.0f - 11.0f + 11.0f * 0.809017f, 1e-5f) << "36 degrees below the pivot";
    EXPECT_EQ(rig.moby(kProp).rotation.y.to_host(), 0.62831855f);
    swing_arm_update(rig.ctx, kProp);
    EXPECT_EQ(rig.moby(kProp).state, 2);
    EXPECT_EQ(rig.moby(kProp).scene_state, 0) << "the signal is taken";
    EXPECT_EQ(rig.z(), up[2]) << "the swing starts on the next tick";
    float model = 1.0f;
    int ticks = 0;
    float last_z = rig.z();
    // The limit of 200 ends the loop if the arm never comes to rest; the tick count checked
    // afterwards then fails.
    while (rig.moby(kProp).state == 2 && ticks < 200) {
        swing_arm_update(rig.ctx, kProp);
        // The model subtracts the same rounded step each tick instead of computing 1 - ticks /
        // 120, because the accumulated rounding decides on which tick the arm rests. The clamp
        // turns the last, partial step into exactly 0.
        model = std::max(model - 0.008333334f, 0.0f);
        ++ticks;
        ASSERT_EQ(rig.swing(), model) << ticks;
        const std::array<float, 3> p = swing_model(model, 0.5f);
        ASSERT_EQ(rig.x(), p[0]) << ticks;
        ASSERT_EQ(rig.z(), p[2]) << ticks;
        // As the swing shrinks its cosine grows, so z climbs from about 5.90 to 8 and must not
        // drop on the way.
        ASSERT_GE(rig.z(), last_z);
        last_z = rig.z();
    }
    // A 120th of a turn taken 120 times leaves a residue in single
    // precision: the arm comes to rest on the 121st tick.
    EXPECT_EQ(ticks, 121);
    EXPECT_EQ(rig.z(), 8.0f) << "at rest under the pivot";
    EXPECT_EQ(rig.x(), 100.0f);
    // Rest is the same state 1 that arming leads to, so a later signal can start the arm again.
    EXPECT_EQ(rig.moby(kProp).state, 1);
    EXPECT_EQ(rig.voice(), -1);
}

TEST(SwingArm, ItsSoundPlaysWhileItSwingsAndStopsAtRest) {
    SwingRig rig;
    rig.moby(kProp).scene_state = 2;
    swing_arm_update(rig.ctx, kProp);
    // The two updates so far arm the prop and take the signal. Neither is a swinging tick, so no
    // sound has been asked for yet.
    swing_arm_update(rig.ctx, kProp);
    EXPECT_TRUE(rig.game().moby_events.empty());
    swing_arm_update(rig.ctx, kProp);
    ASSERT_EQ(rig.game().moby_events.size(), 1u);
    EXPECT_EQ(rig.game().moby_events[0].sound, 0);
    EXPECT_EQ(rig.game().moby_events[0].slot, kProp);
    const int32_t voice = rig.voice();
    EXPECT_GE(voice, 0);
    for (int i = 0; i < 10; ++i) swing_arm_update(rig.ctx, kProp);
    EXPECT_EQ(rig.game().moby_events.size(), 1u) << "the voice still plays";
    // Ending the voice by hand stands for a sound that ran out in mid-swing; the next swinging
    // tick has to notice it and ask again.
    rig.run.sound.voices[static_cast<size_t>(voice)].active = false;
    swing_arm_update(rig.ctx, kProp);
    EXPECT_EQ(rig.game().moby_events.size(), 2u) << "restarted";
    const int32_t playing = rig.voice();
    // The voice is used as an index further down, so a -1 must stop the test here.
    ASSERT_GE(playing, 0);
    while (rig.moby(kProp).state == 2) swing_arm_update(rig.ctx, kProp);
    EXPECT_FALSE(rig.run.sound.voices[static_cast<size_t>(playing)].active) << "stopped at rest";
    EXPECT_EQ(rig.voice(), -1);
    // Without a provider a voice of -1 asks for the sound every tick.
    SwingRig quiet;
    quiet.ctx.sound = nullptr;
    quiet.moby(kProp).scene_state = 2;
    // Five updates are one to arm, one to take the signal and three swinging ticks, which gives
    // the three events expected.
    for (int i = 0; i < 5; ++i) swing_arm_update(quiet.ctx, kProp);
    EXPECT_EQ(quiet.game().moby_events.size(), 3u);
    EXPECT_EQ(quiet.voice(), -1);
}

TEST(SwingArm, ItsMissionOpensItAndAShortBlockKeepsItStill) {
    SwingRig rig;
    swing_arm_update(rig.ctx, kProp);
    for (int i = 0; i < 5; ++i) swing_arm_update(rig.ctx, kProp);
    EXPECT_EQ(rig.moby(kProp).state, 1) << "closed mission, no signal";
    rig.moby(kProp).scene_state = 1;
    swing_arm_update(rig.ctx, kProp);
    EXPECT_EQ(rig.moby(kProp).state, 1) << "signal 1 is not the swing signal";
    // Each of these two requests matches in one field only: the first has the right kind and the
    // wrong mission, the second the reverse. Both stay in the list when the full match is added,
    // so they must not hide it.
    rig.game().flow_requests.push_back({2, 11, 0});
    rig.game().flow_requests.push_back({3, 12, 0});
    swing_arm_update(rig.ctx, kProp);
    EXPECT_EQ(rig.moby(kProp).state, 1) << "requests of other kinds or missions";
    rig.game().flow_requests.push_back({2, 12, 0});
    swing_arm_update(rig.ctx, kProp);
    EXPECT_EQ(rig.moby(kProp).state, 2) << "a kind-2 request of its mission";
    EXPECT_EQ(rig.moby(kProp).scene_state, 0) << "the start clears the signal";
    SwingRig done;
    // No signal and no request is given here, so the group state of 255 alone has to start the
    // arm. The next rig uses 254 to show that only the exact value counts.
    done.groups.state = 255;
    swing_arm_update(done.ctx, kProp);
    swing_arm_update(done.ctx, kProp);
    EXPECT_EQ(done.moby(kProp).state, 2) << "its mission done on the level";
    SwingRig other;
    other.groups.state = 254;
    swing_arm_update(other.ctx, kProp);
    swing_arm_update(other.ctx, kProp);
    EXPECT_EQ(other.moby(kProp).state, 1);

    SwingRig short_block;
    short_block.moby(kProp).pvars.resize(swing_arm_pvar::kBlock - 4);
    // The signal is present, so the missing 4 bytes are the only reason for the arm to stay in
    // state 0 at its first height.
    short_block.moby(kProp).scene_state = 2;
    for (int i = 0; i < 3; ++i) swing_arm_update(short_block.ctx, kProp);
    EXPECT_EQ(short_block.moby(kProp).state, 0);
    EXPECT_EQ(short_block.z(), 8.0f);
}

// ---- The ground marker ----------------------------------------------------------

struct MarkerRow {
    const char* what;
    std::array<float, 3> ground;
    float heading, view;
    float speed;
    uint32_t kind;
    std::array<float, 3> marker;
};

TEST(GroundMarker, ItFollowsTheGroundPointOnlyWhileTheHeroFacesAwayAndMoves) {
    // The marker is moved to this fixed point whenever it should not be seen; the update does not
    // remove it or change its row.
    const std::array<float, 3> parked{15.0f, 15.0f, 15.0f};
    // The hero is at z = 9, so ground at 6.5 is 2.5 below him and is used as it is, even when he
    // stands still. Nearer ground is raised to his height, 8 to 9, if he moves and his heading
    // differs from the view by at least 135 degrees, about 2.356. Headings 3.0 and -3.0 differ by
    // 6.0, which wraps to about 0.28 and parks the marker; 2.0 and -1.0 differ by 3.0 and show it.
    const MarkerRow rows[] = {
        {"far below: the ground point", {100.5f, 100.0f, 6.0f}, 0.0f, 0.0f, 0.0f, 0, {100.5f, 100.0f, 6.0f}},
        {"2.5 below: the ground point", {100.0f, 100.0f, 6.5f}, 0.0f, 0.0f, 0.0f, 0, {100.0f, 100.0f, 6.5f}},
        {"facing away, moving: in his plane", {100.5f, 100.0f, 8.0f}, 3.0f, 0.0f, 0.1f, 0, {100.5f, 100.0f, 9.0f}},
        {"swimming: the ground point", {100.5f, 100.0f, 8.0f}, 3.0f, 0.0f, 0.1f, 17, {100.5f, 100.0f, 8.0f}},
        {"standing still: parked", {100.5f, 100.0f, 8.0f}, 3.0f, 0.0f, 0.001f, 0, parked},
        {"within 135 degrees: parked", {100.5f, 100.0f, 8.0f}, 2.3f, 0.0f, 0.1f, 0, parked},
        {"at 135 degrees: shown", {100.5f, 100.0f, 8.0f}, 2.3561945f, 0.0f, 0.1f, 0, {100.5f, 100.0f, 9.0f}},
        {"straight below: parked", {100.05f, 100.0f, 8.0f}, 3.0f, 0.0f, 0.1f, 0, parked},
        {"the turn wraps: parked", {100.5f, 100.0f, 8.0f}, 3.0f, -3.0f, 0.1f, 0, parked},
        {"the turn wraps: shown", {100.5f, 100.0f, 8.0f}, 2.0f, -1.0f, 0.1f, 0, {100.5f, 100.0f, 9.0f}},
    };
    for (const MarkerRow& r : rows) {
        SmallPropsRig rig(kGroundMarkerClass);
        rig.ctx.hero.ground_point = small_props_at(r.ground[0], r.ground[1], r.ground[2]);
        rig.ctx.hero.rotation.z = f(r.heading);
        rig.ctx.camera_yaw = f(r.view);
        rig.ctx.hero.ground_speed = f(r.speed);
        rig.ctx.hero.state_kind = r.kind;
        ground_marker_update(rig.ctx, kProp);
        EXPECT_EQ(rig.x(), r.marker[0]) << r.what;
        EXPECT_EQ(rig.y(), r.marker[1]) << r.what;
        EXPECT_EQ(rig.z(), r.marker[2]) << r.what;
    }
}

TEST(GroundMarker, TheHerosUpAxisDefinesHisPlane) {
    // Tilted: his up axis along x; the ground point 1 unit "below" him and
    // 0.5 aside lands in the plane through him across x.
    SmallPropsRig rig(kGroundMarkerClass);
    MobyRecord& body = rig.moby(0);
    body.matrix = {};
    body.matrix[2] = f(-1.0f);
    body.matrix[5] = f(1.0f);
    // Entries 8 to 10 hold the up axis, which is x here. Relative to the hero the ground point is
    // (-1, 0.5, 0); taking out the -1 along x moves it from (99, 100.5, 9) to (100, 100.5, 9).
    body.matrix[8] = f(1.0f);
    rig.ctx.hero.ground_point = small_props_at(99.0f, 100.5f, 9.0f);
    rig.ctx.hero.rotation.z = f(3.0f);
    rig.ctx.hero.ground_speed = f(0.1f);
    ground_marker_update(rig.ctx, kProp);
    if (rig.ctx.hero_found) {
        EXPECT_EQ(rig.x(), 100.0f);
        EXPECT_EQ(rig.y(), 100.5f);
        EXPECT_EQ(rig.z(), 9.0f);
    }
    // Without the hero's moby the up axis is z.
    rig.ctx.hero_found = false;
    // The matrix is still tilted at this point. If it were still used, the point would move along
    // x to 100 and keep z = 8; the expected 100.5 and 9 show that it is ignored.
    rig.ctx.hero.ground_point = small_props_at(100.5f, 100.0f, 8.0f);
    ground_marker_update(rig.ctx, kProp);
    EXPECT_EQ(rig.x(), 100.5f);
    EXPECT_EQ(rig.z(), 9.0f);
}

// ---- The dispensers -----------------------------------------------------------

struct DispenserRig : SmallPropsRig {
    DispenserRig() : SmallPropsRig(kDispenserClass) {
        for (uint64_t row : {kProp, kProp + 1}) {
            moby(row).pvars.assign(dispenser_pvar::kBlock, 0);
            // An area and a cuboid of -1 together mean no restriction: the hero counts wherever he
            // stands.
            pvar_write_u32(ctx.table, row, dispenser_pvar::kArea, static_cast<uint32_t>(-1));
            pvar_write_u32(ctx.table, row, dispenser_pvar::kCuboid, static_cast<uint32_t>(-1));
            pvar_write_u32(ctx.table, row, dispenser_pvar::kAmount, 100);
        }
        // The level selects the record in the takes table, so the tests put their data at index 1.
        game().current_level = 1;
        // A dispenser registers itself only if it is nearer than the distance already held, so the
        // search has to start from a very large value.
        game().nearest_distance = f(100000.0f);
    }
    int32_t amount(uint64_t row) {
        return static_cast<int32_t>(pvar_read_u32(ctx.table, row, dispenser_pvar::kAmount));
    }
    // The order matters: serials are handed out as the dispensers update, so the first row gets 0
    // and the second gets 1.
    void both() {
        dispenser_update(ctx, kProp);
        dispenser_update(ctx, kProp + 1);
    }
};

TEST(Dispenser, TheNearerOneIsRegisteredAndNearWithinTwenty) {
    struct Row {
        float a, b;
        uint64_t index;
        uint8_t near;
    };
    // The third row makes the second dispenser replace the first as the nearest. In the last row a
    // distance of exactly 20 is registered but is not near, so that limit is strict.
    for (const Row& r : {Row{10, 30, kProp, 1}, Row{25, 30, kProp, 0}, Row{30, 10, kProp + 1, 1}, Row{20, 21, kProp, 0}}) {
        DispenserRig rig;
        rig.moby(kProp).position = small_props_at(100.0f + r.a, 100.0f, 8.0f);
        rig.moby(kProp + 1).position = small_props_at(100.0f, 100.0f - r.b, 8.0f);
        rig.both();
        const GameState& g = rig.game();
        EXPECT_EQ(g.nearest_pending, 1u) << r.a;
        EXPECT_EQ(g.nearest_value, r.index) << r.a;
        // The hero is one unit higher than the dispensers, yet the distance is exactly 10 and not
        // sqrt(101): only x and y are measured.
        EXPECT_EQ(g.nearest_distance.to_host(), std::min(r.a, r.b)) << r.a;
        EXPECT_EQ(g.nearest_near, r.near) << r.a;
    }
}

TEST(Dispenser, ArmingTakesItsSerialAndTheRecordedTakes) {
    struct Row {
        uint8_t byte;  // the takes record's first byte: serials 0 (high nibble) and 1
        int32_t amount;
        bool first_gone, second_gone;
        int32_t first_left, second_left;
    };
    // Each recorded take costs 5. With 0x31 and an amount of 20, the first keeps 20 - 3 * 5 = 5
    // and the second 20 - 1 * 5 = 15. With 0x40 the first drops to 0 and is removed. The largest
    // nibble, 15, costs 75.
    const Row rows[] = {
        {0x40, 20, true, false, 0, 20},   {0x04, 20, false, true, 20, 0},  {0x31, 20, false, false, 5, 15},
        {0x00, 1, false, false, 1, 1},    {0x10, 5, true, false, 0, 5},    {0xF0, 100, false, false, 25, 100},
    };
    for (const Row& r : rows) {
        DispenserRig rig;
        std::array<uint8_t, 16> takes{};
        takes[0] = r.byte;
        // The empty record at index 0 belongs to level 0; the rig plays level 1.
        rig.game().dispenser_takes = {{}, takes};
        for (uint64_t row : {kProp, kProp + 1})
            pvar_write_u32(rig.ctx.table, row, dispenser_pvar::kAmount, static_cast<uint32_t>(r.amount));
        rig.both();
        EXPECT_EQ(rig.gone(kProp), r.first_gone) << int{r.byte};
        EXPECT_EQ(rig.gone(kProp + 1), r.second_gone) << int{r.byte};
        if (!r.first_gone) {
            EXPECT_EQ(rig.amount(kProp), r.first_left) << int{r.byte};
        }
        if (!r.second_gone) {
            EXPECT_EQ(rig.amount(kProp + 1), r.second_left) << int{r.byte};
        }
        EXPECT_EQ(rig.game().dispenser_serial, 2);
        if (!r.first_gone) {
            EXPECT_EQ(rig.moby(kProp).scene_state, 1) << "its serial + 1";
            EXPECT_EQ(rig.moby(kProp).flags & 0x41, 0x41);
            EXPECT_EQ(rig.moby(kProp).activation_distance, 255);
            EXPECT_EQ(pvar_read_vec4(rig.ctx.table, kProp, dispenser_pvar::kHome), rig.moby(kProp).position);
        }
        if (!r.second_gone) {
            EXPECT_EQ(rig.moby(kProp + 1).scene_state, 2);
        }
    }
    // A running dispenser starts the serials over; a signalled one, or one
    // past level 19, takes none.
    DispenserRig rig;
    // Every serial in the first two bytes has five takes, so a dispenser that wrongly read them
    // would drop from 100 to 75.
    rig.game().dispenser_takes.assign(30, std::array<uint8_t, 16>{0x55, 0x55});
    rig.moby(kProp).state = 1;
    rig.game().dispenser_serial = 9;
    rig.moby(kProp + 1).scene_state = 3;
    rig.both();
    EXPECT_EQ(rig.game().dispenser_serial, 0);
    EXPECT_EQ(rig.amount(kProp + 1), 100);
    EXPECT_EQ(rig.moby(kProp + 1).scene_state, 3);
    DispenserRig late;
    late.game().current_level = 20;
    // The table has 30 records and so does cover level 20; it is the level limit, not the size of
    // the table, that keeps the amount whole.
    late.game().dispenser_takes.assign(30, std::array<uint8_t, 16>{0x55, 0x55});
    late.both();
    EXPECT_EQ(late.amount(kProp), 100);
    EXPECT_EQ(late.game().dispenser_serial, 0);
    // Serial 32 and beyond read no takes; a block too short is removed.
    DispenserRig high;
    high.game().dispenser_takes.assign(2, std::array<uint8_t, 16>{0x55, 0x55});
    // A record of 16 bytes with two nibbles each covers serials 0 to 31. Filling it with 0xFF
    // makes a read at any place in it cost 75, so a wrapped index would show.
    high.game().dispenser_takes[1].fill(0xFF);
    high.game().dispenser_serial = 32;
    dispenser_update(high.ctx, kProp);
    EXPECT_EQ(high.amount(kProp), 100);
    DispenserRig short_block;
    short_block.moby(kProp).pvars.resize(dispenser_pvar::kBlock - 1);
    dispenser_update(short_block.ctx, kProp);
    EXPECT_TRUE(short_block.gone(kProp));
}

TEST(Dispenser, TheHeroMustStandInItsAreaOrItsCuboid) {
    struct Row {
        int32_t area, cuboid;
        float hero_x;
        bool counts;
    };
    // The area: the square 90..110 in x and y; the cuboid: the box of
    // half-size 2 round (130, 100, 9).
    const Row rows[] = {
        {-1, -1, 100.0f, true}, {0, -1, 100.0f, true}, {0, -1, 120.0f, false}, {0, 0, 130.0f, true},
        {0, 0, 120.0f, false},  {-1, 0, 131.0f, true}, {-1, 0, 100.0f, false}, {1, -1, 100.0f, false},
    };
    for (const Row& r : rows) {
        DispenserRig rig;
        rig.game().path_table = {{small_props_at(90, 90, 0), small_props_at(110, 90, 0), small_props_at(110, 110, 0), small_props_at(90, 110, 0)}};
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids.push_back(test::cuboid_at(130.0f, 100.0f, 9.0f));
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        rig.game().shared_level_record = record;
        pvar_write_u32(rig.ctx.table, kProp, dispenser_pvar::kArea, static_cast<uint32_t>(r.area));
        pvar_write_u32(rig.ctx.table, kProp, dispenser_pvar::kCuboid, static_cast<uint32_t>(r.cuboid));
        rig.ctx.hero.position = small_props_at(r.hero_x, 100.0f, 9.0f);
        dispenser_update(rig.ctx, kProp);
        EXPECT_EQ(rig.game().nearest_pending, r.counts ? 1u : 0u) << r.area << " " << r.cuboid << " " << r.hero_x;
    }
    // On the alternative link of kind 27 its point is the hero's place.
    DispenserRig alt;
    alt.game().path_table = {{small_props_at(90, 90, 0), small_props_at(110, 90, 0), small_props_at(110, 110, 0), small_props_at(90, 110, 0)}};
    pvar_write_u32(alt.ctx.table, kProp, dispenser_pvar::kArea, 0);
    alt.ctx.hero.position = small_props_at(200.0f, 100.0f, 9.0f);
    alt.ctx.hero.alt_point = small_props_at(103.0f, 104.0f, 9.0f);
    // Both conditions are needed: a link of -2 fails even with kind 27, and link 5 fails with kind
    // 26. The hero himself stands at x = 200, outside the area, so only the alternative point can
    // make him count.
    for (auto [link, kind, counts] : {std::tuple{int64_t{-2}, 27u, false}, std::tuple{int64_t{5}, 26u, false},
                                      std::tuple{int64_t{5}, 27u, true}}) {
        alt.ctx.hero.alt_link = link;
        alt.ctx.hero.alt_kind = kind;
        // The flag has to be cleared by hand between cases, or one that counted would carry over
        // into the next.
        alt.game().nearest_pending = 0;
        dispenser_update(alt.ctx, kProp);
        EXPECT_EQ(alt.game().nearest_pending, counts ? 1u : 0u) << link << " " << kind;
    }
    // From (100, 100) to (103, 104) is the 3-4-5 triangle; measured from the hero's own position
    // it would be 100.
    EXPECT_EQ(alt.game().nearest_distance.to_host(), 5.0f) << "measured from the alternative point";
}

// Headless: a plant, a swing arm, a marker and a dispenser on the arena with
// the hero walking a circle through them; the arm signalled every 150 ticks,
// the dispenser placed again each time its takes use it up.
struct SmallPropsRun {
    static constexpr uint64_t kPlant = 1, kArm = 2, kMarker = 3, kSpot = 4;
    test::ArenaRig rig{4};
    test::RecordingLevelGroups groups;  // every group open, or every one closed
    SmallPropsRun() {
        rig.ctx.level_groups = &groups;
        // The order has to follow the row constants above, since each class is looked up as row -
        // 1.
        const uint16_t classes[] = {kPlantClass, kSwingArmClass, kGroundMarkerClass, kDispenserClass};
        for (uint64_t row = kPlant; row <= kSpot; ++row) {
            MobyRecord& m = rig.moby(row);
            m.class_id = classes[row - 1];
            m.state = 0;
            m.position = small_props_at(100.0f + static_cast<float>(row), 100.0f, 8.0f);
        }
        rig.animated(kPlantClass);
        rig.moby(kArm).pvars.assign(swing_arm_pvar::kBlock, 0);
        rig.moby(kArm).respawn_group = 3;
        MobyRecord& body = rig.moby(0);
        body.matrix = {};
        body.matrix[0] = body.matrix[5] = body.matrix[10] = body.matrix[15] = f(1.0f);
        rig.game().current_level = 1;
        // The first nibble is 1, so a dispenser armed with serial 0 and an amount of 12 keeps 7.
        rig.game().dispenser_takes.assign(2, std::array<uint8_t, 16>{0x12, 0x34, 0x56});
        place_dispenser();
    }
    void place_dispenser() {
        MobyRecord& m = rig.moby(kSpot);
        m.state = 0;
        // A dispenser with a signal already set takes no serial and reads no takes, so the old one
        // must go before it can arm afresh.
        m.scene_state = 0;
        // Filling with 0xFF sets the area and the cuboid to -1 in one step. The amount has to be
        // written after it, or it would be overwritten.
        m.pvars.assign(dispenser_pvar::kBlock, 0xFF);
        pvar_write_u32(rig.ctx.table, kSpot, dispenser_pvar::kAmount, 12);
    }
    // Every input comes from the tick number or from state the run itself holds, which is what
    // lets two runs give the same digests.
    void tick(uint64_t t) {
        const float a = static_cast<float>(t) * 0.04f;
        HeroRecord& hero = rig.ctx.hero;
        // The old position must be read before the new one is stored, because the displacement
        // that stirs the plant is the difference between them.
        const Ps2Vec before = hero.position;
        const float x = 101.0f + 2.0f * host::cos_f32(a);
        hero.position = small_props_at(x, 100.0f + 2.0f * host::sin_f32(a), 8.5f);
        hero.frame_displacement = formats::vec3_sub(hero.position, before);
        hero.rotation.z = f(static_cast<float>(t % 61) * 0.1f - 3.0f);
        // For 25 ticks in every 100 the ground is 3.5 below the hero, deep enough for the marker
        // to use it directly; otherwise it is 1 below and the facing and speed rules decide.
        hero.ground_point = small_props_at(x + 0.3f, 100.0f, (t / 25) % 4 == 0 ? 5.0f : 7.5f);
        hero.ground_speed = f((t / 40) % 3 == 0 ? 0.0f : 0.1f);
        hero.state_kind = (t / 70) % 5 == 2 ? 17 : 0;
        // The signals are 150 ticks apart and a swing takes 121, so the arm is back at rest before
        // the next one.
        if (t % 150 == 10) rig.moby(kArm).scene_state = 2;
        if (t == 400) rig.game().flow_requests.push_back({2, 3, 0});
        if (rig.moby(kPlant).anim.target_sequence == 1 && t % 9 == 0) rig.moby(kPlant).anim.advance_flags = 0x2;
        if (rig.moby(kSpot).state >= moby_state::kRemovedStatic || t % 97 == 0) place_dispenser();
        // The nearest search starts afresh on each tick and before the updates; a distance left
        // from an earlier tick could otherwise keep the dispenser from registering.
        rig.game().nearest_pending = 0;
        rig.game().nearest_distance = f(100000.0f);
        rig.game().nearest_near = 0;
        foliage_update(rig.ctx, kPlant);
        swing_arm_update(rig.ctx, kArm);
        ground_marker_update(rig.ctx, kMarker);
        dispenser_update(rig.ctx, kSpot);
        ++rig.ctx.frame;
    }
};

void small_props_digest(Digest& d, const std::unique_ptr<SmallPropsRun>& r) {
    for (uint64_t row = SmallPropsRun::kPlant; row <= SmallPropsRun::kSpot; ++row) {
        const MobyRecord& m = r->rig.ctx.table.records[row];
        // The pinned digests depend on these fields and their order, so adding, dropping or moving
        // one here means new pinned values.
        d.add(m.position, m.rotation, m.pvars, m.state, m.anim.target_sequence, m.scene_state);
    }
    const GameState& g = r->rig.ctx.game;
    d.add(g.nearest_pending, g.nearest_value, g.nearest_distance, g.nearest_near,
          static_cast<uint64_t>(g.moby_events.size()), g.dispenser_serial);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kSmallPropsGoldens[] = {
    {"SmallProps", 600, 0x42ea739182eeefbe,
     {0x7ad7dae41d57664a, 0xbbcc4a1b1dede04c, 0xcd70aae21841e17f, 0x382339d15d14ffb7, 0x97fa19b3b4eebcb4,
      0x27649ea21157beb9, 0x0657b81d4cc0b886, 0xf77c2b7f99527871, 0xe3bd9138f9a752c9, 0x8f159f4aaf0311a9,
      0xc6b305e9aa550763}},
};

TEST(SmallPropsHeadless, RunsRepeatablyAndAsPinned) {
    // Each run builds a new object, so nothing carries over from the first run to the second.
    const auto build = [] { return std::make_unique<SmallPropsRun>(); };
    const auto tick = [](std::unique_ptr<SmallPropsRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, small_props_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, small_props_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kSmallPropsGoldens, "SmallProps", digests));
    // Repeating and matching would also hold for a run in which nothing moves; asking for more
    // than 300 different digests rules that out.
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
