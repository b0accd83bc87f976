// The strip appenders: every appender's triangles against a plain model of
// the strip rule, and where each one takes its vertices from.
#include "qz-engine/src/sea_render/strips.hpp"

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qz::engine {
namespace {

// Mode 3's coordinates as (0, 0), for rigs of the strips alone.
struct SpZeroSphereUv final : SeaSphereUv {
    std::array<float, 2> uv(const std::array<float, 3>&, const std::array<float, 3>&, const std::array<float, 3>&,
                            float, const std::array<float, 2>&) const override {
        return {0.0f, 0.0f};
    }
};

// The strip lists hold each float as its raw 32-bit word, so 1.0f has to go in as 0x3F800000. A
// numeric cast would store the integer 1, which reads back as a tiny denormal.
uint32_t sp_bits(float f) { return std::bit_cast<uint32_t>(f); }
StripWords3 sp_point(float x, float y, float z) { return {sp_bits(x), sp_bits(y), sp_bits(z)}; }
StripWords2 sp_pair(float u, float v) { return {sp_bits(u), sp_bits(v)}; }

// The strip rule written out: the strip of vertices s .. e-1 as triangles of
// three consecutive vertices each, none when the strip has fewer than three.
std::vector<uint32_t> sp_model_indices(uint32_t s, uint32_t e) {
    std::vector<uint32_t> out;
    // The bound is tested by adding to a 64-bit i instead of subtracting from e, so an empty or
    // short strip cannot wrap around. For s = 5, e = 9 the loop runs for i = 5 and 6 and gives
    // 5,6,7 and 6,7,8. The vertex order is not swapped on odd triangles.
    for (uint64_t i = s; i + 3 <= e; ++i)
        for (uint64_t k = 0; k < 3; ++k) out.push_back(static_cast<uint32_t>(i + k));
    return out;
}

// Lists of 40 entries whose entry i names i in every value.
struct SpLists {
    // The first two kinds of list store raw float words, as the grid, animated and reflection
    // paths read them; the flame lists further down store plain floats. All normals point up the z
    // axis, so they are the one list here whose entries do not tell which index was read.
    std::vector<StripWords3> positions, normals;
    std::vector<StripWords2> uvs;
    std::vector<uint32_t> colours;
    std::vector<std::array<float, 3>> flame_positions;
    std::vector<std::array<float, 2>> flame_uvs;
    std::vector<SeaVertex> vertices;
    formats::LiquidGridTables grid_template;
    std::array<uint32_t, formats::kLiquidBlockValues> block_colours{};
    // Two colours of four bytes each, red first: the start colour 10 20 30 40 and the end colour
    // 90 A0 B0 C0. No two bytes are equal, so a mixed-up channel or end changes the blend.
    std::vector<uint8_t> ribbon_colours = {0x10, 0x20, 0x30, 0x40, 0x90, 0xA0, 0xB0, 0xC0};
    SpLists() {
        for (uint32_t i = 0; i < 40; ++i) {
            const float f = static_cast<float>(i);
            // Each axis gets its own multiple of i, so swapped axes show as well as a wrong index.
            // The values are small integers and binary fractions, which floats hold exactly; that
            // is what lets the tests compare with plain equality.
            positions.push_back(sp_point(f, 2 * f, 3 * f));
            normals.push_back(sp_point(0, 0, 1));
            uvs.push_back(sp_pair(f / 64, f / 32));
            // The index sits in the low byte, which is red. With i below 40 it never carries into
            // green, so the other three bytes stay 01, 02 and 03 in every entry.
            colours.push_back(0x01020300u + i);
            flame_positions.push_back({f, -f, 0.5f * f});
            flame_uvs.push_back({f / 8, -f / 8});
            // The record's order is u, v, x, y, z, colour. Entry 5 is therefore uv (1.25, 2.5),
            // point (5, 6, 7) and colour 0x80000005.
            vertices.push_back({f / 4, f / 2, f, f + 1, f + 2, 0x80000000u + i});
        }
        for (size_t j = 0; j < formats::kLiquidStripEntries; ++j) {
            // The template's cell bytes repeat after 64 entries, while the uv pairs keep growing
            // with j. The pairs lie in the data bytes as two 4-byte floats, entry j at offset 8 j,
            // and are copied in with memcpy because the storage is bytes and not floats.
            grid_template.strip_order[j] = static_cast<uint8_t>(j % 64);
            const float u = float(j) / 16, v = float(j) / 8;
            std::memcpy(grid_template.data.data() + 8 * j, &u, 4);
            std::memcpy(grid_template.data.data() + 8 * j + 4, &v, 4);
            block_colours[j] = 0xAA000000u + static_cast<uint32_t>(j);
        }
    }
};

// Each appender with a strip of n vertices.
struct SpAppender {
    const char* name;
    // Appends exactly n vertices as one strip, whatever the buffers already hold. The rule test
    // relies on that count, so a new entry must keep it for n from 0 to 8 and stay inside the
    // 40-entry lists.
    std::function<void(MeshBuffers&, const SpLists&, size_t)> append;
};

const std::vector<SpAppender>& sp_appenders() {
    // Both objects are static: the lambdas capture nothing, yet one of them names sphere, and the
    // function returns a reference to the list.
    static const SpZeroSphereUv sphere;
    static const std::vector<SpAppender> all = {
        {"from vertices",
         [](MeshBuffers& b, const SpLists& l, size_t n) {
             sea_strip_from_vertices(b, std::vector<SeaVertex>(l.vertices.begin(), l.vertices.begin() + long(n)));
         }},
        {"from grid",
         [](MeshBuffers& b, const SpLists& l, size_t n) {
             // Base and range start are both non-zero here, so the first vertex comes from entry 4
             // of the positions. The triangle indices must still count from the buffer's end and
             // not from the list entry.
             sea_strip_from_grid(b, l.positions, l.uvs, 3, l.colours, {1, 1 + n}, {}, {0, 0});
         }},
        {"animated",
         [](MeshBuffers& b, const SpLists& l, size_t n) {
             sea_strip_animated(b, l.positions, l.uvs, {2, 2 + n}, 0, {}, 0.0f, l.normals, {0, 0, 10}, {0, 0}, {},
                                l.colours, 0x80, sphere);
         }},
        {"liquid grid",
         [](MeshBuffers& b, const SpLists& l, size_t n) {
             liquid_grid_strip(b, l.grid_template, {}, 0, 0, 1.0f, 1.0f, l.block_colours, 0x80, {4, 4 + n});
         }},
        {"ribbon",  // two vertices a step, then a tail of n mod 2
         [](MeshBuffers& b, const SpLists& l, size_t n) {
             // A ribbon step yields two vertices, so an odd n needs one more from the tail: n = 5
             // gives steps 0 and 1 plus one tail vertex, and n = 1 gives no step and only the
             // tail.
             const SeaRibbon r{{0, 0, 0}, {10, 0, 0}, {0, 5, 0}, {10, 5, 0}, l.ribbon_colours, {0, n / 2}};
             sea_ribbon_strip(b, r, std::span<const SeaVertex>(l.vertices).first(n % 2));
         }},
        {"thruster flame",
         [](MeshBuffers& b, const SpLists& l, size_t n) {
             thruster_flame_strip(b, l.flame_positions, l.flame_uvs, l.colours, {0, n});
         }},
    };
    return all;
}

// Runs every appender twice into one buffer and compares all indices with the model. The earlier
// strips cover an empty buffer, one too short for a triangle, and a full one; each must shift the
// second strip's indices by its vertex count and nothing else.
TEST(StripRule, EveryAppenderMatchesTheModelAfterAnyEarlierStrip) {
    const SpLists lists;
    for (const SpAppender& a : sp_appenders()) {
        for (const size_t before : {size_t{0}, size_t{1}, size_t{5}}) {
            for (size_t n = 0; n <= 8; ++n) {
                MeshBuffers b;
                // An earlier strip of `before` vertices, through the appender itself.
                a.append(b, lists, before);
                const std::vector<uint32_t> earlier = b.indices;
                a.append(b, lists, n);
                // The three per-vertex lists must grow in step, even for strips of one or two
                // vertices that add no triangle. An index is shared by all of them, so a list that
                // lagged behind would pair later vertices with the wrong uv or colour.
                ASSERT_EQ(b.vertex_count(), before + n) << a.name << " " << n;
                ASSERT_EQ(b.uvs.size(), before + n) << a.name;
                ASSERT_EQ(b.colours.size(), before + n) << a.name;
                // The expected list is two separate runs of the model. With before = 5 and n = 3
                // it holds three triangles over 0 to 4, then 5,6,7; a triangle such as 3,4,5
                // across the seam would fail the comparison.
                std::vector<uint32_t> want = sp_model_indices(0, static_cast<uint32_t>(before));
                const std::vector<uint32_t> added =
                    sp_model_indices(static_cast<uint32_t>(before), static_cast<uint32_t>(before + n));
                want.insert(want.end(), added.begin(), added.end());
                EXPECT_EQ(b.indices, want) << a.name << " after " << before << ", strip of " << n;
            }
        }
    }
}

// These index lists are written by hand, so the rule is also pinned without the model, which could
// otherwise share a mistake with the appenders.
TEST(StripRule, NamedCases) {
    const SpLists l;
    struct Case {
        size_t first_strip, second_strip;
        std::vector<uint32_t> indices;
    };
    const Case cases[] = {
        {2, 0, {}},
        {3, 0, {0, 1, 2}},
        {5, 0, {0, 1, 2, 1, 2, 3, 2, 3, 4}},
        // Two strips of four: no triangle joins them.
        {4, 4, {0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        MeshBuffers b;
        // Both strips read the flame lists from entry 0, yet the second one's triangles start at
        // the first strip's vertex count: after four vertices they begin with 4,5,6. Indices name
        // places in the buffer, not entries of the source lists.
        thruster_flame_strip(b, l.flame_positions, l.flame_uvs, l.colours, {0, c.first_strip});
        thruster_flame_strip(b, l.flame_positions, l.flame_uvs, l.colours, {0, c.second_strip});
        EXPECT_EQ(b.indices, c.indices) << c.first_strip << " " << c.second_strip;
    }
    // Repeated points keep their triangles.
    const std::vector<std::array<float, 3>> same(4, {1, 1, 1});
    MeshBuffers b;
    thruster_flame_strip(b, same, l.flame_uvs, l.colours, {0, 4});
    EXPECT_EQ(b.indices, (std::vector<uint32_t>{0, 1, 2, 1, 2, 3}));
}

// The buffers hold console axes as (x, z, -y) and colours as bytes / 128.
void sp_expect_vertex(const MeshBuffers& b, size_t i, std::array<float, 3> p, std::array<float, 2> uv, uint32_t c,
                      const std::string& what) {
    // The ASSERT guards the reads below from running past the buffer. It leaves only this helper,
    // so the calling test goes on to its next check.
    ASSERT_LT(i, b.positions.size()) << what;
    EXPECT_EQ(b.positions[i].x, p[0]) << what;
    // For the point (1, 2, 3) the buffer must hold (1, 3, -2): z moves to the second place and y,
    // negated, to the third.
    EXPECT_EQ(b.positions[i].y, p[2]) << what;
    EXPECT_EQ(b.positions[i].z, -p[1]) << what;
    EXPECT_EQ(b.uvs[i].x, uv[0]) << what;
    EXPECT_EQ(b.uvs[i].y, uv[1]) << what;
    // Red is the low byte and alpha the top one. A byte of 0x80 becomes 1.0 and 0xFF about 1.99,
    // so values above one are expected and not clamped. Dividing by 128 is exact in float, which
    // allows plain equality.
    EXPECT_EQ(b.colours[i].x, float(c & 0xFF) / 128.0f) << what;
    EXPECT_EQ(b.colours[i].y, float(c >> 8 & 0xFF) / 128.0f) << what;
    EXPECT_EQ(b.colours[i].z, float(c >> 16 & 0xFF) / 128.0f) << what;
    EXPECT_EQ(b.colours[i].w, float(c >> 24) / 128.0f) << what;
}

TEST(SeaStripFromVertices, TakesEachFieldOfTheRecord) {
    MeshBuffers b;
    sea_strip_from_vertices(b, {{0.25f, 0.5f, 1, 2, 3, 0x11223344u}, {0.75f, 1, 4, 5, 6, 0x80808080u}});
    sp_expect_vertex(b, 0, {1, 2, 3}, {0.25f, 0.5f}, 0x11223344u, "first");
    sp_expect_vertex(b, 1, {4, 5, 6}, {0.75f, 1}, 0x80808080u, "second");
    // Two vertices are kept although they form no triangle.
    EXPECT_TRUE(b.indices.empty());
}

TEST(SeaStripFromGrid, PositionsAndUvsFromTheBaseColoursFromTheRange) {
    const SpLists l;
    struct Case {
        const char* what;
        StripAlphaOverride alpha;
        uint32_t colour2;  // vertex 0's colour: C[2]
    };
    const Case cases[] = {
        {"no override", {0, 0x33}, 0x01020302u},
        {"flag 1 replaces the top byte", {1, 0x33}, 0x33020302u},
        {"a flag of 2 replaces nothing", {2, 0x33}, 0x01020302u},
    };
    for (const Case& c : cases) {
        MeshBuffers b;
        // Points and uvs are read at base + j and colours at j alone. Base 10 and range 2 to 4
        // give entries 12, 13, 14 with colours 2, 3, 4. Vertex 0 thus has u = 12/64 + 0.5 = 0.6875
        // and v = 12/32 - 0.25 = 0.125.
        sea_strip_from_grid(b, l.positions, l.uvs, 10, l.colours, {2, 5}, c.alpha, {0.5f, -0.25f});
        ASSERT_EQ(b.vertex_count(), 3u) << c.what;
        sp_expect_vertex(b, 0, {12, 24, 36}, {12.0f / 64 + 0.5f, 12.0f / 32 - 0.25f}, c.colour2, c.what);
        sp_expect_vertex(b, 2, {14, 28, 42}, {14.0f / 64 + 0.5f, 14.0f / 32 - 0.25f},
                         c.alpha.flag == 1 ? 0x33020304u : 0x01020304u, c.what);
    }
}

// Both ranges begin inside the lists, so the first two vertices are valid (38 and 39) and the
// third is the one that stops. EXPECT_DEATH runs the call in a child process, so b stays empty
// here and can serve both checks.
TEST(SeaStripFromGrid, AnIndexPastAListStops) {
    const SpLists l;
    MeshBuffers b;
    // b + j = 40 is past the 40 positions; j = 40 past the colours.
    EXPECT_DEATH(sea_strip_from_grid(b, l.positions, l.uvs, 30, l.colours, {8, 11}, {}, {0, 0}),
                 "index out of bounds: the len is 40 but the index is 40");
    EXPECT_DEATH(sea_strip_from_grid(b, l.positions, l.uvs, 0, l.colours, {38, 41}, {}, {0, 0}),
                 "index out of bounds: the len is 40 but the index is 40");
}

// The sphere map's calls, answered with (call number, 0).
struct SpRecordingSphereUv : SeaSphereUv {
    struct Call {
        std::array<float, 3> position, normal, eye;
        float scale;
        std::array<float, 2> offset;
    };
    // Mutable because the interface's uv is const, while the recorder has to add to its list on
    // each call.
    mutable std::vector<Call> calls;
    std::array<float, 2> uv(const std::array<float, 3>& position, const std::array<float, 3>& normal,
                            const std::array<float, 3>& eye, float scale,
                            const std::array<float, 2>& offset) const override {
        calls.push_back({position, normal, eye, scale, offset});
        // The size is taken after the push, so the first answer is 1 and not 0. That keeps a
        // recorded answer apart from a coordinate left at zero.
        return {static_cast<float>(calls.size()), 0.0f};
    }
};

TEST(SeaStripAnimated, UvModes) {
    const SpLists l;
    const std::vector<StripWords3> normals = {sp_point(0, 0, 1), sp_point(0, 0, 1), sp_point(0, 0, 1)};
    // The expected pairs are spelled as the sums they come from: mode 0 scales both coordinates,
    // giving (0.125, 0.25), and mode 1 keeps u and moves v to 0.5 + 0.5 + 0.125 = 1.125.
    struct Case {
        uint32_t mode;
        std::array<float, 2> uv;  // vertex 0, from P[4], T[4] = (1/16, 1/8)
    };
    // f1 = 2, f2 = 0.5, time 0.25.
    const Case cases[] = {
        {0, {0.0625f * 2, 2 * 0.125f}},
        {1, {0.0625f, 2 * 0.25f + 0.5f + 0.125f}},
        {7, {0.0625f * 2, 2 * 0.125f}},  // an unknown mode as mode 0
        {3, {0.0f, 0.0f}},              // the zero map's answer
    };
    const SpZeroSphereUv stand_in;
    for (const Case& c : cases) {
        MeshBuffers b;
        sea_strip_animated(b, l.positions, l.uvs, {4, 6}, 0, {c.mode, 2.0f, 0.5f}, 0.25f, normals, {0, 0, 10},
                           {0.5f, 0.5f}, {}, l.colours, 0x80, stand_in);
        ASSERT_EQ(b.vertex_count(), 2u);
        EXPECT_EQ(b.uvs[0].x, c.uv[0]) << c.mode;
        EXPECT_EQ(b.uvs[0].y, c.uv[1]) << c.mode;
    }
    // Mode 2, the reflection: the eye straight above a vertex with an upward normal.
    const std::vector<StripWords3> origin = {sp_point(0, 0, 0)};
    MeshBuffers b;
    // The uv list is empty, so the map's centre (0.5, 0.5) has to come from the point, the normal
    // and the eye.
    sea_strip_animated(b, origin, {}, {0, 1}, 0, {2, 0, 0}, 0.0f, normals, {0, 0, 13}, {0, 0}, {}, {}, 0x80, stand_in);
    EXPECT_EQ(b.uvs[0].x, 0.5f);
    EXPECT_EQ(b.uvs[0].y, 0.5f);
}

TEST(SeaStripAnimated, TheSphereMapGetsThePointTheNormalOfKTheEyeTheWordAndF1) {
    const SpLists l;
    const std::vector<StripWords3> normals = {sp_point(1, 0, 0), sp_point(0, 1, 0), sp_point(0, 0, 1)};
    SpRecordingSphereUv sphere;
    MeshBuffers b;
    // j = 5, 6, 7 with k0 = 1: k = 1, 2, 3; the third k is past the normals.
    sea_strip_animated(b, l.positions, l.uvs, {5, 8}, 1, {3, 0.75f, 9.0f}, 1.0f, normals, {1, 2, 3}, {0.25f, 0.125f},
                       {}, l.colours, 0x80, sphere);
    ASSERT_EQ(sphere.calls.size(), 3u);
    // Points are taken by j but normals by k, which starts at k0: j = 5 goes with normal 1 and j =
    // 6 with normal 2. At k = 3 the list of three is used up, and a zero normal is expected
    // instead of a stop.
    const std::array<std::array<float, 3>, 3> want_normals = {{{0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
    for (size_t i = 0; i < 3; ++i) {
        const auto& c = sphere.calls[i];
        const float j = 5.0f + static_cast<float>(i);
        EXPECT_EQ(c.position, (std::array<float, 3>{j, 2 * j, 3 * j})) << i;
        EXPECT_EQ(c.normal, want_normals[i]) << i;
        EXPECT_EQ(c.eye, (std::array<float, 3>{1, 2, 3})) << i;
        // Only f1 reaches the map as its scale. The mode's 9.0 and the time 1.0 were chosen to
        // differ from it, so passing either by mistake would show.
        EXPECT_EQ(c.scale, 0.75f) << i;
        EXPECT_EQ(c.offset, (std::array<float, 2>{0.25f, 0.125f})) << i;
        EXPECT_EQ(b.uvs[i].x, static_cast<float>(i + 1)) << i;
    }
}

// The program's sphere map hands the mode's scale and the environment
// word's offsets to the game's mapping in their places: a vertex seen
// straight down onto an upward normal lies at the scaled map's centre.
TEST(SeaStripAnimated, TheProgramsSphereMapScalesAndOffsetsTheMap) {
    const std::vector<StripWords3> below = {sp_point(0, 0, 0)};
    const std::vector<StripWords3> up = {sp_point(0, 0, 1)};
    const SeaSphereMapUv sphere;
    MeshBuffers b;
    sea_strip_animated(b, below, {}, {0, 1}, 0, {3, 2.0f, 0.0f}, 0.0f, up, {0, 0, 10}, {0.25f, -1.0f}, {}, {}, 0x80,
                       sphere);
    // The unscaled centre is 0.5, so u = 0.5 x 2 + 0.25 = 1.25 and v = 0.5 x 2 - 1 = 0. The two
    // offsets differ, which exposes a swap.
    EXPECT_EQ(b.uvs[0].x, 1.25f);
    EXPECT_EQ(b.uvs[0].y, 0.0f);
    // The game's function takes the offsets before the scale, the interface the scale before the
    // offsets. This direct comparison also pins the order of point, normal and eye.
    EXPECT_EQ(sphere.uv({5, 0, 0}, {0, 1, 0}, {0, 0, 0}, 1.0f, {0, 0}),
              game::sphere_map_uv({5, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0}, 1.0f));
}

TEST(SeaStripAnimated, ColourModes) {
    const SpLists l;
    const SpZeroSphereUv sphere;
    const std::vector<uint32_t> short_colours = {0x11111111u, 0x22222222u, 0x33333333u};
    // The ramp rows keep red at 0x70 and give green 0x70 + 2n and blue 0x78 + 2n, and their n fits
    // 9k & 15. For k = 3 that is n = 11, so green is 0x70 + 22 = 0x86 and blue 0x78 + 22 = 0x8E.
    // The alpha argument replaces the top byte in every row, even the constant's own 0x80.
    struct Case {
        const char* what;
        StripColourMode mode;
        size_t k0;
        uint32_t colour;  // vertex 0 (k = k0) before the alpha byte 0x44
    };
    const Case cases[] = {
        {"constant", {0, 0x80123456u}, 0, 0x44123456u},
        {"ramp at k = 2: n = 2", {1, 0}, 2, 0x447C7470u},
        {"ramp at k = 16: n = 0", {1, 0}, 16, 0x44787070u},
        {"ramp at k = 3: n = 27 & 15 = 11", {1, 0}, 3, 0x448E8670u},
        {"vertex colour L[k]", {2, 0}, 1, 0x44222222u},
        {"past the vertex colours", {9, 0}, 3, 0x44808080u},
    };
    for (const Case& c : cases) {
        MeshBuffers b;
        // The range holds a single vertex, so k equals k0 and each row tests one k. Point and
        // colour indices are apart again: the point is always entry 7.
        sea_strip_animated(b, l.positions, l.uvs, {7, 8}, c.k0, {}, 0.0f, {}, {0, 0, 10}, {0, 0}, c.mode, short_colours,
                           0x44, sphere);
        sp_expect_vertex(b, 0, {7, 14, 21}, {0, 0}, c.colour, c.what);
    }
}

TEST(LiquidGridStrip, PlacesEachTemplateCellInItsBlock) {
    const SpLists l;
    const LiquidGridPlacement grid{{100.0f, -50.0f}, {2.0f, 0.5f}};
    MeshBuffers b;
    // Entries 27 and 28: cell bytes 27 (x 3, y 3) and 28 (x 4, y 3); block (2, 1).
    liquid_grid_strip(b, l.grid_template, grid, 2, 1, 7.5f, 3.0f, l.block_colours, 0x60, {27, 29});
    ASSERT_EQ(b.vertex_count(), 2u);
    // A cell byte holds x in its low three bits and y in the next three, and blocks lie 7 cells
    // apart, so neighbours share their edge vertices. In block (2, 1) cell (3, 3) is grid point (2
    // x 7 + 3, 1 x 7 + 3) = (17, 10), placed at x = 100 + 34 = 134 and y = -50 + 5 = -45. The
    // alpha 0x60 replaces the colour's 0xAA.
    sp_expect_vertex(b, 0, {100.0f + 2.0f * 17, -50.0f + 0.5f * 10, 7.5f}, {27.0f / 16 * 3, 3 * (27.0f / 8)},
                     0x6000001Bu, "entry 27");
    sp_expect_vertex(b, 1, {100.0f + 2.0f * 18, -50.0f + 0.5f * 10, 7.5f}, {28.0f / 16 * 3, 3 * (28.0f / 8)},
                     0x6000001Cu, "entry 28");
    // The placement of a grid record.
    formats::LiquidGrid g;
    // Four different numbers, so a swap of origin and cell size or of the two axes cannot pass.
    g.origin = {formats::Ps2Float::from_host(1.0f), formats::Ps2Float::from_host(2.0f)};
    g.cell_size = {formats::Ps2Float::from_host(3.0f), formats::Ps2Float::from_host(4.0f)};
    const LiquidGridPlacement p = liquid_grid_placement(g);
    EXPECT_EQ(p.origin, (std::array<float, 2>{1, 2}));
    EXPECT_EQ(p.cell_size, (std::array<float, 2>{3, 4}));
}

// Entries 122 and 123 are the last valid ones; the third vertex of the range asks for 124 and
// stops.
TEST(LiquidGridStrip, ATemplateIndexFrom124Stops) {
    const SpLists l;
    MeshBuffers b;
    EXPECT_DEATH(liquid_grid_strip(b, l.grid_template, {}, 0, 0, 0.0f, 1.0f, l.block_colours, 0x80, {122, 125}),
                 "index out of bounds: the len is 124 but the index is 124");
}

// C1 t + C0 (1 - t) per channel, truncated (t in [0, 1] keeps it in a byte).
uint32_t sp_model_mix(const std::vector<uint8_t>& bytes, float t) {
    uint32_t colour = 0;
    for (size_t k = 0; k < 4; ++k) {
        // The list holds both colours back to back, so channel k of the second one is at 4 + k. At
        // t = 0 the result is the first colour unchanged.
        const float c0 = float(bytes[k]), c1 = float(bytes[4 + k]);
        colour |= uint32_t(static_cast<uint8_t>(c1 * t + c0 * (1.0f - t))) << (8 * k);
    }
    return colour;
}

TEST(SeaRibbonStrip, StepsOfTwoTenthsWithBlendedColours) {
    const SpLists l;
    // The four points are edge A's start and end, then edge B's start and end. Step j lies at t =
    // j / 5, so steps 0 to 4 end at t = 0.8, short of both end points.
    const SeaRibbon r{{0, 0, 1}, {10, 20, 6}, {5, 0, 2}, {5, 40, -8}, l.ribbon_colours, {0, 5}};
    MeshBuffers b;
    sea_ribbon_strip(b, r, std::nullopt);
    ASSERT_EQ(b.vertex_count(), 10u);
    const float ts[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f};
    for (size_t j = 0; j < 5; ++j) {
        const float t = static_cast<float>(2 * j) / 10.0f;
        ASSERT_EQ(t, ts[j]);
        const uint32_t colour = sp_model_mix(l.ribbon_colours, t);
        const std::string what = "step " + std::to_string(j);
        // Comparison is exact, so these expressions must round as the ribbon's own do; an equal
        // formula with its terms regrouped could differ in the last bit.
        sp_expect_vertex(b, 2 * j, {10 * t, 20 * t, 5 * t + 1}, {0, 0}, colour, what + " edge A");
        sp_expect_vertex(b, 2 * j + 1, {5, 40 * t, -10 * t + 2}, {0, 0}, colour, what + " edge B");
    }
    // Step 1's red: 0x90 x 0.2 + 0x10 x 0.8 = 41.6, truncated.
    EXPECT_EQ(b.colours[2].x, 41.0f / 128.0f);
}

TEST(SeaRibbonStrip, TheTailJoinsTheStripAndEitherPartMayBeAbsent) {
    const SpLists l;
    // One step only, j = 2, so t = 0.4 and the ribbon part gives two vertices.
    const SeaRibbon r{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, l.ribbon_colours, {2, 3}};
    const std::vector<SeaVertex> tail = {l.vertices[5], l.vertices[6]};
    MeshBuffers both;
    sea_ribbon_strip(both, r, std::span<const SeaVertex>(tail));
    ASSERT_EQ(both.vertex_count(), 4u);
    sp_expect_vertex(both, 0, {0.4f, 0, 0}, {0, 0}, sp_model_mix(l.ribbon_colours, 0.4f), "step 2, edge A");
    sp_expect_vertex(both, 1, {0.4f, 1, 0}, {0, 0}, sp_model_mix(l.ribbon_colours, 0.4f), "step 2, edge B");
    sp_expect_vertex(both, 2, {5, 6, 7}, {1.25f, 2.5f}, 0x80000005u, "tail entry 0");
    // Two ribbon vertices and two tail vertices are too few for a triangle on their own. The
    // triangles 0,1,2 and 1,2,3 exist only because both parts form one strip.
    EXPECT_EQ(both.indices, (std::vector<uint32_t>{0, 1, 2, 1, 2, 3}));
    MeshBuffers tail_only;
    sea_ribbon_strip(tail_only, std::nullopt, std::span<const SeaVertex>(l.vertices).first(3));
    sp_expect_vertex(tail_only, 0, {0, 1, 2}, {0, 0}, 0x80000000u, "tail 0");
    EXPECT_EQ(tail_only.indices, (std::vector<uint32_t>{0, 1, 2}));
    MeshBuffers none;
    sea_ribbon_strip(none, std::nullopt, std::nullopt);
    EXPECT_EQ(none.vertex_count(), 0u);
}

// The blend reads four bytes for each of its two colours. With seven bytes the last one, the end
// colour's alpha at index 7, is out of range, and a single step is enough to reach it.
TEST(SeaRibbonStrip, AColourListShorterThanEightBytesStops) {
    const std::vector<uint8_t> seven(7, 0x80);
    const SeaRibbon r{{}, {}, {}, {}, seven, {0, 1}};
    MeshBuffers b;
    EXPECT_DEATH(sea_ribbon_strip(b, r, std::nullopt), "index out of bounds: the len is 7 but the index is 7");
}

TEST(ThrusterFlameStrip, TakesEntryJOfEachList) {
    const SpLists l;
    MeshBuffers b;
    thruster_flame_strip(b, l.flame_positions, l.flame_uvs, l.colours, {6, 9});
    ASSERT_EQ(b.vertex_count(), 3u);
    sp_expect_vertex(b, 0, {6, -6, 3}, {0.75f, -0.75f}, 0x01020306u, "entry 6");
    sp_expect_vertex(b, 2, {8, -8, 4}, {1, -1}, 0x01020308u, "entry 8");
    // Entry 6 is still inside this list and entry 7 is not. The other two lists have 40 entries,
    // so the length 7 in the message can only be that of the colours.
    const std::vector<uint32_t> short_colours(7, 0);
    EXPECT_DEATH(thruster_flame_strip(b, l.flame_positions, l.flame_uvs, short_colours, {6, 9}),
                 "index out of bounds: the len is 7 but the index is 7");
}

}  // namespace
}  // namespace qz::engine
