// The rail search: the reach and window of the nearest-point test, the
// first listed path winning, the five header words, the feet and catch
// searches' acceptance, cooldowns and levels; random rail lists against
// the rule that the answer is the first path that would answer alone.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/boots/rail_search.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

// A path's header keeps its sphere as raw words, so every float that goes into header words 0 to 3
// passes through here; a plain integer conversion would store 100 instead of the bits of 100.0f.
uint32_t rst_bits(float v) { return Ps2Float::from_host(v).bits; }

// A straight rail from a to b with its bounding sphere round its middle.
formats::GrindPath rst_rail(SplineVec a, SplineVec b, bool closed = false, float radius = 100.0f) {
    // The sphere's centre is the midpoint of the two ends and its radius is a parameter, not half
    // the length. The default of 100 is far wider than the 20-unit rails used here, so the sphere
    // rejects nothing unless a test sets the header itself.
    formats::GrindPath p;
    p.points = {Ps2Vec{f(a.x), f(a.y), f(a.z), {}}, Ps2Vec{f(b.x), f(b.y), f(b.z), {}}};
    p.header = {rst_bits((a.x + b.x) / 2), rst_bits((a.y + b.y) / 2), rst_bits((a.z + b.z) / 2), rst_bits(radius),
                closed ? 1u : 0u};
    return p;
}

// A rail along x at y 100, z 10 from x 90 to 110.
formats::GrindPath rst_line(float y = 100.0f, float z = 10.0f) { return rst_rail({90, y, z}, {110, y, z}); }

TEST(RailFind, TheReachAndWindowByStateKindWidthAndLevel) {
    struct Case {
        const char* what;
        uint32_t level, kind;
        bool wide;
        float dy, dz;
        bool found;
    };
    const Case cases[] = {
        {"standing, 0.29 aside", 0, 0, false, 0.29f, 0, true},
        {"standing, 0.31 aside", 0, 0, false, 0.31f, 0, false},
        {"walking, 0.31 aside", 0, 1, false, 0.31f, 0, false},
        {"falling, 0.89 aside", 0, 2, false, 0.89f, 0, true},
        {"falling, 0.91 aside", 0, 2, false, 0.91f, 0, false},
        {"wide standing, 0.79 aside", 0, 0, true, 0.79f, 0, true},
        {"wide standing, 0.81 aside", 0, 0, true, 0.81f, 0, false},
        {"1.49 above", 0, 0, false, 0, 1.49f, true},
        {"1.51 above", 0, 0, false, 0, 1.51f, false},
        {"1.49 below", 0, 0, false, 0, -1.49f, true},
        {"wide, 9.9 above", 0, 0, true, 0, 9.9f, true},
        {"wide, 10.1 above", 0, 0, true, 0, 10.1f, false},
        {"level 3, 1.69 aside", 3, 0, false, 1.69f, 0, true},
        {"level 3, 1.71 aside", 3, 0, false, 1.71f, 0, false},
        {"level 3 wide, 1.51 above", 3, 0, true, 0, 1.51f, false},
        {"level 3 wide, 1.71 aside", 3, 2, true, 1.71f, 0, false},
    };
    const std::vector<formats::GrindPath> rails = {rst_line()};
    for (const Case& c : cases) {
        // The point hangs over the middle of the rail, so dy is purely sideways and dz purely
        // vertical, and each case tests one limit. The nearest point is then (100, 100, 10) in
        // every hit, 10 units along segment 0 from its start at x 90.
        const RailHit h = rail_find(rails, {100.0f, 100.0f + c.dy, 10.0f + c.dz}, c.level, c.kind, c.wide, false, 0);
        EXPECT_EQ(h.kind != 2, c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(h.path, 0u) << c.what;
            EXPECT_EQ(h.segment, 0) << c.what;
            EXPECT_FLOAT_EQ(h.distance, 10.0f) << c.what;
            EXPECT_EQ(h.point, (SplineVec{100.0f, 100.0f, 10.0f})) << c.what;
        }
    }
}

TEST(RailFind, OfTwoRailsInReachTheFirstListedWinsNotTheNearer) {
    // Rail 0 lies 0.25 aside, rail 1 right under the point.
    const std::vector<formats::GrindPath> rails = {rst_line(100.25f), rst_line(100.0f)};
    // At 0.2 above both rails the point is in reach of each: rail 0 is 0.25 aside, inside the
    // standing reach of 0.3.
    const SplineVec p{100.0f, 100.0f, 10.2f};
    EXPECT_EQ(rail_find(rails, p, 0, 0, false, false, 0).path, 0u);
    EXPECT_EQ(rail_find(rails, p, 0, 0, false, false, 0).point.y, 100.25f);
    // The exclusion needs its own flag because index 0 is a real rail; with the flag off, the last
    // argument is ignored. The answer keeps its index in the full list, so rail 1 is still 1 when
    // rail 0 is passed over.
    EXPECT_EQ(rail_find(rails, p, 0, 0, false, true, 0).path, 1u) << "the first one excluded";
    EXPECT_EQ(rail_find(rails, p, 0, 0, false, true, 1).path, 0u) << "the second one excluded";
    // The same two rails in the other order give the other answer, which shows that list order
    // decides and distance does not.
    const std::vector<formats::GrindPath> swapped = {rails[1], rails[0]};
    EXPECT_EQ(rail_find(swapped, p, 0, 0, false, false, 0).point.y, 100.0f);
}

TEST(RailFind, KindAndBoundsComeFromTheFiveHeaderWordsInRecordOrder) {
    const SplineVec p{100.0f, 100.0f, 10.0f};
    EXPECT_EQ(rail_find({}, p, 0, 0, false, false, 0).kind, 2) << "no paths";
    formats::GrindPath closed = rst_line();
    // Any nonzero loop word means a closed rail and kind 1, so the test uses 7 rather than 1.
    closed.header[4] = 7;
    EXPECT_EQ(rail_find(std::vector{closed}, p, 0, 0, false, false, 0).kind, 1);
    EXPECT_EQ(rail_find(std::vector{rst_line()}, p, 0, 0, false, false, 0).kind, 0);
    // This path has no points but a sphere that holds p, so the sphere test alone would let it
    // through. The search must pass it by and still number the next one 1.
    formats::GrindPath empty;
    empty.header = rst_line().header;
    EXPECT_EQ(rail_find(std::vector{empty, rst_line()}, p, 0, 0, false, false, 0).path, 1u) << "no points: skipped";
    // The centre is words 0..2 and the radius word 3: a sphere of radius r
    // round (100, 100, 12) holds p only from r = 2.
    struct Case {
        std::array<float, 4> words;
        bool found;
    };
    // The distance from p to (100, 100, 12) is exactly 2, so radius 2 holds it and 1.99 does not:
    // the edge counts as inside. A radius of 0 therefore still holds a point at the centre itself.
    // The two cases with 12 moved to another word put the centre about 126 away if the words are
    // read in order, and would pass only if they were read in a different one.
    const Case cases[] = {{{100, 100, 12, 2.0f}, true},  {{100, 100, 12, 1.99f}, false},
                          {{12, 100, 100, 2.0f}, false}, {{100, 12, 100, 2.0f}, false},
                          {{100, 100, 12, 0.0f}, false}, {{100, 100, 10, 0.0f}, true}};
    for (const Case& c : cases) {
        formats::GrindPath r = rst_line();
        // Only the sphere words change. The points stay directly under p, so a miss can come from
        // nothing but the sphere.
        for (size_t k = 0; k < 4; ++k) r.header[k] = rst_bits(c.words[k]);
        EXPECT_EQ(rail_find(std::vector{r}, p, 0, 0, false, false, 0).kind != 2, c.found)
            << c.words[0] << " " << c.words[1] << " " << c.words[2] << " r " << c.words[3];
    }
    // The loop word comes back as stored, 7, and is not reduced to 0 or 1.
    const RailBounds b = rail_bounds(closed);
    EXPECT_EQ(b.x, 100.0f);
    EXPECT_EQ(b.y, 100.0f);
    EXPECT_EQ(b.z, 10.0f);
    EXPECT_EQ(b.radius, 100.0f);
    EXPECT_EQ(b.loop, 7u);
}

// The hero standing at (100, 100, 10 + dz) over the rail, with the grind
// boots, on level 0.
struct RailProbeRig {
    // The context points at this rig's own rails and pad, so a copied rig would still search the
    // original's. Replacing the contents of rails after construction is fine, since the vector
    // itself stays where it is.
    HeroRecord hero;
    PadState pad;
    HeroTickContext ctx;
    std::vector<formats::GrindPath> rails = {rst_line()};
    // The default height of 0.3 lies inside the band the feet search accepts, so tests that vary
    // something else start from a find.
    explicit RailProbeRig(float dz = 0.3f, uint32_t level = 0) {
        hero.position = {f(100.0f), f(100.0f), f(10.0f + dz), {}};
        hero.owned_items[29] = 1;
        hero.state = 0;
        hero.state_kind = 0;
        ctx.rails = &rails;
        ctx.pad = &pad;
        ctx.level_index = level;
    }
};

// The band is uneven: the feet may be up to about 0.57 above the rail but only 0.5 below it. A
// running grind_request_countdown makes the search wide, which lifts the upper limit past 3 and
// leaves the lower one alone.
TEST(RailProbe, TheFeetSearchAcceptsARailJustBelowOrAboveTheFeet) {
    struct Case {
        const char* what;
        float dz;
        int16_t wide;
        bool found;
    };
    const Case cases[] = {
        {"0.56 above the rail", 0.56f, 0, true}, {"0.58 above", 0.58f, 0, false},
        {"0.49 below", -0.49f, 0, true},         {"0.51 below", -0.51f, 0, false},
        {"wide, 3 above", 3.0f, 5, true},         {"wide, 0.51 below", -0.51f, 5, false},
    };
    for (const Case& c : cases) {
        RailProbeRig r(c.dz);
        r.hero.grind_request_countdown = c.wide;
        // A stale request is planted so that a miss has to clear it to 0, not merely leave it
        // untouched.
        r.hero.grind_request = 7;
        rail_probe(r.hero, r.ctx);
        EXPECT_EQ(r.hero.grind_request, c.found ? 1 : 0) << c.what;
        EXPECT_EQ(r.hero.grind_path.has_value(), c.found) << c.what;
        if (!c.found) continue;
        EXPECT_EQ(*r.hero.grind_path, 0u) << c.what;
        // The cursor is segment 0 at 10 units, and the stored rail point has the rail's height of
        // 10, not that of the feet.
        EXPECT_EQ(r.hero.grind_path_position, (SplineCursor{0, 10.0f})) << c.what;
        EXPECT_EQ(r.hero.grind_path_mode, 0) << c.what;
        EXPECT_EQ(r.hero.boots.rail_point, (std::array<Ps2Float, 3>{f(100.0f), f(100.0f), f(10.0f)})) << c.what;
    }
}

// The rail is in reach in every row, so only the gates decide. Kind 15 is normally shut out;
// states 41 and 42 open it again through grind_rail_frames or grind_jump_flag.
TEST(RailProbe, TheFeetSearchRunsOnlyWhereAndWhenItMay) {
    struct Case {
        const char* what;
        uint32_t level, state, kind;
        bool boots;
        int16_t cooldown;
        uint32_t hold, off_rail;
        bool found;
    };
    const Case cases[] = {
        {"level 0, standing", 0, 0, 0, true, 0, 0, 0, true},
        {"without the boots", 0, 0, 0, false, 0, 0, 0, false},
        {"cooling down", 0, 0, 0, true, 1, 0, 0, false},
        {"level 1", 1, 0, 0, true, 0, 0, 0, false},
        {"level 3", 3, 0, 0, true, 0, 0, 0, false},
        {"level 4", 4, 0, 0, true, 0, 0, 0, true},
        {"level 18", 18, 0, 0, true, 0, 0, 0, true},
        {"level 19", 19, 0, 0, true, 0, 0, 0, false},
        {"level 6, far from its place", 6, 0, 0, true, 0, 0, 0, false},
        {"falling (kind 2)", 0, 6, 2, true, 0, 0, 0, true},
        {"ledge (kind 3)", 0, 24, 3, true, 0, 0, 0, false},
        {"grinding (kind 15)", 0, 40, 15, true, 0, 0, 0, false},
        {"grind jump, on the rail", 0, 41, 15, true, 0, 0, 0, false},
        {"grind jump, off the rail", 0, 41, 15, true, 0, 0, 3, true},
        {"switch jump, held", 0, 42, 15, true, 0, 1, 0, true},
        {"jump (kind 4), rising", 0, 7, 4, true, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        RailProbeRig r(0.3f, c.level);
        r.hero.owned_items[29] = c.boots ? 1 : 0;
        r.hero.state = c.state;
        r.hero.state_kind = c.kind;
        r.hero.grind_countdown_a = c.cooldown;
        r.hero.grind_jump_flag = static_cast<int32_t>(c.hold);
        r.hero.grind_rail_frames = static_cast<int32_t>(c.off_rail);
        rail_probe(r.hero, r.ctx);
        EXPECT_EQ(r.hero.grind_request != 0, c.found) << c.what;
    }
    // Level 6's place: within 14 of (177, 304, 143).
    for (const float dx : {13.9f, 14.1f}) {
        RailProbeRig r(0.3f, 6);
        r.rails = {rst_line(304.0f, 143.0f - 0.3f)};
        // The rail runs from x 150 to 200, so it is 0.3 under the feet at both 190.9 and 191.1.
        // Only the distance of 14 from the place separates the two.
        r.rails[0] = rst_rail({150, 304, 142.7f}, {200, 304, 142.7f});
        r.hero.position = {f(177.0f + dx), f(304.0f), f(143.0f), {}};
        rail_probe(r.hero, r.ctx);
        EXPECT_EQ(r.hero.grind_request != 0, dx < 14.0f) << dx;
    }
    // A grind jump held off its own rail lands on another only.
    for (const uint64_t held : {0u, 1u}) {
        RailProbeRig r;
        r.hero.state = 41;
        r.hero.state_kind = 15;
        r.hero.grind_jump_flag = 1;
        // The rig has one rail, index 0. Held on 0, he has it excluded and finds nothing; held on
        // 1, he may land on it.
        r.hero.grind_path = held;
        rail_probe(r.hero, r.ctx);
        EXPECT_EQ(r.hero.grind_request != 0, held != 0) << held;
    }
}

// The grip point of a hero facing +x lies 0.3 ahead and 1.34 up.
TEST(RailProbe, TheCatchSearchLooksAtTheGripPoint) {
    // The catch accepts the grip point up to 0.4 over the cable and 0.7 under it; pressing square
    // stretches this to 1.2 under and also lets 0.41 over pass. It runs while falling (kind 2) or
    // in a jump that is not yet descending, and its cooldown is grind_countdown_b, apart from the
    // feet search's grind_countdown_a.
    struct Case {
        const char* what;
        float d;  // grip point height over the cable
        bool square;
        uint32_t kind;
        int16_t descending, cooldown;
        bool found;
    };
    const Case cases[] = {
        {"0.39 over", 0.39f, false, 2, 0, 0, true},    {"0.41 over", 0.41f, false, 2, 0, 0, false},
        {"0.69 under", -0.69f, false, 2, 0, 0, true},  {"0.71 under", -0.71f, false, 2, 0, 0, false},
        {"0.71 under, square", -0.71f, true, 2, 0, 0, true},
        {"1.19 under, square", -1.19f, true, 2, 0, 0, true},
        {"1.21 under, square", -1.21f, true, 2, 0, 0, false},
        {"0.41 over, square", 0.41f, true, 2, 0, 0, true},
        {"jumping up", 0.0f, false, 4, 0, 0, true},    {"jumping, descending", 0.0f, false, 4, 1, 0, false},
        {"standing", 0.0f, false, 0, 0, 0, false},     {"cooling down", 0.0f, false, 2, 0, 3, false},
    };
    for (const Case& c : cases) {
        // Level 3 has a catch search but no feet search, so a cable found here can only come from
        // the grip point.
        RailProbeRig r(0.0f, 3);
        r.rails = {rst_line(100.0f, 10.0f + 1.34f - c.d)};
        // The grip point is at height 10 + 1.34 = 11.34, so a cable at 11.34 - d leaves it d above
        // the cable: d = 0.39 puts the cable at 10.95, and a negative d puts it overhead.
        r.rails[0] = rst_rail({90, 100, 11.34f - c.d}, {110, 100, 11.34f - c.d});
        // Standing at x 99.7 puts the grip point, 0.3 ahead, at x 100.
        r.hero.position = {f(99.7f), f(100.0f), f(10.0f), {}};
        r.hero.state_kind = c.kind;
        r.hero.boots.descending = c.descending;
        r.hero.grind_countdown_b = c.cooldown;
        r.pad.pressed = c.square ? pad::kSquare : 0;
        rail_probe(r.hero, r.ctx);
        EXPECT_EQ(r.hero.cable_request != 0, c.found) << c.what;
        EXPECT_EQ(r.hero.grind_request, 0) << c.what << ": no feet search on level 3";
        if (!c.found) continue;
        EXPECT_EQ(r.hero.cable_path, 0u) << c.what;
        EXPECT_NEAR(r.hero.boots.catch_point[0].to_host(), 100.0f, 1e-4f) << c.what;
    }
    // The cable passes exactly through the grip point and he is falling, so the level is the only
    // thing left to refuse the catch.
    RailProbeRig r(0.0f, 1);
    r.hero.state_kind = 2;
    r.rails = {rst_rail({90, 100, 11.34f}, {110, 100, 11.34f})};
    r.hero.position = {f(99.7f), f(100.0f), f(10.0f), {}};
    rail_probe(r.hero, r.ctx);
    EXPECT_EQ(r.hero.cable_request, 0) << "no catch search on level 1";
}

// Which levels search at all: the feet on twelve, the grip point on eight.
TEST(RailProbe, TheLevelsOfEachSearch) {
    const std::set<uint32_t> feet = {0, 4, 6, 7, 8, 9, 10, 13, 14, 16, 17, 18}, grip = {0, 3, 4, 7, 9, 10, 13, 17};
    for (uint32_t level = 0; level < 21; ++level) {
        RailProbeRig r(0.3f, level);
        // Level 6's, 14's and 16's places hold the rail; the grip point's
        // cable is rail 1.
        const SplineVec at = level == 6 ? SplineVec{177, 304, 143} : level == 14 ? SplineVec{157, 265, 51}
                             : level == 16 ? SplineVec{115, 264, 133} : SplineVec{100, 100, 10};
        // Rail 0 is 0.3 under the feet and rail 1 at the height of the grip point. Rail 0 comes
        // first in the list but lies 1.64 below the grip point, too far for a catch, so the catch
        // has to name rail 1.
        r.rails = {rst_rail({at.x - 10, at.y, at.z}, {at.x + 10, at.y, at.z}),
                   rst_rail({at.x - 10, at.y, at.z + 0.3f + 1.34f}, {at.x + 10, at.y, at.z + 0.3f + 1.34f})};
        r.hero.position = {f(at.x), f(at.y), f(at.z + 0.3f), {}};
        // Falling is the one kind that both searches accept, so a single probe can answer for
        // both.
        r.hero.state_kind = 2;
        rail_probe(r.hero, r.ctx);
        EXPECT_EQ(r.hero.grind_request != 0, feet.count(level) != 0) << level;
        EXPECT_EQ(r.hero.cable_request != 0, grip.count(level) != 0) << level;
        if (r.hero.cable_request != 0) {
            EXPECT_EQ(r.hero.cable_path, 1u) << level;
        }
    }
}

// The places of levels 6, 14 and 16 where the feet search runs: just
// inside and just outside each one's reach, along each axis.
TEST(RailProbe, TheFeetSearchPlacesOfLevelsSixFourteenAndSixteen) {
    struct Place {
        uint32_t level;
        SplineVec centre;
        float reach;
    };
    // The places of one level lie much further apart than their reach, so a point just outside one
    // cannot fall inside another and be found by mistake.
    const Place places[] = {{6, {177, 304, 143}, 14.0f},  {14, {157, 265, 51}, 12.0f}, {14, {162, 341, 48}, 12.0f},
                            {14, {308, 104, 69}, 12.0f}, {16, {115, 264, 133}, 12.0f}, {16, {257, 301, 128}, 12.0f}};
    for (const Place& p : places)
        for (int axis = 0; axis < 3; ++axis)
            for (const float by : {-0.1f, 0.1f}) {
                SplineVec at = p.centre;
                float& c = axis == 0 ? at.x : axis == 1 ? at.y : at.z;
                // This moves at itself through the reference, and the rail and the hero are both
                // built from it afterwards. The rail thus stays 0.3 under the feet, and only the
                // place can refuse: on level 6 along y, 317.9 is found and 318.1 is not.
                c += p.reach + by;
                RailProbeRig r(0.3f, p.level);
                r.rails = {rst_rail({at.x - 5, at.y, at.z - 0.3f}, {at.x + 5, at.y, at.z - 0.3f})};
                r.hero.position = {f(at.x), f(at.y), f(at.z), {}};
                rail_probe(r.hero, r.ctx);
                EXPECT_EQ(r.hero.grind_request != 0, by < 0) << p.level << " axis " << axis << " by " << by;
            }
}

// The grip point is the position plus 0.3 of row 0 plus 1.34 of row 2, here (10.85, 19.436,
// 31.147). Row 1 is nonzero yet adds nothing, and the rows are not of unit length, so swapping
// rows for columns or normalising them would show.
TEST(RailProbe, TheGripPointLiesAlongTheWorldRows) {
    HeroRecord h;
    h.position = {f(10.0f), f(20.0f), f(30.0f), {}};
    h.rotation_matrix[0] = {f(0.6f), f(0.8f), f(0.25f), {}};
    h.rotation_matrix[1] = {f(-0.8f), f(0.6f), f(0.0f), {}};
    h.rotation_matrix[2] = {f(0.5f), f(-0.6f), f(0.8f), {}};
    const SplineVec g = hero_grip_point(h);
    EXPECT_FLOAT_EQ(g.x, 10.0f + 0.3f * 0.6f + 1.34f * 0.5f);
    EXPECT_FLOAT_EQ(g.y, 20.0f + 0.3f * 0.8f - 1.34f * 0.6f);
    EXPECT_FLOAT_EQ(g.z, 30.0f + 0.3f * 0.25f + 1.34f * 0.8f);
}

// The marker needs grounded frames, body 0, and item 28 in a boots channel that is not 0. With
// contact_frames at 0 the ground distance does not matter, as the first case passes at 1.0;
// otherwise it must be strictly below 0.3, and 0.29999998 is the last float that is.
TEST(RailProbe, TheReradazoziMarkerRisesOnTheGroundWithTheBootsWorn) {
    struct Case {
        const char* what;
        int32_t grounded;
        int16_t contact;
        float ground;
        uint8_t body;
        uint32_t channel, item;
        bool marker;
    };
    const Case cases[] = {
        {"on the ground, boots 28 worn", 1, 0, 1.0f, 0, 2, 28, true},
        {"in the air", 0, 0, 0.0f, 0, 2, 28, false},
        {"near the ground", 1, 3, 0.29999998f, 0, 2, 28, true},
        {"above it", 1, 3, 0.3f, 0, 2, 28, false},
        {"as another body", 1, 0, 0.0f, 1, 2, 28, false},
        {"boots not worn", 1, 0, 0.0f, 0, 0, 28, false},
        {"grind boots worn", 1, 0, 0.0f, 0, 2, 29, false},
    };
    for (const Case& c : cases) {
        RailProbeRig r;
        r.hero.grounded_frames = c.grounded;
        r.hero.contact_frames = c.contact;
        r.hero.ground_distance = f(c.ground);
        r.hero.active_body = c.body;
        r.hero.boots_channel_state = c.channel;
        r.hero.boots_item = c.item;
        rail_probe(r.hero, r.ctx);
        EXPECT_EQ(r.hero.gravity_mode_request, c.marker ? 1 : 0) << c.what;
        EXPECT_EQ(r.hero.magnet_ground, 0) << "the ground's own flag is the surface reaction's: " << c.what;
    }
}

// Random rail lists: the search answers with the first path that would
// answer on its own, renumbered; an excluded path never answers.
TEST(RailFindFuzz, TheAnswerIsTheFirstPathThatAnswersAlone) {
    // The fixed seed repeats the same rounds on each run, though the standard distributions may
    // draw other values with another library.
    std::mt19937 gen(52);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    std::uniform_int_distribution<int> count(0, 6), points(0, 5), coin(0, 3);
    size_t answered = 0;
    for (int round = 0; round < 1500; ++round) {
        std::vector<formats::GrindPath> rails(static_cast<size_t>(count(gen)));
        for (formats::GrindPath& r : rails) {
            // Zero points is a possible draw, so empty paths turn up among the others.
            const int n = points(gen);
            for (int k = 0; k < n; ++k) r.points.push_back({f(100 + u(gen)), f(100 + u(gen)), f(10 + u(gen) / 4), {}});
            // The sphere is drawn apart from the points and has radius 1 about a quarter of the
            // time, so some rails in reach are still rejected by their sphere.
            r.header = {rst_bits(100 + u(gen)), rst_bits(100 + u(gen)), rst_bits(10 + u(gen)),
                        rst_bits(coin(gen) == 0 ? 1.0f : 8.0f), coin(gen) == 0 ? 1u : 0u};
        }
        const SplineVec p{100 + u(gen) / 3, 100 + u(gen) / 3, 10 + u(gen) / 3};
        const uint32_t level = coin(gen) == 0 ? 3 : 0, kind = static_cast<uint32_t>(coin(gen));
        const bool wide = coin(gen) == 0, exclude = coin(gen) == 0;
        // The excluded index can be as high as 6 while the list may be shorter; it then names no
        // rail and must change nothing.
        const uint64_t excluded = static_cast<uint64_t>(count(gen));
        const RailHit got = rail_find(rails, p, level, kind, wide, exclude, excluded);
        // A default RailHit stands for no answer, so it has to equal what the search returns when
        // no rail is in reach.
        RailHit want{};
        for (uint64_t i = 0; i < rails.size(); ++i) {
            if (exclude && i == excluded) continue;
            // Each rail is searched in a list of its own, where its index is 0. The exclusion is
            // therefore off here and done by the loop, and the path is renumbered to i before the
            // comparison.
            RailHit alone = rail_find(std::vector{rails[i]}, p, level, kind, wide, false, 0);
            if (alone.kind == 2) continue;
            alone.path = i;
            want = alone;
            break;
        }
        // A mismatch ends the test, before got.path is used as an index below.
        ASSERT_EQ(got, want) << "round " << round;
        if (got.kind == 2) continue;
        ++answered;
        EXPECT_EQ(got.kind, rails[got.path].header[4] != 0 ? 1 : 0);
        // The reach worked out independently of the search: kind 1 when wide gives 0.3 + 0.5 =
        // 0.8, kind 3 gives 0.9, and level 3 gives 1.7 whatever the rest. It bounds only the
        // distance in x and y, as height has its own window.
        const float reach = level == 3 ? 1.7f : (kind < 2 ? 0.3f : 0.9f) + (wide ? 0.5f : 0.0f);
        EXPECT_LT(std::hypot(p.x - got.point.x, p.y - got.point.y), reach + 1e-5f);
    }
    // Two searches that never find anything would agree too, so at least a tenth of the 1500
    // rounds must end in a hit.
    EXPECT_GT(answered, 150u) << "the lists must often hold a rail in reach";
}

}  // namespace
}  // namespace qz::game::test
