// The thruster flame groups against a plain model of their frame: a held
// model of class 608 whose attach points 0 and 2 lie at its position and
// points 1 and 3 half a unit above it.
#include "qz-engine/src/thruster_render/flame_prims.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>

#include "qz-game/tests/support/item_rig.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;
using game::test::rf;

struct FlameRig {
    FlameTableCell cell;
    game::MobyArray mobys;
    game::HeroRecord hero;
    game::ItemModel model;

    explicit FlameRig(size_t points = kFlameTablePoints, size_t colours = kFlameTablePoints,
                      size_t uvs = kFlameTablePoints) {
        FlameTables t;
        // x and y apart (and exact in binary) so each lane is seen on its own axis.
        for (size_t i = 0; i < points; ++i)
            t.positions.push_back({rf(float(i) / 64.0f), rf(-float(i) / 32.0f), rf(float(i) * 0.01f)});
        for (size_t i = 0; i < colours; ++i) t.colours.push_back(0x80000000u | uint32_t(i));
        for (size_t i = 0; i < uvs; ++i) t.uvs.push_back({rf(float(i)), rf(-1.0f)});
        for (size_t r = 0; r < 4; ++r) {
            t.transform_a[r] = {rf(float(r)), rf(1.0f), rf(2.0f)};
            t.transform_b[r] = {rf(-float(r)), rf(0.5f), rf(1.0f)};
            t.word_pairs[r] = {std::bit_cast<uint32_t>(float(r & 1)), std::bit_cast<uint32_t>(float(r >> 1))};
        }
        for (const auto& uv : t.uvs) cell.scroll_uvs.push_back({uv[0].to_host(), uv[1].to_host()});
        cell.tables = t;

        mobys.records.resize(3);
        game::MobyRecord& m = mobys.records[1];
        m.pvars.assign(128, 0);
        word(8, 1);
        word(4, 1);
        flt(32, 2.0f);
        flt(44, 0.5f);
        for (size_t k = 0; k < 4; ++k) flt(64 + 4 * k, 0.1f * float(k + 1));

        game::ItemClassRecord thruster;
        thruster.class_id = kThrusterClass;
        thruster.pose = game::test::wrench_pose();
        thruster.attach_points = {{0}, {0, 1}, {0}, {0, 1}};
        thruster.scale = rf(1.0f);
        auto classes = std::make_shared<std::vector<game::ItemClassRecord>>();
        classes->push_back(thruster);
        model.classes = classes;
        game::HeldItem held;
        held.held_item_class = kThrusterClass;
        held.held_item_position = {rf(10), rf(20), rf(30)};
        held.held_item_rows = {game::Ps2Vec{rf(1), {}, {}, {}}, game::Ps2Vec{{}, rf(1), {}, {}},
                               game::Ps2Vec{{}, {}, rf(1), {}}};
        hero.held_item = held;
        hero.held_item_tag = 2;  // in hand, as the items' draw leaves it
    }
    void word(size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) mobys.records[1].pvars[at + i] = uint8_t(v >> (8 * i));
    }
    void flt(size_t at, float v) { word(at, std::bit_cast<uint32_t>(v)); }
    std::vector<FxPrimGroup> build(uint64_t row = 1, FxPoint3 eye = {10, 0, 30}) {
        return thruster_flame_prims(cell, {mobys, hero, &model, 3}, row, eye);
    }
};

FxPoint3 render_of(const platform::Vec3& v) { return {v.x, -v.z, v.y}; }

void expect_near(const FxPoint3& got, const FxPoint3& want, const std::string& what) {
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " lane " << i;
}

TEST(ThrusterFlamePrims, NothingWithoutEveryCondition) {
    struct Case {
        const char* name;
        std::function<void(FlameRig&)> change;
        uint64_t row;
    };
    const Case cases[] = {
        {"no tables", [](FlameRig& r) { r.cell.tables.reset(); }, 1},
        {"79 private bytes", [](FlameRig& r) { r.mobys.records[1].pvars.resize(79); }, 1},
        {"row past the table", [](FlameRig&) {}, 3},
        {"flame word 0", [](FlameRig& r) { r.word(8, 0); }, 1},
        {"no model held", [](FlameRig& r) { r.hero.held_item.reset(); }, 1},
        {"a model whose held-item word is 0", [](FlameRig& r) { r.hero.held_item_tag = 0; }, 1},
        {"a model of another class with the same attach points", [](FlameRig& r) {
             auto classes = std::make_shared<std::vector<game::ItemClassRecord>>(*r.model.classes);
             classes->push_back((*classes)[0]);
             classes->back().class_id = 607;
             r.model.classes = classes;
             r.hero.held_item->held_item_class = 607;
         }, 1},
        {"points 2 and 3 missing", [](FlameRig& r) {
             r.word(4, 0);
             auto classes = std::make_shared<std::vector<game::ItemClassRecord>>(*r.model.classes);
             (*classes)[0].attach_points.resize(2);
             r.model.classes = classes;
         }, 1},
    };
    for (const Case& c : cases) {
        FlameRig rig;
        c.change(rig);
        const auto before = rig.cell.scroll_uvs;
        EXPECT_TRUE(rig.build(c.row).empty()) << c.name;
        EXPECT_EQ(rig.cell.scroll_uvs, before) << "no scroll step: " << c.name;
    }
}

TEST(ThrusterFlamePrims, FrameAndTheThreeGroups) {
    FlameRig rig;
    // The words read end at byte 80: a block of that length is enough.
    rig.mobys.records[1].pvars.resize(80);
    const auto out = rig.build();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].texture, kThrusterQuadsTexture);
    EXPECT_EQ(out[1].texture, kThrusterGlowTexture);
    EXPECT_EQ(out[2].texture, kThrusterStripTexture);
    for (const FxPrimGroup& g : out) {
        EXPECT_EQ(g.mode, 1);
        EXPECT_EQ(g.subtract, 0);
    }
    // P (point 0) at the position, Q (point 1) half a unit above: D points
    // down, S = (1, 0, 0), U = S x D = (0, 1, 0).
    const FxPoint3 q{10, 20, 30.5f};
    const FlameFrame f = flame_frame({10, 20, 30}, q);
    expect_near(f.d, {0, 0, -1}, "D");
    expect_near(f.s, {1, 0, 0}, "S");
    expect_near(f.u, {0, 1, 0}, "U");

    // Quad A then quad B: offset o at scale 0.5, corners 1 and 3 less their
    // extensions along D.
    ASSERT_EQ(out[0].buffers.vertex_count(), 8u);
    const FxPoint3 b1{10, 20, 30.5f + 0.075f};
    const float ext[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (size_t quad = 0; quad < 2; ++quad)
        for (size_t c = 0; c < 4; ++c) {
            const FxPoint3 o = quad == 0 ? FxPoint3{float(c), 1, 2} : FxPoint3{-float(c), 0.5f, 1};
            const float e = c == 1 ? ext[2 * quad] : c == 3 ? ext[2 * quad + 1] : 0.0f;
            const FxPoint3 want{b1[0] + o[0] * 0.5f, b1[1] + o[1] * 0.5f, b1[2] - (o[2] * 0.5f - e)};
            expect_near(render_of(out[0].buffers.positions[4 * quad + c]), want,
                        "quad " + std::to_string(quad) + " corner " + std::to_string(c));
            EXPECT_EQ(out[0].buffers.uvs[4 * quad + c].x, float(c & 1));
            EXPECT_EQ(out[0].buffers.uvs[4 * quad + c].y, float(c >> 1));
            EXPECT_EQ(out[0].buffers.colours[4 * quad + c].x, 1.0f);
        }

    // The glow faces the eye straight in front of it along -y: V = (0, -1,
    // 0) (the eye is level with B2 only in x and z), W = V x down, X = V x W.
    ASSERT_EQ(out[1].buffers.vertex_count(), 4u);
    const FxPoint3 b2{10, 20, 30.5f + 0.13f};
    const FxPoint3 eye{10, 0, 30};
    FxPoint3 v{eye[0] - b2[0], eye[1] - b2[1], eye[2] - b2[2]};
    const float lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (float& x : v) x /= lv;
    const FxPoint3 down{0, 0, -1};
    FxPoint3 w{v[1] * down[2] - v[2] * down[1], v[2] * down[0] - v[0] * down[2], v[0] * down[1] - v[1] * down[0]};
    const float lw = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    for (float& x : w) x /= lw;
    const FxPoint3 x{v[1] * w[2] - v[2] * w[1], v[2] * w[0] - v[0] * w[2], v[0] * w[1] - v[1] * w[0]};
    for (size_t c = 0; c < 4; ++c) {
        const FxPoint3 o{float(c), 1, 2};
        FxPoint3 want{};
        for (size_t i = 0; i < 3; ++i) want[i] = b2[i] + 0.1f * (o[0] * v[i] + o[1] * w[i] + o[2] * x[i]);
        expect_near(render_of(out[1].buffers.positions[c]), want, "glow corner " + std::to_string(c));
        const platform::Vec4 colour = out[1].buffers.colours[c];
        EXPECT_EQ(colour.x, 0xFF / 128.0f);
        EXPECT_EQ(colour.y, 0x20 / 128.0f);
        EXPECT_EQ(colour.w, 0x7F / 128.0f);
    }

    // The strip: point i at Q + (i / 64, -i / 32, 0.01 i) x 2 in the flame
    // frame, so i / 32 along S, -i / 16 along U and 0.02 i along D; points
    // 0..147 and 146..195.
    const MeshBuffers& s = out[2].buffers;
    ASSERT_EQ(s.vertex_count(), 148u + 50u);
    expect_near(render_of(s.positions[10]), {10.3125f, 19.375f, 30.5f - 0.2f}, "strip point 10");
    expect_near(render_of(s.positions[148]), {14.5625f, 10.875f, 30.5f - 0.02f * 146}, "second strip's first point");
    EXPECT_EQ(s.indices.size(), 3u * (146 + 48));
    EXPECT_EQ(s.uvs[148].x, 146.0f);
    EXPECT_EQ(s.uvs[148].y, -1.0f - 0.025f);
}

// A frame of no particular axes against its plain model: D the unit from Q
// to P, S the unit of (-D.z, 0, D.x), U = S x D; all three at right angles.
TEST(ThrusterFlamePrims, AGeneralFrame) {
    const FxPoint3 p{1.0f, 2.0f, 3.0f}, q{0.5f, -1.0f, 2.2f};
    const FlameFrame f = flame_frame(p, q);
    const FxPoint3 e{p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    const float le = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    const FxPoint3 d{e[0] / le, e[1] / le, e[2] / le};
    const float ls = std::sqrt(d[2] * d[2] + d[0] * d[0]);
    const FxPoint3 s{-d[2] / ls, 0.0f, d[0] / ls};
    const FxPoint3 u{s[1] * d[2] - s[2] * d[1], s[2] * d[0] - s[0] * d[2], s[0] * d[1] - s[1] * d[0]};
    expect_near(f.d, d, "D");
    expect_near(f.s, s, "S");
    expect_near(f.u, u, "U");
    EXPECT_EQ(f.origin, q);
    const auto dot = [](const FxPoint3& a, const FxPoint3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    EXPECT_NEAR(dot(f.u, f.s), 0.0f, 1e-6f);
    EXPECT_NEAR(dot(f.u, f.d), 0.0f, 1e-6f);
    EXPECT_NEAR(dot(f.u, f.u), 1.0f, 1e-6f);
}

// The glow seen from an eye off every axis: V towards the eye, W = V x
// down, X = V x W, against the plain model.
TEST(ThrusterFlamePrims, TheGlowFacesAnEyeOffTheAxes) {
    FlameRig rig;
    const FxPoint3 eye{4.0f, -7.0f, 35.0f};
    const auto out = rig.build(1, eye);
    ASSERT_EQ(out.size(), 3u);
    const FxPoint3 b2{10, 20, 30.5f + 0.13f};
    const auto unit = [](FxPoint3 v) {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return FxPoint3{v[0] / l, v[1] / l, v[2] / l};
    };
    const auto cross = [](const FxPoint3& a, const FxPoint3& b) {
        return FxPoint3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const FxPoint3 v = unit({eye[0] - b2[0], eye[1] - b2[1], eye[2] - b2[2]});
    // A tilted down vector, taken from the hero record.
    rig.hero.gravity_direction = {Ps2Float::from_host(0.3f), Ps2Float::from_host(-0.2f), Ps2Float::from_host(-0.9f), {}};
    const auto tilted = rig.build(1, eye);
    const FxPoint3 down{0.3f, -0.2f, -0.9f};
    const FxPoint3 w = unit(cross(v, down));
    const FxPoint3 x = cross(v, w);
    for (size_t c = 0; c < 4; ++c) {
        const FxPoint3 o{float(c), 1, 2};
        FxPoint3 want{};
        for (size_t i = 0; i < 3; ++i) want[i] = b2[i] + 0.1f * (o[0] * v[i] + o[1] * w[i] + o[2] * x[i]);
        expect_near(render_of(tilted[1].buffers.positions[c]), want, "glow corner " + std::to_string(c));
    }
}

TEST(ThrusterFlamePrims, StripRangesAreCutAtTheShortestList) {
    struct Case {
        const char* name;
        size_t points, colours, uvs;
        size_t vertices, triangles;
    };
    const Case cases[] = {
        {"150 points: 0..147 and 146..149", 150, 196, 196, 148 + 4, 146 + 2},
        {"100 colours: the first strip only", 196, 100, 196, 100, 98},
        {"147 uvs: the second strip is one point", 196, 196, 147, 147 + 1, 145},
        {"148 points: the second strip two points", 148, 196, 196, 148 + 2, 146},
        {"two points: no triangles", 2, 2, 2, 2, 0},
        {"no points", 0, 196, 196, 0, 0},
    };
    for (const Case& c : cases) {
        FlameRig rig(c.points, c.colours, c.uvs);
        const auto out = rig.build();
        ASSERT_EQ(out.size(), 3u) << c.name;
        EXPECT_EQ(out[2].buffers.vertex_count(), c.vertices) << c.name;
        EXPECT_EQ(out[2].buffers.indices.size(), 3 * c.triangles) << c.name;
    }
}

TEST(ThrusterFlamePrims, TheScrollMovesOncePerBuildAndWraps) {
    FlameRig rig;
    rig.cell.scroll_uvs[0] = {0.0f, -6.98f};
    rig.cell.scroll_uvs[1] = {0.0f, 0.0f};
    float v0 = -6.98f, v1 = 0.0f;
    for (int build = 0; build < 3; ++build) {
        rig.build();
        v0 = v0 - 0.025f;
        if (v0 < -7.0f) v0 = v0 + 7.0f;
        v1 = v1 - 0.025f;
        EXPECT_EQ(rig.cell.scroll_uvs[0][1], v0) << build;
        EXPECT_EQ(rig.cell.scroll_uvs[1][1], v1) << build;
        EXPECT_EQ(rig.cell.scroll_uvs[0][0], 0.0f);
    }
    EXPECT_GT(rig.cell.scroll_uvs[0][1], -0.1f) << "wrapped once";
}

TEST(ThrusterFlamePrims, EqualPointsCollapseOntoQ) {
    FlameRig rig;
    auto classes = std::make_shared<std::vector<game::ItemClassRecord>>(*rig.model.classes);
    (*classes)[0].attach_points = {{0}, {0}, {0}, {0}};
    rig.model.classes = classes;
    const auto out = rig.build();
    ASSERT_EQ(out.size(), 3u);
    const FxPoint3 q{10, 20, 30};
    for (const platform::Vec3& p : out[0].buffers.positions) expect_near(render_of(p), q, "flame quad corner");
    for (const platform::Vec3& p : out[2].buffers.positions) expect_near(render_of(p), q, "strip point");
    // The glow is still spread about Q, facing the eye.
    const platform::Vec3 g0 = out[1].buffers.positions[0], g1 = out[1].buffers.positions[1];
    EXPECT_NE(render_of(g0), render_of(g1));
}

}  // namespace
}  // namespace qz::engine
