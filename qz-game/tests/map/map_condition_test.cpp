// The map's visibility tests: each flag test on its own flag; the other
// tests at points on both sides of each of their lines, heights and splits;
// the 32-bit wrap of the products; the flag list's length; and the tests
// reached from the map step.
#include "qz-game/src/map/map_condition.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qz-game/tests/support/map_fixtures.hpp"

namespace qz::game {
namespace {

using formats::Ps2Float;

// Each flag test answers its own event flag: true with that flag alone set,
// false with every other flag set.
TEST(MapCondition, EachFlagTestAnswersItsFlag) {
    // Pairs of a test's address and the index of the event flag it reads. The highest index is
    // 127, which is why the lists in these tests are 128 bytes long.
    const std::pair<uint32_t, size_t> tests[] = {
        {0x25CC30, 12},  {0x25CC40, 13},  {0x25CC50, 21},  {0x25CE18, 28},  {0x25CE28, 29},
        {0x25CE38, 30},  {0x25CE48, 31},  {0x25CE58, 37},  {0x25D8C0, 48},  {0x25D8D0, 49},
        {0x25D8E0, 50},  {0x25D8F0, 67},  {0x25D900, 68},  {0x25D910, 69},  {0x25D960, 76},
        {0x25D970, 77},  {0x25D980, 78},  {0x25D990, 79},  {0x25D9A0, 81},  {0x25DC58, 89},
        {0x25DD48, 114}, {0x25DD58, 115}, {0x25DD68, 116}, {0x25DD78, 117}, {0x25DD88, 127},
    };
    for (const auto& [address, flag] : tests) {
        // The two lists are opposites, and both are needed: a test that always held would pass on
        // the first, and one that never held would pass on the second. Filling the second with 3
        // makes each neighbour of the flag nonzero, so a test that read the wrong index would
        // answer true there.
        std::vector<uint8_t> alone(128, 0), others(128, 3);
        alone[flag] = 1;
        others[flag] = 0;
        MapConditionInput in;
        // The word test at 0x25CE08 holds only for 0. With 1 here an address that ended up at that
        // test by mistake would answer false and miss the first expectation.
        in.word = 1;
        // event_flags is a view and copies no bytes, so the list must live at least until
        // map_condition has returned. Assigning it again below only points the same input at the
        // other list.
        in.event_flags = alone;
        EXPECT_TRUE(map_condition(address, in)) << std::hex << address;
        in.event_flags = others;
        EXPECT_FALSE(map_condition(address, in)) << std::hex << address;
    }
    // A flag past the end of the list is clear, whatever lies beyond it.
    const std::vector<uint8_t> ones(128, 1);
    MapConditionInput short_list;
    // The view covers indices 0 to 126 of a list whose byte 127 exists and is 1. A test that read
    // index 127 without comparing it with the view's length would find that 1 and answer true.
    short_list.event_flags = std::span(ones).first(127);
    EXPECT_FALSE(map_condition(0x25DD88, short_list));
    // With all 128 bytes in view, index 127 is the last valid one, so the answer above came from
    // the length and not from the address.
    short_list.event_flags = ones;
    EXPECT_TRUE(map_condition(0x25DD88, short_list));
    // The addresses with no test of their own hold.
    const std::vector<uint8_t> none(128, 0);
    // All flags are clear and the word is 1, so a flag test or the word test would answer false
    // here. A true answer can then only come from the default for addresses that have no test.
    MapConditionInput in;
    in.event_flags = none;
    in.word = 1;
    for (uint32_t address : {0x25DC98u, 0x25DCA0u, 0x25CC00u, 0u, 0x25CC10u})
        EXPECT_TRUE(map_condition(address, in)) << std::hex << address;
}

// The other tests at points on both sides of their lines, their heights and
// their splits, worked out line by line (the value of the line in the name).
TEST(MapCondition, TheTestsOnBothSidesOfTheirLines) {
    // The rows name their members, and a member left out keeps the default given here: cell (0,
    // 0), height 0, mode 0, no flag, no word. A row therefore shows just the inputs that matter to
    // its test. A changed default alters the input of each row that leaves the member out, and
    // with it the arithmetic its name gives.
    struct Case {
        // Printed when the row fails. Where a line decides, it spells out the sum at the row's
        // cell, so the expected sign can be checked by hand without opening the table of tests.
        const char* what;
        // The address that picks the test. Rows for one address stand together, except for those
        // near the end, which go through the lines once more at 0 and -1.
        uint32_t a;
        // The cell feeds the integer lines and also picks the branch in many tests. At 0x25CC60,
        // for example, cy 200 wants a height of at least 87, while cy 199 wants one from 39.5 to
        // 42.5; a height of 87 therefore holds on one side of the split and fails on the other.
        // The rows take both neighbours of a split, since being off by one there would swap the
        // two height ranges for a whole row of cells.
        int32_t cx = 0, cy = 0;
        // Heights are tried on the bound and 0.01 outside it. Most bounds belong to the range, as
        // with 39.5 and 42.5 at 0x25CC60, but 29 at 0x25D740 does not: 28.99 holds and 29 fails.
        // Bounds such as 39.5 are exact in binary; 43.9 and 47.7 are not, so those rows pass the
        // nearest float and the test must hold for that very value.
        float z = 0;
        // In the names S means mode 17, mode 18 or flag k equal to 1; any one of the three is
        // enough. S opens some tests and closes others: at 0x25D590 cy 192 needs it, while at
        // 0x25D648 it turns a row that would hold into one that fails. Modes 15 and 16 are not
        // part of S. Mode 16 fails at 0x25CC60 with cy 200 yet holds with cy 199, where modes 17
        // and 18 fail.
        uint32_t m = 0;
        // Compared with 1, not with zero: at 0x25CDA0 and cx 255 the value 1 holds and the value 2
        // does not. Passing it on as a plain true or false would lose that difference.
        uint8_t k = 0;
        // An index into the 128 event flags; -1 means none, since 0 is a valid index. A flag often
        // counts on one side of a split only: at 0x25D710 flag 53 holds for cy 256 but not for cy
        // 257, where mode 15 is wanted instead.
        int b = -1;  // the one event flag set
        // An index into the map words, with -1 for none because word 0 is used by 0x25D0A8 and
        // 0x25DCA8. One test may read different words on the two sides of a split: at 0x25D4E0 cy
        // 157 goes with word 4 and heights 51.5 to 54, cy 156 with word 6 and heights 73.5 to 80.
        int w = -1;  // the one map word set
        // The hero's point in the plane, apart from the cell. It matters to the third branch of
        // 0x25CE68, which also holds when the point is no more than 7 from (337.5, 250). The
        // default (0, 0) is about 420 away, so a row that leaves it out cannot hold by the circle.
        float px = 0, py = 0;
        // The condition word, 1 by default because 0 is the one value tried that satisfies
        // 0x25CE08; both 1 and -1 fail, so the test is for zero and not for a sign.
        int32_t v = 1;
        // Neighbouring rows usually differ in one input and want opposite answers, and such a pair
        // pins down the place where the test turns. Changing one row of a pair alone leaves that
        // place open.
        bool want = false;
    };
    // Lines differ in which side holds and in where 0 belongs. 0x25CC08 holds below zero: 10
    // fails, -20 holds and 0 fails. At 0x25D648 the value 0 still holds and -1 fails. Lines also
    // combine in different ways. At 0x25D450 either of two is enough, once word 3 is set. At
    // 0x25D1E0 with cy above 232 one line of each of three pairs must be negative: (312, 300)
    // gives 81 and 3508 and fails, while at (405, 300) the second of that pair is -26 and the row
    // holds.
    const Case cases[] = {
        {.what = "86*149 - 30*10 - 12504 = 10", .a = 0x25CC08, .cx = 10, .cy = 149, .want = false},
        {.what = "86*149 - 30*11 - 12504 = -20", .a = 0x25CC08, .cx = 11, .cy = 149, .want = true},

        {.what = "cy 200: z 87", .a = 0x25CC60, .cy = 200, .z = 87, .want = true},
        {.what = "cy 200: z 86.99", .a = 0x25CC60, .cy = 200, .z = 86.99f, .want = false},
        {.what = "cy 200: z 87 in mode 16", .a = 0x25CC60, .cy = 200, .z = 87, .m = 16, .want = false},
        {.what = "cy 199: z 87", .a = 0x25CC60, .cy = 199, .z = 87, .want = false},
        {.what = "cy 199: z 39.5", .a = 0x25CC60, .cy = 199, .z = 39.5f, .want = true},
        {.what = "cy 199: z 42.5", .a = 0x25CC60, .cy = 199, .z = 42.5f, .want = true},
        {.what = "cy 199: z 42.51", .a = 0x25CC60, .cy = 199, .z = 42.51f, .want = false},
        {.what = "cy 199: z 39.49", .a = 0x25CC60, .cy = 199, .z = 39.49f, .want = false},
        {.what = "cy 199: flag k 1", .a = 0x25CC60, .cy = 199, .z = 40, .k = 1, .want = false},
        {.what = "cy 199: mode 17", .a = 0x25CC60, .cy = 199, .z = 40, .m = 17, .want = false},
        {.what = "cy 199: mode 18", .a = 0x25CC60, .cy = 199, .z = 40, .m = 18, .want = false},
        {.what = "cy 199: mode 16", .a = 0x25CC60, .cy = 199, .z = 40, .m = 16, .want = true},

        {.what = "cx 256: z 58", .a = 0x25CD20, .cx = 256, .z = 58, .want = true},
        {.what = "cx 256: z 86", .a = 0x25CD20, .cx = 256, .z = 86, .want = true},
        {.what = "cx 256: z 86.01", .a = 0x25CD20, .cx = 256, .z = 86.01f, .want = false},
        {.what = "cx 256: z 57.99", .a = 0x25CD20, .cx = 256, .z = 57.99f, .want = false},
        {.what = "cx 256: mode 16", .a = 0x25CD20, .cx = 256, .z = 60, .m = 16, .want = false},
        {.what = "cx 256: flag 14 alone", .a = 0x25CD20, .cx = 256, .b = 14, .want = false},
        {.what = "cx 255: z 60", .a = 0x25CD20, .cx = 255, .z = 60, .want = false},
        {.what = "cx 255: flag 14", .a = 0x25CD20, .cx = 255, .b = 14, .want = true},

        {.what = "cx 256: z 95", .a = 0x25CDA0, .cx = 256, .z = 95, .want = true},
        {.what = "cx 256: z 94.99", .a = 0x25CDA0, .cx = 256, .z = 94.99f, .want = false},
        {.what = "cx 256: mode 17 alone", .a = 0x25CDA0, .cx = 256, .m = 17, .want = false},
        {.what = "cx 255: z 95", .a = 0x25CDA0, .cx = 255, .z = 95, .want = false},
        {.what = "cx 255: mode 17", .a = 0x25CDA0, .cx = 255, .m = 17, .want = true},
        {.what = "cx 255: mode 18", .a = 0x25CDA0, .cx = 255, .m = 18, .want = true},
        {.what = "cx 255: flag k 1", .a = 0x25CDA0, .cx = 255, .k = 1, .want = true},
        {.what = "cx 255: flag k 2", .a = 0x25CDA0, .cx = 255, .k = 2, .want = false},

        {.what = "the word 0", .a = 0x25CE08, .v = 0, .want = true},
        {.what = "the word 1", .a = 0x25CE08, .v = 1, .want = false},
        {.what = "the word -1", .a = 0x25CE08, .v = -1, .want = false},

        // First branch (130cx - 258cy + 43596 < 0).
        {.what = "first: 44080 - 145*305 < 0, z 50", .a = 0x25CE68, .cx = 100, .cy = 305, .z = 50, .want = true},
        {.what = "first: 44080 - 145*304 = 0", .a = 0x25CE68, .cx = 100, .cy = 304, .z = 50, .want = false},
        {.what = "first: z 43.9", .a = 0x25CE68, .cx = 100, .cy = 305, .z = 43.9f, .want = true},
        {.what = "first: z 43.89", .a = 0x25CE68, .cx = 100, .cy = 305, .z = 43.89f, .want = false},
        {.what = "first: 278*305 - 134*73 - 74950 = 58", .a = 0x25CE68, .cx = 73, .cy = 305, .z = 50, .want = false},
        {.what = "first: 278*305 - 134*74 - 74950 = -76", .a = 0x25CE68, .cx = 74, .cy = 305, .z = 50, .want = true},
        {.what = "first: 130*269 - 258*305 + 43596 = -124", .a = 0x25CE68, .cx = 269, .cy = 305, .z = 50, .want = true},
        // 130*270 - 258*305 + 43596 = 6 and 83265 - 191*305 - 110*270 < 0:
        // the third branch, 49*305 + 46*270 - 29414 = -2049.
        {.what = "third: without word 2", .a = 0x25CE68, .cx = 270, .cy = 305, .z = 50, .want = false},
        {.what = "third: word 2", .a = 0x25CE68, .cx = 270, .cy = 305, .z = 50, .w = 2, .want = true},
        {.what = "third: 49*200 + 46*450 - 29414 = 1086, word 2", .a = 0x25CE68, .cx = 450, .cy = 200, .w = 2,
         .want = false},
        // Second branch: S and four lines.
        {.what = "second: (320, 200) with S", .a = 0x25CE68, .cx = 320, .cy = 200, .m = 17, .want = true},
        {.what = "second: (320, 200) without S, the point at the centre", .a = 0x25CE68, .cx = 320, .cy = 200,
         .px = 337.5f, .py = 250, .want = false},
        {.what = "second: 15*200 - 58*303 + 14582 = 8", .a = 0x25CE68, .cx = 303, .cy = 200, .m = 17, .want = false},
        {.what = "second: 15*200 - 58*304 + 14582 = -50", .a = 0x25CE68, .cx = 304, .cy = 200, .m = 17,
         .want = true},
        {.what = "second: 44*335 - 38*200 - 7172 = -32", .a = 0x25CE68, .cx = 335, .cy = 200, .k = 1, .want = true},
        {.what = "second: 44*336 - 38*200 - 7172 = 12", .a = 0x25CE68, .cx = 336, .cy = 200, .k = 1, .want = false},
        {.what = "83265 - 191*200 - 110*409 = 75: the second branch, the point unread", .a = 0x25CE68, .cx = 409,
         .cy = 200, .m = 17, .px = 337.5f, .py = 250, .want = false},
        {.what = "83265 - 191*200 - 110*410 = -35: the third, the point read", .a = 0x25CE68, .cx = 410,
         .cy = 200, .px = 337.5f, .py = 250, .want = true},

        {.what = "cy 309: 239*309 - 86040 < 0, word 0, z 47.7", .a = 0x25D0A8, .cy = 309, .z = 47.7f, .w = 0,
         .want = true},
        {.what = "cy 308", .a = 0x25D0A8, .cy = 308, .z = 47.7f, .w = 0, .want = false},
        {.what = "cy 359", .a = 0x25D0A8, .cy = 359, .z = 47.7f, .w = 0, .want = true},
        {.what = "cy 360: 239*360 - 86040 = 0", .a = 0x25D0A8, .cy = 360, .z = 47.7f, .w = 0, .want = false},
        {.what = "cy 309: z 47.69", .a = 0x25D0A8, .cy = 309, .z = 47.69f, .w = 0, .want = false},
        {.what = "cy 309: no word 0", .a = 0x25D0A8, .cy = 309, .z = 50, .want = false},
        {.what = "S: 119*100 - 71*106 - 4339 = 35", .a = 0x25D0A8, .cx = 106, .cy = 100, .m = 18, .want = false},
        {.what = "S: 119*100 - 71*107 - 4339 = -36", .a = 0x25D0A8, .cx = 107, .cy = 100, .m = 18, .want = true},
        {.what = "no S at (107, 100)", .a = 0x25D0A8, .cx = 107, .cy = 100, .want = false},
        {.what = "S: 106*100 + 58*478 - 38362 = -38", .a = 0x25D0A8, .cx = 478, .cy = 100, .m = 17, .want = true},
        {.what = "S: 106*100 + 58*479 - 38362 = 20", .a = 0x25D0A8, .cx = 479, .cy = 100, .m = 17, .want = false},
        {.what = "S: 129*196 - 2*278 - 24727 = 1", .a = 0x25D0A8, .cx = 278, .cy = 196, .k = 1, .want = false},
        {.what = "S: 129*196 - 2*279 - 24727 = -1", .a = 0x25D0A8, .cx = 279, .cy = 196, .k = 1, .want = true},

        // cy above 232: three pairs of lines, one of each pair.
        {.what = "(221, 300): 185*300 - 54*221 - 43523 = 43, 64*300 - 92*221 + 4356 = 3224", .a = 0x25D1E0,
         .cx = 221, .cy = 300, .want = false},
        {.what = "(222, 300): 185*300 - 54*222 - 43523 = -11", .a = 0x25D1E0, .cx = 222, .cy = 300, .want = true},
        {.what = "(311, 300): 15*300 + 151*311 - 51531 = -70", .a = 0x25D1E0, .cx = 311, .cy = 300, .want = true},
        {.what = "(312, 300): 81 and 222*300 - 38*312 - 51236 = 3508", .a = 0x25D1E0, .cx = 312, .cy = 300,
         .want = false},
        {.what = "(404, 300): 222*300 - 38*404 - 51236 = 12", .a = 0x25D1E0, .cx = 404, .cy = 300, .want = false},
        {.what = "(405, 300): 222*300 - 38*405 - 51236 = -26", .a = 0x25D1E0, .cx = 405, .cy = 300, .want = true},
        {.what = "(269, 320): 185*320 - 54*269 - 43523 = 1151, 64*320 - 92*269 + 4356 = 88", .a = 0x25D1E0,
         .cx = 269, .cy = 320, .want = false},
        {.what = "(270, 320): 64*320 - 92*270 + 4356 = -4", .a = 0x25D1E0, .cx = 270, .cy = 320, .want = true},
        {.what = "(276, 320): 103*320 + 81*276 - 55350 = -34", .a = 0x25D1E0, .cx = 276, .cy = 320, .want = true},
        {.what = "(277, 320): 47 and 205*320 - 28*277 - 56759 = 1085", .a = 0x25D1E0, .cx = 277, .cy = 320,
         .want = false},
        {.what = "(340, 233): the lines above 232", .a = 0x25D1E0, .cx = 340, .cy = 233, .want = true},
        {.what = "(340, 232): 45*232 - 56*340 + 9936 = 1336", .a = 0x25D1E0, .cx = 340, .cy = 232, .want = false},
        // cy up to 232: four lines.
        {.what = "(338, 200): 45*200 - 56*338 + 9936 = 8", .a = 0x25D1E0, .cx = 338, .cy = 200, .want = false},
        {.what = "(339, 200): -48", .a = 0x25D1E0, .cx = 339, .cy = 200, .want = true},
        {.what = "(346, 200): 52*200 + 62*346 - 31878 = -26", .a = 0x25D1E0, .cx = 346, .cy = 200, .want = true},
        {.what = "(347, 200): 36", .a = 0x25D1E0, .cx = 347, .cy = 200, .want = false},
        {.what = "(317, 160): 39*160 + 30*317 - 15751 = -1", .a = 0x25D1E0, .cx = 317, .cy = 160, .want = false},
        {.what = "(318, 160): 29", .a = 0x25D1E0, .cx = 318, .cy = 160, .want = true},
        {.what = "(340, 160): 33*340 - 75*160 + 762 = -18", .a = 0x25D1E0, .cx = 340, .cy = 160, .want = true},
        {.what = "(341, 160): 15", .a = 0x25D1E0, .cx = 341, .cy = 160, .want = false},

        {.what = "cy 187: 26*187 - 20*212 - 634 = -12", .a = 0x25D390, .cx = 212, .cy = 187, .z = 52, .want = true},
        {.what = "cy 187: 26*187 - 20*211 - 634 = 8", .a = 0x25D390, .cx = 211, .cy = 187, .z = 52, .want = false},
        {.what = "cy 187: z 51.5", .a = 0x25D390, .cx = 212, .cy = 187, .z = 51.5f, .want = true},
        {.what = "cy 187: z 54", .a = 0x25D390, .cx = 212, .cy = 187, .z = 54, .want = true},
        {.what = "cy 187: z 54.01", .a = 0x25D390, .cx = 212, .cy = 187, .z = 54.01f, .want = false},
        {.what = "cy 187: z 51.49", .a = 0x25D390, .cx = 212, .cy = 187, .z = 51.49f, .want = false},
        {.what = "cy 187: word 5 alone", .a = 0x25D390, .cy = 187, .z = 52, .w = 5, .want = false},
        {.what = "cy 186: word 5", .a = 0x25D390, .cy = 186, .w = 5, .want = true},
        {.what = "cy 186: word 5 with S", .a = 0x25D390, .cy = 186, .m = 17, .w = 5, .want = false},
        {.what = "cy 186: no word 5", .a = 0x25D390, .cx = 212, .cy = 186, .z = 52, .want = false},

        {.what = "word 3 at (0, 0)", .a = 0x25D450, .w = 3, .want = true},
        {.what = "no word 3 at (0, 0)", .a = 0x25D450, .want = false},
        {.what = "(1, 205): 199*205 - 42 - 40737 = 16, 34 - 47*205 + 2428 < 0", .a = 0x25D450, .cx = 1, .cy = 205,
         .w = 3, .want = false},
        {.what = "(2, 205): -26", .a = 0x25D450, .cx = 2, .cy = 205, .w = 3, .want = true},
        {.what = "(343, 300): 34*343 - 47*300 + 2428 = -10", .a = 0x25D450, .cx = 343, .cy = 300, .w = 3,
         .want = false},
        {.what = "(344, 300): 24", .a = 0x25D450, .cx = 344, .cy = 300, .w = 3, .want = true},

        {.what = "cy 157: z 51.5, word 4", .a = 0x25D4E0, .cy = 157, .z = 51.5f, .w = 4, .want = true},
        {.what = "cy 157: z 54, word 4", .a = 0x25D4E0, .cy = 157, .z = 54, .w = 4, .want = true},
        {.what = "cy 157: z 54.01, word 4", .a = 0x25D4E0, .cy = 157, .z = 54.01f, .w = 4, .want = false},
        {.what = "cy 157: z 52, no word", .a = 0x25D4E0, .cy = 157, .z = 52, .want = false},
        {.what = "cy 157: z 75, word 6", .a = 0x25D4E0, .cy = 157, .z = 75, .w = 6, .want = false},
        {.what = "cy 156: z 73.5, word 6", .a = 0x25D4E0, .cy = 156, .z = 73.5f, .w = 6, .want = true},
        {.what = "cy 156: z 80, word 6", .a = 0x25D4E0, .cy = 156, .z = 80, .w = 6, .want = true},
        {.what = "cy 156: z 80.01, word 6", .a = 0x25D4E0, .cy = 156, .z = 80.01f, .w = 6, .want = false},
        {.what = "cy 156: z 52, word 4", .a = 0x25D4E0, .cy = 156, .z = 52, .w = 4, .want = false},

        {.what = "cy 192: S", .a = 0x25D590, .cy = 192, .m = 17, .want = true},
        {.what = "cy 192: no S", .a = 0x25D590, .cy = 192, .want = false},
        {.what = "cy 193: S, 125*193 - 26*260 - 17358 = 7", .a = 0x25D590, .cx = 260, .cy = 193, .m = 17,
         .want = true},
        {.what = "cy 193: S, 125*193 - 26*261 - 17358 = -19", .a = 0x25D590, .cx = 261, .cy = 193, .m = 17,
         .want = false},
        {.what = "cy 260: S", .a = 0x25D590, .cy = 260, .k = 1, .want = true},
        {.what = "cy 260: word 1, z 50, no S", .a = 0x25D590, .cy = 260, .z = 50, .w = 1, .want = false},
        {.what = "cy 261: S alone", .a = 0x25D590, .cy = 261, .m = 17, .want = false},
        {.what = "cy 261: word 1, z 47.7", .a = 0x25D590, .cy = 261, .z = 47.7f, .w = 1, .want = true},
        {.what = "cy 261: word 1, z 47.69", .a = 0x25D590, .cy = 261, .z = 47.69f, .w = 1, .want = false},

        {.what = "(0, 0): z 71.5", .a = 0x25D648, .z = 71.5f, .want = true},
        {.what = "(0, 0): z 71.49", .a = 0x25D648, .z = 71.49f, .want = false},
        {.what = "(0, 0): z 72 with S", .a = 0x25D648, .z = 72, .m = 18, .want = false},
        {.what = "(0, 0): z 72 with flag k 1", .a = 0x25D648, .z = 72, .k = 1, .want = false},
        {.what = "(100, 74): 79*100 - 107*74 + 87 = 69", .a = 0x25D648, .cx = 100, .cy = 74, .z = 72, .want = true},
        {.what = "(100, 75): -38", .a = 0x25D648, .cx = 100, .cy = 75, .z = 72, .want = false},
        {.what = "(629, 0): 71767 - 114*629 = 61", .a = 0x25D648, .cx = 629, .z = 72, .want = true},
        {.what = "(630, 0): -53", .a = 0x25D648, .cx = 630, .z = 72, .want = false},

        {.what = "cy 257: mode 15", .a = 0x25D710, .cy = 257, .m = 15, .want = true},
        {.what = "cy 257: flag 53", .a = 0x25D710, .cy = 257, .b = 53, .want = false},
        {.what = "cy 256: mode 15", .a = 0x25D710, .cy = 256, .m = 15, .want = false},
        {.what = "cy 256: flag 53", .a = 0x25D710, .cy = 256, .b = 53, .want = true},

        {.what = "cx 224: z 28.99", .a = 0x25D740, .cx = 224, .z = 28.99f, .want = true},
        {.what = "cx 224: z 29", .a = 0x25D740, .cx = 224, .z = 29, .want = false},
        {.what = "cx 223: z 47.75", .a = 0x25D740, .cx = 223, .z = 47.75f, .want = true},
        {.what = "cx 223: z 47.74", .a = 0x25D740, .cx = 223, .z = 47.74f, .want = false},
        {.what = "cx 223: z 28", .a = 0x25D740, .cx = 223, .z = 28, .want = false},

        {.what = "cx 224: z 37", .a = 0x25D798, .cx = 224, .z = 37, .want = true},
        {.what = "cx 224: z 36.99", .a = 0x25D798, .cx = 224, .z = 36.99f, .want = false},
        {.what = "cx 223: z 44", .a = 0x25D798, .cx = 223, .z = 44, .want = true},
        {.what = "cx 223: z 45", .a = 0x25D798, .cx = 223, .z = 45, .want = true},
        {.what = "cx 223: z 45.01", .a = 0x25D798, .cx = 223, .z = 45.01f, .want = false},
        {.what = "cx 223: z 43.99", .a = 0x25D798, .cx = 223, .z = 43.99f, .want = false},
        {.what = "cx 223: z 37", .a = 0x25D798, .cx = 223, .z = 37, .want = false},

        {.what = "cx 224: z 39", .a = 0x25D810, .cx = 224, .z = 39, .want = true},
        {.what = "cx 224: z 38.99", .a = 0x25D810, .cx = 224, .z = 38.99f, .want = false},
        {.what = "cx 223: z 42", .a = 0x25D810, .cx = 223, .z = 42, .want = true},
        {.what = "cx 223: z 43", .a = 0x25D810, .cx = 223, .z = 43, .want = true},
        {.what = "cx 223: z 43.01", .a = 0x25D810, .cx = 223, .z = 43.01f, .want = false},
        {.what = "cx 223: z 41.99", .a = 0x25D810, .cx = 223, .z = 41.99f, .want = false},

        {.what = "cx 223: z 38", .a = 0x25D888, .cx = 223, .z = 38, .want = true},
        {.what = "cx 223: z 38.01", .a = 0x25D888, .cx = 223, .z = 38.01f, .want = false},
        {.what = "cx 224: z 0", .a = 0x25D888, .cx = 224, .want = false},

        {.what = "cx 189: z 58.5", .a = 0x25D920, .cx = 189, .z = 58.5f, .want = true},
        {.what = "cx 189: z 58.49", .a = 0x25D920, .cx = 189, .z = 58.49f, .want = false},
        {.what = "cx 189: flag 80", .a = 0x25D920, .cx = 189, .b = 80, .want = false},
        {.what = "cx 190: z 58.5", .a = 0x25D920, .cx = 190, .z = 58.5f, .want = false},
        {.what = "cx 190: flag 80", .a = 0x25D920, .cx = 190, .b = 80, .want = true},

        {.what = "cx 221: z 180", .a = 0x25D9B0, .cx = 221, .z = 180, .want = true},
        {.what = "cx 221: z 180.01", .a = 0x25D9B0, .cx = 221, .z = 180.01f, .want = false},
        {.what = "cx 220: z 180", .a = 0x25D9B0, .cx = 220, .z = 180, .want = false},
        {.what = "cx 220: z 232, flag 86", .a = 0x25D9B0, .cx = 220, .z = 232, .b = 86, .want = true},
        {.what = "cx 220: z 235, flag 86", .a = 0x25D9B0, .cx = 220, .z = 235, .b = 86, .want = true},
        {.what = "cx 220: z 235.01, flag 86", .a = 0x25D9B0, .cx = 220, .z = 235.01f, .b = 86, .want = false},
        {.what = "cx 220: z 231.99, flag 86", .a = 0x25D9B0, .cx = 220, .z = 231.99f, .b = 86, .want = false},
        {.what = "cx 220: z 233, no flag", .a = 0x25D9B0, .cx = 220, .z = 233, .want = false},

        {.what = "cx 220: z 242", .a = 0x25DA30, .cx = 220, .z = 242, .want = true},
        {.what = "cx 220: z 241.99", .a = 0x25DA30, .cx = 220, .z = 241.99f, .want = false},
        {.what = "cx 221: z 242", .a = 0x25DA30, .cx = 221, .z = 242, .want = false},
        {.what = "cx 221: z 180, flag 87", .a = 0x25DA30, .cx = 221, .z = 180, .b = 87, .want = true},
        {.what = "cx 221: z 180.01, flag 87", .a = 0x25DA30, .cx = 221, .z = 180.01f, .b = 87, .want = false},
        {.what = "cx 221: z 180, no flag", .a = 0x25DA30, .cx = 221, .z = 180, .want = false},

        {.what = "cx 221: z 180, flag 88", .a = 0x25DA90, .cx = 221, .z = 180, .b = 88, .want = true},
        {.what = "cx 221: z 180.01, flag 88", .a = 0x25DA90, .cx = 221, .z = 180.01f, .b = 88, .want = false},
        {.what = "cx 221: z 180, no flag", .a = 0x25DA90, .cx = 221, .z = 180, .want = false},
        {.what = "cx 220: z 238", .a = 0x25DA90, .cx = 220, .z = 238, .want = true},
        {.what = "cx 220: z 241", .a = 0x25DA90, .cx = 220, .z = 241, .want = true},
        {.what = "cx 220: z 241.01", .a = 0x25DA90, .cx = 220, .z = 241.01f, .want = false},
        {.what = "cx 220: z 237.99", .a = 0x25DA90, .cx = 220, .z = 237.99f, .want = false},

        {.what = "cx 351: z 233, flag 90", .a = 0x25DB10, .cx = 351, .z = 233, .b = 90, .want = true},
        {.what = "cx 351: z 235, flag 90", .a = 0x25DB10, .cx = 351, .z = 235, .b = 90, .want = true},
        {.what = "cx 351: z 235.01, flag 90", .a = 0x25DB10, .cx = 351, .z = 235.01f, .b = 90, .want = false},
        {.what = "cx 351: z 232.99, flag 90", .a = 0x25DB10, .cx = 351, .z = 232.99f, .b = 90, .want = false},
        {.what = "cx 351: z 234 with S, no flag", .a = 0x25DB10, .cx = 351, .z = 234, .m = 17, .want = false},
        {.what = "cx 350: z 200 with S", .a = 0x25DB10, .cx = 350, .z = 200, .m = 17, .want = true},
        {.what = "cx 350: z 199.99 with S", .a = 0x25DB10, .cx = 350, .z = 199.99f, .m = 17, .want = false},
        {.what = "cx 350: z 200, no S", .a = 0x25DB10, .cx = 350, .z = 200, .want = false},

        {.what = "cx 351: z 233, flag 91", .a = 0x25DBC0, .cx = 351, .z = 233, .b = 91, .want = true},
        {.what = "cx 351: z 235.01, flag 91", .a = 0x25DBC0, .cx = 351, .z = 235.01f, .b = 91, .want = false},
        {.what = "cx 351: z 232.99, flag 91", .a = 0x25DBC0, .cx = 351, .z = 232.99f, .b = 91, .want = false},
        {.what = "cx 351: z 234, no flag", .a = 0x25DBC0, .cx = 351, .z = 234, .want = false},
        {.what = "cx 350: z 228", .a = 0x25DBC0, .cx = 350, .z = 228, .want = true},
        {.what = "cx 350: z 230", .a = 0x25DBC0, .cx = 350, .z = 230, .want = true},
        {.what = "cx 350: z 230.01", .a = 0x25DBC0, .cx = 350, .z = 230.01f, .want = false},
        {.what = "cx 350: z 227.99", .a = 0x25DBC0, .cx = 350, .z = 227.99f, .want = false},

        {.what = "cy 321", .a = 0x25DC68, .cy = 321, .want = true},
        {.what = "cy 320", .a = 0x25DC68, .cy = 320, .want = false},
        {.what = "cy 320: z 63.5", .a = 0x25DC68, .cy = 320, .z = 63.5f, .want = true},
        {.what = "cy 320: z 63.49", .a = 0x25DC68, .cy = 320, .z = 63.49f, .want = false},

        {.what = "word 0 far from the circle", .a = 0x25DCA8, .w = 0, .want = true},
        {.what = "far from the circle", .a = 0x25DCA8, .want = false},
        {.what = "the cell (128, 259): 33.5^2 + 10^2 = 1222.25, within 35", .a = 0x25DCA8, .cx = 128, .cy = 259,
         .want = true},
        {.what = "the plane point exactly 7 from (337.5, 250)", .a = 0x25CE68, .cx = 450, .cy = 200, .px = 337.5f,
         .py = 257, .want = true},
        {.what = "cy 359, cx 300: 239*359 - 86040 = -239, no term in cx", .a = 0x25D0A8, .cx = 300, .cy = 359,
         .z = 50, .w = 0, .want = true},

        // Each line at a cell where it is exactly 0 or -1 and decides the
        // answer (the other lines and branches letting it through).
        {.what = "86*159 - 30*39 - 12504 = 0", .a = 0x25CC08, .cx = 39, .cy = 159, .want = false},
        {.what = "-258*302 + 130*264 + 43596 = 0",
         .a = 0x25CE68, .cx = 264, .cy = 302, .z = 50, .m = 17, .w = 2, .want = true},
        {.what = "278*326 - 134*117 - 74950 = 0",
         .a = 0x25CE68, .cx = 117, .cy = 326, .z = 50, .m = 17, .w = 2, .want = false},
        {.what = "-145*304 + 44080 = 0", .a = 0x25CE68, .cx = 72, .cy = 304, .z = 50, .m = 17, .w = 2, .want = false},
        {.what = "-191*186 - 110*434 + 83265 = -1",
         .a = 0x25CE68, .cx = 434, .cy = 186, .z = 50, .m = 17, .w = 2, .want = true},
        {.what = "-191*205 - 110*401 + 83265 = 0",
         .a = 0x25CE68, .cx = 401, .cy = 205, .z = 50, .m = 17, .w = 2, .want = false},
        {.what = "15*211 - 58*306 + 14582 = -1",
         .a = 0x25CE68, .cx = 306, .cy = 211, .z = 50, .m = 17, .w = 2, .want = true},
        {.what = "53*228 + 34*318 - 22897 = -1",
         .a = 0x25CE68, .cx = 318, .cy = 228, .z = 50, .m = 17, .w = 2, .want = true},
        {.what = "-38*198 + 44*334 - 7172 = 0",
         .a = 0x25CE68, .cx = 334, .cy = 198, .z = 50, .m = 17, .w = 2, .want = false},
        {.what = "49*206 + 46*420 - 29414 = 0",
         .a = 0x25CE68, .cx = 420, .cy = 206, .z = 50, .m = 17, .w = 2, .want = false},
        {.what = "49*221 + 46*404 - 29414 = -1",
         .a = 0x25CE68, .cx = 404, .cy = 221, .z = 50, .m = 17, .w = 2, .want = true},
        {.what = "239*360 - 86040 = 0", .a = 0x25D0A8, .cx = 0, .cy = 360, .z = 50, .m = 17, .w = 0, .want = false},
        {.what = "119*46 - 71*16 - 4339 = -1",
         .a = 0x25D0A8, .cx = 16, .cy = 46, .z = 50, .m = 17, .w = 0, .want = true},
        {.what = "119*83 - 71*78 - 4339 = 0",
         .a = 0x25D0A8, .cx = 78, .cy = 83, .z = 50, .m = 17, .w = 0, .want = false},
        {.what = "106*102 + 58*475 - 38362 = 0",
         .a = 0x25D0A8, .cx = 475, .cy = 102, .z = 50, .m = 17, .w = 0, .want = false},
        {.what = "185*277 - 54*143 - 43523 = 0", .a = 0x25D1E0, .cx = 143, .cy = 277, .want = false},
        {.what = "185*284 - 54*167 - 43523 = -1", .a = 0x25D1E0, .cx = 167, .cy = 284, .want = true},
        {.what = "222*302 - 38*416 - 51236 = 0", .a = 0x25D1E0, .cx = 416, .cy = 302, .want = false},
        {.what = "52*185 + 62*359 - 31878 = 0", .a = 0x25D1E0, .cx = 359, .cy = 185, .want = false},
        {.what = "-75*158 + 33*336 + 762 = 0", .a = 0x25D1E0, .cx = 336, .cy = 158, .want = false},
        {.what = "26*189 - 20*214 - 634 = 0", .a = 0x25D390, .cx = 214, .cy = 189, .z = 52, .want = false},
        {.what = "199*218 - 42*63 - 40737 = -1", .a = 0x25D450, .cx = 63, .cy = 218, .w = 3, .want = true},
        {.what = "199*237 - 42*153 - 40737 = 0", .a = 0x25D450, .cx = 153, .cy = 237, .w = 3, .want = false},
        {.what = "-47*281 + 34*317 + 2428 = -1", .a = 0x25D450, .cx = 317, .cy = 281, .w = 3, .want = false},
        {.what = "-47*294 + 34*335 + 2428 = 0", .a = 0x25D450, .cx = 335, .cy = 294, .w = 3, .want = true},
        {.what = "125*205 - 26*318 - 17358 = -1", .a = 0x25D590, .cx = 318, .cy = 205, .m = 17, .want = false},
        {.what = "125*210 - 26*342 - 17358 = 0", .a = 0x25D590, .cx = 342, .cy = 210, .m = 17, .want = true},
        {.what = "-107*37 + 79*49 + 87 = -1", .a = 0x25D648, .cx = 49, .cy = 37, .z = 72, .want = false},
        {.what = "-107*68 + 79*91 + 87 = 0", .a = 0x25D648, .cx = 91, .cy = 68, .z = 72, .want = true},
        {.what = "-191*100 - 114*462 + 71767 = -1", .a = 0x25D648, .cx = 462, .cy = 100, .z = 72, .want = false},
        {.what = "-191*137 - 114*400 + 71767 = 0", .a = 0x25D648, .cx = 400, .cy = 137, .z = 72, .want = true},
        // Lines that cross no cell where they decide: the nearest cells on
        // either side.
        {.what = "61*184 + 41*318 - 24271 = -9",
         .a = 0x25CE68, .cx = 318, .cy = 184, .z = 50, .m = 17, .w = 2, .want = false},
        {.what = "61*195 + 41*302 - 24271 = 6",
         .a = 0x25CE68, .cx = 302, .cy = 195, .z = 50, .m = 17, .w = 2, .want = true},
        {.what = "64*323 - 92*272 + 4356 = 4", .a = 0x25D1E0, .cx = 272, .cy = 323, .want = false},
        {.what = "103*321 + 81*275 - 55350 = -12", .a = 0x25D1E0, .cx = 275, .cy = 321, .want = true},
        {.what = "103*318 + 81*279 - 55350 = 3", .a = 0x25D1E0, .cx = 279, .cy = 318, .want = false},
        {.what = "205*317 - 28*294 - 56759 = -6", .a = 0x25D1E0, .cx = 294, .cy = 317, .want = true},
        {.what = "205*318 - 28*301 - 56759 = 3", .a = 0x25D1E0, .cx = 301, .cy = 318, .want = false},
        {.what = "15*294 + 151*312 - 51531 = -9", .a = 0x25D1E0, .cx = 312, .cy = 294, .want = true},
        {.what = "15*315 + 151*310 - 51531 = 4", .a = 0x25D1E0, .cx = 310, .cy = 315, .want = false},
        {.what = "45*201 - 56*339 + 9936 = -3", .a = 0x25D1E0, .cx = 339, .cy = 201, .want = true},
        {.what = "45*170 - 56*314 + 9936 = 2", .a = 0x25D1E0, .cx = 314, .cy = 170, .want = false},
    };
    // Each row gets its own flag list and its own input, so nothing set for one row can carry over
    // into the next. The rows near the end open the other routes on purpose. At (264, 302) the
    // line that selects the first branch of 0x25CE68 is exactly 0, so the cell falls through to
    // the third branch and holds by word 2; taken as the first branch it would fail, since 44080 -
    // 145*302 = 290 is not negative.
    for (const Case& c : cases) {
        std::vector<uint8_t> flags(128, 0);
        // The sign is checked before the cast: -1 as a size_t would be a huge index far past the
        // list.
        if (c.b >= 0) flags[size_t(c.b)] = 1;
        // Declared after the flag list it will view, so the bytes are still there for as long as
        // the input exists.
        MapConditionInput in;
        in.event_flags = flags;
        // Rows without a word rely on a new MapConditionInput having its words clear. The row "no
        // word 3 at (0, 0)" differs from the one before it in this word alone.
        if (c.w >= 0) in.map_words[size_t(c.w)] = 1;
        // The cell is set as whole numbers and the lines are worked out from it exactly, which is
        // what lets a row land on 0 or -1.
        in.cell = {c.cx, c.cy};
        in.height = c.z;
        in.mode = c.m;
        in.mode_flag = c.k;
        // Set separately from the cell, since the two need not agree: the rows for the circle of
        // radius 7 put the cell at (450, 200) or (410, 200) and the point near (337.5, 250).
        in.point = {c.px, c.py};
        in.word = c.v;
        // The address is printed in hex to match its spelling in the table, followed by the row's
        // sum. EXPECT lets the loop go on, so one run lists all the rows that fail, which helps to
        // tell a wrong line from a wrong split.
        EXPECT_EQ(map_condition(c.a, in), c.want) << std::hex << c.a << std::dec << " " << c.what;
    }
}

// The table's own figures at chosen points, and what the grid cannot show:
// the products wrap in 32 bits, a flag past the list's end is clear, the
// distances are measured in the plane and on the cell.
TEST(MapCondition, ChosenPointsTheWrapAndTheFlagListsEnd) {
    // These rows are positional, so the order of the members is part of the table: a new member
    // belongs at the end or needs a value in each row. Mode, mode flag, map words and condition
    // word have no column and stay at the defaults of a new input.
    struct Case {
        const char* what;
        uint32_t address;
        int32_t cx, cy;
        // Height first, then the two plane coordinates. A row about the cell circle leaves all
        // three at 0, as only cx and cy count there.
        float z, px, py;
        // The length of the event flag list. With each byte 1, a flag is clear only when its index
        // lies past the end: index 127 is outside a list of 127 and inside one of 128. A length of
        // 0 gives an empty view, on which flag 12 must also read as clear.
        size_t flag_bytes;  // each byte 1
        bool want;
    };
    // In the wrap row the sum is -2144967296 - 12504 = -2144979800, which holds; in 64 bits it
    // would be 2149987496 and fail. In the rows at (450, 200) the third branch's line is 1086 and
    // no map word is set, so only the point's distance from the centre can decide. The cell circle
    // has radius 35: (161, 283) is sqrt(0.25 + 34*34) = 34.004 from its centre and holds, and
    // (161, 284) is 35.004 away and fails.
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
    // No map word is set in this loop, so 0x25DCA8, which also holds by word 0, is decided by the
    // distance alone.
    for (const Case& c : cases) {
        MapConditionInput in;
        // Count first, then value, in parentheses. The list is built for each row because its
        // length is itself an input, and it stays alive through the call that reads it.
        const std::vector<uint8_t> flags(c.flag_bytes, 1);
        in.event_flags = flags;
        in.cell = {c.cx, c.cy};
        in.height = c.z;
        // Given as floats, so 256.99 and 257.01 stay on their own sides of the limit of 7;
        // rounding the point to a cell would turn both into 257.
        in.point = {c.px, c.py};
        EXPECT_EQ(map_condition(c.address, in), c.want) << c.what;
    }
}

// The map step's context becomes the test's input: the map state's first
// sixteen words, the hero's plane position and height, the pixel plus one,
// the hero's mode and map flag, the condition word and the event flags.
TEST(MapCondition, TheMapStepsContextIsTheTestsInput) {
    // Each input below gets a value of its own where possible, so that two inputs swapped on the
    // way to the test would show up.
    MapState state = map_state_new();
    // Only the top bit is set. The state keeps the word unsigned and the input has it signed, so
    // the bits must carry over unchanged and read as INT32_MIN.
    state.map_flags[2] = 0x80000000u;
    // Index 15 is the last of the sixteen words, so a copy that stopped one short would miss it.
    state.map_flags[15] = 7;
    // Unsigned here and signed in the input: the same 32 bits read as -2.
    state.condition_word = 0xFFFFFFFEu;
    MapHeroRecord hero;
    // The hero's numbers are kept as Ps2Float and the input holds host floats. 12.5 and -3.25 are
    // exact in binary, and the second also shows that the sign survives.
    hero.x = Ps2Float::from_host(12.5f);
    hero.y = Ps2Float::from_host(-3.25f);
    // 47.7 is not exact in binary. The comparison below is exact as well, so the float must come
    // back from the conversion without any rounding.
    hero.z = Ps2Float::from_host(47.7f);
    // Becomes the input's mode; 17 is one of the modes the tests treat as S.
    hero.state_kind = 17;
    hero.map_flag = 1;
    // Braces make a list of these four bytes. The values 2 and 4 differ from 1 so that a list
    // reduced to 0 and 1 on the way would be noticed.
    const std::vector<uint8_t> flags{0, 2, 0, 4};
    // Mode, condition word and map flag are in the hero and the state and are passed again as
    // arguments of their own; taking them from the same records keeps the two in agreement. The
    // coordinates 101 and 202 differ, so an exchange of x and y would show.
    const MapConditionQuery q{hero, state, 101, 202, hero.state_kind, state.condition_word, hero.map_flag, flags};
    // The result views the flag list of the query, so flags has to outlive it.
    const MapConditionInput in = map_condition_input(q);
    EXPECT_EQ(in.map_words[2], INT32_MIN);
    EXPECT_EQ(in.map_words[15], 7);
    EXPECT_EQ(in.point[0], 12.5f);
    EXPECT_EQ(in.point[1], -3.25f);
    EXPECT_EQ(in.height, 47.7f);
    // The numbers arrive as they were put into the query: map_condition_input adds nothing to them
    // itself, so a query must already carry the cell that the tests expect.
    EXPECT_EQ(in.cell[0], 101);
    EXPECT_EQ(in.cell[1], 202);
    EXPECT_EQ(in.mode, 17u);
    EXPECT_EQ(in.mode_flag, 1u);
    EXPECT_EQ(in.word, -2);
    // ASSERT and not EXPECT, because the next line reads index 3 and would run past a shorter
    // list.
    ASSERT_EQ(in.event_flags.size(), 4u);
    // The byte keeps its value 4 and is not turned into 1.
    EXPECT_EQ(in.event_flags[3], 4u);
}

// Through the map step: on level 2 class 1 is uncovered only while event
// flag 21 is set (its one test), and level 3's test reads the condition word.
TEST(MapCondition, TheMapStepUncoversAsTheFlagsAllow) {
    // A row sets the level, the two inputs its tests may read, and whether anything is uncovered.
    // Here the answer is seen only through map_reveal, not by calling map_condition.
    struct Case {
        const char* what;
        // Used for the tables, the load and the hero alike, so that the three agree on which
        // level's tests apply.
        uint32_t level;
        // The value of the byte at index 21, the flag that the test at 0x25CC50 answers in the
        // first table.
        uint8_t flag21;
        // Behaves on level 3 as it does for the word test at 0x25CE08: 0 holds, and a nonzero word
        // such as 5 does not.
        uint32_t condition_word;
        bool uncovers;
    };
    // The two rows of a level differ in one input, so that input alone accounts for the change.
    // The rows also check each other: with flag 21 clear and the word 0, level 2 uncovers nothing
    // and level 3 does, so the choice of test must depend on the level.
    const Case cases[] = {
        {"level 2, flag 21 clear", 2, 0, 0, false},
        {"level 2, flag 21 set", 2, 1, 0, true},
        {"level 3, word 0", 3, 0, 0, true},
        {"level 3, word 5", 3, 0, 5, false},
    };
    for (const Case& c : cases) {
        test::MapFileSpec spec;
        // All 256 tiles get the same bytes, so the outcome does not depend on which tile the hero
        // happens to stand on.
        for (uint32_t t = 0; t < 256; ++t) spec.tiles[t] = test::map_tile_bytes({{1, 256}, {1, 256}, {1, 256}, {1, 256}});
        // Only the level varies between the rows here; the rule and the map file are the same for
        // all four, which leaves the conditions as the reason for a different answer.
        MapState s = map_load(test::map_tables_block_for(c.level, {0, 1, 0, 1}, {{1, test::MapRule{0, 0, 1u << 8, 0}}}),
                              c.level, 0, test::synthetic_map_file(spec), {});
        // Filled after the load, so that map_reveal starts from this fog in each row and a count
        // above 0 can only come from the one call below.
        s.fog.assign(kMapFogBytes, 0xff);
        // Goes into the state, while the flags are handed to map_reveal as an argument: the step
        // gathers the tests' inputs from both places.
        s.condition_word = c.condition_word;
        MapHeroRecord hero;
        // The same position in each row, so the area the hero could reveal does not change between
        // them.
        hero.x = Ps2Float::from_host(100);
        hero.y = Ps2Float::from_host(100);
        hero.level = c.level;
        // Full length with the other flags clear. In a list shorter than 22 bytes flag 21 would
        // read as clear, and the second row could not uncover anything.
        std::vector<uint8_t> flags(128, 0);
        flags[21] = c.flag21;
        GameMapConditions conditions;
        // Compares only whether anything was uncovered. The exact count depends on the tiles and
        // on the shape the step reveals, which this test leaves open.
        EXPECT_EQ(map_reveal(s, hero, conditions, flags) > 0, c.uncovers) << c.what;
    }
}

}  // namespace
}  // namespace qz::game
