// The level-11 panel door: the 24 panels it spawns, the controller byte that
// starts the sequence or opens the door at once, the fades with their cut and
// end ticks, the camera move between the two cuboids, the release of the
// hero, the panel layout against a plain model, and a headless run from the
// controller's byte 1 to the open door, pinned.
#include "qz-game/src/moby_update/classes/units/dadurude/panel_door.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <bit>
#include <memory>
#include <variant>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace pdt = dadurude_panel_door_pvar;

// The rows set up by the rig: the door, its controller, and the moby whose lighting the panels
// take over.
constexpr uint64_t kPdtDoor = 1;
constexpr uint64_t kPdtController = 2;
constexpr uint64_t kPdtHeroMoby = 3;

struct PanelDoorRig {
    test::MobyRunLevel level;
    uint64_t frame = 1;
    // 30 free slots by default, enough for all 24 panels; a test passes fewer to run out of them.
    explicit PanelDoorRig(uint64_t free_slots = 30) : level(test::MobyRunLevel::plain(3, free_slots)) {
        level.game.current_level = 11;
        auto shapes = std::make_shared<formats::LevelShapes>();
        formats::ShapeRecord a = test::cuboid_at(10.0f, 20.0f, 30.0f), b = test::cuboid_at(50.0f, 20.0f, 10.0f);
        // Offsets 112, 116 and 120 hold the three angles of a cuboid. The second and third go from
        // 3 to -3 and from -3 to 3, so both cross the half turn, in opposite directions. Plain
        // interpolation would swing through 6 radians instead of about 0.283.
        test::put_shape_float(a, 112, 0.5f);
        test::put_shape_float(a, 116, 3.0f);
        test::put_shape_float(a, 120, -3.0f);
        test::put_shape_float(b, 112, 1.5f);
        test::put_shape_float(b, 116, -3.0f);  // across the half turn from 3.0
        test::put_shape_float(b, 120, 3.0f);
        shapes->cuboids = {a, b};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        MobyRecord& d = m(kPdtDoor);
        d.class_id = kDadurudePanelDoorClass;
        d.state = 0;
        d.flags = 0x0404;
        d.position = {f(100), f(200), f(5), f(0)};
        d.rotation = {f(0), f(0), f(0.5f), f(0)};
        // The axes have lengths 2 and 3 on purpose. The layout test expects offsets of 7 along
        // both, so the lengths must drop out.
        d.matrix = {f(2), f(0), f(0), f(0), f(0), f(3), f(0), f(0), f(0), f(0), f(1), f(0), f(0), f(0), f(0), f(1)};
        d.pvars.assign(pdt::kBlock, 0);
        put(pdt::kController, kPdtController);
        put(pdt::kCameraFrom, 0);
        put(pdt::kCameraTo, 1);
        MobyRecord& c = m(kPdtController);
        c.class_id = 900;
        c.state = 1;
        // The hero is put at this place and heading in the first cut, so the values differ from
        // those of the door and the hero.
        c.position = {f(90), f(190), f(4), f(0)};
        c.rotation = {f(0), f(0), f(1.25f), f(0)};
        MobyRecord& h = m(kPdtHeroMoby);
        h.render_word = 0xabcd;
        h.colour = {9, 8, 7, 6};
        // The hero's own place, to which the second cut brings him back.
        level.hero.position = {f(1), f(2), f(3), f(1)};
        level.hero.rotation = {f(0), f(0), f(-2.0f), f(0)};
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    void put(uint64_t at, uint32_t v) { pvar_write_u32(level.table, kPdtDoor, at, v); }
    void put_f(uint64_t at, float v) { pvar_write_f32(level.table, kPdtDoor, at, f(v)); }
    float f32(uint64_t at) { return pvar_read_word(level.table, kPdtDoor, at).to_host(); }
    int32_t i32(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, kPdtDoor, at)); }
    uint8_t state() { return m(kPdtDoor).state; }
    void tick() {
        // The hero moby is filled in by hand for each context. One test below builds its context
        // without it to see the panels' lighting stay as spawned.
        ServicesContext ctx = level.context(frame++);
        ctx.hero_found = true;
        ctx.hero_slot = kPdtHeroMoby;
        panel_door_update(ctx, kPdtDoor);
    }
    // Null until a placement has been made. The pointer leads into the cache, so the tests fetch
    // it again after further ticks.
    const HeroSnapshot* snapshot() {
        const auto& c = level.game.hero_snapshot_cache;
        return c.has_value() ? &c->second : nullptr;
    }
};

TEST(DadurudePanelDoor, StartSpawnsTwentyFourPanelsLikeTheDoor) {
    PanelDoorRig r;
    // A leftover value that the start has to clear; with zero there beforehand the check below
    // would prove nothing.
    r.put_f(pdt::kProgress, 0.7f);
    r.tick();
    EXPECT_EQ(r.state(), 1);
    EXPECT_EQ(r.f32(pdt::kProgress), 0.0f);
    for (uint64_t k = 0; k < kDadurudeDoorPanels; ++k) {
        SCOPED_TRACE(k);
        const int32_t row = r.i32(pdt::kPanels + 4 * k);
        // An ASSERT, since a failed spawn gives -1 and the cast below would turn it into a huge
        // row. Spawned rows come after the ones the rig has set up.
        ASSERT_GE(row, 4);
        const MobyRecord& p = r.m(static_cast<uint64_t>(row));
        EXPECT_EQ(p.class_id, kDadurudeDoorPanelClass);
        EXPECT_EQ(p.always_active, 1);
        EXPECT_EQ(p.render_word, 0xabcdu);
        EXPECT_EQ(p.colour, (std::array<uint8_t, 4>{9, 8, 7, 6}));
        EXPECT_EQ(p.spawn_mark, 64);
        EXPECT_EQ(p.flags, 0x0404);
        EXPECT_EQ(p.rotation.x, r.m(kPdtDoor).rotation.x);
    }
    // Only 20 free slots: the last four panels are -1 and the layout skips them.
    PanelDoorRig few(20);
    few.tick();
    for (uint64_t k = 0; k < kDadurudeDoorPanels; ++k)
        EXPECT_EQ(few.i32(pdt::kPanels + 4 * k) == -1, k >= 20) << k;
    // The second tick lays out the panels again and has to step over the four entries of -1.
    few.tick();
    EXPECT_EQ(few.state(), 1);
    // Without the hero moby the panels keep the spawn's lighting.
    PanelDoorRig lone;
    ServicesContext ctx = lone.level.context(1);
    panel_door_update(ctx, kPdtDoor);
    EXPECT_EQ(lone.m(static_cast<uint64_t>(lone.i32(pdt::kPanels))).render_word, 0u);
}

TEST(DadurudePanelDoor, ControllerByteStartsOrOpens) {
    struct Case {
        const char* what;
        int32_t controller;
        uint8_t byte;
        uint8_t state;
        float progress, fade;
        size_t events;
    };
    // Byte 1 starts the sequence with the fade at -1 and one event. Byte 2 goes straight to state
    // 5 with the progress at 1, without fade or event. The last two rows leave byte 1 on the
    // controller's row, so the waiting there is due to the index: negative or past the table, it
    // is not followed.
    const Case cases[] = {
        {"byte 0 waits", kPdtController, 0, 1, 0.0f, 0.0f, 0},
        {"byte 1 fades", kPdtController, 1, 2, 0.0f, -1.0f, 1},
        {"byte 2 opens", kPdtController, 2, 5, 1.0f, 0.0f, 0},
        {"byte 3 waits", kPdtController, 3, 1, 0.0f, 0.0f, 0},
        {"no controller", -1, 1, 1, 0.0f, 0.0f, 0},
        {"controller past the table", 1000, 1, 1, 0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PanelDoorRig r;
        r.tick();
        // Changed after the start tick, so each row begins from the same waiting door with its
        // panels spawned.
        r.put(pdt::kController, static_cast<uint32_t>(c.controller));
        r.m(kPdtController).scene_state = c.byte;
        // Taken before the watching tick. Even when that tick sets the fade to -1, the visible
        // level must stay as it was until the next one.
        const Ps2Float fade = r.level.game.fade_level;
        r.tick();
        EXPECT_EQ(r.state(), c.state);
        EXPECT_EQ(r.f32(pdt::kProgress), c.progress);
        EXPECT_EQ(r.f32(pdt::kFade), c.fade);
        EXPECT_EQ(r.level.game.moby_events.size(), c.events);
        EXPECT_EQ(r.level.game.fade_level, fade) << "the watching tick never fades";
        EXPECT_EQ(r.snapshot(), nullptr);
    }
}

// From the controller's byte 1: twenty ticks of 0.05 to the cut at 0, twenty
// more to 1, then the camera move, a second fade and the release.
TEST(DadurudePanelDoor, SequenceCutsAndEndsOnItsTicks) {
    PanelDoorRig r;
    r.tick();
    r.m(kPdtController).scene_state = 1;
    r.tick();
    ASSERT_EQ(r.state(), 2);
    int cut = -1, end = -1;
    // The cap of 60 ends the loop if the door gets stuck; end then stays at -1 and the check after
    // the loop fails.
    for (int t = 1; t <= 60 && end < 0; ++t) {
        const float before = r.f32(pdt::kFade);
        r.tick();
        const float v = r.f32(pdt::kFade);
        // Each value is worked out from the one before it in float arithmetic, so the rounding
        // error builds up as in the routine and exact equality holds.
        EXPECT_EQ(v, before + 0.05f >= 1.0f ? 1.0f : before + 0.05f) << t;
        // The level is 0 at -1, rises to 1 at the cut and falls back to 0 at 1. The cut therefore
        // happens when the fade is complete.
        EXPECT_EQ(r.level.game.fade_level.to_host(), 1.0f - std::fabs(v)) << t;
        if (cut < 0 && v >= 0.0f) {
            cut = t;
            EXPECT_EQ(r.state(), 2) << "the cut tick does not advance";
        }
        if (r.state() == 3) end = t;
    }
    EXPECT_EQ(cut, 20);
    EXPECT_EQ(end, 40) << "the tick in which the value reaches 1 moves on";
    const HeroSnapshot* s = r.snapshot();
    ASSERT_NE(s, nullptr);
    // The place and heading of the controller, not of the door: at the cut the hero is put there.
    EXPECT_EQ(s->pose_position[0].to_host(), 90.0f);
    EXPECT_EQ(s->pose_position[1].to_host(), 190.0f);
    EXPECT_EQ(s->pose_heading[0].to_host(), 1.25f);
    EXPECT_EQ(s->overrides[0].word_arg, kDadurudeDoorHeroHold);
    ASSERT_EQ(r.level.game.scene_requests.size(), 2u) << "the placement and the camera";
    EXPECT_EQ(r.level.game.scene_requests[0].code, scene_kind::kPlacement);
    const SceneRequest& q = r.level.game.scene_requests[1];
    EXPECT_EQ(q.code, scene_kind::kPoints);
    const ScenePoints& sp = std::get<ScenePoints>(q.body);
    EXPECT_EQ(sp.sub_kind, 1);
    EXPECT_EQ(sp.point[0].to_host(), 10.0f);
    // The camera starts at the first cuboid, with its point and its angles taken over unchanged.
    EXPECT_EQ(sp.point[2].to_host(), 30.0f);
    EXPECT_EQ(sp.second[1].to_host(), 3.0f);
    EXPECT_EQ(sp.second[2].to_host(), -3.0f);

    // The camera move: a scene request per tick between the cuboids until the
    // progress reaches 1, the angles the short way round.
    r.level.game.scene_requests.clear();
    int moves = 0;
    while (r.state() == 3 && moves < 2000) {
        const float before = r.f32(pdt::kProgress);
        r.tick();
        ++moves;
        // The value from before the tick is kept next to the new one.
        EXPECT_EQ(r.f32(pdt::kLastProgress), before);
        const float p = r.f32(pdt::kProgress);
        ASSERT_EQ(r.level.game.scene_requests.size(), static_cast<size_t>(moves));
        const auto& rec = std::get<SceneRecordPair>(r.level.game.scene_requests.back().body).records;
        // The records are raw bytes, so 16 bytes of each are copied out as four floats. The first
        // word is an integer, hence the cast back to its bits; read as a float, 1 would be a tiny
        // number.
        float w[2][4];
        std::memcpy(w[0], rec[0].data(), 16);
        std::memcpy(w[1], rec[1].data(), 16);
        EXPECT_EQ(std::bit_cast<uint32_t>(w[0][0]), 1u);
        // x runs from 10 to 50, so the span is 40; z runs from 30 to 10, so it is -20.
        EXPECT_EQ(w[0][1], 10.0f + p * 40.0f);
        EXPECT_EQ(w[0][3], 30.0f + p * -20.0f);
        EXPECT_EQ(w[1][1], 0.5f + p * 1.0f);
        const float turn = 3.1415927f;
        // The half turn is added twice instead of a full turn once, to round as the routine does.
        // The difference is -6 + 6.283, about 0.283. At p = 1 the angle is 3.283, past the half
        // turn, and wraps to about -3, the angle of the second cuboid.
        float pitch_diff = (-3.0f - 3.0f) + turn + turn;  // wrapped: about 0.283
        float pitch = 3.0f + p * pitch_diff;
        if (pitch >= turn) pitch = (pitch - turn) - turn;
        EXPECT_EQ(w[1][2], pitch);
    }
    // Exactly 1, so the last step is held at the end and does not overshoot.
    EXPECT_EQ(r.f32(pdt::kProgress), 1.0f);
    EXPECT_EQ(r.state(), 4);
    // The fade is wound back to -1 as the move ends, ready for the second one.
    EXPECT_EQ(r.f32(pdt::kFade), -1.0f);
    EXPECT_GT(moves, 100);

    // Emptied again, so that the two requests counted below belong to the release.
    r.level.game.scene_requests.clear();
    // As in the first fade, 20 ticks of 0.05 lead from -1 to the cut at 0.
    for (int t = 0; t < 20; ++t) r.tick();
    ASSERT_NE(r.snapshot(), nullptr);
    EXPECT_EQ(r.snapshot()->pose_position[0].to_host(), 1.0f) << "the hero's own place";
    EXPECT_EQ(r.snapshot()->pose_heading[0].to_host(), -2.0f);
    ASSERT_EQ(r.level.game.scene_requests.size(), 2u);
    EXPECT_EQ(r.level.game.scene_requests[1].code, scene_kind::kLevel);
    EXPECT_EQ(r.level.game.scene_requests[1].word, 3);
    EXPECT_EQ(r.state(), 4);
    // The other half of the fade: the door counts as open once the value reaches 1, and the
    // picture is fully back.
    for (int t = 0; t < 20; ++t) r.tick();
    EXPECT_EQ(r.state(), 5);
    EXPECT_EQ(r.level.game.fade_level.to_host(), 0.0f);
}

TEST(DadurudePanelDoor, MissingCuboidsAndControllerSkipTheirParts) {
    PanelDoorRig r;
    r.tick();
    r.m(kPdtController).scene_state = 1;
    r.tick();
    // Taken away after the sequence has started, so the cut itself finds no controller and there
    // is no place to put the hero.
    r.put(pdt::kController, 0xffffffffu);
    // The level has cuboids 0 and 1, so index 7 names none while the other end of the move stays
    // good.
    r.put(pdt::kCameraFrom, 7);
    for (int t = 0; t < 40; ++t) r.tick();
    EXPECT_EQ(r.state(), 3);
    EXPECT_EQ(r.snapshot(), nullptr);
    EXPECT_TRUE(r.level.game.scene_requests.empty());
    // The progress still has to run to its end without a camera, or the door would stay in state 3
    // for good.
    for (int t = 0; t < 2000 && r.state() == 3; ++t) r.tick();
    EXPECT_EQ(r.state(), 4);
    EXPECT_TRUE(r.level.game.scene_requests.empty()) << "one cuboid missing: no camera move";
}

TEST(DadurudePanelDoor, ShortBlockIsNeverUpdated) {
    PanelDoorRig r;
    // One byte too short. The whole table is compared afterwards, so neither a state change nor a
    // spawned panel can slip through.
    r.m(kPdtDoor).pvars.resize(pdt::kBlock - 1);
    const MobyArray before = r.level.table;
    r.tick();
    EXPECT_EQ(r.level.table, before);
}

// The layout at the end of every tick: each panel against a plain model of
// the door's fan (rows 0 and 1 ahead, 2 and 3 behind; odd rows to the side).
TEST(DadurudePanelDoor, PanelsFollowTheProgress) {
    const float pi = 3.1415927f;
    for (const float progress : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(progress);
        PanelDoorRig r;
        r.tick();
        // State 5 leaves the progress alone, so the value written here is the one the layout uses
        // in the same tick.
        r.m(kPdtDoor).state = 5;
        r.put_f(pdt::kProgress, progress);
        r.tick();
        // The front rows turn through the whole progress: 90, 0 and -90 degrees at 0, 0.5 and 1.
        // The back rows hold 90 up to the half and then go down to 0 at 1, hence the shift by 0.5
        // and the two clamps.
        const float a = std::max(90.0f - 180.0f * progress, -90.0f);
        const float b = std::min(std::max(90.0f - 180.0f * (progress - 0.5f), 0.0f), 90.0f);
        for (uint64_t k = 0; k < kDadurudeDoorPanels; ++k) {
            // Panels are numbered row by row, six to a row: panel 14 is row 2, column 2.
            const uint64_t row = k / 6, column = k % 6;
            const MobyRecord& p = r.m(static_cast<uint64_t>(r.i32(pdt::kPanels + 4 * k)));
            const bool odd = row % 2 == 1;
            // Degrees off the row's base: the column's spread turned by the
            // row's angle, clamped to the quarter turn either side.
            double deg = (static_cast<double>(column) - 2.5) * 15.0 + (odd ? 1 : -1) * (row < 2 ? a : b);
            while (deg > 180.0) deg -= 360.0;
            // A panel that has turned past the quarter comes back in from the other side. At
            // progress 1, column 0 of row 0 has -37.5 + 90 = 52.5, which becomes -37.5. At
            // progress 0 it has -127.5 and is clamped to -45, as are the other five of its row, so
            // they lie on one another.
            if (odd && deg < -45.0) deg += 90.0;
            if (!odd && deg > 45.0) deg -= 90.0;
            deg = std::clamp(deg, -45.0, 45.0);
            double heading = deg * pi / 180.0 + (odd ? 0.5 : 0.5 + pi);
            if (heading >= pi) heading -= 2 * pi;
            // The model works in doubles and the routine in single floats, so the comparison needs
            // a small tolerance.
            EXPECT_NEAR(p.rotation.z.to_host(), heading, 2e-6) << k;
            const double ahead = row < 2 ? 7.0 : -7.0, side = odd ? 7.0 : -7.0;
            // A panel's origin lies 10 units from the corner point of its row. For panel 0 at
            // progress 0 the heading is -0.785 + 0.5 + 3.142 = 2.856, which gives x = 100 + 7 +
            // 2.82 = 109.82 and y = 200 - 7 + 9.60 = 202.60.
            const double x = 100.0 + ahead + 10.0 * std::sin(heading);
            const double y = 200.0 + side - 10.0 * std::cos(heading);
            EXPECT_NEAR(p.position.x.to_host(), x, 1e-4) << k;
            EXPECT_NEAR(p.position.y.to_host(), y, 1e-4) << k;
            EXPECT_EQ(p.position.z.to_host(), 5.0f);
        }
    }
}

// The door's first row scaled to 7 moves the rows 0, 1 ahead and 2, 3
// behind in all three lanes, and its fourth lane moves the panels' own.
TEST(DadurudePanelDoor, PanelsTakeAllLanesOfTheFirstRow) {
    PanelDoorRig r;
    r.m(kPdtDoor).position.w = f(1.0f);
    // The first row points along z with length 2, so scaling it to 7 gives 5 + 7 = 12 ahead and 5
    // - 7 = -2 behind. The fourth lane is added without scaling: 1 + 0.5 and 1 - 0.5. The 0.25 in
    // the second row must not show up in any panel.
    r.m(kPdtDoor).matrix = {f(0), f(0), f(2), f(0.5f), f(0), f(3), f(0), f(0.25f),
                            f(0), f(0), f(1), f(0),    f(0), f(0), f(0), f(1)};
    r.tick();
    for (uint64_t k = 0; k < kDadurudeDoorPanels; ++k) {
        SCOPED_TRACE(k);
        const MobyRecord& p = r.m(static_cast<uint64_t>(r.i32(pdt::kPanels + 4 * k)));
        const bool ahead = k / 6 < 2;
        EXPECT_EQ(p.position.z.to_host(), ahead ? 12.0f : -2.0f);
        EXPECT_EQ(p.position.w.to_host(), ahead ? 1.5f : 0.5f);
    }
}

// As with the two characters, the routine and the record have to share one row number, here 274.
TEST(DadurudePanelDoor, IsTheRowOfItsRecord) {
    const std::span<const UnitRoutine, kUnitCount> routines = unit_routines();
    EXPECT_EQ(routines[274], &panel_door_update);
    EXPECT_EQ(kUnitRows[274].name, "U363 1157");
}

// ---- Headless ------------------------------------------------------------

struct PanelDoorRun {
    PanelDoorRig rig;
    void tick(uint64_t t) {
        // Set before the tick, so the door sees the byte in tick 30, after thirty ticks of
        // waiting.
        if (t == 30) rig.m(kPdtController).scene_state = 1;
        // The hero keeps drifting by 0.01 a tick, so the position he has at the release depends on
        // the tick in which it happens.
        rig.level.hero.position.x = f(1.0f + 0.01f * static_cast<float>(t));
        rig.tick();
    }
};

void panel_door_digest(Digest& d, const std::unique_ptr<PanelDoorRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.class_id, m.position, m.rotation, m.matrix, m.pvars);
    // The counts are cast to a fixed 64 bits, so the digest does not depend on the width of
    // size_t.
    d.add(l.seed, l.game.fade_level, static_cast<uint64_t>(l.game.scene_requests.size()),
          static_cast<uint64_t>(l.game.moby_events.size()));
    // The run does not empty the list, so each digest covers the requests sent so far and a wrong
    // one stays visible in later ticks.
    for (const SceneRequest& q : l.game.scene_requests) d.add(q.code, q.word, q.argument);
    const auto& c = l.game.hero_snapshot_cache;
    // Just the first member of the cached pair goes in, with 0 standing for no snapshot.
    d.add(static_cast<uint64_t>(c.has_value() ? c->first : 0));
}

const test::GoldenDigests kPanelDoorGoldens[] = {
    {"PanelDoor", 900, 0xc00d1ff5fe94ce6c,
     {0xe58e457f044f58cd, 0x7f9d68d0be3b3907, 0x43b9621133b2be83, 0x5de43b2b47f8caab, 0x23cc1524c25fd888,
      0xefada39f55ebc192, 0xf959ce0eeceaead9, 0x368e3dd30427b5b3, 0x40d8f796e7ebaf7b, 0x40d8f796e7ebaf7b,
      0x40d8f796e7ebaf7b, 0x40d8f796e7ebaf7b, 0x40d8f796e7ebaf7b, 0x40d8f796e7ebaf7b, 0x40d8f796e7ebaf7b,
      0x40d8f796e7ebaf7b}},
};

TEST(DadurudePanelDoorHeadless, OpensRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<PanelDoorRun>(); };
    const auto tick = [](std::unique_ptr<PanelDoorRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, panel_door_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, panel_door_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kPanelDoorGoldens, "PanelDoor", digests));
    // Guards against pinning a run in which hardly anything happens: the waiting ticks and the
    // open door repeat their digest, while the fades and the move must supply the distinct ones.
    EXPECT_GT(test::distinct_digests(digests), 400u);
    PanelDoorRun end;
    // Run again by hand, because the digests cannot show that the door has reached state 5.
    for (uint64_t t = 0; t < 900; ++t) end.tick(t);
    EXPECT_EQ(end.rig.state(), 5);
}

}  // namespace
}  // namespace qz::game
