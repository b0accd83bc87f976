// The breakable glass pane: the glass record it asks for from its first tick
// (intact or broken, by variant), the start without a trigger, the shatter
// when the hero is far (the broken frame, fifty shards, the cuboid moved only
// once he comes near), the break view's fade, fixed camera, hero placement,
// the cuboid moved once at progress 0.05, the partner crashing through and
// the blend back behind the hero, and a headless run of the break, pinned.
#include <array>
#include <bit>
#include <cstring>
#include <variant>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/glass.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/glass_units.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace gpp = glass_pane_pvar;
namespace gps = glass_pane_state;

// Drives the pane's update routine one tick at a time on a small level and checks the state,
// pvars, requests and spawned records it leaves behind. PaneRig puts the pane, its trigger and its
// partner in slots 1 to 3, so the tests look for spawned records from slot 4 on. A test changes
// pvars, the hero or the trigger between ticks, and the pane reacts on the next one. PaneRun
// scripts the same rig for 900 ticks, and pane_digest hashes what it leaves so that the run can be
// compared with pinned values.
constexpr uint64_t kPane = 1, kTrigger = 2, kPartner = 3;
constexpr uint64_t kPaneRow = 550;

struct PaneRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 60);
    uint64_t frame = 1;
    PaneRig() {
        level.game.current_level = 6;
        // A template scale other than 1 shows that the pane multiplies by it: the first test
        // expects 0.7 * 2.
        level.classes->templates[1083].scale = f(2.0f);
        // Cuboids: 0 the one dropped under the hero, 1 where he is placed, 2 the fixed view.
        auto record = std::make_shared<SharedLevelRecord>();
        auto shapes = std::make_shared<formats::LevelShapes>();
        formats::ShapeRecord view = test::cuboid_at(20, 20, 5);
        // These three floats are the view cuboid's angles; the camera cut in the break view test
        // must carry them as its second triple.
        test::put_shape_float(view, 112, 0.2f);
        test::put_shape_float(view, 116, -0.4f);
        test::put_shape_float(view, 120, 1.5f);
        shapes->cuboids = {test::cuboid_at(0, 0, 0), test::cuboid_at(14, 10, 0), view};
        record->shapes = shapes;
        level.game.shared_level_record = record;
        MobyRecord& m = level.table.records[kPane];
        m.class_id = 1083;
        m.state = 0;
        m.position = {f(10), f(10), f(0), f(1)};
        m.pvars.assign(8, 0);
        // Makes the block kSize bytes long before the fields below are written. The new bytes are
        // zero, so kIntact and kVariant start at 0 and the first tick has to set kIntact itself.
        grow();
        put(gpp::kTrigger, int32_t(kTrigger));
        put(gpp::kDropCuboid, 0);
        put(gpp::kHeroCuboid, 1);
        put(gpp::kCameraCuboid, 2);
        put(gpp::kPartner, int32_t(kPartner));
        // The partner starts exactly on the pane, so it counts as still until a test moves it.
        level.table.records[kPartner].position = m.position;
        hero_at(12, 10);
    }
    void grow() { level.table.records[kPane].pvars.resize(gpp::kSize, 0); }
    MobyRecord& m(uint64_t s = kPane) { return level.table.records[s]; }
    void put(uint64_t at, int32_t v) { pvar_write_u32(level.table, kPane, at, uint32_t(v)); }
    int32_t get(uint64_t at) { return int32_t(pvar_read_u32(level.table, kPane, at)); }
    float getf(uint64_t at) { return pvar_read_word(level.table, kPane, at).to_host(); }
    void hero_at(float x, float y) { level.hero.position = {f(x), f(y), f(1), f(1)}; }
    // The queue is emptied before the routine runs, so panes() afterwards shows the requests of
    // this one tick. The routine is reached through the table row, which checks its registration
    // as well.
    void tick() {
        level.game.deferred.calls.clear();
        ServicesContext ctx = level.context(frame++);
        unit_routines()[kPaneRow](ctx, kPane);
    }
    void fire() { m(kTrigger).scene_state = 1; }
    // A queued value is an index into the unit registry, and the address found there gives the
    // pane number. The optional is read unchecked, so this holds only while the queued calls are
    // glass hooks.
    std::vector<uint32_t> panes() {
        std::vector<uint32_t> out;
        for (const DeferredCall& c : level.game.deferred.calls)
            out.push_back(*glass_pane_of_address(unit_registry()[c.value].address));
        return out;
    }
    std::array<float, 3> cuboid_centre(uint64_t n) {
        return formats::shape_centre(level.game.shared_level_record->shapes->cuboids.at(n));
    }
    // Both class bounds are included. A state of 128 or more marks a record that is not live, so
    // it is not counted.
    uint64_t mobys_of(uint16_t lo, uint16_t hi) {
        uint64_t n = 0;
        for (const MobyRecord& r : level.table.records)
            if (r.state < 128 && r.class_id >= lo && r.class_id <= hi) ++n;
        return n;
    }
    // The request kind is the low byte of the code; the higher bits are masked off before
    // comparing.
    uint64_t scene_requests_of(uint16_t code) {
        uint64_t n = 0;
        for (const SceneRequest& r : level.game.scene_requests)
            if ((r.code & 0xff) == code) ++n;
        return n;
    }
};

TEST(RirizGlassPane, AsksForItsGlassFromTheFirstTickByVariantAndBreakage) {
    struct Case {
        const char* what;
        uint32_t variant;
        bool broken;
        uint32_t pane;
    };
    // Variant 0 takes panes 5 and 3, a nonzero one 6 and 4. The 7 shows that the variant is tested
    // against zero and not added to a pane number.
    const Case cases[] = {
        {"intact, variant 0", 0, false, 5},
        {"intact, variant 1", 1, false, 6},
        {"broken, variant 0", 0, true, 3},
        {"broken, variant 7", 7, true, 4},
    };
    for (const Case& c : cases) {
        PaneRig rig;
        rig.put(gpp::kVariant, int32_t(c.variant));
        rig.level.view_position = {f(3), f(4), f(5), f(1)};
        rig.tick();
        EXPECT_EQ(rig.m().state, gps::kArmed);
        EXPECT_EQ(rig.m().scale.to_host(), 0.7f * 2.0f);
        // The first tick sets kIntact to 1, so the pane can be marked broken only after it. The
        // second tick also clears the request for the intact glass, leaving the broken one alone
        // in the queue.
        if (c.broken) {
            rig.put(gpp::kIntact, 0);
            rig.tick();
        }
        EXPECT_EQ(rig.panes(), std::vector<uint32_t>{c.pane}) << c.what;
        EXPECT_EQ(rig.level.game.console_globals.at(glass_words::kCameraY), std::bit_cast<uint32_t>(4.0f)) << c.what;
    }
    // A full queue takes nothing.
    PaneRig rig;
    rig.tick();
    // Sixty-four entries fill the queue. The update is called directly because rig.tick() would
    // empty the queue first.
    rig.level.game.deferred.calls.resize(64);
    ServicesContext ctx = rig.level.context(9);
    ririz_glass_pane_update(ctx, kPane);
    EXPECT_EQ(rig.level.game.deferred.calls.size(), 64u);
}

TEST(RirizGlassPane, WaitsForItsTriggerUnlessItNeedsNone) {
    PaneRig rig;
    rig.tick();
    for (int i = 0; i < 5; ++i) rig.tick();
    EXPECT_EQ(rig.m().state, gps::kArmed) << "trigger not fired";
    rig.put(gpp::kTrigger, 500);
    rig.tick();
    EXPECT_EQ(rig.m().state, gps::kArmed) << "trigger row past the table";
    // The trigger row is still 500 here, so the start on the next tick shows that a partner of -1
    // passes over the trigger altogether.
    rig.put(gpp::kPartner, -1);
    rig.tick();
    EXPECT_EQ(rig.m().state, gps::kFadeOut) << "no trigger needed";
    EXPECT_EQ(rig.get(gpp::kTimer), 30);
}

TEST(RirizGlassPane, TriggeredWithTheHeroFarItShattersAtOnceAndMovesTheCuboidWhenHeComesNear) {
    PaneRig rig;
    // Set before the first tick so that the frame has something to copy. The pane gains bit 0 when
    // it hides, yet the frame must come out with 0x0010 alone.
    rig.m().flags = 0x0010;
    rig.m().colour = {1, 2, 3, 4};
    rig.m().render_word = 0x1234;
    rig.tick();
    rig.hero_at(10, 42);  // exactly 32 away
    rig.fire();
    const uint32_t seed = rig.level.seed;
    rig.tick();
    EXPECT_EQ(rig.m().state, gps::kShatteredEarly);
    EXPECT_EQ(rig.get(gpp::kIntact), 0);
    EXPECT_EQ(rig.m().flags & 1, 1) << "hidden";
    EXPECT_NE(rig.level.seed, seed);
    EXPECT_EQ(rig.panes(), std::vector<uint32_t>{3});
    const MobyRecord* frame = nullptr;
    uint64_t shards = 0;
    for (uint64_t s = 4; s < rig.level.table.size(); ++s) {
        const MobyRecord& r = rig.level.table.records[s];
        if (r.state >= 128) continue;
        // The frame is taken out before the shard count because its class lies in the shard range
        // too. Only the first match is taken, so a second one would be counted as a shard and
        // break the 50.
        if (frame == nullptr && r.class_id == kGlassFrameClass && r.spawn_mark == 64) {
            frame = &r;
            continue;
        }
        if (r.class_id >= 1084 && r.class_id <= 1088) {
            ++shards;
            // The pane stands at (10, 10), so a squared distance of 4 puts the shards on a ring of
            // radius 2 around it.
            const float dx = r.position.x.to_host() - 10.0f, dy = r.position.y.to_host() - 10.0f;
            EXPECT_NEAR(dx * dx + dy * dy, 4.0f, 1e-4f) << s;
            EXPECT_TRUE(r.position.z.to_host() >= 3.3f && r.position.z.to_host() < 7.3f) << s;
        }
    }
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->flags, 0x0010);
    EXPECT_EQ(frame->position, rig.m().position);
    EXPECT_EQ(frame->colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(frame->render_word, 0x1234u);
    EXPECT_EQ(frame->always_active, 1);
    EXPECT_EQ(shards, 50u);
    // The cuboid stays until the hero is within 16.
    rig.hero_at(10, 26);
    // With the pane at y 10 this is an offset of exactly 16, which does not count as near yet;
    // 25.9 below gives 15.9 and does.
    rig.tick();
    EXPECT_EQ(rig.m().state, gps::kShatteredEarly);
    EXPECT_EQ(rig.cuboid_centre(0), (std::array<float, 3>{0, 0, 0}));
    rig.hero_at(10, 25.9f);
    rig.tick();
    EXPECT_EQ(rig.m().state, gps::kDone);
    // The cuboid goes to the hero's x and y. He stands at z 1, so its centre ends half a unit
    // below his position.
    EXPECT_EQ(rig.cuboid_centre(0), (std::array<float, 3>{10, 25.9f, 0.5f}));
    // The index becomes -1 once the cuboid has been moved, which is also how the break view test
    // notices the move.
    EXPECT_EQ(rig.get(gpp::kDropCuboid), -1);
    EXPECT_EQ(rig.panes(), std::vector<uint32_t>{3}) << "still asking for the broken glass";
}

TEST(RirizGlassPane, TheBreakViewFadesCutsPlacesTheHeroAndBreaksWhenThePartnerMoves) {
    PaneRig rig;
    // Keeps the first shared record alive, so that it can be compared after the pane has turned
    // the hero's cuboid in its own copy.
    const auto shared_before = rig.level.game.shared_level_record;
    rig.tick();
    rig.fire();
    rig.tick();
    ASSERT_EQ(rig.m().state, gps::kFadeOut);
    // The 30-frame countdown: the fade starts below 10.
    for (int t = 0; t < 28; ++t) rig.tick();
    EXPECT_EQ(rig.get(gpp::kTimer), 2);
    // The fade is (10 - timer) / 10: 0.8 with 2 frames left, and 1.0 when the timer reaches 0 and
    // the view changes.
    EXPECT_NEAR(rig.level.game.fade_level.to_host(), 0.8f, 1e-6f);
    rig.tick();
    EXPECT_EQ(rig.get(gpp::kTimer), 1);
    EXPECT_EQ(rig.m().state, gps::kFadeOut);
    rig.tick();
    EXPECT_EQ(rig.m().state, gps::kBreakView);
    EXPECT_EQ(rig.get(gpp::kTimer), 0);
    EXPECT_EQ(rig.level.game.fade_level.to_host(), 1.0f);
    EXPECT_EQ(rig.level.game.camera_hold, 1);
    EXPECT_EQ(rig.scene_requests_of(0), 1u);
    EXPECT_EQ(rig.scene_requests_of(3), 1u);
    EXPECT_EQ(rig.scene_requests_of(1), 1u);
    // The cut: the view cuboid's centre and angles, held for 300 frames.
    for (const SceneRequest& r : rig.level.game.scene_requests) {
        if ((r.code & 0xff) != 0) continue;
        const ScenePoints& cut = std::get<ScenePoints>(r.body);
        EXPECT_EQ(cut.sub_kind, 1);
        EXPECT_EQ(cut.value, 0);
        EXPECT_EQ(cut.word, 300u);
        EXPECT_EQ(cut.point, (std::array<Ps2Float, 3>{f(20), f(20), f(5)}));
        EXPECT_EQ(cut.second, (std::array<Ps2Float, 3>{f(0.2f), f(-0.4f), f(1.5f)}));
    }
    // The hero's cuboid turned toward the pane (from (14, 10) toward (10, 10): pi).
    const auto& hero_box = rig.level.game.shared_level_record->shapes->cuboids.at(1);
    EXPECT_NEAR(formats::shape_euler(hero_box)[2], 3.14159274f, 1e-6f);
    EXPECT_EQ(shared_before->shapes->cuboids.at(1).bytes, test::cuboid_at(14, 10, 0).bytes) << "copied on write";
    // The blend: the cuboid dropped on the first tick at 0.05 or more, once.
    bool dropped = false;
    int ticks = 0;
    float last = 0.0f;
    // The cap turns a view that does not end into a failed state check below instead of a hang.
    while (rig.m().state == gps::kBreakView && ticks < 2000) {
        // Read before the tick, because this is the progress the tick works with. The move must
        // come on the tick that starts at 0.05 or more while the one before started below it,
        // which pins it to a single tick.
        const float p = rig.getf(gpp::kProgress);
        rig.tick();
        ++ticks;
        const bool now = rig.get(gpp::kDropCuboid) == -1;
        if (now && !dropped) {
            EXPECT_GE(p, 0.05f) << ticks;
            EXPECT_LT(last, 0.05f) << ticks;
            dropped = true;
        }
        last = p;
        if (ticks == 60) {
            // The partner crashes through.
            EXPECT_EQ(rig.get(gpp::kIntact), 1);
            // Moved after tick 60 has run, so tick 61 is the first that can see it. A shift of 0.2
            // along x is enough to break the glass.
            rig.m(kPartner).position.x = f(10.2f);
        }
        if (ticks == 61) {
            EXPECT_EQ(rig.get(gpp::kIntact), 0);
            // Fifty shards and the frame, whose class falls in the same range.
            EXPECT_EQ(rig.mobys_of(1084, 1088), 51u);
            EXPECT_EQ(rig.level.game.moby_events.back().slot, kPane);
        }
    }
    EXPECT_TRUE(dropped);
    EXPECT_EQ(rig.m().state, gps::kDone);
    EXPECT_EQ(rig.level.game.camera_hold, 0);
    EXPECT_EQ(rig.level.game.scene_requests.back().code & 0xff, 5);
    EXPECT_EQ(rig.level.game.fade_level.to_host(), 0.0f) << "faded back in";
    // The last blended view sits behind the hero (first row +x: 2 units back, 0.85 up).
    const SceneRequest& view = rig.level.game.scene_requests[rig.level.game.scene_requests.size() - 2];
    // The last request is the one with code 5, so the final blended view is the one before it. Its
    // first record holds the position and its second the angles, both as three floats after the
    // first four bytes.
    const auto& rec = std::get<SceneRecordPair>(view.body).records;
    std::array<float, 3> pos{}, ang{};
    std::memcpy(pos.data(), rec[0].data() + 4, 12);
    std::memcpy(ang.data(), rec[1].data() + 4, 12);
    const float hx = rig.level.hero.position.x.to_host();
    EXPECT_NEAR(pos[0], hx - 2.0f, 0.01f);
    EXPECT_NEAR(pos[1], 10.0f, 0.01f);
    EXPECT_NEAR(pos[2], 1.85f, 0.01f);
    // Level, pitched down ten degrees, along the hero's yaw.
    EXPECT_NEAR(ang[0], 0.0f, 0.001f);
    EXPECT_NEAR(ang[1], -0.17453292f, 0.001f);
    EXPECT_NEAR(ang[2], 0.0f, 0.001f);
}

TEST(RirizGlassPane, APaneThatNeedsNoTriggerNeverBreaksFromItsPartner) {
    PaneRig rig;
    rig.put(gpp::kPartner, -1);
    rig.tick();
    rig.tick();
    // A partner of -1 leaves nothing that could crash through, so the view must run to its end
    // with the glass whole and no shards.
    for (int t = 0; t < 1500 && rig.m().state != gps::kDone; ++t) rig.tick();
    EXPECT_EQ(rig.m().state, gps::kDone);
    EXPECT_EQ(rig.get(gpp::kIntact), 1);
    EXPECT_EQ(rig.mobys_of(1084, 1088), 0u);
    // Missing cuboids skip the camera, the placement and the drop.
    PaneRig bare;
    // The pvars still name cuboids 0, 1 and 2 but the list is empty, so the lookups find nothing.
    // The pane must still reach kDone, with no camera request on the way.
    auto empty = std::make_shared<SharedLevelRecord>();
    empty->shapes = std::make_shared<formats::LevelShapes>();
    bare.level.game.shared_level_record = empty;
    bare.tick();
    bare.fire();
    for (int t = 0; t < 1500 && bare.m().state != gps::kDone; ++t) bare.tick();
    EXPECT_EQ(bare.m().state, gps::kDone);
    EXPECT_EQ(bare.scene_requests_of(0) + bare.scene_requests_of(1) + bare.scene_requests_of(3), 0u);
}

// ---- Headless ----------------------------------------------------------------------

// The pane's break view: triggered at tick 20 with the hero 2 units away,
// the partner moving through at tick 150, the hero walking; 900 ticks.
struct PaneRun {
    PaneRig rig;
    void tick(uint64_t t) {
        if (t == 20) rig.fire();
        // The partner drifts instead of jumping: x is 10.01 at tick 150 and 10.5 at tick 199, so
        // the tick of the break depends on the distance the pane asks for.
        if (t >= 150) rig.m(kPartner).position.x = f(10.0f + 0.01f * float(t - 149));
        rig.hero_at(12.0f + 0.005f * float(t), 10.0f);
        rig.level.hero.rotation.z = f(0.001f * float(t));
        rig.level.view_position = {f(12), f(9), f(2), f(1)};
        rig.tick();
        // The rig runs the pane's routine and nothing else, so the shards are stepped here through
        // row 551. This comes after the pane's tick, so shards spawned in a tick also take their
        // first step in it.
        for (uint64_t s = 4; s < rig.level.table.size(); ++s) {
            MobyRecord& r = rig.level.table.records[s];
            if (r.state < 128 && r.class_id >= 1085 && r.class_id <= 1088) {
                // rig.tick() has already advanced the frame number, so the shards are given the
                // one after the pane's.
                ServicesContext ctx = rig.level.context(rig.frame);
                unit_routines()[551](ctx, s);
            }
        }
    }
};

// The choice and order of the fields are part of the pinned values: adding, dropping or moving one
// changes the digests even when the pane behaves the same.
void pane_digest(Digest& d, const std::unique_ptr<PaneRun>& r) {
    const GameState& g = r->rig.level.game;
    for (const MobyRecord& m : r->rig.level.table.records)
        d.add(m.state, m.class_id, m.flags, m.position, m.rotation, m.scale, m.scene_state, m.pvars);
    for (const DeferredCall& c : g.deferred.calls) d.add(c.kind, c.value, c.argument);
    for (const auto& [address, word] : g.console_globals) d.add(address, word);
    for (const SceneRequest& s : g.scene_requests) d.add(s.code, s.word, s.argument, s.extra);
    for (const auto& c : g.shared_level_record->shapes->cuboids) d.add(c.bytes);
    d.add(g.fade_level, g.camera_hold, r->rig.level.seed);
}

const test::GoldenDigests kPaneGoldens[] = {
    {"RirizGlassPane", 900, 0xb26b93f0f192b210,
     {0xcf59d51ef088a1fd, 0xfcef1ea41ff52c36, 0xd2e1b5ef65caacb9, 0x58c1f6d5bc90ee8f, 0x314f93205c87a08c,
      0x4364671e8f916f2b, 0xeb51548b18609032, 0x930c482e2327d8ae, 0xa023ccaa7fde698d, 0x1c3b8b3c6cc0f466,
      0x11b2ad90c22f1ba5, 0x37c0db9e40d9ab42, 0xb733e9bc43baa394, 0xb65520a1615fc895, 0x2ea4d955ff82017a,
      0x05742838e2e82eec}},
};

TEST(RirizGlassPaneHeadless, TheBreakViewRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<PaneRun>(); };
    const auto tick = [](std::unique_ptr<PaneRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, pane_digest, 900);
    // The second run starts from a fresh rig, so state kept outside it or left unset would show up
    // as a difference.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, pane_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kPaneGoldens, "RirizGlassPane", digests));
    // A run that got stuck would still repeat itself, so many of the 900 ticks must differ from
    // one another.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    // The comparisons above work on digests alone, so the script is run once more by hand to look
    // at the pane's final state.
    auto run = build();
    for (uint64_t t = 0; t < 900; ++t) run->tick(t);
    EXPECT_EQ(run->rig.m().state, gps::kDone);
    EXPECT_EQ(run->rig.get(gpp::kIntact), 0) << "the partner broke it during the view";
}

}  // namespace
}  // namespace qz::game
