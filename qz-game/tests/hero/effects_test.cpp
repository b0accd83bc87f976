// The spark burst (its draws and requests), the back item's light colour and
// the effect mobys spawned from the engine events.
#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/fx/burn_fx.hpp"
#include "qz-game/src/hero/fx/effects.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// A spark costs eight draws and leaves two requests, so three give 24 and 6. A count of zero or
// below must leave both the list and the seed untouched.
TEST(SparkBurst, TwoRequestsPerSparkAndThePointMoves) {
    struct Case {
        int32_t count;
        size_t requests;
        uint32_t steps;
    };
    for (const Case c : {Case{3, 6, 3 * 8}, Case{1, 2, 8}, Case{0, 0, 0}, Case{-2, 0, 0}}) {
        HeroRecord h;
        std::array<Ps2Float, 3> point{f(1.0f), f(2.0f), f(3.0f)};
        uint32_t seed = 4242;
        spawn_spark_burst(h, seed, point, c.count);
        EXPECT_EQ(h.effect_requests.size(), c.requests) << c.count;
        EXPECT_EQ(lcg_steps(4242, seed), c.steps) << c.count;
        if (c.count == 3) {
            EXPECT_NE(point[0], f(1.0f)) << "the point moved";
            // Requests come in pairs, spark before glow, so 4 and 5 belong to the third and last
            // spark.
            EXPECT_EQ(h.effect_requests[4].kind, 3u);
            EXPECT_EQ(h.effect_requests[5].kind, 0x2003u);
            const SparkRequest* spark = h.effect_requests[4].as<SparkRequest>();
            const SparkRequest* glow = h.effect_requests[5].as<SparkRequest>();
            // The typed access gives a pointer, so both are checked before they are read.
            ASSERT_TRUE(spark && glow);
            // The point is changed in place and the next spark starts from there, so the sparks
            // wander and the caller gets the last position back.
            EXPECT_EQ(spark->point[0], point[0]) << "the last spark sits at the moved point";
            EXPECT_EQ(spark->frames, 30u);
            EXPECT_EQ(spark->colour, 127u | 127u << 8 | 32u << 16 | 127u << 24);
            EXPECT_EQ(glow->colour, 0x7F7F7F7Fu);
            EXPECT_EQ(spark->flag == 1u, glow->flag == 255u) << "the flag bit flips between the two";
            EXPECT_EQ(spark->length * f(0.1f), spark->size);
        }
    }
}

// Replays six of the eight draws from the same seed. Draws whose values aren't compared must still
// be made, or the x offset would be taken from the wrong place in the sequence.
TEST(SparkBurst, DrawOrderOfOneSpark) {
    HeroRecord h;
    std::array<Ps2Float, 3> point{};
    uint32_t seed = 11;
    spawn_spark_burst(h, seed, point, 1);
    uint32_t model = 11;
    const Ps2Float size = ps2_rand_float(model, f(0.1f), f(2.0f));
    const bool flag = rand_bit16(rand_next(model));
    rand_next(model);
    ps2_rand_float(model, f(0.34906584f), f(1.5358897f));
    ps2_rand_float(model, f(0.05f), f(0.1f));
    const Ps2Float dx = ps2_rand_signed(model, {}, f(0.15f));
    const SparkRequest* spark = h.effect_requests.at(0).as<SparkRequest>();
    ASSERT_TRUE(spark);
    EXPECT_EQ(spark->length.bits, size.bits);
    EXPECT_EQ(spark->flag, flag ? 1u : 255u);
    // Compared by bits, with the offset added to zero in Ps2Float as for the real point.
    EXPECT_EQ(spark->point[0].bits, (Ps2Float{} + dx).bits);
}

TEST(BackItemLight, ColoursByHealthAndFlash) {
    struct Case {
        int32_t t, health;
        int16_t flash;
        std::array<uint32_t, 4> rgba;
    };
    // The flash cases blend towards (168, 64, 64): 30 and 40 give full weight, 10 gives 0.5, 41
    // gives 0.8 and 43 gives 0.4. Each term is cut to a whole number by itself: at 0.4 red gets
    // 44.8 - 4.8, taken as 44 - 4. At health 1 red starts from 148 in place of 68.
    const Case cases[] = {
        {0, 5, 0, {68, 160, 76, 128}},
        {0, 1, 0, {148, 160, 76, 128}},
        {0, 5, 30, {168, 64, 64, 128}},
        {110, 5, 0, {68, 160, 76, 128}},
        {0, 5, 10, {68 + 56 - 6, 160 - 36 - 12, 76 - 6, 128}},
        {0, 5, 43, {68 + 44 - 4, 160 - 28 - 9, 76 - 4, 128}},
        {0, 5, 40, {68 + 112 - 12, 160 - 72 - 24, 76 - 12, 128}},
        {0, 5, 41, {68 + 89 - 9, 160 - 57 - 19, 76 - 9, 128}},
    };
    for (const Case& c : cases) {
        const uint32_t v = back_item_light_colour(c.t, c.health, c.flash);
        // Red is in the lowest byte and the fourth value, 128 in the cases above, in the highest.
        const std::array<uint32_t, 4> got{v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24};
        EXPECT_EQ(got, c.rgba) << c.t << " " << c.health << " " << c.flash;
    }
}

TEST(BackItemLight, PulsesOverA110StepCycle) {
    const uint32_t quarter = back_item_light_colour(82, 5, 0);  // angle near +pi/2: s near 1
    EXPECT_EQ(quarter & 0xFF, 68u + 23u);
    EXPECT_EQ((quarter >> 8) & 0xFF, 160u + 47u);
    EXPECT_EQ(back_item_light_colour(82 + 110, 5, 0), quarter) << "the cycle repeats every 110 steps";
}

// ---- Effect mobys from the engine events ----------------------------------------------

struct EffectSpawns {
    // Declared first, as the services and the sound are built on this one log, which lets a test
    // see their calls in order.
    CallLog log;
    RecordingGameServices services{log};
    RecordingTickSound sound{log};
    MobyArray table;
    HeroRecord hero;
    uint32_t seed = 5;
    static constexpr uint64_t kHeroRow = 1;
    EffectSpawns() {
        table.records.resize(8);
        // Rows 0 to 2 are fixed, with the hero in 1 and a body moby in 2, so the first spawn lands
        // in row 3. The two light words differ so that a test can tell which moby one came from.
        table.first_dynamic = 3;
        for (uint64_t row = 0; row < 3; ++row) table[row].state = 0;
        table[kHeroRow].render_word = 0xABCD;
        table[kHeroRow].position = {f(10.0f), f(20.0f), f(30.0f), ps2::kOne};
        table[kHeroRow].rotation = {ps2::kZero, ps2::kZero, f(1.5f), ps2::kZero};
        table[2].render_word = 0x1234;
        services.spawn_rule = spawn_in_free_dynamic_row;
    }
    // Values left out are zero, so a test names only the leading ones it needs.
    void event(uint32_t kind, std::array<float, 8> v = {}) {
        EngineEvent e;
        e.kind = kind;
        for (size_t i = 0; i < 8; ++i) e.values[i] = f(v[i]);
        hero.engine_events.push_back(e);
    }
    std::vector<uint64_t> run(uint64_t frame = 40) {
        return hero_effect_spawns(hero, table, kHeroRow, services, sound, seed, frame);
    }
};

TEST(HeroEffectSpawns, AFailedSpawnSkipsOnlyItsEvent) {
    EffectSpawns s;
    s.services.refused = {167};
    s.event(1, {1.0f});
    // The second value becomes the rotation about z and the four after it the position.
    s.event(0, {2.0f, 0.5f, 1.0f, 2.0f, 3.0f, 1.0f});
    s.table[3].scale = ps2::kZero;
    const std::vector<uint64_t> rows = s.run();
    ASSERT_EQ(rows, (std::vector<uint64_t>{3}));
    EXPECT_TRUE(s.hero.engine_events.empty()) << "the list is taken";
    const MobyRecord& ring = s.table[3];
    EXPECT_EQ(ring.class_id, 775u);
    EXPECT_EQ(ring.render_word, 0xABCDu) << "the hero moby's light word";
    EXPECT_EQ(ring.colour, (std::array<uint8_t, 4>{40, 40, 70, 0}));
    EXPECT_EQ(ring.activation_distance, 255u);
    EXPECT_EQ(ring.spawn_mark, 64u);
    EXPECT_EQ(ring.position, (Ps2Vec{f(1.0f), f(2.0f), f(3.0f), f(1.0f)}));
    EXPECT_EQ(ring.rotation.z, f(0.5f));
    // The refused spawn is counted too: both events were tried, and only the second gave a row.
    EXPECT_EQ(s.log.count("services.spawn_class_moby"), 2u);
    EXPECT_EQ(s.log.calls().front(), "services.spawn_class_moby(167, 40)") << "the tick number goes with each spawn";
}

TEST(HeroEffectSpawns, TheFrameMobyCarriesTheEventWordInItsClearedBlock) {
    EffectSpawns s;
    s.event(1, {1.0f});
    // Stale bytes in a block of the wrong size: the spawn must replace them with 80 cleared bytes
    // before it writes the word.
    s.table[3].pvars.assign(40, 0xEE);
    ASSERT_EQ(s.run(), (std::vector<uint64_t>{3}));
    const MobyRecord& m = s.table[3];
    EXPECT_EQ(m.class_id, 167u);
    ASSERT_EQ(m.pvars.size(), 80u);
    EXPECT_EQ(m.pvars[4], 0x00);
    // 1.0 is 0x3F800000, so bytes 4 to 7 read 00, 00, 80, 3F.
    EXPECT_EQ(m.pvars[7], 0x3F) << "1.0's bits at byte 4, low byte first";
    EXPECT_EQ(m.pvars[6], 0x80);
    EXPECT_EQ(m.activation_distance, 255u);
    EXPECT_EQ(m.spawn_mark, 126u);
    EXPECT_EQ(m.state, 0u);
}

TEST(HeroEffectSpawns, TheZuvovuzazMobyAsksForTheBodySwitch) {
    EffectSpawns s;
    // With another body active, the light word must come from that body's moby in row 2 and not
    // from the hero's row.
    s.hero.active_body = 1;
    s.hero.body_moby = 2;
    s.event(2, {1.0f, 2.0f, 3.0f, 1.0f, 0.0f, 0.0f, 0.25f, 0.0f});
    ASSERT_EQ(s.run(), (std::vector<uint64_t>{3}));
    const MobyRecord& m = s.table[3];
    EXPECT_EQ(m.render_word, 0x1234u) << "the body moby's light word";
    EXPECT_EQ(m.always_active, 1u);
    EXPECT_EQ(m.spawn_mark, 64u);
    EXPECT_EQ(m.rotation.z, f(0.25f));
    EXPECT_EQ(s.hero.spawned_body_moby, std::optional<uint64_t>{3});
    ASSERT_TRUE(s.hero.body_switch.has_value());
    EXPECT_EQ(*s.hero.body_switch, (BodySwitchRequest{83, 3, 3, m.anim, 634}));
}

TEST(HeroEffectSpawns, TheHurtFlashSpawnsOnceThenFollowsAndFadesIn) {
    EffectSpawns s;
    std::vector<uint8_t> fades;
    for (int tick = 0; tick < 27; ++tick) {
        s.event(3);
        const std::vector<uint64_t> rows = s.run(static_cast<uint64_t>(tick));
        ASSERT_EQ(rows, (std::vector<uint64_t>{3})) << tick;
        fades.push_back(s.table[3].alpha);
        // Moved after the run, so the flash sees it one tick later: the last run, tick 26, copies
        // the 25 set on tick 25.
        s.table[EffectSpawns::kHeroRow].position.x = f(static_cast<float>(tick));
    }
    // The row is returned on each tick, but the spawn and its sound happen only on the first;
    // later events reuse the moby being followed.
    EXPECT_EQ(s.log.count("services.spawn_class_moby"), 1u);
    EXPECT_EQ(s.log.calls().front(), "services.spawn_class_moby(1322, 0)") << "the hurt flash's class";
    EXPECT_EQ(s.log.count("sound.play_class_at"), 1u);
    EXPECT_EQ(s.hero.effect_follow_moby, std::optional<uint64_t>{3});
    const MobyRecord& m = s.table[3];
    EXPECT_EQ(m.flags & 0x800u, 0x800u);
    EXPECT_EQ(m.always_active, 1u);
    EXPECT_EQ(m.position.x, f(25.0f)) << "it follows the hero moby";
    // The fade gains 5 a tick up to 128: tick 23 gives 24 * 5 = 120, tick 24 gives 125, and tick
    // 25 would give 130 and is held at 128.
    EXPECT_EQ(fades[0], 5u) << "from a cleared fade";
    EXPECT_EQ(fades[23], 120u);
    EXPECT_EQ(fades[24], 125u);
    EXPECT_EQ(fades[25], 128u);
    EXPECT_EQ(fades[26], 128u);
}

}  // namespace
}  // namespace qz::game::test
