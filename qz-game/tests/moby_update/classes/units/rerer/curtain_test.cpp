// The rerer curtain: set-up and removal of a curtain whose group is done,
// the hum started and stopped, the switch-off by its linked moby, the hooks
// queued only in view and only while the call list has room, the frame
// hook's 35 draws; the 30 quads against a plain model; and a headless run,
// pinned.
#include "qz-game/src/moby_update/classes/units/rerer/curtain.hpp"

#include <array>
#include <bit>
#include <memory>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/unit_registry.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

namespace ctp = rerer_curtain_pvar;
using formats::test::f;
using test::MobyRunLevel;

// A curtain in slot 1 at (0, 20, 0) facing a camera at (0, 0, 2) that looks
// along +y; its link (slot 2) when `linked`.
struct CurtainField {
    MobyRunLevel level = MobyRunLevel::plain(3, 8);
    // Each context() takes the next number, so no two ticks of one field share a frame.
    uint64_t frame = 1;
    // When this is false, context() hands over a null view and nothing is queued, however well the
    // curtain faces the camera.
    bool with_view = true;
    ViewRecord view = view_frustum_record({0.0f, 0.0f, 2.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f},
                                          {0.0f, 0.0f, 1.0f}, 0.8f, 0.6f);
    // The curtain is left in state 0 with an 8-byte block, so the first update does the set-up and
    // grows the block to ctp::kBlock. A test that wants a standing curtain spends one step on that
    // before it counts anything.
    explicit CurtainField(bool linked = true, uint8_t group = 255) {
        level.game.current_level = 12;
        MobyRecord& m = moby(1);
        m.class_id = kRererCurtainClass;
        m.state = 0;
        m.kept_in_grid = 1;
        m.respawn_group = group;
        m.position = {f(0.0f), f(20.0f), f(0.0f), f(1.0f)};
        // The bounds count 1024 to the unit: 20 * 1024 in y is the position's y of 20. The centre
        // is lifted to z 2, the camera's height.
        m.bounds = {f(0.0f), f(20.0f * 1024.0f), f(2.0f * 1024.0f), f(3.0f * 1024.0f)};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = f(1.0f);
        m.pvars.assign(8, 0);
        set_i32(ctp::kLink, linked ? 2 : -1);
        set_i32(ctp::kVoice, -1);
        moby(2).state = 1;
    }
    MobyRecord& moby(uint64_t row) { return level.table.records[row]; }
    // These accessors are tied to row 1; the second curtain of the headless run is written through
    // pvar_write_u32 with its own row.
    void set_i32(uint64_t at, int32_t v) { pvar_write_u32(level.table, 1, at, std::bit_cast<uint32_t>(v)); }
    int32_t i32(uint64_t at) const { return std::bit_cast<int32_t>(pvar_read_u32(level.table, 1, at)); }
    float fl(uint64_t at) const { return pvar_read_word(level.table, 1, at).to_host(); }
    ServicesContext context() {
        ServicesContext ctx = level.context(frame++);
        ctx.view = with_view ? &view : nullptr;
        return ctx;
    }
    void step() {
        // Emptying the list first leaves in it just what this tick queues. A test that needs a
        // part-full list must fill it after its last step() and call the update itself.
        level.game.deferred.calls.clear();
        ServicesContext ctx = context();
        rerer_curtain_update(ctx, 1);
    }
};

// The hooks sit under a row of their own, apart from the update's "U441 1345". A name that is not
// found gives 0xFFFF instead of an index.
uint16_t curtain_hooks_record() {
    for (size_t k = 0; k < kUnitCount; ++k)
        if (kUnitRows[k].name == "U441 1345 curtain") return static_cast<uint16_t>(k);
    return 0xFFFF;
}

TEST(RererCurtain, IsTheRowOfItsRecord) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name != "U441 1345") continue;
        // The count guards against a loop that matches nothing: without it a renamed row would
        // pass with no check made.
        ++found;
        EXPECT_EQ(unit_routines()[k], &rerer_curtain_update);
        EXPECT_TRUE(kUnitRows[k].classes.contains(kRererCurtainClass));
    }
    EXPECT_EQ(found, 1);
}

TEST(RererCurtain, StandsUpOrRemovesItselfWhenItsGroupIsDone) {
    struct Case {
        uint8_t group;
        bool done;
        bool removed;
    };
    // The middle case has a request pending like the first, but for 255: that value stands for no
    // group, and the curtain stays.
    for (const Case c : {Case{4, true, true}, Case{255, true, false}, Case{255, false, false}}) {
        CurtainField r(true, c.group);
        // A done group is a pending flow request of kind 2 with the group as its value, the same
        // shape a curtain sends when it switches off.
        if (c.done) r.level.game.flow_requests.push_back({2, c.group, 0});
        r.step();
        EXPECT_EQ(r.moby(1).pvars.size(), ctp::kBlock);
        if (c.removed) EXPECT_NE(r.moby(1).state, 1) << int(c.group);
        else EXPECT_EQ(r.moby(1).state, 1) << int(c.group);
    }
}

TEST(RererCurtain, ALinkedCurtainStartsAndStopsItsHumEveryTick) {
    CurtainField r;
    r.step();
    // The first step was the set-up, which releases nothing; each of these three starts a voice
    // and lets it go again.
    for (int k = 0; k < 3; ++k) r.step();
    EXPECT_EQ(r.level.rig->sound.releases.size(), 3u);
    EXPECT_EQ(r.i32(ctp::kVoice), -1);
    EXPECT_EQ(r.moby(1).state, 1);
}

TEST(RererCurtain, AnUnlinkedCurtainHumsWithoutStop) {
    CurtainField r(false);
    r.step();
    // Set-up takes the first step, so the voice is there to read after the second.
    r.step();
    const int32_t voice = r.i32(ctp::kVoice);
    EXPECT_NE(voice, -1);
    for (int k = 0; k < 3; ++k) r.step();
    EXPECT_EQ(r.i32(ctp::kVoice), voice);
    EXPECT_TRUE(r.level.rig->sound.releases.empty());
}

TEST(RererCurtain, WithoutASoundProviderTheHumStaysOff) {
    CurtainField r;
    r.level.with_providers = false;
    r.step();
    r.step();
    EXPECT_EQ(r.i32(ctp::kVoice), -1);
    EXPECT_EQ(r.moby(1).state, 1);
}

TEST(RererCurtain, SwitchesOffWhenItsLinkReachesState7) {
    for (const uint8_t group : {uint8_t{4}, uint8_t{255}}) {
        CurtainField r(true, 255);
        r.step();
        // The group is put in after the set-up, so both passes start from the same standing
        // curtain and differ in what the switch-off sends.
        r.moby(1).respawn_group = group;
        r.step();
        r.moby(2).state = 7;
        const size_t events = r.level.game.moby_events.size();
        r.step();
        EXPECT_EQ(r.moby(1).state, 2);
        EXPECT_EQ(r.moby(1).kept_in_grid, 0);
        ASSERT_GT(r.level.game.moby_events.size(), events);
        EXPECT_EQ(r.level.game.moby_events.back().sound, 1);
        if (group == 255) EXPECT_TRUE(r.level.game.flow_requests.empty());
        else {
            ASSERT_EQ(r.level.game.flow_requests.size(), 1u);
            EXPECT_EQ(r.level.game.flow_requests[0].kind, 2u);
            EXPECT_EQ(r.level.game.flow_requests[0].value, 4);
        }
        const auto block = r.moby(1).pvars;
        r.step();
        EXPECT_EQ(r.moby(1).pvars, block) << "does nothing once off";
        EXPECT_TRUE(r.level.game.deferred.calls.empty());
    }
}

TEST(RererCurtain, ALinkOutsideTheTableLeavesItStandingButStillStopsTheHum) {
    CurtainField r;
    // Row 99 is past the table, so there is no state 7 to see. The curtain still counts as linked
    // for the hum: three steps less the set-up give two releases.
    r.set_i32(ctp::kLink, 99);
    r.step();
    r.step();
    r.step();
    EXPECT_EQ(r.moby(1).state, 1);
    EXPECT_EQ(r.level.rig->sound.releases.size(), 2u);
}

TEST(RererCurtain, QueuesFrameHookThenDrawOnlyInViewWhileTheListHasRoom) {
    struct Case {
        bool view;
        float y;  // the sphere's y
        size_t queued;
        size_t added;
    };
    // The list holds 64 calls. With 62 queued both fit, with 63 the frame hook takes the last
    // place and the draw is dropped, with 64 neither goes in.
    const Case cases[] = {{true, 20.0f, 0, 2}, {true, -20.0f, 0, 0}, {false, 20.0f, 0, 0},
                          {true, 20.0f, 62, 2}, {true, 20.0f, 63, 1}, {true, 20.0f, 64, 0}};
    for (const Case& c : cases) {
        CurtainField r;
        r.with_view = c.view;
        // The moby's position stays at y 20, so the case with y -20, behind the camera, shows that
        // the view test goes by the bounds.
        r.moby(1).bounds.y = f(c.y * 1024.0f);
        r.step();
        r.level.game.deferred.calls.assign(c.queued, DeferredCall{});
        ServicesContext ctx = r.context();
        rerer_curtain_update(ctx, 1);
        const auto& calls = r.level.game.deferred.calls;
        ASSERT_EQ(calls.size(), c.queued + c.added) << c.queued << " " << c.y;
        const uint8_t kinds[2] = {deferred_kind::kFrameHook, deferred_kind::kBatches};
        for (size_t k = 0; k < c.added; ++k) {
            EXPECT_EQ(calls[c.queued + k].kind, kinds[k]);
            EXPECT_EQ(calls[c.queued + k].value, curtain_hooks_record());
            EXPECT_EQ(calls[c.queued + k].argument, 1u);
        }
    }
}

TEST(RererCurtain, TheFrameHookRedrawsTheBandsWith35Draws) {
    CurtainField r;
    r.step();
    // The model draws from a copy of the seed in the hook's order, each band's own float before
    // its six edge offsets.
    uint32_t model = r.level.seed;
    ServicesContext ctx = r.context();
    LevelUnitHooks hooks;
    unit_frame_hooks_with(hooks, ctx, curtain_hooks_record(), 1);
    for (uint64_t k = 0; k < 5; ++k) {
        // A band takes 28 bytes, seven floats, after a 16-byte head: band 4 starts at 128 and its
        // last float ends at 156, the full block.
        EXPECT_EQ(r.fl(16 + 28 * k), ps2_rand_float(model, f(-0.5f), f(0.5f)).to_host()) << k;
        for (uint64_t e = 0; e < 6; ++e)
            EXPECT_EQ(r.fl(20 + 28 * k + 4 * e), ps2_rand_float(model, f(-0.2f), f(0.2f)).to_host()) << k << e;
    }
    EXPECT_EQ(r.level.seed, model);
    // The hook runs again and is counted in raw generator steps: 5 * (1 + 6) = 35, one for each
    // float.
    uint32_t steps = r.level.seed;
    for (int k = 0; k < 35; ++k) (void)rand_next(steps);
    rerer_curtain_frame_hook(ctx, 1);
    EXPECT_EQ(r.level.seed, steps);
}

TEST(RererCurtain, BlocksOf155And156Bytes) {
    CurtainField r;
    r.moby(1).pvars.assign(155, 0);
    const uint32_t seed = r.level.seed;
    ServicesContext ctx = r.context();
    rerer_curtain_frame_hook(ctx, 1);
    EXPECT_EQ(r.level.seed, seed) << "a short block is not touched";
    EXPECT_FALSE(rerer_curtain_draw(r.level.table, 1).has_value());
    EXPECT_FALSE(rerer_curtain_draw(r.level.table, r.level.table.size()).has_value());
    // State 1 skips the set-up, yet the update still grows the short block.
    r.moby(1).state = 1;
    r.step();
    EXPECT_EQ(r.moby(1).pvars.size(), 156u);
    const auto batch = unit_fx_hooks_b2(r.level.table, r.level.game, curtain_hooks_record(), 1);
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch->prims.size(), 30u);
}

// The quads written out plainly, in doubles.
TEST(RererCurtain, QuadsAsThePlainModel) {
    CurtainField r;
    r.moby(1).pvars.assign(156, 0);
    // The y axis is tilted but of unit length, so a quad's width shows in both x and y and a
    // swapped axis would be caught.
    const double y[3] = {0.8, 0.6, 0.0}, z[3] = {0.0, 0.0, 1.0}, p[3] = {3.0, 4.0, 5.0};
    r.moby(1).position = {f(3.0f), f(4.0f), f(5.0f), f(1.0f)};
    for (size_t k = 0; k < 3; ++k) {
        r.moby(1).matrix[4 + k] = f(float(y[k]));
        r.moby(1).matrix[8 + k] = f(float(z[k]));
    }
    double c[5], hh[5][6];
    for (uint64_t k = 0; k < 5; ++k) {
        c[k] = 0.1 * double(k) - 0.25;
        pvar_write_f32(r.level.table, 1, 16 + 28 * k, f(float(c[k])));
        for (uint64_t e = 0; e < 6; ++e) {
            hh[k][e] = 0.03 * double(e + 1) - 0.1 * double(k % 2);
            pvar_write_f32(r.level.table, 1, 20 + 28 * k + 4 * e, f(float(hh[k][e])));
        }
    }
    const auto batch = rerer_curtain_draw(r.level.table, 1);
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch->texture, 14u);
    EXPECT_EQ(batch->flag_a, 1);
    ASSERT_EQ(batch->prims.size(), 30u);
    for (int k = 0; k < 5; ++k) {
        // Each quad starts where the one before it ended. The band's first edge has no offset, so
        // it stays straight at -3.
        double from = 0.0;
        for (int e = 0; e < 6; ++e) {
            const FxPrim& q = batch->prims[size_t(5 * 0 + 6 * k + e)];
            const double j = e - 3;
            // For column 0, j is -3: the left corners lie at -3 and the right ones at -2 +
            // hh[k][0]. Column 1 has j = -2 and starts at that same -2 + hh[k][0], so no gap
            // opens.
            const double across[4] = {j + from, j + from, j + 1 + hh[k][e], j + 1 + hh[k][e]};
            // Each band is 0.4 high and centred on k + 1, which leaves 0.6 open between bands.
            const double up[4] = {k + 0.8, k + 1.2, k + 0.8, k + 1.2};
            const double u[4] = {c[k], c[k], c[k] + 1, c[k] + 1}, v[4] = {0, 1, 0, 1};
            for (size_t n = 0; n < 4; ++n) {
                for (size_t x = 0; x < 3; ++x)
                    EXPECT_NEAR(q.corners[n][x], p[x] + across[n] * y[x] + up[n] * z[x], 1e-5) << k << e << n;
                EXPECT_NEAR(q.uv[n][0], u[n], 1e-6);
                EXPECT_EQ(q.uv[n][1], float(v[n]));
                EXPECT_EQ(q.colours[n], 0x405050ffu);
            }
            from = hh[k][e];
        }
    }
}

// ---- Headless ----------------------------------------------------------------------

// Two curtains, the second unlinked; the view comes and goes every 40 ticks,
// the frame hooks run for the calls queued; the first curtain's link reaches
// state 7 at tick 300.
struct CurtainRun {
    CurtainField field;
    LevelUnitHooks hooks;
    uint64_t tick_no = 0;
    CurtainRun() {
        MobyRecord& second = field.moby(3);
        // The copy is made before the first tick, so both curtains go through their own set-up.
        // They share the same bounds and so pass or fail the view test together.
        second = field.moby(1);
        second.position.x = f(1.0f);
        pvar_write_u32(field.level.table, 3, ctp::kLink, 0xFFFFFFFFu);
    }
    void tick() {
        ++tick_no;
        // Ticks 1 to 39 have the view, 40 to 79 do not, 80 to 119 do again. Tick 300 falls in a
        // stretch without it, so the first curtain switches off unseen.
        field.with_view = (tick_no / 40) % 2 == 0;
        if (tick_no == 300) field.moby(2).state = 7;
        field.level.game.deferred.calls.clear();
        ServicesContext ctx = field.context();
        rerer_curtain_update(ctx, 1);
        rerer_curtain_update(ctx, 3);
        // The hooks run after both updates and over a copy, so the loop does not depend on the
        // list staying unchanged.
        const auto calls = field.level.game.deferred.calls;
        for (const DeferredCall& c : calls)
            if (c.kind == deferred_kind::kFrameHook) unit_frame_hooks_with(hooks, ctx, c.value, c.argument);
    }
};

void curtain_digest(Digest& d, const std::unique_ptr<CurtainRun>& r) {
    test::digest_fields(d, r->field.level);
    // The quads are rebuilt here for both rows whether or not a draw was queued, so the digest
    // also covers the bands while out of view.
    for (uint64_t row : {uint64_t{1}, uint64_t{3}})
        if (const auto batch = rerer_curtain_draw(r->field.level.table, row))
            for (const FxPrim& q : batch->prims) digest_fields(d, q);
    d.add(r->field.level.game.deferred.calls.size(), r->field.level.game.flow_requests.size(),
          r->field.level.rig->sound.releases.size());
}

// These values hang on the schedule in CurtainRun::tick and on what curtain_digest adds; a change
// to either needs new ones.
const test::GoldenDigests kCurtainGoldens[] = {
    {"RererCurtain", 400, 0xa4fa990fba44cdbc,
     {0xaadbaac97eba0966, 0xba8b77ebe14f419a, 0x26c5cbeef6b50346, 0x912a2ad2850f63c7, 0xa0bc0b0480baef7e,
      0x6916e0c47495a65d, 0x9ae557f5253853fd, 0x214a35dd99589f50}},
};

TEST(RererCurtainHeadless, SwitchOffRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<CurtainRun>(); };
    const auto tick = [](std::unique_ptr<CurtainRun>& r, uint64_t) { r->tick(); };
    const auto digests = test::run_headless(build, tick, curtain_digest, 400);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, curtain_digest, 400)));
    EXPECT_TRUE(test::matches_golden(kCurtainGoldens, "RererCurtain", digests));
}

}  // namespace
}  // namespace qz::game
