// The level-4 phase follower and departure effect: the first tick, the
// phase that follows the holder's value through 0.3, 0.4, 1.0 and 0.0 with
// its moving and end sounds (with and without a sound provider), the voice
// stopped while the value stands, NaN progress, empty and 1 to 7-byte
// blocks, broken links, the finished state; the departure effect's start and
// its selectors 0, 1, 3, 4 and 10 over scenes of two to five actors; the
// registry rows; and a headless run of both, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dedaza/phase_follower.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/dedaza_units.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using Rig = test::PhaseFollowerRig;
namespace fp = dedaza_phase_follower_pvar;

constexpr uint64_t kF = Rig::kFollower;

// Counts of the two requests a follower makes: sound 0 of kind 4 while it moves, sound 1 of kind 0
// when it arrives at an end.
struct Sounds {
    size_t moving = 0, ends = 0;
};
// The event list is not cleared between ticks, so the counts are totals since the rig was built. A
// request from another slot or of another pair fails the test here, which lets the callers check
// the two numbers alone.
Sounds sounds(const Rig& r) {
    Sounds s;
    for (const MobyEvent& e : r.level.game.moby_events) {
        EXPECT_EQ(e.slot, kF);
        if (e.sound == 0 && e.kind == 4) ++s.moving;
        else if (e.sound == 1 && e.kind == 0) ++s.ends;
        else ADD_FAILURE() << "an unexpected request " << e.sound << "/" << e.kind;
    }
    return s;
}
// Whether voice v plays the follower's moving sound (the fake gives the end
// request the first free voice, often the one just stopped).
bool voice_plays(Rig& r, int32_t v) {
    // A handle of -1 means no voice; cast to size_t it would index far outside the voices.
    if (v < 0) return false;
    const auto& voice = r.level.rig->sound.voices[static_cast<size_t>(v)];
    return voice.active && voice.owner == kF && voice.sound == 0;
}

// ---- Start --------------------------------------------------------------------------

TEST(DedazaPhaseFollower, FirstTickStartsTheSequenceStill) {
    struct Case {
        uint16_t placed, after;
        float factor;
    };
    // The three cases are a 432 that changes class, a 1052 that already has it, and a 432 at twice
    // the frame factor, where the blend must last 300 * 2 = 600 frames.
    for (const Case c : {Case{432, 1052, 1.0f}, Case{1052, 1052, 1.0f}, Case{432, 1052, 2.0f}}) {
        Rig r(1, c.placed);
        r.level.game.frame_time_factor = f(c.factor);
        // A leftover handle of 9 shows that the start itself writes -1 and does not rely on a
        // fresh block.
        pvar_write_u32(r.level.table, kF, fp::kVoice, 9);
        // The animation a start of sequence 1 with a blend of 300 scaled
        // frames gives, on a copy.
        Rig oracle(1, c.placed);
        {
            ServicesContext ctx = oracle.level.context(1);
            ASSERT_TRUE(moby_play_anim(ctx, kF, 1, 0, c.factor == 1.0f ? 300 : 600));
        }
        r.tick();
        const MobyRecord& m = r.m();
        EXPECT_EQ(m.state, kPhaseFollowing);
        EXPECT_EQ(m.class_id, c.after) << c.placed;
        EXPECT_EQ(m.anim.target_sequence, 1);
        // The start plays the sequence and then sets its speed to 0, so the expected state is the
        // oracle's with just the speed changed. From then on the phase is driven by the holder's
        // value and not by time.
        formats::MobyAnimState still = oracle.m().anim;
        still.speed = f(0.0f);
        if (c.placed == 432) still.trigger_count = 0;  // the change of class: 1052's sequence 0 has none
        EXPECT_EQ(m.anim, still) << c.factor << ": from frame 0, the blend's length, then stopped";
        // Compared with an untouched rig, so the equality above cannot hold merely because neither
        // animation was started.
        EXPECT_NE(m.anim.step, Rig(1, c.placed).m().anim.step) << "the blend did start";
        EXPECT_EQ(r.voice(), -1);
        EXPECT_TRUE(r.level.game.moby_events.empty());
        // The change of class took 1052's template; a placed 1052 kept its record.
        EXPECT_EQ(m.scale.to_host(), c.placed == 432 ? 0.5f : 0.0f) << c.placed;
        EXPECT_EQ(m.priority, c.placed == 432 ? 9 : 0) << c.placed;
    }
}

// ---- Following ------------------------------------------------------------------------

TEST(DedazaPhaseFollower, FollowsTheValueWithItsMovingAndEndSounds) {
    Rig r;
    r.tick();  // start
    // The moving and ends fields are running totals, while playing, class_id and state describe
    // the follower after that step's tick.
    struct Step {
        const char* what;
        float value;
        bool end_voice_first;
        size_t moving, ends;
        bool playing;
        uint16_t class_id;
        uint8_t state;
    };
    // The steps run on one rig, and each depends on the phase and voice the one before left, so
    // they cannot be reordered. A tick is moving when the value differs from the phase: 0.4 to
    // 0.45 moves, 0.45 to 0.45 stands. A moving tick requests the sound just when no voice is
    // playing, which is why the total goes 1, 1, 2, 2, 3.
    const Step steps[] = {
        {"0.3: moving, a voice started", 0.3f, false, 1, 0, true, 1052, 1},
        {"0.4 with the voice playing: no new request", 0.4f, false, 1, 0, true, 1052, 1},
        {"0.45 with the voice ended: requested again", 0.45f, true, 2, 0, true, 1052, 1},
        {"0.45 again: standing, the voice stopped", 0.45f, false, 2, 0, false, 1052, 1},
        {"0.5: moving again", 0.5f, false, 3, 0, true, 1052, 1},
        {"1.0: the end, back to 432, finished", 1.0f, false, 3, 1, false, 432, 2},
        {"0.0 when finished: nothing", 0.0f, false, 3, 1, false, 432, 2},
        {"0.7 when finished: nothing", 0.7f, false, 3, 1, false, 432, 2},
    };
    for (const Step& s : steps) {
        if (s.end_voice_first) r.end_voice();
        // Read before the tick, because a standing or ending tick overwrites the handle with -1
        // and the stopped voice could no longer be looked up.
        const int32_t before = r.voice();
        r.progress(s.value);
        r.tick();
        const Sounds got = sounds(r);
        EXPECT_EQ(got.moving, s.moving) << s.what;
        EXPECT_EQ(got.ends, s.ends) << s.what;
        EXPECT_EQ(voice_plays(r, r.voice()), s.playing) << s.what;
        if (!s.playing) {
            EXPECT_EQ(r.voice(), -1) << s.what;
            EXPECT_FALSE(voice_plays(r, before)) << s.what << ": the old voice stopped";
        }
        EXPECT_EQ(r.m().class_id, s.class_id) << s.what;
        EXPECT_EQ(r.m().state, s.state) << s.what;
        // The phase equals the value while following and on the tick that reaches 1.0. The later
        // 0.0 and 0.7 are ignored, so those two steps are left out here.
        if (s.state == kPhaseFollowing || s.value == 1.0f) {
            EXPECT_EQ(r.m().anim.phase.to_host(), s.value) << s.what;
        }
    }
    EXPECT_EQ(r.m().anim.phase.to_host(), 1.0f) << "finished: the phase stays at the end";
}

// Both ends stop the moving sound and request the end sound, but only 1.0 changes the class back
// and finishes. At 0.0 the follower keeps class 1052 and state 1, so a value that rises again is
// followed.
TEST(DedazaPhaseFollower, ArrivingAtZeroEndsButKeepsFollowing) {
    Rig r;
    r.tick();
    r.progress(0.6f);
    r.tick();
    const int32_t v = r.voice();
    ASSERT_TRUE(voice_plays(r, v));
    r.progress(0.0f);
    r.tick();
    EXPECT_FALSE(voice_plays(r, v));
    EXPECT_EQ(r.voice(), -1);
    EXPECT_EQ(sounds(r).ends, 1u);
    EXPECT_EQ(r.m().class_id, kPhaseFollowerMovingClass);
    EXPECT_EQ(r.m().state, kPhaseFollowing);
    // The two zeros differ in their bits, so a comparison of bits would take this for a movement
    // and then for a second arrival.
    r.progress(-0.0f);
    r.tick();
    EXPECT_EQ(sounds(r).ends, 1u) << "-0.0 equals 0.0: standing";
    r.progress(0.2f);
    r.tick();
    EXPECT_EQ(sounds(r).moving, 2u) << "and it follows on";
}

// A 432 follower whose start could not change its class (no template for
// 1052) ends on 1.0 without changing class or finishing.
TEST(DedazaPhaseFollower, OnlyA1052FollowerFinishes) {
    Rig r;
    // Taken out before the first tick, since that is the tick that changes the class.
    r.level.classes->templates.erase(kPhaseFollowerMovingClass);
    r.tick();
    ASSERT_EQ(r.m().class_id, kPhaseFollowerMovingClass) << "the class id changes without a template";
    // The first tick writes the id 1052 even with the template gone, so 432 is put back by hand.
    // This gives a following 432, for which 1.0 plays the end sound and does nothing more.
    r.m().class_id = kPhaseFollowerIdleClass;
    r.progress(1.0f);
    r.tick();
    EXPECT_EQ(sounds(r).ends, 1u);
    EXPECT_EQ(r.m().state, kPhaseFollowing);
    EXPECT_EQ(r.m().class_id, kPhaseFollowerIdleClass);
}

TEST(DedazaPhaseFollower, NaNProgressCountsAsMoving) {
    Rig r;
    r.tick();
    const Ps2Float nan{0x7fc00000u};
    // Written straight into the holder's block so that the exact NaN bits are known; the phase is
    // then compared by bits, as a float comparison with NaN fails even against itself.
    pvar_write_f32(r.level.table, Rig::kHolder, 0, nan);
    r.tick();
    EXPECT_EQ(r.m().anim.phase.bits, nan.bits);
    EXPECT_EQ(sounds(r).moving, 1u);
    // The value has not changed, yet the comparison still reports a difference. A standing tick
    // would have stopped the voice, so the voice playing on tells the two apart.
    r.tick();
    EXPECT_EQ(sounds(r).moving, 1u) << "NaN never equals NaN: still moving, its voice playing";
    EXPECT_TRUE(voice_plays(r, r.voice()));
}

TEST(DedazaPhaseFollower, WithoutASoundProviderEveryMovingTickRequests) {
    Rig r(1, kPhaseFollowerIdleClass, false);
    r.tick();
    // Without a provider no handle comes back, the word stays -1, and each moving tick asks again:
    // 0.3, 0.4, 0.5 and 0.6 make four requests, the repeated 0.5 none.
    for (float v : {0.3f, 0.4f, 0.5f, 0.5f, 0.6f}) {
        r.progress(v);
        r.tick();
        EXPECT_EQ(r.voice(), -1) << v;
    }
    EXPECT_EQ(sounds(r).moving, 4u) << "one a moving tick, none when standing";
    // A handle other than -1 is left alone (and keeps the requests back)
    // until a standing tick forgets it.
    pvar_write_u32(r.level.table, kF, fp::kVoice, 5);
    r.progress(0.7f);
    r.tick();
    EXPECT_EQ(sounds(r).moving, 4u);
    EXPECT_EQ(r.voice(), 5);
    // The value is still 0.7, so this tick stands, and that is what clears the foreign handle.
    r.tick();
    EXPECT_EQ(r.voice(), -1);
    r.progress(1.0f);
    r.tick();
    EXPECT_EQ(sounds(r).ends, 1u);
    EXPECT_EQ(r.m().state, kPhaseFinished);
}

// ---- Blocks and links ----------------------------------------------------------------

TEST(DedazaPhaseFollower, EmptyBlockRemovesShortBlockStaysInert) {
    // Covers each size below the full block in the three states the follower uses, since the size
    // has to be checked before the state is acted on. Empty and short differ: an empty block
    // removes the moby, a short one leaves the whole record as it was.
    for (size_t size = 0; size < fp::kBlock; ++size) {
        for (uint8_t state : {uint8_t{0}, uint8_t{1}, uint8_t{2}}) {
            Rig r;
            r.m().pvars.resize(size);
            r.m().state = state;
            // A moved value is offered, so a follower that went on despite its short block would
            // change its phase or request a sound.
            r.progress(0.5f);
            const MobyRecord before = r.m();
            r.tick();
            if (size == 0) {
                EXPECT_GE(r.m().state, moby_state::kRemovedStatic) << "removed in state " << int(state);
            } else {
                EXPECT_EQ(r.m(), before) << size << " bytes, state " << int(state);
            }
            EXPECT_TRUE(r.level.game.moby_events.empty()) << size;
        }
    }
}

TEST(DedazaPhaseFollower, BrokenLinkLeavesTheFollowerAlone) {
    struct Case {
        const char* what;
        void (*breaks)(Rig&);
    };
    // The index equal to the table's size is the first bad one, and 3 bytes is one short of the
    // float; the block of exactly 4 bytes above marks the good side of that limit.
    const Case cases[] = {
        {"index -1", [](Rig& r) { pvar_write_u32(r.level.table, kF, fp::kLinked, 0xFFFFFFFFu); }},
        {"index past the table",
         [](Rig& r) { pvar_write_u32(r.level.table, kF, fp::kLinked, static_cast<uint32_t>(r.level.table.size())); }},
        {"a holder of class 281", [](Rig& r) { r.m(Rig::kHolder).class_id = 281; }},
        {"a holder block of 3 bytes", [](Rig& r) { r.m(Rig::kHolder).pvars.resize(3); }},
    };
    {
        // The holder in slot 0 counts too.
        Rig zero;
        zero.tick();
        // The class has to be set as well, because a holder of another class counts as a broken
        // link.
        zero.m(0).class_id = kPhaseHolderClass;
        pvar_write_f32(zero.level.table, 0, 0, f(0.75f));
        pvar_write_u32(zero.level.table, kF, fp::kLinked, 0);
        zero.tick();
        EXPECT_EQ(zero.m().anim.phase.to_host(), 0.75f) << "a holder in slot 0";
    }
    {
        Rig four;
        four.tick();
        four.m(Rig::kHolder).pvars.resize(4);
        four.progress(0.25f);
        four.tick();
        EXPECT_EQ(four.m().anim.phase.to_host(), 0.25f) << "a holder block of exactly 4 bytes is read";
    }
    for (const Case& c : cases) {
        // Each link is broken while the follower is moving with a voice playing. With a broken
        // link the tick ends before the voice is looked at, so the sound is neither stopped, as on
        // a standing tick, nor requested again.
        Rig r;
        r.tick();
        r.progress(0.3f);
        r.tick();
        const int32_t v = r.voice();
        ASSERT_TRUE(voice_plays(r, v)) << c.what;
        c.breaks(r);
        // Copied after the break, because two of the cases change the follower's own link word,
        // which is part of the record.
        const MobyRecord before = r.m();
        r.tick();
        EXPECT_EQ(r.m(), before) << c.what;
        EXPECT_TRUE(voice_plays(r, v)) << c.what << ": its sound plays on";
        EXPECT_EQ(sounds(r).moving, 1u) << c.what;
    }
}

TEST(DedazaPhaseFollower, FinishedStopsItsVoiceEveryTick) {
    Rig r;
    r.tick();
    r.progress(0.3f);
    r.tick();
    const int32_t v = r.voice();
    // The state is set by hand while a voice still plays, which a normal finish would already have
    // stopped. The finished state must therefore stop it by itself and set the handle to -1.
    r.m().state = kPhaseFinished;
    r.tick();
    EXPECT_FALSE(voice_plays(r, v));
    EXPECT_EQ(r.voice(), -1);
    // States outside 0 to 2 leave the record exactly as it was.
    for (uint8_t other : {uint8_t{3}, uint8_t{9}}) {
        Rig k;
        k.m().state = other;
        const MobyRecord before = k.m();
        k.tick();
        EXPECT_EQ(k.m(), before) << int(other);
    }
}

// ---- Departure effect -------------------------------------------------------------

TEST(DedazaDepartureFx, StartsThenEmitsForTheSelectedActor) {
    struct Case {
        const char* what;
        int64_t selector;
        uint64_t actors;
        int actor;  // the one whose effect plays, -1 none
    };
    // Selector 0 picks actor index 3 and needs at least four actors; selector 1 picks index 2 and
    // needs three. The rows with one actor too few check that the index is tested against the
    // scene's size, the others that no actor is picked.
    const Case cases[] = {
        {"selector 0, 3 actors: none", 0, 3, -1},
        {"selector 0, 4 actors: the fourth", 0, 4, 3},
        {"selector 0, 5 actors: the fourth", 0, 5, 3},
        {"selector 1, 2 actors: none", 1, 2, -1},
        {"selector 1, 3 actors: the third", 1, 3, 2},
        {"selector 1, 5 actors: the third", 1, 5, 2},
        {"selector 3: none", 3, 5, -1},
        {"selector 4: none", 4, 5, -1},
        {"selector 10: none", 10, 5, -1},
    };
    for (const Case& c : cases) {
        test::DepartureRig r;
        r.scene(c.selector, c.actors);
        // The oracle is never ticked. The test calls the effect on the expected actor itself, so
        // equal seeds and particles mean that the unit made the same calls with the same random
        // draws.
        test::DepartureRig oracle;
        oracle.scene(c.selector, c.actors);
        // What the start tick writes is set by hand, as the oracle has no start tick of its own.
        oracle.m().state = 1;
        oracle.m().activation_distance = 255;
        r.tick();
        EXPECT_EQ(r.m().state, 1) << c.what;
        EXPECT_EQ(r.m().activation_distance, 255) << c.what;
        EXPECT_EQ(r.level.seed, oracle.level.seed) << c.what << ": the start tick emits nothing";
        // Both go on from the same frame number after the start tick, so the effect gets the same
        // context on either side.
        oracle.frame = r.frame;
        for (int t = 0; t < 3; ++t) {
            r.tick();
            if (c.actor >= 0) {
                ServicesContext ctx = oracle.level.context(oracle.frame);
                creature_motion_fx(ctx, oracle.level.game.pending_scene->actors[static_cast<size_t>(c.actor)]);
            }
            ++oracle.frame;
            EXPECT_EQ(r.level.seed, oracle.level.seed) << c.what << " tick " << t;
            EXPECT_TRUE(*r.level.particles == *oracle.level.particles) << c.what << " tick " << t;
        }
        if (c.actor >= 0) {
            // Without this check two rigs that both emitted nothing would pass; 1234 is the seed a
            // rig begins with.
            EXPECT_NE(r.level.seed, 1234u) << c.what << ": two draws a puff";
        }
    }
}

TEST(DedazaDepartureFx, NothingWithoutAPendingLevelChange) {
    struct Case {
        const char* what;
        uint32_t flow_mode;
        bool scene;
    };
    // Emission needs flow mode 2 and a pending scene together. Each case takes away one of them,
    // and the first of the four ticks is spent on the start.
    for (const Case& c : {Case{"flow mode 1", 1, true}, Case{"no scene", 2, false}, Case{"flow mode 0", 0, true}}) {
        test::DepartureRig r;
        if (c.scene) r.scene(0, 5);
        r.level.game.flow_mode = c.flow_mode;
        for (int t = 0; t < 4; ++t) r.tick();
        EXPECT_EQ(r.level.seed, 1234u) << c.what;
        EXPECT_EQ(r.level.particles->live_count, 0) << c.what;
    }
    test::DepartureRig other;
    other.scene(0, 5);
    // The scene is one that would emit for actor 3 in state 1, so the silence comes from the state
    // alone.
    other.m().state = 2;
    other.tick();
    EXPECT_EQ(other.level.seed, 1234u) << "state 2: nothing";
    EXPECT_EQ(other.m().state, 2);
}

TEST(DedazaPhaseFollower, TheRegistryRowsRunTheUnits) {
    struct Row {
        const char* name;
        UnitRoutine routine;
    };
    // Function addresses are compared, so a row that points at another unit's routine fails even
    // though both have the same type.
    for (const Row& row : {Row{"U154 432", &dedaza_phase_follower_update}, Row{"U179 1549", &dedaza_departure_fx_update}}) {
        EXPECT_EQ(test::only_row_routine(row.name), row.routine) << row.name;
    }
}

// ---- Headless ----------------------------------------------------------------------

// Three followers (a 432, a 1052, a 432 whose link breaks at tick 300) on a
// holder whose value rests, moves, stops at 0.0 and finally reaches 1.0;
// voices ended from outside every 37 ticks; and a departure effect under a
// scene whose selector runs through 0, 1, 3, 4 and 10, the level change
// called off between ticks 500 and 550.
struct FollowerRun {
    Rig rig{3};
    test::DepartureRig departure;
    FollowerRun() {
        rig.m(kF + 1).class_id = kPhaseFollowerMovingClass;
        departure.scene(0, 5);
    }
    // The ramps are continuous where they meet: tick 60 still gives 0.3, tick 160 gives 0.4, and
    // tick 259 gives 0.4 - 0.396 = 0.004. The exact 0.0 and 1.0 come from the constant branches,
    // because the follower recognises its ends by equality and a rounded ramp might miss them.
    // Tick 449 gives 0.952, so the last step jumps to 1.0.
    static float value_at(uint64_t t) {
        if (t < 60) return 0.3f;
        if (t < 160) return 0.3f + 0.001f * static_cast<float>(t - 60);
        if (t < 260) return 0.4f - 0.004f * static_cast<float>(t - 160);
        if (t < 330) return 0.0f;
        if (t < 450) return 0.0f + 0.008f * static_cast<float>(t - 330);
        return 1.0f;
    }
    void tick(uint64_t t) {
        rig.progress(value_at(t));
        // Tick 0 counts as well. After such a tick a moving follower finds its voice ended and
        // requests the sound again, which the count of events in the digest picks up.
        if (t % 37 == 0)
            for (auto& v : rig.level.rig->sound.voices) v.active = false;
        if (t == 300) pvar_write_u32(rig.level.table, kF + 2, fp::kLinked, 0xFFFFFFFFu);
        // One context serves the three followers, so they see the same frame number and the
        // counter goes up once a tick.
        ServicesContext ctx = rig.level.context(rig.frame++);
        for (uint64_t k = 0; k < 3; ++k) dedaza_phase_follower_update(ctx, kF + k);
        const int64_t selectors[] = {0, 1, 3, 4, 10};
        // Each selector lasts 100 ticks, and ticks 500 to 599 are back at selector 0. The first
        // half of that stretch is silent because of the flow mode below, the second half emits
        // again. The scene must exist already, which the constructor sees to.
        departure.level.game.pending_scene->scene = selectors[(t / 100) % 5];
        departure.level.game.flow_mode = t >= 500 && t < 550 ? 1 : 2;
        departure.tick();
    }
};

// The raw blocks go in too, so a changed voice handle or link word shows even when class, state
// and phase agree. The pinned values below hold for this set of fields; a field added or dropped
// here needs new ones.
void follower_digest(Digest& d, const std::unique_ptr<FollowerRun>& r) {
    for (uint64_t k = 0; k < 3; ++k) {
        const MobyRecord& m = r->rig.level.table.records[kF + k];
        d.add(m.state, m.class_id, m.anim.phase, m.anim.speed, m.anim.target_sequence, m.scale, m.pvars);
    }
    d.add(static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
    d.add(r->departure.level.seed, r->departure.m().state);
    d.add(static_cast<uint64_t>(r->departure.level.particles->live_count));
}

// The name and the 600 ticks repeat what the test below passes to the runner and to the lookup, so
// the three have to be changed together.
const test::GoldenDigests kFollowerGoldens[] = {
    {"DedazaPhaseFollowers", 600, 0xb47563fa5bebf8a4,
     {0xa04a726c1e41cc51, 0x9d89bc931e35c7a7, 0x66887908c2f481b7, 0xa8668a8ea7a09432, 0xdceedfbd4f5f5983,
      0xfcd3bb9c7ed2c7a0, 0xffd984e78f46319a, 0x4d9a2d55b9dff368, 0xb62df680a990f40d, 0xb62df680a990f40d,
      0x17114c06012c8960}},
};

// Two runs built from scratch must agree before the pinned values are consulted, which separates a
// run that is not repeatable from one whose behaviour has changed. The count of distinct digests
// guards against a run that stands still; the resting stretches of the value are why it asks for
// 300 and not for nearly 600.
TEST(DedazaPhaseFollowerHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<FollowerRun>(); };
    const auto tick = [](std::unique_ptr<FollowerRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, follower_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, follower_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kFollowerGoldens, "DedazaPhaseFollowers", digests));
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
