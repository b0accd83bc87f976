// The jet bot's senses and jets: which damage record it answers and how
// (flinch, knock-back, destruction, nothing), the target search's ranges and
// status, the exhaust's draws and puffs, the jet sound, gravity, the shove
// of what it touches, the ground probe, and a headless run of the routines,
// pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/jet_bot.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace rjt_p = rarovi_jet_bot_pvar;
namespace rjt_s = rarovi_jet_bot_state;
namespace rjt_h = creature_host;

// Rows of the moby table: the bot under test, the source of the hits that do not come from the
// hero, and two bystanders at different distances. The rig's constructor places only the bot; a
// test that needs the others sets them up itself.
constexpr uint64_t kRjtBot = 1, kRjtShooter = 2, kRjtNear = 3, kRjtFar = 4;
// A consumed damage record has all ones as its target. The hit tests tell a taken record from one
// left lying in the table by this value.
constexpr uint64_t kRjtGone = ~uint64_t{0};

// The bot stands on the floor at z 8 in the landed state, and the hero waits at (200, 200), about
// 113 units off. That is beyond both the 60 of the landed state and the 90 of the hidden one, so a
// test has a target only after moving the hero closer. The seed is fixed, which makes the draws
// repeatable.
struct RaroviJetBotRig : test::RaroviArena {
    RaroviJetBotRig() : RaroviArena(6) {
        ctx.seed = 0x4910u;
        ctx.hero.active_body = 2;
        hero_at(200, 200);
        animated(kRaroviJetBotClass);
        jet_bot(kRjtBot, 120, 120, 8, rjt_s::kLanded);
    }
    float f32(uint64_t at, uint64_t row = kRjtBot) { return rjt_h::pvar_f32(ctx.table, row, at); }
    int32_t i32(uint64_t at, uint64_t row = kRjtBot) { return rjt_h::pvar_i32(ctx.table, row, at); }
    // A record at entry i of the damage table on the bot: a hit of strength 2
    // with the bits, from `source` (a moby of the table) or from nowhere.
    DamageRecord& record(size_t i, uint32_t bits, std::optional<uint64_t> source) {
        DamageRecord& r = game().damage_table.records[i];
        // The whole entry is cleared first, so a slot used before brings no old push or reaction
        // class along. For the same reason the fields a test wants to differ, and the push below,
        // must be set after this call.
        r = DamageRecord{};
        r.target = kRjtBot;
        r.hit_kind = std::bit_cast<int32_t>(bits);
        r.strength = rjt_h::w(2.0f);
        // Kind 1 says that the source is a table row. With kind 0 the row number is only a filler,
        // since 0 is itself a row.
        r.source_kind = source ? 1 : 0;
        r.source = source.value_or(0);
        return r;
    }
    // Marked with reaction class 2 (severity 0): a knock-back for the heavy bot.
    static void push(DamageRecord& r, float x, float y, float z) {
        // The marker is a bit pattern carried in w, not a number, so it goes in through from_bits.
        // The receiver compares the bits, as the shove test below does with w.bits.
        r.direction = rjt_h::point(x, y, z, Ps2Float::from_bits(kPlanarPushMarker).to_host());
        r.byte_a = 2;
        r.byte_b = 0;
    }
};

// Each case fills the damage table, runs the senses once and compares everything a hit may touch.
// The bot begins with 12 hit points and each record has strength 2, so 10 means that exactly one
// record hurt it and 12 that none did.
TEST(RaroviJetBotHits, TheRecordItAnswersAndWhatTheHitDoes) {
    enum class Src { Hero, Shooter, None };
    struct Rec {
        uint32_t bits;
        Src from;
        bool marked;
        // Goes into the record's hit_value. With 256 there, the same marked hit that knocks the
        // bot back only makes it flinch.
        int16_t source_class;
    };
    struct Case {
        const char* name;
        uint8_t state;
        // The order counts: the records go into ascending entries. The case with two records shows
        // the search going on after a thrown-away hit, with both consumed and only the second one
        // costing hit points.
        std::vector<Rec> recs;
        bool shot_class_848;
        float hp;
        uint8_t after;
        int32_t hit_flag;
        // Tells the outcomes apart: 250 after a flinch, 120 after a knock-back, 0 when nothing
        // happened.
        uint8_t flash;
        // One value per record, in the same order. An ignored record stays in the table, while a
        // refused one is consumed without hurting.
        std::vector<bool> consumed;
    };
    // Most cases differ from a neighbour in one input, which shows what decides. The marked
    // 0x20000 hit from the shooter gives state 9 from state 4, but leaves state 2 as it is, and
    // leaves state 4 when the source class is 256.
    const Case cases[] = {
        {"0x80000 from the hero is taken", 4, {{0x80000, Src::Hero, false, 0}}, false, 10, 4, 1, 250, {true}},
        {"0x20000 from the hero is thrown away", 4, {{0x20000, Src::Hero, false, 0}}, false, 12, 4, 0, 0, {true}},
        {"after the hero's light hit the next record is taken",
         4,
         {{0x20000, Src::Hero, false, 0}, {0x20000, Src::Shooter, false, 0}},
         false, 10, 4, 1, 250, {true, true}},
        {"0x10000 alone is no hit of the bot", 4, {{0x10000, Src::Shooter, true, 0}}, false, 12, 4, 0, 0, {false}},
        {"a class-848 shot never hurts", 4, {{0x20000, Src::Shooter, true, 0}}, true, 12, 4, 0, 0, {true}},
        {"an unmarked hit: a flinch", 4, {{0x20000, Src::Shooter, false, 0}}, false, 10, 4, 1, 250, {true}},
        {"a marked hit: knocked back", 4, {{0x20000, Src::Shooter, true, 0}}, false, 10, 9, 1, 120, {true}},
        {"from class 256 a marked hit only flinches", 4, {{0x20000, Src::Shooter, true, 256}}, false, 10, 4, 1, 250,
         {true}},
        {"in path flight a marked hit only flinches", 2, {{0x20000, Src::Shooter, true, 0}}, false, 10, 2, 1, 250,
         {true}},
        {"destroyed: consumed without effect", 10, {{0x80000, Src::Shooter, true, 0}}, false, 12, 10, 0, 0, {true}},
        {"gone: consumed without effect", 64, {{0x80000, Src::Shooter, true, 0}}, false, 12, 64, 0, 0, {true}},
        {"no source and no hero count as the hero's", 4, {{0x20000, Src::None, false, 0}}, false, 12, 4, 0, 0,
         {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so hit points, consumed records and the flash colour of one
        // case cannot reach the next.
        RaroviJetBotRig r;
        r.moby(kRjtShooter).class_id = c.shot_class_848 ? kRaroviJetBotHarmlessClass : 50;
        // Only the first record is asked, so a case without a source has to name it there. Taking
        // the hero away as well leaves the hit with nobody to belong to.
        if (c.recs[0].from == Src::None) r.ctx.hero_found = false;
        // Stops the test before a hero's record is built from a hero slot that names nobody.
        ASSERT_TRUE(c.recs[0].from == Src::None || r.ctx.hero_found);
        r.moby(kRjtBot).state = c.state;
        for (size_t i = 0; i < c.recs.size(); ++i) {
            const Rec& k = c.recs[i];
            std::optional<uint64_t> src;
            if (k.from == Src::Hero) src = r.ctx.hero_slot;
            if (k.from == Src::Shooter) src = kRjtShooter;
            // Starting at entry 3 rather than 0 also proves that the search passes over unused
            // entries. The check of the consumed records below uses the same offset.
            DamageRecord& d = r.record(3 + i, k.bits, src);
            if (k.marked) RaroviJetBotRig::push(d, 1, 0, 1);
            d.hit_value = k.source_class;
        }
        rarovi_jet_bot_sense(r.ctx, kRjtBot);
        EXPECT_FLOAT_EQ(r.f32(rjt_p::kHitPoints), c.hp);
        EXPECT_EQ(r.moby(kRjtBot).state, c.after);
        EXPECT_EQ(r.i32(rjt_p::kHitThisTick), c.hit_flag);
        EXPECT_EQ(r.moby(kRjtBot).pvars[rjt_p::kFlashColour], c.flash);
        for (size_t i = 0; i < c.consumed.size(); ++i) {
            EXPECT_EQ(r.game().damage_table.records[3 + i].target == kRjtGone, c.consumed[i]) << i;
        }
        // The bot's slot reads 255 after the senses in each case, even in the one where the
        // 0x10000 record is still in the table.
        EXPECT_EQ(r.moby(kRjtBot).damage_slot, 255);
    }
}

TEST(RaroviJetBotHits, TheKnockBackFliesAlongTheHitScaledByItsMarkedPush) {
    // The jump plan of height 1 over 4 under the gravity 0.013888891: launch
    // speed v = sqrt(2 g), flight time 2 v / g, planned speed 2 * 4 / time;
    // the marked push scales the planned speed by its ground length and the
    // launch speed by its z.
    const float g = 0.013888891f;
    // With these numbers v is sqrt(0.02778) = 0.1667, the flight lasts 2 * 0.1667 / 0.01389 = 24
    // ticks and the planned speed is 8 / 24 = 0.3333 a tick.
    const float v = std::sqrt(2.0f * 1.0f * g);
    const float planned = 2.0f * 4.0f / (2.0f * v / g);
    RaroviJetBotRig r;
    DamageRecord& d = r.record(0, 0x20000, kRjtShooter);
    // The push (3, 4, 0.5) has a ground length of 5 and the direction (0.6, 0.8). The speeds
    // expected below are therefore 0.6 * 5 * 0.3333 = 1.0 and 0.8 * 5 * 0.3333 = 1.333 over the
    // ground, and 0.5 * 0.1667 = 0.0833 upward.
    RaroviJetBotRig::push(d, 3, 4, 0.5f);
    rarovi_jet_bot_sense(r.ctx, kRjtBot);
    ASSERT_EQ(r.moby(kRjtBot).state, rjt_s::kKnockedBack);
    EXPECT_NEAR(r.f32(rjt_p::kMotion + 0), 0.6f * 5.0f * planned, 1e-5f);
    EXPECT_NEAR(r.f32(rjt_p::kMotion + 4), 0.8f * 5.0f * planned, 1e-5f);
    EXPECT_NEAR(r.f32(rjt_p::kMotion + 8), 0.5f * v, 1e-6f);
    EXPECT_FLOAT_EQ(r.f32(rjt_p::kMotion + 80), 12.0f);
    EXPECT_FLOAT_EQ(r.f32(rjt_p::kMotion + 84), 16.0f);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRjtBot, 144), 2560u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRjtBot, 148), 9u);
    EXPECT_EQ(r.moby(kRjtBot).anim.target_sequence, 8);
    // Must hold before the next line, because back() on an empty list is undefined.
    ASSERT_FALSE(r.game().moby_events.empty());
    EXPECT_EQ(r.game().moby_events.back().class_id_again, kRaroviJetBotCrySound) << "the knock-back's cry";
}

TEST(RaroviJetBotHits, AReactionOfKindTwoDestroysThoughHitPointsRemain) {
    // A light bot (weight class 0) under a marked stun blow (reaction class
    // 1, severity 0) reacts with kind 2; the heavy one only flinches.
    struct Case {
        const char* name;
        uint8_t weight;
        uint8_t after;
    };
    const Case cases[] = {
        {"light: kind 2, destroyed", 0, rjt_s::kDestroyed},
        {"heavy: kind 10, a flinch", 3, rjt_s::kLanded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviJetBotRig r;
        pvar_write_u8(r.ctx.table, kRjtBot, rjt_p::kHitByte, c.weight);
        DamageRecord& d = r.record(0, 0x20000, kRjtShooter);
        RaroviJetBotRig::push(d, 1, 0, 1);
        // Comes after push, which writes reaction class 2; in the other order the case would test
        // the ordinary knock-back blow.
        d.byte_a = 1;
        rarovi_jet_bot_sense(r.ctx, kRjtBot);
        // The blow of 2 leaves hit points over, so the destruction of the light bot can only come
        // from its reaction.
        EXPECT_GT(r.f32(rjt_p::kHitPoints), 0.0f);
        EXPECT_EQ(r.moby(kRjtBot).state, c.after);
    }
}

TEST(RaroviJetBotHits, AFatalHitDestroysTheBotWithItsCry) {
    RaroviJetBotRig r;
    // Set beforehand so that the check below sees the destruction clear it.
    r.moby(kRjtBot).flags = static_cast<uint16_t>(r.moby(kRjtBot).flags | moby_flag::kCollected);
    // Exactly the strength of the hit: 2 - 2 = 0, so the case also fixes that reaching zero is
    // already fatal and that it need not go below.
    rjt_h::set_pvar_f32(r.ctx.table, kRjtBot, rjt_p::kHitPoints, 2.0f);
    r.record(5, 0x20000, kRjtShooter);
    // Drops whatever the set-up queued, so the count of one below belongs to this hit alone.
    r.game().sound_requests.clear();
    rarovi_jet_bot_sense(r.ctx, kRjtBot);
    EXPECT_EQ(r.moby(kRjtBot).state, rjt_s::kDestroyed);
    EXPECT_EQ(r.moby(kRjtBot).flags & moby_flag::kCollected, 0);
    // 240 is the flash of the destruction, different from the 250 of a flinch and the 120 of a
    // knock-back.
    EXPECT_EQ(r.moby(kRjtBot).pvars[rjt_p::kFlashColour], 240);
    EXPECT_EQ(r.i32(rjt_p::kHitThisTick), 0) << "no flinch flag on the way out";
    ASSERT_EQ(r.game().sound_requests.size(), 1u);
    EXPECT_EQ(r.game().sound_requests[0].sound, kRaroviJetBotCrySound);
    EXPECT_EQ(r.game().sound_requests[0].moby_row, kRjtBot);
}

// The hero shares the bot's y, so the distance over the ground is simply x - 120. At 80 the range
// of 90 holds him and the range of 60 does not. In the guard area cases he is 30 or 10 away, well
// within range, so the area alone decides.
TEST(RaroviJetBotTarget, TheRangeOfTheStateTheAreaAndTheStatus) {
    struct Case {
        const char* name;
        uint8_t state;
        float hero_x;
        int32_t area;
        float range;
        uint32_t status;
    };
    // The bot at (120, 120, 8); area path 2 is the square 100..140.
    const Case cases[] = {
        {"hidden: 80 away is within the hidden range", rjt_s::kHidden, 200, -1, 90, 0},
        {"hidden: 95 away is not", rjt_s::kHidden, 215, -1, 90, 2},
        {"landed: 80 away is beyond the sight range", rjt_s::kLanded, 200, -1, 60, 2},
        {"landed: 50 away is a target", rjt_s::kLanded, 170, -1, 60, 0},
        {"landed: the hero outside the guard area is none", rjt_s::kLanded, 150, test::kRaroviArea, 60, 2},
        {"landed: the hero inside the guard area", rjt_s::kLanded, 130, test::kRaroviArea, 60, 0},
        {"hidden: the guard area is not asked", rjt_s::kHidden, 150, test::kRaroviArea, 90, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviJetBotRig r;
        r.hero_at(c.hero_x, 120);
        r.moby(kRjtBot).state = c.state;
        r.set_i32(kRjtBot, rjt_p::kGuardArea, c.area);
        rarovi_jet_bot_sense(r.ctx, kRjtBot);
        EXPECT_FLOAT_EQ(r.f32(rjt_p::kSightNow), c.range);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kRjtBot, rjt_p::kTargetStatus), c.status);
        // The link is the row plus one, which leaves 0 free to mean no target; the next test reads
        // that 0. It names the hero even when the status says he cannot be hunted, so the link
        // alone does not tell whether there is a target.
        EXPECT_EQ(r.i32(rjt_p::kTargetLink), static_cast<int32_t>(r.ctx.hero_slot + 1)) << "the hero as the link";
        // The target position is compared only for status 0; for the other status nothing is
        // promised about it here.
        if (c.status == 0) {
            EXPECT_FLOAT_EQ(r.f32(rjt_p::kTarget), c.hero_x);
        }
    }
}

TEST(RaroviJetBotTarget, WithoutAHeroTheLinkIsNone) {
    RaroviJetBotRig r;
    r.ctx.hero_found = false;
    rarovi_jet_bot_sense(r.ctx, kRjtBot);
    EXPECT_EQ(r.i32(rjt_p::kTargetLink), 0);
}

TEST(RaroviJetBotSense, TheScaleIsOneAndAHalfTimesTheTemplates) {
    RaroviJetBotRig r;
    // Two calls on purpose. The factor belongs to the template's scale of 2, giving 3 each time;
    // if it were applied to the bot's current scale, the second call would give 4.5.
    for (int t = 0; t < 2; ++t) rarovi_jet_bot_sense(r.ctx, kRjtBot);
    EXPECT_FLOAT_EQ(rjt_h::f(r.moby(kRjtBot).scale), 3.0f);
    // Without a template the scale becomes 0 rather than keeping the 3 of the calls before.
    r.level.level.classes->templates.erase(kRaroviJetBotClass);
    rarovi_jet_bot_sense(r.ctx, kRjtBot);
    EXPECT_FLOAT_EQ(rjt_h::f(r.moby(kRjtBot).scale), 0.0f) << "a class without a template";
}

TEST(RaroviJetBotJets, FortyPuffsOfSixDrawsEachFromTheFourJets) {
    RaroviJetBotRig r;
    r.creature.particles_succeed = true;
    const auto particles = std::make_unique<ParticleSystem>();
    r.ctx.particles = particles.get();
    // The bot gets a heading while its rows stay the identity. The velocities below come out
    // unturned, which shows that the exhaust follows the rows and not this angle.
    r.moby(kRjtBot).rotation.z = rjt_h::w(0.5f);
    // A second copy of the seed replays the draws beside the routine. It only stays in step if
    // each draw is repeated in the same order and with the same bounds, and the last check of the
    // test compares the two.
    uint32_t s = r.ctx.seed;
    const uint32_t before = r.ctx.seed;
    rarovi_jet_bot_jets(r.ctx, kRjtBot, true);
    // 40 puffs at 7 steps each make 280. The count is checked before the values, so a missing or
    // extra draw shows up here and not as forty wrong puffs.
    EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), 40u * 7u) << "six draws and the spawn's own step a puff";
    ASSERT_EQ(r.creature.type22.size(), 40u);
    const auto word = [](float v) { return Ps2Float::from_host(v).bits; };
    const auto f = [](float v) { return Ps2Float::from_host(v); };
    int white = 0;
    for (size_t k = 0; k < 40; ++k) {
        const float r1 = ps2_rand_float(s, f(-1.0f), f(1.0f)).to_host();
        const float r2 = ps2_rand_float(s, f(-1.0f), f(1.0f)).to_host();
        const float r3 = ps2_rand_float(s, f(0.8f), f(1.2f)).to_host();
        // This draw picks the puff's colour and the span of its last word, the later one the place
        // within that span. A draw of 25 gives 25 % 11 + 20 = 23 for an even kind, and 25 % 6 + 10
        // = 11 for an odd one.
        const uint32_t kind = rand_field15(rand_next(s));
        const float r5 = ps2_rand_float(s, f(1.5f), f(3.0f)).to_host();
        const uint32_t life = rand_field15(rand_next(s));
        rand_next(s);  // the puff's own step
        const Type22Request& q = r.creature.type22[k];
        // The bot's rows are the identity: the local velocity as it is; the
        // class has no jet joints, so each puff starts at the bot.
        EXPECT_EQ(q.words[0], word(120.0f)) << k;
        EXPECT_EQ(q.words[2], word(8.0f)) << k;
        // The words are compared bit for bit, so the order of the multiplication and the division
        // matters: r1 * (20 / 60) could round to another last bit.
        EXPECT_EQ(q.words[4], word(r1 * 20.0f / 60.0f)) << k;
        EXPECT_EQ(q.words[5], word(r2 * 20.0f / 60.0f)) << k;
        // Negated, so the exhaust goes down: with r3 from 0.8 to 1.2 this is between 0.267 and
        // 0.4, while the sideways parts stay within a third.
        EXPECT_EQ(q.words[6], word(-r3 * 20.0f / 60.0f)) << k;
        EXPECT_EQ(q.words[8], word(r5 * 210000.0f)) << k;
        const bool even = kind % 2 == 0;
        white += even ? 1 : 0;
        EXPECT_EQ(q.words[9], even ? 0x407F7F7Fu : 0x400F7F7Fu) << k;
        EXPECT_EQ(q.words[10], 0x00272727u) << k;
        EXPECT_EQ(std::bit_cast<int32_t>(q.words[11]),
                  even ? static_cast<int32_t>(life % 11 + 20) : static_cast<int32_t>(life % 6 + 10))
            << k;
    }
    EXPECT_GT(white, 0);
    EXPECT_LT(white, 40) << "both kinds in forty";
    EXPECT_EQ(s, r.ctx.seed);
}

TEST(RaroviJetBotJets, TheJetSoundStartsOnceAndStopsWithTheJets) {
    RaroviJetBotRig r;
    r.game().sound_requests.clear();
    rarovi_jet_bot_jets(r.ctx, kRjtBot, true);
    ASSERT_EQ(r.game().sound_requests.size(), 1u);
    EXPECT_EQ(r.game().sound_requests[0].sound, 7u);
    // The voice number is stored with the bot, and the test uses it as an index below, hence the
    // two range checks before it.
    const int32_t voice = r.i32(rjt_p::kJetVoice);
    ASSERT_GE(voice, 0);
    ASSERT_LT(voice, 30);
    // The provider reports the voice playing for the bot.
    r.run.sound.voices[static_cast<size_t>(voice)] = {true, static_cast<uint32_t>(kRjtBot), 7};
    // Nothing new is queued because the provider now names this voice as playing for this bot's
    // row. The reported entry is what holds the request back, not the stored number alone; without
    // a provider the request comes again each tick.
    rarovi_jet_bot_jets(r.ctx, kRjtBot, true);
    EXPECT_EQ(r.game().sound_requests.size(), 1u) << "playing: not started again";
    rarovi_jet_bot_jets(r.ctx, kRjtBot, false);
    // Back to none, so the next call with the jets on starts the sound afresh.
    EXPECT_EQ(r.i32(rjt_p::kJetVoice), -1);
    ASSERT_EQ(r.run.sound.releases.size(), 1u);
    EXPECT_EQ(r.run.sound.releases[0].first, static_cast<uint32_t>(voice));
    rarovi_jet_bot_jets(r.ctx, kRjtBot, true);
    EXPECT_EQ(r.game().sound_requests.size(), 2u) << "started again with the jets";

    // Without a sound provider the request is queued every tick and the
    // voice stays none.
    RaroviJetBotRig quiet;
    quiet.ctx.sound = nullptr;
    quiet.game().sound_requests.clear();
    for (int t = 0; t < 3; ++t) rarovi_jet_bot_jets(quiet.ctx, kRjtBot, true);
    EXPECT_EQ(quiet.game().sound_requests.size(), 3u);
    EXPECT_EQ(quiet.i32(rjt_p::kJetVoice), -1);
}

// One call with the jets off adds g to the fall speed first and then moves by the new speed: from
// z 10 the bot gets to 10 - 0.00833 = 9.99167 already in the first tick. A state without gravity
// leaves both height and speed alone.
TEST(RaroviJetBotJets, OffTheBotFallsOntoTheGroundOutsideStatesZeroOneAndSixtyFour) {
    struct Case {
        const char* name;
        uint8_t state;
        // At x 120 the floor at z 8 is below the bot; x 188 puts it under the ledge. From 10.0 the
        // ledge's top is about 2 above, within the probe's 2.5, and lifts it to 12.
        float x, z0;
        float z1;
        float fall;
    };
    const float g = 0.008333335f;
    const Case cases[] = {
        {"landed, 2 above the floor: it falls", rjt_s::kLanded, 120, 10.0f, 10.0f - g, g},
        {"landed on the floor: it stays", rjt_s::kLanded, 120, 8.0f, 8.0f, 0.0f},
        {"a state without its own routine falls too", 63, 120, 10.0f, 10.0f - g, g},
        {"set-up: no gravity", rjt_s::kSetup, 120, 10.0f, 10.0f, 0.0f},
        {"hidden: no gravity", rjt_s::kHidden, 120, 10.0f, 10.0f, 0.0f},
        {"gone: no gravity", rjt_s::kGone, 120, 10.0f, 10.0f, 0.0f},
        // The ledge's top at z 12 lies 3 above: out of the probe's 2.5.
        {"under the ledge's top: it falls on", rjt_s::kLanded, 188, 9.0f + g, 9.0f, g},
        {"just under the ledge's top: it is lifted onto it", rjt_s::kLanded, 188, 10.0f, 12.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviJetBotRig r;
        r.place(kRjtBot, c.x, 120, c.z0);
        r.moby(kRjtBot).state = c.state;
        rarovi_jet_bot_jets(r.ctx, kRjtBot, false);
        EXPECT_FLOAT_EQ(rjt_h::f(r.moby(kRjtBot).position.z), c.z1);
        EXPECT_FLOAT_EQ(r.f32(rjt_p::kFallSpeed), c.fall);
    }
    // A fall from 2 up lands on the floor exactly, its speed back to 0.
    RaroviJetBotRig r;
    r.place(kRjtBot, 120, 120, 10.0f);
    int ticks = 0;
    // The fall covers 21 * 22 / 240 = 1.925 after 21 ticks and would cover 2.108 after 22, so the
    // last tick passes the floor and is set onto it. The limit of 100 keeps a bot that does not
    // land from hanging the test.
    while (rjt_h::f(r.moby(kRjtBot).position.z) > 8.0f && ticks < 100) {
        rarovi_jet_bot_jets(r.ctx, kRjtBot, false);
        ++ticks;
    }
    EXPECT_FLOAT_EQ(rjt_h::f(r.moby(kRjtBot).position.z), 8.0f);
    EXPECT_FLOAT_EQ(r.f32(rjt_p::kFallSpeed), 0.0f);
    // 2 = g n (n + 1) / 2 first reached at n = 22 with g = 1/120.
    EXPECT_EQ(ticks, 22);
}

TEST(RaroviJetBotJets, OffItShovesWhatStandsWithinTwoAndAHalf) {
    for (const uint8_t state : {rjt_s::kLanded, rjt_s::kHidden}) {
        SCOPED_TRACE(int{state});
        RaroviJetBotRig r;
        r.moby(kRjtBot).state = state;
        // A quarter turn, so the bot faces along +y while its neighbour stands along +x. The
        // direction (0, 1) expected below therefore proves that the shove follows the heading and
        // not the line to the neighbour.
        r.moby(kRjtBot).rotation.z = rjt_h::w(1.5707964f);
        // 2 units off and thus within the 2.5, while the other at 4 units is out of reach.
        r.stand(kRjtNear, 122, 120, 8);
        r.stand(kRjtFar, 124, 120, 8);
        rarovi_jet_bot_jets(r.ctx, kRjtBot, false);
        const std::optional<uint8_t> near = damage_current_entry(r.ctx.table, r.game().damage_table, kRjtNear);
        EXPECT_FALSE(damage_current_entry(r.ctx.table, r.game().damage_table, kRjtFar).has_value());
        if (state != rjt_s::kLanded) {
            EXPECT_FALSE(near.has_value()) << "hidden: no shove";
            continue;
        }
        ASSERT_TRUE(near.has_value());
        const DamageRecord& d = r.game().damage_table.records[*near];
        // This is the kind that a jet bot does not answer when it comes alone, as the first table
        // of hits shows, so one jet bot's shove is no hit on another.
        EXPECT_EQ(d.hit_kind, 0x10000);
        EXPECT_FLOAT_EQ(rjt_h::f(d.strength), 50.0f);
        EXPECT_EQ(d.source, kRjtBot);
        EXPECT_NEAR(rjt_h::f(d.direction.x), 0.0f, 1e-6f) << "along its heading";
        EXPECT_NEAR(rjt_h::f(d.direction.y), 1.0f, 1e-6f);
        EXPECT_EQ(d.direction.w.bits, kPlanarPushMarker);
    }
}

TEST(RaroviJetBotGround, TheHeightBelowAPoint) {
    struct Case {
        const char* name;
        float x, y, z;
        float ground;
    };
    // The arena's floor at z 8 over x, y 80..160; the pool floor at z 4.
    const Case cases[] = {
        {"above the floor", 120, 120, 12, 8},
        {"just under the floor: the probe starts 0.5 up", 120, 120, 7.7f, 8},
        {"well under the floor: nothing", 120, 120, 7, 0},
        {"off the level: nothing", 400, 400, 12, 0},
        {"over the pool: its floor", 136, 136, 6, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaroviJetBotRig r;
        // The probe starts at z + 0.5: from 7.7 that is 8.2, above the floor, but from 7 it is 7.5
        // and misses it. A miss gives 0, which a caller cannot tell from ground at height 0.
        EXPECT_FLOAT_EQ(rarovi_jet_bot_ground_below(r.ctx, {c.x, c.y, c.z}), c.ground);
    }
}

// ---- Headless -------------------------------------------------------------------

// The routines of the senses and the jets on a bot that flies up and down,
// is hit, shoved about and hunts the circling hero.
struct RaroviJetBotSensesRun : RaroviJetBotRig {
    RaroviJetBotSensesRun() {
        stand(kRjtNear, 123, 121, 8);
        moby(kRjtShooter).class_id = 50;
        set_i32(kRjtBot, rjt_p::kGuardArea, test::kRaroviArea);
    }
    // One tick in game order: the hero moves, the damage records are laid out, then the senses run
    // and the jets after them. The phases last 300 ticks, 90 with the jets on in the leap state
    // and 210 with them off in the landed state.
    void tick(uint64_t t) {
        ctx.frame = t;
        const float a = 0.013f * static_cast<float>(t);
        hero_at(120 + 30 * std::cos(a), 120 + 30 * std::sin(a));
        MobyRecord& b = moby(kRjtBot);
        const bool on = (t % 300) < 90;
        if ((t % 300) == 0) b.state = rjt_s::kLeap;
        if ((t % 300) == 90) b.state = rjt_s::kLanded;
        // No state routine moves the bot here, so the test lifts it: 90 ticks of 0.05 make 4.5
        // units, from which it falls again once the jets are off.
        if (on) b.position.z = rjt_h::w(rjt_h::f(b.position.z) + 0.05f);
        b.rotation.z = rjt_h::w(0.01f * static_cast<float>(t % 600));
        // A hit every 97 ticks from tick 13 on. Those at 207, 498, 789 and 1080 are divisible by 3
        // and get the push; all four lie in the landed part of their phase, where a push can knock
        // the bot back.
        if (t % 97 == 13) {
            DamageRecord& d = record(t % 64, (t % 2) == 0 ? 0x20000 : 0x80000, kRjtShooter);
            if (t % 3 == 0) push(d, 1, -1, 0.5f);
        }
        // 40 is far above the bot's 12 hit points, so this blow is fatal whatever the hits before
        // it left. The strength is set after the call, which fills in 2.
        if (t == 700) record(0, 0x80000, kRjtShooter).strength = rjt_h::w(40.0f);
        rarovi_jet_bot_sense(ctx, kRjtBot);
        // Taken between the senses and the reset two lines on, since afterwards states such as the
        // knock-back would no longer be visible.
        outcomes.insert(b.state);
        flinches += pvar_read_u32(ctx.table, kRjtBot, rjt_p::kHitThisTick);
        // Only the senses and the jets run here, so nothing else would end these states. A bot
        // left destroyed would consume each later hit without effect.
        if (b.state == rjt_s::kKnockedBack || b.state == rjt_s::kDestroyed) b.state = rjt_s::kLanded;
        rarovi_jet_bot_jets(ctx, kRjtBot, on);
    }
    std::set<uint8_t> outcomes;
    uint32_t flinches = 0;
};

// Pinned results of exactly this run. A change to the seed, the set-up, the order of draws or the
// fields and order of the digest below changes them, even when the bot behaves the same.
const test::GoldenDigests kRaroviJetBotGoldens[] = {
    {"RaroviJetBotSenses", 1200, 0xdf92f49f3f48b985,
     {0x8e7fd8d6edf06b62, 0xae73dd08a3fa0ab4, 0x7a7a14b1d694a83d, 0xa8fd907f099c1bcb, 0x3e2a6e1e378adbee,
      0xb784e01ea2757449, 0x579ced6091333d70, 0x5f14995c141308d5, 0xf04f5153d1c10eec, 0x4430d9547e31e8df,
      0x32ad78a9021b2bab, 0xfca7a18f90e42a4f, 0x5726f2b8cd3aa6ad, 0x063e2b5cf25cdf70, 0x846864d17d90f777,
      0xc0f0cd89bfb64d46, 0x5eb8cf380e1b0bdd, 0x4c5bf63d0ddca7ee, 0x2884c507dd1ca1aa, 0xe59f0d6a18cd064a,
      0x05b8f42dcd694839}},
};

// Row 0 is left out. Of the sound requests only their number counts, so a change of which sound is
// asked for would not show here.
void rarovi_jet_bot_senses_digest(Digest& d, const std::unique_ptr<RaroviJetBotSensesRun>& v) {
    for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
        const MobyRecord& m = v->ctx.table[s];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.scale, m.damage_slot);
    }
    d.add(v->ctx.seed);
    for (const DamageRecord& r : v->game().damage_table.records) d.add(r.target, r.hit_kind, r.strength, r.direction);
    d.add(static_cast<uint64_t>(v->game().sound_requests.size()));
}

TEST(RaroviJetBotHeadless, TheSensesAndJetsRunRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<RaroviJetBotSensesRun>(); };
    auto tick = [](std::unique_ptr<RaroviJetBotSensesRun>& v, uint64_t t) { v->tick(t); };
    // Each run builds its own rig. If the first comparison fails, the run depends on something
    // besides its input; if only the pinned one fails, the behaviour or the digest has changed.
    const auto digests = test::run_headless(build, tick, rarovi_jet_bot_senses_digest, 1200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rarovi_jet_bot_senses_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kRaroviJetBotGoldens, "RaroviJetBotSenses", digests));
}

// Keeps the pinned run meaningful: a digest would match just as well if no hit ever landed, so
// this checks that the same 1200 ticks really lead to these outcomes.
TEST(RaroviJetBotHeadless, TheRunMeetsKnockBacksFlinchesAndTheEnd) {
    RaroviJetBotSensesRun r;
    for (uint64_t t = 0; t < 1200; ++t) r.tick(t);
    EXPECT_EQ(r.outcomes.count(rjt_s::kKnockedBack), 1u);
    EXPECT_EQ(r.outcomes.count(rjt_s::kDestroyed), 1u);
    EXPECT_GT(r.flinches, 2u);
}

}  // namespace
}  // namespace qz::game
