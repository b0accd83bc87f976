// The level-18 dropship: the set-up on good, one-point, empty and missing
// approach paths (and the headings written into the paths), the trigger
// area, the path step (the first segment's length used on every path, the
// path's end, the braking, a zero first segment), the bay tilt of a loaded
// ship, the passengers let go in slot order, the turn onto the departure
// path, leaving or hovering at its end, firing only with a target, the hits
// it takes and survives, the crash, the engine hum and the bob.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/dropship.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/patrol_bot.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace vdp = vuduza_dropship_pvar;
namespace vdpp = vuduza_dropship_passenger_pvar;
namespace vdsp = vuduza_dropship_shot_pvar;
namespace vds = vuduza_dropship_state;
namespace vdt = creature_host;

constexpr uint64_t kVdShip = 2, kVdBotA = 3, kVdBotB = 4, kVdBotC = 5, kVdBotD = 6, kVdOther = 7;
// Paths past the arena's two.
constexpr int32_t kVdApproach = 2;   // (96, 100) (116, 100) (136, 100) at z 20: segments of 20
// These numbers are the order of the push_back calls in the VdRig constructor, after the two paths
// the arena brings. A path put in between would shift each later constant, so new ones go at the
// end of both lists.
constexpr int32_t kVdDeparture = 3;  // (136, 100) (136, 130) (156, 150) at z 20
constexpr int32_t kVdOnePoint = 4;   // (110, 110, 20)
constexpr int32_t kVdNoPoints = 5;
constexpr int32_t kVdTriggerArea = 6;  // the square x, y 90..125
constexpr int32_t kVdAttackArea = 7;   // the square x, y 80..160
constexpr int32_t kVdZeroFirst = 8;    // (100, 100) twice, then (120, 100)
constexpr int32_t kVdShortSteps = 9;   // (100, 100) to (115, 100) in steps of 5
constexpr int32_t kVdLongSteps = 10;   // (100, 100) to (180, 100) in steps of 40
constexpr int32_t kVdTwoPoints = 11;   // (100, 100) to (100, 120)
// The table's size is known only once a rig exists, so the set-up test swaps this value for
// path_table.size() when it runs. With the two arena paths and the ten added here that is 12.
constexpr int32_t kVdFirstPast = -100;  // stands for the first index past the path table

// A fresh world for one case: the arena, the templates of the ship and of what it spawns, and the
// paths above. The tests build a new rig for each case, because the ship's update writes into the
// path table, the passengers and the event list, and those changes would leak into the next case.
struct VdRig : test::UnitArena {
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    test::RecordingSound sound;
    VdRig() : UnitArena(8) {
        // The context holds only a plain pointer; the rig owns the particle system and must live
        // as long as anything ticks.
        ctx.particles = particles.get();
        game().current_level = 18;
        // Scale 1 is a neutral value here. The shot test expects scale 3, so what it sees must
        // come from the firing code and not from this template.
        MobySpawnTemplate plain;
        plain.scale = vdt::w(1.0f);
        for (uint16_t c : {kVuduzaDropshipShotClass, kVuduzaPatrolBotClass, uint16_t{1588}, uint16_t{1589},
                           uint16_t{1590}})
            level.level.classes->templates[c] = plain;
        MobySpawnTemplate big = plain;
        // A scale other than the plain 1.0 lets the set-up test tell that the ship took its own
        // template's scale. The kept_in_grid value of 1 likewise comes back once the ship shows
        // itself and is 0 while it hides.
        big.scale = vdt::w(2.5f);
        big.kept_in_grid = 1;
        level.level.classes->templates[kVuduzaDropshipClass] = big;
        animated(kVuduzaDropshipClass, 2, 4);
        animated(kVuduzaPatrolBotClass, 8, 36);
        // Points get w 0. The ship's set-up later writes a heading into w of its two flight paths,
        // so a heading other than 0 was put there by the code under test.
        const auto p = [](float x, float y, float z = 20.0f) { return vdt::point(x, y, z, 0); };
        auto& paths = game().path_table;
        paths.push_back({p(96, 100), p(116, 100), p(136, 100)});
        paths.push_back({p(136, 100), p(136, 130), p(156, 150)});
        paths.push_back({p(110, 110)});
        paths.push_back({});
        // Area outlines are kept in the same table as flight paths, as the corners of a polygon in
        // order round the edge. Their z is 0.
        paths.push_back({p(90, 90, 0), p(125, 90, 0), p(125, 125, 0), p(90, 125, 0)});
        paths.push_back({p(80, 80, 0), p(160, 80, 0), p(160, 160, 0), p(80, 160, 0)});
        paths.push_back({p(100, 100), p(100, 100), p(120, 100)});
        paths.push_back({p(100, 100), p(105, 100), p(110, 100), p(115, 100)});
        paths.push_back({p(100, 100), p(140, 100), p(180, 100)});
        paths.push_back({p(100, 100), p(100, 120)});
        // The default hero place is inside the attack area (80..160) but outside the trigger area
        // (90..125). Tests that need another relation move the hero after building the rig.
        hero_at(150, 150, 8);
    }
    // A ship in state 0 with its block: the paths, the region, the trigger
    // and the four passenger slots.
    void ship(int32_t a, int32_t b, int32_t region, int32_t trigger,
              std::array<int32_t, 4> passengers = {-1, -1, -1, -1}) {
        MobyRecord& m = moby(kVdShip);
        m.class_id = kVuduzaDropshipClass;
        m.state = vds::kSetUp;
        // The block must get its size before the pvar writes below. It is filled with zeros, so
        // all that is not written here starts at 0 until the set-up tick.
        m.pvars.assign(vdp::kBlock, 0);
        // The point (50, 50, 30) lies on none of the paths, so a ship still standing there after
        // set-up was not moved to an approach.
        place(kVdShip, 50, 50, 30);
        // The indices are signed but stored as raw words: -1 goes in as 0xFFFFFFFF and reads back
        // as -1 through i(), meaning no path, region, trigger or passenger.
        pvar_write_u32(ctx.table, kVdShip, vdp::kPathA, static_cast<uint32_t>(a));
        pvar_write_u32(ctx.table, kVdShip, vdp::kPathB, static_cast<uint32_t>(b));
        pvar_write_u32(ctx.table, kVdShip, vdp::kRegion, static_cast<uint32_t>(region));
        pvar_write_u32(ctx.table, kVdShip, vdp::kTrigger, static_cast<uint32_t>(trigger));
        for (uint64_t i = 0; i < 4; ++i)
            pvar_write_u32(ctx.table, kVdShip, vdp::kPassengers + 4 * i, static_cast<uint32_t>(passengers[i]));
    }
    // A patrol bot that starts on a carrier (state 10 after its first tick).
    void rider(uint64_t row, float x, float y) {
        // The bot's own update runs once at the end, so the bot is already waiting as a carried
        // one before the ship looks at it. That is why tests call rider() before the ship's ticks.
        // Path and region are -1, so the bot has neither.
        MobyRecord& m = moby(row);
        m.class_id = kVuduzaPatrolBotClass;
        m.state = 0;
        m.group = 255;
        m.pvars.assign(vuduza_patrol_bot_pvar::kBlock, 0);
        place(row, x, y, 20);
        pvar_write_u32(ctx.table, row, vuduza_patrol_bot_pvar::kPath, static_cast<uint32_t>(-1));
        pvar_write_u32(ctx.table, row, vuduza_patrol_bot_pvar::kRegion, static_cast<uint32_t>(-1));
        pvar_write_u32(ctx.table, row, vuduza_patrol_bot_pvar::kStartsCarried, 1);
        vuduza_patrol_bot_update(ctx, row);
    }
    // Only the ship is advanced. Bots, shots and wreck pieces stand still between ticks unless a
    // test moves or updates them, so their fields show just what the ship wrote.
    void tick() { vuduza_dropship_update(ctx, kVdShip); }
    float f(uint64_t at, uint64_t row = kVdShip) { return vdt::pvar_f32(ctx.table, row, at); }
    int32_t i(uint64_t at, uint64_t row = kVdShip) { return vdt::pvar_i32(ctx.table, row, at); }
    void set_f(uint64_t at, float v) { vdt::set_pvar_f32(ctx.table, kVdShip, at, v); }
    void set_u(uint64_t at, uint32_t v) { pvar_write_u32(ctx.table, kVdShip, at, v); }
    // Counts the ship's events with this sound number since the rig was made. The list is not
    // emptied between ticks, so a test compares totals. In these tests 0 goes with the engine, 1
    // with a shot, 2 with the start of the crash and 3 with a hit.
    size_t events(int32_t s) const {
        size_t n = 0;
        for (const MobyEvent& e : ctx.game.moby_events)
            if (e.slot == kVdShip && e.sound == s) ++n;
        return n;
    }
    // Classes of the slots that were free in `before` and are live now, in slot order. A slot that
    // was freed and filled again in between does not count as new, so `before` has to be taken
    // right ahead of the tick being looked at.
    std::vector<uint16_t> made_classes(const std::vector<bool>& before) {
        std::vector<uint16_t> out;
        const std::vector<bool> now = live();
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (!before[s] && now[s]) out.push_back(moby(s).class_id);
        return out;
    }
    // A hit of the strength; a push of reaction level `level` when given
    // (level 2 flinches, level 1 only flashes), else a plain blow.
    void strike(float strength, std::optional<uint8_t> level) {
        HitTemplate h;
        // This is a kind the ship reacts to; the hit test also submits kind 0x4, which it ignores.
        h.hit_kind = 0x10000;
        h.strength = vdt::w(strength);
        if (level) {
            h.direction_present = 1;
            // The w of the direction carries a marker as a bit pattern, not a number to calculate
            // with, so it is built with from_bits. The marker is what makes the hit a push whose
            // level is read from byte_a.
            h.direction = vdt::point(0.1f, 0, 0.05f, Ps2Float::from_bits(kPlanarPushMarker).to_host());
            h.byte_a = *level;
            h.byte_b = 0;
        }
        // This only files the hit. Health, state and the roll change in the ship's next tick, so
        // each strike is followed by tick().
        damage_submit(ctx.table, game().damage_table, kVdShip, h);
    }
};

// ---- Set-up and trigger -----------------------------------------------------------------------

TEST(VuduzaDropship, TheSetUpHidesItAtTheStartOfItsApproachOrSendsItToHoverWithoutOne) {
    struct Case {
        const char* what;
        int32_t a;
        uint8_t state;
        std::array<float, 3> at;  // the position after
        float length;
    };
    // With a single point there is no second one to measure to, and the length comes out as the
    // distance from (110, 110, 20) to the origin: the root of 24600, about 156.8.
    const float one = std::sqrt(110.0f * 110.0f + 110.0f * 110.0f + 20.0f * 20.0f);
    const Case cases[] = {
        {"the approach", kVdApproach, vds::kWaiting, {96, 100, 20}, 20.0f},
        {"two points", kVdTwoPoints, vds::kWaiting, {100, 100, 20}, 20.0f},
        {"one point: measured to the origin", kVdOnePoint, vds::kWaiting, {110, 110, 20}, one},
        {"no points: at the origin", kVdNoPoints, vds::kWaiting, {0, 0, 0}, 0.0f},
        {"no path", -1, vds::kHover, {50, 50, 30}, 0.0f},
        {"a path past the table", 40, vds::kHover, {50, 50, 30}, 0.0f},
        {"the first index past the table", kVdFirstPast, vds::kHover, {50, 50, 30}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VdRig r;
        const int32_t a = c.a == kVdFirstPast ? static_cast<int32_t>(r.game().path_table.size()) : c.a;
        r.ship(a, kVdDeparture, kVdAttackArea, -1);
        // Both values start as the opposite of what hiding gives. A hidden ship must therefore
        // change them to flag 0x1 and inactive, while a hovering one shows they were left alone.
        r.moby(kVdShip).flags = 0x1000;
        r.moby(kVdShip).always_active = 1;
        r.tick();
        const MobyRecord& m = r.moby(kVdShip);
        EXPECT_EQ(m.state, c.state);
        EXPECT_EQ(m.position.x.to_host(), c.at[0]);
        EXPECT_EQ(m.position.y.to_host(), c.at[1]);
        // The length is stored even where no approach is flown; there it stays 0. Later steps
        // divide the speed by it, on the departure path too.
        EXPECT_FLOAT_EQ(r.f(vdp::kSegmentLength), c.length);
        EXPECT_EQ(r.f(vdp::kHealth), 12.0f);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kVdShip, vdp::kReactCount), 12);
        EXPECT_EQ(vdt::pvar_u8(r.ctx.table, kVdShip, vdp::kReactClass), 3);
        EXPECT_EQ(r.f(vdp::kSpeed), 0.5f);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.spawn_mark, 255);
        EXPECT_EQ(m.scale.to_host(), 2.5f) << "the template's scale";
        const bool hidden = c.state == vds::kWaiting;
        EXPECT_EQ(m.flags & 0x1001, hidden ? 0x1 : 0x1000);
        EXPECT_EQ(m.always_active, hidden ? 0 : 1);
    }
    // The headings written into both paths: each point faces the next, the
    // last keeps its neighbour's.
    VdRig r;
    r.ship(kVdApproach, kVdDeparture, kVdAttackArea, -1);
    r.tick();
    // From (136, 100) to (136, 130) is straight along +y, a heading of pi/2. From (136, 130) to
    // (156, 150) is the diagonal, pi/4, and the last point copies that. The turning state later
    // reads the first of these headings.
    const auto& b = r.game().path_table[kVdDeparture];
    EXPECT_FLOAT_EQ(b[0].w.to_host(), 1.5707964f);
    EXPECT_FLOAT_EQ(b[1].w.to_host(), 0.7853982f);
    EXPECT_FLOAT_EQ(b[2].w.to_host(), 0.7853982f);
    // The approach runs along +x, so each heading is 0, the value the points were built with.
    for (const Ps2Vec& p : r.game().path_table[kVdApproach]) EXPECT_EQ(p.w.to_host(), 0.0f);
    VdRig two;
    two.ship(kVdApproach, kVdTwoPoints, kVdAttackArea, -1);
    two.tick();
    // With two points there is one segment, along +y, and both ends get its heading of pi/2.
    for (const Ps2Vec& p : two.game().path_table[kVdTwoPoints]) EXPECT_FLOAT_EQ(p.w.to_host(), 1.5707964f);
}

// Showing takes two conditions at once: no flow pending, and either trigger -1 or the hero inside
// the outline. Only -1 means "no trigger"; another negative index, an index past the table or an
// outline without points keeps the ship waiting.
TEST(VuduzaDropship, ItShowsItselfOnlyWithTheHeroInsideItsTriggerAndNoFlowPendingAndSeatsItsPassengers) {
    struct Case {
        const char* what;
        int32_t trigger;
        float hero_x;
        uint32_t flow;
        bool goes;
    };
    const Case cases[] = {
        {"no trigger", -1, 150, 0, true},
        {"no trigger, a flow pending", -1, 150, 2, false},
        {"the hero inside", kVdTriggerArea, 100, 0, true},
        {"the hero inside, a flow pending", kVdTriggerArea, 100, 2, false},
        {"the hero outside", kVdTriggerArea, 130, 0, false},
        {"an empty outline", kVdNoPoints, 100, 0, false},
        {"an outline past the table", 40, 100, 0, false},
        {"a negative outline", -2, 100, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VdRig r;
        r.rider(kVdBotA, 60, 60);
        r.moby(kVdBotB).pvars.assign(16, 0);  // a short block, grown for the seat
        r.moby(kVdBotB).state = 1;
        // The first index behind the table is the nearest bad passenger slot. The ship has to skip
        // it and still seat the bots in the slots after it.
        const int32_t past = static_cast<int32_t>(r.ctx.table.size());
        r.ship(kVdApproach, kVdDeparture, kVdAttackArea, c.trigger, {past, int32_t{kVdBotA}, -1, int32_t{kVdBotB}});
        r.tick();
        // The hero and the flow are set after the first tick, which only does the set-up. The
        // second tick is the one that tests the trigger.
        r.hero_at(c.hero_x, 100, 8);
        r.game().flow_mode = c.flow;
        r.tick();
        const MobyRecord& m = r.moby(kVdShip);
        ASSERT_EQ(m.state, c.goes ? vds::kApproach : vds::kWaiting);
        EXPECT_EQ(m.flags & 0x1001, c.goes ? 0x1000 : 0x1);
        EXPECT_EQ(m.always_active, c.goes ? 1 : 0);
        EXPECT_EQ(m.kept_in_grid, c.goes ? 1 : 0);
        if (!c.goes) {
            // The carrier word holds the slot plus one, so 0 means no carrier. A waiting ship must
            // not have touched its passengers, nor grown the short block.
            EXPECT_EQ(r.i(vdpp::kCarrier, kVdBotA), 0);
            EXPECT_EQ(r.moby(kVdBotB).pvars.size(), 16u);
            continue;
        }
        for (const uint64_t b : {kVdBotA, kVdBotB}) {
            // Bot B came with 16 bytes, too few for the seat. Its block has to be grown before the
            // seat is written, and this check must hold before the reads below.
            ASSERT_GE(r.moby(b).pvars.size(), vdpp::kBlock);
            EXPECT_EQ(pvar_read_vec4(r.ctx.table, b, vdpp::kSeat), vdt::point(1.0f, 0.0f, -3.0f, 3.14159012f));
            // The ship in slot 2 is stored as 3.
            EXPECT_EQ(r.i(vdpp::kCarrier, b), static_cast<int32_t>(kVdShip + 1));
        }
    }
}

// ---- The path ---------------------------------------------------------------------------------

TEST(VuduzaDropshipPath, EachStepTurnsTheSpeedIntoThePathParameterByTheFirstSegmentsLength) {
    // The step is speed / length of the first segment, added to segment + fraction. At 0.5 / 20 =
    // 0.025 a 20-unit segment gives 0.5 units, a 40-unit one 1.0 and a 5-unit one 0.125. From 0.99
    // the sum is 1.015, so the ship stands 0.3 past the second point, at x 116.3.
    struct Case {
        const char* what;
        int32_t path;
        float length, speed, fraction;
        int32_t segment;
        bool end;
        float x;  // the position after, when not at the end
    };
    const Case cases[] = {
        {"the first step", kVdApproach, 20.0f, 0.5f, 0.0f, 0, false, 96.5f},
        {"segments twice as long: twice as far", kVdLongSteps, 20.0f, 0.5f, 0.0f, 0, false, 101.0f},
        {"segments a quarter as long: a quarter as far", kVdShortSteps, 20.0f, 0.5f, 0.0f, 0, false, 100.125f},
        {"into the second segment", kVdApproach, 20.0f, 0.5f, 0.99f, 0, false, 96.0f + 20.3f},
        {"onto the last point: the end", kVdApproach, 20.0f, 0.5f, 0.99f, 1, true, 0},
        {"one point: the end at once", kVdOnePoint, 20.0f, 0.5f, 0.0f, 0, true, 0},
        {"no points: the end at once", kVdNoPoints, 20.0f, 0.5f, 0.0f, 0, true, 0},
        {"a zero first segment at rest: the end, no 0 / 0", kVdZeroFirst, 0.0f, 0.0f, 0.0f, 0, true, 0},
        {"a zero first segment: the end", kVdZeroFirst, 0.0f, 0.5f, 0.0f, 0, true, 0},
        {"no such path: the end", 40, 20.0f, 0.5f, 0.0f, 0, true, 0},
        {"a negative fraction on no points: sampled as zeros", kVdNoPoints, 20.0f, 0.5f, -5.0f, 0, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VdRig r;
        // No tick follows, so the set-up does not run. The values below are the only input of the
        // step, and the path walked is the one passed in the call, not the one stored in the ship.
        r.ship(kVdApproach, kVdDeparture, kVdAttackArea, -1);
        r.place(kVdShip, 10, 20, 30);
        r.set_f(vdp::kSegmentLength, c.length);
        r.set_f(vdp::kSpeed, c.speed);
        r.set_f(vdp::kFraction, c.fraction);
        r.set_u(vdp::kSegment, static_cast<uint32_t>(c.segment));
        // A copy, taken before the call, since the step writes to the ship's record.
        const Ps2Vec start = r.moby(kVdShip).position;
        EXPECT_EQ(vuduza_dropship_follow_path(r.ctx.table, r.game(), kVdShip, c.path), c.end);
        const MobyRecord& m = r.moby(kVdShip);
        // A zero length gives 0 / 0 or 0.5 / 0. Both have to end the path before the result
        // reaches the position, where a NaN would stay.
        for (int k = 0; k < 4; ++k) EXPECT_FALSE(std::isnan(m.position[k].to_host())) << k;
        if (c.end) {
            EXPECT_EQ(m.position, start) << "not moved";
            continue;
        }
        EXPECT_NEAR(m.position.x.to_host(), c.x, 1e-4f);
        // The base height follows the path, because the bob later sets z from the base and would
        // otherwise pull the ship back to its old height.
        EXPECT_EQ(r.f(vdp::kBaseZ), m.position.z.to_host());
        const float t = c.speed / c.length + (static_cast<float>(c.segment) + c.fraction);
        // The cast cuts toward zero. In the case of the negative fraction, t is -4.975, which is
        // stored as segment -4 and fraction -0.975.
        EXPECT_EQ(r.i(vdp::kSegment), static_cast<int32_t>(t));
        EXPECT_FLOAT_EQ(r.f(vdp::kFraction), t - static_cast<float>(static_cast<int32_t>(t)));
    }
}

// The speed rises by a fixed amount each step, is capped at 0.5 and falls again near the last
// point. The set-up tick comes first because it stores the segment length of 20 that the steps
// need.
TEST(VuduzaDropshipPath, ItHoldsTopSpeedAndBrakesToArriveAtTheLastPoint) {
    VdRig r;
    r.ship(kVdApproach, kVdDeparture, kVdAttackArea, -1);
    r.tick();
    r.set_f(vdp::kSpeed, 0.1f);
    vuduza_dropship_follow_path(r.ctx.table, r.game(), kVdShip, kVdApproach);
    EXPECT_FLOAT_EQ(r.f(vdp::kSpeed), 0.1f + 0.0041666673f) << "gaining 1/240 a frame";
    r.set_f(vdp::kSpeed, 0.5f);
    vuduza_dropship_follow_path(r.ctx.table, r.game(), kVdShip, kVdApproach);
    EXPECT_EQ(r.f(vdp::kSpeed), 0.5f) << "at most 0.5";
    // Close to the end it slows down.
    r.set_u(vdp::kSegment, 1);
    r.set_f(vdp::kFraction, 0.8f);
    vuduza_dropship_follow_path(r.ctx.table, r.game(), kVdShip, kVdApproach);
    EXPECT_LT(r.f(vdp::kSpeed), 0.5f);
    EXPECT_GT(r.f(vdp::kSpeed), 0.0f);
}

TEST(VuduzaDropship, ALoadedShipTiltsItsBayUpOnlyOnceLessThanSixteenUnitsAreLeft) {
    struct Case {
        int32_t segment;
        bool loaded, tilts;
    };
    // Four points, segments of 5: (4 - segment) x 5 below 16 from segment 1.
    const Case cases[] = {{0, true, false}, {1, true, true}, {2, true, true}, {1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.segment);
        VdRig r;
        r.rider(kVdBotA, 60, 60);
        r.ship(kVdShortSteps, kVdDeparture, kVdAttackArea, -1, {c.loaded ? int32_t{kVdBotA} : -1, -1, -1, -1});
        // The first tick sets the ship up and the second shows it. Only then is the segment
        // written, because it belongs to the approach that the third tick flies.
        r.tick();
        r.tick();
        ASSERT_EQ(r.moby(kVdShip).state, vds::kApproach);
        // The third tick adds at most 0.5 / 5 = 0.1 of a segment, so the ship is still in this
        // segment when the tilt is looked at.
        r.set_u(vdp::kSegment, static_cast<uint32_t>(c.segment));
        r.tick();
        EXPECT_EQ(r.f(vdp::kTilt) > 0.0f, c.tilts);
        EXPECT_EQ(r.f(vdp::kTiltManip + 68) > 0.0f, c.tilts) << "joint 2 follows the tilt";
    }
}

TEST(VuduzaDropship, AtTheEndOfTheApproachALoadedShipDropsAndAnEmptyOneTurnsOrHovers) {
    struct Case {
        const char* what;
        int32_t b;
        int32_t passenger;  // -2: a row past the table
        uint8_t state;
    };
    const Case cases[] = {
        {"loaded", kVdDeparture, int32_t{kVdBotA}, vds::kDropping},
        {"a slot past the table still counts as loaded", kVdDeparture, -2, vds::kDropping},
        {"empty", kVdDeparture, -1, vds::kTurning},
        {"empty, no departure", -1, -1, vds::kHover},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VdRig r;
        r.rider(kVdBotA, 60, 60);
        // An index equal to the table's size names no moby, yet a passenger word other than -1 is
        // enough to send the ship into dropping.
        const int32_t p = c.passenger == -2 ? static_cast<int32_t>(r.ctx.table.size()) : c.passenger;
        r.ship(kVdOnePoint, c.b, kVdAttackArea, -1, {-1, -1, p, -1});
        // Three ticks: set-up, showing, and the first path step. With one point that step is
        // already the end of the approach, so the third tick picks the next state.
        r.tick();
        r.tick();
        r.tick();
        EXPECT_EQ(r.moby(kVdShip).state, c.state);
    }
}

// ---- Dropping, turning and leaving ------------------------------------------------------------

TEST(VuduzaDropship, PassengersAreLetGoInSlotOrderOneEveryThirtyFrames) {
    // The ship works through its four slots in order, and an empty one costs no time. With A,
    // none, B, C it frees A at tick 0, clears B's slot at 30 and frees C at 60. B gets its 30
    // frames although it is not riding and nothing is let go.
    struct Case {
        const char* what;
        int32_t b;
        uint8_t after;
    };
    for (const Case& c : {Case{"then the departure", kVdDeparture, vds::kTurning}, Case{"then the hover", -1, vds::kHover}}) {
        SCOPED_TRACE(c.what);
        VdRig r;
        r.rider(kVdBotA, 60, 60);
        r.rider(kVdBotC, 61, 60);
        r.moby(kVdBotB).state = 2;  // not riding: its slot is only cleared
        r.moby(kVdBotB).pvars.assign(vuduza_patrol_bot_pvar::kBlock, 0);
        r.ship(kVdApproach, c.b, kVdAttackArea, -1, {int32_t{kVdBotA}, -1, int32_t{kVdBotB}, int32_t{kVdBotC}});
        r.tick();
        // The state is set by hand to skip the flight. The set-up tick before it is still needed
        // for the ship's stored values.
        r.moby(kVdShip).state = vds::kDropping;
        std::vector<int> released;
        uint8_t b_state = r.moby(kVdBotB).state;
        for (int k = 0; k < 100 && r.moby(kVdShip).state == vds::kDropping; ++k) {
            // Putting A at a known height before each tick makes the release height checked below,
            // 21, certain.
            r.place(kVdBotA, 60, 60, 21);
            r.tick();
            for (const uint64_t p : {kVdBotA, kVdBotC})
                if (r.moby(p).state == 1 && pvar_read_u16(r.ctx.table, p, vdpp::kReleaseWait) == 90) {
                    released.push_back(k);
                    // The bots are not updated here, so a wait of 90 would stay and be counted
                    // again on the next tick. Changing it to 91 marks this release as seen.
                    pvar_write_u16(r.ctx.table, p, vdpp::kReleaseWait, 91);
                }
            EXPECT_EQ(r.moby(kVdBotB).state, b_state);
        }
        EXPECT_EQ(released, (std::vector<int>{0, 60}));
        EXPECT_EQ(r.moby(kVdShip).state, c.after);
        for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(r.i(vdp::kPassengers + 4 * i), -1) << i;
        // What the first one was given when it went.
        const MobyRecord& a = r.moby(kVdBotA);
        EXPECT_EQ(a.always_active, 1);
        EXPECT_EQ(a.flags & 0x1001, 0x1000);
        EXPECT_EQ(a.anim.target_sequence, 1);
        EXPECT_EQ(r.f(vdpp::kReleaseZ, kVdBotA), 21.0f);
        // The seat was an offset from the ship while the bot was carried. On release the same four
        // words take the bot's own position.
        EXPECT_EQ(pvar_read_vec4(r.ctx.table, kVdBotA, vdpp::kSeat), a.position);
        EXPECT_EQ(r.f(vdpp::kReleaseSpeed, kVdBotA), 0.083333336f);
    }
}

TEST(VuduzaDropship, ItTurnsOntoTheDepartureUntilWithinAHundredthTheShortWayRound) {
    // The test for being aligned folds the difference of the two angles. From -3.14 to 3.14 the
    // plain difference is 6.28, folded only about 0.003, which is within 0.01. The other near
    // cases are 0.0058 off (1.565) and 0.021 off (1.55).
    struct Case {
        const char* what;
        float heading, h;
        bool aligned;
    };
    const Case cases[] = {
        {"a quarter turn off", 0.0f, 1.5707964f, false},
        {"within a hundredth", 1.565f, 1.5707964f, true},
        {"across pi: near by the fold", -3.14f, 3.14f, true},
        {"just outside", 1.55f, 1.5707964f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VdRig r;
        r.ship(kVdApproach, kVdDeparture, kVdAttackArea, -1);
        r.tick();
        // Written after the set-up tick, which would replace it with the heading of the path's
        // first segment.
        r.game().path_table[kVdDeparture][0].w = vdt::w(c.h);
        r.moby(kVdShip).state = vds::kTurning;
        r.moby(kVdShip).rotation.z = vdt::w(c.heading);
        // Leftovers of the approach. Segment and fraction must go back to 0 when the departure
        // begins, or the ship would start in the middle of the new path; while it still turns they
        // stay as they are.
        r.set_u(vdp::kSegment, 2);
        r.set_f(vdp::kFraction, 0.5f);
        r.set_f(vdp::kSpeed, 0.3f);
        r.tick();
        EXPECT_EQ(r.moby(kVdShip).state, c.aligned ? vds::kDeparture : vds::kTurning);
        EXPECT_EQ(r.i(vdp::kSegment), c.aligned ? 0 : 2);
        EXPECT_EQ(r.f(vdp::kFraction), c.aligned ? 0.0f : 0.5f);
        EXPECT_EQ(r.f(vdp::kSpeed), 0.3f) << "the speed is kept";
        // The turn is not folded: across pi it goes the long way.
        const float moved = r.moby(kVdShip).rotation.z.to_host() - c.heading;
        EXPECT_EQ(moved > 0.0f, c.h > c.heading);
    }
    // A departure without points: the heading 0.
    VdRig r;
    // This departure has a valid index but no points, unlike -1, which leads to the hover. The
    // heading to turn to is then 0, and 0.005 is close enough to it.
    r.ship(kVdApproach, kVdNoPoints, kVdAttackArea, -1);
    r.tick();
    r.moby(kVdShip).state = vds::kTurning;
    r.moby(kVdShip).rotation.z = vdt::w(0.005f);
    r.tick();
    EXPECT_EQ(r.moby(kVdShip).state, vds::kDeparture);
}

TEST(VuduzaDropship, AtTheEndOfTheDepartureATransportLeavesAndAnArmedShipHovers) {
    // Region -1 is what makes the ship a transport. It is removed at the end of its departure,
    // while a ship with a region stays to fight.
    for (const int32_t region : {-1, kVdAttackArea}) {
        SCOPED_TRACE(region);
        VdRig r;
        r.ship(kVdApproach, kVdDeparture, region, -1);
        r.tick();
        r.moby(kVdShip).state = vds::kDeparture;
        r.set_u(vdp::kSegment, 1);
        // The next step adds 0.025, so 1.999 becomes 2.024. That is past the last point, index 2,
        // and ends the path in this one tick.
        r.set_f(vdp::kFraction, 0.999f);
        r.set_f(vdp::kTilt, 0.5f);
        const std::vector<bool> before = r.live();
        const auto particles = r.game().particle_types.counts;
        r.tick();
        EXPECT_EQ(r.gone(kVdShip), region == -1);
        EXPECT_TRUE(r.made_classes(before).empty()) << "no wreck";
        // Leaving must not look like a crash: no wreck classes, no new particles and no hit sound,
        // although the ship's slot is freed in both cases.
        EXPECT_EQ(r.game().particle_types.counts, particles) << "no blast";
        EXPECT_EQ(r.events(3), 0u);
        // The transport's slot is free now, so the checks below have no ship to read.
        if (region == -1) continue;
        EXPECT_EQ(r.moby(kVdShip).state, vds::kHover);
        EXPECT_LT(r.f(vdp::kTilt), 0.5f) << "levelling";
    }
}

// ---- Aiming and firing ------------------------------------------------------------------------

TEST(VuduzaDropship, ItFiresWhenTheTimerRunsOutOnlyAtATargetInsideItsRegion) {
    // One tick moves the ship into its firing state and the next makes the shot, so a timer of 0
    // or 1 gives tick 1. A timer of 4 runs down during ticks 0 to 3, and the shot comes at tick 4.
    struct Case {
        const char* what;
        int32_t region;
        float hero_x;
        uint32_t timer;
        int fires_at;  // the tick of the shot, -1 never
        float ship_y = 100.0f;
    };
    const Case cases[] = {
        {"a target, the timer out", kVdAttackArea, 120, 0, 1},
        {"a target, the timer at 1", kVdAttackArea, 120, 1, 1},
        {"a target, the timer at 4", kVdAttackArea, 120, 4, 4},
        {"the hero outside the region", kVdAttackArea, 170, 0, -1},
        {"a transport never fires", -1, 120, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VdRig r;
        r.ship(-1, -1, c.region, -1);
        r.hero_at(c.hero_x, 110, 8);
        r.tick();
        ASSERT_EQ(r.moby(kVdShip).state, vds::kHover);
        r.place(kVdShip, 120, c.ship_y, 20);
        // The bob sets z from the base height, so moving the ship takes both: placing it and
        // setting the base.
        r.set_f(vdp::kBaseZ, 20.0f);
        // Set after the set-up tick, so that the count starts exactly from the case's value.
        r.set_u(vdp::kFireTimer, c.timer);
        int fired = -1;
        // The limit is longer than the 180 ticks between two shots, so a ship that does not fire
        // in it has let a whole pause go by.
        for (int k = 0; k < 240 && fired < 0; ++k) {
            const std::vector<bool> before = r.live();
            r.tick();
            if (!r.made_classes(before).empty()) fired = k;
        }
        EXPECT_EQ(fired, c.fires_at);
        if (fired < 0) continue;
        EXPECT_EQ(r.moby(kVdShip).state, vds::kHover);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kVdShip, vdp::kFireTimer), 180u);
        EXPECT_EQ(r.events(1), 1u);
    }
}

TEST(VuduzaDropship, ItsShotLeavesTheMuzzleTowardTheTargetHiddenAndSkewed) {
    VdRig r;
    r.ship(-1, -1, kVdAttackArea, -1);
    r.hero_at(120, 110, 8);
    r.tick();
    r.place(kVdShip, 120, 100, 20);
    r.moby(kVdShip).colour = {1, 2, 3, 4};
    r.set_f(vdp::kBaseZ, 20.0f);
    r.tick();  // to state 7
    ASSERT_EQ(r.moby(kVdShip).state, vds::kFiring);
    const std::vector<bool> before = r.live();
    // Taken before the tick, since the shot has to start where joint 1 stood then, not where the
    // bob has moved it afterwards.
    const HostVec4 muzzle = moby_joint_world(r.ctx, kVdShip, 1);
    r.tick();
    // 0 means that no new slot was found; the check after the loop stops the test in that case.
    uint64_t shot = 0;
    for (uint64_t s = 0; s < r.ctx.table.size(); ++s)
        if (!before[s] && r.live()[s]) shot = s;
    ASSERT_NE(shot, 0u);
    const MobyRecord& m = r.moby(shot);
    EXPECT_EQ(m.class_id, kVuduzaDropshipShotClass);
    EXPECT_EQ(m.position, vdt::point(muzzle[0], muzzle[1], muzzle[2], muzzle[3]));
    EXPECT_EQ(m.state, 0);
    EXPECT_EQ(m.scale.to_host(), 3.0f);
    EXPECT_EQ(m.colour, r.moby(kVdShip).colour);
    EXPECT_EQ(m.flags & 1, 1);
    EXPECT_EQ(m.always_active, 0);
    EXPECT_EQ(m.activation_distance, 255);
    const vdt::Vec4 v = vdt::pvar_vec(r.ctx.table, shot, vdsp::kVelocity);
    const vdt::Vec4 q = vdt::pvar_vec(r.ctx.table, kVdShip, vdp::kTargetPoint);
    // The shot moves 5/12 of a unit a tick, whatever the distance to its target. Its speed word
    // has to agree with the length of its velocity.
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    EXPECT_NEAR(len, 0.41666669f, 1e-6f);
    EXPECT_FLOAT_EQ(r.f(vdsp::kSpeed, shot), len);
    // The direction runs from the muzzle to the stored target point, not from the ship's origin or
    // to the hero's feet. Divided by the distance and multiplied by the speed, it has to give the
    // velocity.
    const float dx = q[0] - muzzle[0], dy = q[1] - muzzle[1], dz = q[2] - muzzle[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_NEAR(v[0], dx / d * 0.41666669f, 1e-6f);
    EXPECT_NEAR(v[1], dy / d * 0.41666669f, 1e-6f);
    EXPECT_NEAR(v[2], dz / d * 0.41666669f, 1e-6f);
    EXPECT_EQ(pvar_read_vec4(r.ctx.table, shot, vdsp::kTarget), pvar_read_vec4(r.ctx.table, kVdShip, vdp::kTargetPoint));
    EXPECT_EQ(r.i(vdsp::kSteer, shot), 45);
    EXPECT_EQ(r.i(vdsp::kSteerStart, shot), 45);
    EXPECT_EQ(r.i(vdsp::kFlyBy, shot), 0);
    // The skew differs from shot to shot, so only its range is checked, in radians: 30 degrees to
    // either side, and 0 to 20 degrees in pitch.
    EXPECT_GE(r.f(vdsp::kYawOffset, shot), -30.0f * 0.017453292f);
    EXPECT_LE(r.f(vdsp::kYawOffset, shot), 30.0f * 0.017453292f);
    EXPECT_GE(r.f(vdsp::kPitchOffset, shot), 0.0f);
    EXPECT_LE(r.f(vdsp::kPitchOffset, shot), 20.0f * 0.017453292f);
    EXPECT_NEAR(m.rotation.z.to_host(), std::atan2(v[1], v[0]), 1e-6f);
    // Pitch has the opposite sign of the climb: a shot going down at a lower target has a positive
    // rotation.y.
    EXPECT_NEAR(m.rotation.y.to_host(), -std::atan2(v[2], std::sqrt(v[0] * v[0] + v[1] * v[1])), 1e-6f);
}

// With the target exactly on the muzzle the direction has length 0. The velocity must come out as
// zeros and not as the result of a division by 0. Its w is the plain difference of the two w
// values, here 2.
TEST(VuduzaDropship, AShotAtATargetOnTheMuzzleIsFiredStandingStill) {
    VdRig r;
    r.ship(-1, -1, -1, -1);
    r.tick();
    r.place(kVdShip, 120, 100, 20);
    const HostVec4 muzzle = moby_joint_world(r.ctx, kVdShip, 1);
    pvar_write_vec4(r.ctx.table, kVdShip, vdp::kTargetPoint,
                    vdt::point(muzzle[0], muzzle[1], muzzle[2], muzzle[3] + 2.0f));
    // Region -1 and a target row other than 0 keep the aim from being replaced in the tick. With
    // row 0 the ship would take the hero instead, and the point written above would be lost.
    r.set_u(vdp::kTargetMoby, kVdOther + 1);
    r.moby(kVdShip).state = vds::kFiring;
    const std::vector<bool> before = r.live();
    r.tick();
    const uint64_t shot = r.made_since(before);
    ASSERT_LT(shot, r.ctx.table.size());
    EXPECT_EQ(pvar_read_vec4(r.ctx.table, shot, vdsp::kVelocity), vdt::point(0, 0, 0, 2.0f));
    EXPECT_EQ(r.f(vdsp::kSpeed, shot), 0.0f);
    EXPECT_EQ(r.moby(shot).rotation.z.to_host(), 0.0f) << "no direction: heading 0";
    EXPECT_EQ(r.moby(shot).rotation.y.to_host(), 0.0f);
    EXPECT_EQ(r.moby(kVdShip).state, vds::kHover);
}

TEST(VuduzaDropship, WhileTheHeroIsAwayTheTargetKeepsItsLastValues) {
    VdRig r;
    r.ship(-1, -1, kVdAttackArea, -1);
    r.hero_at(120, 110, 8);
    r.tick();
    const Ps2Vec aimed = pvar_read_vec4(r.ctx.table, kVdShip, vdp::kTargetPoint);
    EXPECT_EQ(aimed.x.to_host(), 120.0f);
    // Mode 0 means that a target was found in the region and 2 that there is none. Aim and mode
    // are kept apart: mode 2 leaves the last point in place.
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kVdShip, vdp::kTargetMode), 0u);
    r.ctx.hero.state_kind = 22;
    // The hero is moved as well, so an aim that still followed him would show up as a changed
    // point.
    r.hero_at(100, 90, 8);
    r.tick();
    EXPECT_EQ(pvar_read_vec4(r.ctx.table, kVdShip, vdp::kTargetPoint), aimed);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kVdShip, vdp::kTargetMode), 2u);
    // With no target row at all the hero is taken, w 0.
    r.set_u(vdp::kTargetMoby, 0);
    r.tick();
    EXPECT_EQ(pvar_read_vec4(r.ctx.table, kVdShip, vdp::kTargetPoint), vdt::point(100, 90, 8, 0));
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kVdShip, vdp::kTargetMoby), r.ctx.hero_slot + 1);
    // A transport looks for nothing: what it aims at stays, only the result is "none".
    VdRig t;
    t.ship(-1, -1, -1, -1);
    t.hero_at(120, 110, 8);
    t.tick();
    pvar_write_vec4(t.ctx.table, kVdShip, vdp::kTargetPoint, vdt::point(1, 2, 3, 4));
    t.set_u(vdp::kTargetMoby, kVdOther + 1);
    t.set_u(vdp::kTargetMode, 0);
    t.tick();
    EXPECT_EQ(pvar_read_vec4(t.ctx.table, kVdShip, vdp::kTargetPoint), vdt::point(1, 2, 3, 4));
    EXPECT_EQ(pvar_read_u32(t.ctx.table, kVdShip, vdp::kTargetMoby), kVdOther + 1);
    EXPECT_EQ(pvar_read_u32(t.ctx.table, kVdShip, vdp::kTargetMode), 2u);
}

// Only the distance along y changes between the cases: 127 units to the decoy at 97 and 130 to the
// one at 100. Both places are inside the region. The hero is about 182 away, and the 128 limit
// does not apply to him, so he is the choice when the decoy is too far.
TEST(VuduzaDropship, ADecoyWithin128InsideTheRegionIsAimedAtBeforeTheHeroFartherAway) {
    struct Case {
        float decoy_y;  // the ship at (120, -30), the hero at (150, 150)
        uint32_t target;  // row + 1
    };
    const Case cases[] = {{97.0f, kVdOther + 1}, {100.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decoy_y);
        VdRig r;
        r.ship(-1, -1, kVdAttackArea, -1);
        r.hero_at(150, 150, 8);
        r.tick();
        r.place(kVdShip, 120, -30, 20);
        MobyRecord& d = r.moby(kVdOther);
        // Class 203 in state 3 is what the ship accepts as a decoy.
        d.class_id = 203;
        d.state = 3;
        r.place(kVdOther, 120, c.decoy_y, 8);
        r.tick();
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kVdShip, vdp::kTargetMoby), c.target);
    }
}

// ---- Hits and the crash -----------------------------------------------------------------------

TEST(VuduzaDropship, HitsWearItDownFlinchingKindsRollItAndHeavyOnesDestroyIt) {
    // There are three ways to be destroyed: a blow without a push, at any health left; health
    // reaching 0; and a strength of 2.0 or more while the hero has body 2. The last one blows the
    // ship up at once, without the crash.
    struct Case {
        const char* what;
        float strength;
        std::optional<uint8_t> level;
        uint8_t body;
        uint8_t state;
        bool destroyed;
        float health;
        bool rolls;
    };
    const Case cases[] = {
        {"a flinching push", 1.0f, 2, 0, vds::kDeparture, false, 11.0f, true},
        {"a push that only flashes", 1.0f, 1, 0, vds::kDeparture, false, 11.0f, false},
        {"a plain blow destroys", 1.0f, std::nullopt, 0, vds::kDeparture, true, 11.0f, false},
        {"the last of its health", 12.0f, 2, 0, vds::kDeparture, true, 0.0f, false},
        {"2.0 with body 2", 2.0f, 2, 2, vds::kDeparture, true, 10.0f, false},
        {"1.9 with body 2", 1.9f, 2, 2, vds::kDeparture, false, 10.1f, true},
        {"while dying nothing is taken", 5.0f, 2, 0, vds::kDying, false, 12.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VdRig r;
        r.ship(-1, -1, kVdAttackArea, -1);
        r.tick();
        r.moby(kVdShip).state = c.state;
        // For the dying case 50 keeps the ship from blowing up in this tick. In the others it is
        // an old value which the destroying blow has to replace by 90, read as 89 after the first
        // step.
        r.set_u(vdp::kDeathTimer, 50);
        r.ctx.hero.active_body = c.body;
        r.strike(c.strength, c.level);
        const std::vector<bool> before = r.live();
        r.tick();
        // A hit that rolls or destroys the ship is heard once. One that only flashes, or one on a
        // dying ship, makes no sound.
        EXPECT_EQ(r.events(3), c.destroyed || c.rolls ? 1u : 0u);
        if (c.destroyed && c.body == 2) {
            EXPECT_EQ(r.events(2), 0u);
            EXPECT_TRUE(r.gone(kVdShip)) << "blown up in the same tick";
            continue;
        }
        // 255 means that no hit is waiting. The record is given back even when the dying ship
        // ignores it.
        EXPECT_EQ(r.moby(kVdShip).damage_slot, 255);
        EXPECT_FLOAT_EQ(r.f(vdp::kHealth), c.health);
        EXPECT_EQ(r.f(vdp::kRollSpeed) != 0.0f, c.rolls);
        if (c.rolls) {
            // The roll speed is in radians per frame. Dividing by one degree and by 1/60 gives
            // degrees per second, expected between 30 and 50 to either side, with 0.01 allowed for
            // rounding.
            const float roll = std::fabs(r.f(vdp::kRollSpeed)) / (0.017453292f * 0.016666668f);
            EXPECT_GE(roll, 29.99f);
            EXPECT_LE(roll, 50.01f);
            EXPECT_EQ(vdt::pvar_u8(r.ctx.table, kVdShip, vdp::kFlashValue), 120);
        }
        if (!c.destroyed) {
            EXPECT_EQ(r.moby(kVdShip).state, c.state);
            continue;
        }
        EXPECT_EQ(r.events(2), 1u);
        EXPECT_EQ(r.moby(kVdShip).state, vds::kDying);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kVdShip, vdp::kDeathTimer), 89u) << "one step of dying already";
        EXPECT_EQ(vdt::pvar_u8(r.ctx.table, kVdShip, vdp::kFlashValue), 120);
    }
    // A record of a kind it does not take is let go untouched.
    VdRig r;
    r.ship(-1, -1, -1, -1);
    r.tick();
    HitTemplate h;
    h.hit_kind = 0x4;
    // More than the full health of 12, so the ship would be destroyed if this kind counted.
    h.strength = vdt::w(20.0f);
    damage_submit(r.ctx.table, r.game().damage_table, kVdShip, h);
    r.tick();
    EXPECT_EQ(r.f(vdp::kHealth), 12.0f);
    EXPECT_EQ(r.moby(kVdShip).state, vds::kHover);
}

TEST(VuduzaDropship, ADestroyedShipSinksRollsAndBlowsUpIntoThreePiecesWithItsPassengers) {
    VdRig r;
    r.rider(kVdBotA, 60, 60);
    r.ship(kVdApproach, kVdDeparture, kVdAttackArea, -1, {-1, int32_t{kVdBotA}, -1, -1});
    r.tick();
    r.tick();
    ASSERT_EQ(r.moby(kVdShip).state, vds::kApproach);
    r.strike(1.0f, std::nullopt);
    r.tick();
    ASSERT_EQ(r.moby(kVdShip).state, vds::kDying);
    // The passenger is removed in the tick of the blow, not 89 ticks later with the explosion.
    EXPECT_TRUE(r.gone(kVdBotA)) << "still aboard: lost with the ship";
    const float base = r.f(vdp::kBaseZ), roll = r.moby(kVdShip).rotation.x.to_host();
    r.tick();
    // A dying ship sinks by 1/30 of a unit and rolls by a quarter of a degree each tick.
    EXPECT_FLOAT_EQ(r.f(vdp::kBaseZ), base - 0.033333335f);
    EXPECT_FLOAT_EQ(r.moby(kVdShip).rotation.x.to_host(), roll + 0.0043633236f);
    // The tick just made is the first after the blow. The blow's own tick was already one step of
    // dying, so 89 here make 90 in all.
    int ticks = 1;
    std::vector<uint16_t> made;
    while (!r.gone(kVdShip) && ticks < 200) {
        const std::vector<bool> before = r.live();
        r.tick();
        ++ticks;
        // Only what appears in the tick that removes the ship is kept. That list holds blast
        // shells as well, so the pieces are picked out by class below.
        if (r.gone(kVdShip)) made = r.made_classes(before);
    }
    EXPECT_EQ(ticks, 89) << "90 frames from the blow that destroyed it";
    std::vector<uint16_t> pieces;
    for (uint16_t c : made)
        if (c >= 1588 && c <= 1590) pieces.push_back(c);
    EXPECT_EQ(pieces, (std::vector<uint16_t>{1588, 1589, 1590}));
    // Its blast raises the far shells only with the hero more than 9 away.
    std::vector<size_t> shells;
    // The pairs 5 / 8.9 and 9.1 / 30 lie on either side of the limit of 9: two shells near, four
    // far.
    for (const float away : {5.0f, 8.9f, 9.1f, 30.0f}) {
        VdRig b;
        b.ship(-1, -1, -1, -1);
        b.tick();
        b.place(kVdShip, 120, 120, 20);
        b.hero_at(120 + away, 120, 20);
        b.moby(kVdShip).state = vds::kDying;
        // A timer of 1 runs out in the next tick, so the blast comes without the 90 frames of
        // falling.
        b.set_u(vdp::kDeathTimer, 1);
        const std::vector<bool> before = b.live();
        b.tick();
        ASSERT_TRUE(b.gone(kVdShip));
        size_t n = 0;
        for (uint16_t c : b.made_classes(before)) n += c == kBlastShellClass ? 1 : 0;
        shells.push_back(n);
    }
    EXPECT_EQ(shells, (std::vector<size_t>{2, 2, 4, 4}));
}

// ---- Hum and bob ------------------------------------------------------------------------------

TEST(VuduzaDropship, ItsEngineHumsExactlyWhileItFlies) {
    VdRig r;
    r.ctx.sound = &r.sound;
    r.ship(kVdApproach, -1, kVdAttackArea, -1);
    r.tick();
    r.tick();  // shown: state 2 from the next tick
    EXPECT_EQ(r.i(vdp::kVoice), -1);
    EXPECT_EQ(r.events(0), 0u);
    // The hum starts in the first tick that begins in a flying state. The tick that shows the ship
    // begins in the waiting state and stays silent.
    r.tick();
    const int32_t voice = r.i(vdp::kVoice);
    ASSERT_GE(voice, 0);
    for (int k = 0; k < 5; ++k) r.tick();
    EXPECT_EQ(r.events(0), 1u) << "started once";
    ASSERT_EQ(r.game().moby_events.back().kind, 4u);
    // A state set by hand is enough to stop the hum: it depends on the state at the tick, not on
    // the way the ship got there.
    r.moby(kVdShip).state = vds::kHover;
    r.tick();
    EXPECT_EQ(r.i(vdp::kVoice), -1);
    ASSERT_EQ(r.sound.releases.size(), 1u);
    EXPECT_EQ(r.sound.releases[0], (std::pair<uint32_t, uint32_t>{uint32_t(voice), uint32_t{kVdShip}}));
    // A voice another moby plays is not stopped.
    r.sound.voices[7] = {true, uint32_t{kVdOther}, 0};
    r.set_u(vdp::kVoice, 7);
    r.tick();
    EXPECT_EQ(r.sound.releases.size(), 1u);
    EXPECT_EQ(r.i(vdp::kVoice), -1);
    // Without a sound side the voice word alone decides.
    r.ctx.sound = nullptr;
    r.moby(kVdShip).state = vds::kDeparture;
    r.tick();
    // The count includes the one start from the first part of the test, so 2 means one new
    // request. As no voice number comes back, the word stays -1.
    EXPECT_EQ(r.events(0), 2u);
    EXPECT_EQ(r.i(vdp::kVoice), -1) << "no voice without a sound side";
}

TEST(VuduzaDropship, ItBobsAboutItsBaseHeightOnceEveryTwoHundredAndFortyTicks) {
    VdRig r;
    r.ship(-1, -1, -1, -1);
    r.tick();
    r.set_f(vdp::kBaseZ, 20.0f);
    r.set_f(vdp::kBobPhase, 3.13f);
    r.tick();
    const float phase = r.f(vdp::kBobPhase);
    // One step is 2 pi / 240. From 3.13 the phase goes to about 3.156, past pi, and is folded back
    // to about -3.127.
    EXPECT_NEAR(phase, 3.13f + 0.026179941f - 6.2831853f, 1e-6f) << "folded";
    EXPECT_FLOAT_EQ(r.moby(kVdShip).position.z.to_host(), 20.0f + 0.6f * std::sin(phase));
    // Both start outside the reachable heights, so the first tick replaces them. The swing of 0.6
    // about 20 gives 19.4 to 20.6, and 240 samples in a whole swing come well within 0.001 of both
    // ends.
    float low = 100, high = -100;
    for (int k = 0; k < 240; ++k) {
        r.tick();
        low = std::min(low, r.moby(kVdShip).position.z.to_host());
        high = std::max(high, r.moby(kVdShip).position.z.to_host());
    }
    EXPECT_NEAR(low, 19.4f, 1e-3f);
    EXPECT_NEAR(high, 20.6f, 1e-3f);
    EXPECT_NEAR(r.f(vdp::kBobPhase), phase, 1e-4f) << "a whole swing in 240 ticks";
}

}  // namespace
}  // namespace qz::game
