// Uncovering the map around the hero: the pixel the hero stands on, the
// colour rules and their predicates, the uncovered disc against a plain
// model, and a 600-tick walk with a digest per tick.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/map/map_reveal.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/map_condition_fakes.hpp"
#include "qz-game/tests/support/map_fixtures.hpp"

namespace qz::game {
namespace {

using formats::Ps2Float;
using test::MapRule;

// Fills in position and level and leaves the rest of the record at its defaults; tests that need a
// water state, a flag or a rotation set it afterwards.
MapHeroRecord map_hero_at(float x, float y, float z = 0, uint32_t level = 1) {
    MapHeroRecord h;
    h.x = Ps2Float::from_host(x);
    h.y = Ps2Float::from_host(y);
    h.z = Ps2Float::from_host(z);
    h.level = level;
    return h;
}

// A map whose whole picture is class `cls` and whose fog is all set.
MapState full_map(uint32_t level, std::array<float, 4> transform, std::map<uint32_t, MapRule> rules = {},
                  uint8_t cls = 0) {
    test::MapFileSpec spec;
    // Four codes of 256 fill a tile. Class 0 needs no tile data, since a tile without any reads as
    // class 0.
    if (cls != 0)
        for (uint32_t t = 0; t < 256; ++t) spec.tiles[t] = test::map_tile_bytes({{cls, 256}, {cls, 256}, {cls, 256}, {cls, 256}});
    MapState s = map_load(test::map_tables_block_for(level, transform, rules), level, 0, test::synthetic_map_file(spec), {});
    // Must follow the load, which fogs just the pixels of a class other than 0 when there is no
    // save; a picture of class 0 would start with nothing to uncover.
    s.fog.assign(kMapFogBytes, 0xff);
    return s;
}

// Checks the pixel on its own, because the disc tests below take it from the same function. At
// level 4, x 50.25 gives 50.25 * 2 + 10 = 110.5, cut to 110, and y 20.75 gives 20.75 * 3 - 7 =
// 55.25, cut to 55.
TEST(MapHeroPixel, TheTransformThenTheRoundTripThroughOneIn512) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        uint32_t level;
        uint8_t rotated;
        float x, y;
        std::array<int32_t, 2> want;
    };
    const Case cases[] = {
        {"x 2 + 10, y 3 - 7", 4, 0, 50.25f, 20.75f, {110, 55}},
        {"truncated toward zero", 4, 0, -5.4f, 2.6f, {-0, 0}},
        {"level 19 uses level 0's entry", 19, 0, 1, 1, {1, 1}},
        {"level 18 has its own entry", 18, 0, 1, 1, {6, 9}},
        {"NaN gives 0", 4, 0, kNan, kNan, {0, 0}},
        {"too large gives the largest", 4, 0, kInf, -kInf, {INT32_MAX, INT32_MIN}},
        {"level 6 rotated: y and x swapped", 6, 1, 10, 20, {20 * 3 + 1053, 740 - 10 * 2}},
        {"level 6 not rotated", 6, 0, 10, 20, {10 * 2 + 1, 20 * 3 + 5}},
        {"rotated counts on level 6 only", 4, 1, 10, 20, {30, 53}},
    };
    // An entry holds the x offset, x scale, y offset and y scale, in that order. The entries
    // differ, so a result shows which one was read: point (1, 1) gives (1, 1) through entry 0 and
    // (6, 9) through entry 18.
    std::vector<uint8_t> block = test::map_tables_block_for(4, {10, 2, -7, 3});
    test::map_put_transform(block, 6, {1, 2, 5, 3});
    test::map_put_transform(block, 0, {0, 1, 0, 1});
    test::map_put_transform(block, 18, {4, 2, 6, 3});
    for (const Case& c : cases) {
        MapState s = map_load(block, c.level, 0, std::nullopt, {});
        MapHeroRecord h = map_hero_at(c.x, c.y, 0, c.level);
        h.rotated = c.rotated;
        EXPECT_EQ(map_hero_pixel(s, h), c.want) << c.name;
    }
    // Past 2^24 the products round; the 1/512 steps keep them.
    MapState s = map_load(block, 4, 0, std::nullopt, {});
    // Near 2e9 neighbouring floats are 128 apart, so adding 10 rounds back to 2000000000, which
    // still fits an int32_t. The expected value is computed in floats for the same reason.
    EXPECT_EQ(map_hero_pixel(s, map_hero_at(1e9f, 0, 0, 4))[0], int32_t(1e9f * 2.0f + 10.0f));
}

// The transform is the identity, so hero coordinates are pixels. A hero one pixel off the low edge
// still uncovers the part of the disc that reaches the map, while two pixels off does nothing.
TEST(MapReveal, TheEdgesOfTheMap) {
    struct Case {
        const char* name;
        float x, y;
        bool any;
    };
    const Case cases[] = {
        {"pixel 510 still uncovers", 510, 300, true}, {"pixel 511 does not", 511, 300, false},
        {"pixel -1 still uncovers", -1, 300, true},   {"pixel -2 does not", -2, 300, false},
        {"row 510", 200, 510, true},                   {"row 511", 200, 511, false},
    };
    for (const Case& c : cases) {
        MapState s = full_map(1, {0, 1, 0, 1});
        test::RecordingConditions conditions;
        const uint32_t n = map_reveal(s, map_hero_at(c.x, c.y), conditions);
        EXPECT_EQ(n > 0, c.any) << c.name << " (" << n << ")";
    }
    MapState none = map_load(test::map_tables_block_for(1, {0, 1, 0, 1}), 1, 0, std::nullopt, {});
    none.fog.assign(kMapFogBytes, 0xff);
    test::RecordingConditions conditions;
    EXPECT_EQ(map_reveal(none, map_hero_at(100, 100), conditions), 0u) << "no map file: nothing";
    // Byte 100 * 64 + 12 holds x 96..103 of row 100, which the disc would cover; it must stay
    // full, not merely go uncounted.
    EXPECT_EQ(none.fog[100 * 64 + 12], 0xff);
}

// The plain model: every pixel of 0..510 within 16 of the pixel's centre.
uint32_t naive_reveal(std::vector<uint8_t>& fog, const std::vector<uint8_t>& classes, const std::array<bool, 16>& open,
                      int32_t px, int32_t py) {
    // The hero's pixel may lie from -1 to 510 on both axes. Outside that nothing is cleared, even
    // where the disc would still touch the map: at 511 it would reach back to 496.
    if (px < -1 || px > 510 || py < -1 || py > 510) return 0;
    uint32_t n = 0;
    for (int32_t y = 0; y < 511; ++y)
        for (int32_t x = 0; x < 511; ++x) {
            // The centre is half a pixel past the hero's pixel, so the disc spans px - 15 to px +
            // 16: an offset of 15.5 with 0.5 on the other axis fits in 256, one of 16.5 does not.
            const double dx = x - (px + 0.5), dy = y - (py + 0.5);
            if (dx * dx + dy * dy > 256.0) continue;
            const size_t i = size_t(y) * 512 + size_t(x);
            // Pixels already clear are skipped before counting, so the result is the number of
            // bits that change, not the size of the disc.
            if (!(fog[i / 8] >> (i % 8) & 1)) continue;
            if (!open[i < classes.size() ? classes[i] : 0]) continue;
            fog[i / 8] &= uint8_t(~(1u << (i % 8)));
            ++n;
        }
    return n;
}

// The conditions see the hero's pixel plus one; classes shorter than the
// map leave the pixels past them in class 0.
TEST(MapReveal, ThePixelTheConditionsSeeAndShortClasses) {
    // The two equal heights switch the band off, so bit 8 alone decides class 1: it asks level 1's
    // predicate 0, which is made to refuse next.
    MapState s = full_map(1, {0, 1, 0, 1}, {{1, MapRule{0, 0, 1u << 8, 0}}}, 1);
    test::RecordingConditions conditions;
    conditions.no = {0x25cc08};  // class 1 shut
    std::vector<uint8_t> classes = *s.classes;
    // The vector ends just before pixel (100, 100), so that pixel and everything after it counts
    // as class 0 and opens, while the class 1 pixels before it stay fogged. The disc is thus cut
    // in two along the hero's row.
    classes.resize(size_t{100} * kMapSide + 100);  // ends at the hero's pixel
    // The state holds its classes as a shared constant vector, so a shortened copy replaces it
    // instead of the original being changed.
    s.classes = std::make_shared<const std::vector<uint8_t>>(classes);
    std::vector<uint8_t> model = s.fog;
    std::array<bool, 16> open{};
    open[0] = true;
    const uint32_t want = naive_reveal(model, classes, open, 100, 100);
    EXPECT_GT(want, 0u);
    EXPECT_EQ(map_reveal(s, map_hero_at(100.5f, 100.25f), conditions), want);
    EXPECT_EQ(s.fog, model);
    // The hero's pixel is (100, 100) and the predicate is handed (101, 101). One entry also means
    // one question per reveal, not one per class 1 pixel in the disc.
    EXPECT_EQ(conditions.pixels, (std::vector<std::array<int32_t, 2>>{{101, 101}}));
}

TEST(MapReveal, MatchesThePlainModelOnRandomMaps) {
    std::mt19937 rng(113);
    test::MapFileSpec spec;
    for (uint32_t t = 0; t < 256; ++t) {
        std::vector<test::MapCode> codes;
        uint32_t left = 1024;
        while (left > 0) {
            // Runs of 1 to 60 pixels, the last cut to what is left, fill the tile exactly. Short
            // runs put many class borders inside each disc.
            const uint32_t n = std::min<uint32_t>(left, 1 + rng() % 60);
            codes.push_back({uint8_t(rng() % 16), n});
            left -= n;
        }
        spec.tiles[t] = test::map_tile_bytes(codes);
    }
    // Classes 1..15 alternate between open (height band ignored) and shut
    // (a band the hero is never in).
    std::map<uint32_t, MapRule> rules;
    // Odd classes get the default rule, an empty band without bits. Even ones get 100..200, which
    // the hero at height 0 is never in. Class 0 has no rule and stays open.
    for (uint32_t c = 1; c < 16; ++c) rules[c] = c % 2 ? MapRule{} : MapRule{100, 200, 0, 0};
    MapState s = map_load(test::map_tables_block_for(2, {0, 1, 0, 1}, rules), 2, 0, test::synthetic_map_file(spec), {});
    std::array<bool, 16> open{};
    for (uint32_t c = 0; c < 16; ++c) open[c] = c == 0 || c % 2 == 1;
    std::vector<uint8_t> model = s.fog;
    test::RecordingConditions conditions;
    for (int step = 0; step < 300; ++step) {
        // Positions run from -14 to 525.75, so some steps fall outside on either side and must
        // clear nothing.
        const float x = float(int(rng() % 540) - 14) + float(rng() % 4) * 0.25f;
        const float y = float(int(rng() % 540) - 14) + float(rng() % 4) * 0.25f;
        const MapHeroRecord h = map_hero_at(x, y, 0, 2);
        const auto [px, py] = map_hero_pixel(s, h);
        const uint32_t want = naive_reveal(model, *s.classes, open, px, py);
        ASSERT_EQ(map_reveal(s, h, conditions), want) << step << " at " << x << "," << y;
        // Fog and model both carry over from step to step, so later discs overlap cleared ground,
        // and a single wrong bit stops the test at the step that made it.
        ASSERT_EQ(s.fog, model) << step;
    }
}

// A rule is a low height, a high height, condition bits and a flag word index. The band and every
// set bit must hold for the class to open; equal heights mean no band, as the hero at -1000 shows,
// and the upper height belongs to the band.
TEST(MapColourGate, RulesAndHeights) {
    struct Case {
        const char* name;
        MapRule rule;
        uint32_t kind;
        uint16_t field;
        uint8_t flag;
        float z;
        uint32_t map_flag_3;
        bool open;
    };
    const Case cases[] = {
        {"rule 0 and an empty band", {5, 5, 0, 0}, 0, 0, 0, -1000, 0, true},
        {"inside the band", {-1, 2, 0, 0}, 0, 0, 0, 2, 0, true},
        {"below the band", {-1, 2, 0, 0}, 0, 0, 0, -1.5f, 0, false},
        {"above the band", {-1, 2, 0, 0}, 0, 0, 0, 2.5f, 0, false},
        {"bit 0: under water", {0, 0, 1, 0}, 17, 0, 0, 0, 0, true},
        {"bit 0: swimming", {0, 0, 1, 0}, 18, 0, 0, 0, 0, true},
        {"bit 0: the map flag byte 1", {0, 0, 1, 0}, 0, 0, 1, 0, 0, true},
        {"bit 0: the map flag byte 2", {0, 0, 1, 0}, 0, 0, 2, 0, 0, false},
        {"bit 0: on land", {0, 0, 1, 0}, 16, 0, 0, 0, 0, false},
        {"bit 1: on land", {0, 0, 2, 0}, 16, 0, 0, 0, 0, true},
        {"bit 1: in water", {0, 0, 2, 0}, 17, 0, 0, 0, 0, false},
        {"bit 2: sinking floor", {0, 0, 4, 0}, 16, 0, 0, 0, 0, true},
        {"bit 2: other", {0, 0, 4, 0}, 15, 0, 0, 0, 0, false},
        {"bit 3: not sinking", {0, 0, 8, 0}, 15, 0, 0, 0, 0, true},
        {"bit 3: sinking", {0, 0, 8, 0}, 16, 0, 0, 0, 0, false},
        {"bit 4: grinding", {0, 0, 16, 0}, 15, 0, 0, 0, 0, true},
        {"bit 4: other", {0, 0, 16, 0}, 14, 0, 0, 0, 0, false},
        {"bit 5: not grinding", {0, 0, 32, 0}, 14, 0, 0, 0, 0, true},
        {"bit 5: grinding", {0, 0, 32, 0}, 15, 0, 0, 0, 0, false},
        {"bit 6: the map field set", {0, 0, 64, 0}, 0, 0x100, 0, 0, 0, true},
        {"bit 6: the map field 0", {0, 0, 64, 0}, 0, 0, 0, 0, 0, false},
        {"bit 7: its flag word set", {0, 0, 128, 3}, 0, 0, 0, 0, 9, true},
        {"bit 7: its flag word clear", {0, 0, 128, 4}, 0, 0, 0, 0, 9, false},
        {"bit 7: a negative word reads word 0", {0, 0, 128, -5}, 0, 0, 0, 0, 9, false},
        {"bit 7: word 16 is none", {0, 0, 128, 16}, 0, 0, 0, 0, 9, false},
        {"two bits, both hold", {0, 0, 2 | 8, 0}, 0, 0, 0, 0, 0, true},
        {"two bits, one fails", {0, 0, 2 | 8, 0}, 16, 0, 0, 0, 0, false},
        {"band and bit, the band fails", {1, 2, 2, 0}, 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        MapState s = full_map(5, {0, 1, 0, 1}, {{7, c.rule}});
        // Word 3 alone is set. Index 3 opens the class and index 4 doesn't; -5 falls back to word
        // 0, which is clear, and 16 lies past the words and counts as clear.
        s.map_flags[3] = c.map_flag_3;
        MapHeroRecord h = map_hero_at(0, 0, c.z, 5);
        h.state_kind = c.kind;
        h.map_field = c.field;
        h.map_flag = c.flag;
        test::RecordingConditions conditions;
        const auto open = map_colour_gate(s, h, conditions, 1, 1);
        EXPECT_EQ(open[7], c.open) << c.name;
        EXPECT_TRUE(open[0]) << c.name;
        // The rule sits on class 7, so its neighbour 6 must stay open: a failed rule closes its
        // own class and no other.
        EXPECT_TRUE(open[6]) << c.name << ": a class of rule 0";
        EXPECT_TRUE(conditions.asked.empty()) << c.name << ": level 5 has no predicates";
    }
    // A map level past 18 reads level 0's rules.
    MapState s = full_map(0, {0, 1, 0, 1}, {{4, MapRule{1, 2, 0, 0}}});
    // The level is changed after the load, so the rules stay in level 0's rows. The hero at height
    // 5 is above the band 1..2, so a closed class 4 proves that those rows were read.
    s.level = 40;
    test::RecordingConditions conditions;
    EXPECT_FALSE(map_colour_gate(s, map_hero_at(0, 0, 5, 40), conditions, 1, 1)[4]);
}

// Levels 1 to 18 read their own rows of rules; every other level (0, 19 and
// past) reads level 0's. The rule (a height band the hero stands above)
// closes class 4 on the level whose rows hold it.
TEST(MapColourGate, ALevelOutsideOneToEighteenTakesLevelZerosRules) {
    struct Case {
        uint32_t rules_on;  // the level whose rows hold the rule
        uint32_t level;     // the map state's level
        bool open;
    };
    // Closed means the rule was found, open that other rows were read. {18, 19} is open because
    // level 19 goes to level 0's rows and not to the last ones, while {0, 19} and {0, 255} are
    // closed.
    for (const Case& c : {Case{1, 1, false}, Case{0, 1, true}, Case{18, 18, false}, Case{0, 18, true},
                          Case{0, 19, false}, Case{18, 19, true}, Case{0, 0, false}, Case{0, 255, false}}) {
        MapState s = full_map(c.rules_on, {0, 1, 0, 1}, {{4, MapRule{1, 2, 0, 0}}});
        s.level = c.level;
        test::RecordingConditions conditions;
        EXPECT_EQ(map_colour_gate(s, map_hero_at(0, 0, 5, c.level), conditions, 1, 1)[4], c.open)
            << "rules on " << c.rules_on << ", level " << c.level;
    }
}

// Bit 8 + n of a rule asks predicate n of the level: 1 << 13 is predicate 5. A bit without a
// predicate on that level is skipped, which leaves the class open rather than closing it.
TEST(MapColourGate, PredicatesByLevel) {
    struct Case {
        const char* name;
        uint32_t level;
        uint32_t rule;
        std::vector<uint32_t> no;
        bool open;
        std::vector<uint32_t> asked;
    };
    const Case cases[] = {
        {"level 1 predicate 0 holds", 1, 1u << 8, {}, true, {0x25cc08}},
        {"level 1 predicate 5 fails", 1, 1u << 13, {0x25cda0}, false, {0x25cda0}},
        {"level 2 has no predicate 1: skipped", 2, 1u << 9, {0x25cc50}, true, {}},
        {"level 3's one predicate", 3, 1u << 8, {0x25ce08}, false, {0x25ce08}},
        {"level 5 has none", 5, 0x3f00, {}, true, {}},
        {"level 7 bit 14 is predicate 6", 7, 1u << 14, {0x25d590}, false, {0x25d590}},
        {"level 8 bit 15 is predicate 7", 8, 1u << 15, {}, true, {0x25d8e0}},
        {"level 4: bits 14 and 15 are no condition", 4, 3u << 14, {}, true, {}},
        {"level 16 predicates 0 and 3", 16, 1u << 8 | 1u << 11, {}, true, {0x25dd48, 0x25dd78}},
        {"level 18 predicate 0", 18, 1u << 8, {}, true, {0x25dd88}},
        {"a failed height band asks nothing", 12, 1u << 8, {}, false, {}},
    };
    for (const Case& c : cases) {
        // Level 12 stands for the one case with a real band, 1..2, and a hero at 0 below it. The
        // empty list of questions shows that the height is checked before any predicate.
        const bool band_fails = c.level == 12;
        MapState s = full_map(c.level, {0, 1, 0, 1}, {{9, MapRule{band_fails ? 1.0f : 0.0f, band_fails ? 2.0f : 0.0f, c.rule, 0}}});
        s.condition_word = 0x77;
        MapHeroRecord h = map_hero_at(0, 0, 0, c.level);
        h.state_kind = 3;
        h.map_flag = 4;
        test::RecordingConditions conditions;
        conditions.no = c.no;
        EXPECT_EQ(map_colour_gate(s, h, conditions, 12, 34)[9], c.open) << c.name;
        EXPECT_EQ(conditions.asked, c.asked) << c.name;
        // The gate hands on the pixel it was given as it is, so the plus one seen in the reveal
        // test is added by map_reveal before it calls the gate.
        for (const auto& p : conditions.pixels) EXPECT_EQ(p, (std::array<int32_t, 2>{12, 34})) << c.name;
    }
    // The query carries the map's condition word and the hero's values.
    test::RecordingConditions peek;
    MapState s = full_map(1, {0, 1, 0, 1}, {{2, MapRule{0, 0, 1u << 8, 0}}});
    s.condition_word = 0xabc;
    MapHeroRecord h = map_hero_at(0, 0, 0, 1);
    h.state_kind = 9;
    h.map_flag = 5;
    map_colour_gate(s, h, peek, 1, 1);
    // Asserted rather than expected, because the next checks index the first entry.
    ASSERT_EQ(peek.words.size(), 1u);
    EXPECT_EQ(peek.words[0].condition_word, 0xabcu);
    EXPECT_EQ(peek.words[0].state_kind, 9u);
    EXPECT_EQ(peek.words[0].map_flag, 5);
    // A predicate that says yes keeps the class open.
    test::RecordingConditions stand_in;
    EXPECT_TRUE(map_colour_gate(s, h, stand_in, 1, 1)[2]);
    EXPECT_EQ(stand_in.asked, (std::vector<uint32_t>{0x25cc08}));
}

// The walk: a hero going round the map in a square, under water for a
// stretch, on a map of classes 1..3 where class 2 opens only under water.
struct MapWalk {
    MapState map;
    test::RecordingConditions conditions;
    MapHeroRecord hero;
    uint32_t cleared = 0;
    std::array<uint8_t, kMapSaveBytes> save{};
};

// The hero and the recorded questions stay out of the digest; they show up through the fog, the
// count and the save they lead to.
void digest_fields(Digest& d, const MapWalk& w) { d.add(w.map.fog, w.cleared, w.save, w.map.max_save_size); }

MapWalk map_walk_level() {
    test::MapFileSpec spec;
    for (uint32_t t = 0; t < 256; ++t)
        spec.tiles[t] = test::map_tile_bytes({{uint8_t(1 + t % 3), 200}, {0, 56}, {uint8_t(1 + (t / 16) % 3), 256},
                                              {3, 256}, {2, 256}});
    // The pairs take every row, so a run-length save of this map holds the whole fog and can be
    // compared with it bit for bit.
    spec.pairs = test::map_pairs_over_rows(0, 512);
    std::map<uint32_t, MapRule> rules = {{1, MapRule{}}, {2, MapRule{0, 0, 1, 0}}, {3, MapRule{-50, 50, 0, 0}}};
    MapWalk w;
    // The transform gives 256 + 2x and 256 - 2y, so the walk's corners at -110 and 115 land on
    // pixels 36 and 486 in x, 476 and 26 in y, inside the map all the way round.
    w.map = map_load(test::map_tables_block_for(9, {256, 2, 256, -2}, rules), 9, 0, test::synthetic_map_file(spec), {});
    w.hero.level = 9;
    return w;
}

void map_walk_tick(MapWalk& w, uint64_t t) {
    // 1.5 units a tick are 3 pixels after the transform, so discs of neighbouring ticks overlap
    // widely and each tick clears a thin new edge. Four sides of 150 ticks make one lap in the 600
    // ticks run.
    const float s = float(t % 150) * 1.5f;  // one side a 150 ticks
    float x = 0, y = 0;
    switch ((t / 150) % 4) {
        case 0: x = -110 + s; y = -110; break;
        case 1: x = 115; y = -110 + s; break;
        case 2: x = 115 - s; y = 115; break;
        default: x = -110; y = 115 - s; break;
    }
    w.hero.x = Ps2Float::from_host(x);
    w.hero.y = Ps2Float::from_host(y);
    // The height climbs from -60 to 59 and starts over, leaving the band of class 3 (-50..50) at
    // both ends, so that class closes and opens again along the way.
    w.hero.z = Ps2Float::from_host(float(t % 120) - 60.0f);
    // Kind 17 counts as under water and opens class 2. It holds for ticks 75..149, 300..374 and
    // 525..599.
    w.hero.state_kind = (t / 75) % 3 == 1 ? 17 : 1;
    w.cleared = map_reveal(w.map, w.hero, w.conditions);
    // Encoding comes after the reveal, so the save holds this tick's fog. The call also updates
    // the map's largest save size, which the digest includes.
    w.save = map_fog_encode(w.map);
}

// The values depend on the map, the path, the rules and the fields digested; changing any of these
// changes them even if the reveal itself stays the same.
const test::GoldenDigests kMapWalkGoldens[] = {
    {"map walk", 600, 0xd8f9183fdac51315,
     {0x2c7be9efb3207c39, 0x7b946b91785cad30, 0x44f8591acf3463d6, 0x953455da21a8e360, 0xadf2b12929759461,
      0xaef4970442fbeb26, 0x488d4db6859278ce, 0x9ded9704e5dbb2cc, 0xdc9d24ed07c5f43e, 0x47f24bf8e16b6551,
      0xed1f205d87b53398}},
};

TEST(MapRevealHeadless, AWalkRoundTheMapUncoversItTickByTick) {
    EXPECT_TRUE(test::runs_repeatably(map_walk_level, map_walk_tick, 600));
    const std::vector<uint64_t> digests = test::run_headless(map_walk_level, map_walk_tick, 600);
    EXPECT_GT(test::distinct_digests(digests), 500u) << "the fog changes nearly every tick";
    EXPECT_TRUE(test::matches_golden(kMapWalkGoldens, "map walk", digests));
    // Every bit cleared is counted, and the last save holds the fog.
    MapWalk w = map_walk_level();
    const auto fogged = [](const std::vector<uint8_t>& fog) {
        uint64_t n = 0;
        for (uint8_t b : fog) n += uint64_t(std::popcount(b));
        return n;
    };
    const uint64_t before = fogged(w.map.fog);
    uint64_t cleared = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        map_walk_tick(w, t);
        cleared += w.cleared;
    }
    // Holds if bits are cleared and never set again, and each is counted in the tick that clears
    // it. A pixel counted twice or cleared without being counted breaks the sum.
    EXPECT_EQ(before - fogged(w.map.fog), cleared);
    // Guards against an empty pass: with nothing uncovered, the sum above would hold as 0 = 0.
    EXPECT_GT(cleared, 20000u);
    // Either form may come out, depending on how many runs the final fog has. The run-length form
    // must give back the exact fog, the block form one value per 4 x 4 block.
    if ((w.save[0] & 1) == 1) {
        EXPECT_EQ(map_fog_decode_runs(*w.map.map_file, w.save), w.map.fog);
        EXPECT_EQ(w.map.max_save_size > 0, true);
    } else {
        const std::vector<uint8_t> back = map_fog_decode_blocks(w.save);
        // Starting at row 1 leaves out the whole top row of blocks, whose first two share their
        // bits with the form's marker.
        for (uint32_t by = 1; by < 128; ++by)
            for (uint32_t bx = 0; bx < 128; ++bx) {
                int set = 0;
                for (uint32_t k = 0; k < 16; ++k) set += map_fog_bit(w.map.fog, 4 * bx + k % 4, 4 * by + k / 4);
                ASSERT_EQ(map_fog_bit(back, 4 * bx + 1, 4 * by + 2), set >= 8) << bx << "," << by;
            }
    }
}

}  // namespace
}  // namespace qz::game
