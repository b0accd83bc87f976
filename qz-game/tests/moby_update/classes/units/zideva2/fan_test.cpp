// The level-18 fan barrier: its set-up, the spin, hub turns and colour pulse
// with their wraps, the draw request only while visible (and the size
// factor it takes), the switching group (usable or not, complete or not,
// empty), the switch-off sound at the member nearest the hero, the way back
// on, the effect hook's guards, blade colours, corners and hub squares, and
// a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/zideva2/fan.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace vfnt_p = vuduza_fan_pvar;
namespace vfnt_s = vuduza_fan_state;
namespace vfnt_h = creature_host;

// Slots in the arena's table. The members' order A, B, C is also their order in the group, which
// decides ties when the nearest one is sought.
constexpr uint64_t kVfntFan = 1, kVfntA = 2, kVfntB = 3, kVfntC = 4;
constexpr uint8_t kVfntGroup = 3;
// 238 is the value a draw request carries and the record that the effect dispatch is asked for;
// 237 is the fan's index in unit_routines(). They differ by one, so they are easy to swap by
// mistake.
constexpr uint16_t kVfntDrawRecord = 238, kVfntRow = 237;
constexpr uint16_t kVfntMemberClass = 1444;

// A ready scene for one fan that has not yet run its set-up. The fan has scale 1 on a template of
// scale 2, and the hero stands on it, with A, B and C 30, 20 and 40 away along x, so B is the
// nearest unless a test moves something. All members start unflagged, so the fan stays on until a
// test flags them.
struct VfntRig : test::UnitArena {
    VfntRig() : UnitArena(6) {
        game().current_level = 18;
        MobySpawnTemplate fan;
        fan.scale = vfnt_h::w(2.0f);
        fan.kept_in_grid = 1;
        // Tests that want a fan without a template erase this entry again; the size factor and the
        // return to the grid both depend on it.
        level.level.classes->templates[kVuduzaFanClass] = fan;
        MobyRecord& f = moby(kVfntFan);
        f.class_id = kVuduzaFanClass;
        f.state = vfnt_s::kSetup;
        f.kept_in_grid = 1;
        f.always_active = 1;
        f.scale = vfnt_h::w(1.0f);
        place(kVfntFan, 100, 100, 8);
        // template_byte is the flag that the fan's group test looks at: 0 here means not flagged,
        // and flag_all(1) completes the group.
        for (uint64_t s : {kVfntA, kVfntB, kVfntC}) {
            moby(s).class_id = kVfntMemberClass;
            moby(s).state = 1;
            moby(s).template_byte = 0;
        }
        place(kVfntA, 130, 100, 8);
        place(kVfntB, 120, 100, 8);
        place(kVfntC, 140, 100, 8);
        group(kVfntGroup, {kVfntA, kVfntB, kVfntC});
        // The block has to be laid out before the group is written, since assign zeroes every byte
        // and would turn the group number back into 0.
        f.pvars.assign(vfnt_p::kBlock, 0);
        set_group(kVfntGroup);
        hero_at(100, 100, 8);
    }
    // The field is a 32-bit word, so a negative number goes in as its two's complement, -1 as
    // 0xFFFFFFFF. Nothing is cut to a byte here, which lets tests store numbers outside the byte
    // range.
    void set_group(int32_t g) { pvar_write_u32(ctx.table, kVfntFan, vfnt_p::kGroup, static_cast<uint32_t>(g)); }
    void flag_all(uint8_t v) {
        for (uint64_t s : {kVfntA, kVfntB, kVfntC}) moby(s).template_byte = v;
    }
    // One frame of the fan alone. The deferred calls are emptied first, so draw_calls() counts the
    // requests of the latest tick only, while moby_events is not emptied here and events() counts
    // over the whole test.
    void tick() {
        ++ctx.frame;
        game().deferred.calls.clear();
        vuduza_fan_update(ctx, kVfntFan);
    }
    MobyRecord& f() { return moby(kVfntFan); }
    float word(uint64_t at) { return vfnt_h::pvar_f32(ctx.table, kVfntFan, at); }
    void set_word(uint64_t at, float v) { vfnt_h::set_pvar_f32(ctx.table, kVfntFan, at, v); }
    size_t draw_calls() {
        size_t n = 0;
        for (const DeferredCall& c : game().deferred.calls)
            n += c.kind == deferred_kind::kBatches && c.value == kVfntDrawRecord && c.argument == kVfntFan ? 1 : 0;
        return n;
    }
    // Counts the events of one slot with sound 0 and the given kind. Kind 4 is the fan's hum and
    // kind 0 its switch-off sound.
    size_t events(uint64_t slot, uint32_t kind) {
        size_t n = 0;
        for (const MobyEvent& e : game().moby_events) n += e.slot == slot && e.sound == 0 && e.kind == kind ? 1 : 0;
        return n;
    }
};

TEST(VuduzaFan, SetsUpOnceThenDrawsSpinsAndHums) {
    VfntRig r;
    // The block is cut to 4 bytes, too short for the fan's fields, so the size check after the
    // tick proves that set-up itself lays out the full block.
    r.f().pvars.assign(4, 0);  // group 0: not in use
    r.tick();
    EXPECT_EQ(r.f().state, vfnt_s::kOn);
    EXPECT_EQ(r.f().activation_distance, 255);
    EXPECT_EQ(r.f().pvars.size(), vfnt_p::kBlock);
    EXPECT_EQ(r.draw_calls(), 0u);
    EXPECT_EQ(r.word(vfnt_p::kBlade), 0.0f) << "no turn in the set-up tick";
    r.tick();
    EXPECT_EQ(r.draw_calls(), 1u);
    EXPECT_EQ(r.word(vfnt_p::kSize), 0.5f) << "scale 1 on a template of scale 2";
    // One tick turns the blades by half a degree, pi / 360, so a full round takes 720 ticks. The
    // colour moves by 1/60 a tick.
    EXPECT_EQ(r.word(vfnt_p::kBlade), 0.00872664712f);
    EXPECT_EQ(r.word(vfnt_p::kColour), 0.0166666675f);
    // The four hub squares turn at their own rates, about -0.5, -0.267, 0.533 and 0.25 degrees a
    // tick, the first two against the blades. All angles start at 0, so after one turning tick
    // each holds exactly its step.
    const float hubs[] = {-0.00872664712f, -0.00465421146f, 0.00930842292f, 0.00436332356f};
    for (uint64_t j = 0; j < 4; ++j) EXPECT_EQ(r.word(vfnt_p::kHub + 4 * j), hubs[j]) << j;
    r.tick();
    EXPECT_EQ(r.events(kVfntFan, 4), 1u) << "one hum, still playing";
    EXPECT_EQ(vfnt_h::pvar_i32(r.ctx.table, kVfntFan, vfnt_p::kVoice), 0);
}

// The angle that the step takes exactly onto `target`.
float vfnt_onto(float target, float step) {
    // The subtraction rounds, so adding the step back may miss the target by a last bit. The wrap
    // case at -pi needs the sum to be exact, hence the search among neighbouring floats, 64 tries
    // at most.
    float a = target - step;
    for (int k = 0; k < 64 && a + step != target; ++k) a = std::nextafter(a, a + step < target ? 1.0f : -1.0f);
    return a;
}

// Each angle is wrapped once after its step: pi or more (or NaN) loses pi
// twice, below -pi gains it twice.
TEST(VuduzaFan, AnglesWrapOnceIntoTheCircle) {
    // The expected angles repeat the update's own float operations, taking pi off twice and not 2
    // pi once, because they are compared exactly. For example 3.14 plus the step is about 3.1487,
    // which is past pi and comes out near -3.1345. From 10 a single wrap leaves about 3.7255,
    // still outside the circle.
    const float pi = 3.1415927f, nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float start;  // the blade angle before the tick
        float after;
    };
    const float step = 0.00872664712f;
    const Case cases[] = {
        {"inside", 1.0f, 1.0f + step},
        {"reaching pi", pi - step, ((pi - step + step) - pi) - pi},
        {"past pi", 3.14f, ((3.14f + step) - pi) - pi},
        {"below -pi", -3.16f, ((-3.16f + step) + pi) + pi},
        {"far past pi: once only", 10.0f, ((10.0f + step) - pi) - pi},
        {"NaN stays NaN", nan, nan},
        {"landing on -pi stays", vfnt_onto(-pi, step), -pi},
    };
    for (const Case& c : cases) {
        VfntRig r;
        r.set_group(-1);
        // The first tick only sets the fan up and turns nothing, so the start angle is written
        // after it and meets exactly one step in the next tick.
        r.tick();
        r.set_word(vfnt_p::kBlade, c.start);
        r.tick();
        // NaN is unequal to itself, so EXPECT_EQ would fail even on the right result.
        if (std::isnan(c.after)) {
            EXPECT_TRUE(std::isnan(r.word(vfnt_p::kBlade))) << c.what;
        } else {
            EXPECT_EQ(r.word(vfnt_p::kBlade), c.after) << c.what;
        }
    }
    // A long run: every angle stays in [-pi, pi), the blade comes round in
    // 720 ticks and the colour pulse in 60.
    VfntRig r;
    // Group -1 can't be used, so the fan never switches off and spins in each of the 1500 ticks.
    r.set_group(-1);
    r.tick();
    for (int k = 1; k <= 1500; ++k) {
        r.tick();
        for (uint64_t at : {vfnt_p::kBlade, vfnt_p::kHub, vfnt_p::kHub + 4, vfnt_p::kHub + 8, vfnt_p::kHub + 12}) {
            ASSERT_GE(r.word(at), -pi) << k;
            ASSERT_LT(r.word(at), pi) << k;
        }
        // The colour's range is open at 0 and closed at 1, the other way round from the angles,
        // which may be -pi but never pi.
        ASSERT_GT(r.word(vfnt_p::kColour), 0.0f) << k;
        ASSERT_LE(r.word(vfnt_p::kColour), 1.0f) << k;
        if (k == 720) {
            EXPECT_NEAR(r.word(vfnt_p::kBlade), 0.0f, 1e-3f);
        }
        // Sixty steps of 1/60 add up to 1 only within rounding. The sum may stop just under 1 or
        // pass it and wrap to just above 0, so the distance to the nearer end is checked.
        if (k == 60) {
            const float c = r.word(vfnt_p::kColour);
            EXPECT_LT(std::min(c, 1.0f - c), 1e-4f) << "round to the start, on either side of the wrap";
        }
    }
}

TEST(VuduzaFan, IsRequestedOnlyWhileVisibleAndTakesItsSizeThen) {
    struct Case {
        const char* what;
        uint8_t visible;
        bool with_template;
        float scale;
        size_t draws;
        float size;  // the size factor after the tick
    };
    const Case cases[] = {
        {"visible", 1, true, 3.0f, 1, 1.5f},
        {"not visible: the size is kept", 0, true, 3.0f, 0, 0.25f},
        {"visible, no template", 1, false, 3.0f, 1, 1.0f},
    };
    for (const Case& c : cases) {
        VfntRig r;
        r.set_group(-1);
        if (!c.with_template) r.level.level.classes->templates.erase(kVuduzaFanClass);
        r.tick();
        // 0.25 is a size that none of the cases would work out, since 3 / 2 gives 1.5 and a
        // missing template gives 1. Finding it after the tick shows that the size was left alone.
        r.set_word(vfnt_p::kSize, 0.25f);
        // The update takes always_active as the sign that the fan is visible. It governs the draw
        // request and the size, but not the spin, the hum or the group test.
        r.f().always_active = c.visible;
        r.f().scale = vfnt_h::w(c.scale);
        r.tick();
        EXPECT_EQ(r.draw_calls(), c.draws) << c.what;
        EXPECT_EQ(r.word(vfnt_p::kSize), c.size) << c.what;
        EXPECT_EQ(r.events(kVfntFan, 4), 1u) << c.what << ": hums either way";
        EXPECT_EQ(r.word(vfnt_p::kBlade), 0.00872664712f) << c.what << ": spins either way";
    }
    VfntRig r;
    r.tick();
    r.f().always_active = 0;
    r.flag_all(1);
    r.tick();
    EXPECT_EQ(r.f().state, vfnt_s::kOff) << "an unseen fan still tests its group";
}

// Each case runs three ticks: set-up, the tick that tests the group, and one more to show that the
// result holds. The numbers 259 and -253 both have 3 as their low byte, so a fan that cut the
// number to a byte first would find the flagged group 3 and switch off; staying on shows that the
// whole number is range-checked.
TEST(VuduzaFan, SwitchesOffOnlyWhenItsUsableGroupIsCompletelyFlagged) {
    struct Case {
        const char* what;
        int32_t group;
        bool flag_all;
        bool unflag_one;
        bool empty;
        uint8_t state;
    };
    const Case cases[] = {
        {"all flagged", kVfntGroup, true, false, false, vfnt_s::kOff},
        {"one not flagged", kVfntGroup, true, true, false, vfnt_s::kOn},
        {"none flagged", kVfntGroup, false, false, false, vfnt_s::kOn},
        {"an empty group in use", kVfntGroup, false, false, true, vfnt_s::kOff},
        {"no group", -1, true, false, false, vfnt_s::kOn},
        {"past a signed byte", kVfntGroup + 256, true, false, false, vfnt_s::kOn},
        {"below a signed byte", -253, true, false, false, vfnt_s::kOn},
        {"past the table", 60, true, false, false, vfnt_s::kOn},
        {"not in use", 1, true, false, false, vfnt_s::kOn},
    };
    for (const Case& c : cases) {
        VfntRig r;
        r.set_group(c.group);
        // An empty list still counts as a group in use. With no member left unflagged it is
        // complete at once, so the fan switches off without any flag being set.
        if (c.empty) r.game().groups.groups[kVfntGroup] = std::vector<uint16_t>{};
        r.tick();
        if (c.flag_all) r.flag_all(1);
        if (c.unflag_one) r.moby(kVfntB).template_byte = 0;
        r.tick();
        EXPECT_EQ(r.f().state, c.state) << c.what;
        const bool off = c.state == vfnt_s::kOff;
        EXPECT_EQ(r.f().kept_in_grid, off ? 0 : 1) << c.what;
        EXPECT_EQ(r.draw_calls(), 1u) << c.what << ": drawn in the switch-off tick";
        r.tick();
        EXPECT_EQ(r.f().state, c.state) << c.what << ": stays";
        EXPECT_EQ(r.draw_calls(), off ? 0u : 1u) << c.what;
    }
}

// The sound plays at the member nearest the hero (the first of equals),
// never at one of class 1443 or one 50000 or more away.
TEST(VuduzaFan, SwitchOffSoundPlaysAtTheNearestMember) {
    // Distances run along x from the hero at 100. C at 85 is 15 away and beats B at 20, while 110
    // and 90 are both 10 away and the earlier member wins. The limit is exclusive: 50100 is
    // exactly 50000 away and stays silent, but 50099 is 49999 away and sounds.
    struct Case {
        const char* what;
        std::array<float, 3> x;  // members A, B, C along y = 100 (the hero at x 100)
        std::array<uint16_t, 3> classes;
        std::optional<uint64_t> at;
    };
    const uint16_t q = kVuduzaFanQuietClass, o = kVfntMemberClass;
    const Case cases[] = {
        {"B nearest", {130, 120, 140}, {o, o, o}, kVfntB},
        {"B quiet: A", {130, 120, 140}, {o, q, o}, kVfntA},
        {"behind the hero counts the same", {130, 120, 85}, {o, o, o}, kVfntC},
        {"equal: the first", {110, 90, 140}, {o, o, o}, kVfntA},
        {"all quiet", {130, 120, 140}, {q, q, q}, std::nullopt},
        {"all 50000 away", {50100, 50200, 50300}, {o, o, o}, std::nullopt},
        {"one just inside", {50100, 50099, 50300}, {o, o, o}, kVfntB},
    };
    for (const Case& c : cases) {
        VfntRig r;
        const uint64_t slots[] = {kVfntA, kVfntB, kVfntC};
        for (size_t i = 0; i < 3; ++i) {
            r.place(slots[i], c.x[i], 100, 8);
            r.moby(slots[i]).class_id = c.classes[i];
        }
        r.tick();
        r.flag_all(1);
        // Only events added by the switch-off tick are looked at, so the position is taken after
        // set-up and just before that tick.
        const size_t before = r.game().moby_events.size();
        r.tick();
        ASSERT_EQ(r.f().state, vfnt_s::kOff) << c.what;
        size_t sounds = 0;
        for (size_t i = before; i < r.game().moby_events.size(); ++i) {
            const MobyEvent& e = r.game().moby_events[i];
            // The hum can be among these events too; it has kind 4 and is passed over, leaving the
            // switch-off sound.
            if (e.kind != 0) continue;
            ++sounds;
            EXPECT_EQ(std::optional<uint64_t>(e.slot), c.at) << c.what;
        }
        EXPECT_EQ(sounds, c.at ? 1u : 0u) << c.what;
    }
}

// Each case first brings the fan to off with a complete group, then changes one thing and ticks
// once. The tick that turns it back on changes only the state and the grid byte: spin, draw
// request and sound stay as they were even in the cases that end on.
TEST(VuduzaFan, TurnsOnAgainOnceItsGroupIsNoLongerCompleteOrUsable) {
    struct Case {
        const char* what;
        bool unflag;
        int32_t group_after;
        bool with_template;
        uint8_t state;
        uint8_t grid;
    };
    const Case cases[] = {
        {"still complete", false, kVfntGroup, true, vfnt_s::kOff, 0},
        {"a member unflagged", true, kVfntGroup, true, vfnt_s::kOn, 1},
        {"the group dropped", false, -1, true, vfnt_s::kOn, 1},
        {"back on without a template: out of the grid", true, kVfntGroup, false, vfnt_s::kOn, 0},
    };
    for (const Case& c : cases) {
        VfntRig r;
        r.tick();
        r.flag_all(1);
        r.tick();
        ASSERT_EQ(r.f().state, vfnt_s::kOff) << c.what;
        const float blade = r.word(vfnt_p::kBlade);
        const size_t events = r.game().moby_events.size();
        if (c.unflag) r.moby(kVfntC).template_byte = 0;
        r.set_group(c.group_after);
        // The template goes only after the fan is off, so set-up still had it. The grid byte on
        // the way back comes from the template, and without one it stays 0.
        if (!c.with_template) r.level.level.classes->templates.erase(kVuduzaFanClass);
        r.tick();
        EXPECT_EQ(r.f().state, c.state) << c.what;
        EXPECT_EQ(r.f().kept_in_grid, c.grid) << c.what;
        EXPECT_EQ(r.word(vfnt_p::kBlade), blade) << c.what << ": no spin while off";
        EXPECT_EQ(r.game().moby_events.size(), events) << c.what << ": the hum is left alone";
        EXPECT_EQ(r.draw_calls(), 0u) << c.what;
    }
}

TEST(VuduzaFan, TheRegistryRowRunsTheUpdate) {
    VfntRig r;
    unit_routines()[kVfntRow](r.ctx, kVfntFan);
    EXPECT_EQ(r.f().state, vfnt_s::kOn);
}

// ---- The drawing ---------------------------------------------------------------------

constexpr uint32_t vfnt_rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// The colour runs from cold at phase 0 to hot at 0.5 and back to cold at 1, so 0.25 and 0.75 give
// the same middle colour, each channel halfway, such as red (16 + 48) / 2 = 32. A phase outside
// the cycle is moved by whole steps of 1. At 1e30 neighbouring floats lie far more than 1 apart,
// so such steps change nothing and the phase ends at the limit.
TEST(VuduzaFanHook, BladeColoursFollowThePhaseBroughtIntoTheCycle) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const uint32_t cold = vfnt_rgba(16, 128, 224, 96), mid = vfnt_rgba(32, 72, 176, 64);
    const uint32_t hot = vfnt_rgba(48, 16, 128, 32);
    struct Case {
        const char* what;
        float phase;
        uint32_t first;  // the first blade's near colour
    };
    const Case cases[] = {
        {"0", 0.0f, cold},       {"a quarter", 0.25f, mid},
        {"a half", 0.5f, hot},   {"three quarters", 0.75f, mid},
        {"1", 1.0f, cold},       {"1.25 is a quarter", 1.25f, mid},
        {"-0.75 is a quarter", -0.75f, mid},
        {"3 ends at 1", 3.0f, cold},
        {"too large to step ends at 1", 1e30f, cold},
        {"too far below ends at 0", -1e30f, cold},
        {"infinite counts as 0", inf, cold},
        {"NaN gives nothing", nan, 0},
    };
    for (const Case& c : cases) {
        VfntRig r;
        // The hook reads the pvars straight from the table, so the phase and size can be set by
        // hand and no update has to run first.
        r.set_word(vfnt_p::kColour, c.phase);
        r.set_word(vfnt_p::kSize, 1.0f);
        const FxBatches b = vuduza_fan_fx_hook(r.ctx.table, kVfntFan);
        ASSERT_EQ(b.size(), 2u) << c.what;
        ASSERT_EQ(b[0].prims.size(), 30u) << c.what;
        const FxPrim& blade = b[0].prims[0];
        EXPECT_EQ(blade.colours[0], c.first) << c.what;
        EXPECT_EQ(blade.colours[1], c.first) << c.what;
        EXPECT_EQ(blade.colours[2], hot) << c.what << ": the outer edge";
        EXPECT_EQ(blade.colours[3], hot) << c.what;
    }
    // Each blade a tenth of a cycle on: from 0.5 the sixth blade is at 1.0.
    VfntRig r;
    r.set_word(vfnt_p::kColour, 0.25f);
    const FxBatches b = vuduza_fan_fx_hook(r.ctx.table, kVfntFan);
    ASSERT_EQ(b.size(), 2u);
    // 0.75 after five steps of a tenth: within a unit of the mid colour.
    for (uint32_t shift : {0u, 8u, 16u, 24u}) {
        const int got = static_cast<int>((b[0].prims[5].colours[0] >> shift) & 0xFF);
        const int want = static_cast<int>((mid >> shift) & 0xFF);
        EXPECT_LE(std::abs(got - want), 1) << shift;
    }
    // Blade 2 is at 0.25 + 0.2 = 0.45, nine tenths of the way to hot. Red is 16 + 0.9 * 32 = 44.8
    // and alpha 96 - 0.9 * 64 = 38.4, so 44 and 38 show that fractions are cut off, not rounded.
    const uint32_t near_hot = b[0].prims[2].colours[0];  // 0.45: w 0.9
    EXPECT_EQ(near_hot & 0xFF, 44u);
    EXPECT_EQ(near_hot >> 24, 38u);
}

TEST(VuduzaFanHook, BladesRingTheHubAndTheHubSquaresTurn) {
    VfntRig r;
    r.set_word(vfnt_p::kSize, 0.5f);
    const FxBatches b = vuduza_fan_fx_hook(r.ctx.table, kVfntFan);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].texture, 16u);
    EXPECT_EQ(b[1].texture, 20u);
    for (const FxPrimBatch& batch : b) {
        EXPECT_EQ(batch.flag_a, 0);
        EXPECT_EQ(batch.flag_b, 0);
    }
    // Blade 0 unturned: from y -2 to +2, z 0.2 to 0.45 above the centre.
    const std::array<std::array<float, 3>, 4> first{
        {{100, 98, 8 + 0.45f}, {100, 98, 8 + 0.2f}, {100, 102, 8 + 0.45f}, {100, 102, 8 + 0.2f}}};
    // Exact equality works here because blade 0 has no turn and no sine or cosine rounding reaches
    // its corners. The order is outer then inner on the -y side, then the same on the +y side, and
    // the colours and uv follow it.
    EXPECT_EQ(b[0].prims[0].corners, first);
    const std::array<std::array<float, 2>, 4> blade_uv{{{0.5f, 0.5f}, {0.5f, 1.0f}, {0.5f, 0.5f}, {0.5f, 1.0f}}};
    // Every blade turned about x by 12 degrees more than the one before.
    for (size_t k = 0; k < 30; ++k) {
        const FxPrim& q = b[0].prims[k];
        EXPECT_EQ(q.uv, blade_uv) << k;
        // 0.20943952 is 2 pi / 30, so the thirty blades close the ring. Blade 15 is half round,
        // with cosine -1 and sine 0, which puts this corner near y 102 and z 7.55, across the
        // centre from blade 0.
        const float a = 0.20943952f * static_cast<float>(k);
        const float c = std::cos(a), s = std::sin(a);
        // The outer near corner: -2 along the turned side, 0.45 along the turned up.
        EXPECT_NEAR(q.corners[0][0], 100.0f, 1e-4f) << k;
        EXPECT_NEAR(q.corners[0][1], 100.0f - 2.0f * c - 0.45f * s, 2e-4f) << k;
        EXPECT_NEAR(q.corners[0][2], 8.0f - 2.0f * s + 0.45f * c, 2e-4f) << k;
    }
    // The hub: a 2 x 2 square, unscaled, in the hub's colour.
    const std::array<std::array<float, 3>, 4> hub{{{100, 99, 9}, {100, 99, 7}, {100, 101, 9}, {100, 101, 7}}};
    const std::array<std::array<float, 2>, 4> hub_uv{{{1, 0}, {1, 1}, {0, 0}, {0, 1}}};
    ASSERT_EQ(b[1].prims.size(), 4u);
    for (const FxPrim& q : b[1].prims) {
        EXPECT_EQ(q.corners, hub);
        EXPECT_EQ(q.uv, hub_uv);
        for (uint32_t v : q.colours) EXPECT_EQ(v, vfnt_rgba(0x10, 0x40, 0xe0, 0x60));
    }
    // A hub square turned a quarter round about x: its side along +z, its
    // up along -y.
    r.set_word(vfnt_p::kHub + 8, 1.5707964f);
    const FxBatches t = vuduza_fan_fx_hook(r.ctx.table, kVfntFan);
    EXPECT_NEAR(t[1].prims[2].corners[0][1], 99.0f, 1e-4f);
    EXPECT_NEAR(t[1].prims[2].corners[0][2], 7.0f, 1e-4f);
    EXPECT_NEAR(t[1].prims[2].corners[1][1], 101.0f, 1e-4f);
    EXPECT_EQ(t[1].prims[0].corners, hub) << "the others unturned";
    // The fan's heading turns the whole disc: heading a quarter round puts
    // the blades' side axis along -x.
    r.f().rotation.z = vfnt_h::w(1.5707964f);
    const FxBatches h = vuduza_fan_fx_hook(r.ctx.table, kVfntFan);
    EXPECT_NEAR(h[0].prims[0].corners[0][0], 102.0f, 1e-4f);
    EXPECT_NEAR(h[0].prims[0].corners[0][1], 100.0f, 1e-4f);
}

TEST(VuduzaFanHook, GivesNothingForASlotPastTheTableOrAShortBlock) {
    VfntRig r;
    // The hook needs 44 bytes of block. One byte less gives no batches, while 44 zero bytes are
    // enough for both the blades and the hub.
    r.f().pvars.assign(43, 0);
    EXPECT_TRUE(vuduza_fan_fx_hook(r.ctx.table, kVfntFan).empty());
    // size() is the first slot past the table, the smallest index that must be refused.
    EXPECT_TRUE(vuduza_fan_fx_hook(r.ctx.table, r.ctx.table.size()).empty());
    r.f().pvars.assign(44, 0);
    EXPECT_EQ(vuduza_fan_fx_hook(r.ctx.table, kVfntFan).size(), 2u);
    LevelUnitHooks hooks;
    // Goes through the dispatch by draw record, not to the hook directly, which shows that record
    // 238 is wired to the fan with default level hooks.
    EXPECT_EQ(unit_fx_hooks_b_with(hooks, r.ctx.table, r.game(), kVfntDrawRecord, kVfntFan).size(), 2u);
}

// ---- Headless ----------------------------------------------------------------------

// Three grouped fans beside the tested one: their template bytes are set one
// by one and cleared again, the hero walks past, and the fan is hidden now
// and then.
struct VfntRun {
    VfntRig r;
    FxBatches drawn;
    VfntRun() {
        // B gets the quiet class, so in this run the switch-off sound has to come from A or C
        // although B is never the farthest of the three.
        for (uint64_t s : {kVfntA, kVfntB, kVfntC}) r.moby(s).class_id = kVuduzaFanClass;
        r.moby(kVfntB).class_id = kVuduzaFanQuietClass;
    }
    void tick(uint64_t t) {
        const float x = 100.0f + 30.0f * std::sin(0.013f * static_cast<float>(t));
        r.hero_at(x, 100, 8);
        const uint64_t phase = t % 300;
        // A is set for phases 100 to 249, B for 120 to 259 and C for 150 to 239. All three overlap
        // only from 150 to 239, so the fan switches off at 150 and on again at 240, with B's and
        // A's flags still set.
        r.moby(kVfntA).template_byte = phase >= 100 && phase < 250 ? 1 : 0;
        r.moby(kVfntB).template_byte = phase >= 120 && phase < 260 ? 1 : 0;
        r.moby(kVfntC).template_byte = phase >= 150 && phase < 240 ? 1 : 0;
        // The fan is hidden for the last 17 of every 97 ticks. 97 and 300 share no factor, so the
        // hidden spells fall at a different place in each switching cycle.
        r.f().always_active = t % 97 < 80 ? 1 : 0;
        r.ctx.frame = t + 1;
        // Cleared before the update, so the loop below draws only what this tick asked for. The
        // hook runs after the update and sees the angles and size just written.
        r.game().deferred.calls.clear();
        unit_routines()[kVfntRow](r.ctx, kVfntFan);
        drawn.clear();
        for (const DeferredCall& c : r.game().deferred.calls) {
            FxBatches b = vuduza_fan_fx_hook(r.ctx.table, c.argument);
            drawn.insert(drawn.end(), b.begin(), b.end());
        }
    }
};

// The digest covers the fan's state and raw pvars, its requests, what was drawn, the sounds and
// the random seed. The seed makes an extra or missing random draw show up even when nothing else
// changes. Adding, dropping or reordering a field here changes the pinned values.
void vfnt_digest(Digest& d, const std::unique_ptr<VfntRun>& run) {
    const MobyRecord& m = run->r.ctx.table[kVfntFan];
    d.add(m.state, m.kept_in_grid, m.activation_distance, m.pvars);
    for (const DeferredCall& c : run->r.game().deferred.calls) d.add(c.kind, c.value, c.argument);
    d.add(run->drawn);
    for (const MobyEvent& e : run->r.game().moby_events) d.add(e.slot, e.frame, e.sound, e.kind);
    d.add(run->r.ctx.seed);
}

// The name and the 900 ticks match those used by the test below, so a change to the run's length
// needs new values as well.
const test::GoldenDigests kVfntGoldens[] = {
    {"VuduzaFan", 900, 0x7a02b364b6127888,
     {0x64d11426b42ca6e9, 0x229e7bc144ef27f9, 0x947472f76868febd, 0x2b5801183d0141be, 0x94bbcb5dd5452ac3,
      0x8d4fea5e53a0e25b, 0x90828882e4315cf0, 0x659c4ff0d9c18230, 0xf4c204d9e5b0244d, 0xf28bbf49dd18c20d,
      0x995e92e917885dc0, 0x1fa1e257d4a61cfe, 0x53341d0ed63d5191, 0x4e85208551f8738c, 0x7e491145f9720cc8,
      0x5cc2c3a62009a275}},
};

// Both runs build a fresh scene, so equal digests show that nothing carries over from one run to
// the next. The fan is off and not spinning for about 270 of the 900 ticks, where repeated digests
// are natural; more than 600 distinct ones still rule out a run in which nothing moved.
TEST(VuduzaFanHeadless, GroupSwitchingRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VfntRun>(); };
    const auto tick = [](std::unique_ptr<VfntRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vfnt_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vfnt_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kVfntGoldens, "VuduzaFan", digests));
    EXPECT_GT(test::distinct_digests(digests), 600u);
}

}  // namespace
}  // namespace qz::game
