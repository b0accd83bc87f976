// The hazard panel of level 13: the start, the touch point against a plain
// model (the side and end margins, a turned panel), the strike only on mobys
// the touch query finds, the link's ends (removed, missing, destroyed on
// this level), the last strike on the tick the link ends, the fade of 0.05 a
// tick and the removal, the spin, and a headless run, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/hazard_panel.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zhp = zidedi_hazard_panel_pvar;
namespace zhs = zidedi_hazard_panel_state;

constexpr uint64_t kPanel = 1, kLinked = 2, kVictim = 3, kPanelBystander = 4;
constexpr int16_t kLinkedSpawn = 7;

// A panel of width 4 and height 2 at (10, 10, 5), its linked moby in row 2,
// two mobys near it.
struct PanelRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 4);
    uint64_t frame = 1;
    PanelRig() {
        level.game.current_level = 13;
        MobyRecord& p = m(kPanel);
        p.class_id = 404;
        p.state = zhs::kStart;
        p.position = {f(10.0f), f(10.0f), f(5.0f), f(1.0f)};
        p.pvars.assign(12, 0);
        pvar_write_u32(level.table, kPanel, zhp::kLink, kLinked);
        pvar_write_u16(level.table, kPanel, zhp::kWidth, 4);
        pvar_write_u16(level.table, kPanel, zhp::kHeight, 2);
        m(kLinked).class_id = 100;
        m(kLinked).state = 1;
        m(kLinked).spawn_id = kLinkedSpawn;
        for (const uint64_t r : {kVictim, kPanelBystander}) {
            m(r).class_id = 101;
            m(r).state = 1;
        }
        m(kVictim).position = {f(11.0f), f(10.2f), f(5.5f), f(1.0f)};
        m(kPanelBystander).position = {f(9.0f), f(10.0f), f(6.0f), f(1.0f)};
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    float fade() { return pvar_read_word(level.table, kPanel, zhp::kFade).to_host(); }
    int16_t spin() { return static_cast<int16_t>(pvar_read_u16(level.table, kPanel, zhp::kSpin)); }
    test::RecordingNeighbours& n() { return level.rig->neighbours; }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        zidedi_hazard_panel_update(ctx, kPanel);
    }
    // The ring record the moby's damage slot names, if any.
    const DamageRecord* hit_on(uint64_t row) {
        const uint8_t s = m(row).damage_slot;
        if (s == 255) return nullptr;
        return &level.game.damage_table.records.at(s);
    }
};

TEST(ZidediHazardPanel, StartsShownAndSpins) {
    PanelRig r;
    r.m(kPanel).flags = 0x0100;
    r.tick();
    const MobyRecord& p = r.m(kPanel);
    EXPECT_EQ(p.state, zhs::kActive);
    EXPECT_EQ(p.fade_byte, 20);
    EXPECT_EQ(p.flags, 0x0b08);
    EXPECT_EQ(p.colour, (std::array<uint8_t, 4>{0x80, 0x80, 0x80, 0x00}));
    EXPECT_EQ(p.pvars.size(), zhp::kBlock);
    EXPECT_EQ(pvar_read_u16(r.level.table, kPanel, zhp::kMark), 0xffff);
    EXPECT_EQ(r.fade(), 1.0f);
    EXPECT_EQ(r.spin(), 192);
    EXPECT_TRUE(r.n().sphere_asked.empty()) << "the start does not strike";
    // The spin wraps at a turn, and the class's shared pair counts on its first lane.
    pvar_write_u16(r.level.table, kPanel, zhp::kSpin, 4000);
    r.tick();
    EXPECT_EQ(r.spin(), 96);
    EXPECT_EQ(r.level.game.shared_angles.at(404)[0], 192 + 192 - 4096);
    EXPECT_EQ(r.level.game.shared_angles.at(404)[1], 0);
}

// The touch point as the panel's geometry gives it: the offset along the
// panel's width axis and its height axis, each put on the edge only beyond
// its margin (0.7 across the width, 1.5 across the height).
std::array<float, 3> touch_model(float heading, std::array<float, 3> d) {
    const float ca = std::cos(heading), sa = std::sin(heading);
    const std::array<float, 3> a_axis = {ca, sa, 0.0f}, c_axis = {0.0f, 0.0f, 1.0f};
    float a = d[0] * a_axis[0] + d[1] * a_axis[1];
    float c = d[2];
    if (std::fabs(a) > 2.7f) a = std::copysign(2.0f, a);
    if (std::fabs(c) > 2.5f) c = std::copysign(1.0f, c);
    return {10.0f + a * a_axis[0] + c * c_axis[0], 10.0f + a * a_axis[1] + c * c_axis[1], 5.0f + c};
}

TEST(ZidediHazardPanel, TouchPointMatchesAPlainModel) {
    struct Case {
        float heading;
        std::array<float, 3> d;
    };
    const Case cases[] = {
        {0.0f, {1.0f, 0.3f, 0.5f}},   {0.0f, {2.5f, 0.0f, 0.0f}},  {0.0f, {2.69f, 0.0f, 0.0f}},
        {0.0f, {2.71f, 0.0f, 0.0f}},  {0.0f, {-3.0f, 1.0f, 0.0f}}, {0.0f, {0.0f, 0.0f, 2.4f}},
        {0.0f, {0.0f, 0.0f, 2.6f}},   {0.0f, {1.0f, 0.0f, -2.6f}}, {0.0f, {0.0f, 5.0f, 0.0f}},
        {1.1f, {1.0f, 2.0f, 0.5f}},   {1.1f, {-4.0f, -1.0f, 3.0f}}, {-2.5f, {2.0f, -1.5f, 0.0f}},
    };
    for (const Case& c : cases) {
        PanelRig r;
        r.m(kPanel).rotation = {f(0.0f), f(0.0f), f(c.heading), f(0.0f)};
        const Ps2Vec at{f(10.0f + c.d[0]), f(10.0f + c.d[1]), f(5.0f + c.d[2]), f(1.0f)};
        ServicesContext ctx = r.level.context(1);
        const Ps2Vec got = zidedi_hazard_panel_touch_point(ctx, kPanel, at);
        const std::array<float, 3> want = touch_model(c.heading, c.d);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k].to_host(), want[size_t(k)], 2e-5f)
                << "heading " << c.heading << " d " << c.d[0] << " " << c.d[1] << " " << c.d[2] << " lane " << k;
    }
}

TEST(ZidediHazardPanel, AnOffsetExactlyAtTheMarginIsKept) {
    // The panel at the origin, so that the offsets are exact: 0.7 + w / 2
    // across the width and 1.5 + h / 2 across the height are still inside.
    PanelRig r;
    r.m(kPanel).position = {f(0.0f), f(0.0f), f(0.0f), f(1.0f)};
    const float side = kZidediHazardPanelSideMargin + 2.0f, end = kZidediHazardPanelEndMargin + 1.0f;
    ServicesContext ctx = r.level.context(1);
    const Ps2Vec at = zidedi_hazard_panel_touch_point(ctx, kPanel, Ps2Vec{f(side), f(0.0f), f(end), f(1.0f)});
    EXPECT_EQ(at.x.to_host(), side);
    EXPECT_EQ(at.z.to_host(), end);
    const Ps2Vec low = zidedi_hazard_panel_touch_point(ctx, kPanel, Ps2Vec{f(-side), f(0.0f), f(-end), f(1.0f)});
    EXPECT_EQ(low.x.to_host(), -side);
    EXPECT_EQ(low.z.to_host(), -end);
}

TEST(ZidediHazardPanel, StrikesWhatTheTouchQueryFinds) {
    PanelRig r;
    r.tick();
    // The wide query lists both mobys and the removed one; the victim's touch
    // query finds it, the other's does not.
    r.m(5).state = moby_state::kRemoved;
    r.n().sphere_answers = {{kVictim, 5, kPanelBystander}, {kVictim}, {kVictim}};
    r.tick();
    ASSERT_EQ(r.n().sphere_asked.size(), 3u) << "the removed moby gets no touch query";
    const auto& wide = r.n().sphere_asked[0];
    EXPECT_EQ(wide.radius.to_host(), 2.0f) << "half the larger side";
    EXPECT_EQ(wide.centre.z.to_host(), 7.0f) << "along the third axis";
    EXPECT_EQ(wide.flags, 16u);
    EXPECT_EQ(wide.ignore_flag, 1u);
    EXPECT_EQ(wide.ignore_index, kPanel);
    const auto& touch = r.n().sphere_asked[1];
    EXPECT_EQ(touch.radius.to_host(), 0.7f);
    EXPECT_EQ(touch.centre.x.to_host(), 11.0f);
    EXPECT_EQ(touch.centre.y.to_host(), 10.0f) << "on the panel's plane";
    EXPECT_EQ(touch.centre.z.to_host(), 5.5f);
    const DamageRecord* hit = r.hit_on(kVictim);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->source_kind, 1u);
    EXPECT_EQ(hit->source, kPanel);
    EXPECT_EQ(hit->target, kVictim);
    EXPECT_EQ(hit->hit_kind, 0x10001);
    EXPECT_EQ(hit->strength.to_host(), 1.0f);
    EXPECT_EQ(hit->hit_point.x.to_host(), 11.0f);
    EXPECT_EQ(hit->direction, Ps2Vec{});
    EXPECT_EQ(r.hit_on(kPanelBystander), nullptr) << "its touch query found only the victim";
    EXPECT_EQ(r.hit_on(5), nullptr);
}

TEST(ZidediHazardPanel, TheLinkEndsAndThePanelFadesOut) {
    struct Case {
        const char* what;
        void (*end)(PanelRig&);
    };
    const Case cases[] = {
        {"removed", [](PanelRig& r) { r.m(kLinked).state = moby_state::kRemovedStatic; }},
        {"freed", [](PanelRig& r) { r.m(kLinked).state = moby_state::kRemoved; }},
        {"no link", [](PanelRig& r) { pvar_write_u32(r.level.table, kPanel, zhp::kLink, 0xffffffffu); }},
        {"past the table", [](PanelRig& r) { pvar_write_u32(r.level.table, kPanel, zhp::kLink, 11); }},
        {"destroyed on this level", [](PanelRig& r) { r.level.game.destroyed_ids.insert({13, kLinkedSpawn}); }},
    };
    for (const Case& c : cases) {
        PanelRig r;
        r.n().sphere_answer = {kVictim};
        r.tick();
        r.tick();
        EXPECT_EQ(r.m(kPanel).state, zhs::kActive) << c.what;
        c.end(r);
        r.m(kVictim).damage_slot = 255;
        pvar_write_f32(r.level.table, kPanel, zhp::kFade, f(0.3f));
        r.tick();
        EXPECT_EQ(r.m(kPanel).state, zhs::kFading) << c.what;
        EXPECT_EQ(r.fade(), 1.0f) << c.what;
        EXPECT_NE(r.hit_on(kVictim), nullptr) << c.what << ": the tick the link ends still strikes";
        r.m(kVictim).damage_slot = 255;
        const size_t asked = r.n().sphere_asked.size();
        // 0.05 a tick, the fade byte the fade times 20 cut down.
        float model = 1.0f;
        int fading = 0;
        while (r.m(kPanel).state == zhs::kFading && fading < 40) {
            r.tick();
            model -= 0.05f;
            ++fading;
            EXPECT_EQ(r.fade(), model) << c.what;
            if (model >= 0.0f) {
                EXPECT_EQ(r.m(kPanel).fade_byte, static_cast<uint8_t>(std::trunc(model * 20.0f))) << c.what;
            }
        }
        EXPECT_EQ(fading, 20) << c.what;
        EXPECT_EQ(r.m(kPanel).state, zhs::kGone) << c.what;
        EXPECT_EQ(r.m(kPanel).fade_byte, 0) << c.what << ": 0.0499 x 20 is below 1";
        const int16_t spin = r.spin();
        r.tick();
        EXPECT_EQ(r.m(kPanel).state, moby_state::kRemovedStatic) << c.what;
        EXPECT_EQ(r.spin(), spin) << c.what << ": the removal does not spin";
        EXPECT_EQ(r.n().sphere_asked.size(), asked) << c.what << ": a fading panel no longer strikes";
        EXPECT_EQ(r.hit_on(kVictim), nullptr) << c.what;
    }
    PanelRig elsewhere;
    elsewhere.level.game.destroyed_ids.insert({12, kLinkedSpawn});
    elsewhere.tick();
    elsewhere.tick();
    EXPECT_EQ(elsewhere.m(kPanel).state, zhs::kActive) << "destroyed on another level";
}

TEST(ZidediHazardPanel, TheRegistryRowRunsThePanel) {
    EXPECT_EQ(test::only_row_routine("U467 404"), &zidedi_hazard_panel_update);
}

// ---- Headless ----------------------------------------------------------------------

// A panel turned by 0.4 with its linked moby and two mobys walking past it:
// the sphere queries answer with the mobys within their radius of the
// query's centre (a plain sphere test); the linked moby's spawn id is
// recorded as destroyed at tick 400. 600 ticks.
struct PanelRun {
    PanelRig rig;
    PanelRun() {
        rig.m(kPanel).rotation = {f(0.0f), f(0.0f), f(0.4f), f(0.0f)};
        pvar_write_u16(rig.level.table, kPanel, zhp::kWidth, 6);
    }
    void tick(uint64_t t) {
        const float s = static_cast<float>(t % 200) * 0.05f;
        rig.m(kVictim).position = {f(5.0f + s), f(10.5f), f(5.5f), f(1.0f)};
        rig.m(kPanelBystander).position = {f(10.0f), f(15.0f - s), f(6.0f + 0.01f * s), f(1.0f)};
        if (t == 400) rig.level.game.destroyed_ids.insert({13, kLinkedSpawn});
        rig.n().sphere_answer.clear();
        rig.n().sphere_answers.clear();
        rig.n().sphere_asked.clear();
        // Two queries per moby at most: answered by the moby positions
        // within reach of the panel's wide centre, which the run keeps fixed.
        for (const uint64_t r : {kVictim, kPanelBystander}) {
            const Ps2Vec& p = rig.m(r).position;
            const float dx = p.x.to_host() - 10.0f, dy = p.y.to_host() - 10.0f, dz = p.z.to_host() - 8.0f;
            if (dx * dx + dy * dy + dz * dz < 4.0f * 4.0f) rig.n().sphere_answer.push_back(r);
        }
        for (const uint64_t r : {kVictim, kPanelBystander}) rig.m(r).damage_slot = 255;
        rig.tick();
    }
};

void panel_digest(Digest& d, const std::unique_ptr<PanelRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records)
        d.add(m.state, m.fade_byte, m.colour, m.flags, m.pvars, m.damage_slot);
    for (const DamageRecord& h : r->rig.level.game.damage_table.records)
        d.add(h.source_kind, h.source, h.target, h.hit_kind, h.strength, h.hit_point);
    for (const auto& [key, pair] : r->rig.level.game.shared_angles) d.add(key, pair);
    d.add(r->rig.level.seed);
}

const test::GoldenDigests kPanelGoldens[] = {
    {"ZidediHazardPanel", 600, 0x9702964d7425b3f0,
     {0x3345bd72d2b75012, 0x7c03304b95b7ca1a, 0xa05f8326b4e6a144, 0xcb2294bdbd0f5af2, 0xf26969d67cb27671,
      0x2c68201fbd230434, 0x6b6fbb775d05b907, 0xf99273da549ff187, 0x4420bdf984692ab3, 0x4420bdf984692ab3,
      0x4420bdf984692ab3}},
};

TEST(ZidediHazardPanelHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<PanelRun>(); };
    const auto tick = [](std::unique_ptr<PanelRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, panel_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, panel_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kPanelGoldens, "ZidediHazardPanel", digests));
    PanelRun run;
    int struck = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        if (run.rig.m(kVictim).damage_slot != 255 || run.rig.m(kPanelBystander).damage_slot != 255) ++struck;
    }
    EXPECT_GT(struck, 20);
    EXPECT_EQ(run.rig.m(kPanel).state, moby_state::kRemovedStatic);
}

}  // namespace
}  // namespace qz::game
