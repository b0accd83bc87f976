// Fog zones and glow circles: the first circle decides, the box's faces give
// the two fog settings and tints, rims are outside, the glow fades to its
// rim and saturates, and broken cell tables find nothing.
#include "qz-game/src/fog_zones/fog_zones.hpp"

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

Ps2Vec V(float x, float y, float z = 0) { return {f(x), f(y), f(z), f(0)}; }

template <class R>
void put(R& r, size_t at, uint32_t v) {
    std::memcpy(&r.bytes[at], &v, 4);
}
template <class R>
void put_f(R& r, size_t at, float v) {
    put(r, at, f(v).bits);
}

formats::Record16 circle(float x, float y, float r2) {
    formats::Record16 c{};
    put_f(c, 0, x);
    put_f(c, 4, y);
    put_f(c, 12, r2);
    return c;
}

// A box centred at (cx, 0, 0) spanning 2·hx along x and 8 along y and z,
// tinting A at -x and B at +x, fog F at -x and G at +x.
formats::Record128 zone(float cx, float hx, uint32_t flags = 3, float cy = 0) {
    formats::Record128 z{};
    put_f(z, 0 * 4, 1.0f / hx);   // M[0][0]
    put_f(z, 5 * 4, 0.25f);       // M[1][1]
    put_f(z, 10 * 4, 0.25f);      // M[2][2]
    put_f(z, 12 * 4, -cx / hx);   // M[3][0]
    put_f(z, 13 * 4, -cy / 4);    // M[3][1]
    put(z, 64, 0x80402010);       // A
    put(z, 68, 0x10204080);       // B
    put(z, 72, 0x1234);           // C: the low byte
    put(z, 76, 0x56);             // D
    put(z, 80, flags);
    put(z, 84, 0x00c86432);       // P: 50, 100, 200
    put(z, 88, 0x000a14ff);       // Q: 255, 20, 10
    const float fog_f[4] = {0.5f, 0.5f, 0.25f, 0.75f}, fog_g[4] = {1, 0, 0.5f, 0.25f};
    for (size_t i = 0; i < 4; ++i) put_f(z, 92 + 4 * i, fog_f[i]), put_f(z, 108 + 4 * i, fog_g[i]);
    return z;
}

TEST(FogZones, TheFirstContainingCircleDecides) {
    FogZoneSet set;
    set.circles = {circle(10, 0, 100), circle(30, 0, 900)};
    set.records = {zone(10, 4), zone(30, 20)};
    struct Case {
        Ps2Vec p;
        std::optional<FogZoneHit> want;
    };
    const Case cases[] = {
        {V(10, 0), FogZoneHit{0, f(0.5f)}},
        {V(6, 0), FogZoneHit{0, f(0)}},      // the -x face
        {V(14, 0), FogZoneHit{0, f(1)}},     // the +x face
        // Inside both circles, outside the first box: none, though the
        // second box holds it.
        {V(15, 0), std::nullopt},
        {V(40, 0), FogZoneHit{1, f(0.75f)}},  // only in the second circle
        // On the first circle's rim (d2 = r2 is outside): the second circle
        // decides, its box spanning 10..50.
        {V(20, 0), FogZoneHit{1, f(0.25f)}},
        {V(10, 0, 5), std::nullopt},  // above the box
        {V(10, 0, 2), FogZoneHit{0, f(0.5f)}},  // inside, off the floor: z goes through the third row
        {V(100, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fog_zone_find(set, c.p), c.want) << c.p.x.to_host() << ", " << c.p.z.to_host();
    }
    // A circle without its record finds nothing, and no later circle is tried.
    FogZoneSet short_set;
    short_set.circles = {circle(10, 0, 100), circle(10, 0, 100)};
    short_set.records = {};
    EXPECT_EQ(fog_zone_find(short_set, V(10, 0)), std::nullopt);
}

TEST(FogZones, FogAtTheTwoFaces) {
    const formats::Record128 z = zone(10, 4);
    FogParams at0, at1, half;
    fog_zone_params(at0, z, f(0));
    fog_zone_params(at1, z, f(1));
    fog_zone_params(half, z, f(0.5f));
    EXPECT_EQ(at0.values, (std::array<float, 4>{512, 256, 127.5f, 63.75f}));
    EXPECT_EQ(at0.colour, (std::array<uint8_t, 3>{49, 99, 199}));  // P · 255 >> 8
    EXPECT_EQ(at1.values, (std::array<float, 4>{1024, 512, 255, 191.25f}));
    EXPECT_EQ(at1.colour, (std::array<uint8_t, 3>{254, 19, 9}));  // Q · 255 >> 8
    EXPECT_EQ(half.values, (std::array<float, 4>{768, 384, 191.25f, 127.5f}));
    // k = 127: (127 Q + 128 P) >> 8.
    EXPECT_EQ(half.colour, (std::array<uint8_t, 3>{(127 * 255 + 128 * 50) >> 8, (127 * 20 + 128 * 100) >> 8,
                                                   (127 * 10 + 128 * 200) >> 8}));
    // The exponent raise by 10 saturates from the field 246 up.
    formats::Record128 big = z;
    put(big, 92, 0x7b000000);  // F0 with the exponent 246
    FogParams sat;
    fog_zone_params(sat, big, f(0));
    EXPECT_EQ(sat.values[0], std::bit_cast<float>(0x7f7fffffu));  // the exponent 255 handed over as the largest
    // A zero exponent stays a zero; the smallest exponent rises by 10.
    struct Case {
        uint32_t f0, value0;
    };
    for (const Case c : {Case{0x00000000, 0x00000000}, Case{0x00800000, 0x05800000}}) {
        formats::Record128 small = z;
        put(small, 92, c.f0);
        FogParams at;
        fog_zone_params(at, small, f(0));
        EXPECT_EQ(std::bit_cast<uint32_t>(at.values[0]), c.value0) << std::hex << c.f0;
    }
}

TEST(FogZones, LookupFillsTheFogOnlyForAFogZone) {
    FogZoneSet set;
    set.circles = {circle(10, 0, 100)};
    set.records = {zone(10, 4, 1)};  // tints, no fog
    FogParams p{{9, 9, 9, 9}, {9, 9, 9}};
    EXPECT_EQ(fog_zone_lookup(p, set, V(10, 0)), (FogZoneHit{0, f(0.5f)}));
    EXPECT_EQ(p, (FogParams{{9, 9, 9, 9}, {9, 9, 9}}));
    set.records = {zone(10, 4, 2)};
    fog_zone_lookup(p, set, V(6, 0));
    EXPECT_EQ(p.values[0], 512.0f);
}

TEST(FogZones, Tints) {
    const formats::Record128 z = zone(10, 4);
    EXPECT_EQ(fog_zone_tint(z, f(0)), (FogTint{0x7f3f1f0f, 0x5634}));
    EXPECT_EQ(fog_zone_tint(z, f(1)), (FogTint{0x0f1f3f7f, 0xff5634}));
    EXPECT_EQ(fog_zone_tint(zone(10, 4, 2), f(0)), std::nullopt);
}

// One cell list at offset 16 bytes: two circles; cell 0 (x, y in 0..16) and
// cell 65 (16..32) use it.
GlowGrid glow() {
    GlowGrid g;
    formats::PointLight a, b;
    a.words = {f(8).bits, f(8).bits, 0, f(16).bits, 0x40808080};
    b.words = {f(20).bits, f(20).bits, 0, f(64).bits, 0xffffffff};
    g.lights = {a, b};
    g.grid.assign(70, 0);
    g.grid[0] = 4 * 66;
    g.grid[65] = 4 * 66;
    g.grid[66] = 2;
    g.grid[67] = 0;
    g.grid[68] = 1;
    return g;
}

TEST(GlowGrid, Lookups) {
    const GlowGrid g = glow();
    struct Case {
        Ps2Vec p;
        std::optional<GlowHit> want;
    };
    const Case cases[] = {
        {V(8, 8), GlowHit{0, 0}},
        {V(10, 8), GlowHit{0, 4}},
        {V(12, 8), std::nullopt},              // on the rim
        {V(20, 24), GlowHit{1, 16}},           // cell 65
        {V(20, 8), std::nullopt},              // cell 1: no list
        {V(8, -8), std::nullopt},              // negative y
        {V(-8, 8), std::nullopt},              // negative x wraps to a huge column
        {V(8, 1073741824.0f), std::nullopt},   // 2^30
        {V(8, 1e30f), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glow_grid_lookup(g, c.p), c.want) << c.p.x.to_host() << ", " << c.p.y.to_host();
    }
}

TEST(GlowGrid, BrokenTablesFindNothing) {
    struct Case {
        const char* what;
        size_t word;
        uint32_t value;
    };
    const Case cases[] = {
        {"a cell word not a multiple of 4", 0, 4 * 66 + 2},
        {"a cell word past the table", 0, 4 * 70},
        {"an index past the circles", 67, 2},
        {"a list past the table's end", 66, 5},
    };
    for (const Case& c : cases) {
        GlowGrid g = glow();
        g.grid[c.word] = c.value;
        EXPECT_EQ(glow_grid_lookup(g, V(8, 8)), std::nullopt) << c.what;
    }
    GlowGrid tiny;
    EXPECT_EQ(glow_grid_lookup(tiny, V(8, 8)), std::nullopt);
    // A cell word of 0 is no list, even when the table's first words would
    // read as one (a count of 4, then light 0 whose circle holds the point).
    GlowGrid zero;
    formats::PointLight a;
    a.words = {f(20).bits, f(8).bits, 0, f(16).bits, 0x40808080};
    zero.lights = {a};
    zero.grid = {4, 0, 0, 0, 0};
    EXPECT_EQ(glow_grid_lookup(zero, V(20, 8)), std::nullopt);
}

TEST(FogTintSample, TintThenGlow) {
    const GlowGrid g = glow();
    FogZoneSet set;
    set.circles = {circle(8, 8, 400)};
    set.records = {zone(8, 4, 3, 8)};
    struct Case {
        const char* what;
        const FogZoneSet* set;
        Ps2Vec p;
        uint32_t base_in, base_out, param_out, out;
    };
    const Case cases[] = {
        // At the glow's centre: o = 255, the colour added at 255/256.
        {"full glow", nullptr, V(8, 8), 0x01020304, 0x01020304, 7, 0x40818283},
        {"glow saturates", nullptr, V(8, 8), 0xf0f0f0f0, 0xf0f0f0f0, 7, 0xffffffff},
        // d2 = 4 of 16: m = 63, o = 192.
        {"fading", nullptr, V(10, 8), 0, 0, 7, 0x30606060},
        {"on the rim: nothing", nullptr, V(12, 8), 0x11, 0x11, 7, 0x11},
        // In the tinting zone at t = 0.5 (k = 127), then the glow on top.
        {"tinted", &set, V(8, 8), 0x99, 0x472f2f47, 0x7f5634, 0x86aeaec6},
    };
    for (const Case& c : cases) {
        uint32_t base = c.base_in, param = 7, out = 0;
        fog_tint_sample(c.set, g, c.p, base, param, out);
        EXPECT_EQ(base, c.base_out) << c.what;
        EXPECT_EQ(param, c.param_out) << c.what;
        EXPECT_EQ(out, c.out) << std::hex << c.what << " " << out;
    }
}

}  // namespace
}  // namespace qz::game
