// Scripted runs of the hero, one digest per tick (the hero and the effect
// requests the consumer received), two runs agreeing: the crouch flip, a
// hit with its knock-back, the three-swing wrench combo by the swing table,
// the jump attack and its landing slam, the comet strike, the burn bounce to the burn death
// on a burning floor, a pit fall to its death, and a long fall.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/wrench_table.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// What one tick left behind: the hero, his animation and the effect
// requests the consumer received in that tick.
struct TickLog {
    HeroRecord hero;
    HeroAnimState anim;
    std::vector<EffectRequest> requests;

    size_t count(uint32_t kind) const {
        return static_cast<size_t>(
            std::count_if(requests.begin(), requests.end(), [&](const EffectRequest& r) { return r.kind == kind; }));
    }
    // The last request of the kind (the feet's dust puffs may follow it).
    const EffectRequest& last(uint32_t kind) const {
        const auto it = std::find_if(requests.rbegin(), requests.rend(), [&](const EffectRequest& r) { return r.kind == kind; });
        return *it;
    }
};

struct RunLog {
    std::vector<uint64_t> digests;
    std::vector<TickLog> ticks;
    std::vector<uint32_t> states;
    std::vector<float> x;
    std::vector<int32_t> health;
    RecordingEffectConsumer consumer;
    size_t hit_events = 0;
};

using MakeRig = std::function<std::unique_ptr<HeroRig>()>;
using Script = std::function<PadFrame(uint64_t)>;
// Runs ahead of each tick (to deliver a hit) or after it (to play the part
// of a consumer that clears what it read).
using Hook = std::function<void(HeroRig&, uint64_t)>;

std::unique_ptr<HeroRig> room_rig() { return std::make_unique<HeroRig>(); }

RunLog run(const MakeRig& make, uint64_t ticks, const Script& script, const Hook& before = {},
           const Hook& after = {}) {
    std::unique_ptr<HeroRig> rig = make();
    RunLog out;
    for (uint64_t t = 0; t < ticks; ++t) {
        if (before) before(*rig, t);
        rig->step(script(t));
        const size_t first = out.consumer.requests.size();
        hero_drain_effect_requests(rig->hero, out.consumer);
        Digest d;
        digest_fields(d, *rig);
        for (size_t i = first; i < out.consumer.requests.size(); ++i) digest_fields(d, out.consumer.requests[i]);
        out.digests.push_back(d.finish());
        out.ticks.push_back({rig->hero, rig->anim.state,
                             {out.consumer.requests.begin() + static_cast<std::ptrdiff_t>(first),
                              out.consumer.requests.end()}});
        out.states.push_back(rig->hero.state);
        out.x.push_back(rig->hero.position.x.to_host());
        out.health.push_back(rig->hero.health);
        if (after) after(*rig, t);
    }
    for (const HeroEvent& e : rig->hero.hero_events) out.hit_events += e.kind == 2 ? 1 : 0;
    return out;
}

RunLog run(uint64_t ticks, const Script& script, const Hook& before = {}) {
    return run(room_rig, ticks, script, before);
}

// The first tick at or after `from` that satisfies `pred`, or the run's length.
size_t first_tick(const RunLog& r, size_t from, const std::function<bool(const TickLog&)>& pred) {
    for (size_t t = from; t < r.ticks.size(); ++t)
        if (pred(r.ticks[t])) return t;
    return r.ticks.size();
}

// ---- The crouch flip and a hit ----------------------------------------------------

// Crouch with R1, pull the stick back (a direction press), then the cross
// two ticks later while still crouching: the flip, and the landing.
PadFrame flip_script(uint64_t t) {
    if (t < 10) return PadFrame{};
    if (t < 20) return pad_stick(0.0f, 0.0f, pad::kR1);
    if (t < 22) return pad_stick(0.0f, 1.0f, pad::kR1);
    if (t < 26) return pad_stick(0.0f, 1.0f, pad::kR1 | pad::kCross);
    return PadFrame{};
}

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kHeroRunGoldens[] = {
    {"HeroRuns.TheCrouchFlip", 120, 0xb4a3254f0f154219,
     {0x9272ec5f9f9c80d9, 0x59bddae0d540dcfa, 0x526b1cca0dd71c82}},
    {"HeroRuns.AHitKnocksTheHeroBack", 150, 0x128253d254751ed0,
     {0xf8c917ed1476faa8, 0x84aab2a1fccb779c, 0x5a3d1bf5d6359c1a, 0x51e38e65715121f3}},
    {"HeroRuns.ThreeWrenchSwings", 110, 0xc26cb9a4d435b8b4,
     {0xb1d5de3c2cb7c9c4, 0x0a9fa62c0eb50c2d, 0xae31daf07a50ccef}},
    {"HeroRuns.TheJumpAttack", 90, 0x43c376ae0d56ded7,
     {0xb1d5de3c2cb7c9c4, 0xdfc161ab9778eab5, 0x2555ccd566bf282f}},
    {"HeroRuns.TheCometStrike", 140, 0x981c6cf07800e8cd,
     {0xb1d5de3c2cb7c9c4, 0x2a1e6e5a9499097e, 0x3b1bb0861bd5b7cc, 0x7965ea968fc65c31}},
    {"HeroRuns.BurnBounces", 320, 0x50828d4acd5a10f9,
     {0xc2a61e278016e20e, 0x4ef264eb6b732215, 0x822f172405bae3df, 0x76c2d43983756b3b, 0x67a239ec961bb3e0,
      0x5aae9578c5909455, 0xfd8666b6778cdff3}},
    {"HeroRuns.APitFall", 400, 0xd182bcaa13966307,
     {0x061e8083630c2c81, 0x7f2ff3f9a1c4ffe3, 0xfc077c38b2f9cf6e, 0x94e660b38d384eed, 0x9a3a0d78b8a1ce45,
      0x79804ec516dda05f, 0x99a315c06cf8d8f7, 0x6fb1d18ce9f65d7c}},
    {"HeroRuns.ALongFall", 200, 0xeca3b4606c93ee36,
     {0x88b164c0c9975706, 0x0d9608cba3139ba6, 0x6ddd4850a5a607ab, 0xfb33c7a6b90b136c, 0xac7b5fe1d2a4ed3c}},
};

TEST(HeroRuns, TheCrouchFlipRunsTheSameTwiceAndLands) {
    const RunLog first = run(120, flip_script);
    const RunLog second = run(120, flip_script);
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kHeroRunGoldens, "HeroRuns.TheCrouchFlip", first.digests));
    const std::set<uint32_t> states(first.states.begin(), first.states.end());
    EXPECT_TRUE(states.contains(4u)) << "the crouch";
    EXPECT_TRUE(states.contains(11u)) << "the flip";
    EXPECT_EQ(HERO_STATES[first.states.back()].kind, hero_kind::kIdle) << "landed and standing";
}

// A walk along +x, a hit from a source ahead of the hero at tick 30.
PadFrame walk_script(uint64_t t) { return t < 30 ? pad_stick(0.0f, -0.5f) : PadFrame{}; }

// The game tick writes the pending hit every tick: none but at tick 30.
void hit_at_30(HeroRig& rig, uint64_t t) {
    rig.hero.pending_hit.reset();
    if (t != 30) return;
    PendingHit hit;
    hit.tag = 1;
    hit.source_class = 10;
    hit.source_position = {rig.hero.position.x + f(1.0f), rig.hero.position.y, rig.hero.position.z};
    hit.mask = 1;
    hit.damage = f(1.0f);
    rig.hero.pending_hit = hit;
}

TEST(HeroRuns, AHitKnocksTheHeroBackAndHeRecovers) {
    const RunLog first = run(150, walk_script, hit_at_30);
    const RunLog second = run(150, walk_script, hit_at_30);
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kHeroRunGoldens, "HeroRuns.AHitKnocksTheHeroBack", first.digests));
    const std::set<uint32_t> states(first.states.begin(), first.states.end());
    EXPECT_TRUE(states.contains(22u)) << "the hurt state";
    EXPECT_EQ(first.hit_events, 1u);
    EXPECT_EQ(first.health[29], first.health[0]);
    EXPECT_EQ(first.health.back(), first.health[0] - 1) << "one point for the hit";
    EXPECT_LT(first.x[60], first.x[30]) << "knocked back, away from the source";
    EXPECT_NE(HERO_STATES[first.states.back()].kind, hero_kind::kHurt) << "back in control";
}

// ---- Wrench attacks ---------------------------------------------------------------

// The swing and jump-attack sequences long enough (40 frames) for every
// frame of the swing table to come.
std::unique_ptr<HeroRig> wrench_rig() {
    auto rig = std::make_unique<HeroRig>();
    HeroSequenceSet set = hero_sequence_set();
    for (const uint32_t s : {23u, 24u, 25u, 43u}) {
        HeroSequence seq;
        for (uint32_t k = 0; k < 40; ++k) seq.frames.push_back({ps2::kOne, static_cast<int16_t>(16 * k)});
        seq.end_count = 40;
        seq.seq_byte = static_cast<uint8_t>(s);
        set.sequences[s] = seq;
    }
    rig->anim = live_hero_anim(nullptr, std::move(set));
    HeroRecord& h = rig->hero;
    h.held_item = HeldItem{};
    h.held_item->held_item_class = 71;  // the wrench model, in hand
    h.held_item_tag = 2;
    h.held_item_id = 8;
    h.attack_button_mask = pad::kSquare;
    return rig;
}

// The square at tick 5, again at 33 (frame 23 of the first swing: past its
// buffer start 19, before its chain start 26) and at 50 (frame 7 of the
// second swing, its buffer start).
PadFrame combo_script(uint64_t t) {
    return t == 5 || t == 33 || t == 50 ? pad_stick(0.0f, 0.0f, pad::kSquare) : PadFrame{};
}

TEST(HeroRuns, ThreeWrenchSwingsChainByTheSwingTable) {
    const RunLog first = run(wrench_rig, 110, combo_script);
    const RunLog second = run(wrench_rig, 110, combo_script);
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kHeroRunGoldens, "HeroRuns.ThreeWrenchSwings", first.digests));
    ASSERT_EQ(first.states[4], 0u);
    size_t entry = 5;
    for (int32_t step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        const size_t t = first_tick(first, entry, [&](const TickLog& l) {
            return l.hero.state == 19 && l.hero.wrench_combo_step == step;
        });
        ASSERT_LT(t, first.ticks.size());
        EXPECT_EQ(first.ticks[t].anim.target_seq, 23 + step);
        if (step == 0) {
            EXPECT_EQ(t, 5u) << "the first press starts the first swing";
        } else {
            // The chain comes on the first tick past the running swing's
            // chain start, while it is still below its chain end.
            const WrenchSwingRow& row = wrench_swing_row(step - 1);
            const TickLog& before = first.ticks[t - 1];
            EXPECT_EQ(before.hero.wrench_combo_step, step - 1);
            EXPECT_LE(before.anim.time.to_host(), static_cast<float>(row.chain_start));
            EXPECT_LT(first.ticks[t].anim.time.to_host(), static_cast<float>(row.chain_end));
        }
        entry = t;
    }
    // The third swing runs past its end frame and the hero stands again.
    const size_t idle = first_tick(first, entry, [](const TickLog& l) { return l.hero.state == 0; });
    ASSERT_LT(idle, first.ticks.size());
    EXPECT_LE(first.ticks[idle - 1].anim.time.to_host(), static_cast<float>(wrench_swing_row(2).end));
    EXPECT_GT(first.ticks[idle].anim.time.to_host(), static_cast<float>(wrench_swing_row(2).end));
    EXPECT_EQ(first.ticks.back().hero.wrench_swing_count, 3);
}

// A jump at tick 5, the square at tick 30 high in the air.
PadFrame jump_attack_script(uint64_t t) {
    if (t == 5) return pad_stick(0.0f, 0.0f, pad::kCross);
    if (t == 30) return pad_stick(0.0f, 0.0f, pad::kSquare);
    return PadFrame{};
}

// The item update reads and clears the slam request.
void clear_slam(HeroRig& rig, uint64_t) { rig.hero.wrench_slam_request = 0; }

TEST(HeroRuns, TheJumpAttackClimbsHangsFallsAndSlamsOnLanding) {
    const RunLog first = run(wrench_rig, 90, jump_attack_script, {}, clear_slam);
    const RunLog second = run(wrench_rig, 90, jump_attack_script, {}, clear_slam);
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kHeroRunGoldens, "HeroRuns.TheJumpAttack", first.digests));
    ASSERT_EQ(first.states[29], 7u);
    ASSERT_EQ(first.states[30], 20u);
    EXPECT_EQ(first.ticks[30].hero.wrench_combo_step, 4);
    EXPECT_EQ(first.ticks[30].hero.item_switch_lockout, 10);
    const size_t landed = first_tick(first, 30, [](const TickLog& l) { return l.hero.airborne_frames == 0; });
    ASSERT_LT(landed, 70u);
    // The motion of a tick sees the frame count before it rises: tick 30 + k
    // ran motion frame k - 1.
    auto vz = [&](int32_t frame) { return first.ticks[31 + static_cast<size_t>(frame)].hero.velocity.z; };
    EXPECT_EQ(vz(3), f(0.12833333f)) << "the rise below 1.8 above the ground is reached";
    for (int32_t k = 1; k <= 3; ++k) EXPECT_GT(vz(k), vz(k - 1)) << k;
    for (int32_t k = 9; k <= 14; ++k) EXPECT_EQ(vz(k), vz(8)) << "hangs, frame " << k;
    bool falling = false;
    for (int32_t k = 15; 31 + static_cast<size_t>(k) < landed; ++k) {
        EXPECT_EQ(vz(k), vz(k - 1) - f(0.036111109f)) << "falls, frame " << k;
        const HeroRecord& h = first.ticks[31 + static_cast<size_t>(k)].hero;
        if (!falling && vz(k).negative()) {
            falling = true;
            EXPECT_EQ(h.jump_attack_falling, ps2::kOne) << "marked on the first frame going down";
        }
    }
    EXPECT_TRUE(falling);
    // The slam: posted on the ticks whose motion is past frame 23.5 of the
    // settled sequence while still going down in the air.
    std::vector<size_t> slams;
    for (size_t t = 30; t < first.ticks.size(); ++t)
        if (first.ticks[t].hero.wrench_slam_request == 1) slams.push_back(t);
    ASSERT_FALSE(slams.empty());
    for (const size_t t : slams) {
        SCOPED_TRACE(t);
        EXPECT_GT(first.ticks[t].anim.time.to_host(), 23.5f);
        EXPECT_GT(first.ticks[t - 1].hero.airborne_frames, 0) << "still in the air when posted";
        const auto& v = first.ticks[t].hero.wrench_slam.values;
        const HeroRecord& before = first.ticks[t - 1].hero;
        EXPECT_EQ(v[0], before.position.x);
        EXPECT_EQ(v[1], before.position.y);
        EXPECT_EQ(v[2], before.position.z - ps2::kHalf);
        EXPECT_EQ(v[4], f(2.0f)) << "2 cos(yaw), facing +x";
        EXPECT_EQ(v[5], ps2::kZero);
        EXPECT_EQ(v[6], ps2::kZero);
        EXPECT_EQ(v[7].bits, 0x45AFDF66u) << "5627.9248";
    }
    EXPECT_LE(slams.back(), landed) << "no slam once he stands";
    // On the ground the swing runs at double speed until frame 26, then ends
    // past its end frame 30.
    const size_t idle = first_tick(first, 30, [](const TickLog& l) { return l.hero.state == 0; });
    ASSERT_LT(idle, first.ticks.size());
    EXPECT_GT(first.ticks[idle].anim.time.to_host(), static_cast<float>(wrench_swing_row(4).end));
    EXPECT_LE(first.ticks[idle - 1].anim.time.to_host(), static_cast<float>(wrench_swing_row(4).end));
    for (size_t t = landed + 1; t < idle; ++t) {
        const float before = first.ticks[t - 1].anim.time.to_host();
        const float step = first.ticks[t].anim.time.to_host() - before;
        EXPECT_NEAR(step, before < 26.0f ? 2.0f : 1.0f, 1e-4f) << t;
    }
}

// ---- The comet strike -----------------------------------------------------------

// The wrench rig with the strike's sequence (26) long enough for its end
// frame 91 to come.
std::unique_ptr<HeroRig> comet_rig() {
    auto rig = wrench_rig();
    HeroSequenceSet set = rig->anim.set();
    HeroSequence seq;
    for (uint32_t k = 0; k < 100; ++k) seq.frames.push_back({ps2::kOne, static_cast<int16_t>(16 * k)});
    seq.end_count = 100;
    seq.seq_byte = 26;
    set.sequences[26] = seq;
    rig->anim = live_hero_anim(nullptr, std::move(set));
    return rig;
}

// R1 held with the square at tick 5: the strike.
PadFrame comet_script(uint64_t t) { return t == 5 ? pad_stick(0.0f, 0.0f, pad::kR1 | pad::kSquare) : PadFrame{}; }

// The strike winds up in a loop of frames 6 to 21 until the item step that
// throws the wrench lets it go; the hook plays that step's part at tick 40.
constexpr uint64_t kCometRelease = 40;
void release_wind_up(HeroRig& rig, uint64_t t) {
    if (t == kCometRelease) rig.anim.anim_clear_loop();
}

TEST(HeroRuns, TheCometStrikeWindsUpThrowsAtFrame33AndEndsPastItsEndFrame) {
    const RunLog first = run(comet_rig, 140, comet_script, release_wind_up);
    const RunLog second = run(comet_rig, 140, comet_script, release_wind_up);
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kHeroRunGoldens, "HeroRuns.TheCometStrike", first.digests));
    ASSERT_EQ(first.states[4], 0u);
    ASSERT_EQ(first.states[5], 21u) << "R1 with the square starts the strike";
    EXPECT_EQ(first.ticks[5].hero.wrench_combo_step, 3);
    EXPECT_EQ(first.ticks[5].hero.comet_strike_count, 1);
    EXPECT_EQ(first.ticks[5].anim.target_seq, 26);
    const WrenchSwingRow& row = wrench_swing_row(3);
    // The wind-up holds the strike below frame 22 until it is let go.
    for (size_t t = 5; t <= kCometRelease; ++t) {
        EXPECT_EQ(first.states[t], 21u) << t;
        EXPECT_LE(first.ticks[t].anim.time.to_host(), 22.0f) << t;
    }
    // The throw: the wrench in hand is marked thrown on the tick whose motion
    // crosses frame 33 of the settled sequence, not before.
    const size_t thrown = first_tick(first, 5, [](const TickLog& l) {
        return l.hero.held_item && l.hero.held_item->held_item_mode == 10;
    });
    ASSERT_LT(thrown, first.ticks.size());
    EXPECT_GT(thrown, kCometRelease);
    EXPECT_LE(first.ticks[thrown - 1].anim.time.to_host(), 33.0f);
    EXPECT_GT(first.ticks[thrown].anim.time.to_host(), 33.0f);
    // The strike ends on the first tick past its end frame.
    const size_t idle = first_tick(first, thrown, [](const TickLog& l) { return l.hero.state == 0; });
    ASSERT_LT(idle, first.ticks.size());
    EXPECT_LE(first.ticks[idle - 1].anim.time.to_host(), static_cast<float>(row.end));
    EXPECT_GT(first.ticks[idle].anim.time.to_host(), static_cast<float>(row.end));
    for (size_t t = 5; t < idle; ++t) EXPECT_EQ(first.states[t], 21u) << t;
}

// ---- The burning floor ---------------------------------------------------------

constexpr double kBurnFloor = 10.0;

// The hero standing on a burning floor (surface 1) on a level whose
// surface mask lets it burn.
std::unique_ptr<HeroRig> burn_rig() {
    LevelBuilder b;
    b.floor(23, 28, 23, 28, kBurnFloor, 1);
    const Ps2Vec at{f(100.5f), f(102.0f), f(static_cast<float>(kBurnFloor)), {}};
    auto rig = std::make_unique<HeroRig>(b.build(), at, 7);
    rig->hero.level = 0;
    return rig;
}

PadFrame no_pad(uint64_t) { return PadFrame{}; }

// The flame alpha of the bounce's bursts in console floats: (40 - frame) / 40
// of 240, within 32..160.
uint32_t burst_alpha(int32_t frame) {
    const float share = std::clamp((f(static_cast<float>(40 - frame)) / f(40.0f)).to_host(), 0.0f, 1.0f);
    return std::clamp(static_cast<uint32_t>((f(share) * f(240.0f)).to_host()), 32u, 160u);
}

TEST(HeroRuns, BurnBouncesUntilTheThirdBurnsHimToDeath) {
    const RunLog first = run(burn_rig, 320, no_pad);
    const RunLog second = run(burn_rig, 320, no_pad);
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kHeroRunGoldens, "HeroRuns.BurnBounces", first.digests));
    ASSERT_EQ(first.states[0], 60u) << "the floor sends him up at once";

    // Three bounces: the first and second from 60, the third into the burn death.
    std::vector<size_t> starts;
    for (size_t t = 0; t < first.ticks.size(); ++t)
        if (first.ticks[t].hero.state_frames == 0 && (first.states[t] == 60 || first.states[t] == 124))
            starts.push_back(t);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(first.ticks[starts[0]].hero.burn_bounce_count, 0u);
    EXPECT_EQ(first.ticks[starts[1]].hero.burn_bounce_count, 1u) << "the second in a row counts";
    EXPECT_EQ(first.states[starts[1]], 60u);
    EXPECT_EQ(first.states[starts[2]], 124u) << "the third burns";
    EXPECT_EQ(first.ticks[starts[2]].hero.burn_bounce_count, 2u);
    EXPECT_EQ(first.health[starts[0]], 3);
    EXPECT_EQ(first.health[starts[1]], 2);
    EXPECT_EQ(first.health[starts[2]], 0);

    // The rise of each bounce: smoke every 2 or 3 frames from its 4th frame,
    // bursts of 57 flames every 3 to 7 frames from its 5th, their alpha by
    // the bounce's frame.
    for (size_t b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        std::vector<size_t> smoke, bursts;
        size_t rise = 0;
        for (size_t t = starts[b]; t < starts[b + 1]; ++t) {
            const TickLog& l = first.ticks[t];
            if (l.count(0) != 0) smoke.push_back(t);
            if (l.count(17) != 0) {
                bursts.push_back(t);
                EXPECT_EQ(l.count(17), 57u) << t;
                const uint32_t alpha = l.last(17).as<FlameRequest>()->colour >> 24;
                EXPECT_EQ(alpha, burst_alpha(l.hero.state_frames - 1)) << t;
            }
            if (rise == 0 && l.hero.velocity.z > f(0.025f)) rise = t;
        }
        ASSERT_GT(rise, 0u);
        ASSERT_GE(smoke.size(), 3u);
        ASSERT_GE(bursts.size(), 3u);
        EXPECT_EQ(smoke[0], rise + 3);
        EXPECT_EQ(bursts[0], rise + 4);
        EXPECT_EQ(first.ticks[bursts[0]].last(17).as<FlameRequest>()->colour >> 24, 160u);
        for (size_t i = 1; i < smoke.size(); ++i) {
            EXPECT_GE(smoke[i] - smoke[i - 1], 2u);
            EXPECT_LE(smoke[i] - smoke[i - 1], 3u);
        }
        for (size_t i = 1; i < bursts.size(); ++i) {
            EXPECT_GE(bursts[i] - bursts[i - 1], 3u);
            EXPECT_LE(bursts[i] - bursts[i - 1], 7u);
        }
    }

    // The burn death: ten flames a tick at the floor, a sink of 1/60 a tick
    // through it, and the death event from the tick that takes him more than
    // 1.2 below the floor, one every tick after (as the console does).
    const size_t death = starts[2];
    const Ps2Float floor = first.ticks[death].hero.burn_floor_height;
    EXPECT_EQ(floor, f(static_cast<float>(kBurnFloor)));
    EXPECT_EQ(first.ticks[death].hero.no_collide_frames, 10000);
    size_t due = 0;
    for (size_t t = death + 1; t < first.ticks.size(); ++t) {
        const TickLog& l = first.ticks[t];
        SCOPED_TRACE(t);
        EXPECT_EQ(l.count(17), 10u);
        for (const EffectRequest& r : l.requests)
            if (const FlameRequest* fl = r.as<FlameRequest>()) {
                EXPECT_EQ(fl->position.z, floor);
                EXPECT_EQ(fl->colour >> 24, 112u);
            }
        EXPECT_EQ(l.hero.velocity.z, f(-0.016666668f));
        if (due == 0 && l.hero.position.z < floor - f(1.2f)) due = t;
    }
    ASSERT_GT(due, death);
    EXPECT_LT(due - death, 101u) << "sunk before the 101-frame limit";
    for (size_t t = death; t < first.ticks.size(); ++t) {
        const size_t expected = t < due ? 0 : t - due + 1;
        EXPECT_EQ(first.ticks[t].hero.hero_events.size(), expected) << t;
        EXPECT_EQ(first.ticks[t].hero.position_invalid, t < due ? 0 : 1) << t;
    }
    const std::vector<HeroEvent>& last_events = first.ticks.back().hero.hero_events;
    ASSERT_EQ(last_events.size(), first.ticks.size() - due) << "one death event a frame from the sinking point on";
    const HeroEvent& e = last_events.front();
    EXPECT_EQ(e.kind, 0u) << "no hit source";
}


// ---- The pit ---------------------------------------------------------------------

// The hero on lane 2 walking +y onto the pit floor (surface 8) at y 110.
std::unique_ptr<HeroRig> pit_rig() {
    const Ps2Vec at{f(115.5f), f(107.0f), f(static_cast<float>(room::kUpper)), {}};
    auto rig = std::make_unique<HeroRig>(at);
    rig->hero.rotation.z = f(1.5707964f);
    return rig;
}

PadFrame pit_script(uint64_t t) { return t < 80 ? pad_stick(-1.0f, 0.0f) : PadFrame{}; }

TEST(HeroRuns, APitFallPostsItsDeathFromFrame301) {
    const RunLog first = run(pit_rig, 400, pit_script);
    const RunLog second = run(pit_rig, 400, pit_script);
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kHeroRunGoldens, "HeroRuns.APitFall", first.digests));
    const size_t fall = first_tick(first, 0, [](const TickLog& l) { return l.hero.state == 121; });
    ASSERT_LT(fall, 80u) << "ran onto the pit floor";
    for (size_t t = fall; t < first.ticks.size(); ++t) {
        const HeroRecord& h = first.ticks[t].hero;
        SCOPED_TRACE(t);
        ASSERT_EQ(h.state, 121u) << "held on the pit floor";
        // One event a tick from the state's 301st frame on, none before.
        const int32_t frame = h.state_frames;
        EXPECT_EQ(h.hero_events.size(), frame >= 301 ? static_cast<size_t>(frame - 300) : 0u);
        EXPECT_EQ(h.position_invalid, frame >= 301 ? 1 : 0);
    }
}

// ---- A long fall -----------------------------------------------------------------

constexpr float kDropFrom = 70.0f;

// The hero high above a wide floor at 10.0, falling from the first tick.
std::unique_ptr<HeroRig> drop_rig() {
    LevelBuilder b;
    b.floor(23, 28, 23, 28, 10.0, room::kPlain);
    auto rig = std::make_unique<HeroRig>(b.build(), Ps2Vec{f(100.5f), f(102.0f), f(10.0f), {}}, 11);
    rig->hero.position.z = f(kDropFrom);
    rig->mobys.records[0].position.z = f(kDropFrom);
    return rig;
}

TEST(HeroRuns, ALongFallLocksTheInputOnLanding) {
    const RunLog first = run(drop_rig, 200, no_pad);
    const RunLog second = run(drop_rig, 200, no_pad);
    EXPECT_EQ(first.digests, second.digests);
    EXPECT_TRUE(test::matches_golden(kHeroRunGoldens, "HeroRuns.ALongFall", first.digests));
    const size_t fall = first_tick(first, 0, [](const TickLog& l) { return l.hero.state == 6; });
    ASSERT_LT(fall, 10u) << "the idle hero soon finds no ground under him";
    const size_t landed = first_tick(first, fall, [](const TickLog& l) { return l.hero.state != 6; });
    ASSERT_LT(landed, first.ticks.size());
    ASSERT_GT(landed - fall, 90u) << "a fall of more than 89 frames";
    // In the air the fall gravity pulls 0.006666667 a tick, until the
    // velocity limit holds the fall at the collision radius less 0.02 a tick
    // (0.43, before the fall's own terminal speed of 0.8333334).
    const Ps2Float limit = -(first.ticks[fall].hero.collision_radius - f(0.02f));
    bool held = false;
    for (size_t t = fall + 2; t + 1 < landed; ++t) {
        const Ps2Float before = first.ticks[t - 1].hero.velocity.z;
        const Ps2Float pulled = before - f(0.006666667f);
        SCOPED_TRACE(t);
        if (pulled < limit) {
            EXPECT_EQ(first.ticks[t].hero.velocity.z, limit);
            held = true;
        } else {
            EXPECT_EQ(first.ticks[t].hero.velocity.z, pulled);
        }
    }
    EXPECT_TRUE(held);
    EXPECT_EQ(first.ticks[fall + 20].hero.state_phase, 1u) << "the long-fall phase";
    // The long-fall landing: standing, the input locked for 22 frames on level
    // ground, and the big landing dust.
    const HeroRecord& h = first.ticks[landed].hero;
    EXPECT_EQ(h.state, 0u);
    EXPECT_EQ(first.ticks[landed].anim.target_seq, 12);
    const int32_t lock = h.ground_input_lock;
    EXPECT_EQ(lock, 22);
    const size_t unlocked = first_tick(first, landed, [](const TickLog& l) { return l.hero.ground_input_lock == 0; });
    EXPECT_EQ(unlocked - landed, static_cast<size_t>(lock));
    EXPECT_EQ(h.landing_dust.size, f(0.022f));
    EXPECT_EQ(h.landing_dust.size_spread, f(0.004f));
    EXPECT_EQ(h.landing_dust.puffs, 4);
}

}  // namespace
}  // namespace qz::game::test
