// The water surface mesh against a plainly written model (every vertex, from
// random grids, cameras and lights), the flat body, the edge flags, and the
// texture step's wrapping and phases.
#include "qz-game/src/water/surface_mesh.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::SplitMix;

Ps2Float bits(uint32_t b) { return Ps2Float::from_bits(b); }

// Edge flags are written straight into the body's words after it is built. The pairs and words are
// made different from point to point, so that a mix-up of two points shows: point 10 gets (0.2,
// 0.9), and points 0, 3, 6 and so on get flag 1.
WaterBodies one_body(uint16_t edge_flags = 0) {
    WaterBodySource s;
    s.origin_x = f(24.0f);
    s.origin_y = f(-40.0f);
    s.base_height = f(3.5f);
    s.block_mask = 0xFFFF;
    formats::RippleTables params;
    for (size_t i = 0; i < params.pairs.size(); ++i) {
        const float k = static_cast<float>(i);
        params.pairs[i] = {f(0.02f * k).bits, f(1.0f - 0.01f * k).bits};
        params.words[i] = static_cast<uint32_t>(i % 3 == 0);
    }
    WaterBodies w = water_bodies_new(std::vector<WaterBodySource>{s}, params, {f(0.6f), f(-0.3f)});
    w.bodies[0].words[water_word::kEdgeFlags] = edge_flags;
    return w;
}

// Fills all three height grids with values from -0.5 to 0.5 in steps of 1/2000, so reading a grid
// other than the shown one gives different vertices.
void fill_random(WaterBodies& w, SplitMix& r) {
    for (uint64_t b = 0; b < 3; ++b)
        for (uint32_t& h : w.bodies[0].heights(b)) h = f(static_cast<float>(r.below(2001)) / 2000.0f - 0.5f).bits;
}

// ---- The model: each vertex on its own, straight from the formulas ------------

struct ModelVertex {
    std::array<uint32_t, 3> position;
    uint32_t colour;
    std::array<uint32_t, 2> env;
};

// The console's floats have no infinity or NaN, so a word with exponent 255 is an ordinary large
// number there. For the host it becomes the largest finite float of the same sign.
Ps2Float sane(Ps2Float x) {
    if (x.exponent() != 255) return x;
    return bits(x.negative() ? 0xff7fffffu : 0x7f7fffffu);
}

ModelVertex model_vertex(const WaterBodies& w, size_t row, size_t column, const std::array<Ps2Float, 3>& camera) {
    const WaterBody& body = w.bodies[0];
    // The height grid is 19 wide, the 17 x 17 vertices plus a border of one on each side. Vertex
    // (row, column) therefore has its own height at (row + 1, column + 1), and edge vertices find
    // their neighbours in the border.
    const auto h = [&](size_t r, size_t c) { return bits(body.heights(w.shown)[19 * r + c]); };
    const Ps2Float cw = w.constants.cell_width, ch = w.constants.cell_height, zero = f(0);
    const Ps2Float base = body.f32(water_word::kBaseHeight);
    Ps2Float x = body.f32(water_word::kOriginX) + w.constants.offset_x;
    // The cell size is added once per step, not multiplied by the index: the sums round at each
    // step and the positions are compared bit by bit.
    for (size_t j = 0; j < column; ++j) x = x + cw;
    Ps2Float y = body.f32(water_word::kOriginY) + w.constants.offset_y;
    for (size_t i = 0; i < row; ++i) y = y + ch;
    const Ps2Float c = h(row + 1, column + 1), n = h(row + 2, column + 1), e = h(row + 1, column + 2);
    const Ps2Float s = h(row, column + 1), wv = h(row + 1, column);
    // (a1 x b1) + (a2 x b2) with a1 = (-cw, ch, n - e), b1 = (0, -ch, c - n),
    // a2 = (cw, -ch, s - w), b2 = (0, ch, c - s).
    const Ps2Float a1x = zero - cw, a1y = ch, a1z = n - e, b1y = zero - ch, b1z = c - n;
    const Ps2Float a2x = zero + cw, a2y = zero - ch, a2z = s - wv, b2y = ch, b2z = c - s;
    const Ps2Float nx = (a1y * b1z - b1y * a1z) + (a2y * b2z - b2y * a2z);
    const Ps2Float ny = (a1z * zero - b1z * a1x) + (a2z * zero - b2z * a2x);
    const Ps2Float nz = (a1x * b1y - a1y * zero) + (a2x * b2y - a2y * zero);
    const Ps2Float kn = f(1) / formats::ps2_sqrt((nx * nx + ny * ny) + nz * nz);
    const Ps2Float Nx = nx * kn, Ny = ny * kn, Nz = nz * kn;
    // A camera word with exponent 0 becomes a zero of the same sign, whatever its fraction bits
    // hold.
    auto flush = [](Ps2Float v) { return v.exponent() == 0 ? bits(v.bits & 0x80000000u) : v; };
    const Ps2Float dx = flush(camera[0]) - x, dy = flush(camera[1]) - y, dz = flush(camera[2]) - (c + base);
    const Ps2Float kv = f(1) / formats::ps2_sqrt((dx * dx + dy * dy) + dz * dz);
    const Ps2Float Vx = dx * kv, Vy = dy * kv, Vz = dz * kv;
    Ps2Float t = ((-Nx) * w.light[0] + (-Ny) * w.light[1]) + (-Nz) * w.light[2];
    // Stretches the light by 3.25 about 0.573. A value of 0.573 stays, 1 becomes about 1.96 and 0
    // about -1.29, so both ends run into the clamps below.
    t = ((t - bits(0x3f12b021)) * f(3.25f)) + bits(0x3f12b021);
    // Clears negative values but leaves a negative zero as it is.
    if ((t.bits & 0x80000000u) != 0 && (t.bits & 0x7fffffffu) != 0) t = f(0);
    if (!(t <= f(1))) t = f(1);
    // Takes the grey from the low bits of a float sum. The added word is 65536.5, and floats of
    // that size are 1/128 apart, so the low byte is (t + 0.5) x 128: 64 for t = 0 and 192 for t =
    // 1.
    const uint32_t g = (t + bits(0x47800040)).bits & 0xff;
    // The signs cancel, so q is the cosine between the normal and the direction to the camera.
    const Ps2Float q = ((-Nx) * (-Vx) + (-Ny) * (-Vy)) + (-Nz) * (-Vz);
    Ps2Float rx = Vx, ry = Vy;
    // For q of 0 or more the result works out to V - 2qN. It is built by doubling px and py, and
    // the order of the steps is kept because the rounding must agree. A negative q leaves V as it
    // is.
    if (!q.negative()) {
        const Ps2Float px = (-Nx) * q - (-Vx), py = (-Ny) * q - (-Vy);
        rx = (-Vx) + (px + px);
        ry = (-Vy) + (py + py);
    }
    // Maps a component of 0 to 0.5, the middle of the texture.
    const Ps2Float u = (rx * w.constant_09) * f(0.5f) + f(0.5f), v = (ry * w.constant_09) * f(0.5f) + f(0.5f);
    // The product copies the grey into three bytes: 192 gives 0xC0C0C0. The light and env values
    // are cleaned for the host after the console arithmetic, not before.
    return {{sane(x).bits, sane(y).bits, sane(c + base).bits}, g * 0x010101u, {sane(u).bits, sane(v).bits}};
}

TEST(WaterSurfaceMesh, EveryVertexMatchesThePlainModel) {
    SplitMix r(77);
    for (int round = 0; round < 6; ++round) {
        WaterBodies w = one_body();
        fill_random(w, r);
        // Picks which of the three grids the mesh must read.
        w.shown = r.below(3);
        w.light = {f(0.3f * static_cast<float>(round) - 0.8f), f(0.4f), f(-0.7f)};
        // The camera lands within x -20 to 59 and y -80 to -1, a range that holds the body's
        // origin at (24, -40).
        const std::array<Ps2Float, 3> camera{f(static_cast<float>(r.below(80)) - 20.0f),
                                             f(static_cast<float>(r.below(80)) - 80.0f), f(12.0f)};
        const WaterSurfaceMesh mesh = water_body_surface_mesh(w, 0, camera);
        ASSERT_EQ(mesh.positions.size(), 289u);
        for (size_t i = 0; i < 17; ++i)
            for (size_t j = 0; j < 17; ++j) {
                const size_t v = 17 * i + j;
                const ModelVertex m = model_vertex(w, i, j, camera);
                ASSERT_EQ(mesh.positions[v][0].bits, m.position[0]) << round << " " << v;
                ASSERT_EQ(mesh.positions[v][1].bits, m.position[1]) << round << " " << v;
                ASSERT_EQ(mesh.positions[v][2].bits, m.position[2]) << round << " " << v;
                ASSERT_EQ(mesh.colours[v], m.colour) << round << " " << v;
                ASSERT_EQ(mesh.env_uvs[v][0].bits, m.env[0]) << round << " " << v;
                ASSERT_EQ(mesh.env_uvs[v][1].bits, m.env[1]) << round << " " << v;
            }
    }
}

TEST(WaterSurfaceMesh, BothFormsMatchTheModelOnExtremeGrids) {
    // Heights from the whole range of the console's words (sums and products
    // that saturate or underflow, zeros of both signs and zeros with a stray
    // fraction), cells of one unit and of other sizes (one side of a unit
    // alone takes the general form), and a camera standing
    // on a vertex (a zero view distance).
    constexpr uint32_t kPool[] = {0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x00800000, 0x3F800000,
                                  0xBF800001, 0x7F7FFFFF, 0xFF7FFFFF, 0x7FFFFFFF, 0xFFFFFFFF, 0x5F000000};
    struct Cells {
        float width, height;
    };
    SplitMix r(91);
    for (const Cells cells :
         {Cells{1.0f, 1.0f}, Cells{0.5f, 2.0f}, Cells{-1.0f, 1.0f}, Cells{2.0f, 1.0f}, Cells{1.0f, 0.5f}})
        for (int round = 0; round < 4; ++round) {
            // The round number doubles as the edge flags: none, first row, last column, then both.
            WaterBodies w = one_body(static_cast<uint16_t>(round));
            w.constants.cell_width = f(cells.width);
            w.constants.cell_height = f(cells.height);
            for (uint32_t& h : w.bodies[0].heights(w.shown)) {
                // Twelve of sixteen picks take an extreme word and the rest an ordinary height, so
                // extreme and plain neighbours meet in one normal.
                const uint32_t pick = r.below(16);
                h = pick < 12 ? kPool[pick] : f(static_cast<float>(r.below(2001)) / 2000.0f - 0.5f).bits;
            }
            w.light = {f(0.3f * static_cast<float>(round) - 0.8f), f(0.4f), f(-0.7f)};
            std::array<Ps2Float, 3> camera{f(static_cast<float>(r.below(80)) - 20.0f),
                                           f(static_cast<float>(r.below(80)) - 80.0f), f(12.0f)};
            // The camera's offset to that vertex is then 0 on all three axes, and the view length
            // is divided by as 0. The height index is 19 x 6 + 4, as the grid's border shifts (5,
            // 3) by one.
            if (round == 0) {
                // Exactly on vertex (5, 3): x and y advanced as the mesh does.
                const WaterBody& b = w.bodies[0];
                Ps2Float x = b.f32(water_word::kOriginX) + w.constants.offset_x;
                for (int j = 0; j < 3; ++j) x = x + w.constants.cell_width;
                Ps2Float y = b.f32(water_word::kOriginY) + w.constants.offset_y;
                for (int i = 0; i < 5; ++i) y = y + w.constants.cell_height;
                camera = {x, y, bits(b.heights(w.shown)[19 * 6 + 4]) + b.f32(water_word::kBaseHeight)};
            }
            // The last argument selects one of the two forms. Their whole meshes are compared
            // first, so the checks against the model below need just one of them.
            const WaterSurfaceMesh plain = water_body_surface_mesh(w, 0, camera, false);
            const WaterSurfaceMesh lanes = water_body_surface_mesh(w, 0, camera, true);
            ASSERT_EQ(lanes, plain) << cells.width << " " << round;
            for (size_t i = 0; i < 17; ++i)
                for (size_t j = 0; j < 17; ++j) {
                    const size_t v = 17 * i + j;
                    const ModelVertex m = model_vertex(w, i, j, camera);
                    ASSERT_EQ(plain.colours[v], m.colour) << cells.width << " " << v;
                    ASSERT_EQ(plain.env_uvs[v][0].bits, m.env[0]) << cells.width << " " << v;
                    ASSERT_EQ(plain.env_uvs[v][1].bits, m.env[1]) << cells.width << " " << v;
                    // The edge flags of the later rounds hold edges off the model's heights.
                    if (round == 0) {
                        ASSERT_EQ(plain.positions[v][2].bits, m.position[2]) << cells.width << " " << v;
                    }
                }
        }
}

TEST(WaterSurfaceMesh, FlatBodyShadesEveryVertexAlike) {
    WaterBodies w = one_body();
    // The light points straight down, against the normal (0, 0, 1), so the dot product is 1. The
    // clamp to 1 then gives the grey (1 + 0.5) x 128 = 192.
    w.light = {f(0.0f), f(0.0f), f(-1.0f)};
    const WaterSurfaceMesh mesh = water_body_surface_mesh(w, 0, {f(0), f(0), f(50)});
    // The normal (0, 0, 2 cw ch) normalised is (0, 0, 1): t = 1 -> 3.25 x 0.427 + 0.573 is above 1.
    for (size_t v = 0; v < 289; ++v) {
        EXPECT_EQ(mesh.colours[v], 192u * 0x010101u) << v;
        EXPECT_EQ(mesh.positions[v][2], f(3.5f)) << v;
    }
    // Here t starts at -0.2 and is stretched to about -1.94, so it is cleared to 0 and the grey is
    // 0.5 x 128 = 64.
    w.light = {f(0.0f), f(0.0f), f(0.2f)};
    const uint32_t dim = water_body_surface_mesh(w, 0, {f(0), f(0), f(50)}).colours[0];
    EXPECT_EQ(dim, 64u * 0x010101u);  // a light from below clamps to 0
}

TEST(WaterSurfaceMesh, EdgeFlagsHoldTheirEdgeAtTheBaseHeight) {
    struct Case {
        uint16_t flags;
        std::vector<size_t> held;  // vertices forced to the base height
    };
    // Vertex indices run along the rows: row(16) is 272 to 288 and column(16) is 16, 33 and so on
    // up to 288.
    auto row = [](size_t i) { std::vector<size_t> v; for (size_t j = 0; j < 17; ++j) v.push_back(17 * i + j); return v; };
    auto column = [](size_t j) { std::vector<size_t> v; for (size_t i = 0; i < 17; ++i) v.push_back(17 * i + j); return v; };
    // One bit for each edge, going round: 1 first row, 2 last column, 4 last row, 8 first column.
    const Case cases[] = {{0, {}}, {1, row(0)}, {2, column(16)}, {4, row(16)}, {8, column(0)}};
    for (const Case& c : cases) {
        WaterBodies w = one_body(c.flags);
        // The border is raised as well, so a held vertex can get 3.5 from the edge flag alone. A
        // free one lies at 3.75.
        for (uint32_t& h : w.bodies[0].heights(w.shown)) h = f(0.25f).bits;
        const WaterSurfaceMesh mesh = water_body_surface_mesh(w, 0, {f(0), f(0), f(50)});
        for (size_t v = 0; v < 289; ++v) {
            const bool held = std::find(c.held.begin(), c.held.end(), v) != c.held.end();
            EXPECT_EQ(mesh.positions[v][2], held ? f(3.5f) : f(3.5f) + f(0.25f)) << c.flags << " " << v;
        }
    }
    // The world has a single body, so index 1 must end the process with this message and not read
    // past the list.
    EXPECT_DEATH(water_body_surface_mesh(one_body(), 1, {f(0), f(0), f(0)}),
                 "index out of bounds: the len is 1 but the index is 1");
}

TEST(WaterTextureStep, ScrollWrapsAndPhasesAdvance) {
    struct Case {
        float scroll, speed;
        uint32_t want;
    };
    // The third case passes 1 and loses exactly 1: 0.9995 + 0.0016 = 1.0011 gives 0.0011. The
    // expected words use the console's own additions, since a sum worked out by the host could
    // differ in the last bit.
    const Case scrolls[] = {
        {0.5f, 0.5f, f(1.0f).bits},                    // 1.0 exactly stays
        {0.0f, -0.0016f, (f(-0.0016f) + f(1.0f)).bits}, // 0.9984
        {0.9995f, 0.0016f, ((f(0.9995f) + f(0.0016f)) - f(1.0f)).bits},
        {0.0f, 0.0f, 0u},
    };
    for (const Case& c : scrolls) {
        WaterBodies w = one_body();
        w.bodies[0].words[water_word::kScrollU] = f(c.scroll).bits;
        w.bodies[0].words[water_word::kScrollSpeedU] = f(c.speed).bits;
        water_body_uv_step(w, 0);
        EXPECT_EQ(w.bodies[0].words[water_word::kScrollU], c.want) << c.scroll << " " << c.speed;
    }
    WaterBodies w = one_body();
    const auto points = water_body_uv_step(w, 0);
    // Each sum is a starting phase plus one step: pi/2 + 0.02 for phase A and -pi/2 - 0.031 for
    // phase B, so the two run in opposite directions.
    const Ps2Float a = bits(0x3fc90fdb) + bits(0x3ca3d70a), b = bits(0xbfc90fdb) + bits(0xbcfdf3b6);
    EXPECT_EQ(w.bodies[0].f32(water_word::kPhaseA), a);
    EXPECT_EQ(w.bodies[0].f32(water_word::kPhaseB), b);
    // Point 0 has flag 1 (phase B, v summed first), point 1 flag 0 (phase A).
    const Ps2Float amp = w.bodies[0].f32(water_word::kWobble);
    // Read after the step, so these are the scroll values that the points of this same step were
    // built from.
    const Ps2Float su = w.bodies[0].f32(water_word::kScrollU), sv = w.bodies[0].f32(water_word::kScrollV);
    const auto sb = formats::ps2_sincos(b), sa = formats::ps2_sincos(a);
    EXPECT_EQ(points[0][0], w.uv_points[0][0] + (su + amp * sb.cos));
    // The brackets matter: this sum adds the scroll to the point first, while the other three add
    // it to the wobble first, and the rounding can differ.
    EXPECT_EQ(points[0][1], (w.uv_points[0][1] + sv) + amp * sb.sin);
    EXPECT_EQ(points[1][0], w.uv_points[1][0] + (su + amp * sa.cos));
    EXPECT_EQ(points[1][1], w.uv_points[1][1] + (sv + amp * sa.sin));
    // A phase past pi comes back by two subtractions of pi.
    w.bodies[0].words[water_word::kPhaseA] = f(3.14f).bits;
    w.bodies[0].words[water_word::kPhaseSpeedA] = f(0.01f).bits;
    water_body_uv_step(w, 0);
    // 3.14 + 0.01 = 3.15 is past pi and ends near -3.133. Taking pi off twice rounds after each
    // subtraction, so the expected value does the same instead of subtracting 2 pi once.
    EXPECT_EQ(w.bodies[0].f32(water_word::kPhaseA), ((f(3.14f) + f(0.01f)) - bits(0x40490fdb)) - bits(0x40490fdb));

    // The step reads the point at index 45, so the table needs at least 46 entries; with 45 it
    // must stop with the message.
    WaterBodies short_table = one_body();
    short_table.uv_points.resize(45);
    EXPECT_DEATH(water_body_uv_step(short_table, 0), "index out of bounds: the len is 45 but the index is 45");
}

}  // namespace
}  // namespace qz::game
