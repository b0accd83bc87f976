// The glow hooks that draw from a unit's private variables: the two small
// glows of "1818 glow" and the red quad of "1510 glow", through the effect
// dispatchers as the effect pass calls them, with their block-size guards;
// the ring band of "U85 1135 beam" (its height factor's table, its quads
// against a plain model) and the blob shadows' quads.
#include "qz-game/src/moby_update/classes/units/shared/unit_fx_quads.hpp"

#include <bit>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz/gunship_glow.hpp"
#include "qz-game/src/moby_update/classes/units/rozozuz/fx_hooks.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

// An ordinary row inside the table; the hooks are also asked for rows beyond its end.
constexpr uint64_t kFxSlot = 3;

// Copies the float's bits to a byte offset, which needs no alignment. Nothing checks the range, so
// the caller must make sure that offset + 4 fits in the block.
void fx_put(std::vector<uint8_t>& block, size_t offset, float v) {
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    std::memcpy(block.data() + offset, &bits, 4);
}

TEST(GunshipGlow, TwoGlowsAtThePointsAt112And128) {
    struct Case {
        size_t block;
        size_t glows;
    };
    // The second point's x, y and z end at byte 140, but its fourth word ends at 144, and the
    // guard wants the whole vector. So 143 gives no glow at all, not even the first, and 200 gives
    // no more than two.
    for (const Case& c : {Case{144, 2}, Case{143, 0}, Case{0, 0}, Case{200, 2}}) {
        test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
        std::vector<uint8_t>& b = level.table.records[kFxSlot].pvars;
        b.assign(c.block, 0);
        if (c.block >= 144) {
            // Every byte of the words counts (no low byte of 0).
            for (size_t i = 0; i < 3; ++i) fx_put(b, 112 + 4 * i, 1.1f + float(i));
            for (size_t i = 0; i < 3; ++i) fx_put(b, 128 + 4 * i, -7.3f - float(i));
            fx_put(b, 124, 99.7f);  // the fourth word of the first point: not read
            fx_put(b, 140, 13.3f);
        }
        // Goes through the dispatcher by record, so the link from record to hook is checked
        // together with the hook.
        const FxBillboards g = unit_fx_hooks_a(level.table, level.game, kGunshipGlowRecord, kFxSlot);
        ASSERT_EQ(g.size(), c.glows) << c.block;
        if (c.glows == 0) continue;
        // The sums are written as they were stored, so both sides round alike and exact equality
        // holds.
        EXPECT_EQ(g[0].position, (std::array<float, 3>{1.1f, 1.1f + 1.0f, 1.1f + 2.0f}));
        EXPECT_EQ(g[1].position, (std::array<float, 3>{-7.3f, -7.3f - 1.0f, -7.3f - 2.0f}));
        for (const FxBillboard& x : g) {
            EXPECT_EQ(x.half_size, 0.1f);
            EXPECT_EQ(x.camera_offset, 0.08f);
            // Size, camera offset and colour are constants of the hook; nothing in the block sets
            // them.
            EXPECT_EQ(x.colour, 0x2528AA28u);
        }
    }
    // Outside the table: nothing.
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
    // A row past the table has to be answered with an empty list before any record is touched.
    EXPECT_TRUE(unit_fx_hooks_a(level.table, level.game, kGunshipGlowRecord, 99).empty());
}

TEST(GlowItemsFromPvars, OneGlowPerIndexOfTheRange) {
    MobyRecord m;
    // Point i starts at 112 + 16 * i, so four points end at 112 + 64 = 176.
    m.pvars.assign(176, 0);
    for (size_t i = 0; i < 4; ++i) fx_put(m.pvars, 112 + 16 * i, float(i));
    // The range is half open: 1 to 1 is empty, and so is the reversed 3 to 1, which must not wrap
    // round to a huge count.
    EXPECT_TRUE(glow_items_from_pvars(m, 1, 1).empty());
    EXPECT_TRUE(glow_items_from_pvars(m, 3, 1).empty());
    const FxBillboards g = glow_items_from_pvars(m, 1, 4);
    ASSERT_EQ(g.size(), 3u);
    // Each point's x is its own index, so the range from 1 to 4 has to return 1, 2 and 3 in that
    // order.
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(g[k].position[0], float(k + 1));
}

// A plain model of the facing quad, written out lane by lane.
FxPrim facing_quad_model(const std::array<float, 3>& c, const std::array<float, 3>& f, const std::array<float, 3>& r,
                         float s, const std::array<float, 3>& o, uint32_t colour) {
    // Takes the direction from the centre c to the point f, crosses it with the up vector r to get
    // the sideways axis, and crosses again to get the second axis. The results are compared bit
    // for bit, so the order of the operations is part of the model.
    float dx = f[0] - c[0], dy = f[1] - c[1], dz = f[2] - c[2];
    const float dl = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    // A zero length skips the division, which would give NaN; the direction then stays zero and
    // both axes with it.
    if (dl != 0.0f) dx /= dl, dy /= dl, dz /= dl;
    float rx = dy * r[2] - dz * r[1], ry = dz * r[0] - dx * r[2], rz = dx * r[1] - dy * r[0];
    const float rl = host::sqrt_f32(rx * rx + ry * ry + rz * rz);
    if (rl != 0.0f) rx /= rl, ry /= rl, rz /= rl;
    // No third division is needed: the direction and the sideways axis are square to each other
    // and of unit length, so their product is too.
    const float wx = dy * rz - dz * ry, wy = dz * rx - dx * rz, wz = dx * ry - dy * rx;
    FxPrim q;
    // The offset moves the finished quad only. The facing was worked out from the centre itself,
    // so an offset doesn't turn the quad.
    const float px = c[0] + o[0], py = c[1] + o[1], pz = c[2] + o[2];
    // Corners run in strip order: the two on the negative side first, then the two on the positive
    // side, with +w before -w in each pair.
    q.corners[0] = {px + s * (-rx + wx), py + s * (-ry + wy), pz + s * (-rz + wz)};
    q.corners[1] = {px + s * (-rx - wx), py + s * (-ry - wy), pz + s * (-rz - wz)};
    q.corners[2] = {px + s * (rx + wx), py + s * (ry + wy), pz + s * (rz + wz)};
    q.corners[3] = {px + s * (rx - wx), py + s * (ry - wy), pz + s * (rz - wz)};
    q.uv = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
    q.colours = {colour, colour, colour, colour};
    return q;
}

TEST(BillboardQuad, FacesThePointBitForBitWithThePlainModel) {
    using V = std::array<float, 3>;
    struct Case {
        const char* what;
        V c, f, r;
        float s;
        V o;
        uint32_t colour;
    };
    const Case cases[] = {
        {"facing (3, 4, 0)", {0, 0, 0}, {3, 4, 0}, {0, 0, 1}, 1.0f, {0, 0, 0}, 0x80808080u},
        {"facing point at the centre", {5, -2, 7}, {5, -2, 7}, {0, 0, 1}, 2.5f, {0.25f, 0.5f, -1}, 0x12345678u},
        {"up along the facing", {1, 1, 1}, {1, 1, 9}, {0, 0, 3}, 4.0f, {1, 0, 0}, 0x7F00FF01u},
        {"slanted, offset, scaled", {10.3f, -4.7f, 2.2f}, {-3.9f, 8.1f, 6.6f}, {0.1f, 0.2f, 0.97f}, 0.37f,
         {0.013f, -0.4f, 1.9f}, 0xC0FFEE11u},
        {"up not of unit length", {-1, 2, -3}, {4, -5, 6}, {0, 7, 0}, 1.5f, {0, 0, 0}, 0x01020304u},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Tiny and huge spans: the squared length under- or overflows.
    all.push_back({"squared length underflows", {1e-30f, 0, 0}, {2e-30f, 1e-30f, 0}, {0, 0, 1}, 1.0f, {}, 1u});
    // 1e30 squared is beyond the range of a float. In the case before it 1e-30 squared falls to 0,
    // so the zero-length branch is taken although the two points differ.
    all.push_back({"squared length overflows", {0, 0, 0}, {1e30f, 1e30f, 0}, {0, 0, 1}, 1.0f, {}, 2u});
    uint32_t seed = 12345;
    const auto next = [&seed] {
        // A fixed seed makes the 500 random cases the same on each run. The multiplication wraps
        // in 32 unsigned bits, which is well defined.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits are centred on zero and divided by 2^19, which gives values from -16
        // up to just under 16, each exact in a float.
        return float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 19);
    };
    for (int n = 0; n < 500; ++n) {
        Case c{"random", {}, {}, {}, 0.0f, {}, seed};
        for (V* v : {&c.c, &c.f, &c.r, &c.o})
            for (float& x : *v) x = next();
        // The scale may come out negative, which mirrors the quad; the model has to be matched
        // there too.
        c.s = next();
        all.push_back(c);
    }
    for (const Case& c : all) {
        FxPrim got;
        // Filled with a value that no case uses as its colour, so a function that left the colours
        // alone would be noticed.
        got.colours = {9, 9, 9, 9};
        billboard_quad(got, c.c, c.f, c.r, c.s, c.o, c.colour);
        const FxPrim want = facing_quad_model(c.c, c.f, c.r, c.s, c.o, c.colour);
        // The bit patterns are compared, not the floats, so -0 and 0 count as different and equal
        // NaN patterns would count as the same.
        for (size_t k = 0; k < 4; ++k)
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ(std::bit_cast<uint32_t>(got.corners[k][i]), std::bit_cast<uint32_t>(want.corners[k][i]))
                    << c.what << " corner " << k << " lane " << i;
        EXPECT_EQ(got.uv, want.uv) << c.what;
        EXPECT_EQ(got.colours, want.colours) << c.what;
    }
    // The figures of the (3, 4, 0) case and of the degenerate ones.
    FxPrim q;
    // Worked out: the direction is (0.6, 0.8, 0), its cross with (0, 0, 1) is (0.8, -0.6, 0), and
    // the second cross is (0, 0, -1). Corner 0 is minus the first plus the second: (-0.8, 0.6,
    // -1).
    billboard_quad(q, {0, 0, 0}, {3, 4, 0}, {0, 0, 1}, 1.0f, {0, 0, 0}, 0);
    const std::array<std::array<float, 3>, 4> corners = {{{-0.8f, 0.6f, -1}, {-0.8f, 0.6f, 1}, {0.8f, -0.6f, -1},
                                                          {0.8f, -0.6f, 1}}};
    for (size_t k = 0; k < 4; ++k)
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(q.corners[k][i], corners[k][i], 1e-6f) << k << " " << i;
    // In one case the facing point is the centre, in the other the up vector lies along the
    // facing. Both leave the axes at zero, so all four corners fall on centre plus offset and none
    // becomes NaN.
    for (const Case& c : {cases[1], cases[2]}) {
        billboard_quad(q, c.c, c.f, c.r, c.s, c.o, c.colour);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ(q.corners[k], (std::array<float, 3>{c.c[0] + c.o[0], c.c[1] + c.o[1], c.c[2] + c.o[2]}))
                << c.what;
    }
}

TEST(GlowQuadHook, TheQuadWhoseCornersTheUnitKeepsAt40To87) {
    struct Case {
        size_t block;
        bool drawn;
    };
    // Four corners of three floats take 48 bytes from offset 40, so 88 is the smallest block that
    // holds them and 87 draws nothing.
    for (const Case& c : {Case{88, true}, Case{87, false}, Case{120, true}}) {
        test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
        std::vector<uint8_t>& b = level.table.records[kFxSlot].pvars;
        b.assign(c.block, 0);
        // The second condition keeps the writes inside the block: with 87 bytes the twelfth float
        // would end at 88, so only eleven are written.
        for (size_t k = 0; k < 12 && 40 + 4 * k + 4 <= c.block; ++k) fx_put(b, 40 + 4 * k, 10.0f + float(k));
        const FxBatches got = unit_fx_hooks_b(level.table, level.game, kGlowQuadRecord, kFxSlot);
        ASSERT_EQ(got.size(), c.drawn ? 1u : 0u) << c.block;
        if (!c.drawn) continue;
        const FxPrimBatch& batch = got[0];
        EXPECT_EQ(batch.texture, 11u);
        EXPECT_EQ(batch.flag_a, 1);
        EXPECT_EQ(batch.flag_b, 0);
        ASSERT_EQ(batch.prims.size(), 1u);
        const FxPrim& q = batch.prims[0];
        for (size_t corner = 0; corner < 4; ++corner) {
            // The floats lie packed three to a corner with no fourth word between them: corner 2
            // starts at the seventh float and reads 16, 17, 18.
            for (size_t k = 0; k < 3; ++k) EXPECT_EQ(q.corners[corner][k], 10.0f + float(3 * corner + k));
            EXPECT_EQ(q.colours[corner], 0x202020FFu);  // R 255, G 32, B 32, A 32
        }
        EXPECT_EQ(q.uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}));
    }
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 0);
    // All records get a block that is long enough, so the row check is the only thing left that
    // can turn these calls down.
    for (MobyRecord& m : level.table.records) m.pvars.assign(120, 0);
    EXPECT_FALSE(glow_quad_hook(level.table, level.game, 99));
    EXPECT_FALSE(glow_quad_hook(level.table, level.game, level.table.size())) << "the row just past the table";
}

// ---- The ring band of "U85 1135 beam" ------------------------------------------

TEST(RingBeamHook, TheBandsHeightFactorByRadius) {
    struct Case {
        float r, h;
    };
    // The factor is 2 * (1.15 - r), held between 0 and 1, plus 0.1. For r = 0.9 that is 0.5 + 0.1
    // = 0.6. From 1.15 outwards it stays at 0.1, and from 0.65 inwards, negative radii included,
    // it stays at 1.1.
    const Case cases[] = {{1.15f, 0.1f},  {2.0f, 0.1f},  {1.1499999f, 0.1f + 2.0f * (1.15f - 1.1499999f)},
                          {0.9f, 0.6f},   {0.65f, 1.1f}, {0.3f, 1.1f},
                          {0.0f, 1.1f},   {-4.0f, 1.1f}, {1.0f, 2.0f * (1.15f - 1.0f) + 0.1f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(ring_beam_height(c.r), c.h) << c.r;
    // The table above allows a few units of rounding; the two ends of the slope and the value at 1
    // must match to the bit, because the quads built from them are compared that way.
    EXPECT_EQ(ring_beam_height(1.15f), 0.1f) << "exactly";
    EXPECT_EQ(ring_beam_height(0.65f), 1.1f) << "exactly";
    EXPECT_EQ(ring_beam_height(1.0f), (2.0f * (1.15f - 1.0f) + 0.1f)) << "the plain sum";
}

// The band as written: theta, the point on the ring, the four corners.
FxPrim ring_quad_model(uint32_t i, float beta, const std::array<std::array<float, 3>, 3>& m,
                       const std::array<float, 3>& p, float rho) {
    FxPrim q;
    // Side 0 stands at step i and side 1 at step i + 1, so one quad spans one step of the ring.
    for (uint32_t side = 0; side < 2; ++side) {
        // One step is 1/32 of 6.28318, about 0.196 radians, counted from -3.14159. Both constants
        // are cut short, so the end of step 31 doesn't land exactly on the start of step 0.
        const float theta = float(i + side) * 6.28318f * 0.03125f - 3.14159f;
        const float c = rho * host::cos_f32(theta);
        const float s = rho * host::sin_f32(theta);
        for (size_t k = 0; k < 3; ++k) {
            // Here the radius is multiplied into the cosine and sine before the rows. The pad's
            // model further down multiplies it in last, which can round differently.
            const float on = p[k] + c * m[0][k] + s * m[1][k];
            // The band is centred one whole third row away from the ring's plane and reaches beta
            // of that row to either side. With beta 0.1 it runs from 0.9 to 1.1 of it.
            q.corners[2 * side][k] = on + (1.0f - beta) * m[2][k];
            q.corners[2 * side + 1][k] = on + (1.0f + beta) * m[2][k];
        }
    }
    // The first texture coordinate stays at 0.5 all round the ring; only the second one runs, from
    // the lower edge to the upper.
    q.uv = {{{0.5f, 0}, {0.5f, 1}, {0.5f, 0}, {0.5f, 1}}};
    q.colours = {0x60408080u, 0x60408080u, 0x60408080u, 0x60408080u};
    return q;
}

struct RingRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 1);
    // The third row is neither of unit length nor square to the second, so a hook that normalised
    // the rows or rebuilt one from the others would miss the expected corners.
    std::array<std::array<float, 3>, 3> rows{{{0.8f, 0.6f, 0.0f}, {-0.6f, 0.8f, 0.0f}, {0.0f, 0.1f, 1.3f}}};
    std::array<float, 3> centre{12.5f, -3.25f, 4.0f};
    RingRig(size_t block, float radius) {
        MobyRecord& m = level.table.records[kFxSlot];
        m.pvars.assign(block, 0);
        // The radius is the float at 52, so it needs 56 bytes. Shorter blocks are left without it,
        // which lets the guard be tested with the same rig.
        if (block >= 56) fx_put(m.pvars, 52, radius);
        for (size_t k = 0; k < 3; ++k)
            for (size_t lane = 0; lane < 3; ++lane) m.matrix[4 * k + lane] = host_words::f(rows[k][lane]);
        m.matrix[12] = host_words::f(100.0f);  // a stale translation row is not the centre
        m.position = {host_words::f(centre[0]), host_words::f(centre[1]), host_words::f(centre[2]),
                      host_words::f(1.0f)};
    }
};

TEST(RingBeamHook, ThirtyTwoQuadsOfTheBandAboutTheMobyBitForBit) {
    // The radii cover the parts of the height factor: 0.4 on the inner flat part, 0.9 on the
    // slope, 1.15 at its outer end and 3.7 well beyond.
    for (const float radius : {0.4f, 0.9f, 1.15f, 3.7f}) {
        RingRig rig(64, radius);
        const FxBatches got = unit_fx_hooks_b(rig.level.table, rig.level.game, kRingBeamRecord, kFxSlot);
        ASSERT_EQ(got.size(), 1u) << radius;
        const FxPrimBatch& batch = got[0];
        EXPECT_EQ(batch.texture, 19u);
        EXPECT_EQ(batch.flag_a, 1);
        EXPECT_EQ(batch.flag_b, 0);
        ASSERT_EQ(batch.prims.size(), 32u);
        // The height comes from the tested function itself, so this test covers the geometry; its
        // values are checked on their own above.
        const float beta = ring_beam_height(radius);
        for (uint32_t i = 0; i < 32; ++i) {
            const FxPrim want = ring_quad_model(i, beta, rig.rows, rig.centre, radius);
            for (size_t k = 0; k < 4; ++k)
                for (size_t lane = 0; lane < 3; ++lane)
                    ASSERT_EQ(std::bit_cast<uint32_t>(batch.prims[i].corners[k][lane]),
                              std::bit_cast<uint32_t>(want.corners[k][lane]))
                        << radius << " quad " << i << " corner " << k << " lane " << lane;
            EXPECT_EQ(batch.prims[i], want) << radius << " quad " << i;
        }
        // Neighbouring quads share their edge; the last stops just short of the first.
        for (uint32_t i = 0; i + 1 < 32; ++i) EXPECT_EQ(batch.prims[i].corners[2], batch.prims[i + 1].corners[0]);
        // Only near here: the angles of the two edges differ by 6.28318, slightly less than a full
        // turn.
        EXPECT_NEAR(batch.prims[31].corners[2][0], batch.prims[0].corners[0][0], 1e-4f);
    }
    // The figures: quad 0 starts at theta = -3.14159, on the far side along R0.
    RingRig rig(56, 2.0f);
    // A block of 56 bytes is the smallest that still holds the radius.
    const FxBatch one = ring_beam_hook(rig.level.table, rig.level.game, kFxSlot);
    ASSERT_TRUE(one);
    // At that angle the cosine is about -1 and the sine about 0, so x is 12.5 - 2 * 0.8 = 10.9.
    // The third row has no x part to add.
    EXPECT_NEAR(one->prims[0].corners[0][0], 12.5f - 2.0f * 0.8f + 0.9f * 0.0f, 1e-4f);
    // Corner 1 is on the upper edge. Radius 2 has the factor 0.1, so z is 4 + 1.1 * 1.3 = 5.43.
    EXPECT_NEAR(one->prims[0].corners[1][2], 4.0f + 1.1f * 1.3f, 1e-4f);
}

// The pad's beam as its rule groups it: Q = b (cos t R0 + sin t R1), the
// corners P + Q + (1 -+ R) R2.
FxPrim beam_quad_model(uint32_t i, float beta, const std::array<std::array<float, 3>, 3>& m,
                       const std::array<float, 3>& p, float b) {
    FxPrim q;
    for (uint32_t side = 0; side < 2; ++side) {
        const float t = float(i + side) * 6.28318f * 0.03125f - 3.14159f;
        for (size_t k = 0; k < 3; ++k) {
            // The rows are summed first and the radius multiplied in afterwards, the other way
            // round from the band's model.
            const float qk = b * (host::cos_f32(t) * m[0][k] + host::sin_f32(t) * m[1][k]);
            // The brackets fix the order of the additions: the point on the ring is finished
            // before the height along the third row is added.
            q.corners[2 * side][k] = (p[k] + qk) + (1.0f - beta) * m[2][k];
            q.corners[2 * side + 1][k] = (p[k] + qk) + (1.0f + beta) * m[2][k];
        }
    }
    q.uv = {{{0.5f, 0}, {0.5f, 1}, {0.5f, 0}, {0.5f, 1}}};
    q.colours = {0x60408080u, 0x60408080u, 0x60408080u, 0x60408080u};
    return q;
}

// Bit for bit with the pad's grouping, which is not the band's: for these
// rows at least one corner word differs between the two.
TEST(BeamRingItems, ThirtyTwoQuadsInThePadsGroupingBitForBit) {
    const std::array<std::array<float, 3>, 3> rows{{{0.8f, 0.6f, 0.0f}, {-0.6f, 0.8f, 0.0f}, {0.0f, 0.1f, 1.3f}}};
    const std::array<float, 3> centre{12.5f, -3.25f, 4.0f};
    bool groupings_differ = false;
    for (const float b : {0.65f, 1.15f, 1.95f, 0.3f}) {
        // The same height rule written out, clamp included: b = 0.3 gives 1.7, held at 1, and so
        // 1.1; b = 1.95 gives 0.1. The caller passes the factor in, as beam_ring_items doesn't get
        // it from the radius itself.
        const float beta = b < 1.15f ? std::min(1.0f, std::max(0.0f, (1.15f - b) * 2.0f)) + 0.1f : 0.1f;
        const std::vector<FxPrim> got = beam_ring_items(beta, rows, centre, b);
        ASSERT_EQ(got.size(), 32u) << b;
        for (uint32_t i = 0; i < 32; ++i) {
            const FxPrim want = beam_quad_model(i, beta, rows, centre, b);
            for (size_t k = 0; k < 4; ++k)
                for (size_t lane = 0; lane < 3; ++lane)
                    ASSERT_EQ(std::bit_cast<uint32_t>(got[i].corners[k][lane]),
                              std::bit_cast<uint32_t>(want.corners[k][lane]))
                        << b << " quad " << i << " corner " << k << " lane " << lane;
            EXPECT_EQ(got[i], want) << b << " quad " << i;
            // The band's quad is built from the very same inputs, so a difference can only come
            // from the order of the arithmetic.
            groupings_differ = groupings_differ || got[i] != ring_quad(i, beta, rows, centre, b);
        }
    }
    // If the two never differed, the bit comparison above could not show which grouping
    // beam_ring_items uses.
    EXPECT_TRUE(groupings_differ) << "the case tells the two groupings apart";
}

TEST(RingBeamHook, NoneForAShortBlockOrARowOutsideTheTable) {
    struct Case {
        size_t block;
        uint64_t row;
        bool drawn;
    };
    // 56 against 55 bytes tests the block guard with a good row; rows 8 and 99 test the table
    // guard with a block that is long enough.
    for (const Case& c : {Case{56, kFxSlot, true}, Case{55, kFxSlot, false}, Case{0, kFxSlot, false},
                          Case{64, 8, false}, Case{64, 99, false}}) {
        RingRig rig(c.block, 1.0f);
        // The case with row 8 means the row just past the end, which is true only while the table
        // has 8 rows.
        ASSERT_EQ(rig.level.table.size(), 8u);
        EXPECT_EQ(ring_beam_hook(rig.level.table, rig.level.game, c.row).has_value(), c.drawn)
            << c.block << " " << c.row;
        // For this record the dispatcher answers with no batch when the hook has nothing, unlike
        // the blob shadows below.
        EXPECT_EQ(unit_fx_hooks_b(rig.level.table, rig.level.game, kRingBeamRecord, c.row).size(), c.drawn ? 1u : 0u);
    }
}

// ---- Blob shadows -------------------------------------------------------------

TEST(BlobShadowHook, OneQuadPerEntryOfTheRowInListOrder) {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 1);
    std::vector<BlobShadow>& list = level.game.blob_shadows.entries;
    // Row 3 has two entries with another moby's between them, so the test sees both the filter by
    // row and the order of the list.
    list = {BlobShadow{kFxSlot, 1.0f, 2.0f, 0.525f, 0.25f, {0, 0, 1}},
            BlobShadow{2, 9.0f, 9.0f, 3.0f, 1.0f, {0, 0, 1}},
            BlobShadow{kFxSlot, -4.0f, 6.5f, 1.025f, 0.5f, {0, 0.6f, 0.8f}}};
    const FxBatch got = blob_shadow_hook(level.table, level.game, kFxSlot);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->texture, 0u);
    EXPECT_EQ(got->flag_a, 0);
    EXPECT_EQ(got->flag_b, 0);
    ASSERT_EQ(got->prims.size(), 2u) << "the other moby's entry is not drawn here";
    using Corners = std::array<std::array<float, 3>, 4>;
    // The centre is (1, 2) and the half size 0.25, so x runs from 0.75 to 1.25 and y from 1.75 to
    // 2.25, with the larger y first in each pair.
    EXPECT_EQ(got->prims[0].corners, (Corners{{{0.75f, 2.25f, 0.525f}, {0.75f, 1.75f, 0.525f},
                                               {1.25f, 2.25f, 0.525f}, {1.25f, 1.75f, 0.525f}}}));
    // This entry's last vector is tilted, (0, 0.6, 0.8), yet all four corners keep z = 1.025: the
    // quad stays level whatever that vector says.
    EXPECT_EQ(got->prims[1].corners, (Corners{{{-4.5f, 7.0f, 1.025f}, {-4.5f, 6.0f, 1.025f},
                                               {-3.5f, 7.0f, 1.025f}, {-3.5f, 6.0f, 1.025f}}}));
    for (const FxPrim& q : got->prims) {
        // The second texture coordinate is 1 at the larger y, the reverse of the order used by the
        // glow quads above.
        EXPECT_EQ(q.uv, (std::array<std::array<float, 2>, 4>{{{0, 1}, {0, 0}, {1, 1}, {1, 0}}}));
        EXPECT_EQ(q.colours, (std::array<uint32_t, 4>{0x40808080u, 0x40808080u, 0x40808080u, 0x40808080u}));
    }
    // The effect pass's dispatcher hands the same quads on as its one batch.
    const FxBatches through = unit_fx_hooks_b(level.table, level.game, kBlobShadowRecord, kFxSlot);
    ASSERT_EQ(through.size(), 1u);
    EXPECT_EQ(through[0], *got);

    // No entry: no group from the hook; a row outside the table neither.
    EXPECT_FALSE(blob_shadow_hook(level.table, level.game, 4));
    const uint64_t outside = level.table.size();
    EXPECT_FALSE(blob_shadow_hook(level.table, level.game, outside));
    // Now the list does have an entry for the row past the table, so only the row check can still
    // refuse it.
    level.game.blob_shadows.entries.push_back(BlobShadow{outside, 0, 0, 0, 1, {}});
    EXPECT_FALSE(blob_shadow_hook(level.table, level.game, outside));
    const FxBatches empty = unit_fx_hooks_b(level.table, level.game, kBlobShadowRecord, 4);
    // A caller therefore can't take the number of batches as a sign that there is a shadow; it has
    // to look at the quads inside.
    ASSERT_EQ(empty.size(), 1u) << "the dispatcher still answers one batch";
    EXPECT_TRUE(empty[0].prims.empty()) << "with nothing to draw";
}

}  // namespace
}  // namespace qz::game
