// The level-10 timed jet: the first blow after the level's countdown, the
// blow and pause lengths as they are, the three particles along its axis,
// its sound (requested again when it ends on its own, every tick without a
// provider, stopped at the end of the blow), and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/dodiv/jet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/type40.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace djet_pv = dodiv_jet_pvar;

// Slot 1 belongs to the rig's own jet. The headless run adds its two further jets in slots 2 and
// 3, so they never overwrite this one.
constexpr uint64_t kDodivJetSlot = 1;

// Holds a level with one jet and drives it a tick at a time. With the default arguments a blow
// lasts 3 ticks and a pause 2, so a full cycle takes 5.
struct DodivJetRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(3, 2);
    uint64_t frame = 1;
    explicit DodivJetRig(int32_t countdown = 0, int32_t blow = 3, int32_t pause = 2, float speed = 2.0f) {
        level.game.current_level = 10;
        MobyRecord& m = level.table.records[kDodivJetSlot];
        m.class_id = 702;
        m.state = 0;
        m.pvars.assign(djet_pv::kBlock - 8, 0);  // grown by the jet
        m.position = {f(4), f(5), f(6), f(1)};
        pvar_write_f32(level.table, kDodivJetSlot, djet_pv::kSpeed, f(speed));
        pvar_write_u32(level.table, kDodivJetSlot, djet_pv::kBlowTicks, static_cast<uint32_t>(blow));
        pvar_write_u32(level.table, kDodivJetSlot, djet_pv::kPauseTicks, static_cast<uint32_t>(pause));
        // The block has its full length while the countdown is written, and the added bytes are
        // filled with 0xAB so that they do not start out as zeros.
        level.table.records[kDodivJetSlot].pvars.resize(djet_pv::kBlock, 0xAB);
        pvar_write_u32(level.table, kDodivJetSlot, djet_pv::kCountdown, static_cast<uint32_t>(countdown));
        // Cuts the last four bytes off again, so the jet starts on a block that is too short and
        // has to lengthen it itself. The countdown test checks that the size is back at kBlock
        // afterwards.
        level.table.records[kDodivJetSlot].pvars.resize(djet_pv::kBlock - 4);
    }
    MobyRecord& m() { return level.table.records[kDodivJetSlot]; }
    int32_t i32(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, kDodivJetSlot, at)); }
    // One tick; the number of type-40 particles it asked for.
    uint64_t tick() {
        // The counter runs on over the whole level, so the difference before and after the update
        // is what this one tick added. It also moves when there are no providers, which the quiet
        // jet in the sound test relies on.
        const uint64_t before = level.game.particle_types.counts[40];
        ServicesContext ctx = level.context(frame++);
        dodiv_jet_update(ctx, kDodivJetSlot);
        return level.game.particle_types.counts[40] - before;
    }
    std::vector<uint64_t> run(int ticks) {
        std::vector<uint64_t> out;
        for (int i = 0; i < ticks; ++i) out.push_back(tick());
        return out;
    }
};

TEST(DodivJet, TheFirstBlowComesAfterTheLevelCountdown) {
    struct Case {
        int32_t countdown;
        std::vector<uint64_t> made;
    };
    // The silent ticks at the start number the larger of 1 and the countdown: a countdown of 3
    // gives three zeros before the first blow, while 0, 1 and -5 all give one. Then follow 3
    // blowing ticks and 2 of pause.
    const Case cases[] = {
        {0, {0, 3, 3, 3, 0, 0, 3}},
        {1, {0, 3, 3, 3, 0, 0, 3}},
        {3, {0, 0, 0, 3, 3, 3, 0}},
        {-5, {0, 3, 3, 3, 0, 0, 3}},
    };
    for (const Case& c : cases) {
        DodivJetRig r(c.countdown);
        EXPECT_EQ(r.run(7), c.made) << c.countdown;
        EXPECT_EQ(r.m().pvars.size(), djet_pv::kBlock);
    }
}

TEST(DodivJet, OneBlowingTickGivesOneTickOfParticlesACycle) {
    // A blow of 1 and a pause of 4 make a cycle of 5, so after the one starting tick the particles
    // come at indexes 1, 6 and 11.
    DodivJetRig r(0, 1, 4);
    EXPECT_EQ(r.run(12), (std::vector<uint64_t>{0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3}));
}

TEST(DodivJet, BlowsAlongItsAxisAtThreePlaces) {
    struct Case {
        float speed;
        // Speed 2 gives 2 x 3 x 0.016666668, about 0.1, so the three particles stand near z 6,
        // 6.033 and 6.066. Speed 0 puts all of them at 6.
        float step;  // the z step of a particle (the axis is up for no rotation)
    };
    for (const Case& c : {Case{2.0f, 2.0f * 3.0f * 0.016666668f}, Case{0.0f, 0.0f}}) {
        DodivJetRig r(0, 5, 5, c.speed);
        // The first tick only starts the jet and makes nothing, so the count is taken after it and
        // the three particles belong to the second tick.
        r.tick();
        const uint64_t before = r.level.particles->created_count;
        r.tick();
        ASSERT_EQ(r.level.particles->created_count - before, 3u) << c.speed;
        std::vector<float> zs;
        for (const Particle& p : r.level.particles->particles) {
            if (p.u8(3) != 68) continue;  // the jet's kind of particle
            zs.push_back(p.f32(16 + 8).to_host());
            EXPECT_EQ(p.u8(flame40::kFlags), 64) << "the game's spawn mode";
        }
        ASSERT_EQ(zs.size(), 3u);
        // Sorted so that the order in which the pool holds the three particles does not matter.
        std::sort(zs.begin(), zs.end());
        EXPECT_EQ(zs[0], 6.0f) << c.speed;
        EXPECT_FLOAT_EQ(zs[1], 6.0f + 0.33f * c.step) << c.speed;
        EXPECT_FLOAT_EQ(zs[2], 6.0f + 0.66f * c.step) << c.speed;
    }
}

TEST(DodivJet, ItsSoundIsKeptWhilePlayingRequestedAgainWhenEndedAndStoppedAfterTheBlow) {
    // With a blow of 4, tick 1 is silent and ticks 2 to 5 blow. The steps below use up exactly
    // these five, so adding a tick anywhere shifts the one that ends the blow.
    DodivJetRig r(0, 4, 3);
    r.tick();
    r.tick();
    ASSERT_EQ(r.level.game.moby_events.size(), 1u);
    // This reference is read only before the next tick, since a later request adds to the same
    // container.
    const MobyEvent& e = r.level.game.moby_events[0];
    EXPECT_EQ(e.kind, 4u);
    EXPECT_EQ(e.class_id, 702);
    EXPECT_EQ(e.class_id_again, kDodivJetSound);
    const int32_t voice = r.i32(djet_pv::kVoice);
    ASSERT_GE(voice, 0);
    r.tick();
    EXPECT_EQ(r.level.game.moby_events.size(), 1u) << "still playing";
    r.level.rig->sound.voices[static_cast<size_t>(voice)].active = false;
    r.tick();
    EXPECT_EQ(r.level.game.moby_events.size(), 2u) << "ended on its own: asked again";
    // Has to be read before the next tick, which sets the field to -1. The release checked below
    // must name this second voice, not the first one.
    const int32_t second = r.i32(djet_pv::kVoice);
    r.tick();  // the last blowing tick
    EXPECT_EQ(r.m().state, 0);
    EXPECT_EQ(r.i32(djet_pv::kVoice), -1);
    ASSERT_FALSE(r.level.rig->sound.releases.empty());
    EXPECT_EQ(r.level.rig->sound.releases.back(),
              (std::pair<uint32_t, uint32_t>{static_cast<uint32_t>(second), static_cast<uint32_t>(kDodivJetSlot)}));

    // One silent tick and three blowing ones give 3 requests and 3 x 3 = 9 counted particles. With
    // no voice to keep, the jet asks anew on each blowing tick.
    DodivJetRig quiet(0, 3, 3);
    quiet.level.with_providers = false;
    quiet.run(4);
    EXPECT_EQ(quiet.level.game.moby_events.size(), 3u) << "a request every blowing tick";
    EXPECT_EQ(quiet.level.game.particle_types.counts[40], 9u) << "the counter without particles";
}

// ---- Headless ----------------------------------------------------------------------

// Three jets of different timings and axes, 600 ticks; at ticks 150 and 400
// the first jet's sound is ended from outside.
struct DodivJetRun {
    // Cycles of 33, 21 and 27 ticks for slots 1, 2 and 3 keep the jets drifting against each
    // other. Slot 2, for example, blows 5 x 2 = 10 ticks and pauses 9 + 2 = 11.
    DodivJetRig rig{7, 20, 13, 1.5f};
    DodivJetRun() {
        for (uint64_t s : {uint64_t{2}, uint64_t{3}}) {
            MobyRecord& m = rig.level.table.records[s];
            m.class_id = 702;
            m.state = 0;
            m.pvars.assign(djet_pv::kBlock, 0);
            m.position = {f(10.0f * static_cast<float>(s)), f(3), f(2), f(1)};
            m.rotation = {f(0.4f * static_cast<float>(s)), f(-0.3f), f(1.0f), f(0)};
            pvar_write_f32(rig.level.table, s, djet_pv::kSpeed, f(0.5f + static_cast<float>(s)));
            pvar_write_u32(rig.level.table, s, djet_pv::kBlowTicks, static_cast<uint32_t>(5 * s));
            pvar_write_u32(rig.level.table, s, djet_pv::kPauseTicks, static_cast<uint32_t>(9 + s));
        }
    }
    void tick(uint64_t t) {
        // The voices are ended before the jets are updated, so the first jet meets the change on
        // this same tick. At 150 it is blowing: its blows start at tick 7, and 143 is 11 ticks
        // into a cycle of 33.
        if (t == 150 || t == 400)
            for (auto& v : rig.level.rig->sound.voices)
                if (v.owner == kDodivJetSlot) v.active = false;
        for (uint64_t s = 1; s <= 3; ++s) {
            ServicesContext ctx = rig.level.context(t + 1);
            dodiv_jet_update(ctx, s);
        }
    }
};

void dodiv_jet_digest(Digest& d, const std::unique_ptr<DodivJetRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    // Takes in the full state of the jets, but only the number of events and releases, not what
    // they contain. The order of the adds is part of the pinned values.
    for (const MobyRecord& m : l.table.records) d.add(m.state, m.pvars);
    d.add(l.seed, static_cast<uint64_t>(l.game.moby_events.size()), l.particles->created_count);
    d.add(static_cast<uint64_t>(l.rig->sound.releases.size()));
}

// Found by the name DodivJets and taken over the same 600 ticks as the test runs. Changing the
// jets' timings, speeds or axes above, or what the digest takes in, calls for new values.
const test::GoldenDigests kDodivJetGoldens[] = {
    {"DodivJets", 600, 0xc340e1389cbb4ac5,
     {0xd56b0804861dfd12, 0x5b248a591a105563, 0xbd47c03898ba41e5, 0xda5a6bdec8fb732d, 0x10bea51116a1f289,
      0xd470a580e9885cba, 0xaa3e0e6c272cf589, 0x3d01e3a81e885fba, 0xe8e11ee8802d3c93, 0xb5e76b0760856a53,
      0xdc0e8e14cbb32bf9}},
};

TEST(DodivJetHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<DodivJetRun>(); };
    const auto tick = [](std::unique_ptr<DodivJetRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, dodiv_jet_digest, 600);
    // The second run starts from a freshly built level, so a difference here points to state that
    // outlives a run, while a difference from the pinned values alone points to changed behaviour.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, dodiv_jet_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kDodivJetGoldens, "DodivJets", digests));
    // Guards against a run that stands still, which would repeat perfectly but give the same
    // digest over and over.
    EXPECT_GT(test::distinct_digests(digests), 400u);
}

}  // namespace
}  // namespace qz::game
