// The level-4 crank and floating platform: the crank's start, when an idle
// crank begins to turn (the holder's value, the hero's state and
// interaction, the block word), the 120-tick turn against a plain model, a
// holder that reports itself done, the turning and end sounds, the carried
// moby, the order against the bolt crank that owns the same value; the
// platform's four start draws, its sink by the holder's value, its bob and
// spin, its carry record; and a headless turn driving platform and slider.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/bolt_crank.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/crank.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/path_slider.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/dedaza_units.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using test::CrankRig;
namespace dcrk = dedaza_crank_pvar;
namespace dhld = dedaza_holder_pvar;
namespace dflt = dedaza_float_pvar;

// These are direct indices into the rig's moby table, and link words hold the same kind of number:
// the holder test links the crank to slot 1 and finds kHolderAt there.
constexpr uint64_t kCrankAt = CrankRig::kCrank;
constexpr uint64_t kFloatAt = CrankRig::kFloat;
constexpr uint64_t kHolderAt = CrankRig::kHolder;

// Converts the phase to a host float so the tests can compare it bit for bit with plain
// single-precision results.
float dedaza_crank_phase(CrankRig& r) { return r.m(kCrankAt).anim.phase.to_host(); }

// The rig's crank past its first tick: idle, the holder at `value`.
CrankRig dedaza_idle_crank(float value, bool with_sound = true) {
    CrankRig r(with_sound);
    r.set_value(value);
    // The rig's partner word names a moby, so a hero who is with nothing cannot start the crank.
    // Whether it starts is then left to `value` alone.
    r.hero(5, std::nullopt);
    // The first tick only sets the crank up, even when the value already differs from 1. The
    // caller's next tick is the one that can start the turn.
    r.tick(kCrankAt);
    return r;
}

// ---- Crank: start and idle ----------------------------------------------------------

TEST(DedazaCrank, FirstTickHoldsTheAnimationAndForgetsTheVoice) {
    CrankRig r;
    // The voice word and the animation speed get values that the start must overwrite. Left as
    // they were, they could pass the checks below without the crank writing them.
    r.set_i32(kCrankAt, dcrk::kVoice, 7);
    r.m(kCrankAt).anim.speed = f(1.0f);
    r.tick(kCrankAt);
    EXPECT_EQ(r.m(kCrankAt).state, kDedazaCrankIdle);
    EXPECT_EQ(r.m(kCrankAt).anim.speed.to_host(), 0.0f) << "only the crank moves its phase";
    EXPECT_EQ(r.i32(kCrankAt, dcrk::kVoice), -1);
    EXPECT_EQ(r.m(kCrankAt).anim.target_sequence, 1);
    // The same start on a twin through the animation service: sequence 1
    // with a blend of 300 frames scaled.
    CrankRig twin;
    // The twin's crank is never ticked. Calling the animation service on it directly gives the
    // expected step, so the check follows the service and the frame scaling instead of a fixed
    // number.
    ServicesContext ctx = twin.level.context(1);
    moby_play_anim(ctx, kCrankAt, 1, 0, formats::ps2_scale_frames(twin.level.game.frame_time_factor, 300));
    EXPECT_EQ(r.m(kCrankAt).anim.step, twin.m(kCrankAt).anim.step);
    EXPECT_EQ(r.m(kCrankAt).anim.current_sequence, twin.m(kCrankAt).anim.current_sequence);
}

// A crank needs at least 16 bytes of pvars to run. An empty block removes the moby, while a block
// of 1 to 15 bytes leaves it waiting in state 0 without even the first-tick setup.
TEST(DedazaCrank, EmptyBlockRemovesShortBlockWaits) {
    CrankRig r;
    r.m(kCrankAt).pvars.clear();
    r.tick(kCrankAt);
    EXPECT_GE(r.m(kCrankAt).state, 253) << "removed";
    CrankRig s;
    s.m(kCrankAt).pvars.resize(15);
    s.tick(kCrankAt);
    EXPECT_EQ(s.m(kCrankAt).state, 0) << "under 16 bytes: nothing";
}

// Two rules are covered. A holder value other than 1 starts the turn whatever the hero or the
// block word says. At exactly 1 the hero must be in state 0, 1, 9 or 12, be with the moby that the
// partner word names, and find the block word at zero.
TEST(DedazaCrank, IdleCrankStartsOnAMovedValueOrOnTheHerosInteraction) {
    struct Case {
        const char* what;
        float value;
        // A word of 0 or more is a moby slot, -1 rules out a start by the hero, and the other
        // negative word tried, -2, matches a hero who is with nothing.
        int32_t partner;
        // Nonzero stops only the hero's start. The first case has it at 1 and still turns, because
        // its value has moved away from 1.
        uint32_t blocked;
        uint32_t hero_state;
        // An empty optional means the hero is with nothing. It must stay distinct from 0, which is
        // a real slot that partner word 0 can match.
        std::optional<uint64_t> with;
        bool turns;
    };
    const std::optional<uint64_t> none;
    const Case cases[] = {
        {"a value other than 1 starts at once", 0.5f, -1, 1, 40, none, true},
        {"a value of 0 starts at once", 0.0f, -1, 0, 40, none, true},
        {"1: no partner word, no start", 1.0f, -1, 0, 0, none, false},
        {"1: the hero with the partner, state 0", 1.0f, 6, 0, 0, 6, true},
        {"1: state 1", 1.0f, 6, 0, 1, 6, true},
        {"1: state 9", 1.0f, 6, 0, 9, 6, true},
        {"1: state 12", 1.0f, 6, 0, 12, 6, true},
        {"1: state 2 is not one of them", 1.0f, 6, 0, 2, 6, false},
        {"1: state 13 is not one of them", 1.0f, 6, 0, 13, 6, false},
        {"1: the hero with another moby", 1.0f, 6, 0, 0, 5, false},
        {"1: the hero with nothing", 1.0f, 6, 0, 0, none, false},
        {"1: the block word holds the start back", 1.0f, 6, 1, 0, 6, false},
        {"1: a negative word wants the hero with nothing", 1.0f, -2, 0, 0, none, true},
        {"1: word 0 names the moby in slot 0", 1.0f, 0, 0, 0, 0, true},
        {"1: a negative word, the hero with a moby", 1.0f, -2, 0, 0, 6, false},
    };
    for (const Case& c : cases) {
        CrankRig r;
        r.set_value(c.value);
        r.set_i32(kCrankAt, dcrk::kPartner, c.partner);
        r.set_i32(kCrankAt, dcrk::kBlocked, static_cast<int32_t>(c.blocked));
        // The setup tick runs before the hero is placed, so the hero's state is judged on the idle
        // tick that follows.
        r.tick(kCrankAt);
        r.hero(c.hero_state, c.with);
        r.tick(kCrankAt);
        EXPECT_EQ(r.m(kCrankAt).state, c.turns ? kDedazaCrankTurning : kDedazaCrankIdle) << c.what;
        // The tick that starts the turn changes only the state. The holder's value begins to
        // follow the phase one tick later.
        EXPECT_EQ(r.value(), c.value) << c.what << ": the idle tick writes no value";
    }
}

// The crank looks its holder up by slot and accepts it only with the right class and a block of at
// least 52 bytes. A link outside the table or any failed check leaves the crank idle, even though
// the value of 0.5 would otherwise start it.
TEST(DedazaCrank, IdleCrankNeedsAHolderOfClass280WithItsWords) {
    struct Case {
        const char* what;
        uint16_t class_id;
        uint64_t block;
        int32_t link;
        bool turns;
    };
    const Case cases[] = {
        {"a class-280 holder of 52 bytes", kDedazaValueHolderClass, 52, 1, true},
        {"a link to slot 0 when that is the holder", kDedazaValueHolderClass, 52, 0, true},
        {"51 bytes are too few", kDedazaValueHolderClass, 51, 1, false},
        {"another class", 281, 64, 1, false},
        {"a link past the table", kDedazaValueHolderClass, 64, 99, false},
        {"a negative link", kDedazaValueHolderClass, 64, -1, false},
    };
    for (const Case& c : cases) {
        CrankRig r;
        // For link 0 the holder is copied into slot 0 and the usual holder slot gets another
        // class. A start can then come only from reading 0 as a valid slot, not from the old
        // holder.
        if (c.link == 0) {
            r.m(0) = r.m(kHolderAt);
            r.m(kHolderAt).class_id = 281;
        }
        const uint64_t at = c.link == 0 ? 0 : kHolderAt;
        r.m(at).class_id = c.class_id;
        // Resizing keeps the leading bytes, so the value at byte 0 exists in every case. The
        // 51-byte case therefore fails on the block's length and not on a lost value.
        r.m(at).pvars.resize(c.block);
        pvar_write_f32(r.level.table, at, 0, f(0.5f));
        r.set_i32(kCrankAt, dcrk::kHolder, c.link);
        // Two ticks are needed: the first sets the crank up, and the second is the idle tick that
        // looks for the holder.
        r.tick(kCrankAt);
        r.tick(kCrankAt);
        EXPECT_EQ(r.m(kCrankAt).state, c.turns ? kDedazaCrankTurning : kDedazaCrankIdle) << c.what;
    }
}

// A value of 0.25 would normally start the turn, but the done state is checked with priority. The
// crank stays idle and takes its phase from the holder: 1 - 0.25 = 0.75.
TEST(DedazaCrank, IdleCrankFollowsAHolderThatIsDone) {
    CrankRig r = dedaza_idle_crank(0.25f);
    r.m(kHolderAt).state = kDedazaHolderDoneState;
    r.tick(kCrankAt);
    EXPECT_EQ(r.m(kCrankAt).state, kDedazaCrankIdle) << "a done holder never starts the turn";
    EXPECT_EQ(dedaza_crank_phase(r), 0.75f);
}

// ---- Crank: the turn ----------------------------------------------------------------

// The phase grows by 1/120 a tick to 1; the holder takes 1 - phase and its
// angle (1 - phase) x factor x 2 pi, in plain single precision.
TEST(DedazaCrank, TurnDrivesTheHolderDownToZeroInOneHundredAndTwentyTicks) {
    // 0.999 is enough to start the turn but does not shorten it. The turn runs from the crank's
    // own phase, and the first turning tick overwrites the value with 1 - phase.
    CrankRig r = dedaza_idle_crank(0.999f);
    r.tick(kCrankAt);  // idle: the turn starts
    ASSERT_EQ(r.m(kCrankAt).state, kDedazaCrankTurning);
    float phase = dedaza_crank_phase(r);
    int ticks = 0;
    // The bound of 200 ends the loop if the value never reaches 0, so a broken turn shows up as a
    // wrong tick count instead of a hang.
    while (r.value() != 0.0f && ticks < 200) {
        r.tick(kCrankAt);
        ++ticks;
        // The model adds the step tick by tick, as the crank does. Multiplying the step by the
        // tick count would round differently and break the exact comparisons.
        const float next = phase + 0.008333334f;
        phase = next < 1.0f ? next : 1.0f;
        ASSERT_EQ(dedaza_crank_phase(r), phase) << ticks;
        const float rest = 1.0f - phase;
        ASSERT_EQ(r.value(), rest) << ticks;
        // The 2.0 is the factor in the rig's holder, so half a turn left (rest 0.5) gives an angle
        // of 6.2831855. The order of the multiplications is part of the exact match.
        ASSERT_EQ(r.f32(kHolderAt, dhld::kAngle), rest * 2.0f * 6.2831855f) << ticks;
    }
    // 120 sums of 0.008333334 stop just short of 1; the 121st is cut to 1.
    EXPECT_EQ(ticks, 121) << "a full turn from phase 0";
    EXPECT_EQ(dedaza_crank_phase(r), 1.0f);
    r.tick(kCrankAt);
    EXPECT_EQ(dedaza_crank_phase(r), 1.0f) << "held at 1";
    EXPECT_EQ(r.m(kCrankAt).state, kDedazaCrankTurning) << "only a done holder ends the turn";
}

TEST(DedazaCrank, HolderDoneStopsTheTurn) {
    CrankRig r = dedaza_idle_crank(0.5f);
    // The first of these ticks starts the turn and the other ten add about 0.083 to the phase. The
    // 0.6 expected below can therefore come only from the holder's value.
    for (int i = 0; i < 11; ++i) r.tick(kCrankAt);
    r.set_value(0.4f);
    r.m(kHolderAt).state = kDedazaHolderDoneState;
    r.tick(kCrankAt);
    EXPECT_EQ(r.m(kCrankAt).state, kDedazaCrankIdle);
    EXPECT_EQ(dedaza_crank_phase(r), 0.6f) << "1 - the holder's value";
    EXPECT_EQ(r.value(), 0.4f) << "the done holder keeps its value";
}

TEST(DedazaCrank, TurnWithoutItsHolderRunsOn) {
    CrankRig r = dedaza_idle_crank(0.5f);
    r.tick(kCrankAt);
    // Changing the class makes the lookup fail in the middle of a turn. The phase still advances,
    // but nothing is written to the former holder, which keeps the 0.5 it had when the turn
    // started.
    r.m(kHolderAt).class_id = 281;
    const float before = dedaza_crank_phase(r);
    const size_t events = r.level.game.moby_events.size();
    r.tick(kCrankAt);
    EXPECT_EQ(dedaza_crank_phase(r), before + 0.008333334f);
    EXPECT_EQ(r.value(), 0.5f);
    EXPECT_EQ(r.level.game.moby_events.size(), events) << "no sound without a holder";
}

// ---- Crank: sounds ------------------------------------------------------------------

TEST(DedazaCrank, TurningSoundPlaysWhileTheValueMovesAndEndsAtZero) {
    CrankRig r = dedaza_idle_crank(0.5f);
    // This is a reference to the live list, so each later size check sees the events that the
    // ticks have added since.
    auto& events = r.level.game.moby_events;
    r.tick(kCrankAt);  // idle: state 2, the phase unchanged
    EXPECT_TRUE(events.empty()) << "the idle tick moved nothing";
    r.tick(kCrankAt);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].sound, 0);
    EXPECT_EQ(events[0].kind, 4u);
    EXPECT_EQ(events[0].slot, kCrankAt);
    EXPECT_EQ(events[0].class_id, kDedazaCrankClass);
    const int32_t voice = r.i32(kCrankAt, dcrk::kVoice);
    EXPECT_GE(voice, 0) << "the voice is kept";
    for (int i = 0; i < 5; ++i) r.tick(kCrankAt);
    EXPECT_EQ(events.size(), 1u) << "no new request while it plays";
    // The kept voice number indexes the provider's voice table. Clearing the active mark there
    // imitates a sound that ran out, which the crank notices on its next moving tick.
    r.level.rig->sound.voices[static_cast<size_t>(voice)].active = false;
    r.tick(kCrankAt);
    EXPECT_EQ(events.size(), 2u) << "an ended voice is requested again";
    for (int i = 0; i < 200 && r.value() != 0.0f; ++i) r.tick(kCrankAt);
    ASSERT_EQ(r.value(), 0.0f);
    // Three events in all: the first turning request, the repeat after the voice ended, and the
    // end sound. The turning voice is released at that point and the voice word goes back to -1.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events.back().sound, 1) << "the end sound";
    EXPECT_EQ(events.back().kind, 0u);
    EXPECT_EQ(r.i32(kCrankAt, dcrk::kVoice), -1);
    ASSERT_FALSE(r.level.rig->sound.releases.empty());
    EXPECT_EQ(r.level.rig->sound.releases.back().second, kCrankAt);
    r.tick(kCrankAt);
    EXPECT_EQ(events.size(), 3u) << "a phase held at 1 is quiet";
}

// Without a provider no voice number comes back, so the word stays at -1 and the crank asks again
// on each moving tick. The idle tick requests nothing, which leaves three events for three moving
// ticks.
TEST(DedazaCrank, WithoutASoundProviderEveryMovingTickRequestsTheSound) {
    CrankRig r = dedaza_idle_crank(0.5f, false);
    r.tick(kCrankAt);
    for (int i = 0; i < 3; ++i) r.tick(kCrankAt);
    EXPECT_EQ(r.level.game.moby_events.size(), 3u) << "no voice is kept, so none plays";
    EXPECT_EQ(r.i32(kCrankAt, dcrk::kVoice), -1);
}

TEST(DedazaCrank, SoundAtEitherEndOrStandingStill) {
    struct Case {
        const char* what;
        // Movement is judged by phase against old_phase, and the ends by the value alone. The
        // cases can therefore pair a phase of 0.3 with a value of 1 or 0, which a real turn would
        // not produce.
        float phase, old_phase, value;
        int32_t sound;  // -1: nothing requested
        bool keeps_voice;
    };
    const Case cases[] = {
        {"moving between the ends: the turning sound", 0.3f, 0.2f, 0.7f, 0, true},
        {"moving, the value at 1: the end sound", 0.3f, 0.2f, 1.0f, 1, false},
        {"moving, the value at 0: the end sound", 0.3f, 0.2f, 0.0f, 1, false},
        {"standing still: silence", 0.3f, 0.3f, 0.7f, -1, false},
    };
    for (const Case& c : cases) {
        CrankRig r;
        // This tick has to come before the voice is planted, because the crank's setup resets the
        // voice word to -1.
        r.tick(kCrankAt);
        // Marks voice 3 as playing for the crank, matching the word set next. The turning case
        // must keep this voice; the end and standing-still cases must stop it and forget it.
        r.level.rig->sound.voices[3] = {true, static_cast<uint32_t>(kCrankAt), 0};
        r.set_i32(kCrankAt, dcrk::kVoice, 3);
        ServicesContext ctx = r.level.context(9);
        dedaza_crank_sound(ctx, kCrankAt, c.phase, c.old_phase, c.value);
        const auto& events = r.level.game.moby_events;
        if (c.sound < 0) {
            EXPECT_TRUE(events.empty()) << c.what;
        } else if (c.keeps_voice) {
            EXPECT_TRUE(events.empty()) << c.what << ": the kept voice plays on";
        } else {
            ASSERT_EQ(events.size(), 1u) << c.what;
            EXPECT_EQ(events[0].sound, c.sound) << c.what;
        }
        EXPECT_EQ(r.i32(kCrankAt, dcrk::kVoice), c.keeps_voice ? 3 : -1) << c.what;
        EXPECT_EQ(r.level.rig->sound.voices[3].active, c.keeps_voice) << c.what;
    }
}

// ---- Crank: the carried moby ---------------------------------------------------------

TEST(DedazaCrank, CarriesTheMobyOfItsPartnerWordOnJointZero) {
    CrankRig r;
    // The carried moby starts away from the crank, so a copied position is visible. The fourth
    // lane gets 0.5 because the crank writes only x, y and z.
    r.m(CrankRig::kCarried).position = {f(1.0f), f(2.0f), f(3.0f), f(0.5f)};
    r.tick(kCrankAt);
    const Ps2Vec& p = r.m(CrankRig::kCarried).position;
    EXPECT_EQ(p.x.to_host(), 30.0f) << "a class without the joint list: the crank's own point";
    EXPECT_EQ(p.y.to_host(), 40.0f);
    EXPECT_EQ(p.z.to_host(), 2.0f);
    EXPECT_EQ(p.w.to_host(), 0.5f) << "the fourth lane stays";
    CrankRig zero;
    zero.set_i32(kCrankAt, dcrk::kPartner, 0);
    zero.tick(kCrankAt);
    EXPECT_EQ(zero.m(0).position.x.to_host(), 30.0f) << "word 0 carries the moby in slot 0";
    // Negative words and a slot past the table all mean that nothing is carried, and the moby
    // keeps its old position.
    for (int32_t word : {-1, -2, 99}) {
        CrankRig s;
        s.set_i32(kCrankAt, dcrk::kPartner, word);
        s.m(CrankRig::kCarried).position = {f(1.0f), f(2.0f), f(3.0f), f(0.5f)};
        s.tick(kCrankAt);
        EXPECT_EQ(s.m(CrankRig::kCarried).position.x.to_host(), 1.0f) << word << ": no moby carried";
    }
}

// ---- The shared holder ---------------------------------------------------------------

// The holder is a bolt crank (kind 18), which unwinds its own value by
// 1/60 a tick while its hero is away. Both write the value at byte 0 each
// tick; the one later in the update order leaves its value.
TEST(DedazaCrank, UpdateOrderDecidesBetweenItAndTheBoltCrank) {
    struct Case {
        const char* what;
        bool bolt_first;
    };
    for (const Case c : {Case{"the bolt crank first: the crank's value stays", true},
                         Case{"the crank first: the bolt crank unwinds it", false}}) {
        CrankRig r = dedaza_idle_crank(0.5f);
        // The crank must still accept the holder under this class, or the turning check below
        // would fail. One moby thus serves both as bolt crank and as value holder.
        r.m(kHolderAt).class_id = kBoltCrankClass;
        r.m(kHolderAt).state = 0;
        r.tick(kHolderAt);  // the bolt crank's own first tick (idle, rest height taken)
        r.tick(kCrankAt);  // the crank sees 0.5 - 1/60 and starts
        ASSERT_EQ(r.m(kCrankAt).state, kDedazaCrankTurning) << c.what;
        for (int i = 0; i < 10; ++i) {
            if (c.bolt_first) r.tick(kHolderAt);
            r.tick(kCrankAt);
            if (!c.bolt_first) r.tick(kHolderAt);
        }
        // The phase belongs to the crank alone, so it gives the value the crank wrote last,
        // whichever moby ticked after it.
        const float crank_value = 1.0f - dedaza_crank_phase(r);
        if (c.bolt_first) {
            EXPECT_EQ(r.value(), crank_value) << c.what;
        } else {
            // The crank rewrites the value each tick, so the unwinding never adds up and the gap
            // stays at one step. With the phase at 0.25 the crank writes 0.75 and the bolt crank
            // leaves about 0.733.
            EXPECT_EQ(r.value(), crank_value - 1.0f / 60.0f) << c.what;
        }
    }
}

// ---- Floating platform ----------------------------------------------------------------

TEST(DedazaFloat, FirstTickDrawsItsSpeedAndThreeSpinAngles) {
    CrankRig r;
    // A copy of the seed goes through the same draws ahead of the tick. Each draw advances it, so
    // the speed must be drawn before the angles, and an extra or missing draw would show in the
    // seed comparison.
    uint32_t seed = r.level.seed;
    const Ps2Float speed = ps2_rand_float(seed, f(0.5f), f(0.8f));
    std::vector<float> spins;
    for (int k = 0; k < 3; ++k) spins.push_back(ps2_rand_angle(seed).to_host());
    r.tick(kFloatAt);
    const MobyRecord& m = r.m(kFloatAt);
    EXPECT_EQ(r.level.seed, seed) << "four draws";
    EXPECT_EQ(m.anim.speed, speed);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(pvar_read_u16(r.level.table, kFloatAt, dflt::kMarker), 13);
    // The hover height is the start height of 20 plus 15, so a holder value of 1, which sinks the
    // platform by 15, puts it back at its start.
    EXPECT_EQ(r.f32(kFloatAt, dflt::kHover), 35.0f);
    const uint64_t at[] = {dflt::kSpinA, dflt::kSpinB, dflt::kSpinC};
    for (int k = 0; k < 3; ++k) {
        float s = spins[static_cast<size_t>(k)] + 0.3141302f;
        // Pi is subtracted twice, not 2 pi once, to round the same way as the platform. For
        // example 3.0 + 0.3141302 = 3.3141302 becomes about -2.969.
        if (s >= 3.14159265f) s = s - 3.14159265f - 3.14159265f;
        EXPECT_EQ(r.f32(kFloatAt, at[k]), s) << "drawn in the order 548, 552, 556, then the first step: " << k;
    }
    r.tick(kFloatAt);
    EXPECT_EQ(r.level.seed, seed) << "no draws after the first tick";
}

// The height at frame 0 is 35 + 0.75 - 15 x value. A link of exactly -1 sinks the platform fully,
// as a value of 1 would, while the other links that lead to no usable holder sink it not at all.
TEST(DedazaFloat, SinksByFifteenTimesItsHoldersValue) {
    struct Case {
        const char* what;
        int32_t link;
        uint16_t holder_class;
        // The platform reads only the four-byte value, so a block of 4 bytes is enough here,
        // although the crank refuses a holder under 52.
        uint64_t holder_block;
        float value;
        float z;  // at animation frame 0: the bob adds 0.75
    };
    const Case cases[] = {
        {"no holder: at its start height", -1, kDedazaValueHolderClass, 64, 0.5f, 20.75f},
        {"a holder of another class: full height", 1, 281, 64, 0.5f, 35.75f},
        {"a link past the table: full height", 99, kDedazaValueHolderClass, 64, 0.5f, 35.75f},
        {"another negative link: full height", -3, kDedazaValueHolderClass, 64, 0.5f, 35.75f},
        {"a holder without its value: full height", 1, kDedazaValueHolderClass, 3, 0.5f, 35.75f},
        {"value 1: 15 below", 1, kDedazaValueHolderClass, 64, 1.0f, 20.75f},
        {"value 0.4: 6 below", 1, kDedazaValueHolderClass, 64, 0.4f, 29.75f},
        {"a value in a block of 4 bytes: 3 below", 1, kDedazaValueHolderClass, 4, 0.2f, 32.75f},
    };
    for (const Case& c : cases) {
        CrankRig r;
        // The value is written while the block is still whole, and the resize below then keeps or
        // cuts it: 4 bytes preserve it, 3 do not.
        r.set_value(c.value);
        r.m(kHolderAt).class_id = c.holder_class;
        r.m(kHolderAt).pvars.resize(c.holder_block);
        r.set_i32(kFloatAt, dflt::kHolder, c.link);
        r.tick(kFloatAt);
        EXPECT_EQ(r.m(kFloatAt).position.z.to_host(), c.z) << c.what;
    }
    CrankRig first;
    first.m(0).class_id = kDedazaValueHolderClass;
    // A block of exactly the value's size in slot 0: 0.4 x 15 = 6, so the height is 35.75 - 6 =
    // 29.75.
    first.m(0).pvars.assign(4, 0);
    pvar_write_f32(first.level.table, 0, 0, f(0.4f));
    first.set_i32(kFloatAt, dflt::kHolder, 0);
    first.tick(kFloatAt);
    EXPECT_EQ(first.m(kFloatAt).position.z.to_host(), 29.75f) << "a holder in slot 0";
}

// The bob: z = cos(a) x 0.75 + hover - sink, a the animation frame's angle
// in a cycle of 118 frames, brought into [-pi, pi].
TEST(DedazaFloat, BobsWithItsAnimationFrame) {
    // The frames cover both ends of the cycle and each half. Frame 59 is half a cycle, where the
    // cosine is -1 and z is 19.25. Frame 118 comes round to angle 0 and gives the same height as
    // frame 0, 20.75.
    for (int32_t frame : {0, 20, 59, 80, 117, 118}) {
        CrankRig r;
        r.set_i32(kFloatAt, dflt::kHolder, -1);
        r.tick(kFloatAt);
        ServicesContext ctx = r.level.context(5);
        // The frame is set between the two ticks, after the platform's setup, so the second tick
        // computes its bob from it.
        moby_set_anim_frame(ctx, kFloatAt, 0, frame);
        r.tick(kFloatAt);
        float a = host::fmod_f32(static_cast<float>(frame) * 6.2831855f / 118.0f, 6.2831855f);
        if (a >= 3.14159265f) a = a - 3.14159265f - 3.14159265f;
        EXPECT_EQ(r.m(kFloatAt).position.z.to_host(), host::cos_f32(a) * 0.75f + 35.0f - 15.0f) << frame;
    }
}

TEST(DedazaFloat, SpinsItsThreePartsThroughTheirManipulators) {
    CrankRig r;
    r.tick(kFloatAt);
    // Each angle tests a different wrap. A passes pi on the first step, B starts just above -pi
    // and passes pi only on the 21st, and C is still below -pi after its first step, so it must be
    // raised: -3.686 becomes about 2.597.
    pvar_write_f32(r.level.table, kFloatAt, dflt::kSpinA, f(3.0f));
    pvar_write_f32(r.level.table, kFloatAt, dflt::kSpinB, f(-3.1415925f));
    pvar_write_f32(r.level.table, kFloatAt, dflt::kSpinC, f(-4.0f));
    float a = 3.0f, b = -3.1415925f;
    for (int i = 0; i < 25; ++i) {
        r.tick(kFloatAt);
        if (i == 0) {
            const float c = -4.0f + 0.3141302f;
            EXPECT_EQ(r.f32(kFloatAt, dflt::kSpinC), c + 3.14159265f + 3.14159265f) << "below -pi: one turn up";
        }
        a += 0.3141302f;
        if (a >= 3.14159265f) a = a - 3.14159265f - 3.14159265f;
        b += 0.3141302f;
        if (b >= 3.14159265f) b = b - 3.14159265f - 3.14159265f;
        ASSERT_EQ(r.f32(kFloatAt, dflt::kSpinA), a) << i;
        ASSERT_EQ(r.f32(kFloatAt, dflt::kSpinB), b) << i;
        // The platform writes an aim for each part and its manipulator uses it up within the same
        // tick, so the words read 0 again afterwards.
        for (uint64_t aim : {dflt::kAimA, dflt::kAimB, dflt::kAimC})
            ASSERT_EQ(r.f32(kFloatAt, aim), 0.0f) << i << ": each manipulator took its aim this tick";
    }
    EXPECT_LT(r.f32(kFloatAt, dflt::kSpinA), 3.0f) << "wrapped past pi";
    EXPECT_EQ(r.m(kFloatAt).manipulators.size(), 3u) << "joints 0, 1 and 2";
    // Each part's z angle (record byte 72) has turned toward its spin.
    for (uint64_t record : {dflt::kManipA, dflt::kManipB, dflt::kManipC})
        EXPECT_NE(r.f32(kFloatAt, record + 72), 0.0f) << record;
}

TEST(DedazaFloat, CarryRecordHoldsTheTicksRise) {
    CrankRig r;
    // A nonzero fourth lane shows that the displacement is a difference between positions. It must
    // come out as 0 there, not as 0.5.
    r.m(kFloatAt).position.w = f(0.5f);
    r.m(kFloatAt).flags |= moby_flag::kTarget;
    // Byte 8 of the block holds the offset of the carry record. It is set before the tick because
    // moby_trigger_record is given only the moby to find the record from.
    r.set_i32(kFloatAt, 8, static_cast<int32_t>(dflt::kRide));
    r.tick(kFloatAt);
    const auto first = moby_trigger_record(r.m(kFloatAt));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->displacement[2].to_host(), 35.75f - 15.0f - 20.0f) << "from the start point, first tick";
    r.set_value(0.8f);
    r.tick(kFloatAt);
    const auto second = moby_trigger_record(r.m(kFloatAt));
    // The value falls from 1 to 0.8, so the sink shrinks from 15 to 12. The animation frame does
    // not move between these ticks, so the bob adds nothing to the difference.
    EXPECT_EQ(second->displacement[2].to_host(), 3.0f) << "the holder down by 0.2: up by 3";
    EXPECT_EQ(second->displacement[0].to_host(), 0.0f);
    EXPECT_EQ(second->displacement[3].to_host(), 0.0f) << "the fourth lane stands still";
}

TEST(DedazaFloat, EmptyBlockRemovesShortBlockGrows) {
    CrankRig r;
    r.m(kFloatAt).pvars.clear();
    r.tick(kFloatAt);
    EXPECT_GE(r.m(kFloatAt).state, 253);
    CrankRig s;
    // Unlike the crank, the platform enlarges a short block to its full size and runs at once. The
    // holder link then reads 0, which is a valid slot but holds no holder, so there is no sink.
    s.m(kFloatAt).pvars.assign(8, 0);
    s.tick(kFloatAt);
    EXPECT_EQ(s.m(kFloatAt).pvars.size(), dflt::kBlock);
    EXPECT_EQ(s.m(kFloatAt).position.z.to_host(), 35.75f) << "the grown link reads 0: the hero's slot, no holder class";
}

// ---- Headless --------------------------------------------------------------------------

// The hero takes the crank on tick 10; it turns for 120 ticks, the platform
// rising 15 and the slider running from the path's first point to its last;
// on tick 70 the turning voice is ended from outside. The platform's
// animation is stepped as the runtime would.
struct DedazaCrankRun {
    CrankRig rig;
    void tick(uint64_t t) {
        if (t == 10) rig.hero(0, CrankRig::kCarried);
        // The hero leaves two ticks after taking the crank. The turn must run on without him,
        // since only a done holder ends it.
        if (t == 12) rig.hero(40, std::nullopt);
        if (t == 70) {
            for (auto& v : rig.level.rig->sound.voices)
                if (v.owner == kCrankAt) v.active = false;
        }
        {
            // The animation advances before the mobys update, so the platform's bob reads this
            // tick's frame.
            ServicesContext ctx = rig.level.context(rig.frame);
            moby_anim_advance(ctx, kFloatAt);
        }
        rig.tick_all();
    }
};

// The whole pvar block of each moby goes into the digest, so a change in one word is enough to
// alter it. The seed catches extra random draws, and the event count catches added or lost sound
// requests.
void dedaza_crank_digest(Digest& d, const std::unique_ptr<DedazaCrankRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.position, m.anim.phase, m.pvars);
    d.add(r->rig.level.seed, static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
}

// These digests depend on the rig's setup, the run's script and the fields that
// dedaza_crank_digest adds. A deliberate change to one of them means pinning new values.
const test::GoldenDigests kDedazaCrankGoldens[] = {
    {"DedazaCrankTurn", 150, 0x5784bf6439141d58,
     {0xc8992c7e771fdbfb, 0xa638c51df50a50bb, 0xdb7b318d27446b3d, 0xfa6aec9a250e988e}},
};

TEST(DedazaCrankHeadless, TurnDrivesPlatformAndSliderRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<DedazaCrankRun>(); };
    const auto tick = [](std::unique_ptr<DedazaCrankRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, dedaza_crank_digest, 150);
    // The second run starts from a newly built rig, so state left over from the first run or
    // values that were never set would show as a difference.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, dedaza_crank_digest, 150)));
    EXPECT_TRUE(test::matches_golden(kDedazaCrankGoldens, "DedazaCrankTurn", digests));
    EXPECT_GT(test::distinct_digests(digests), 120u);
    // The run's end: the value at 0, the platform 15 up, the slider at the
    // path's last point with its linked moby.
    auto run = build();
    // The digests do not show which state was reached, so a third run is played out for direct
    // checks. The start at tick 10 and 121 turning ticks end well before 150.
    for (uint64_t t = 0; t < 150; ++t) run->tick(t);
    CrankRig& g = run->rig;
    EXPECT_EQ(g.value(), 0.0f);
    // With the value at 0 there is no sink, so z is 35 plus or minus the bob of 0.75. The
    // tolerance of 0.76 covers any animation frame.
    EXPECT_NEAR(g.m(kFloatAt).position.z.to_host(), 35.0f, 0.76f);
    EXPECT_EQ(g.m(CrankRig::kSlider).position, g.level.game.path_table[0][3]);
    EXPECT_EQ(g.m(CrankRig::kLinked).position, g.level.game.path_table[0][3]);
    EXPECT_EQ(g.m(CrankRig::kCarried).position.x.to_host(), 30.0f);
}

}  // namespace
}  // namespace qz::game
