// The level-18 force field: its set-up, the bands it requests only while
// on, the intensity against the distance to the view, the links that switch
// it off (class 615 at state 3 and above, despawned ones too) and those that
// never do, the field level's fall once off, the hum (with and without a
// sound provider) and its stop, a full request queue, the effect hook's
// guards, colours and corners, and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/zideva2/force_field.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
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

namespace vfft_p = vuduza_force_field_pvar;
namespace vfft_s = vuduza_force_field_state;
namespace vfft_h = creature_host;

// The field sits in slot 1 and the object that can switch it off in slot 2; the tests raise the
// state of slot 2 to bring the field down.
constexpr uint64_t kVfftField = 1, kVfftLink = 2;
// 231 indexes unit_routines for the update, while 232 is the value carried by the update's
// deferred request and the record the effect hook is looked up by. The two are not
// interchangeable.
constexpr uint16_t kVfftBandsRecord = 232, kVfftRow = 231;

// Builds a field that has not been set up yet, so a test has to tick once before it can write
// level, phase, intensity or voice. The view's y and z stay as the rig leaves them in the
// intensity cases, which change x alone.
struct VfftRig : test::UnitArena {
    VfftRig() : UnitArena(4) {
        game().current_level = 18;
        MobyRecord& f = moby(kVfftField);
        f.class_id = kVuduzaForceFieldClass;
        f.state = vfft_s::kSetup;
        // Starts at 1 so that the drop to 0 at the switch-off can be seen.
        f.kept_in_grid = 1;
        // Four bytes hold the link alone; the set-up tick grows the block to kBlock. The
        // assignment has to come before set_link, since it would wipe the link back to 0.
        f.pvars.assign(4, 0);
        set_link(static_cast<int32_t>(kVfftLink));
        place(kVfftField, 100, 100, 8);
        // Its axes: forward +x, side +y, up +z.
        for (size_t i = 0; i < 16; ++i) f.matrix[i] = vfft_h::w(i % 5 == 0 ? 1.0f : 0.0f);
        MobyRecord& l = moby(kVfftLink);
        l.class_id = kVuduzaForceFieldLinkClass;
        // Any state below 3 leaves the field on, so it runs until a test raises this.
        l.state = 1;
        hero_at(110, 100, 8);
    }
    // The link is signed because -1 stands for no link; the cast stores the same 32 bits.
    void set_link(int32_t link) { pvar_write_u32(ctx.table, kVfftField, vfft_p::kLink, static_cast<uint32_t>(link)); }
    // Clearing the deferred calls first makes band_calls count this tick alone. The moby events
    // are not cleared, so hums adds up over the whole life of the rig.
    void tick() {
        ++ctx.frame;
        game().deferred.calls.clear();
        vuduza_force_field_update(ctx, kVfftField);
    }
    MobyRecord& f() { return moby(kVfftField); }
    float word(uint64_t at) { return vfft_h::pvar_f32(ctx.table, kVfftField, at); }
    int32_t voice() { return vfft_h::pvar_i32(ctx.table, kVfftField, vfft_p::kVoice); }
    // Matches the kind, the record and the slot together, so a request of another kind or for
    // another object is not taken for the field's bands.
    size_t band_calls() {
        size_t n = 0;
        for (const DeferredCall& c : game().deferred.calls)
            n += c.kind == deferred_kind::kBatches && c.value == kVfftBandsRecord && c.argument == kVfftField ? 1 : 0;
        return n;
    }
    size_t hums() {
        size_t n = 0;
        for (const MobyEvent& e : game().moby_events) n += e.slot == kVfftField && e.sound == 0 && e.kind == 4 ? 1 : 0;
        return n;
    }
};

TEST(VuduzaForceField, SetsUpOnceThenRequestsItsBandsAndHumsEveryTickItIsOn) {
    VfftRig r;
    r.tick();
    EXPECT_EQ(r.f().state, vfft_s::kOn);
    EXPECT_EQ(r.f().pvars.size(), vfft_p::kBlock);
    EXPECT_EQ(r.word(vfft_p::kLevel), 1.0f);
    EXPECT_EQ(r.band_calls(), 0u) << "the set-up tick draws nothing";
    EXPECT_EQ(r.hums(), 0u);
    for (int k = 1; k <= 3; ++k) {
        r.tick();
        EXPECT_EQ(r.band_calls(), 1u) << k;
        EXPECT_EQ(r.game().deferred.calls.size(), 1u) << k;
    }
    EXPECT_EQ(r.hums(), 1u) << "the hum starts once and keeps playing";
    // Voice 0 is a real voice and also what a zeroed word reads as, so this line alone would not
    // show that a hum started; the event count above it does.
    EXPECT_EQ(r.voice(), 0);
    EXPECT_EQ(r.f().kept_in_grid, 1);
}

// A full cycle takes 30 ticks; the phase drops by one once it passes 1.
TEST(VuduzaForceField, PulsePhaseAdvancesAThirtiethAndWraps) {
    VfftRig r;
    r.tick();
    float model = 0.0f;
    // 75 steps of a thirtieth make 2.5 cycles, so the phase wraps twice and ends near 0.5, which
    // the last check bounds by 0.6.
    for (int k = 1; k <= 75; ++k) {
        r.tick();
        // The model repeats the additions one by one in float. Multiplying the step by k would
        // round differently and fail the exact comparison.
        model += 0.033333335f;
        if (model > 1.0f) model -= 1.0f;
        ASSERT_EQ(r.word(vfft_p::kPhase), model) << k;
    }
    EXPECT_LT(r.word(vfft_p::kPhase), 0.6f);
}

TEST(VuduzaForceField, IntensityIsTheFieldLevelFadedOutFrom44To48Units) {
    // The distance sets a limit of (48 - d) / 4, held between 0 and 1, and the intensity is the
    // smaller of that and the level, not their product. At 46 units the limit is 0.5: level 1
    // gives 0.5, while level 0.25 stays 0.25 where a product would give 0.125.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float view_x;  // the view on the line y = 100, z = 8
        float level;
        float intensity;
    };
    const Case cases[] = {
        {"near", 110, 1.0f, 1.0f},
        {"44 away: full", 144, 1.0f, 1.0f},
        {"46 away: half", 146, 1.0f, 0.5f},
        {"47 away behind it", 53, 1.0f, 0.25f},
        {"48 away: none", 148, 1.0f, 0.0f},
        {"far", 400, 1.0f, 0.0f},
        {"a low level below the limit", 146, 0.25f, 0.25f},
        {"a low level near", 110, 0.4f, 0.4f},
        {"an infinite view lane counts as far", inf, 1.0f, 0.0f},
        {"a NaN view lane counts as far", nan, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        VfftRig r;
        r.tick();
        // Written after the set-up tick, which puts the level at 1. Later ticks in the on state
        // leave it as it is, so the low values last until the intensity is worked out.
        vfft_h::set_pvar_f32(r.ctx.table, kVfftField, vfft_p::kLevel, c.level);
        r.ctx.view_position.x = vfft_h::w(c.view_x);
        r.tick();
        EXPECT_EQ(r.word(vfft_p::kIntensity), c.intensity) << c.what;
        EXPECT_EQ(r.band_calls(), 1u) << c.what << ": requested whatever the distance";
    }
}

TEST(VuduzaForceField, SwitchesOffOnceItsClass615LinkReachesState3) {
    struct Case {
        const char* what;
        int32_t link;
        uint16_t link_class;
        uint8_t link_state;
        bool off;
    };
    // The states from 128 up pin an unsigned comparison: read as a signed byte, 128 would be -128
    // and count as below 3. In the cases with no link or an index past the table, slot 2 still
    // becomes a class 615 object in state 3, which shows that the field looks only where its link
    // points.
    const Case cases[] = {
        {"link in state 2", static_cast<int32_t>(kVfftLink), kVuduzaForceFieldLinkClass, 2, false},
        {"link in state 3", static_cast<int32_t>(kVfftLink), kVuduzaForceFieldLinkClass, 3, true},
        {"link dormant (128)", static_cast<int32_t>(kVfftLink), kVuduzaForceFieldLinkClass, 128, true},
        {"link despawned (253)", static_cast<int32_t>(kVfftLink), kVuduzaForceFieldLinkClass, 253, true},
        {"link freed (254)", static_cast<int32_t>(kVfftLink), kVuduzaForceFieldLinkClass, 254, true},
        {"no link", -1, kVuduzaForceFieldLinkClass, 3, false},
        {"a link past the table", 4000, kVuduzaForceFieldLinkClass, 3, false},
        {"the first index past the table", -2, kVuduzaForceFieldLinkClass, 3, false},
        {"a link of another class", static_cast<int32_t>(kVfftLink), 616, 3, false},
    };
    for (const Case& c : cases) {
        VfftRig r;
        // The table's size is known only once the rig exists, so -2 in a case is swapped here for
        // the first index past the end.
        r.set_link(c.link == -2 ? static_cast<int32_t>(r.ctx.table.size()) : c.link);
        r.tick();
        // The second tick is the first one in the on state. It starts the hum, so the switch-off
        // has something to release.
        r.tick();
        ASSERT_EQ(r.voice(), 0) << c.what << ": humming";
        r.moby(kVfftLink).class_id = c.link_class;
        r.moby(kVfftLink).state = c.link_state;
        const size_t releases = r.run.sound.releases.size();
        // The link is looked at during an on tick that still requests the bands. That one tick
        // therefore changes the state, clears kept_in_grid, releases the voice and draws a last
        // time; the bands are gone from the tick after.
        r.tick();
        EXPECT_EQ(r.f().state, c.off ? vfft_s::kOff : vfft_s::kOn) << c.what;
        EXPECT_EQ(r.f().kept_in_grid, c.off ? 0 : 1) << c.what;
        EXPECT_EQ(r.band_calls(), 1u) << c.what << ": still drawn in the switch-off tick";
        EXPECT_EQ(r.run.sound.releases.size(), releases + (c.off ? 1 : 0)) << c.what;
        EXPECT_EQ(r.voice(), c.off ? -1 : 0) << c.what;
        r.tick();
        EXPECT_EQ(r.band_calls(), c.off ? 0u : 1u) << c.what;
    }
}

// Once off the level falls a thirtieth a tick (to 0 within a step), with no
// band and no hum; a level below zero rises to it the same way.
TEST(VuduzaForceField, FieldLevelFallsToZeroOnceOff) {
    struct Case {
        const char* what;
        float start;
        std::vector<float> levels;  // after each tick in state 2
    };
    // The expected levels are written as the same float subtractions the field makes, so they
    // match exactly. From -0.05 one step leads to about -0.0167, which is within a step of zero,
    // so the next tick lands on 0. A NaN level becomes 0 at once instead of staying NaN.
    const Case cases[] = {
        {"from full", 1.0f, {1.0f - 0.033333335f, (1.0f - 0.033333335f) - 0.033333335f}},
        {"within a step", 0.03f, {0.0f, 0.0f}},
        {"exactly a step", 0.033333335f, {0.0f}},
        {"below zero", -0.05f, {-0.05f + 0.033333335f, 0.0f}},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), {0.0f}},
    };
    for (const Case& c : cases) {
        VfftRig r;
        r.tick();
        r.moby(kVfftLink).state = 3;
        r.tick();
        ASSERT_EQ(r.f().state, vfft_s::kOff) << c.what;
        // Overwrites whatever the switch-off tick left, so each case falls from its own start
        // value.
        vfft_h::set_pvar_f32(r.ctx.table, kVfftField, vfft_p::kLevel, c.start);
        const size_t events = r.game().moby_events.size();
        // Intensity and phase are worked out only while the field is on. Both must keep their
        // values from the switch-off tick while the level falls.
        const float intensity = r.word(vfft_p::kIntensity), phase = r.word(vfft_p::kPhase);
        for (size_t k = 0; k < c.levels.size(); ++k) {
            r.tick();
            EXPECT_EQ(r.word(vfft_p::kLevel), c.levels[k]) << c.what << " " << k;
            EXPECT_EQ(r.band_calls(), 0u) << c.what;
        }
        EXPECT_EQ(r.game().moby_events.size(), events) << c.what;
        EXPECT_EQ(r.word(vfft_p::kIntensity), intensity) << c.what;
        EXPECT_EQ(r.word(vfft_p::kPhase), phase) << c.what;
    }
    VfftRig r;
    r.tick();
    r.moby(kVfftLink).state = 3;
    r.tick();
    // A fall from 1 in steps of 0.033333335 takes thirty ticks; the loop runs one more, which
    // would also take up a remainder left by rounding.
    for (int k = 0; k < 31; ++k) r.tick();
    EXPECT_EQ(r.word(vfft_p::kLevel), 0.0f) << "gone within 30 ticks";
}

TEST(VuduzaForceField, HumsWithOrWithoutASoundProvider) {
    struct Case {
        const char* what;
        bool provider;
        int32_t voice;        // the stored voice after the set-up
        size_t hums;          // events over three ticks on
        int32_t voice_after;  // the stored voice then
    };
    // With a provider the stored voice counts only if the provider confirms it, so 0, -1 and 77
    // all lead to one new hum on voice 0. Without one, a stored 0 is taken as playing and nothing
    // is asked for, while -1 never gets replaced and so brings an event on each of the three
    // ticks.
    const Case cases[] = {
        {"provider, a fresh block", true, 0, 1, 0},
        {"provider, no voice", true, -1, 1, 0},
        {"provider, a voice past the thirty", true, 77, 1, 0},
        {"no provider, a fresh block: voice 0 counts as playing", false, 0, 0, 0},
        {"no provider, no voice: asks every tick", false, -1, 3, -1},
    };
    for (const Case& c : cases) {
        VfftRig r;
        if (!c.provider) r.ctx.sound = nullptr;
        r.tick();
        // Has to follow the set-up tick, which turns the rig's 4-byte block into the full one.
        pvar_write_u32(r.ctx.table, kVfftField, vfft_p::kVoice, static_cast<uint32_t>(c.voice));
        for (int k = 0; k < 3; ++k) r.tick();
        EXPECT_EQ(r.hums(), c.hums) << c.what;
        EXPECT_EQ(r.voice(), c.voice_after) << c.what;
    }
    VfftRig r;
    r.tick();
    r.tick();
    ASSERT_EQ(r.hums(), 1u);
    // Emptying the provider's voice leaves the field's stored 0 in place. The next tick finds that
    // this voice no longer plays and asks again, which brings the running event count from 1 to 2.
    r.run.sound.voices[0] = {};  // the hum ended
    r.tick();
    EXPECT_EQ(r.hums(), 2u) << "started again once it ended";
}

TEST(VuduzaForceField, SwitchOffStopsTheHumItStillPlays) {
    struct Case {
        const char* what;
        bool provider;
        int32_t voice;        // the stored voice at the switch-off
        bool refuse;          // the provider starts no voice
        bool silent_queries;  // the provider names no owner
        size_t releases;
        int32_t voice_after;
    };
    // Whatever happens to the sound, the stored voice ends at -1. A release is sent only when the
    // provider names the owner of the voice, so a voice that cannot be confirmed is dropped from
    // the block without a call.
    const Case cases[] = {
        {"playing: stopped", true, 0, false, false, 1, -1},
        {"refused by the provider: none to stop", true, 0, true, false, 0, -1},
        {"playing, the owner not named: forgotten only", true, 0, false, true, 0, -1},
        {"no provider: forgotten", false, 5, false, false, 0, -1},
        {"no provider, none", false, -1, false, false, 0, -1},
    };
    for (const Case& c : cases) {
        VfftRig r;
        r.tick();
        r.tick();
        if (!c.provider) r.ctx.sound = nullptr;
        // Clearing the voice ends the hum, and refusing keeps the switch-off tick from starting
        // another in its place, so nothing is left to release.
        if (c.refuse) {
            r.run.sound.refuse = true;
            r.run.sound.voices[0] = {};
        }
        r.run.sound.silent_queries = c.silent_queries;
        pvar_write_u32(r.ctx.table, kVfftField, vfft_p::kVoice, static_cast<uint32_t>(c.voice));
        r.moby(kVfftLink).state = 3;
        const size_t before = r.run.sound.releases.size();
        r.tick();
        ASSERT_EQ(r.f().state, vfft_s::kOff) << c.what;
        EXPECT_EQ(r.run.sound.releases.size() - before, c.releases) << c.what;
        if (c.releases == 1) {
            // A release records the voice first and the slot that owned it second.
            EXPECT_EQ(r.run.sound.releases.back().first, 0u) << c.what;
            EXPECT_EQ(r.run.sound.releases.back().second, kVfftField) << c.what;
        }
        EXPECT_EQ(r.voice(), c.voice_after) << c.what;
    }
}

TEST(VuduzaForceField, AFullRequestQueueDropsTheBandsButNotThePulse) {
    VfftRig r;
    r.tick();
    r.tick();
    const float phase = r.word(vfft_p::kPhase);
    r.game().deferred.calls.clear();
    // 64 waiting requests fill the queue. The field's own is then dropped rather than pushing out
    // an older one, and the count stays at 64.
    for (int k = 0; k < 64; ++k) r.game().deferred.calls.push_back(deferred_call_of(0x10009, 7));
    // Called directly because the rig's tick would clear the queue that was just filled.
    vuduza_force_field_update(r.ctx, kVfftField);
    EXPECT_EQ(r.game().deferred.calls.size(), 64u);
    EXPECT_EQ(r.band_calls(), 0u);
    // Only one on tick came before, so the phase is far from 1 and a single step cannot wrap.
    EXPECT_EQ(r.word(vfft_p::kPhase), phase + 0.033333335f);
}

TEST(VuduzaForceField, TheRegistryRowRunsTheUpdate) {
    VfftRig r;
    unit_routines()[kVfftRow](r.ctx, kVfftField);
    EXPECT_EQ(r.f().state, vfft_s::kOn);
    EXPECT_EQ(r.f().pvars.size(), vfft_p::kBlock);
}

// ---- The bands ---------------------------------------------------------------------

struct VfftBandCase {
    const char* what;
    // Each band takes a = phase + i / 4 without its integer part. The expected colours fit red
    // 255a, green 255 - 63a and alpha 48(1 - a) times the intensity, each cut to a whole number.
    // For a = 0.93 that is 237.15, 196.41 and 3.36, giving 237, 196 and 3.
    float phase, intensity;
    // Per band of a layer: red, green, alpha.
    std::array<std::array<uint32_t, 3>, 4> colours;
};

TEST(VuduzaForceFieldHook, BandColoursPulseFromGreenToOrangeAndFade) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const VfftBandCase cases[] = {
        {"start of a pulse, full", 0.0f, 1.0f, {{{0, 255, 48}, {63, 239, 36}, {127, 223, 24}, {191, 207, 12}}}},
        {"start of a pulse, half", 0.0f, 0.5f, {{{0, 255, 24}, {63, 239, 18}, {127, 223, 12}, {191, 207, 6}}}},
        {"none", 0.0f, 0.0f, {{{0, 255, 0}, {63, 239, 0}, {127, 223, 0}, {191, 207, 0}}}},
        // a = 0.93, 0.18, 0.43, 0.68 (the integer part removed).
        {"late in a pulse", 0.93f, 1.0f, {{{237, 196, 3}, {45, 243, 39}, {109, 227, 27}, {173, 212, 15}}}},
        {"a NaN intensity", 0.0f, nan, {{{0, 255, 0}, {63, 239, 0}, {127, 223, 0}, {191, 207, 0}}}},
        {"a NaN phase", nan, 1.0f, {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}},
    };
    for (const VfftBandCase& c : cases) {
        VfftRig r;
        r.tick();
        // The hook reads the stored words and no tick runs in between, so the phase and intensity
        // it uses are exactly these. A NaN intensity costs only the alpha, while a NaN phase turns
        // the whole colour to 0.
        vfft_h::set_pvar_f32(r.ctx.table, kVfftField, vfft_p::kPhase, c.phase);
        vfft_h::set_pvar_f32(r.ctx.table, kVfftField, vfft_p::kIntensity, c.intensity);
        const FxBatch b = vuduza_force_field_fx_hook(r.ctx.table, kVfftField);
        ASSERT_TRUE(b.has_value()) << c.what;
        ASSERT_EQ(b->prims.size(), 8u) << c.what;
        EXPECT_EQ(b->texture, 14u);
        EXPECT_EQ(b->flag_a, 1);
        EXPECT_EQ(b->flag_b, 0);
        for (size_t i = 0; i < 8; ++i) {
            // The second layer repeats the colours of the first, so bands 4 to 7 are checked
            // against entries 0 to 3.
            const std::array<uint32_t, 3>& want = c.colours[i % 4];
            // Red is the lowest byte, green the next and alpha the highest; the third byte, blue,
            // stays 0. Red 63, green 239 and alpha 36 pack to 0x2400EF3F.
            const uint32_t colour = want[0] | want[1] << 8 | want[2] << 24;
            for (uint32_t v : b->prims[i].colours) EXPECT_EQ(v, colour) << c.what << " band " << i;
        }
    }
}

// With the side axis +y and the up axis +z: each band runs from y 95 to 105,
// its width along z from 0.24 - a to 0.24 + a, raised by 2.035 or 4.07.
TEST(VuduzaForceFieldHook, BandsSpanTenUnitsAcrossInTwoLayers) {
    VfftRig r;
    r.tick();
    MobyRecord& f = r.f();
    // Rows: forward +x, side +y, up +z, as placed; position (100, 100, 8).
    vfft_h::set_pvar_f32(r.ctx.table, kVfftField, vfft_p::kPhase, 0.0f);
    const FxBatch b = vuduza_force_field_fx_hook(r.ctx.table, kVfftField);
    ASSERT_TRUE(b.has_value());
    for (size_t i = 0; i < 8; ++i) {
        // The value a is both half the band's width and its place in the pulse. At phase 0, band 0
        // has no width at all, and band 3 runs from -0.51 to 0.99 around the offset of 0.24.
        const float a = static_cast<float>(i % 4) * 0.25f, h = i < 4 ? 2.035f : 4.07f;
        const FxPrim& q = b->prims[i];
        const float s0 = 0.24f - a, s1 = 0.24f + a;
        // The brackets keep the order of the float additions, position plus offset and then the
        // layer's height, because the corners are compared exactly. The corners go from the low to
        // the high edge at y 95, then the same at y 105.
        const std::array<std::array<float, 3>, 4> corners{{
            {100, 95, (8 + s0) + h}, {100, 95, (8 + s1) + h}, {100, 105, (8 + s0) + h}, {100, 105, (8 + s1) + h}}};
        EXPECT_EQ(q.corners, corners) << i;
        const float u = a;
        // The texture repeats seven times along the ten units and once across the width. Its start
        // shifts with a, so the four bands of a layer do not line up.
        const std::array<std::array<float, 2>, 4> uv{{{u, 0}, {u, 1}, {u + 7, 0}, {u + 7, 1}}};
        EXPECT_EQ(q.uv, uv) << i;
    }
    // A turned barrier: side along -x, up along +y.
    for (size_t i = 0; i < 16; ++i) f.matrix[i] = vfft_h::w(0.0f);
    // The matrix is read in rows of four: elements 4 to 6 are the side axis and 8 to 10 the up
    // axis.
    f.matrix[4] = vfft_h::w(-1.0f);
    f.matrix[9] = vfft_h::w(1.0f);
    const FxBatch t = vuduza_force_field_fx_hook(r.ctx.table, kVfftField);
    ASSERT_TRUE(t.has_value());
    // The side offset of -5 along -x gives x 105, and the 0.24 now goes to y with the up axis. The
    // layer's 2.035 still goes to z, so the height is added in world space and does not turn with
    // the barrier.
    const std::array<float, 3> first{105, 100 + 0.24f, 8 + 2.035f};
    EXPECT_EQ(t->prims[0].corners[0], first);
    const std::array<float, 3> last{95, 100 + (0.24f + 0.75f), 8 + 4.07f};
    EXPECT_EQ(t->prims[7].corners[3], last);
}

TEST(VuduzaForceFieldHook, GivesNothingForASlotPastTheTableOrAShortBlock) {
    VfftRig r;
    // The hook needs 32 bytes: 31 give nothing. A block of 32 zeros still gives a batch, since an
    // intensity of 0 makes the bands transparent but does not leave them out.
    r.f().pvars.assign(31, 0);
    EXPECT_FALSE(vuduza_force_field_fx_hook(r.ctx.table, kVfftField).has_value());
    EXPECT_FALSE(vuduza_force_field_fx_hook(r.ctx.table, r.ctx.table.size()).has_value());
    r.f().pvars.assign(32, 0);
    EXPECT_TRUE(vuduza_force_field_fx_hook(r.ctx.table, kVfftField).has_value());
    LevelUnitHooks hooks;
    EXPECT_EQ(unit_fx_hooks_b_with(hooks, r.ctx.table, r.game(), kVfftBandsRecord, kVfftField).size(), 1u);
}

// ---- Headless ----------------------------------------------------------------------

// The hero walks away from the barrier and back; its link gives way at tick
// 400, and the field falls off.
struct VfftRun {
    VfftRig r;
    std::vector<FxBatch> drawn;
    void tick(uint64_t t) {
        // The hero's x swings between 70 and 150, at most 50 units from the field at x 100. He is
        // farthest near tick 157 and about 20 units away when the link gives way.
        const float x = 110.0f + 40.0f * std::sin(0.01f * static_cast<float>(t));
        r.hero_at(x, 100, 8);
        // Set before the update, so the field switches off in tick 400 itself, with its last bands
        // still requested and drawn.
        if (t == 400) r.moby(kVfftLink).state = 3;
        r.ctx.frame = t + 1;
        r.game().deferred.calls.clear();
        unit_routines()[kVfftRow](r.ctx, kVfftField);
        drawn.clear();
        // The hooks run after the update and read the block it has just written, so each batch
        // shows this tick's phase and intensity.
        LevelUnitHooks hooks;
        for (const DeferredCall& c : r.game().deferred.calls)
            drawn.push_back(unit_fx_hooks_b2_with(hooks, r.ctx.table, r.game(), c.value, c.argument));
    }
};

// Takes in the block's raw bytes, so a change to its layout alters the digests even if the field
// behaves the same. The events are never cleared in this run, so each digest covers every hum so
// far, while the calls and batches are those of one tick.
void vfft_digest(Digest& d, const std::unique_ptr<VfftRun>& run) {
    const MobyRecord& m = run->r.ctx.table[kVfftField];
    d.add(m.state, m.kept_in_grid, m.pvars);
    for (const DeferredCall& c : run->r.game().deferred.calls) d.add(c.kind, c.value, c.argument);
    for (const FxBatch& b : run->drawn) {
        // Adding the flag first keeps a request that gave no batch apart from a tick with no
        // request.
        d.add(b.has_value());
        if (b) d.add(*b);
    }
    for (const MobyEvent& e : run->r.game().moby_events) d.add(e.slot, e.frame, e.sound, e.kind);
    d.add(run->r.run.sound.releases.size(), run->r.ctx.seed);
}

const test::GoldenDigests kVfftGoldens[] = {
    {"VuduzaForceField", 600, 0x19eebe7f8d66b434,
     {0xa3ee50ce1fd4371d, 0x69e08772fd8078eb, 0x7c41a537e76a067f, 0x29618bd76f9dd75b, 0x7a54b5fbb3f4d3e4,
      0xdd646f25c7792a0f, 0x8c03265c4ce51f58, 0x46e0734f30548a1e, 0x26b857af63502175, 0x26b857af63502175,
      0x26b857af63502175}},
};

TEST(VuduzaForceFieldHeadless, WalkAndSwitchOffRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VfftRun>(); };
    const auto tick = [](std::unique_ptr<VfftRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vfft_digest, 600);
    // The second run starts from a fresh rig, so a result that depends on leftover state shows up
    // here, apart from the pinned check, which catches a change in behaviour.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vfft_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVfftGoldens, "VuduzaForceField", digests));
    // After the switch-off at tick 400 the level falls for about thirty ticks and then nothing
    // digested changes, so the remaining digests repeat. That is why the bound is 400 and not
    // close to 600.
    EXPECT_GT(test::distinct_digests(digests), 400u);
}

}  // namespace
}  // namespace qz::game
