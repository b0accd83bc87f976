// The level-17 sliding doors: opening to 2.0499992 in 41 ticks and closing
// back to exactly 0, the step's sign and the slide's direction by class, the
// open, hold and closing tests (hero, view, linked moby), the tilted door,
// the frozen doors of a pending level change, the inert and removed doors,
// the travel sound, and a pass through the door pinned.
#include "qz-game/src/moby_update/classes/units/fleet/door.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/bot_room.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

namespace fdt_pv = fleet_door_pvar;
namespace fdt_st = fleet_door_state;

constexpr uint64_t kFdtRow = 1, kFdtLink = 2;

Ps2Vec fdtv(float x, float y, float z, float w = 0.0f) {
    return {test::f32(x), test::f32(y), test::f32(z), test::f32(w)};
}

// A door of class `c` in row 1 at (50, 50, 5); its open matrix is cuboid 0
// around (50, 50, 5), its hold matrix cuboid 1 around (56, 50, 5), both
// reaching 2 each way. Row 2 is the linked moby, far away.
struct FdtHall : test::BotRoom {
    explicit FdtHall(uint16_t c = 1360) : BotRoom(8, 40) {
        MobyRecord& m = moby(kFdtRow);
        m.class_id = c;
        m.state = fdt_st::kStart;
        m.position = fdtv(50, 50, 5, 1);
        m.template_byte = 0;
        m.pvars.assign(fdt_pv::kBlock, 0);
        set_i32(fdt_pv::kLinked, int32_t(kFdtLink));
        set_i32(fdt_pv::kOpenMatrix, 0);
        set_i32(fdt_pv::kHoldMatrix, 1);
        set_i32(fdt_pv::kVoice, -1);
        moby(kFdtLink).class_id = 1000;
        moby(kFdtLink).state = 1;
        moby(kFdtLink).position = fdtv(0, 0, 0);
        formats::LevelShapes shapes;
        shapes.cuboids.push_back(test::cuboid_at(50, 50, 5));
        shapes.cuboids.push_back(test::cuboid_at(56, 50, 5));
        SharedLevelRecord rec;
        rec.shapes = std::make_shared<const formats::LevelShapes>(shapes);
        game().shared_level_record = std::make_shared<const SharedLevelRecord>(rec);
        hero_at(0, 0);
        ctx.view_position = fdtv(0, 0, 0, 1);
    }
    void set_i32(uint64_t at, int32_t v) { set_u32(kFdtRow, at, uint32_t(v)); }
    void hero_at(float x, float y) { ctx.hero.position = fdtv(x, y, 5, 1); }
    void tick() {
        ctx.frame += 1;
        fleet_door_update(ctx, kFdtRow);
    }
    MobyRecord& door() { return moby(kFdtRow); }
    uint8_t state() { return door().state; }
    float slide() { return f(kFdtRow, fdt_pv::kSlide); }
    int run_while(uint8_t s) {
        int n = 0;
        while (state() == s && n < 500) {
            tick();
            ++n;
        }
        return n;
    }
};

TEST(FleetDoor, OpensIn41TicksAndClosesToExactlyZero) {
    FdtHall r;
    r.tick();
    EXPECT_EQ(r.state(), fdt_st::kClosed);
    EXPECT_EQ(r.door().template_byte, 1);
    r.tick();
    EXPECT_EQ(r.state(), fdt_st::kClosed);
    r.hero_at(50.5f, 50);
    r.tick();
    ASSERT_EQ(r.state(), fdt_st::kOpening);
    EXPECT_EQ(r.run_while(fdt_st::kOpening), 41);
    EXPECT_EQ(r.slide(), 2.0499992f);
    EXPECT_EQ(r.door().position.x.to_host(), 50.0f + 2.0499992f);
    EXPECT_EQ(r.door().position.y.to_host(), 50.0f);
    EXPECT_EQ(r.door().position.w.to_host(), 1.0f);
    r.hero_at(0, 0);
    r.tick();
    ASSERT_EQ(r.state(), fdt_st::kClosing);
    const int ticks = r.run_while(fdt_st::kClosing);
    EXPECT_EQ(r.state(), fdt_st::kClosed);
    EXPECT_EQ(r.slide(), 0.0f);
    EXPECT_EQ(r.door().position.x.to_host(), 50.0f);
    // Plain single precision: the steps down from 2.0499992 leave a residue
    // just above 0.05, so one more step comes before the snap.
    float model = 2.0499992f;
    int steps = 1;
    while (std::fabs(model) > 0.05f) {
        model = model - 0.05f;
        ++steps;
    }
    EXPECT_EQ(ticks, steps);
    EXPECT_EQ(ticks, 42);
}

// The step's sign comes from the flag byte alone: five classes set it at
// start, the others keep it. Classes 1367, 1369, 1372 and 1373 slide a
// quarter turn from their heading.
TEST(FleetDoor, StepSignAndDirectionByClass) {
    struct Case {
        uint16_t c;
        uint8_t flag;
        float heading;
        float sign;  // of the step
        float angle; // of the slide
    };
    const float q = 1.5707964f;
    const Case cases[] = {
        {1360, 0, 0.0f, 1, 0},  {1361, 0, 0.0f, 1, 0},  {1363, 0, 0.0f, 1, 0},    {1359, 0, 0.0f, -1, 0},
        {1362, 0, 0.0f, -1, 0}, {1364, 7, 0.0f, 1, 0},  {1367, 0, 0.0f, 1, q},    {1373, 0, 0.0f, 1, q},
        {1369, 0, 0.0f, -1, q}, {1372, 1, 0.0f, 1, q},  {1362, 1, q, 1, q},
        {1369, 1, 3.0f, 1, 3.0f + q - 6.2831855f},
    };
    for (const Case& c : cases) {
        FdtHall r(c.c);
        r.door().template_byte = c.flag;
        r.door().rotation.z = test::f32(c.heading);
        r.tick();
        r.hero_at(50, 50);
        r.tick();
        r.tick();
        EXPECT_FLOAT_EQ(r.slide(), 0.05f * c.sign) << c.c;
        EXPECT_NEAR(r.door().position.x.to_host() - 50.0f, 0.05f * c.sign * std::cos(c.angle), 1e-5f) << c.c;
        EXPECT_NEAR(r.door().position.y.to_host() - 50.0f, 0.05f * c.sign * std::sin(c.angle), 1e-5f) << c.c;
    }
}

// Open stays while the hero or the view is in the hold box or the linked
// moby in the open box; closing reopens for the hero or the view or the
// linked moby in the open box. Opening needs the hero itself (or the link).
TEST(FleetDoor, WhoOpensHoldsAndReopens) {
    enum Who { kHero, kView, kLink };
    struct Case {
        Who who;
        float x;
        bool opens, holds, reopens;
    };
    const Case cases[] = {
        {kHero, 50, true, false, true},  {kView, 50, false, false, true}, {kLink, 50, true, true, true},
        {kHero, 56, false, true, false}, {kView, 56, false, true, false}, {kLink, 56, false, false, false},
        {kHero, 52.1f, false, false, false},
    };
    const auto put = [](FdtHall& r, Who w, float x) {
        r.hero_at(0, 0);
        r.ctx.view_position = fdtv(0, 0, 0, 1);
        r.moby(kFdtLink).position = fdtv(0, 0, 0);
        if (w == kHero) r.hero_at(x, 50);
        if (w == kView) r.ctx.view_position = fdtv(x, 50, 5, 1);
        if (w == kLink) r.moby(kFdtLink).position = fdtv(x, 50, 5);
    };
    for (const Case& c : cases) {
        FdtHall r;
        r.tick();
        put(r, c.who, c.x);
        r.tick();
        EXPECT_EQ(r.state() == fdt_st::kOpening, c.opens) << c.who << " " << c.x;

        FdtHall o;
        o.tick();
        o.door().state = fdt_st::kOpen;
        put(o, c.who, c.x);
        o.tick();
        EXPECT_EQ(o.state() == fdt_st::kOpen, c.holds) << c.who << " " << c.x;

        FdtHall k;
        k.tick();
        k.door().state = fdt_st::kClosing;
        pvar_write_f32(k.ctx.table, kFdtRow, fdt_pv::kSlide, test::f32(1.0f));
        put(k, c.who, c.x);
        k.tick();
        EXPECT_EQ(k.state() == fdt_st::kOpening, c.reopens) << c.who << " " << c.x;
        EXPECT_EQ(k.slide(), c.reopens ? 1.0f : 0.95f) << c.who << " " << c.x;
    }
    // An infinite view lane is taken as the largest finite value, far outside.
    FdtHall o;
    o.tick();
    o.door().state = fdt_st::kOpen;
    o.ctx.view_position = {Ps2Float::from_bits(0x7f800000u), test::f32(50), test::f32(5), test::f32(1)};
    o.tick();
    EXPECT_EQ(o.state(), fdt_st::kClosing);
}

// Tilted by pi/4 or more it opens only for the Reradazozi, even for the
// linked moby.
TEST(FleetDoor, ATiltedDoorOpensOnlyForTheReradazozi) {
    struct Case {
        float tilt;
        bool reradazozi, link;
        bool opens;
    };
    const Case cases[] = {
        {0.7853982f, false, false, false}, {-0.7853982f, false, true, false}, {0.785398f, false, false, true},
        {0.7853982f, true, false, true},   {2.0f, true, true, true},
    };
    for (const Case& c : cases) {
        FdtHall r;
        r.door().rotation.x = test::f32(c.tilt);
        r.tick();
        r.ctx.hero.has_reradazozi = c.reradazozi ? 1 : 0;
        if (c.link)
            r.moby(kFdtLink).position = fdtv(50, 50, 5);
        else
            r.hero_at(50, 50);
        r.tick();
        EXPECT_EQ(r.state() == fdt_st::kOpening, c.opens) << c.tilt << " " << c.reradazozi;
    }
}

TEST(FleetDoor, FrozenInertAndRemovedDoors) {
    // A pending level change freezes it mid-slide.
    FdtHall r;
    r.tick();
    r.hero_at(50, 50);
    r.tick();
    r.tick();
    const float s = r.slide();
    r.game().flow_mode = 2;
    for (int k = 0; k < 5; ++k) r.tick();
    EXPECT_EQ(r.slide(), s);
    EXPECT_EQ(r.state(), fdt_st::kOpening);
    r.game().flow_mode = 0;
    r.tick();
    EXPECT_GT(r.slide(), s);

    FdtHall shortb;
    shortb.door().pvars.resize(35);
    shortb.tick();
    EXPECT_EQ(shortb.state(), fdt_st::kStart);

    for (const uint64_t at : {fdt_pv::kOpenMatrix, fdt_pv::kHoldMatrix}) {
        FdtHall gone;
        gone.set_i32(at, -1);
        gone.tick();
        EXPECT_TRUE(moby_state::is_removed(gone.state())) << at;
    }
    // A missing matrix (index past the table) only never contains anyone;
    // a link row past the table never opens it.
    FdtHall missing;
    missing.set_i32(fdt_pv::kOpenMatrix, 9);
    missing.tick();
    missing.hero_at(50, 50);
    missing.tick();
    EXPECT_EQ(missing.state(), fdt_st::kClosed);
    FdtHall row0;
    row0.set_i32(fdt_pv::kLinked, 0);
    row0.moby(0).position = fdtv(50, 50, 5);
    row0.tick();
    row0.tick();
    EXPECT_EQ(row0.state(), fdt_st::kOpening) << "row 0 is a row like any other";
    FdtHall far_link;
    far_link.set_i32(fdt_pv::kLinked, 4000);
    far_link.tick();
    far_link.tick();
    EXPECT_EQ(far_link.state(), fdt_st::kClosed);

    FdtHall inert;
    inert.tick();
    inert.door().state = fdt_st::kInert;
    inert.hero_at(50, 50);
    inert.tick();
    EXPECT_EQ(inert.state(), fdt_st::kInert);
}

// The travel sound, only for a class whose template enables it: asked for
// once when it starts to move, forgotten when it stops.
TEST(FleetDoor, TheTravelSound) {
    for (const uint8_t enabled : {uint8_t{0}, uint8_t{1}}) {
        FdtHall r;
        r.level.level.classes->templates[1360].priority = enabled;
        r.tick();
        r.hero_at(50, 50);
        r.tick();
        r.run_while(fdt_st::kOpening);
        EXPECT_EQ(r.game().moby_events.size(), enabled) << int(enabled);
        if (enabled != 0) {
            EXPECT_EQ(r.game().moby_events[0].sound, 0);
            EXPECT_EQ(r.game().moby_events[0].kind, 4u);
        }
        EXPECT_EQ(int32_t(r.u32(kFdtRow, fdt_pv::kVoice)), -1);
        r.hero_at(0, 0);
        r.tick();
        r.tick();
        EXPECT_EQ(r.game().moby_events.size(), 2u * enabled) << "again for the closing";
    }
}

// With a sound service: one voice while it slides, released by the door
// when it stops.
TEST(FleetDoor, TheTravelSoundWithASoundService) {
    FdtHall r;
    test::RecordingSound sound;
    r.ctx.sound = &sound;
    r.level.level.classes->templates[1360].priority = 1;
    r.tick();
    r.hero_at(50, 50);
    r.tick();
    EXPECT_EQ(int32_t(r.u32(kFdtRow, fdt_pv::kVoice)), 0);
    r.run_while(fdt_st::kOpening);
    EXPECT_EQ(r.game().moby_events.size(), 1u) << "the running voice is not asked for again";
    EXPECT_EQ(sound.releases, (std::vector<std::pair<uint32_t, uint32_t>>{{0, uint32_t(kFdtRow)}}));
    EXPECT_EQ(int32_t(r.u32(kFdtRow, fdt_pv::kVoice)), -1);
}

struct FdtRun {
    FdtHall r;
    // The hero walks through the door and on, and comes back while it closes.
    void tick(uint64_t k) {
        const float x = k < 100 ? 40.0f + 0.1f * float(k) : k < 200 ? 50.0f + 0.1f * float(k - 100) : 60.0f;
        r.hero_at(k >= 150 && k < 160 ? 50.0f : x, 50);
        r.tick();
    }
};

void fdt_run_digest(Digest& d, const std::unique_ptr<FdtRun>& run) {
    FdtHall& r = run->r;
    const MobyRecord& m = r.door();
    d.add(m.state, m.position, m.pvars, m.template_byte, r.game().moby_events.size());
}

const test::GoldenDigests kFdtGoldens[] = {
    {"FleetDoorPass", 400, 0x0a93d52bd4e72a4e,
     {0x6e79590781527af9, 0x6e79590781527af9, 0x69d08b6981d5ecc6, 0xda5f09f18fa6eafb, 0x6e79590781527af9,
      0x6e79590781527af9, 0x6e79590781527af9, 0x6e79590781527af9}},
};

TEST(FleetDoor, APassIsPinned) {
    const auto build = [] { return std::make_unique<FdtRun>(); };
    const auto tick = [](std::unique_ptr<FdtRun>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, fdt_run_digest, 400);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, fdt_run_digest, 400)));
    EXPECT_TRUE(test::matches_golden(kFdtGoldens, "FleetDoorPass", digests));
    FdtRun pass;
    bool reopened = false;
    for (uint64_t k = 0; k < 400; ++k) {
        const uint8_t before = pass.r.state();
        pass.tick(k);
        if (before == fdt_st::kClosing && pass.r.state() == fdt_st::kOpening) reopened = true;
    }
    EXPECT_TRUE(reopened) << "the hero came back while it closed";
    EXPECT_EQ(pass.r.state(), fdt_st::kClosed);
    EXPECT_EQ(pass.r.door().position.x.to_host(), 50.0f);
}

}  // namespace
}  // namespace qz::game
