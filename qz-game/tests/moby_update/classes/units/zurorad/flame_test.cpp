// The zurorad flame: its start (the light slot, the burst countdown, the
// light target, the repeat divisors and the sixteen flicker draws), the fade
// and the shown test, the two hook calls on the queue, the light slot taken,
// refreshed and freed, the flicker steps, the two particle bursts against a
// plain model, the ember life range of size 0, the light walking about the
// sheet, the hook dispatch and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/zurorad/flame.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/flame_sheet.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_fakes.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/zurorad_flame_rig.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zflame_pv = zurorad_flame_pvar;

// Index of the flame's record in the moby table. The queued hook calls carry it as their last
// field, so the same number is compared there; FlameRun puts its second flame at index 2.
constexpr uint64_t kFlameSlot = 1;
// The queued calls name this record and not 494: the update routine sits at 494, while both the
// frame hook and the draw hook are dispatched by 495.
constexpr uint16_t kFlameDrawRecord = 495;
constexpr uint16_t kFlameRecord = 494;

using FlameRig = test::ZuroradFlameRig;

// Light colours, particle bytes and ember requests are held as raw 32-bit words, so the bits are
// reinterpreted; a numeric conversion would turn the word of 1.0 into about 1.07e9.
float flame_word_f(uint32_t w) { return std::bit_cast<float>(w); }

// ---- Start ---------------------------------------------------------------------------

TEST(ZuroradFlame, StartSetsItsCountersTargetAndSixteenFlickerDraws) {
    struct Case {
        const char* what;
        float u_repeat, v_repeat;
        float u_after, v_after;
    };
    const Case cases[] = {
        {"both 0: 1.0", 0.0f, 0.0f, 1.0f, 1.0f},
        {"non-zero kept", 2.0f, 0.5f, 2.0f, 0.5f},
        {"one of them", 0.0f, 3.0f, 1.0f, 3.0f},
    };
    for (const Case& c : cases) {
        // Each case gets its own rig, because the start runs only from state 0 and leaves state 1
        // behind.
        FlameRig r;
        r.set_f(zflame_pv::kURepeat, c.u_repeat);
        r.set_f(zflame_pv::kVRepeat, c.v_repeat);
        r.set_u8(zflame_pv::kFlags, 0);  // no light: the start's draws are the only ones
        // A private copy of the generator's state, taken before the code runs. The test makes the
        // same draws on the copy, and equal seeds at the end prove that the code made exactly that
        // many steps.
        uint32_t model = r.level.seed;
        r.update();
        EXPECT_EQ(r.m().state, 1) << c.what;
        EXPECT_EQ(r.f32(zflame_pv::kURepeat), c.u_after) << c.what;
        EXPECT_EQ(r.f32(zflame_pv::kVRepeat), c.v_after) << c.what;
        EXPECT_EQ(r.i32(zflame_pv::kSteamCountdown), 4) << c.what << ": byte 243";
        EXPECT_EQ(r.u8(zflame_pv::kLightSlot), kZuroradFlameNoLight) << c.what;
        // The target begins at the flame's own position. A light taken on the first update
        // therefore already sits on its target, which makes the first frame hook pick a new one.
        EXPECT_EQ(pvar_read_vec4(r.level.table, kFlameSlot, zflame_pv::kLightTarget), r.m().position) << c.what;
        // Current and target of each value in turn, between R and 1.
        for (uint64_t k = 0; k < 8; ++k) {
            // The order is part of the check: current 0, target 0, current 1, target 1 and so on.
            // Drawing all eight currents first would consume the same sixteen steps but put other
            // numbers in the block.
            const Ps2Float current = ps2_rand_float(model, f(0.3f), f(1.0f));
            const Ps2Float target = ps2_rand_float(model, f(0.3f), f(1.0f));
            EXPECT_EQ(pvar_read_word(r.level.table, kFlameSlot, zflame_pv::kFlicker + 4 * k), current) << c.what << k;
            EXPECT_EQ(pvar_read_word(r.level.table, kFlameSlot, zflame_pv::kFlickerTarget + 4 * k), target)
                << c.what << k;
        }
        EXPECT_EQ(r.level.seed, model) << c.what << ": sixteen steps";
        // With the template in place the scale is half the larger size, here 3.0 * 0.5 = 1.5.
        EXPECT_EQ(r.m().scale.to_host(), 3.0f * 2.0f * 0.25f) << c.what << ": the lift height is the larger";
    }
}

// The scale follows max(width, lift) * 0.5, so 4 and 1 give 2, and 1 and 6 give 3. A comparison
// with NaN is false, so the maximum has to be written such that a failed comparison picks the
// width; the other way round, NaN would reach the scale.
TEST(ZuroradFlame, ScaleTakesTheLargerSizeAndTheTemplate) {
    struct Case {
        const char* what;
        float width, lift;
        bool with_template;
        float scale;
    };
    const Case cases[] = {
        {"width larger", 4.0f, 1.0f, true, 2.0f},
        {"lift larger", 1.0f, 6.0f, true, 3.0f},
        {"lift not a number: the width", 4.0f, NAN, true, 2.0f},
        {"no template: 0", 4.0f, 1.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        FlameRig r;
        // Removed before the first update, since the scale is worked out in the start. The class
        // without a template must give 0 and not fail on the lookup.
        if (!c.with_template) r.level.classes->templates.erase(kZuroradFlameClass);
        r.set_f(zflame_pv::kWidth, c.width);
        r.set_f(zflame_pv::kLift, c.lift);
        r.update();
        EXPECT_EQ(r.m().scale.to_host(), c.scale) << c.what;
    }
}

TEST(ZuroradFlame, BlockShorterThanItsBytesDoesNothing) {
    FlameRig r;
    // One byte short of the full block. Update and hook both have to check the size before they
    // read or draw, hence the untouched state, seed and queue below.
    r.m().pvars.resize(zflame_pv::kBlock - 1);
    const uint32_t seed = r.level.seed;
    r.update();
    r.hook();
    EXPECT_EQ(r.m().state, 0);
    EXPECT_EQ(r.level.seed, seed);
    EXPECT_TRUE(r.queue().empty());
}

// ---- Fade, shown test and hook calls -------------------------------------------------

TEST(ZuroradFlame, FadeFallsAcrossTheLastWidthOfTheDrawDistance) {
    struct Case {
        const char* what;
        float d, reach, width, fade;
    };
    const Case cases[] = {
        {"beyond the reach", 40.5f, 40.0f, 10.0f, 0.0f},
        {"exactly at the reach: 0", 40.0f, 40.0f, 10.0f, 0.0f},
        {"half-way across the width", 35.0f, 40.0f, 10.0f, 0.5f},
        {"nearer than the width", 20.0f, 40.0f, 10.0f, 1.0f},
        {"at the inner edge", 30.0f, 40.0f, 10.0f, 1.0f},
        {"width 0: 1 all the way", 40.0f, 40.0f, 0.0f, 1.0f},
        {"width past the reach: from 0", 10.0f, 20.0f, 40.0f, 0.75f},
    };
    // The fade is 1 - (d - inner) / width, where inner = max(reach - width, 0). For 35, 40, 10 the
    // inner edge is 30 and the result 1 - 5/10 = 0.5. For 10, 20, 40 the inner edge stops at 0,
    // giving 1 - 10/40 = 0.75. Width 0 has to be caught before the division. The expected values
    // are exact in binary, so plain equality works.
    for (const Case& c : cases) EXPECT_EQ(zurorad_flame_fade(c.d, c.reach, c.width), c.fade) << c.what;
}

// A view looking along +y from the camera, or away from it.
ViewRecord flame_view(const std::array<float, 3>& at, float forward_y) {
    // The second axis is up x forward, (-forward_y, 0, 0), so it flips together with the forward
    // axis and the view keeps its handedness when it is turned round.
    return view_frustum_record(at, {0.0f, forward_y, 0.0f}, {-forward_y, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, 0.7f, 0.5f);
}

// Two tests decide whether the flame is shown. The distance to the camera must not exceed the
// reach, and this holds even for an always active flame. The view test comes on top, and is passed
// over when there is no view or the flame is always active. Exactly at the reach it still counts
// as shown, although the fade there can already be 0.
TEST(ZuroradFlame, ShownTestQueuesBothHookCalls) {
    struct Case {
        const char* what;
        float camera_y;  // the flame is at y = 20, its reach 40
        int view;        // 0 none, 1 facing the flame, -1 facing away
        uint8_t always;
        bool shown;
    };
    const Case cases[] = {
        {"no view, within reach", 0.0f, 0, 0, true},
        {"no view, exactly at the reach", -20.0f, 0, 0, true},
        {"no view, beyond", -20.5f, 0, 0, false},
        {"in view", 0.0f, 1, 0, true},
        {"behind the view", 0.0f, -1, 0, false},
        {"behind the view but always active", 0.0f, -1, 1, true},
        {"always active, beyond", -21.0f, 0, 1, false},
        {"in view but beyond the view's far 255 (reach 400)", -280.0f, 1, 0, false},
        {"the same, always active", -280.0f, 1, 1, true},
    };
    for (const Case& c : cases) {
        FlameRig r;
        r.m().always_active = c.always;
        // Only the two far rows are below -100. They stand 20 + 280 = 300 from the flame, so the
        // reach goes up to 400 to pass the distance test and leave the decision to the view's far
        // limit of 255.
        if (c.camera_y < -100.0f) r.m().spawn_mark = 400;
        r.camera_at(10.0f, c.camera_y, 3.0f);
        // The view is built for every row, but the context gets it only when c.view is not 0. It
        // is a local that the context points to, so it has to outlive the update call.
        const ViewRecord view = flame_view({10.0f, c.camera_y, 3.0f}, c.view >= 0 ? 1.0f : -1.0f);
        ServicesContext ctx = r.ctx();
        if (c.view != 0) ctx.view = &view;
        zurorad_flame_update(ctx, kFlameSlot);
        if (c.shown) {
            ASSERT_EQ(r.queue().size(), 2u) << c.what;
            // Kind 12 is queued before kind 9, the draw call. Both name the draw record and carry
            // the flame's index; the order decides which of the two survives in a nearly full
            // queue.
            EXPECT_EQ(r.queue()[0], (DeferredCall{12, 0, kFlameDrawRecord, 0, kFlameSlot})) << c.what;
            EXPECT_EQ(r.queue()[1], (DeferredCall{9, 0, kFlameDrawRecord, 0, kFlameSlot})) << c.what;
            EXPECT_NE(r.u8(zflame_pv::kLightSlot), kZuroradFlameNoLight) << c.what;
        } else {
            EXPECT_TRUE(r.queue().empty()) << c.what;
            EXPECT_EQ(r.u8(zflame_pv::kLightSlot), kZuroradFlameNoLight) << c.what;
        }
        // Bit 0x2 is set by the update and cleared by the frame hook. It is set for a hidden flame
        // too, so it means that an update has run, not that the flame is visible.
        EXPECT_EQ(r.u8(zflame_pv::kFlags) & 0x2, 0x2) << c.what << ": refreshed in every case";
    }
}

// The queue holds 64 calls. With 63 present the kind 12 call takes the last place and the draw
// call is dropped; with 64 neither goes in, and what was queued before stays as it was.
TEST(ZuroradFlame, FullQueueDropsTheCallsThatDoNotFit) {
    struct Case {
        size_t already;
        size_t after;
        bool draw_call;
    };
    const Case cases[] = {{0, 2, true}, {62, 64, true}, {63, 64, false}, {64, 64, false}};
    for (const Case& c : cases) {
        FlameRig r;
        r.level.game.deferred.calls.assign(c.already, DeferredCall{1, 0, 7, 0, 2});
        r.update();
        EXPECT_EQ(r.queue().size(), c.after) << c.already;
        // The filler calls are of kind 1, so a last entry of kind 9 can only be the flame's draw
        // call.
        EXPECT_EQ(r.queue().back().kind == 9, c.draw_call) << c.already;
    }
}

// ---- The light -----------------------------------------------------------------------

TEST(ZuroradFlame, LightTakesTheFirstFreeSlotWithItsColourAndSphere) {
    FlameRig r;
    // Slot 0 is marked as used, so the search has to go past it and settle on slot 1.
    r.level.game.light_slots.slots[0].state = 1;
    r.camera_at(10.0f, -15.0f, 3.0f);  // 35 away: fade 0.5
    r.update();
    ASSERT_EQ(r.u8(zflame_pv::kLightSlot), 1);
    // A reference into the slot array, not a copy: the checks after the later updates read the
    // current contents through it.
    const LightSlot& s = r.level.game.light_slots.slots[1];
    EXPECT_EQ(s.state, 1);
    // Each colour part is a percentage times the fade: 100 gives 0.5, 60 gives 0.3 and 20 gives
    // 0.1 at a fade of 0.5.
    EXPECT_EQ(flame_word_f(s.colour[0]), 100.0f * 0.5f / 100.0f);
    EXPECT_EQ(flame_word_f(s.colour[1]), 60.0f * 0.5f / 100.0f);
    EXPECT_EQ(flame_word_f(s.colour[2]), 20.0f * 0.5f / 100.0f);
    EXPECT_EQ(flame_word_f(s.colour[3]), 0.8f) << "intensity, not faded";
    EXPECT_EQ(s.sphere[0].to_host(), 10.0f);
    EXPECT_EQ(s.sphere[1].to_host(), 20.0f);
    EXPECT_EQ(s.sphere[2].to_host(), 3.0f);
    EXPECT_EQ(s.sphere[3].to_host(), 12.0f);
    EXPECT_EQ(r.level.game.light_slots.keys[1], 1u) << "its take counter";

    // Held: the colour follows the fade; intensity and sphere stay.
    r.level.game.light_slots.slots[1].sphere[0] = f(11.0f);
    // This 0.25 and the 11.0 above differ from what a fresh take would write (0.8 and 10.0). If
    // the update rewrote the whole slot while holding it, both would be lost.
    r.level.game.light_slots.slots[1].colour[3] = f(0.25f).bits;
    // Now 20 away, nearer than the inner edge at 30, so the fade is 1 and the first colour part
    // becomes 100 / 100 = 1.
    r.camera_at(10.0f, 0.0f, 3.0f);
    r.update();
    EXPECT_EQ(r.u8(zflame_pv::kLightSlot), 1);
    EXPECT_EQ(flame_word_f(s.colour[0]), 1.0f);
    EXPECT_EQ(flame_word_f(s.colour[3]), 0.25f);
    EXPECT_EQ(s.sphere[0].to_host(), 11.0f);
    EXPECT_EQ(r.level.game.light_slots.keys[1], 1u) << "not taken again";

    // Out of reach: given back at once.
    r.camera_at(10.0f, -30.0f, 3.0f);
    // The flame is now 50 away with a reach of 40. The slot's state and the flame's own slot byte
    // have to be reset together: clearing only the byte would leave the slot taken with no holder.
    r.update();
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(r.u8(zflame_pv::kLightSlot), kZuroradFlameNoLight);
}

// Each of three conditions alone stops the take: the load factor, a lack of free slots, and a
// clear bit 0x4 in the flags. None of them affects the drawing, so both calls are still queued.
TEST(ZuroradFlame, NoLightWhenLoadedFullOrUnasked) {
    struct Case {
        const char* what;
        float load;
        int busy;  // slots already in use
        uint8_t flags;
    };
    const Case cases[] = {
        {"second load factor above 0.8", 0.81f, 0, 0x4},
        {"every slot taken", 0.0f, 8, 0x4},
        {"no light bit", 0.0f, 0, 0x0},
    };
    for (const Case& c : cases) {
        FlameRig r;
        r.set_u8(zflame_pv::kFlags, c.flags);
        r.level.game.load_extra = f(c.load);
        for (int i = 0; i < c.busy; ++i) r.level.game.light_slots.slots[static_cast<size_t>(i)].state = 1;
        // The whole structure is copied, take counters included, so a take that was undone again
        // would also show up in the comparison.
        const LightSlots before = r.level.game.light_slots;
        r.update();
        EXPECT_EQ(r.u8(zflame_pv::kLightSlot), kZuroradFlameNoLight) << c.what;
        EXPECT_EQ(r.level.game.light_slots, before) << c.what;
        EXPECT_EQ(r.queue().size(), 2u) << c.what << ": still drawn";
    }
    // The load limit is strict: 0.81 refuses and 0.8 is accepted. A change from > to >= would fail
    // here.
    FlameRig at_limit;
    at_limit.level.game.load_extra = f(0.8f);
    at_limit.update();
    EXPECT_EQ(at_limit.u8(zflame_pv::kLightSlot), 0) << "0.8 itself still takes a slot";
}

TEST(ZuroradFlame, LightWandersAboutTheSheetAtItsSpeed) {
    FlameRig r;
    r.update();  // takes slot 0 at the flame's own point: on its target
    // After this the flicker values only step and do not reach their targets, so they use no
    // random numbers in the next hook. Without it the seed comparison below could not tell the
    // light's draws from the flicker's.
    r.calm_flicker();
    ASSERT_EQ(r.u8(zflame_pv::kLightSlot), 0);
    LightSlot& s = r.level.game.light_slots.slots[0];
    // A planted radius, to show when the radius is written: it is still 5 after the hook that only
    // picks a target, and 12 after the hook that moves the light.
    s.sphere[3] = f(5.0f);
    // Steps 0: the countdowns hold, so the only draws are the new target's two.
    pvar_write_u32(r.level.table, kFlameSlot, zflame_pv::kSteamCountdown, 50);
    pvar_write_u16(r.level.table, kFlameSlot, zflame_pv::kEmberCountdown, 50);
    uint32_t model = r.level.seed;
    r.hook();
    // The draw across the sheet comes first, the one for the height second. With r1 = 0 and r2 = 0
    // the new target would be x = 10 - 1 + 1 = 10 and z = 3 + 2.51 + 1.5 = 7.01; the draws move x
    // by at most 0.5 and z by at most 1.
    const float r1 = ps2_rand_float(model, f(-1.0f), f(1.0f)).to_host();
    const float r2 = ps2_rand_float(model, f(-2.0f), f(2.0f)).to_host();
    EXPECT_EQ(r.level.seed, model);
    const Ps2Vec q = pvar_read_vec4(r.level.table, kFlameSlot, zflame_pv::kLightTarget);
    // The sheet stands upright on its base (no rotation): across is x, up is z.
    EXPECT_NEAR(q.x.to_host(), 10.0f - 1.0f + (2.0f + r1) * 0.5f, 1e-5f);
    EXPECT_NEAR(q.y.to_host(), 20.0f, 1e-6f);
    EXPECT_NEAR(q.z.to_host(), 3.0f + 2.51f + (3.0f + r2) * 0.5f, 1e-5f) << "minus half of the down step: up";
    EXPECT_EQ(s.sphere[0].to_host(), 10.0f) << "a new target: no step this frame";
    EXPECT_EQ(s.sphere[3].to_host(), 5.0f);

    // The hook has cleared bit 0x2, so another update is needed before the light can move; a
    // second hook straight away would only step the flicker.
    r.update();
    r.calm_flicker();
    r.hook();
    // Offsets from the light's old place (10, 3). The y lane is left out because light and target
    // both stay at 20.
    const float dx = s.sphere[0].to_host() - 10.0f, dz = s.sphere[2].to_host() - 3.0f;
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 0.05f, 1e-6f) << "moved by its speed";
    // The 2D cross product of the step and the direction to the target. It is 0 when the two are
    // parallel, so no angle has to be computed.
    EXPECT_NEAR(dx * (q.z.to_host() - 3.0f) - dz * (q.x.to_host() - 10.0f), 0.0f, 1e-6f) << "toward the target";
    EXPECT_EQ(s.sphere[3].to_host(), 12.0f) << "its radius";
}

// A slot byte that names no slot (8 to 254, as level data might leave it):
// while shown nothing is taken or touched; once hidden the byte becomes 255.
TEST(ZuroradFlame, SlotByteNamingNoSlotIsLeftAlone) {
    // The light slots have indices 0 to 7 and 255 means none. The values in between have to fail a
    // range check before the array is indexed, in the update, in the frame hook and in the
    // release.
    for (const uint8_t held : {uint8_t{8}, uint8_t{9}, uint8_t{200}, uint8_t{254}}) {
        FlameRig r;
        r.update();
        // Slot 0 was taken by the first update and is freed by hand here. A free slot is thus on
        // offer, and the unchanged copy below shows that a flame with an odd slot byte does not
        // take it.
        r.level.game.light_slots.slots[0].state = 0;
        r.set_u8(zflame_pv::kLightSlot, held);
        const LightSlots before = r.level.game.light_slots;
        r.update();
        r.calm_flicker();
        r.hook();
        EXPECT_EQ(r.u8(zflame_pv::kLightSlot), held) << int(held);
        EXPECT_EQ(r.level.game.light_slots, before) << int(held);
        // Hiding the flame is the way back to a usable state: the byte turns into 255 without any
        // slot being released, and the flame can take a light again later.
        r.camera_at(10.0f, -30.0f, 3.0f);
        r.update();
        EXPECT_EQ(r.u8(zflame_pv::kLightSlot), kZuroradFlameNoLight) << int(held);
        EXPECT_EQ(r.level.game.light_slots, before) << int(held);
    }
}

// Turned about all three axes, the new target still lies where the sheet's
// corner, half its width across and half its lift height (with the wander
// draws) put it.
TEST(ZuroradFlame, LightTargetFollowsATurnedSheet) {
    FlameRig r;
    // Three different angles, so that a swapped axis, a wrong sign or a wrong order of rotation
    // moves the target by more than the 1e-5 allowed.
    r.m().rotation = {f(0.4f), f(-0.3f), f(1.2f), f(0.0f)};
    r.update();
    r.calm_flicker();
    // The 50s keep both bursts from firing, which leaves the two wander draws as the only use of
    // the generator in this hook.
    pvar_write_u32(r.level.table, kFlameSlot, zflame_pv::kSteamCountdown, 50);
    pvar_write_u16(r.level.table, kFlameSlot, zflame_pv::kEmberCountdown, 50);
    uint32_t model = r.level.seed;
    r.hook();
    const float r1 = ps2_rand_float(model, f(-1.0f), f(1.0f)).to_host();
    const float r2 = ps2_rand_float(model, f(-2.0f), f(2.0f)).to_host();
    const ZuroradFlameSheet sheet = zurorad_flame_sheet(r.level.table, kFlameSlot, static_cast<float>(r.frame + 1));
    // Brings a step vector to length 1 over its first three lanes. The sheet's steps span one
    // cell, while the offsets below are in world units. A step of length 0 would divide by 0, so
    // the sheet needs a width and a height.
    const auto unit_of = [](const ZuroradFlameVec& v) {
        const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<float, 3>{v[0] / n, v[1] / n, v[2] / n};
    };
    const std::array<float, 3> across = unit_of(sheet.column_step), down = unit_of(sheet.row_step);
    const std::array<float, 3> p{10.0f, 20.0f, 3.0f};
    const Ps2Vec q = pvar_read_vec4(r.level.table, kFlameSlot, zflame_pv::kLightTarget);
    const std::array<float, 3> got{q.x.to_host(), q.y.to_host(), q.z.to_host()};
    for (size_t k = 0; k < 3; ++k) {
        // The sheet's corner is relative to the flame, so the position p is added at the end. Down
        // is subtracted because the row step points down the sheet and the light sits above.
        const float want = sheet.top_left[k] + (2.0f + r1) * 0.5f * across[k] - (3.0f + r2) * 0.5f * down[k] + p[k];
        EXPECT_NEAR(got[k], want, 1e-5f) << k;
    }
    // With a y part near 0 in the across axis, code that ignored this lane would still pass the
    // loop above; this keeps the chosen angles meaningful.
    EXPECT_GT(std::fabs(across[1]), 0.1f) << "the sheet is turned: its y lanes count";
}

// The steam of a turned flame leaves from P, up the sheet against its row
// step and across along its bottom row's step.
TEST(ZuroradFlame, SteamOfATurnedFlameFollowsItsSheet) {
    FlameRig r;
    r.m().rotation = {f(0.4f), f(-0.3f), f(1.2f), f(0.0f)};
    // A value other than 0 in the fourth lane, so that the check at the end of the loop can tell a
    // carried lane from a cleared one.
    r.m().position.w = f(1.5f);
    // Without the light bit no slot is taken and no wander target is drawn, so the steam's draws
    // are the first after the saved seed.
    r.set_u8(zflame_pv::kFlags, 0);
    r.update();
    r.calm_flicker();
    pvar_write_u32(r.level.table, kFlameSlot, zflame_pv::kSteamCountdown, 1);
    pvar_write_u16(r.level.table, kFlameSlot, zflame_pv::kEmberCountdown, 9);
    uint32_t model = r.level.seed;
    r.hook();
    const ZuroradFlameSheet sheet = zurorad_flame_sheet(r.level.table, kFlameSlot, static_cast<float>(r.frame + 1));
    const auto unit_of = [](const ZuroradFlameVec& v) {
        const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<float, 3>{v[0] / n, v[1] / n, v[2] / n};
    };
    const std::array<float, 3> across = unit_of(sheet.column_step), down = unit_of(sheet.row_step);
    const std::array<float, 3> p{10.0f, 20.0f, 3.0f};
    for (uint32_t n = 0; n < 16; ++n) {
        const float a = ps2_rand_float(model, f(-1.0f), f(1.0f)).to_host();
        // The upper bound has the sign of a, so for a = -0.5 the range runs from 0 down to -0.4.
        // The bounds must not be sorted, as this would give another value from the same random
        // step.
        const float o = ps2_rand_float(model, f(0.0f), f(a * 0.8f)).to_host();
        // Skips the draws this test does not look at: three for the velocity, one for the size and
        // the spawn's own step. If the spawn gains or loses a draw, this 5 has to change too.
        model = rand_steps(model, 5);
        // The height above the flame: o = 0 gives 1.5 and o = 0.5 gives about 0.5. Since o reaches
        // 0.8, where the cosine is about -0.81, the absolute value is needed to keep the square
        // root from returning NaN.
        const float rise = std::sqrt(std::fabs(std::cos(o * 3.14159265f))) * 1.0f + 0.5f;
        const Particle& q = r.level.particles->particles[n];
        for (uint32_t k = 0; k < 3; ++k) {
            // Down points down the sheet, so its sign is turned to rise. The sideways part is o
            // times half the width of 2.
            const float want = p[k] - rise * down[k] + 2.0f * o * 0.5f * across[k];
            EXPECT_NEAR(flame_word_f(q.u32(16 + 4 * k)), want, 2e-5f) << n << " lane " << k;
        }
        EXPECT_EQ(flame_word_f(q.u32(28)), 1.5f) << n << ": the fourth lane carries the moby's";
    }
    EXPECT_GT(std::fabs(down[1]), 0.1f) << "turned: every lane counts";
    EXPECT_GT(std::fabs(across[2]), 0.1f);
}

// A light of no speed sitting on its target does not move (the step's
// fraction would be 0 / 0 and the light's position not a number).
TEST(ZuroradFlame, LightOfNoSpeedOnItsTargetStaysPut) {
    FlameRig r;
    // Speed 0 meets distance 0 here, because the start puts the target at the flame's position and
    // the light is taken at that same point.
    r.set_f(zflame_pv::kWanderSpeed, 0.0f);
    r.update();
    r.calm_flicker();
    r.hook();
    const LightSlot& s = r.level.game.light_slots.slots[0];
    // All three lanes are tested for NaN; the exact comparison below looks only at x and the
    // radius.
    for (size_t k = 0; k < 3; ++k) EXPECT_FALSE(std::isnan(s.sphere[k].to_host())) << k;
    EXPECT_EQ(s.sphere[0].to_host(), 10.0f);
    EXPECT_EQ(s.sphere[3].to_host(), 12.0f);
}

// ---- The frame hook ------------------------------------------------------------------

TEST(ZuroradFlame, FlickerStepsTowardItsTargetAndDrawsOnArrival) {
    struct Case {
        const char* what;
        float current, target;
        float after;
        bool draws;
    };
    // The step is the flicker speed times the variance R, 0.1 * 0.3 = 0.03 a frame. The sums in
    // the table are formed in float just as the code forms them, so equality can be exact.
    const float step = 0.1f * 0.3f;
    const Case cases[] = {
        {"rising, short of it", 0.5f, 0.6f, 0.5f + step, false},
        {"rising onto it", 0.58f, 0.6f, 0.58f + step, true},
        {"falling past it", 0.9f, 0.88f, 0.9f - step, true},
        {"falling, short of it", 0.9f, 0.5f, 0.9f - step, false},
        {"equal: falls, and it is reached", 0.7f, 0.7f, 0.7f - step, true},
    };
    for (const Case& c : cases) {
        FlameRig r;
        r.update();
        r.calm_flicker();
        r.set_u8(zflame_pv::kFlags, 0);  // bit 0x2 clear: only the flicker runs
        // Byte offset 12 is the fourth of the eight values. The first one is left at its calm 0.5
        // and checked as well, which shows that each value steps on its own.
        r.set_f(zflame_pv::kFlicker + 12, c.current);
        r.set_f(zflame_pv::kFlickerTarget + 12, c.target);
        uint32_t model = r.level.seed;
        r.hook();
        // An overshoot is kept and not set back to the target: 0.58 with target 0.6 ends at 0.61,
        // and 0.9 with target 0.88 at 0.87.
        EXPECT_EQ(r.f32(zflame_pv::kFlicker + 12), c.after) << c.what;
        EXPECT_EQ(r.f32(zflame_pv::kFlicker), 0.5f + step) << c.what;
        if (c.draws) {
            // The first targets come from R to 1, the later ones from 1 - R to 1. With R = 0.3 the
            // lower bound moves from 0.3 to 0.7, so the two ranges must not be merged into one.
            const Ps2Float t = ps2_rand_float(model, f(1.0f - 0.3f), f(1.0f));
            EXPECT_EQ(pvar_read_word(r.level.table, kFlameSlot, zflame_pv::kFlickerTarget + 12), t) << c.what;
            EXPECT_GE(t.to_host(), 0.7f) << c.what << ": between 1 - R and 1 now";
        } else {
            EXPECT_EQ(r.f32(zflame_pv::kFlickerTarget + 12), c.target) << c.what;
        }
        // In the cases without an arrival the model was not advanced, so this also proves that no
        // random number was used.
        EXPECT_EQ(r.level.seed, model) << c.what;
    }
}

// A step that lands exactly on the target (0.125 a frame) counts as
// reaching it, rising or falling.
TEST(ZuroradFlame, FlickerLandingExactlyOnItsTargetDraws) {
    struct Case {
        const char* what;
        float current, target;
    };
    const Case cases[] = {{"rising onto it", 0.5f, 0.625f}, {"falling onto it", 0.75f, 0.625f}};
    for (const Case& c : cases) {
        FlameRig r;
        r.update();
        r.calm_flicker();
        r.set_u8(zflame_pv::kFlags, 0);
        // The step is 0.5 * 0.25 = 0.125, which binary floats hold exactly, so 0.5 + 0.125 and
        // 0.75 - 0.125 both equal 0.625 to the bit. The 0.03 of the test above could not be relied
        // on to land exactly. With R = 0.5 the range from 1 - R to 1 is 0.5 to 1.
        r.set_f(zflame_pv::kFlickerVariance, 0.5f);
        r.set_f(zflame_pv::kFlickerSpeed, 0.25f);
        r.set_f(zflame_pv::kFlicker, c.current);
        r.set_f(zflame_pv::kFlickerTarget, c.target);
        uint32_t model = r.level.seed;
        r.hook();
        EXPECT_EQ(r.f32(zflame_pv::kFlicker), 0.625f) << c.what;
        EXPECT_EQ(pvar_read_word(r.level.table, kFlameSlot, zflame_pv::kFlickerTarget),
                  ps2_rand_float(model, f(0.5f), f(1.0f)))
            << c.what;
        EXPECT_EQ(r.level.seed, model) << c.what << ": that one draw only";
    }
}

// Bit 0x2 works as a ticket: the update issues it and the hook uses it up. A hook that runs twice
// between two updates steps the flicker twice but makes its bursts only once.
TEST(ZuroradFlame, FrameHookRunsItsBurstsOncePerUpdate) {
    FlameRig r;
    r.set_u8(zflame_pv::kFlags, 0);
    r.update();
    r.calm_flicker();
    pvar_write_u32(r.level.table, kFlameSlot, zflame_pv::kSteamCountdown, 1);
    pvar_write_u16(r.level.table, kFlameSlot, zflame_pv::kEmberCountdown, 1);
    r.hook();
    // Steam is counted under particle type 43 in the game state, embers are collected as type 22
    // requests by the rig; a burst is sixteen of either.
    EXPECT_EQ(r.level.game.particle_types.counts[43], 16u);
    EXPECT_EQ(r.embers.type22.size(), 16u);
    EXPECT_EQ(r.u8(zflame_pv::kFlags) & 0x2, 0) << "cleared";
    // Both countdowns are set to fire again, so only the cleared bit can hold the bursts back in
    // the next hook.
    pvar_write_u32(r.level.table, kFlameSlot, zflame_pv::kSteamCountdown, 1);
    pvar_write_u16(r.level.table, kFlameSlot, zflame_pv::kEmberCountdown, 1);
    r.hook();
    EXPECT_EQ(r.level.game.particle_types.counts[43], 16u) << "a second run without an update: flicker only";
    EXPECT_EQ(r.embers.type22.size(), 16u);
    r.update();
    pvar_write_u32(r.level.table, kFlameSlot, zflame_pv::kSteamCountdown, 1);
    r.hook();
    EXPECT_EQ(r.level.game.particle_types.counts[43], 32u);
}

// A countdown drops by one in each hook that runs the bursts. When that brings it to 0 or below,
// the burst fires and the countdown is reloaded, with 4 for steam and 6 for embers. So 2 becomes 1
// and waits, while 1 and 0 fire at once.
TEST(ZuroradFlame, BurstCountdownsHoldThenReload) {
    struct Case {
        int32_t steam;
        uint16_t embers;
        int32_t steam_after;
        uint16_t embers_after;
        uint64_t steam_made, embers_made;
    };
    const Case cases[] = {
        {5, 9, 4, 8, 0, 0},   {2, 2, 1, 1, 0, 0},           {1, 1, 4, 6, 16, 16},
        {0, 0, 4, 6, 16, 16}, {-3, 65535, 4, 65534, 16, 0},
    };
    for (const Case& c : cases) {
        FlameRig r;
        r.set_u8(zflame_pv::kFlags, 0);
        r.update();
        r.calm_flicker();
        // The steam countdown is a signed 32-bit value and the ember countdown an unsigned 16-bit
        // one. Hence -3 fires immediately, while 65535 is a long wait and just drops to 65534.
        // Reading the ember field as signed would make it fire.
        pvar_write_u32(r.level.table, kFlameSlot, zflame_pv::kSteamCountdown, static_cast<uint32_t>(c.steam));
        pvar_write_u16(r.level.table, kFlameSlot, zflame_pv::kEmberCountdown, c.embers);
        r.hook();
        EXPECT_EQ(r.i32(zflame_pv::kSteamCountdown), c.steam_after) << c.steam;
        EXPECT_EQ(pvar_read_u16(r.level.table, kFlameSlot, zflame_pv::kEmberCountdown), c.embers_after) << c.embers;
        EXPECT_EQ(r.level.game.particle_types.counts[43], c.steam_made) << c.steam;
        EXPECT_EQ(r.embers.type22.size(), c.embers_made) << c.embers;
    }
}

// The steam of an upright flame without rotation: across the sheet along x,
// up the sheet along z, the draws a, o, the velocity, the size, then the
// spawn's own step.
TEST(ZuroradFlame, SteamParticlesMatchAPlainModel) {
    // The hook has to use the generator in the same way with and without a particle pool;
    // otherwise all later random numbers would depend on whether particles are present.
    for (const bool with_particles : {true, false}) {
        FlameRig r;
        r.set_u8(zflame_pv::kFlags, 0);
        r.update();
        r.calm_flicker();
        pvar_write_u32(r.level.table, kFlameSlot, zflame_pv::kSteamCountdown, 1);
        pvar_write_u16(r.level.table, kFlameSlot, zflame_pv::kEmberCountdown, 9);
        uint32_t model = r.level.seed;
        r.hook(with_particles);
        const std::vector<Particle>& pool = r.level.particles->particles;
        for (uint32_t n = 0; n < 16; ++n) {
            // Seven steps per particle, in this order: a, o, three for the velocity, the size and
            // the spawn's own. The second depends on the first, and the order fixes which number
            // lands in which field.
            const float a = ps2_rand_float(model, f(-1.0f), f(1.0f)).to_host();
            const float o = ps2_rand_float(model, f(0.0f), f(a * 0.8f)).to_host();
            const float vx = ps2_rand_float(model, f(-0.02f), f(0.02f)).to_host();
            const float vy = ps2_rand_float(model, f(-0.02f), f(0.02f)).to_host();
            const float vz = ps2_rand_float(model, f(0.0f), f(0.05f)).to_host();
            const float size = ps2_rand_float(model, f(0.3f), f(0.6f)).to_host();
            rand_next(model);
            // Placed after all the draws, so that the model's seed moves on for the run without a
            // pool as well and the comparison after the loop covers both runs.
            if (!with_particles) continue;
            const Particle& p = pool[n];
            const float rise = std::sqrt(std::fabs(std::cos(o * 3.14159265f))) * 1.0f + 0.5f;
            // Positions go through the cosine and the sheet's axes, so they get a small tolerance;
            // velocities and size are draws stored unchanged and are compared exactly.
            EXPECT_NEAR(flame_word_f(p.u32(16)), 10.0f + 2.0f * o * 0.5f, 1e-5f) << n;
            EXPECT_NEAR(flame_word_f(p.u32(20)), 20.0f, 1e-6f) << n;
            EXPECT_NEAR(flame_word_f(p.u32(24)), 3.0f + rise, 2e-5f) << n;
            EXPECT_EQ(flame_word_f(p.u32(32)), vx) << n;
            EXPECT_EQ(flame_word_f(p.u32(36)), vy) << n;
            EXPECT_EQ(flame_word_f(p.u32(40)), vz) << n;
            EXPECT_EQ(flame_word_f(p.u32(12)), size) << n;
            EXPECT_EQ(p.u8(52), 0x80) << n;
            EXPECT_EQ(p.u8(53), 0x40) << n;
            EXPECT_EQ(p.u8(54), 0xC0) << n;
            EXPECT_EQ(p.u8(55), wrapping_cast<uint8_t>(saturating_cast<int32_t>(o * 100.0f))) << n << ": low byte";
            // The byte keeps only the low 8 bits of a signed number: o = -0.5 gives -50, stored as
            // 206. Clamping negative values to 0 would change it.
            EXPECT_EQ(p.i16(56), 40) << n;
        }
        EXPECT_EQ(r.level.seed, model) << with_particles << ": one spawn step a particle either way";
        EXPECT_EQ(r.level.game.particle_types.counts[43], 16u) << with_particles;
    }
}

// A full pool differs from a missing one. Each of the sixteen spawns is refused and counted as
// failed, and the spawn's own step is not made, so the seed moves by 16 * 6 = 96 steps instead of
// 16 * 7 = 112.
TEST(ZuroradFlame, FullPoolCountsFailedSteam) {
    FlameRig r;
    r.set_u8(zflame_pv::kFlags, 0);
    r.update();
    r.calm_flicker();
    pvar_write_u32(r.level.table, kFlameSlot, zflame_pv::kSteamCountdown, 1);
    pvar_write_u16(r.level.table, kFlameSlot, zflame_pv::kEmberCountdown, 9);
    // Takes every place with particles of another type, so the steam finds none free.
    for (uint32_t i = 0; i < kParticlePoolSize; ++i) particle_alloc(*r.level.particles, 2);
    uint32_t model = r.level.seed;
    r.hook();
    EXPECT_EQ(r.level.game.particle_types.failed, 16u);
    EXPECT_EQ(r.level.seed, rand_steps(model, 16 * 6)) << "a refused spawn draws nothing";
}

// An ember's life is the low bound plus a random remainder. With 30 and 45 the range is 16, the
// remainder 0 to 15 and the life 30 to 45. Bounds in the wrong order are accepted and give the low
// bound for every ember.
TEST(ZuroradFlame, EmbersMatchAPlainModelAndTheirLifeRange) {
    struct Case {
        const char* what;
        uint16_t low, high;
        bool any_extra;
    };
    const Case cases[] = {
        {"30 to 45", 30, 45, true},
        {"one value", 30, 30, false},
        {"top one below the bottom: size 0, nothing added", 30, 29, false},
        {"top two below: size -1, nothing added", 30, 28, false},
    };
    for (const Case& c : cases) {
        FlameRig r;
        r.set_u8(zflame_pv::kFlags, 0);
        r.update();
        r.calm_flicker();
        pvar_write_u16(r.level.table, kFlameSlot, zflame_pv::kEmberLifeLow, c.low);
        pvar_write_u16(r.level.table, kFlameSlot, zflame_pv::kEmberLifeHigh, c.high);
        pvar_write_u32(r.level.table, kFlameSlot, zflame_pv::kSteamCountdown, 9);
        pvar_write_u16(r.level.table, kFlameSlot, zflame_pv::kEmberCountdown, 1);
        uint32_t model = r.level.seed;
        r.hook();
        ASSERT_EQ(r.embers.type22.size(), 16u) << c.what;
        bool extra_seen = false;
        // The requests are kept in the order they were made, so one model seed can be stepped
        // along with them.
        for (const Type22Request& q : r.embers.type22) {
            const float size = ps2_rand_float(model, f(0.1f), f(0.2f)).to_host();
            // This step is made even when the range is 0 or negative. Skipping it would shift all
            // the draws that follow, for this ember and for the rest.
            const int32_t field = static_cast<int32_t>(rand_field15(rand_next(model)));
            const int32_t range = int32_t{c.high} - int32_t{c.low} + 1;
            // 30 and 29 give a range of 0, and a remainder by 0 is undefined in C++, so the test
            // for a positive range has to come first. With 28 the range is -1 and is handled the
            // same way.
            const int32_t extra = range > 0 ? field % range : 0;
            extra_seen = extra_seen || extra != 0;
            const float a = ps2_rand_float(model, f(-1.0f), f(1.0f)).to_host();
            // Both bounds come from a, so for a negative a the lower one is the larger: a = -0.5
            // gives 0.45 to -0.45. As with the steam, they are passed on unsorted.
            const float o = ps2_rand_float(model, f(-(0.9f * a)), f(0.9f * a)).to_host();
            const float up = std::sqrt(std::fabs(std::cos(o * 3.14159265f)));
            // The damping of the velocity, between 0.5 and 1: o = 0 keeps the full speed, o = 0.5
            // about half of it. It is applied after the draws, so it has no effect on the
            // generator.
            const float e = up * 0.5f + 0.5f;
            const float vx = ps2_rand_float(model, f(-0.03f), f(0.03f)).to_host() * e;
            const float vy = ps2_rand_float(model, f(-0.03f), f(0.03f)).to_host() * e;
            const float vz = ps2_rand_float(model, f(0.0f), f(0.06f)).to_host() * e;
            rand_next(model);  // the spawn's own step
            EXPECT_EQ(flame_word_f(q.words[8]), size) << c.what;
            EXPECT_EQ(static_cast<int32_t>(q.words[11]), int32_t{c.low} + extra) << c.what;
            EXPECT_EQ(flame_word_f(q.words[4]), vx) << c.what;
            EXPECT_EQ(flame_word_f(q.words[5]), vy) << c.what;
            EXPECT_EQ(flame_word_f(q.words[6]), vz) << c.what;
            EXPECT_EQ(q.words[7], 0u) << c.what;
            EXPECT_NEAR(flame_word_f(q.words[0]), 10.0f + o * 0.5f * 2.0f, 1e-5f) << c.what;
            // The embers' height uses its own factors: 1.2 + 0.3 = 1.5 at o = 0, and about 0.3 at
            // o = 0.5.
            EXPECT_NEAR(flame_word_f(q.words[2]), 3.0f + (up * 1.2f + 0.3f), 2e-5f) << c.what;
            // The bit pattern of 1.0 as a float.
            EXPECT_EQ(q.words[9], 0x3F800000u) << c.what;
            EXPECT_EQ(q.words[10], 0x11223344u) << c.what;
        }
        // Guards the first case against passing by chance: at least one of its sixteen embers has
        // to get a remainder other than 0, while the other three cases must have none.
        EXPECT_EQ(extra_seen, c.any_extra) << c.what;
        EXPECT_EQ(r.level.seed, model) << c.what;
        EXPECT_EQ(r.level.game.particle_types.counts[22], 16u) << c.what;
    }
}

// ---- Registry and hooks ----------------------------------------------------------------

TEST(ZuroradFlame, RoutineAndHooksAreReachedByTheirRecords) {
    // Ties the routine to its record number. The tests above call the update directly and would
    // not notice a wrong entry in the table.
    EXPECT_EQ(unit_routines()[kFlameRecord], &zurorad_flame_update);
    EXPECT_EQ(unit_record_at(kZuroradFlameLevel, kZuroradFlameDrawAddress), std::optional<uint16_t>{kFlameDrawRecord});
    FlameRig r;
    r.update();
    r.calm_flicker();
    pvar_write_u32(r.level.table, kFlameSlot, zflame_pv::kSteamCountdown, 1);
    ServicesContext ctx = r.ctx();
    // Goes through the dispatch by record number instead of calling the hook, so sixteen steam
    // particles show that 495 leads to the flame's frame hook.
    unit_frame_hooks_with(r.hooks, ctx, kFlameDrawRecord, kFlameSlot);
    EXPECT_EQ(r.level.game.particle_types.counts[43], 16u) << "the frame hook ran";
    const FxBatches batches = unit_fx_hooks_b_with(r.hooks, r.level.table, r.level.game, kFlameDrawRecord, kFlameSlot);
    ASSERT_EQ(batches.size(), 1u);
    // One primitive for each cell of the sheet, all in a single batch.
    EXPECT_EQ(batches[0].prims.size(), 48u) << "8 x 6 cells";
    // The dispatched result has to equal that of a direct call. The draw hook can thus be run
    // twice on the same state without changing what it draws.
    EXPECT_EQ(batches[0], *zurorad_flame_draw_hook(r.level.table, r.level.game, kFlameSlot));
}

// ---- Headless --------------------------------------------------------------------------

// A flame with its light, both bursts and an 8 x 6 sheet, and a second one
// turned and always active without a light; the camera walks toward the
// first, past it and away again, so that it fades in, shines, fades out and
// gives its slot back. Each tick drains the calls of the last one (the
// frame hooks) before the updates, then draws what was queued.
struct FlameRun {
    FlameRig rig;
    std::vector<FxPrimBatch> drawn;
    FlameRun() {
        // Copied before any update, so the second flame is still in state 0 and goes through its
        // own start, with its own sixteen draws, in the first tick.
        MobyRecord copy = rig.m();
        copy.rotation = {f(0.3f), f(-0.2f), f(1.1f), f(0.0f)};
        copy.position = {f(14.0f), f(25.0f), f(2.0f), f(0.0f)};
        copy.always_active = 1;
        copy.spawn_mark = 30;
        rig.level.table.records[2] = copy;
        // Bit 0x4, which asks for a light, is clear, so the first flame is the only one that
        // competes for a slot.
        pvar_write_u8(rig.level.table, 2, zflame_pv::kFlags, 0x1);
        pvar_write_u8(rig.level.table, 2, zflame_pv::kColumns, 5);
        pvar_write_u8(rig.level.table, 2, zflame_pv::kRows, 3);
    }
    void tick(uint64_t t) {
        // The camera's y climbs by 0.15 a tick from -25 at tick 0 to 20 at tick 300 and then
        // returns, to -24.85 at tick 599. The first flame stands at y = 20 with a reach of 40, so
        // it is within reach while y is -20 or more, from tick 34 to tick 566.
        const float y = -25.0f + 0.15f * static_cast<float>(t % 600 < 300 ? t % 600 : 600 - t % 600);
        rig.camera_at(10.0f, y, 3.0f);
        rig.frame = t + 1;
        ServicesContext ctx = rig.ctx();
        // The drain has to come before the updates: it runs the hooks queued in the tick before,
        // while bit 0x2 is still set from that tick. In the first tick there is nothing to drain.
        deferred_calls_drain(ctx);
        zurorad_flame_update(ctx, kFlameSlot);
        zurorad_flame_update(ctx, 2);
        drawn.clear();
        // The queue is read here but not emptied; the frame hook calls in it wait for the drain at
        // the start of the next tick.
        for (const DeferredCall& c : rig.level.game.deferred.calls) {
            if (c.kind != deferred_kind::kBatches) continue;
            // The loop keeps the returned list alive until it ends, so the batches can be taken by
            // reference and moved out.
            for (FxPrimBatch& b : unit_fx_hooks_b_with(rig.hooks, rig.level.table, rig.level.game, c.value, c.argument))
                drawn.push_back(std::move(b));
        }
    }
};

// The order of the fields is part of the digest, so moving or adding a line here changes every
// pinned value even when the flame behaves the same.
void flame_digest(Digest& d, const std::unique_ptr<FlameRun>& r) {
    const MobyArray& t = r->rig.level.table;
    for (uint64_t s = 1; s <= 2; ++s) d.add(t.records[s].state, t.records[s].scale, t.records[s].pvars);
    for (const LightSlot& s : r->rig.level.game.light_slots.slots) d.add(s.state, s.colour, s.sphere);
    d.add(r->rig.level.game.light_slots.keys);
    for (const auto& [type, count] : r->rig.level.game.particle_types.counts) d.add(type, count);
    d.add(r->rig.level.game.particle_types.failed);
    // Only particles in use count, so leftovers in freed places have no influence. The use map has
    // one bit per particle: number 10 is bit 2 of byte 1.
    for (uint32_t i = 0; i < kParticlePoolSize; ++i)
        if (((r->rig.level.particles->in_use[i / 8] >> (i % 8)) & 1u) != 0)
            d.add(i, r->rig.level.particles->particles[i].bytes);
    for (const Type22Request& q : r->rig.embers.type22) d.add(q.words);
    d.add(r->rig.level.seed);
    d.add(r->drawn);
    // Emptied after each digest, so that the next one covers only new requests and the list does
    // not grow over the run. The const applies to the pointer and not to the run it points to, so
    // this is allowed.
    r->rig.embers.type22.clear();
}

// The name is the key by which the test finds its entry. Any change to the draws, the sheet or the
// light that reaches a digested field will show up as a mismatch with these values.
const test::GoldenDigests kFlameGoldens[] = {
    {"ZuroradFlames",
     600,
     0x8fc04e85d7a959c1,
     {0x8cf628c48f012358, 0xce57bbe9d16166dd, 0x4c1328c4af17e300, 0x579376659ffc8507, 0x4ba88c5ca23abcfb,
      0xd0db0dc86248c19a, 0x53a9edd90056e32e, 0x1d5cbacd953263e0, 0x81ec96927549e6cb, 0xc32c1d10e5f5daa5,
      0xe7d37f9b47d61caf}},
};

// Two runs from fresh state have to agree, which catches dependence on globals or uninitialised
// memory; the pinned values then catch changes of behaviour. More than 500 different digests in
// the run show that the scene keeps moving.
TEST(ZuroradFlameHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FlameRun>(); };
    const auto tick = [](std::unique_ptr<FlameRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, flame_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, flame_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kFlameGoldens, "ZuroradFlames", digests));
    EXPECT_GT(test::distinct_digests(digests), 500u);

    // What the run shows: both flames drawn while near, the first one's light
    // taken and given back as the camera comes and goes.
    FlameRun run;
    int drawn_both = 0, lit = 0, unlit = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        // Each flame gives one batch when it is drawn, so two batches mean that both were shown in
        // this tick.
        drawn_both += run.drawn.size() == 2 ? 1 : 0;
        (run.rig.u8(zflame_pv::kLightSlot) == kZuroradFlameNoLight ? unlit : lit) += 1;
    }
    EXPECT_GT(drawn_both, 100);
    // By distance alone the light is held from tick 34 to tick 566, 533 ticks, and absent in the
    // other 67. Both limits leave room on purpose of small changes to the path.
    EXPECT_GT(lit, 400);
    EXPECT_GT(unlit, 20);
    EXPECT_EQ(run.rig.u8(zflame_pv::kLightSlot), kZuroradFlameNoLight) << "out of reach at the end";
    // The slot itself is checked along with the flame's byte: a byte of 255 with the slot still
    // marked as used would be a leaked light.
    EXPECT_EQ(run.rig.level.game.light_slots.slots[0].state, 0);
}

}  // namespace
}  // namespace qz::game
