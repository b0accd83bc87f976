// The dedaza dock flyers: the start (the closing point dropped, the cruise
// speed kept), the stop in a cuboid (entry, approach, wait, return, the
// speed's recovery and the cuboids ignored meanwhile), the rotors, the carried
// moby, the hits that destroy and those that do not, the destruction by class
// with its debris and the story flag at the tenth, the hidden flyer shown
// again only out of the camera's view, short blocks, and a headless run.
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/dock_flyer.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/flyer_paths.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace dfp = dedaza_dock_flyer_pvar;

constexpr uint64_t kFlyer = 1;
constexpr uint64_t kCarried = 2;

// A cuboid of half-size `half` about the centre, docking heading `heading`,
// centre w `w`.
formats::ShapeRecord dock_cuboid(float cx, float cy, float cz, float half, float heading, float w = 0.0f) {
    formats::ShapeRecord r = test::cuboid_at(cx, cy, cz);
    // Bytes 64, 84 and 104 lie 20 apart, the diagonal of a matrix with four floats to a row. Each
    // holds 1 / half, so an offset from the centre scales to 1 at the face: with half 3, an offset
    // of 3 gives 1. A half of 0 would divide by zero.
    for (size_t at : {64u, 84u, 104u}) test::put_shape_float(r, at, 1.0f / half);
    test::put_shape_float(r, 60, w);
    test::put_shape_float(r, 120, heading);
    return r;
}

// One level with two paths, 0 the closed loop and 1 the open line, and helpers that set up a slot,
// write its pvars and run the update on it directly. The other mobys of the table are not updated,
// so a change in one of them comes from the flyer's own update.
struct DockRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 40);
    uint64_t frame = 1;
    DockRig() { level.game.path_table = {test::flyer_closed_loop(), test::flyer_open_line()}; }
    void volumes(std::vector<formats::ShapeRecord> cuboids) {
        // The level record is held through a shared pointer, so the record and its shapes are
        // copied, changed and swapped in, and another holder of the old record keeps its cuboids.
        // A level without shapes gets an empty set first, but the record itself must exist.
        auto record = std::make_shared<SharedLevelRecord>(*level.game.shared_level_record);
        auto shapes = record->shapes ? std::make_shared<formats::LevelShapes>(*record->shapes)
                                     : std::make_shared<formats::LevelShapes>();
        shapes->cuboids = std::move(cuboids);
        record->shapes = shapes;
        level.game.shared_level_record = record;
    }
    // Resets the fields the flyer needs and leaves the slot's flags, rotation, matrix and damage
    // slot as the level made them. Call it before writing other pvars of the slot, since it clears
    // the block.
    MobyRecord& flyer(uint64_t slot, uint16_t class_id, int32_t path = 1, float speed = 0.3f) {
        MobyRecord& m = level.table.records[slot];
        m.state = 0;
        m.class_id = class_id;
        m.group = 255;
        m.scale = f(1.0f);
        // The block gets its full size before the writes below, which go into it. A zeroed block
        // is also what makes the first tick the start.
        m.pvars.assign(dfp::kBlock, 0);
        m.position = {f(10), f(50), f(12), f(0)};
        i32(slot, flyer_pvar::kPath, path);
        f32(slot, flyer_pvar::kSpeed, speed);
        f32(slot, flyer_pvar::kYawDivisor, 8.0f);
        f32(slot, flyer_pvar::kPitchRate, 90.0f);
        f32(slot, flyer_pvar::kBankRate, 120.0f);
        // Zero would name cuboid 0, so the four entries of the list are set to -1, which means no
        // volume. The linked moby below is -1 for the same reason: slot 0 is a real slot.
        for (uint64_t k = 0; k < 4; ++k) i32(slot, dfp::kVolumes + 4 * k, -1);
        i32(slot, dfp::kLinked, -1);
        return m;
    }
    void i32(uint64_t slot, uint64_t o, int32_t v) { pvar_write_u32(level.table, slot, o, std::bit_cast<uint32_t>(v)); }
    void f32(uint64_t slot, uint64_t o, float v) { pvar_write_f32(level.table, slot, o, f(v)); }
    int32_t ri(uint64_t o, uint64_t slot = kFlyer) { return std::bit_cast<int32_t>(pvar_read_u32(level.table, slot, o)); }
    float rf(uint64_t o, uint64_t slot = kFlyer) { return pvar_read_word(level.table, slot, o).to_host(); }
    uint8_t dock(uint64_t slot = kFlyer) { return level.table.records[slot].pvars[dfp::kDock]; }
    uint16_t timer(uint64_t slot = kFlyer) { return pvar_read_u16(level.table, slot, dfp::kDockTimer); }
    MobyRecord& m(uint64_t slot = kFlyer) { return level.table.records[slot]; }
    float camera_yaw = 0.0f;
    // Updates one slot and moves the frame number on by one, so a caller that ticks three flyers
    // in turn uses three frame numbers. The context is built anew on each call, which is why the
    // yaw is put in here each time.
    void tick(uint64_t slot = kFlyer) {
        ServicesContext ctx = level.context(frame++);
        ctx.camera_yaw = f(camera_yaw);
        dedaza_dock_flyer_update(ctx, slot);
    }
    // A hit on the flyer in ring entry 3.
    void hit(int32_t kind, uint64_t source_kind = 1, uint64_t target = kFlyer) {
        // The entry is cleared first, so nothing of an earlier hit remains. The flyer's damage
        // slot points at the entry even when target names another moby; that is how a test hands
        // the flyer an entry that is not its own.
        DamageRecord& r = level.game.damage_table.records[3];
        r = DamageRecord{};
        r.target = target;
        r.hit_kind = kind;
        r.source_kind = source_kind;
        m().damage_slot = 3;
    }
    size_t spawned(uint16_t class_id) {
        size_t n = 0;
        for (const MobyRecord& r : level.table.records)
            if (r.class_id == class_id && r.state != moby_state::kFree) ++n;
        return n;
    }
};

// Distance over x, y and z. The w lane is left out because the approach sets it to the cuboid's w
// at once.
float gap3(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = a.x.to_host() - b.x.to_host(), dy = a.y.to_host() - b.y.to_host(),
                dz = a.z.to_host() - b.z.to_host();
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// ---- Start ------------------------------------------------------------------------------

TEST(DedazaDockFlyer, StartDropsTheClosingPointAndKeepsTheCruiseSpeed) {
    DockRig r;
    r.flyer(kFlyer, 466, 0, 0.4f);
    r.tick();
    EXPECT_EQ(r.m().spawn_mark, 127);
    EXPECT_EQ(r.m().activation_distance, 255);
    EXPECT_EQ(r.rf(dfp::kCruise), 0.4f);
    EXPECT_EQ(r.ri(dfp::kMark), 127);
    EXPECT_EQ(r.level.game.path_table[0].size(), 5u) << "the repeat of point 0 dropped once: the new last point is far";
    // A path whose last two points both lie on the first loses both: the
    // unit's drop, then the flyer routine's.
    DockRig twice;
    PathPoints p = test::flyer_closed_loop();
    // The extra point goes in just before the closing one. The loop has 6 points, since one drop
    // leaves 5 above; with this one it has 7, and two drops bring it to 5 again.
    p.insert(p.end() - 1, Ps2Vec{f(140.2f), f(100), f(20), f(0)});
    twice.level.game.path_table[0] = p;
    twice.flyer(kFlyer, 466, 0);
    twice.tick();
    EXPECT_EQ(twice.level.game.path_table[0].size(), 5u);
    // An open line keeps its points; a bad path index skips the fix.
    DockRig open;
    open.flyer(kFlyer, 466, 1);
    open.tick();
    EXPECT_EQ(open.level.game.path_table[1].size(), 4u);
    DockRig bad;
    // The table holds two paths, so index 9 is past its end. The start must pass over the path and
    // still store the cruise speed, here the rig's default of 0.3.
    bad.flyer(kFlyer, 466, 9);
    bad.tick();
    EXPECT_EQ(bad.rf(dfp::kCruise), 0.3f);
}

TEST(DedazaDockFlyer, ShortBlockDoesNothing) {
    DockRig r;
    r.flyer(kFlyer, 466);
    r.m().pvars.resize(dfp::kBlock - 1);
    // Copied after the resize, so the comparison covers the whole record: a block one byte short
    // must stop the update before it writes even the spawn mark.
    const MobyRecord before = r.m();
    r.tick();
    EXPECT_EQ(r.m(), before);
}

// ---- The stop -------------------------------------------------------------------------

TEST(DedazaDockFlyer, StopApproachesWaitsReturnsAndIgnoresTheVolumesAfter) {
    DockRig r;
    // Round the second point of the open line, docking facing +y.
    r.volumes({dock_cuboid(0, 0, 0, 1, 0), dock_cuboid(25, 50, 13, 3, 1.5707964f, 4.0f)});
    r.flyer(kFlyer, 466, 1, 0.3f);
    // Entry 1 of the list names cuboid 1, and the entries round it stay -1. Cuboid 0, at the
    // origin, is not in the list. The flyer starts at x 10, and the near face of cuboid 1 is at 25
    // - 3 = 22.
    r.i32(kFlyer, dfp::kVolumes + 4, 1);
    int entered = -1;
    // The bound turns a flyer that never gets there into a failed assertion below instead of an
    // endless loop; the later waits are bounded in the same way.
    for (int i = 0; i < 400 && entered < 0; ++i) {
        r.tick();
        if (r.dock() == 1) entered = i;
    }
    ASSERT_GE(entered, 0) << "the flyer reaches the cuboid";
    const Ps2Vec entry = pvar_read_vec4(r.level.table, kFlyer, dfp::kEntry);
    EXPECT_EQ(r.m().pvars[dfp::kVolume], 1);
    EXPECT_EQ(r.m().state, 3) << "the path paused";
    // The pause is far longer than the stop can last here: the bounds below add up to 2000 + 300 +
    // 3000 ticks. It therefore cannot run out by itself, and the end of the stop has to clear it,
    // as checked further down.
    EXPECT_EQ(pvar_read_u32(r.level.table, kFlyer, dfp::kPause), 36000u);
    EXPECT_EQ(r.rf(dfp::kEntryHeading), r.m().rotation.z.to_host());
    // Approach: 0.05 a tick toward the centre, w the centre's.
    Ps2Vec before = r.m().position;
    r.tick();
    EXPECT_NEAR(gap3(before, r.m().position), 0.05f, 1e-5f);
    EXPECT_GT(r.m().position.z.to_host(), before.z.to_host()) << "toward the centre, up at 13";
    EXPECT_EQ(r.m().position.w.to_host(), 4.0f);
    int waited = -1;
    // From a corner of the cuboid to its centre is about 5.2, or 104 ticks at 0.05 a tick. The
    // rest of the bound leaves room for the turn, as the wait begins after both the arrival and
    // the turn.
    for (int i = 0; i < 2000 && waited < 0; ++i) {
        r.tick();
        if (r.dock() == 2) waited = i;
    }
    ASSERT_GE(waited, 0) << "it arrives turned";
    // The limit is ten degrees in radians: the wait may begin while the heading is still a little
    // off the cuboid's.
    EXPECT_LT(std::fabs(r.m().rotation.z.to_host() - 1.5707964f), 0.17453292f);
    EXPECT_EQ(r.timer(), 300);
    // The timer reads 300 on the tick that arrives, so 299 more ticks leave the flyer waiting and
    // the next one starts the return. Both sides of the limit are checked.
    for (int i = 0; i < 299; ++i) r.tick();
    EXPECT_EQ(r.dock(), 2);
    r.tick();
    EXPECT_EQ(r.dock(), 3) << "the wait of 300 ends";
    EXPECT_EQ(r.rf(dfp::kTurnRate), 0.0f);
    int back = -1;
    for (int i = 0; i < 3000 && back < 0; ++i) {
        r.tick();
        if (r.dock() == 0) back = i;
    }
    ASSERT_GE(back, 0);
    // The field that timed the wait now holds the 600 ticks during which the volumes are ignored.
    // Without them the flyer, still inside the cuboid, would stop again at once.
    EXPECT_EQ(r.timer(), 600);
    EXPECT_EQ(r.rf(dfp::kSpeed), 0.0f);
    EXPECT_EQ(pvar_read_u32(r.level.table, kFlyer, dfp::kPause), 0u);
    // The return walks onto the entry point exactly.
    for (int i = 0; i < 200 && gap3(r.m().position, entry) != 0.0f && r.m().state == 3; ++i) r.tick();
    // Speed recovers by 1/180 a tick up to the cruise speed; no new stop
    // while the timer runs, though the flyer is still inside.
    float speed = r.rf(dfp::kSpeed);
    // From rest the speed needs 0.3 x 180 = 54 ticks to reach the cruise speed, so 100 ticks show
    // the rise and the cap. They also stay well within the 600 ticks without a new stop.
    for (int i = 0; i < 100; ++i) {
        r.tick();
        const float want = std::fmin(speed + 0.00555555616f, 0.3f);
        ASSERT_EQ(r.rf(dfp::kSpeed), want) << i;
        speed = want;
        ASSERT_EQ(r.dock(), 0) << i;
    }
}

TEST(DedazaDockFlyer, MissingVolumesNeverCountAndClass484KeepsNoDock) {
    // -1 is an empty entry, and 5 is past the end of a list of one cuboid. Neither may count as a
    // volume.
    for (const int32_t v : {-1, 5}) {
        DockRig r;
        // With a half-size of 30 the cuboid spans x -5 to 55, y 20 to 80 and z -18 to 42, so the
        // flyer starts inside it. A volume that did count would stop it on the first tick, as the
        // last rig of this test shows.
        r.volumes({dock_cuboid(25, 50, 12, 30, 0)});
        r.flyer(kFlyer, 466, 1);
        r.i32(kFlyer, dfp::kVolumes, v);
        for (int i = 0; i < 100; ++i) r.tick();
        EXPECT_EQ(r.dock(), 0) << v;
    }
    DockRig r;
    r.volumes({dock_cuboid(25, 50, 12, 30, 0)});
    r.flyer(kFlyer, kDockFlyerNoDockClass, 1);
    r.i32(kFlyer, dfp::kVolumes, 0);
    for (int i = 0; i < 20; ++i) r.tick();
    EXPECT_EQ(r.dock(), 0);
    DockRig in;
    in.volumes({dock_cuboid(25, 50, 12, 30, 0)});
    in.flyer(kFlyer, 466, 1);
    in.i32(kFlyer, dfp::kVolumes, 0);
    in.tick();
    EXPECT_EQ(in.dock(), 1) << "the same volume stops the other classes";
}

// ---- Rotors and the carried moby --------------------------------------------------------

TEST(DedazaDockFlyer, RotorsTurnTwelveDegreesATick) {
    struct Case {
        uint16_t class_id;
        size_t rotors;
    };
    const Case cases[] = {{466, 1}, {495, 1}, {488, 2}, {493, 2}, {490, 0}};
    for (const Case& c : cases) {
        DockRig r;
        r.flyer(kFlyer, c.class_id, 1);
        r.tick();
        // The first tick is the start and leaves the rotors at 0, so the 20 ticks after it give 20
        // steps.
        EXPECT_EQ(r.rf(dfp::kRotor0), 0.0f);
        for (int i = 1; i <= 20; ++i) r.tick();
        if (c.rotors == 0) {
            EXPECT_EQ(r.rf(dfp::kRotor0), 0.0f) << "no rotor";
            continue;
        }
        float a = 0.0f;
        for (int i = 1; i <= 20; ++i) {
            // The angle is summed step by step, and the wrap takes off pi twice, to repeat the
            // update's float rounding: the comparison below is exact. Twenty steps of 12 degrees
            // make 240, which wraps to -120.
            a = a + 0.209439531f;
            if (a >= 3.14159265f) a = (a + -3.14159265f) + -3.14159265f;
        }
        EXPECT_EQ(r.rf(dfp::kRotor0), a) << c.class_id;
        if (c.rotors == 2) {
            EXPECT_EQ(r.rf(dfp::kRotor1), a) << c.class_id;
        } else {
            EXPECT_EQ(r.rf(dfp::kRotor1), 0.0f) << c.class_id << ": one rotor";
        }
    }
}

TEST(DedazaDockFlyer, Classes480And494CarryTheirLinkedMoby) {
    struct Case {
        uint16_t class_id;
        // a is the offset along the first row of the flyer's matrix, b the offset along the third,
        // and turn is added to the flyer's rotation about y.
        float a, b, turn;
        bool carried;
    };
    const Case cases[] = {
        {480, 0.5f, -5.0f, 1.57079633f, true},
        {494, 0.0f, -2.0f, 0.0f, true},
        {466, 0.0f, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        DockRig r;
        r.flyer(kFlyer, c.class_id, 1);
        r.i32(kFlyer, dfp::kLinked, static_cast<int32_t>(kCarried));
        r.m(kCarried).class_id = 101;
        r.m(kCarried).position = {f(1), f(2), f(3), f(0)};
        for (int i = 0; i < 4; ++i) r.tick();
        // A world matrix whose rows point along +y, -x and (0.25, 0.5, 1).
        auto& mx = r.m().matrix;
        // Set just before the tick that is checked, because the carried moby is placed from the
        // matrix as that tick finds it. The second row is filled too, so that using it by mistake
        // would move the result.
        mx = {};
        mx[0] = f(0.125f);
        mx[1] = f(1.0f);
        mx[4] = f(-1.0f);
        mx[8] = f(0.25f);
        mx[9] = f(0.5f);
        mx[10] = f(1.0f);
        r.tick();
        // Checked before the classes part: a 466 marks its linked moby as well, but neither moves
        // it nor sets its flags.
        EXPECT_EQ(r.m(kCarried).spawn_mark, 127);
        if (!c.carried) {
            EXPECT_EQ(r.m(kCarried).position.x.to_host(), 1.0f) << c.class_id;
            EXPECT_EQ(r.m(kCarried).flags & 0x6, 0) << c.class_id;
            continue;
        }
        const MobyRecord& m = r.m();
        const float x = m.position.x.to_host(), y = m.position.y.to_host(), z = m.position.z.to_host();
        // For class 480 the offset is 0.5 x 0.125 - 5 x 0.25 = -1.1875 in x, 0.5 - 2.5 = -2 in y
        // and -5 in z.
        EXPECT_EQ(r.m(kCarried).position.x.to_host(), x + c.a * 0.125f + c.b * 0.25f) << c.class_id;
        EXPECT_EQ(r.m(kCarried).position.y.to_host(), y + c.a * 1.0f + c.b * 0.5f) << c.class_id;
        EXPECT_EQ(r.m(kCarried).position.z.to_host(), z + c.a * 0.0f + c.b * 1.0f) << c.class_id;
        EXPECT_EQ(r.m(kCarried).rotation.z, m.rotation.z) << c.class_id;
        EXPECT_NEAR(r.m(kCarried).rotation.y.to_host(), m.rotation.y.to_host() + c.turn, 1e-6f) << c.class_id;
        EXPECT_EQ(r.m(kCarried).flags & 0x6, 0x6) << c.class_id;
    }
}

// ---- Hits and destruction -----------------------------------------------------------------

TEST(DedazaDockFlyer, OnlyAnOwnHitOfTheCreatureBitsDestroys) {
    // The last two cases carry both creature bits, so the source kind or the target is the one
    // thing that keeps the flyer whole.
    struct Case {
        const char* what;
        int32_t kind;
        uint64_t source_kind;
        uint64_t target;
        bool destroyed;
    };
    const Case cases[] = {
        {"0x200000", 0x200000, 1, kFlyer, true},
        {"0x010000", 0x010000, 1, kFlyer, true},
        {"no creature bit", 0x800000, 1, kFlyer, false},
        {"kind 2", 0x210000, 2, kFlyer, false},
        {"another's entry", 0x210000, 1, 3, false},
    };
    for (const Case& c : cases) {
        DockRig r;
        r.flyer(kFlyer, 466, 1);
        r.tick();
        r.hit(c.kind, c.source_kind, c.target);
        r.tick();
        EXPECT_EQ(r.ri(dfp::kDestroyed), c.destroyed ? 1 : 0) << c.what;
        // The entry is let go whether or not the hit destroys, so a hit that does not count is not
        // looked at again on the next tick.
        EXPECT_EQ(r.m().damage_slot, 255) << c.what << ": freed";
        EXPECT_EQ(ps2_global_read(r.level.game.console_globals, kDockFlyerKillsWord), c.destroyed ? 1u : 0u) << c.what;
    }
    DockRig r;
    r.flyer(kFlyer, 466, 1);
    r.m().damage_slot = 200;
    r.tick();
    EXPECT_EQ(r.ri(dfp::kDestroyed), 0) << "a slot past the table is ignored";
}

TEST(DedazaDockFlyer, EachClassThrowsItsDebrisAndSendsItsEvent) {
    struct Case {
        uint16_t class_id;
        uint16_t debris;
        size_t pieces;
        int32_t sound;  // -1: none of its own
    };
    const Case cases[] = {
        {466, 1599, 1, 1}, {480, 1604, 1, 1}, {486, 1606, 6, -1}, {490, 1608, 1, 1}, {493, 1941, 3, 1},
        {494, 1614, 1, 1}, {495, 1624, 1, 1}, {498, 1620, 1, 0},  {485, 0, 0, 1},    {488, 0, 0, 1},
        {555, 0, 0, 0},
    };
    for (const Case& c : cases) {
        DockRig r;
        r.flyer(kFlyer, c.class_id, 1);
        r.tick();
        // Counted after the start and before the hit, so that the loop below sees just the events
        // of the tick that destroys.
        const size_t events = r.level.game.moby_events.size();
        r.hit(0x200000);
        r.tick();
        if (c.debris != 0) {
            EXPECT_EQ(r.spawned(c.debris), c.pieces) << c.class_id;
        }
        size_t total = 0;
        // The range spans the debris classes of the table, 1599 to 1941, so a class without debris
        // is shown to throw no other class's pieces either.
        for (const MobyRecord& m : r.level.table.records)
            if (m.class_id >= 1599 && m.class_id <= 1942 && m.state != moby_state::kFree) ++total;
        if (c.debris == 0) {
            EXPECT_EQ(total, 0u) << c.class_id << ": no debris";
        }
        // Events of other slots, such as the debris, and of other kinds are left out. Comparing
        // the whole list also catches a sound sent twice.
        std::vector<int32_t> own;
        for (size_t e = events; e < r.level.game.moby_events.size(); ++e)
            if (r.level.game.moby_events[e].slot == kFlyer && r.level.game.moby_events[e].kind == 0)
                own.push_back(r.level.game.moby_events[e].sound);
        if (c.sound < 0) {
            EXPECT_TRUE(own.empty()) << c.class_id;
        } else {
            EXPECT_EQ(own, std::vector<int32_t>{c.sound}) << c.class_id;
        }
        EXPECT_EQ(r.ri(dfp::kHidden), 600 - 1) << c.class_id << ": hidden 600, one tick counted";
    }
}

TEST(DedazaDockFlyer, TheTenthDestroyedFlyerRaisesStoryFlag6) {
    DockRig r;
    r.flyer(kFlyer, 466, 1);
    r.tick();
    // The size is tested first, so a flag list too short to hold the flag reads as not raised
    // instead of being read past its end.
    const auto flag = [&] {
        return r.level.game.story_flags.size() > kDockFlyerStoryFlag && r.level.game.story_flags[kDockFlyerStoryFlag];
    };
    // One flyer is hit eleven times while it is hidden. A hit counts even on a flyer already
    // destroyed, so the count reaches 10 without ten flyers, and the eleventh shows that the flag
    // stays raised.
    for (uint32_t k = 1; k <= 11; ++k) {
        r.hit(0x200000);
        r.tick();
        EXPECT_EQ(ps2_global_read(r.level.game.console_globals, kDockFlyerKillsWord), k);
        EXPECT_EQ(flag(), k >= 10) << k;
    }
}

TEST(DedazaDockFlyer, HiddenUntilTheCameraLooksAwayAfter600) {
    DockRig r;
    r.flyer(kFlyer, 480, 1);
    r.i32(kFlyer, dfp::kLinked, static_cast<int32_t>(kCarried));
    r.m(kCarried).class_id = 101;
    // Hiding clears the flyer's kept_in_grid, and the value shown again at the end comes from its
    // class template. The 3 differs from the cleared 0, so the restoring can be seen.
    r.level.classes->templates[480] = MobySpawnTemplate{.kept_in_grid = 3};
    r.tick();
    r.hit(0x200000);
    r.tick();
    // The camera at the hero's spot looking toward the flyer: in view.
    r.level.view_position = {f(0), f(50), f(12), f(0)};
    r.camera_yaw = 0.0f;
    // The hidden count stands at 599 after the destroying tick, so for about the last 200 of these
    // 800 ticks the view alone keeps the flyer hidden.
    for (int i = 0; i < 800; ++i) {
        r.tick();
        ASSERT_EQ(r.m().flags & 0x41, 0x41) << i;
        ASSERT_EQ(r.m().flags & 0x1000, 0) << i;
        ASSERT_EQ(r.m().kept_in_grid, 0) << i;
        ASSERT_EQ(r.m(kCarried).flags & 0x41, 0x41) << i;
        ASSERT_EQ(r.ri(dfp::kDestroyed), 1) << i;
    }
    // A quarter turn exactly still counts as in view (the flyer flies along
    // y 50, due east of the camera: bearing 0); beyond it the flyer shows.
    ASSERT_EQ(r.m().position.y.to_host(), 50.0f);
    for (const float yaw : {1.2f, -1.2f, 1.57079633f, -1.57079633f}) {
        r.camera_yaw = yaw;
        r.tick();
        EXPECT_EQ(r.ri(dfp::kDestroyed), 1) << yaw;
    }
    // The first term is the flyer's bearing from the camera at (0, 50). Two radians past it is
    // more than a quarter turn, about 1.57, so the flyer is out of view and one tick shows it and
    // its moby again.
    r.camera_yaw = std::atan2(r.m().position.y.to_host() - 50.0f, r.m().position.x.to_host()) + 2.0f;
    r.tick();
    EXPECT_EQ(r.ri(dfp::kDestroyed), 0);
    EXPECT_EQ(r.m().flags & 0x41, 0);
    EXPECT_EQ(r.m().flags & 0x1000, 0x1000);
    EXPECT_EQ(r.m().kept_in_grid, 3);
    EXPECT_EQ(r.m(kCarried).flags & 0x41, 0);
}

TEST(DedazaDockFlyer, TheRegistryRowRunsTheDockFlyer) {
    EXPECT_EQ(test::only_row_routine("U167 466"), &dedaza_dock_flyer_update);
}

// ---- Headless ----------------------------------------------------------------------------

// Three flyers (466, 493 and a 480 carrying a moby) on the loop with two
// cuboids, 900 ticks; the 493 is shot at tick 60 while the camera looks
// along +x, and the camera turns round at tick 700.
struct DockRun {
    DockRig rig;
    DockRun() {
        rig.volumes({dock_cuboid(140, 100, 20, 6, 0.5f, 1.0f), dock_cuboid(60, 100, 26, 4, -2.0f)});
        // Slot 2 is left out because it is the carried moby. The speeds come to 0.30, 0.40 and
        // 0.45 for slots 1, 3 and 4, so the flyers, which start at one point, draw apart.
        for (uint64_t s : {uint64_t{1}, uint64_t{3}, uint64_t{4}}) {
            rig.flyer(s, s == 1 ? 466 : (s == 3 ? 493 : 480), 0, 0.25f + 0.05f * static_cast<float>(s));
            rig.i32(s, dfp::kVolumes, 0);
            // The second cuboid sits in entry 2 of the list with entry 1 left at -1, so the search
            // has to go on past an empty entry.
            rig.i32(s, dfp::kVolumes + 8, 1);
        }
        rig.i32(4, dfp::kLinked, static_cast<int32_t>(kCarried));
        rig.m(kCarried).class_id = 101;
        rig.level.view_position = {f(100), f(100), f(30), f(0)};
    }
    void tick(uint64_t t) {
        // The hit is in place before the updates of tick 60, so it lands on that same tick. Its
        // 600 hidden ticks end near 660, before the camera turns at 700; the ticks between are
        // held by the view alone.
        if (t == 60) {
            DamageRecord& r = rig.level.game.damage_table.records[5];
            r = DamageRecord{};
            r.target = 3;
            r.hit_kind = 0x200000;
            r.source_kind = 1;
            rig.m(3).damage_slot = 5;
        }
        rig.camera_yaw = t < 700 ? 0.0f : 3.0f;
        // The three share one level, with its paths, events and free slots, so their order is part
        // of the result and must stay fixed for the pinned sums.
        for (uint64_t s : {uint64_t{1}, uint64_t{3}, uint64_t{4}}) rig.tick(s);
    }
};

// Takes in the whole moby table, so debris and the carried moby count too, and the paths, because
// the start shortens them. Of the events it adds the number, not the contents.
void dock_digest(Digest& d, const std::unique_ptr<DockRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records)
        d.add(m.state, m.flags, m.position, m.rotation, m.kept_in_grid, m.pvars);
    for (const PathPoints& p : r->rig.level.game.path_table) d.add(p);
    d.add(static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
}

// These sums depend on the fields dock_digest adds and their order, on the set-up of DockRun and
// on the order of its updates. A change to one of those alters them even when the flyer behaves as
// before.
const test::GoldenDigests kDockGoldens[] = {
    {"DedazaDockFlyers", 900, 0x2e1323437b2b932f,
     {0x857775a77cb3b4dd, 0x7ba239a7d459eab7, 0xe5bcb5af8928f5a4, 0x7563b9b61e7766c5, 0x3a809b4c64643dd8,
      0x56ad006279cf6b3a, 0x5a9415735b7c5ee3, 0x8bf1e82535fbf142, 0xcde4f268a02cadaf, 0x47998859b353bfea,
      0x6dd7dbaf3bbea6ec, 0x49fab8c58b5308eb, 0x4eeb4bb545047409, 0x9f56add45fbf5182, 0xdb1fe883e27590bc,
      0x0ee3d4561a4ae223}},
};

TEST(DedazaDockFlyerHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<DockRun>(); };
    const auto tick = [](std::unique_ptr<DockRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, dock_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, dock_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kDockGoldens, "DedazaDockFlyers", digests));
    // Two equal runs could also be two runs that stand still; more than 800 distinct sums in 900
    // ticks rule that out.
    EXPECT_GT(test::distinct_digests(digests), 800u);
    // What the run holds: stops in both cuboids, the shot flyer hidden and
    // shown again once the camera has turned.
    std::unique_ptr<DockRun> run = build();
    std::set<uint8_t> volumes;
    int shown_at = -1;
    int resumed = 0;
    for (uint64_t t = 0; t < 900; ++t) {
        run->tick(t);
        for (uint64_t s : {uint64_t{1}, uint64_t{3}, uint64_t{4}})
        {
            if (run->rig.dock(s) == 2) volumes.insert(run->rig.m(s).pvars[dfp::kVolume]);
            // The timer reads 600 on the tick that ends a stop.
            if (run->rig.timer(s) == 600) ++resumed;
        }
        // The destroyed word is 0 before the hit as well, so ticks up to 60 are passed over. The
        // first tick that finds it cleared again is kept.
        if (t > 60 && shown_at < 0 && run->rig.ri(dfp::kDestroyed, 3) == 0) shown_at = static_cast<int>(t);
    }
    // Cuboid 1 is named by entry 2 of the list, so a 1 here shows that the byte holds the cuboid's
    // index and not its place in the list.
    EXPECT_TRUE(volumes.contains(1));
    EXPECT_GE(resumed, 1) << "a stop ends and the flyer takes up its path";
    EXPECT_GE(shown_at, 700) << "hidden 600 ticks, then until the camera turns";
}

}  // namespace
}  // namespace qz::game
