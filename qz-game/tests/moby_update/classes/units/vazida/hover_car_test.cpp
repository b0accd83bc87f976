// The hover car shuttles of both rows: placement and availability (the item
// rule, the request rule), the destination messages, where the hero must
// stand, the route choice, a whole ride with the twin car swapped between the
// stations, the glide and flight times, the follow path, the flight sound,
// the bob's limits, the motion record, a ride path whose first two points
// coincide, a missing cuboid or path, and a headless two-car ride.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/hover_car.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/level_group_fakes.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/vazida_level.hpp"

namespace qz::game {
namespace {

namespace hct_p = hover_car_pvar;
namespace hct_s = hover_car_state;
namespace hct_h = creature_host;

// Table slots of the two cars. Slot 1 is the default row of the rig's helpers and the car the hero
// boards; slot 2 takes part where a test calls both() or builds an HctRide.
constexpr uint64_t kHctCar = 1, kHctTwin = 2;
constexpr uint8_t kHctGroup = 6;

// Runs the update routine of a hover car directly, with no scheduler between. The configuration is
// held by address, so whatever is passed to use() must outlive the rig. Reads and writes of pvars
// go through the same table that the routine uses, so a test can force a slot between two ticks.
struct HoverCarRig : test::VazidaLevel {
    const HoverCarConfig* config = &kVazidaHoverCarConfig;
    test::RecordingLevelGroups groups;  // no group done
    HoverCarRig() {
        car_level();
        // The context gets the address of a member, so the rig has to stay where it was built for
        // as long as it ticks.
        ctx.level_groups = &groups;
    }
    void use(const HoverCarConfig& c) { config = &c; }
    // One frame for one car. The frame counter goes up before the update, so the routine already
    // sees the new frame number.
    void tick(uint64_t row = kHctCar) {
        ++ctx.frame;
        hover_car_update(ctx, row, *config);
    }
    // One frame for two cars: the counter rises once and slot 1 runs before slot 2. The twin's
    // update therefore sees what the ridden car did in the same frame, and the per-tick state
    // lists of HctRide depend on that order.
    void both() {
        ++ctx.frame;
        for (const uint64_t r : {kHctCar, kHctTwin}) hover_car_update(ctx, r, *config);
    }
    // The slot is read as 16 unsigned bits and then made signed, so a stored 0xFFFF comes back as
    // -1, the value for no station and no voice.
    int16_t i16(uint64_t at, uint64_t row = kHctCar) {
        return static_cast<int16_t>(pvar_read_u16(ctx.table, row, at));
    }
    float f32(uint64_t at, uint64_t row = kHctCar) { return hct_h::pvar_f32(ctx.table, row, at); }
    // The mask keeps the low 16 bits, so -1 is stored as 0xFFFF and i16() returns it as -1 again.
    void put_i16(uint64_t at, int32_t v, uint64_t row = kHctCar) {
        pvar_write_u16(ctx.table, row, at, static_cast<uint16_t>(v & 0xFFFF));
    }
    // The hero on the car, offset along its rows 0 and 1.
    void aboard(uint64_t row = kHctCar, float along = 0.0f, float side = 0.0f) {
        const MobyRecord& m = moby(row);
        // The offsets are added to world x and y, which match the car's rows 0 and 1 only while
        // its matrix is unturned. The height is the car's own, so a test that needs another height
        // must set it after this call.
        ctx.hero.position = {hct_h::w(m.position.x.to_host() + along), hct_h::w(m.position.y.to_host() + side),
                             m.position.z, hct_h::w(1.0f)};
        // Kind 1, the car's slot and a clear hold flag together count as standing on the car.
        // Every call sets them again, so a test that wants one of them broken must change it
        // afterwards.
        ctx.hero.ground_hit_kind = 1;
        ctx.hero.ground_hit_moby = row;
        ctx.hero.ground_hold = 0;
    }
    // Replaces the whole mask of newly pressed buttons, so press(false) also drops a press left
    // from the tick before.
    void press(bool on) { ctx.hero.input.pad.pressed = on ? 0x10u : 0u; }
    // A message box shown by the car this frame (and the text).
    bool message_shown() const { return ctx.game.message_box_owner == uint32_t{kHoverCarMessageSlot}; }
    // The car placed (state 0 run once), then the box cleared.
    void placed(uint64_t row, int32_t station) {
        hover_car(row, *config, station);
        tick(row);
    }
    // The stations share one height and differ in x and y. The at() calls throw for a station of
    // -1, so callers test for that first.
    Ps2Vec station_point(int32_t k) const {
        return hct_h::point(test::kVazidaCarStationsAt.at(k)[0], test::kVazidaCarStationsAt.at(k)[1],
                            test::kVazidaCarStationZ, 1.0f);
    }
    // message_shown() looks at the owner alone, and an owner set in an earlier tick would still
    // count. Clearing the box first makes the answer belong to the next tick.
    void clear_box() {
        ctx.game.message_box_owner = 0;
        ctx.game.message_box_text_id = 0;
        ctx.game.message_box_state = 0;
    }
};

// Straight distance over x, y and z; the fourth lane is left out, so points with a different w
// still compare as equal places.
float hct_gap(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = a.x.to_host() - b.x.to_host(), dy = a.y.to_host() - b.y.to_host(),
                dz = a.z.to_host() - b.z.to_host();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// ---- Rows ------------------------------------------------------------------------------

TEST(VazidaHoverCar, EachRowRunsItsOwnConfiguration) {
    struct Case {
        const char* name;
        UnitRoutine routine;
    };
    const Case cases[] = {{"U558 1410", &vazida_hover_car_update}, {"U215 998", &rorive_hover_car_update}};
    for (const Case& c : cases) {
        EXPECT_EQ(test::only_row_routine(c.name), c.routine) << c.name;
    }
    // The level-5 car's entry reads its own slots: a car at station 0 takes
    // its station into the u16 at 180.
    HoverCarRig rig;
    rig.use(kRoriveHoverCarConfig);
    rig.hover_car(kHctCar, kRoriveHoverCarConfig, 0);
    // Called by name and not through tick(), which would pass in the rig's configuration. The
    // routine has to bring its own, and the slots read below show which one it took.
    rorive_hover_car_update(rig.ctx, kHctCar);
    EXPECT_EQ(rig.i16(180), 0);
    EXPECT_EQ(rig.i16(176), -1) << "the extra slot";
    EXPECT_EQ(rig.moby(kHctCar).state, hct_s::kReady);
}

// The block must reach past the furthest slot of a configuration, which need not be the
// acceleration slot.
TEST(VazidaHoverCar, TheBlockGrowsToHoldEverySlot) {
    struct Case {
        const HoverCarConfig* config;
        size_t grown;
    };
    // The level-5 car's follow-path slot (220) lies past its acceleration
    // slot (216): a block of 220 bytes would leave it out.
    const Case cases[] = {{&kVazidaHoverCarConfig, 204}, {&kRoriveHoverCarConfig, 224}};
    for (const Case& c : cases) {
        HoverCarRig rig;
        rig.use(*c.config);
        rig.hover_car(kHctCar, *c.config, 0);
        // Cuts the block off right after the acceleration slot. For the level-5 car that is 216 +
        // 4 = 220 bytes, while its follow path occupies 220 to 223, so the tick has to enlarge the
        // block to 224 before it reads there.
        rig.moby(kHctCar).pvars.resize(c.config->acceleration + 4);
        rig.moby(kHctCar).state = hct_s::kGlideOut;  // reads the follow path
        rig.tick();
        EXPECT_EQ(rig.moby(kHctCar).pvars.size(), c.grown);
    }
}

// ---- Placement and availability --------------------------------------------------------

TEST(VazidaHoverCar, APlacedCarKeepsItsStationWhereItsLevelReadsIt) {
    // Level 16: voice at 170, station at 172; level 5: the extra word at 176,
    // voice at 178, station at 180.
    HoverCarRig rig;
    // Station 1 is closed without item 33 on this row; with it the car is placed and ready in one
    // tick.
    rig.ctx.hero.owned_items[33] = 1;
    rig.hover_car(kHctCar, kVazidaHoverCarConfig, 1);
    // A leftover voice of 7, so that the -1 read after the tick can only come from placement
    // resetting the slot.
    pvar_write_u16(rig.ctx.table, kHctCar, 170, 7);
    rig.tick();
    EXPECT_EQ(rig.i16(170), -1);
    EXPECT_EQ(rig.i16(172), 1);
    HoverCarRig ror;
    ror.use(kRoriveHoverCarConfig);
    ror.hover_car(kHctCar, kRoriveHoverCarConfig, 3);
    ror.tick();
    EXPECT_EQ(ror.i16(176), -1);
    EXPECT_EQ(ror.i16(178), -1);
    EXPECT_EQ(ror.i16(180), 3);
}

// Only the height is moved off the station. 0.9 either way still finds station 2 and 1.5 either
// way finds none. Station 2 needs no item on this row, so the state tells the two results apart as
// well.
TEST(VazidaHoverCar, AStationCountsWithinOneUnit) {
    struct Case {
        float off;
        int16_t station;
    };
    const Case cases[] = {{0.0f, 2}, {0.9f, 2}, {-0.9f, 2}, {1.5f, -1}, {-1.5f, -1}};
    for (const Case& c : cases) {
        HoverCarRig rig;
        rig.hover_car(kHctCar, kVazidaHoverCarConfig, 2);
        rig.moby(kHctCar).position.z = hct_h::w(test::kVazidaCarStationZ + c.off);
        rig.tick();
        EXPECT_EQ(rig.i16(kVazidaHoverCarConfig.station), c.station) << c.off;
        EXPECT_EQ(rig.moby(kHctCar).state, c.station == 2 ? hct_s::kReady : hct_s::kUnavailable) << c.off;
    }
}

// Each case runs the placing tick once and checks the station found, the resulting state and the
// flags that go with it. Off every station the two rows differ: the item rule still decides for
// the first, while the second stays in kPlace even with an id pending, to try again.
TEST(VazidaHoverCar, PlacementFindsTheStationAndTheRuleDecides) {
    struct Case {
        const char* what;
        const HoverCarConfig* config;
        int32_t station;
        bool item;
        int pending;  // 0 none, 1 the first request id, 2 the second
        uint8_t state;
    };
    const Case cases[] = {
        {"vazida station 2 without item 33", &kVazidaHoverCarConfig, 2, false, 0, hct_s::kReady},
        {"vazida station 0 without item 33", &kVazidaHoverCarConfig, 0, false, 0, hct_s::kUnavailable},
        {"vazida station 1 without item 33", &kVazidaHoverCarConfig, 1, false, 0, hct_s::kUnavailable},
        {"vazida station 0 with item 33", &kVazidaHoverCarConfig, 0, true, 0, hct_s::kReady},
        {"vazida off every station with item 33", &kVazidaHoverCarConfig, -1, true, 0, hct_s::kReady},
        {"vazida off every station without", &kVazidaHoverCarConfig, -1, false, 0, hct_s::kUnavailable},
        {"rorive station 2, nothing pending", &kRoriveHoverCarConfig, 2, false, 0, hct_s::kUnavailable},
        {"rorive station 2, first id pending", &kRoriveHoverCarConfig, 2, false, 1, hct_s::kReady},
        {"rorive station 2, second id pending", &kRoriveHoverCarConfig, 2, false, 2, hct_s::kReady},
        {"rorive station 4", &kRoriveHoverCarConfig, 4, false, 0, hct_s::kReady},
        {"rorive off every station", &kRoriveHoverCarConfig, -1, true, 1, hct_s::kPlace},
    };
    for (const Case& c : cases) {
        HoverCarRig rig;
        rig.use(*c.config);
        rig.ctx.hero.owned_items[33] = c.item ? 1 : 0;
        // Pending 1 requests id 40 and pending 2 requests id 41; either one opens station 2 of the
        // second row.
        if (c.pending != 0) level_request_2(rig.ctx, static_cast<uint8_t>(39 + c.pending));
        rig.hover_car(kHctCar, *c.config, c.station);
        // A bit unrelated to hiding is set beforehand. A ready car must keep exactly 0x0100 and an
        // unavailable one must become 0x0101, which shows that bit 0 is added without disturbing
        // the rest.
        rig.moby(kHctCar).flags = 0x0100;
        rig.tick();
        const MobyRecord& m = rig.moby(kHctCar);
        EXPECT_EQ(m.state, c.state) << c.what;
        EXPECT_EQ(rig.i16(c.config->station), c.station) << c.what;
        if (c.state == hct_s::kReady) {
            EXPECT_EQ(m.flags, 0x0100) << c.what;
            EXPECT_EQ(m.always_active, 1) << c.what;
        } else if (c.state == hct_s::kUnavailable) {
            EXPECT_EQ(m.flags, 0x0101) << c.what;
            EXPECT_EQ(m.kept_in_grid, 0) << c.what;
            EXPECT_EQ(m.always_active, 0) << c.what;
        }
        if (c.station >= 0) {
            // Placed by the station's cuboid: its position and its turn.
            EXPECT_EQ(pvar_read_vec4(rig.ctx.table, kHctCar, hct_p::kBasePosition), rig.station_point(c.station))
                << c.what;
            // The rotation holds x, y and z as four-byte floats, so offset 8 is the turn about z.
            EXPECT_FLOAT_EQ(rig.f32(hct_p::kBaseRotation + 8), test::kVazidaCarStationTurns.at(c.station)[1])
                << c.what;
        }
    }
}

// The rule is asked again on every tick spent unavailable, so a car closed at placement opens on
// the first tick after its condition is met and needs no new placement.
TEST(VazidaHoverCar, AnUnavailableCarWaitsForItsRule) {
    HoverCarRig rig;
    rig.placed(kHctCar, 0);
    ASSERT_EQ(rig.moby(kHctCar).state, hct_s::kUnavailable);
    for (int i = 0; i < 5; ++i) rig.tick();
    EXPECT_EQ(rig.moby(kHctCar).state, hct_s::kUnavailable);
    rig.ctx.hero.owned_items[33] = 1;
    rig.tick();
    EXPECT_EQ(rig.moby(kHctCar).state, hct_s::kReady);
    EXPECT_EQ(rig.moby(kHctCar).flags & 1, 0);

    // The request rule: off station 2 at once; at station 2 once an id is pending.
    HoverCarRig ror;
    ror.use(kRoriveHoverCarConfig);
    ror.placed(kHctCar, 2);
    ASSERT_EQ(ror.moby(kHctCar).state, hct_s::kUnavailable);
    ror.tick();
    EXPECT_EQ(ror.moby(kHctCar).state, hct_s::kUnavailable);
    level_request_2(ror.ctx, 41);
    ror.tick();
    EXPECT_EQ(ror.moby(kHctCar).state, hct_s::kReady);
    HoverCarRig away;
    away.use(kRoriveHoverCarConfig);
    away.hover_car(kHctCar, kRoriveHoverCarConfig, 3);
    // Station 3 is outside the request rule, so placing the car there would not leave it
    // unavailable. The state and the station slot are written by hand to start from that case.
    away.moby(kHctCar).state = hct_s::kUnavailable;
    away.put_i16(kRoriveHoverCarConfig.station, 3);
    away.tick();
    EXPECT_EQ(away.moby(kHctCar).state, hct_s::kReady);
}

// ---- Standing on the car ---------------------------------------------------------------

TEST(VazidaHoverCar, TheMessageNamesTheDestination) {
    struct Case {
        const HoverCarConfig* config;
        int32_t destination;
        int32_t text;
    };
    const Case cases[] = {
        {&kVazidaHoverCarConfig, 0, 16009}, {&kVazidaHoverCarConfig, 1, 16010}, {&kVazidaHoverCarConfig, 2, 5018},
        {&kVazidaHoverCarConfig, 3, 5020},  {&kVazidaHoverCarConfig, 4, 5017},  {&kVazidaHoverCarConfig, 5, 5019},
        {&kVazidaHoverCarConfig, -1, 5019}, {&kRoriveHoverCarConfig, 0, 5029},  {&kRoriveHoverCarConfig, 1, 5016},
        {&kRoriveHoverCarConfig, 2, 5018},  {&kRoriveHoverCarConfig, 3, 5020},  {&kRoriveHoverCarConfig, 4, 5017},
        {&kRoriveHoverCarConfig, 7, 5019},
    };
    for (const Case& c : cases) {
        HoverCarRig rig;
        rig.use(*c.config);
        rig.hover_car(kHctCar, *c.config, -1);
        rig.moby(kHctCar).state = hct_s::kReady;
        // No station: no route is chosen and the destination stays.
        rig.put_i16(c.config->station, -1);
        rig.put_i16(c.config->destination, c.destination);
        rig.aboard();
        rig.tick();
        EXPECT_TRUE(rig.message_shown()) << c.destination;
        EXPECT_EQ(rig.ctx.game.message_box_text_id, c.text) << c.destination;
    }
}

TEST(VazidaHoverCar, TheHeroMustStandNearTheMiddle) {
    struct Case {
        const HoverCarConfig* config;
        float along, side;
        bool starts;
    };
    const Case cases[] = {
        {&kVazidaHoverCarConfig, 0.0f, 1.19f, true},   {&kVazidaHoverCarConfig, 0.0f, 1.2f, false},
        {&kVazidaHoverCarConfig, 0.0f, -1.2f, false},  {&kVazidaHoverCarConfig, 0.0f, -1.19f, true},
        {&kVazidaHoverCarConfig, 5.0f, 0.0f, true},    {&kVazidaHoverCarConfig, -5.0f, 0.0f, true},
        {&kRoriveHoverCarConfig, -0.75f, 0.0f, false}, {&kRoriveHoverCarConfig, -0.74f, 0.0f, true},
        {&kRoriveHoverCarConfig, 0.99f, 0.0f, true},   {&kRoriveHoverCarConfig, 1.0f, 0.0f, false},
        {&kRoriveHoverCarConfig, 0.0f, 1.2f, false},
    };
    for (const Case& c : cases) {
        HoverCarRig rig;
        rig.use(*c.config);
        // Station 2 of the first row and station 0 of the second are open without an item or a
        // request, so the cars are ready and only the hero's offset decides.
        rig.placed(kHctCar, c.config == &kVazidaHoverCarConfig ? 2 : 0);
        ASSERT_EQ(rig.moby(kHctCar).state, hct_s::kReady);
        rig.clear_box();
        // At the origin, the offsets are exact.
        rig.moby(kHctCar).position = hct_h::point(0, 0, 10, 1);
        rig.aboard(kHctCar, c.along, c.side);
        rig.press(true);
        rig.tick();
        EXPECT_EQ(rig.message_shown(), c.starts) << c.along << " " << c.side;
        EXPECT_EQ(rig.moby(kHctCar).state, c.starts ? hct_s::kGlideOut : hct_s::kReady) << c.along << " " << c.side;
    }
    // A car tilted about x (row 1 = (0, 0.6, 0.8)): the height counts too.
    struct Tilt {
        float side, up;
        bool starts;
    };
    // The sideways offset is measured along row 1, here 0.6 times side plus 0.8 times up. (1, 1)
    // gives 1.4 and fails, (1, -1) gives -0.2 and passes, (0, 1) gives 0.8 and passes, (0, 1.6)
    // gives 1.28 and fails.
    const Tilt tilts[] = {{1.0f, 1.0f, false}, {1.0f, -1.0f, true}, {0.0f, 1.0f, true}, {0.0f, 1.6f, false}};
    for (const Tilt& c : tilts) {
        HoverCarRig rig;
        rig.placed(kHctCar, 2);
        rig.clear_box();
        rig.moby(kHctCar).position = hct_h::point(0, 0, 10, 1);
        // Four floats make a row, so elements 5 and 6 are the y and z of row 1.
        rig.moby(kHctCar).matrix[5] = hct_h::w(0.6f);
        rig.moby(kHctCar).matrix[6] = hct_h::w(0.8f);
        rig.aboard(kHctCar, 0.0f, c.side);
        // aboard() has just copied the car's height, so the raised or lowered one has to be
        // written after it.
        rig.ctx.hero.position.z = hct_h::w(10.0f + c.up);
        rig.press(true);
        rig.tick();
        EXPECT_EQ(rig.moby(kHctCar).state, c.starts ? hct_s::kGlideOut : hct_s::kReady) << c.side << " " << c.up;
    }
}

// Each case breaks one condition of a ride that would otherwise start, and the car must stay
// ready.
TEST(VazidaHoverCar, NoRideWithoutTheButtonTheBoxOrTheGround) {
    struct Case {
        const char* what;
        bool press;
        uint32_t other_owner;  // a box held by another owner
        uint64_t ground_kind;
        uint16_t hold;
    };
    const Case cases[] = {
        {"no button", false, 0, 1, 0},
        {"the box held by another", true, 3, 1, 0},
        {"not on a moby", true, 0, 0, 0},
        {"the hold flag", true, 0, 1, 1},
    };
    for (const Case& c : cases) {
        HoverCarRig rig;
        rig.placed(kHctCar, 2);
        rig.aboard();
        // These follow aboard(), which would set the ground kind back to 1 and the hold flag back
        // to 0.
        rig.ctx.hero.ground_hit_kind = c.ground_kind;
        rig.ctx.hero.ground_hold = c.hold;
        rig.press(c.press);
        if (c.other_owner != 0) {
            rig.ctx.game.message_box_owner = c.other_owner;
            rig.ctx.game.message_box_state = 2;
            rig.ctx.game.message_box_text_id = 77;
        }
        rig.tick();
        EXPECT_EQ(rig.moby(kHctCar).state, hct_s::kReady) << c.what;
    }
}

// Stations 0 and 1 lead to each other on both rows. On the first, station 2 leads to 1. On the
// second, station 2 leads to 3, or to 4 once id 40 is pending, and both 3 and 4 lead back to 2.
// The route is chosen while the hero stands on the car, before any button.
TEST(VazidaHoverCar, TheRouteFollowsTheStation) {
    struct Case {
        const HoverCarConfig* config;
        int32_t station;
        bool pending;
        int32_t destination;
    };
    const Case cases[] = {
        {&kVazidaHoverCarConfig, 0, false, 1}, {&kVazidaHoverCarConfig, 1, false, 0},
        {&kVazidaHoverCarConfig, 2, false, 1}, {&kRoriveHoverCarConfig, 0, false, 1},
        {&kRoriveHoverCarConfig, 1, false, 0}, {&kRoriveHoverCarConfig, 2, false, 3},
        {&kRoriveHoverCarConfig, 2, true, 4},  {&kRoriveHoverCarConfig, 3, false, 2},
        {&kRoriveHoverCarConfig, 4, false, 2},
    };
    for (const Case& c : cases) {
        HoverCarRig rig;
        rig.use(*c.config);
        rig.ctx.hero.owned_items[33] = 1;
        // Id 41 opens station 2 without changing its route, so the case with nothing further
        // pending can still board there and go to 3.
        level_request_2(rig.ctx, 41);  // station 2 of level 5 open
        if (c.pending) level_request_2(rig.ctx, 40);
        rig.placed(kHctCar, c.station);
        ASSERT_EQ(rig.moby(kHctCar).state, hct_s::kReady);
        rig.aboard();
        rig.tick();
        EXPECT_EQ(rig.i16(c.config->destination), c.destination) << c.station;
        // The ride path joins the two stations: its first point is this
        // station's, its last the destination's.
        const uint32_t path = pvar_read_u32(rig.ctx.table, kHctCar, c.config->ride_path);
        // Stops before the table is indexed if the slot still holds no usable path.
        ASSERT_LT(path, rig.game().path_table.size());
        const PathPoints& p = rig.game().path_table[path];
        EXPECT_LT(hct_gap(p.front(), rig.station_point(c.station)), 1e-4f) << c.station;
        EXPECT_LT(hct_gap(p.back(), rig.station_point(c.destination)), 1e-4f) << c.station;
        // Its rates: 5 points 12 units apart (the diagonals more).
        const float l = hct_gap(p[0], p[1]);
        // The rates are per unit of the path parameter, which runs from 0 to 1. The length is
        // estimated as the number of points times the first gap: 5 points 12 apart give 1/60, so
        // an acceleration of about 0.0000231 and a top speed of about 0.00556 a tick.
        const float u = 1.0f / (5.0f * l);
        EXPECT_FLOAT_EQ(rig.f32(c.config->acceleration), 0.001388889f * u);
        EXPECT_FLOAT_EQ(rig.f32(c.config->top_speed), u * 0.33333334f);
    }
}

// The estimate uses the first gap and the point count even when that is a poor measure. Two points
// 5 apart give 1/10; a single point 5 from the origin gives 1/5; two equal first points give a
// length of 0.
TEST(VazidaHoverCar, ShortRidePathsTakeTheirRatesFromTheFirstPoint) {
    struct Case {
        std::vector<Ps2Vec> points;
        float length;  // from point 0 to point 1, or to the origin for one point
    };
    const Case cases[] = {
        {{hct_h::point(96, 96, 10), hct_h::point(99, 100, 10)}, 5.0f},
        {{hct_h::point(3, 4, 0), hct_h::point(3, 4, 0), hct_h::point(9, 4, 0)}, 0.0f},
        {{hct_h::point(0, 3, 4)}, 5.0f},
    };
    for (const Case& c : cases) {
        HoverCarRig rig;
        rig.ctx.hero.owned_items[33] = 1;
        rig.placed(kHctCar, 0);
        const int32_t path = rig.add_path(c.points);
        // The u32 at 144 is the ride path that the station 0 route of this row uses. It is
        // replaced after placement and before the hero boards, because boarding is when the rates
        // are worked out.
        pvar_write_u32(rig.ctx.table, kHctCar, 144, static_cast<uint32_t>(path));
        rig.aboard();
        rig.tick();
        // A length of 0 makes this infinite in IEEE arithmetic. The car's rates are then infinite
        // too, and equal infinities pass the comparison.
        const float u = 1.0f / (static_cast<float>(c.points.size()) * c.length);
        EXPECT_FLOAT_EQ(rig.f32(kVazidaHoverCarConfig.acceleration), 0.001388889f * u) << c.points.size();
        EXPECT_FLOAT_EQ(rig.f32(kVazidaHoverCarConfig.top_speed), u * 0.33333334f) << c.points.size();
    }
}

// ---- The ride --------------------------------------------------------------------------

// Ticks of the braked seek from 0 to 1 at the rates.
int hct_seek_ticks(float a, float top) {
    float value = 0.0f, speed = 0.0f;
    for (int n = 1; n < 100000; ++n) {
        seek_with_braking(1.0f, a, a, top, value, speed);
        if (value >= 1.0f) return n;
    }
    return -1;
}

// Two linked cars at stations 0 and 1, ready to ride, with a record of what each tick left behind.
// Entry n of the lists is the state after ride tick n, counted from 0, and further calls of ride()
// append to them.
struct HctRide {
    HoverCarRig rig;
    test::RecordingSound sound;
    std::vector<uint8_t> states, twin_states;
    std::vector<uint16_t> twin_flags;
    explicit HctRide(const HoverCarConfig& c = kVazidaHoverCarConfig) {
        rig.use(c);
        rig.ctx.sound = &sound;
        // Both stations need item 33 on the first row; without it neither car would be ready.
        rig.ctx.hero.owned_items[33] = 1;
        rig.hover_car(kHctCar, c, 0);
        rig.hover_car(kHctTwin, c, 1);
        rig.group(kHctGroup, {kHctCar, kHctTwin});
        // Spends the placing tick here, so that it does not appear in the lists and tick 0 of
        // ride() is the one with the press.
        rig.both();
    }
    // Ticks with the hero aboard car 1, the button down on the first.
    void ride(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            // The hero is put back on the car before every update, since the car has moved since
            // the last one and nothing else carries him along.
            rig.aboard();
            rig.press(i == 0);
            rig.both();
            states.push_back(rig.moby(kHctCar).state);
            twin_states.push_back(rig.moby(kHctTwin).state);
            twin_flags.push_back(rig.moby(kHctTwin).flags);
        }
    }
    // Index of the first tick that ended in the state, or -1 if none did. The difference of two
    // such indices is the time spent in between.
    int first(uint8_t s) const {
        const auto it = std::find(states.begin(), states.end(), s);
        return it == states.end() ? -1 : static_cast<int>(it - states.begin());
    }
    // Counts over the events collected since the rig was built, so it gives a total for the whole
    // run and not for one tick.
    size_t flight_sounds() const {
        size_t n = 0;
        for (const MobyEvent& e : rig.ctx.game.moby_events)
            if (e.slot == kHctCar && e.kind == 4 && e.sound == 0) ++n;
        return n;
    }
};

// Follows one full ride from station 0 to 1 on both rows. The twin standing at the destination is
// parked and hidden on the first tick, and reappears at the station left behind on the tick the
// ridden car becomes ready.
TEST(VazidaHoverCar, ARideSwapsTheTwinCarOntoTheStationLeft) {
    for (const HoverCarConfig* c : {&kVazidaHoverCarConfig, &kRoriveHoverCarConfig}) {
        HctRide r(*c);
        const uint16_t k = c->class_id;
        ASSERT_EQ(r.rig.moby(kHctCar).state, hct_s::kReady) << k;
        ASSERT_EQ(r.rig.moby(kHctTwin).state, hct_s::kReady) << k;
        const float u = 1.0f / (5.0f * 12.0f);
        // Comes to about 416 ticks. Reaching top speed would take 240 ticks and two thirds of the
        // path, and braking as much again, so the car speeds up to about the middle and then
        // brakes: twice the square root of 43200.
        const int fly = hct_seek_ticks(0.001388889f * u, u * 0.33333334f);
        // The two glides take 244 ticks together, so this leaves some 45 ticks after the arrival
        // in which a wrong later change would show.
        r.ride(250 + fly + 40);
        EXPECT_EQ(r.states.at(0), hct_s::kGlideOut) << k;
        EXPECT_EQ(r.twin_states.at(0), hct_s::kParked) << k << ": the car at the destination hides";
        EXPECT_EQ(r.twin_flags.at(0) & 1, 1) << k;
        // Each glide: 120 steps of 0.008333334 leave t just short of 1 in
        // single precision, then one braking tick and the snap onto 1.
        EXPECT_EQ(r.first(hct_s::kFly), 122) << k << ": the glide out";
        EXPECT_EQ(r.first(hct_s::kGlideIn) - r.first(hct_s::kFly), fly) << k << ": the flight";
        EXPECT_EQ(r.first(hct_s::kReady) - r.first(hct_s::kGlideIn), 122) << k << ": the glide in";
        const int arrived = r.first(hct_s::kReady);
        EXPECT_EQ(r.twin_states.at(arrived - 1), hct_s::kParked) << k;
        EXPECT_EQ(r.twin_states.at(arrived), hct_s::kReady) << k << ": re-placed";
        EXPECT_EQ(r.rig.i16(c->station), 1) << k;
        EXPECT_EQ(r.rig.i16(c->station, kHctTwin), 0) << k << ": placed by the station-0 cuboid";
        EXPECT_EQ(pvar_read_vec4(r.rig.ctx.table, kHctTwin, hct_p::kBasePosition), r.rig.station_point(0)) << k;
        // The ridden car got here by interpolation, so a small gap is allowed; the twin was placed
        // from the cuboid and is compared exactly.
        EXPECT_LT(hct_gap(pvar_read_vec4(r.rig.ctx.table, kHctCar, hct_p::kBasePosition), r.rig.station_point(1)),
                  1e-4f)
            << k;
        EXPECT_EQ(r.rig.moby(kHctTwin).flags & 1, 0) << k;
        // The follow path went with the car to its last flying tick.
        const PathPoints& follow = r.rig.game().path_table.back();
        // Point 2 lies 1.65 from the car by the template, so a limit of 2 says the path was still
        // being moved near the end of the flight.
        EXPECT_LT(hct_gap(follow.at(2), r.rig.station_point(1)), 2.0f) << k;
        // One flight sound for the whole flight, stopped the first tick after.
        EXPECT_EQ(r.flight_sounds(), 1u) << k;
        ASSERT_EQ(r.sound.releases.size(), 1u) << k;
        EXPECT_EQ(r.sound.releases[0].second, kHctCar) << k;
    }
}

TEST(VazidaHoverCar, TheGlidesMoveBetweenStationAndPath) {
    HctRide r;
    r.ride(61);
    // 60 ticks out (the first only started it): t rises by 1/120 a tick.
    EXPECT_NEAR(r.rig.f32(kVazidaHoverCarConfig.progress), 0.5f, 1e-6f);
    EXPECT_NEAR(r.rig.f32(kVazidaHoverCarConfig.speed), 1.0f / 120.0f, 1e-7f);
    // A glide from a station turned 2 about z toward a heading of -pi/2 goes
    // the short way round, through pi.
    HoverCarRig rig;
    MobyArray& t = rig.ctx.table;
    rig.hover_car(kHctCar, kVazidaHoverCarConfig, 2);
    const Ps2Vec from = rig.station_point(2), to = rig.station_point(1);
    std::vector<float> headings;
    bool done = false;
    int ticks = 0;
    while (!done && ticks < 200) {
        // Called directly, with t kept in the slot at 176. From 2 to -1.5708 straight down would
        // be 3.57, while upward through pi it is 2.71, so the heading must rise, wrap to negative
        // and never enter the range between.
        done = hover_car_glide(t, kHctCar, 176, 180, from, 0.0f, 2.0f, to, 0.5f, -1.5707964f);
        headings.push_back(hct_h::pvar_f32(t, kHctCar, hct_p::kBaseRotation + 8));
        ++ticks;
    }
    EXPECT_EQ(ticks, 122);
    EXPECT_EQ(hct_h::pvar_f32(t, kHctCar, 176), 0.0f) << "t back to 0";
    for (const float z : headings) EXPECT_TRUE(z >= 2.0f || z <= -1.5707f) << z;
    EXPECT_NEAR(headings.back(), -1.5707964f, 1e-5f);
    EXPECT_NEAR(hct_h::pvar_f32(t, kHctCar, hct_p::kBaseRotation + 4), 0.5f, 1e-6f);
    EXPECT_LT(hct_gap(pvar_read_vec4(t, kHctCar, hct_p::kBasePosition), to), 1e-4f);
}

// Any other count of points leaves the path untouched and reports no path to the hero, though the
// two words are still set to 2.
TEST(VazidaHoverCar, TheFollowPathIsRebuiltOnlyWithSevenPoints) {
    for (const size_t points : {size_t{7}, size_t{6}, size_t{8}}) {
        HctRide r;
        const uint32_t follow = pvar_read_u32(r.rig.ctx.table, kHctCar, kVazidaHoverCarConfig.follow_path);
        // Filled with zero points, so a path that was not rebuilt can be told from one that was.
        r.rig.game().path_table.at(follow).assign(points, Ps2Vec{});
        r.rig.moby(kHctCar).matrix[0] = hct_h::w(0.0f);  // turned a quarter: row 0 along +y, row 1 along -x
        r.rig.moby(kHctCar).matrix[1] = hct_h::w(1.0f);
        r.rig.moby(kHctCar).matrix[4] = hct_h::w(-1.0f);
        r.rig.moby(kHctCar).matrix[5] = hct_h::w(0.0f);
        r.ride(1);
        const HeroSnapshot s = hero_snapshot(r.rig.ctx);
        EXPECT_EQ(s.two_words, (std::array<uint16_t, 2>{2, 2})) << points;
        const PathPoints& p = r.rig.game().path_table.at(follow);
        if (points != 7) {
            EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](const Ps2Vec& q) { return q == Ps2Vec{}; })) << points;
            EXPECT_EQ(s.two_values, (std::array<int16_t, 2>{0, 0})) << points;
            continue;
        }
        EXPECT_EQ(s.two_values, (std::array<int16_t, 2>{1, static_cast<int16_t>(follow)}));
        // Point 2 of the template (0, -1.65, 0): 1.65 along +x from the car
        // (row 1 points along -x).
        const MobyRecord& m = r.rig.moby(kHctCar);
        EXPECT_FLOAT_EQ(p[2].x.to_host(), m.position.x.to_host() + 1.65f);
        EXPECT_FLOAT_EQ(p[2].y.to_host(), m.position.y.to_host());
        // Point 0 (1.3, 1.3, 0): 1.3 along +y and 1.3 along -x.
        EXPECT_FLOAT_EQ(p[0].x.to_host(), m.position.x.to_host() - 1.3f);
        EXPECT_FLOAT_EQ(p[0].y.to_host(), m.position.y.to_host() + 1.3f);
        // The template closes on itself: the last point repeats the first.
        EXPECT_EQ(p[6], p[0]);
    }
}

// With no provider the voice slot stays at -1, so the request is made again each tick: 10 ticks,
// 10 events. These ticks all lie within the 122 of the glide out, so the sound is asked for from
// the start of the ride and not just in flight.
TEST(VazidaHoverCar, WithoutASoundProviderTheFlightAsksEveryTick) {
    HctRide r;
    r.rig.ctx.sound = nullptr;
    r.ride(10);
    EXPECT_EQ(r.flight_sounds(), 10u);
    EXPECT_EQ(r.rig.i16(kVazidaHoverCarConfig.voice), -1);
}

TEST(VazidaHoverCar, ARidePathWhoseFirstPointsCoincideFliesInOneTick) {
    HctRide r;
    const uint32_t path = pvar_read_u32(r.rig.ctx.table, kHctCar, 144);
    PathPoints& p = r.rig.game().path_table.at(path);
    // Done before the first ride tick, which works out the rates from this gap. The glides do not
    // use those rates, so the glide out still takes its 122 ticks.
    p[1] = p[0];
    r.ride(130);
    ASSERT_EQ(r.first(hct_s::kFly), 122);
    EXPECT_EQ(r.first(hct_s::kGlideIn), 123) << "infinite rates: t reaches 1 at once";
}

// The glide needs the station's cuboid and a point of the path as its two ends. If either cannot
// be had, the car stays in kGlideOut with its progress at 0 instead of moving on after 122 ticks.
TEST(VazidaHoverCar, AMissingCuboidOrPathHoldsTheGlide) {
    struct Case {
        const char* what;
        bool cuboid, path;
    };
    const Case cases[] = {{"no cuboid", false, true}, {"no path", true, false}, {"an empty path", true, true}};
    for (const Case& c : cases) {
        HctRide r;
        // Changed after placement, so the car is already ready and the lookup fails during the
        // ride. The index 99 lies outside the list, as 999 does for the path below; the third case
        // keeps a valid index and empties the path itself.
        if (!c.cuboid) pvar_write_u32(r.rig.ctx.table, kHctCar, hct_p::kStations, 99);
        if (!c.path) pvar_write_u32(r.rig.ctx.table, kHctCar, 144, 999);
        if (c.cuboid && c.path) r.rig.game().path_table.at(pvar_read_u32(r.rig.ctx.table, kHctCar, 144)).clear();
        r.ride(300);
        EXPECT_EQ(r.rig.moby(kHctCar).state, hct_s::kGlideOut) << c.what;
        EXPECT_EQ(r.rig.f32(kVazidaHoverCarConfig.progress), 0.0f) << c.what;
    }
}

TEST(VazidaHoverCar, PointsAreCarriedIntoTheCarsFrame) {
    // Rows (0, 1, 0, 0.5), (-1, 0, 0, 0.25), (0, 0, 2, 0) and the position
    // (10, 20, 30, 1): p.x row0 + p.y row1 + p.z row2 + position, four lanes.
    std::array<Ps2Float, 16> m{};
    const float rows[3][4] = {{0, 1, 0, 0.5f}, {-1, 0, 0, 0.25f}, {0, 0, 2, 0}};
    for (size_t r = 0; r < 3; ++r)
        for (size_t k = 0; k < 4; ++k) m[4 * r + k] = hct_h::w(rows[r][k]);
    const std::array<std::array<float, 3>, 2> points = {{{1, 2, 3}, {-0.5f, 0, -1}}};
    const std::vector<Ps2Vec> out = transform_point_list(points, m, hct_h::point(10, 20, 30, 1));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], hct_h::point(10 - 2, 20 + 1, 30 + 6, 1 + 0.5f + 0.5f));
    EXPECT_EQ(out[1], hct_h::point(10, 20 - 0.5f, 30 - 2, 1 - 0.25f));
}

// ---- Bob and motion --------------------------------------------------------------------

TEST(VazidaHoverCar, TheBobStaysWithinItsLimits) {
    HoverCarRig rig;
    rig.placed(kHctCar, 1);  // the station's turn of 0.05 about y
    float top = -1e9f, low = 1e9f, y_max = -1e9f, x_max = -1e9f;
    for (int i = 0; i < 720; ++i) {
        rig.tick();
        const MobyRecord& m = rig.moby(kHctCar);
        top = std::max(top, m.position.z.to_host());
        low = std::min(low, m.position.z.to_host());
        y_max = std::max(y_max, std::fabs(m.rotation.y.to_host()));
        x_max = std::max(x_max, std::fabs(m.rotation.x.to_host()));
        // The phase is wrapped into the range from -pi up to but not including pi, so it cannot
        // grow without bound.
        EXPECT_GE(rig.f32(kVazidaHoverCarConfig.bob), -3.1415927f);
        EXPECT_LT(rig.f32(kVazidaHoverCarConfig.bob), 3.1415927f);
    }
    EXPECT_NEAR(top, test::kVazidaCarStationZ + 0.25f, 1e-3f);
    EXPECT_NEAR(low, test::kVazidaCarStationZ - 0.25f, 1e-3f);
    // The swing of 0.0873 is 5 degrees in radians, added to the station's own 0.05. The limit of
    // 0.1745 is 10 degrees, so it does not cut in here.
    EXPECT_NEAR(y_max, 0.13726646f, 1e-3f) << "0.05 + 0.0873, within 0.1745";
    EXPECT_NEAR(x_max, 0.08726646f, 1e-3f);
    // A station turned further than the limit about y: held at 0.1745.
    HoverCarRig steep;
    steep.placed(kHctCar, 2);
    pvar_write_f32(steep.ctx.table, kHctCar, hct_p::kBaseRotation + 4, hct_h::w(0.6f));
    steep.tick();
    EXPECT_FLOAT_EQ(steep.moby(kHctCar).rotation.y.to_host(), 0.17453292f);
    // The turn about z passes unchanged although it is far beyond 0.1745: the limit does not apply
    // to the heading.
    EXPECT_FLOAT_EQ(steep.moby(kHctCar).rotation.z.to_host(), -2.0f);
}

TEST(VazidaHoverCar, TheMotionRecordHoldsTheTicksMove) {
    HoverCarRig rig;
    rig.placed(kHctCar, 2);
    const Ps2Vec before = rig.moby(kHctCar).position;
    rig.tick();
    const Ps2Vec after = rig.moby(kHctCar).position;
    const float dz = after.z.to_host() - before.z.to_host();
    // Without a real move the comparison below would pass on two zeros.
    EXPECT_NE(dz, 0.0f);
    // The move is a vector 16 bytes into the record, with z at offset 8 of it. A car waiting at
    // its station moves by its bob alone, so x stays 0.
    EXPECT_FLOAT_EQ(rig.f32(hct_p::kMotion + 16 + 8), dz);
    EXPECT_FLOAT_EQ(rig.f32(hct_p::kMotion + 16), 0.0f);
}

// ---- Headless --------------------------------------------------------------------------

// Two cars on level 16, 1,500 ticks: the hero boards car 1 at station 0 and
// presses at tick 30; the ride ends near tick 690; at tick 800 he presses
// again at station 1 and rides back; car 2 swaps each time.
struct HctHeadless {
    HctRide ride;
    explicit HctHeadless() = default;
    void tick(uint64_t t) {
        HoverCarRig& rig = ride.rig;
        // Once aboard, the hero is set on car 1 every tick to the end, so he is still standing on
        // it at station 1 when the second press comes.
        if (t >= 20) rig.aboard();
        else rig.ctx.hero.ground_hit_kind = 0;
        rig.press(t == 30 || t == 800);
        rig.both();
    }
};

// What is added here, and in which order, defines the pinned values. Adding a field or moving one
// changes them even if the cars behave as before.
void hct_digest(Digest& d, const std::unique_ptr<HctHeadless>& r) {
    const HoverCarRig& rig = r->ride.rig;
    for (const uint64_t s : {kHctCar, kHctTwin}) {
        const MobyRecord& m = rig.ctx.table[s];
        d.add(m.state, m.position, m.rotation, m.flags, m.kept_in_grid, m.always_active, m.pvars);
    }
    d.add(rig.ctx.game.message_box_text_id, static_cast<uint64_t>(rig.ctx.game.moby_events.size()));
    for (const Ps2Vec& p : rig.ctx.game.path_table.back()) d.add(p);
}

// Found by its name, which must match the string given to matches_golden(), and valid for a run of
// 1,500 ticks.
const test::GoldenDigests kHctGoldens[] = {
    {"VazidaHoverCars", 1500, 0x2ce12da440465382,
     {0x6601d8bd31ff7fb7, 0x7564af445bb31fc6, 0xd25d8feeba31ced3, 0xbbdfe65532b54eb2, 0x0693a000f6e20fc4,
      0x086ddcd4475a3a17, 0x116ade5359eb87b7, 0x77b1ee71029cdb58, 0x51c943da26b862a2, 0x19dd3ffe04f0b37e,
      0x5906f3ea07c9a2a3, 0x9c4214d24a82c39f, 0x7e2465e990b5bdd2, 0x37a42dd2949456cf, 0x69c8ff2c140be576,
      0x5942126dfc215b28, 0x2a0883713072b438, 0x9f0d1ea90cfc4c60, 0x9cbab3b3e4791f40, 0x160df2d087a79ad6,
      0x114d56ef5a54ec82, 0xd1dbc6901854a906, 0xa6e1c65eb8666b0f, 0xee7cd91400888990, 0x4eff72f67fcc338e,
      0xbf0325146b5249ae}},
};

TEST(VazidaHoverCarHeadless, TwoCarsRideRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<HctHeadless>(); };
    const auto tick = [](std::unique_ptr<HctHeadless>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, hct_digest, 1500);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, hct_digest, 1500)));
    EXPECT_TRUE(test::matches_golden(kHctGoldens, "VazidaHoverCars", digests));
    // The bob changes the cars on nearly every tick. A simulation that stood still would repeat
    // its digests and could still agree with itself in the check above.
    EXPECT_GT(test::distinct_digests(digests), 1400u);
    HctHeadless run;
    std::vector<int16_t> stations;
    for (uint64_t t = 0; t < 1500; ++t) {
        run.tick(t);
        // Entry t is the station after tick t, so entry 29 is the last before the first press and
        // entry 799 the last before the second.
        stations.push_back(run.ride.rig.i16(kVazidaHoverCarConfig.station));
    }
    EXPECT_EQ(stations.at(29), 0);
    EXPECT_EQ(stations.at(799), 1) << "the first ride ended at station 1";
    EXPECT_EQ(stations.back(), 0) << "and the second back at 0";
    EXPECT_EQ(run.ride.flight_sounds(), 2u);
}

}  // namespace
}  // namespace qz::game
