// HUD primitives to mesh data (beside a plainly written model, for P 0 and
// 85 and random primitives), the placeholder mesh, the rebuild check and the
// atlas packer (beside a plain shelf packer).
#include "qz-engine/src/hud_render/hud_prims.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

namespace qz::engine {
namespace {

// Corners and UVs run top-left, top-right, bottom-left, bottom-right; the index pattern and the
// tests' vertex numbers depend on that order. The scissor keeps its default, which the edge cases
// expect to run from 0 to 511 across.
HudPrim hud_quad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint64_t kind = 0, uint64_t index = 0) {
    HudPrim p;
    p.kind = kind;
    p.index = index;
    p.corners = {{{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}};
    p.uvs = {{{0, 0}, {16, 0}, {0, 16}, {16, 16}}};
    p.colour = 0x80808080;
    return p;
}

// ---- the plain model of one primitive's four vertices ----------------------

struct PlainVertex {
    float x, y, u, v;
    uint32_t rgba;
    // tex holds the packed position, the packed size, the flags and a zero; scissor holds left,
    // right and the two vertical bounds. All four vertices of a primitive repeat both.
    std::array<uint32_t, 4> tex, scissor;
};

// Takes the primitive's place m in the list as well as the primitive, because overrides and the
// additive list refer to primitives by that number.
std::vector<PlainVertex> plain_hud_vertices(const HudPrim& p, size_t m, const std::vector<HudOverride>& overrides,
                                            const std::vector<uint64_t>& additive, const std::vector<HudRect>& a,
                                            const std::vector<HudSlotRect>& b, const HudTableC& c, int32_t pad) {
    // Texture.
    bool textured = false;
    HudRect r;
    // An entry counts as textured only if its index is in range and, for tables B and C, it is
    // marked present. The range test comes first so that no entry past the end is read. Other
    // kinds, and failed lookups, draw flat.
    if (p.kind == 1 && p.index < a.size()) textured = true, r = a[p.index];
    if (p.kind == 2 && p.index < b.size() && b[p.index].present) textured = true, r = b[p.index].rect;
    if (p.kind == 3 && p.index < 4 && c[p.index].present) textured = true, r = c[p.index].rect;
    // A flat primitive keeps position 0 and a packed size of 1 by 1.
    std::array<uint32_t, 4> tex{0, 0x00010001, 0, 0};
    if (textured) {
        tex[0] = uint32_t(r.x) + uint32_t(r.y) * 65536u;
        tex[1] = uint32_t(r.w) + uint32_t(r.h) * 65536u;
        // Bit 1 is textured, 2 is flag_a, 4 is flag_b. A nonzero flag sets its bit once whatever
        // its value, so flag_a 2 also adds 2. Flat primitives ignore both flags.
        tex[2] = 1 + (p.flag_a ? 2 : 0) + (p.flag_b ? 4 : 0);
    }
    // This stands outside the textured branch, so a flat primitive can be additive too. Searching
    // for m adds the 8 once even if the list repeats it.
    if (std::find(additive.begin(), additive.end(), m) != additive.end()) tex[2] += 8;
    // Full width and scissor.
    int32_t lo = 1 << 30, hi = -(1 << 30);
    for (const auto& k : p.corners) lo = std::min(lo, k[0]), hi = std::max(hi, k[0]);
    // Spanning is judged from the primitive's own corners, even when an override later replaces
    // them.
    const bool spans = pad > 0 && lo <= 0 && hi >= 512;
    // 64 bits leave room to add the pad twice to a large right edge without overflow.
    int64_t left = p.scissor[0], right = p.scissor[1];
    if (pad > 0) {
        // A scissor starting at the left edge is widened to the padded target, unless keep_scissor
        // is set on a quad that does not span. With pad 85, 0 to 511 becomes -85 to 596 and, after
        // the shift below, 0 to 681. A right edge of 510 or less is only shifted: 300 becomes 385.
        if (left <= 0 && (spans || !p.keep_scissor)) {
            if (right > 510) right = 511 + pad;
            left = -pad;
        }
        left += pad;
        right += pad;
    }
    const int64_t lanes[4] = {left, right, p.scissor[2], p.scissor[3]};
    std::array<uint32_t, 4> scissor{};
    // Large lanes are capped at 65535, but negative ones wrap instead of becoming zero: -1 turns
    // into 0xFFFFFFFF.
    for (size_t k = 0; k < 4; ++k) scissor[k] = lanes[k] > 65535 ? 65535u : uint32_t(int32_t(lanes[k]));
    // Corners.
    const HudOverride* over = nullptr;
    // If several overrides name the same primitive, the first one wins.
    for (const HudOverride& o : overrides)
        if (o.prim == m) {
            over = &o;
            break;
        }
    std::vector<PlainVertex> out;
    for (size_t k = 0; k < 4; ++k) {
        float x, y;
        if (over) {
            // Override corners are in sixteenths of a pixel: 8200 is 512.5. They become pixels
            // before the edge tests, which compare with 0 and 512.
            x = float(over->corners[k][0]) / 16.0f;
            y = float(over->corners[k][1]) / 16.0f;
            if (spans && x <= 0) x = x - float(pad);
            if (spans && x >= 512) x = x + float(pad);
        } else {
            x = float(p.corners[k][0]);
            y = float(p.corners[k][1]);
            if (spans && p.corners[k][0] <= 0) x = x - float(pad);
            if (spans && p.corners[k][0] >= 512) x = x + float(pad);
        }
        // Squeezes the padded width back into 512 units: at pad 85, x 100 becomes 185 * 512 / 682,
        // about 138.9. A spanning quad's edges, moved to -85 and 597, land on 0 and 512. y is not
        // scaled. The mesh is compared for exact equality, so the order of the float operations
        // matters here, not just the formula.
        if (pad > 0) x = (x + float(pad)) * 512.0f / (512.0f + 2.0f * float(pad));
        float u = float(p.uvs[k][0]), v = float(p.uvs[k][1]);
        if (p.fine_uv) u = u / 16.0f, v = v / 16.0f;
        out.push_back({x, y, u, v, p.colour, tex, scissor});
    }
    return out;
}

// The position and index counts are asserted before those arrays are indexed. A failed ASSERT
// returns from this helper alone, so the calling test goes on to its next round; the text in what
// tells the rounds apart.
void expect_mesh_matches_plain(const std::vector<HudPrim>& prims, const std::vector<HudOverride>& overrides,
                               const std::vector<uint64_t>& additive, const std::vector<HudRect>& a,
                               const std::vector<HudSlotRect>& b, const HudTableC& c, int32_t pad,
                               const std::string& what) {
    const HudMeshData mesh = build_hud_mesh(prims, overrides, additive, a, b, c, pad);
    ASSERT_EQ(mesh.positions.size(), 4 * prims.size()) << what;
    ASSERT_EQ(mesh.indices.size(), 6 * prims.size()) << what;
    for (size_t m = 0; m < prims.size(); ++m) {
        const auto want = plain_hud_vertices(prims[m], m, overrides, additive, a, b, c, pad);
        for (size_t k = 0; k < 4; ++k) {
            const size_t v = 4 * m + k;
            const PlainVertex& w = want[k];
            ASSERT_EQ(mesh.positions[v], (std::array<float, 3>{w.x, w.y, 0.0f})) << what << " prim " << m << " v " << k;
            ASSERT_EQ(mesh.uvs[v], (std::array<float, 2>{w.u, w.v})) << what << " prim " << m;
            ASSERT_EQ(mesh.rgba[v], w.rgba) << what << " prim " << m;
            ASSERT_EQ(mesh.tex[v], w.tex) << what << " prim " << m;
            ASSERT_EQ(mesh.scissor[v], w.scissor) << what << " prim " << m;
        }
        const uint32_t base = uint32_t(4 * m);
        const std::vector<uint32_t> idx(mesh.indices.begin() + std::ptrdiff_t(6 * m),
                                        mesh.indices.begin() + std::ptrdiff_t(6 * m + 6));
        // Two triangles share the diagonal from corner 1 to corner 2. Primitive 1 has base 4 and
        // gives 4, 5, 6 and 5, 7, 6.
        ASSERT_EQ(idx, (std::vector<uint32_t>{base, base + 1, base + 2, base + 1, base + 3, base + 2})) << what;
    }
}

// The seed is fixed, so a failing round comes back on a rerun with the same standard library.
TEST(HudMesh, RandomPrimitivesMatchThePlainModel) {
    std::mt19937 rng(65);
    const auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    // The tables are small and partly absent on purpose: indices are drawn from 0 to 4, so lookups
    // hit present entries, absent ones and places past the end.
    const std::vector<HudRect> a = {{0, 0, 16, 16}, {16, 0, 32, 8}, {100, 200, 64, 64}};
    const std::vector<HudSlotRect> b = {{1, {0, 300, 128, 128}}, {0, {5, 5, 5, 5}}, {1, {128, 300, 256, 64}}};
    const HudTableC c = {{{1, {1, 2, 3, 4}}, {0, {}}, {1, {900, 1000, 24, 16}}, {0, {}}}};
    for (const int32_t pad : {0, 85, 1, 300}) {
        for (int round = 0; round < 40; ++round) {
            std::vector<HudPrim> prims;
            std::vector<HudOverride> overrides;
            std::vector<uint64_t> additive;
            const size_t n = size_t(pick(1, 30));
            for (size_t m = 0; m < n; ++m) {
                HudPrim p;
                // Kinds 0 and 4 name no table and so exercise the flat path.
                p.kind = uint64_t(pick(0, 4));
                p.index = uint64_t(pick(0, 4));
                // The x range passes both 0 and 512, so some quads span the width and others do
                // not.
                for (auto& k : p.corners) k = {pick(-20, 540), pick(-10, 430)};
                for (auto& k : p.uvs) k = {pick(-40, 4000), pick(-40, 4000)};
                // The ranges straddle the rule's limits: left around 0, right around 510, and the
                // last lane beyond 65535.
                p.scissor = {pick(-2, 30), pick(400, 600), pick(0, 10), pick(300, 70000)};
                p.colour = uint32_t(rng());
                p.flag_a = uint8_t(pick(0, 2));
                p.flag_b = uint8_t(pick(0, 1));
                p.keep_scissor = uint8_t(pick(0, 1));
                p.fine_uv = uint8_t(pick(0, 1));
                prims.push_back(p);
                if (pick(0, 3) == 0) {
                    HudOverride o{m, {}};
                    // In pixels this x range is -20 to 531.25, so overridden corners also fall on
                    // both sides of the edge tests.
                    for (auto& k : o.corners) k = {pick(-320, 8500), pick(-16, 6700)};
                    overrides.push_back(o);
                }
                if (pick(0, 4) == 0) additive.push_back(m);
            }
            expect_mesh_matches_plain(prims, overrides, additive, a, b, c, pad,
                                      "pad " + std::to_string(pad) + " round " + std::to_string(round));
        }
    }
}

TEST(HudMesh, EdgeCases) {
    const HudTableC no_c{};
    // Empty: the placeholder, which draws nothing.
    const HudMeshData empty = build_hud_mesh({}, {}, {}, {}, {}, no_c, 85);
    EXPECT_EQ(empty, empty_hud_mesh());
    // The placeholder has one real triangle instead of empty arrays. Its corners all lie at the
    // origin, so it has no area, and the pad of 85 leaves it unchanged.
    ASSERT_EQ(empty.positions.size(), 3u);
    EXPECT_EQ(empty.indices, (std::vector<uint32_t>{0, 1, 2}));
    // Left 1 and right 0 describe an empty range, as do the two vertical lanes.
    for (const auto& s : empty.scissor) EXPECT_EQ(s, (std::array<uint32_t, 4>{1, 0, 1, 0}));
    EXPECT_EQ(empty.positions, (std::vector<std::array<float, 3>>(3, {0.0f, 0.0f, 0.0f})));
    EXPECT_EQ(empty.uvs, (std::vector<std::array<float, 2>>(3, {0.0f, 0.0f})));
    EXPECT_EQ(empty.rgba, (std::vector<uint32_t>(3, 0)));
    EXPECT_EQ(empty.tex, (std::vector<std::array<uint32_t, 4>>(3, {0, 0, 0, 0})));

    struct Case {
        const char* what;
        HudPrim prim;
        int32_t pad;
        std::array<float, 2> xs;  // x of the top-left and the top-right corner
        // Left and right scissor lanes as they appear in the mesh, after any widening and the
        // shift by the pad.
        std::array<uint32_t, 2> scissor_lr;
    };
    HudPrim kept = hud_quad(0, 10, 100, 20);
    kept.keep_scissor = 1;
    HudPrim narrow_scissor = hud_quad(100, 10, 200, 20);
    narrow_scissor.scissor = {0, 300, 0, 415};
    // Most expected x values are (x + 85) * 512 / 682. The kept quad reaches x 0 but not 512, so
    // it does not span: its scissor is shifted to 85 and 596 without widening. The narrow scissor
    // starts at 0 and is widened on the left, while its right edge of 300 just moves to 385.
    const Case cases[] = {
        // 682 = 512 + 2 x 85: the full quad stretches over the padded target.
        {"full width at P 85", hud_quad(0, 0, 512, 416), 85, {0.0f, 512.0f}, {0, 511 + 170}},
        {"4:3 centre at P 85", hud_quad(100, 0, 200, 10), 85, {185.0f * 512.0f / 682.0f, 285.0f * 512.0f / 682.0f},
         {0, 511 + 170}},
        {"keep-scissor at the left edge", kept, 85, {85.0f * 512.0f / 682.0f, 185.0f * 512.0f / 682.0f}, {85, 596}},
        {"a left scissor not at the screen edge", narrow_scissor, 85,
         {185.0f * 512.0f / 682.0f, 285.0f * 512.0f / 682.0f}, {0, 385}},
        {"P 0 keeps everything", hud_quad(0, 0, 512, 416), 0, {0.0f, 512.0f}, {0, 511}},
        // Only x decides whether a quad spans the width: rows past 511 do not.
        {"from the left edge, below row 511", hud_quad(0, 600, 300, 620), 85,
         {85.0f * 512.0f / 682.0f, 385.0f * 512.0f / 682.0f}, {0, 511 + 170}},
    };
    for (const Case& c : cases) {
        const HudMeshData m = build_hud_mesh({c.prim}, {}, {}, {}, {}, no_c, c.pad);
        // Vertices 0 and 1 are the top-left and top-right corners; the scissor is the same on all
        // four, so one vertex is enough.
        EXPECT_FLOAT_EQ(m.positions[0][0], c.xs[0]) << c.what;
        EXPECT_FLOAT_EQ(m.positions[1][0], c.xs[1]) << c.what;
        EXPECT_EQ(m.scissor[0][0], c.scissor_lr[0]) << c.what;
        EXPECT_EQ(m.scissor[0][1], c.scissor_lr[1]) << c.what;
    }
    // An index past table A draws flat; an absent table-B entry too.
    const std::vector<HudRect> a = {{4, 8, 16, 32}};
    const std::vector<HudSlotRect> b = {{0, {1, 1, 1, 1}}};
    HudPrim flagged = hud_quad(0, 0, 10, 10, 1, 0);
    flagged.flag_a = 1;
    flagged.flag_b = 1;
    // Each primitive owns four vertices, so the three are read at tex 0, 4 and 8. The additive
    // list names primitive 0, which shows that a flat primitive still gets that bit.
    const HudMeshData m = build_hud_mesh({hud_quad(0, 0, 10, 10, 1, 1), hud_quad(0, 0, 10, 10, 2, 0), flagged},
                                         {}, {0}, a, b, no_c, 0);
    EXPECT_EQ(m.tex[0], (std::array<uint32_t, 4>{0, 0x00010001, kHudTexAdditive, 0}));
    EXPECT_EQ(m.tex[4], (std::array<uint32_t, 4>{0, 0x00010001, 0, 0}));
    // 7 is textured, flag_a and flag_b together: 1 + 2 + 4.
    EXPECT_EQ(m.tex[8], (std::array<uint32_t, 4>{4 | (8 << 16), 16 | (32 << 16), 7, 0}));
    // A negative lane and one above 65535.
    HudPrim odd = hud_quad(0, 0, 10, 10);
    odd.scissor = {5, 10, -1, 70000};
    const HudMeshData s = build_hud_mesh({odd}, {}, {}, {}, {}, no_c, 0);
    EXPECT_EQ(s.scissor[0], (std::array<uint32_t, 4>{5, 10, 0xFFFFFFFFu, 65535}));
}

TEST(HudMesh, OverridesAndFineUvs) {
    // These corners run from 0 to 512, so primitive 1 spans and its override corners are open to
    // the edge moves.
    HudPrim p = hud_quad(0, 0, 512, 10);
    p.fine_uv = 1;
    p.uvs = {{{8, 16}, {24, 16}, {8, 40}, {24, 40}}};
    // 1/16 pixel corners; prim 1 has an override, prim 0 none.
    const HudOverride o{1, {{{-16, 8}, {8200, 8}, {-16, 24}, {8200, 24}}}};
    const HudMeshData m = build_hud_mesh({hud_quad(10, 10, 20, 20), p}, {o}, {}, {}, {}, {}, 85);
    EXPECT_FLOAT_EQ(m.positions[0][0], 95.0f * 512.0f / 682.0f) << "prim 0 takes its own corners";
    // -16 sixteenths is -1. The move takes off 85 and the shift adds it back, leaving -1 to be
    // scaled.
    EXPECT_FLOAT_EQ(m.positions[4][0], (-1.0f - 85.0f + 85.0f) * 512.0f / 682.0f) << "x <= 0 moves left";
    EXPECT_FLOAT_EQ(m.positions[5][0], (512.5f + 170.0f) * 512.0f / 682.0f) << "x >= 512 moves right";
    // 8 sixteenths is 0.5; y gets neither pad nor scale.
    EXPECT_FLOAT_EQ(m.positions[4][1], 0.5f);
    // Fine UVs are divided by 16 as well: 8 and 16 become 0.5 and 1, and at vertex 7 24 and 40
    // become 1.5 and 2.5.
    EXPECT_EQ(m.uvs[4], (std::array<float, 2>{0.5f, 1.0f}));
    EXPECT_EQ(m.uvs[7], (std::array<float, 2>{1.5f, 2.5f}));

    // The moves' edges: override x exactly 0 and 512 move, 1/16 inside does not;
    // pixel x 1 and 511 stay, 0 and 512 move.
    const HudOverride edges{0, {{{0, 0}, {8192, 0}, {1, 16}, {8191, 16}}}};
    const HudMeshData e = build_hud_mesh({hud_quad(0, 0, 512, 10)}, {edges}, {}, {}, {}, {}, 85);
    EXPECT_FLOAT_EQ(e.positions[0][0], 0.0f);
    EXPECT_FLOAT_EQ(e.positions[1][0], 512.0f);
    EXPECT_FLOAT_EQ(e.positions[2][0], (0.0625f + 85.0f) * 512.0f / 682.0f);
    EXPECT_FLOAT_EQ(e.positions[3][0], (8191.0f / 16.0f + 85.0f) * 512.0f / 682.0f);
    // Whether the quad spans is decided once from its outermost corners, but each corner moves on
    // its own: the top pair goes to the edges while the bottom pair, at 1 and 511, stays in place.
    HudPrim inner = hud_quad(0, 0, 512, 10);
    inner.corners[2][0] = 1;
    inner.corners[3][0] = 511;
    const HudMeshData i = build_hud_mesh({inner}, {}, {}, {}, {}, {}, 85);
    EXPECT_FLOAT_EQ(i.positions[0][0], 0.0f);
    EXPECT_FLOAT_EQ(i.positions[1][0], 512.0f);
    EXPECT_FLOAT_EQ(i.positions[2][0], 86.0f * 512.0f / 682.0f);
    EXPECT_FLOAT_EQ(i.positions[3][0], 596.0f * 512.0f / 682.0f);
    // Spanning needs a corner below 1 and one above 511.
    const HudMeshData no_span = build_hud_mesh({hud_quad(1, 0, 512, 10), hud_quad(0, 0, 511, 10)}, {}, {}, {}, {}, {}, 85);
    EXPECT_FLOAT_EQ(no_span.positions[1][0], 597.0f * 512.0f / 682.0f) << "from x 1: 512 does not move";
    EXPECT_FLOAT_EQ(no_span.positions[4][0], 85.0f * 512.0f / 682.0f) << "to x 511: 0 does not move";
}

// The check also stores what it was given, so an identical second call answers false. Each pair of
// calls below tests both halves of that.
TEST(HudMeshInputs, ChangedOnlyWhenAnInputDiffers) {
    HudMeshCache cache;
    const std::vector<HudPrim> prims = {hud_quad(0, 0, 10, 10)};
    HudTableC c{};
    // A fresh cache must report a change even for empty inputs, so comparing with empty stored
    // lists is not enough.
    EXPECT_TRUE(hud_mesh_inputs_changed(cache, {}, {}, {}, c, 0)) << "first time";
    EXPECT_FALSE(hud_mesh_inputs_changed(cache, {}, {}, {}, c, 0));
    EXPECT_TRUE(hud_mesh_inputs_changed(cache, prims, {}, {}, c, 0));
    EXPECT_FALSE(hud_mesh_inputs_changed(cache, prims, {}, {}, c, 0));
    std::vector<HudPrim> recoloured = prims;
    // Flips a single bit, the smallest difference a colour can have.
    recoloured[0].colour ^= 1;
    struct Step {
        const char* what;
        std::vector<HudPrim> prims;
        std::vector<HudOverride> overrides;
        std::vector<uint64_t> additive;
        HudTableC c;
        int32_t pad;
    };
    HudTableC c2{};
    c2[3].present = 1;
    // The steps build on each other: each row differs from the one before in a single input, so
    // the named input alone must trigger the change. Reordering the rows would break that.
    const Step steps[] = {
        {"a colour", recoloured, {}, {}, c, 0},
        {"an override", recoloured, {{0, {}}}, {}, c, 0},
        {"the additive list", recoloured, {{0, {}}}, {0}, c, 0},
        {"table C", recoloured, {{0, {}}}, {0}, c2, 0},
        {"the pad", recoloured, {{0, {}}}, {0}, c2, 85},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(hud_mesh_inputs_changed(cache, s.prims, s.overrides, s.additive, s.c, s.pad)) << s.what;
        EXPECT_FALSE(hud_mesh_inputs_changed(cache, s.prims, s.overrides, s.additive, s.c, s.pad)) << s.what;
    }
}

// ---- the atlas -------------------------------------------------------------

struct PlainPlacement {
    int32_t x = 0, y = 0, w = 0, h = 0;
    // Stays false, with a zero rectangle, for an image wider than the atlas.
    bool packed = false;
};

// Tallest first, then widest, then lowest index, chosen one at a time; shelves
// of 1024 pixels.
std::vector<PlainPlacement> plain_shelves(const std::vector<HudAtlasImage>& images, uint32_t& height) {
    std::vector<PlainPlacement> out(images.size());
    std::vector<bool> done(images.size(), false);
    // x is the next free column, y the top of the current shelf and row the tallest image on it so
    // far.
    int64_t x = 0, y = 0, row = 0;
    for (size_t taken = 0; taken < images.size(); ++taken) {
        size_t best = images.size();
        // best equal to the image count means none chosen yet, and is tested first because
        // images[best] would be out of range. The negated index makes the lower index win when
        // height and width tie.
        for (size_t i = 0; i < images.size(); ++i) {
            if (done[i]) continue;
            if (best == images.size() ||
                std::make_tuple(images[i].h, images[i].w, -int64_t(i)) >
                    std::make_tuple(images[best].h, images[best].w, -int64_t(best)))
                best = i;
        }
        // Marked before the width test; otherwise a too wide image would be picked again on each
        // turn and keep the rest from being placed.
        done[best] = true;
        const HudAtlasImage& im = images[best];
        if (im.w > 1024) continue;
        // An image ending exactly at 1024 stays on the shelf. y has to move down by the old row
        // height before row is cleared.
        if (x + int64_t(im.w) > 1024) y += row, x = 0, row = 0;
        out[best] = {int32_t(x), int32_t(y), int32_t(im.w), int32_t(im.h), true};
        x += im.w;
        row = std::max<int64_t>(row, im.h);
    }
    // At least one row, even when nothing was packed.
    height = uint32_t(std::max<int64_t>(1, y + row));
    return out;
}

TEST(HudAtlasPack, MatchesAPlainShelfPackerWithoutOverlap) {
    std::mt19937 rng(1103);
    for (int round = 0; round < 30; ++round) {
        const size_t n = size_t(std::uniform_int_distribution<int>(0, 60)(rng));
        std::vector<std::vector<uint8_t>> pixels(n);
        std::vector<HudAtlasImage> images;
        for (size_t i = 0; i < n; ++i) {
            // Few distinct sizes, so ties in height and width are common and the index order gets
            // tested.
            uint32_t w = uint32_t(std::uniform_int_distribution<int>(0, 5)(rng) * 40 + 1);
            uint32_t h = uint32_t(std::uniform_int_distribution<int>(1, 4)(rng) * 8);
            // 1025 is one pixel too wide and 1024 just fits. The second draw may replace the
            // first.
            if (std::uniform_int_distribution<int>(0, 25)(rng) == 0) w = 1025;
            if (std::uniform_int_distribution<int>(0, 10)(rng) == 0) w = 1024;
            pixels[i].resize(size_t(w) * h * 4);
            // Setting the low bit makes each byte nonzero, so a zero in the expected picture means
            // no image has written there yet.
            for (auto& b : pixels[i]) b = uint8_t(rng() | 1);
            // The image points at pixels[i]. That vector got its full size at the start, so the
            // addresses stay valid.
            images.push_back({&pixels[i], w, h});
        }
        // Slots cover every third image, then an empty slot, then an index past the last image.
        // Both of the latter must come out absent.
        std::vector<std::optional<uint64_t>> fx;
        for (size_t i = 0; i < n; i += 3) fx.push_back(i);
        fx.push_back(std::nullopt);
        fx.push_back(uint64_t{n + 5});
        ::testing::internal::CaptureStderr();
        const HudAtlas atlas = pack_hud_atlas(images, fx);
        const std::string err = ::testing::internal::GetCapturedStderr();
        uint32_t height = 0;
        const std::vector<PlainPlacement> plain = plain_shelves(images, height);
        ASSERT_EQ(atlas.height, height) << round;
        // 1024 pixels of four bytes make 4096 bytes a row.
        ASSERT_EQ(atlas.rgba.size(), size_t(height) * 4096) << round;
        std::vector<uint8_t> want(size_t(height) * 4096, 0);
        size_t wide = 0;
        for (size_t i = 0; i < n; ++i) {
            const PlainPlacement& p = plain[i];
            const HudRect r = atlas.images[i];
            if (!p.packed) {
                ++wide;
                EXPECT_EQ(r, (HudRect{0, 0, 0, 0})) << round << " image " << i;
                continue;
            }
            ASSERT_EQ(r, (HudRect{p.x, p.y, p.w, p.h})) << round << " image " << i;
            for (int32_t yy = 0; yy < p.h; ++yy)
                for (int32_t xx = 0; xx < p.w; ++xx)
                    for (int ch = 0; ch < 4; ++ch) {
                        uint8_t& dst = want[(size_t(p.y + yy) * 1024 + size_t(p.x + xx)) * 4 + size_t(ch)];
                        ASSERT_EQ(dst, 0) << "overlap, round " << round << " image " << i;
                        // The source steps by the image's own width, the target by the atlas's
                        // 1024.
                        dst = pixels[i][(size_t(yy) * p.w + size_t(xx)) * 4 + size_t(ch)];
                    }
        }
        // Comparing the whole picture also proves that the gaps between images stay zero.
        ASSERT_EQ(atlas.rgba, want) << round;
        EXPECT_EQ(atlas.left_out, wide);
        // The packer writes one line for each image it leaves out and none for the others.
        EXPECT_EQ(size_t(std::count(err.begin(), err.end(), '\n')), wide) << err;
        ASSERT_EQ(atlas.fx.size(), fx.size());
        for (size_t k = 0; k < fx.size(); ++k) {
            // The order matters: the slot must hold a value before it is read, and the index must
            // be in range before plain is.
            const bool present = fx[k] && *fx[k] < n && plain[*fx[k]].packed;
            EXPECT_EQ(atlas.fx[k].present, present ? 1u : 0u) << round << " fx " << k;
            if (present) {
                EXPECT_EQ(atlas.fx[k].rect, atlas.images[*fx[k]]);
            }
        }
    }
}

TEST(HudAtlasPack, EdgeCases) {
    // Nothing: one row.
    const HudAtlas none = pack_hud_atlas({}, {});
    EXPECT_EQ(none.height, 1u);
    EXPECT_EQ(none.rgba.size(), 4096u);
    // Equal sizes keep their order; a 1024-wide image fills a row.
    std::vector<uint8_t> px(1024 * 2 * 4, 9);
    // Heights are equal, so width decides: the 1024-wide image takes the first shelf and the two
    // 10-wide ones follow at y 2, in index order.
    const HudAtlas same = pack_hud_atlas({{&px, 10, 2}, {&px, 10, 2}, {&px, 1024, 2}}, {});
    EXPECT_EQ(same.images[2], (HudRect{0, 0, 1024, 2}));
    EXPECT_EQ(same.images[0], (HudRect{0, 2, 10, 2}));
    EXPECT_EQ(same.images[1], (HudRect{10, 2, 10, 2}));
    EXPECT_EQ(same.height, 4u);
    // A row filled to exactly 1024 pixels keeps the last image in it.
    std::vector<uint8_t> row(size_t(1000) * 2 * 4, 3);
    // 1000 + 24 is exactly 1024 and stays on the shelf; the one-pixel image then opens a new one
    // at y 2.
    const HudAtlas full = pack_hud_atlas({{&row, 1000, 2}, {&row, 24, 2}, {&row, 1, 2}}, {});
    EXPECT_EQ(full.images[1], (HudRect{1000, 0, 24, 2}));
    EXPECT_EQ(full.images[2], (HudRect{0, 2, 1, 2}));
    EXPECT_EQ(full.height, 4u);
    // Too wide: not packed, one line naming it.
    std::vector<uint8_t> big(size_t(1100) * 3 * 4, 1);
    ::testing::internal::CaptureStderr();
    // Image 0 is the tallest and so comes first, but leaves no trace in the layout: image 1 still
    // starts at 0, 0 and the height is 1, not 3. Results keep the input's numbering.
    const HudAtlas wide = pack_hud_atlas({{&big, 1100, 3}, {&px, 4, 1}}, {0, 1});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "hud: HUD image 0 is 1100 pixels wide, more than the atlas's 1024; not packed\n");
    EXPECT_EQ(wide.images[0], (HudRect{}));
    EXPECT_EQ(wide.images[1], (HudRect{0, 0, 4, 1}));
    EXPECT_EQ(wide.height, 1u);
    EXPECT_EQ(wide.fx[0].present, 0u) << "its FX slot draws flat";
    EXPECT_EQ(wide.fx[1].present, 1u);
    // A picture holding fewer bytes than its size: only its whole rows.
    std::vector<uint8_t> cut(4 * 4 + 3, 5);
    const HudAtlas short_one = pack_hud_atlas({{&cut, 4, 3}}, {});
    EXPECT_EQ(short_one.rgba[0], 5);
    // Byte 4096 is the first of the atlas's second row.
    EXPECT_EQ(short_one.rgba[4096], 0) << "the cut row is left zero";
}

}  // namespace
}  // namespace qz::engine
