// The map's visibility tests: every address against a model written
// straight from the table of tests (64-bit products, the lines as the table
// writes them) over a grid of cells, heights, modes and flags; the 32-bit
// wrap of the products; the flag list's length; and the tests reached from
// the map step.
#include "qz-game/src/map/map_condition.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "qz-game/tests/support/map_fixtures.hpp"

namespace qz::game {
namespace {

using formats::Ps2Float;

// The model: each line exactly as the table writes it, in 64 bits (the grid
// keeps every product far from the 32-bit edge).
bool map_condition_model(uint32_t a, const MapConditionInput& in) {
    const int64_t cx = in.cell[0], cy = in.cell[1];
    const double z = in.height;
    const uint32_t m = in.mode;
    const uint8_t k = in.mode_flag;
    const bool S = m == 17 || m == 18 || k == 1;
    const auto B = [&](size_t n) { return n < in.event_flags.size() && in.event_flags[n] != 0; };
    const auto W = [&](size_t n) { return in.map_words[n] != 0; };
    const auto Z = [&](float f) { return double(f); };
    const auto near = [](double x, double y, double px, double py, double r) {
        return std::sqrt((x - px) * (x - px) + (y - py) * (y - py)) <= r;
    };
    switch (a) {
        case 0x25CC08: return 86 * cy - 30 * cx - 12504 < 0;
        case 0x25CC30: return B(12);
        case 0x25CC40: return B(13);
        case 0x25CC50: return B(21);
        case 0x25CC60: return cy > 199 ? z >= 87 && m != 16 : Z(39.5f) <= z && z <= Z(42.5f) && k != 1 && m != 17 && m != 18;
        case 0x25CD20: return cx > 255 ? 58 <= z && z <= 86 && m != 16 : B(14);
        case 0x25CDA0: return cx > 255 ? z >= 95 : S;
        case 0x25CE08: return in.word == 0;
        case 0x25CE18: return B(28);
        case 0x25CE28: return B(29);
        case 0x25CE38: return B(30);
        case 0x25CE48: return B(31);
        case 0x25CE58: return B(37);
        case 0x25CE68:
            if (130 * cx - 258 * cy + 43596 < 0) return 278 * cy - 134 * cx - 74950 < 0 && 44080 - 145 * cy < 0 && z >= Z(43.9f);
            if (83265 - 191 * cy - 110 * cx >= 0)
                return S && 15 * cy - 58 * cx + 14582 < 0 && 53 * cy + 34 * cx - 22897 < 0 && 44 * cx - 38 * cy - 7172 < 0 &&
                       41 * cx + 61 * cy - 24271 >= 0;
            return near(in.point[0], in.point[1], 337.5, 250, 7) || (49 * cy + 46 * cx - 29414 < 0 && W(2));
        case 0x25D0A8:
            return (cy > 308 && 239 * cy - 86040 < 0 && W(0) && z >= Z(47.7f)) ||
                   (S && 119 * cy - 71 * cx - 4339 < 0 && 129 * cy - 2 * cx - 24727 < 0 && 106 * cy + 58 * cx - 38362 < 0);
        case 0x25D1E0:
            if (cy > 232)
                return (185 * cy - 54 * cx - 43523 < 0 || 64 * cy - 92 * cx + 4356 < 0) &&
                       (103 * cy + 81 * cx - 55350 < 0 || 205 * cy - 28 * cx - 56759 < 0) &&
                       (15 * cy + 151 * cx - 51531 < 0 || 222 * cy - 38 * cx - 51236 < 0);
            return 45 * cy - 56 * cx + 9936 < 0 && 52 * cy + 62 * cx - 31878 < 0 && 33 * cx - 75 * cy + 762 < 0 &&
                   39 * cy + 30 * cx - 15751 >= 0;
        case 0x25D390: return cy > 186 ? Z(51.5f) <= z && z <= 54 && 26 * cy - 20 * cx - 634 < 0 : !S && W(5);
        case 0x25D450: return W(3) && (199 * cy - 42 * cx - 40737 < 0 || 34 * cx - 47 * cy + 2428 >= 0);
        case 0x25D4E0: return cy > 156 ? Z(51.5f) <= z && z <= 54 && W(4) : Z(73.5f) <= z && z <= 80 && W(6);
        case 0x25D590:
            if (cy < 193) return S;
            if (cy < 261) return S && 125 * cy - 26 * cx - 17358 >= 0;
            return W(1) && z >= Z(47.7f);
        case 0x25D648: return !S && z >= Z(71.5f) && 79 * cx - 107 * cy + 87 >= 0 && 71767 - 191 * cy - 114 * cx >= 0;
        case 0x25D710: return cy > 256 ? m == 15 : B(53);
        case 0x25D740: return cx > 223 ? z < 29 : z >= Z(47.75f);
        case 0x25D798: return cx > 223 ? z >= 37 : 44 <= z && z <= 45;
        case 0x25D810: return cx > 223 ? z >= 39 : 42 <= z && z <= 43;
        case 0x25D888: return cx <= 223 && z <= 38;
        case 0x25D8C0: return B(48);
        case 0x25D8D0: return B(49);
        case 0x25D8E0: return B(50);
        case 0x25D8F0: return B(67);
        case 0x25D900: return B(68);
        case 0x25D910: return B(69);
        case 0x25D920: return cx < 190 ? z >= Z(58.5f) : B(80);
        case 0x25D960: return B(76);
        case 0x25D970: return B(77);
        case 0x25D980: return B(78);
        case 0x25D990: return B(79);
        case 0x25D9A0: return B(81);
        case 0x25D9B0: return cx > 220 ? z <= 180 : 232 <= z && z <= 235 && B(86);
        case 0x25DA30: return cx < 221 ? z >= 242 : z <= 180 && B(87);
        case 0x25DA90: return cx > 220 ? z <= 180 && B(88) : 238 <= z && z <= 241;
        case 0x25DB10: return cx > 350 ? 233 <= z && z <= 235 && B(90) : z >= 200 && S;
        case 0x25DBC0: return cx > 350 ? 233 <= z && z <= 235 && B(91) : 228 <= z && z <= 230;
        case 0x25DC58: return B(89);
        case 0x25DC68: return cy > 320 || z >= Z(63.5f);
        case 0x25DCA8: return W(0) || near(double(cx), double(cy), 161.5, 249, 35);
        case 0x25DD48: return B(114);
        case 0x25DD58: return B(115);
        case 0x25DD68: return B(116);
        case 0x25DD78: return B(117);
        case 0x25DD88: return B(127);
        default: return true;
    }
}

constexpr uint32_t kMapConditionAddresses[] = {
    0x25CC08, 0x25CC30, 0x25CC40, 0x25CC50, 0x25CC60, 0x25CD20, 0x25CDA0, 0x25CE08, 0x25CE18, 0x25CE28, 0x25CE38,
    0x25CE48, 0x25CE58, 0x25CE68, 0x25D0A8, 0x25D1E0, 0x25D390, 0x25D450, 0x25D4E0, 0x25D590, 0x25D648, 0x25D710,
    0x25D740, 0x25D798, 0x25D810, 0x25D888, 0x25D8C0, 0x25D8D0, 0x25D8E0, 0x25D8F0, 0x25D900, 0x25D910, 0x25D920,
    0x25D960, 0x25D970, 0x25D980, 0x25D990, 0x25D9A0, 0x25D9B0, 0x25DA30, 0x25DA90, 0x25DB10, 0x25DBC0, 0x25DC58,
    0x25DC68, 0x25DCA8, 0x25DD48, 0x25DD58, 0x25DD68, 0x25DD78, 0x25DD88,
    // No test of their own: they hold.
    0x25DC98, 0x25DCA0, 0x25CC00, 0,
};

// Every address over every cell of the map, the heights the table names and their neighbours, each mode that
// matters, and random flags and words: the function agrees with the model
// at every point, and each test is seen both true and false.
TEST(MapCondition, EveryTestAgreesWithTheTableOverAGrid) {
    // Every pixel plus one of the map, so that each line of the table is
    // met where it is exactly -1, 0 and 1.
    std::vector<int32_t> cells;
    for (int32_t v = 0; v <= 512; ++v) cells.push_back(v);
    std::vector<float> heights;
    for (const float z : {29.0f, 37.0f, 38.0f, 39.0f, 39.5f, 42.0f, 42.5f, 43.0f, 43.9f, 44.0f, 45.0f, 47.7f, 47.75f, 51.5f,
                          54.0f, 58.0f, 58.5f, 63.5f, 71.5f, 73.5f, 80.0f, 86.0f, 87.0f, 95.0f, 180.0f, 200.0f, 228.0f,
                          230.0f, 232.0f, 233.0f, 235.0f, 238.0f, 241.0f, 242.0f}) {
        heights.push_back(z);
        heights.push_back(std::nextafter(z, -1e9f));
        heights.push_back(std::nextafter(z, 1e9f));
    }
    std::mt19937 rng(20240);
    std::vector<uint8_t> flags(128);
    std::array<int32_t, 16> words{};
    std::array<int, std::size(kMapConditionAddresses)> seen_true{}, seen_false{};
    size_t points = 0;
    for (const int32_t cx : cells)
        for (const int32_t cy : cells) {
            MapConditionInput in;
            if (points % 61 == 0) {
                for (uint8_t& f : flags) f = uint8_t(rng() % 2 ? rng() : 0);
                for (int32_t& w : words) w = rng() % 2 ? int32_t(rng()) : 0;
            }
            in.event_flags = flags;
            in.map_words = words;
            in.cell = {cx, cy};
            in.point = {337.5f + float(int(rng() % 17) - 8), 250.0f + float(int(rng() % 17) - 8)};
            in.word = rng() % 3 ? 0 : int32_t(rng());
            const uint32_t modes[] = {0, 15, 16, 17, 18};
            in.mode = modes[rng() % 5];
            in.mode_flag = uint8_t(rng() % 3);
            in.height = heights[rng() % heights.size()];
            for (size_t k = 0; k < std::size(kMapConditionAddresses); ++k) {
                const uint32_t a = kMapConditionAddresses[k];
                const bool got = map_condition(a, in);
                ASSERT_EQ(got, map_condition_model(a, in))
                    << std::hex << a << std::dec << " at (" << cx << ", " << cy << ") z " << in.height << " mode "
                    << in.mode << " flag " << int(in.mode_flag);
                (got ? seen_true : seen_false)[k]++;
            }
            ++points;
        }
    EXPECT_EQ(points, 513u * 513u);
    for (size_t k = 0; k < std::size(kMapConditionAddresses); ++k) {
        EXPECT_GT(seen_true[k], 0) << std::hex << kMapConditionAddresses[k];
        if (k < 51) {
            EXPECT_GT(seen_false[k], 0) << std::hex << kMapConditionAddresses[k];
        }
    }
}

// The table's own figures at chosen points, and what the grid cannot show:
// the products wrap in 32 bits, a flag past the list's end is clear, the
// distances are measured in the plane and on the cell.
TEST(MapCondition, ChosenPointsTheWrapAndTheFlagListsEnd) {
    struct Case {
        const char* what;
        uint32_t address;
        int32_t cx, cy;
        float z, px, py;
        size_t flag_bytes;  // each byte 1
        bool want;
    };
    const Case cases[] = {
        {"86*146 - 30*0 - 12504 = 52 >= 0", 0x25CC08, 0, 146, 0, 0, 0, 0, false},
        {"86*145 - 12504 = -34 < 0", 0x25CC08, 0, 145, 0, 0, 0, 0, true},
        // 86 * 25000000 = 2150000000 is past 2^31 - 1 and wraps to -2144967296:
        // the sum is negative in 32 bits, though its true value is not.
        {"the products wrap in 32 bits", 0x25CC08, 0, 25000000, 0, 0, 0, 0, true},
        {"a flag byte past a list of 127", 0x25DD88, 0, 0, 0, 0, 0, 127, false},
        {"the same byte in a list of 128", 0x25DD88, 0, 0, 0, 0, 0, 128, true},
        {"no list at all", 0x25CC30, 0, 0, 0, 0, 0, 0, false},
        {"the plane point 6.99 from (337.5, 250) (the third branch)", 0x25CE68, 450, 200, 0, 337.5f, 256.99f, 0, true},
        {"the plane point 7.01 from it", 0x25CE68, 450, 200, 0, 337.5f, 257.01f, 0, false},
        {"the cell 34.004 from (161.5, 249)", 0x25DCA8, 161, 283, 0, 0, 0, 0, true},
        {"the cell 35.004 from it", 0x25DCA8, 161, 284, 0, 0, 0, 0, false},
        {"an address without a test holds", 0x25DC98, 0, 0, 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        MapConditionInput in;
        const std::vector<uint8_t> flags(c.flag_bytes, 1);
        in.event_flags = flags;
        in.cell = {c.cx, c.cy};
        in.height = c.z;
        in.point = {c.px, c.py};
        EXPECT_EQ(map_condition(c.address, in), c.want) << c.what;
    }
}

// The map step's context becomes the test's input: the map state's first
// sixteen words, the hero's plane position and height, the pixel plus one,
// the hero's mode and map flag, the condition word and the event flags.
TEST(MapCondition, TheMapStepsContextIsTheTestsInput) {
    MapState state = map_state_new();
    state.map_flags[2] = 0x80000000u;
    state.map_flags[15] = 7;
    state.condition_word = 0xFFFFFFFEu;
    MapHeroRecord hero;
    hero.x = Ps2Float::from_host(12.5f);
    hero.y = Ps2Float::from_host(-3.25f);
    hero.z = Ps2Float::from_host(47.7f);
    hero.state_kind = 17;
    hero.map_flag = 1;
    const std::vector<uint8_t> flags{0, 2, 0, 4};
    const MapConditionQuery q{hero, state, 101, 202, hero.state_kind, state.condition_word, hero.map_flag, flags};
    const MapConditionInput in = map_condition_input(q);
    EXPECT_EQ(in.map_words[2], INT32_MIN);
    EXPECT_EQ(in.map_words[15], 7);
    EXPECT_EQ(in.point[0], 12.5f);
    EXPECT_EQ(in.point[1], -3.25f);
    EXPECT_EQ(in.height, 47.7f);
    EXPECT_EQ(in.cell[0], 101);
    EXPECT_EQ(in.cell[1], 202);
    EXPECT_EQ(in.mode, 17u);
    EXPECT_EQ(in.mode_flag, 1u);
    EXPECT_EQ(in.word, -2);
    ASSERT_EQ(in.event_flags.size(), 4u);
    EXPECT_EQ(in.event_flags[3], 4u);
}

// Through the map step: on level 2 class 1 is uncovered only while event
// flag 21 is set (its one test), and level 3's test reads the condition word.
TEST(MapCondition, TheMapStepUncoversAsTheFlagsAllow) {
    struct Case {
        const char* what;
        uint32_t level;
        uint8_t flag21;
        uint32_t condition_word;
        bool uncovers;
    };
    const Case cases[] = {
        {"level 2, flag 21 clear", 2, 0, 0, false},
        {"level 2, flag 21 set", 2, 1, 0, true},
        {"level 3, word 0", 3, 0, 0, true},
        {"level 3, word 5", 3, 0, 5, false},
    };
    for (const Case& c : cases) {
        test::MapFileSpec spec;
        for (uint32_t t = 0; t < 256; ++t) spec.tiles[t] = test::map_tile_bytes({{1, 256}, {1, 256}, {1, 256}, {1, 256}});
        MapState s = map_load(test::map_tables_block_for(c.level, {0, 1, 0, 1}, {{1, test::MapRule{0, 0, 1u << 8, 0}}}),
                              c.level, 0, test::synthetic_map_file(spec), {});
        s.fog.assign(kMapFogBytes, 0xff);
        s.condition_word = c.condition_word;
        MapHeroRecord hero;
        hero.x = Ps2Float::from_host(100);
        hero.y = Ps2Float::from_host(100);
        hero.level = c.level;
        std::vector<uint8_t> flags(128, 0);
        flags[21] = c.flag21;
        GameMapConditions conditions;
        EXPECT_EQ(map_reveal(s, hero, conditions, flags) > 0, c.uncovers) << c.what;
    }
}

}  // namespace
}  // namespace qz::game
