// The Vivavezev rope's ribbon: its quads against a plainly written model,
// the steps of a short rope, the straight rope without a wave, the empty
// rope, the refused ropes (too long or not finite, told once a level) and
// the mesh's vertices and indices; the rope system: its entity made once a
// level from the level's rope texture, its mesh rebuilt in place while the
// rope is out, hidden while it is not, nothing outside play.
#include "qz-engine/src/moby_attach/vivavezev_rope.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/src/render_target.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/tests/support/rope_source_fakes.hpp"

namespace qz::engine {
namespace {

using RopeTestVec = std::array<float, 3>;

// The rope as written out: every step, every vector sum, one loop.
std::vector<RopeQuad> model_rope(const VivavezevRopeInput& r) {
    const float pi = 3.1415927f;
    const float dx = r.end[0] - r.start[0], dy = r.end[1] - r.start[1], dz = r.end[2] - r.start[2];
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    std::vector<RopeQuad> out;
    if (!(length > 0.0f)) return out;
    float wx = -0.1f * dy, wy = 0.1f * dx;
    const float wl = std::sqrt(wx * wx + wy * wy + 0.0f * 0.0f);
    if (wl > 0) {
        wx /= wl;
        wy /= wl;
    } else {
        wx = wy = 0;
    }
    const float c = std::cos(r.wave_angle);
    RopeTestVec a = {r.start[0], r.start[1], r.start[2] - 0.05f}, b = {r.start[0], r.start[1], r.start[2] + 0.05f};
    RopeTestVec p = r.start;
    for (float s = 0; s < length;) {
        const float step = std::min(length - s, 0.2f);
        s += step;
        for (int k = 0; k < 3; ++k) p[k] += (k == 0 ? dx : k == 1 ? dy : dz) * (step / length);
        const float w2 = r.wave_length != 0 ? std::sin(pi * s / r.wave_length) : 0.0f;
        const float o = std::sin(pi * s / length) * w2 * c * r.wave_amplitude;
        const float vx = p[0] - r.camera[0], vy = p[1] - r.camera[1], vz = p[2] - r.camera[2];
        float nx = vy * dz - vz * dy, ny = vz * dx - vx * dz, nz = vx * dy - vy * dx;
        const float nl = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (nl > 0) {
            nx = nx / nl * 0.05f;
            ny = ny / nl * 0.05f;
            nz = nz / nl * 0.05f;
        } else {
            nx = ny = nz = 0;
        }
        const RopeTestVec na = {p[0] + nx + wx * o, p[1] + ny + wy * o, p[2] + nz + 0.0f * o};
        const RopeTestVec nb = {p[0] - nx + wx * o, p[1] - ny + wy * o, p[2] - nz + 0.0f * o};
        out.push_back({a, na, b, nb});
        a = na;
        b = nb;
    }
    return out;
}

TEST(VivavezevRope, AgreesWithThePlainModel) {
    const std::vector<VivavezevRopeInput> ropes = {
        {{10, 20, 5}, {12, 23, 9}, 0.3f, 1.7f, 0.4f, {0, 0, 10}},
        {{-3, 4, 0}, {-3, 4, 25}, 1.1f, 3.0f, 1.0f, {5, 5, 5}},  // vertical: no wave direction
        {{0, 0, 0}, {25, 0, 0}, 0.0f, 0.0f, 1.0f, {0, 0, 10}},   // no wave length
        {{100, 200, 30}, {90, 205, 28}, 2.5f, 0.9f, 2.0f, {100, 200, 30}},
    };
    for (size_t i = 0; i < ropes.size(); ++i) {
        const auto got = vivavezev_rope_quads(ropes[i]);
        ASSERT_TRUE(got) << i;
        const std::vector<RopeQuad> want = model_rope(ropes[i]);
        ASSERT_EQ(got->size(), want.size()) << i;
        for (size_t q = 0; q < want.size(); ++q)
            for (size_t k = 0; k < 4; ++k)
                for (size_t c = 0; c < 3; ++c)
                    ASSERT_NEAR((*got)[q][k][c], want[q][k][c], 2e-5f * (1.0f + std::fabs(want[q][k][c])))
                        << i << " quad " << q << " corner " << k;
    }
}

TEST(VivavezevRope, EdgeCases) {
    // A rope of 0.5 gives three quads: steps 0.2, 0.2 and 0.1.
    VivavezevRopeInput half{{1, 2, 3}, {1.5f, 2, 3}, 0.0f, 0.0f, 0.0f, {1, 2, 13}};
    auto q = vivavezev_rope_quads(half);
    ASSERT_TRUE(q);
    ASSERT_EQ(q->size(), 3u);
    const float mids[] = {1.2f, 1.4f, 1.5f};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(((*q)[k][1][0] + (*q)[k][3][0]) / 2, mids[k], 1e-6f) << k;
        EXPECT_NEAR((*q)[k][1][1] + (*q)[k][3][1], 4.0f, 1e-6f) << "straight: no wave";
    }
    // The first quad starts at the start's two corners 0.05 below and above.
    EXPECT_EQ((*q)[0][0], (RopeTestVec{1, 2, 3 - 0.05f}));
    EXPECT_EQ((*q)[0][2], (RopeTestVec{1, 2, 3 + 0.05f}));
    // Each quad goes on from where the last ended.
    EXPECT_EQ((*q)[1][0], (*q)[0][1]);
    EXPECT_EQ((*q)[1][2], (*q)[0][3]);
    // The side vector is 0.05 long, across the rope and the view.
    const RopeTestVec a = (*q)[2][1], b = (*q)[2][3];
    EXPECT_NEAR(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), 0.1f, 1e-6f);
    // With wave length 0 or amplitude 0 the rope is straight.
    for (const auto& [length, amplitude] : std::vector<std::pair<float, float>>{{0.0f, 2.0f}, {1.3f, 0.0f}}) {
        VivavezevRopeInput r{{0, 0, 0}, {3, 4, 0}, 0.2f, length, amplitude, {0, 0, 10}};
        const std::vector<RopeQuad> quads = vivavezev_rope_quads(r).value_or(std::vector<RopeQuad>{});
        ASSERT_FALSE(quads.empty());
        for (const RopeQuad& quad : quads) {
            const float cx = (quad[1][0] + quad[3][0]) / 2, cy = (quad[1][1] + quad[3][1]) / 2;
            EXPECT_NEAR(cx * 4 - cy * 3, 0.0f, 1e-5f) << length << " " << amplitude;
        }
    }
    // A rope whose end is its start: no quads, but a rope.
    VivavezevRopeInput none{{5, 5, 5}, {5, 5, 5}, 0, 1, 1, {0, 0, 0}};
    ASSERT_TRUE(vivavezev_rope_quads(none));
    EXPECT_TRUE(vivavezev_rope_quads(none)->empty());
    // The longest rope is drawn; a longer one or one that is not finite is not.
    struct Refused {
        std::array<float, 3> end;
        bool drawn;
        size_t quads;
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const Refused& r : std::vector<Refused>{{{4096, 0, 0}, true, 20480},
                                                 {{4097, 0, 0}, false, 0},
                                                 {{1e30f, 0, 0}, false, 0},
                                                 {{inf, 0, 0}, false, 0},
                                                 {{0, nan, 0}, false, 0}}) {
        const auto got = vivavezev_rope_quads({{0, 0, 0}, r.end, 0, 1, 1, {0, 0, 10}});
        EXPECT_EQ(got.has_value(), r.drawn) << r.end[0];
        if (got) {
            // One quad per 0.2 units, give or take the rounding of the float sum of 20,000 steps.
            EXPECT_GE(got->size(), r.quads - 8);
            EXPECT_LE(got->size(), r.quads + 8);
        }
    }
    // A camera that is not finite counts as the largest float of its sign.
    VivavezevRopeInput far = half;
    far.camera = {1, 2, inf};
    VivavezevRopeInput largest = half;
    largest.camera = {1, 2, std::numeric_limits<float>::max()};
    const auto far_quads = vivavezev_rope_quads(far), largest_quads = vivavezev_rope_quads(largest);
    ASSERT_TRUE(far_quads && largest_quads);
    EXPECT_EQ(*far_quads, *largest_quads);
}

TEST(VivavezevRope, ARefusedRopeIsToldOnceALevel) {
    VivavezevRopeWarning level;
    const VivavezevRopeInput long_rope{{1, 2, 3}, {5000, 6, 7}, 0.5f, 1, 1, {0, 0, 10}};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(level.quads_or_warn(long_rope).empty());
    EXPECT_TRUE(level.quads_or_warn(long_rope).empty());
    EXPECT_EQ(level.quads_or_warn({{0, 0, 0}, {1, 0, 0}, 0, 1, 1, {0, 0, 10}}).size(), 5u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "moby attach: the Vivavezev rope from (1, 2, 3) to (5000, 6, 7) is longer than 4096 units or not "
              "finite: not drawn\n");
    VivavezevRopeWarning next_level;
    testing::internal::CaptureStderr();
    next_level.quads_or_warn(long_rope);
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << "a new level tells it again";
}

TEST(VivavezevRope, TheMeshOfTheQuads) {
    const RopeQuad q0 = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}};
    const RopeQuad q1 = {{{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}}};
    const RopeMeshData m = rope_mesh_data({q0, q1});
    ASSERT_EQ(m.positions.size(), 8u);
    EXPECT_EQ(m.positions[0], (std::array<float, 3>{1, 3, -2}));
    EXPECT_EQ(m.positions[3], (std::array<float, 3>{10, 12, -11}));
    EXPECT_EQ(m.positions[7], (std::array<float, 3>{0, 0, -4}));
    EXPECT_EQ(m.uvs[0], (std::array<float, 2>{0, 0}));
    EXPECT_EQ(m.uvs[1], (std::array<float, 2>{1, 0}));
    EXPECT_EQ(m.uvs[3], (std::array<float, 2>{1, 1}));
    EXPECT_EQ(m.uvs[6], (std::array<float, 2>{0, 1}));
    EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}));
}

// A level whose FX texture bank holds `entries` pictures (none: no bank),
// entry 15 (when there) of 4 x 1 texels with the alphas 200, 100, 128 and 127.
LevelData rope_level(size_t entries, uint8_t red) {
    LevelData level;
    if (entries == 0) return level;
    level.particles.banks.emplace().fx_textures.resize(entries);
    if (entries > 15)
        level.particles.banks->fx_textures[15] =
            formats::RgbaPicture{{red, 2, 3, 200, red, 5, 6, 100, 7, 8, 9, 128, 1, 1, 1, 127}, 4, 1};
    return level;
}

struct RopeWorld {
    platform::World w;
    std::shared_ptr<RecordingRopeSource> fake = std::make_shared<RecordingRopeSource>();
    VivavezevRope rope;
    RopeWorld() {
        rope.source = fake;
        w.insert_resource(platform::Materials{});
        w.insert_resource(platform::Meshes{});
        w.insert_resource(platform::Images{});
        w.insert_resource(LevelGeneration{1});
    }
    void out(bool present, uint8_t flag, float length = 0.5f) {
        VivavezevRopeFrame f;
        f.present = present ? 1 : 0;
        f.rope = flag;
        f.input.start = {10, 20, 3};
        f.input.end = {10 + length, 20, 3};
        f.input.camera = {10, 15, 3};
        fake->next = f;
    }
    void frame() {
        rope.run(w);
        w.apply_commands();
    }
    std::vector<platform::Entity> ropes() {
        std::vector<platform::Entity> out;
        w.each<const platform::Name>([&](platform::Entity e, const platform::Name& n) {
            if (n.value == "Vivavezev rope") out.push_back(e);
        });
        return out;
    }
    const platform::Mesh& mesh() { return *w.res<platform::Meshes>().get(rope.mesh); }
    platform::Visibility visibility(platform::Entity e) { return *w.get<platform::Visibility>(e); }
};

TEST(VivavezevRopeSystem, NothingOutsidePlayOrWhileTheRopeIsIn) {
    RopeWorld r;
    r.w.insert_resource(rope_level(16, 9));
    r.frame();
    EXPECT_EQ(r.fake->asked, 1);
    EXPECT_TRUE(r.ropes().empty()) << "no Play";
    for (const auto& [present, flag] : {std::pair{false, uint8_t{1}}, {true, uint8_t{0}}, {true, uint8_t{2}}}) {
        r.out(present, flag);
        r.frame();
        EXPECT_TRUE(r.ropes().empty()) << int(present) << " " << int(flag);
    }
}

std::array<formats::Ps2Float, 3> rope_ps2(float x, float y, float z) {
    return {formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(y), formats::Ps2Float::from_host(z)};
}

// The game's source: nothing outside play; the rope is out while the hero's
// Vivavezev state is set up and its rope block is on, from the block's start
// to its end with its wave, seen from the follow camera. The system with
// that source draws the rope the block holds.
TEST(VivavezevRopeSystem, ThePlaySourceReadsTheHerosRopeBlock) {
    PlayVivavezevRopeSource source;
    platform::World empty;
    EXPECT_FALSE(source.frame(empty)) << "no Play";

    gameplay::Play play;
    play.game.tick.camera.view.eye = rope_ps2(4, 5, 6);
    game::VivavezevRope& block = play.game.tick.hero.equipment.vivavezev.rope;
    block.start = rope_ps2(10, 20, 3);
    block.end = rope_ps2(10.5f, 20, 3.25f);
    block.phase = formats::Ps2Float::from_host(0.25f);
    block.width = formats::Ps2Float::from_host(0.4f);
    block.amplitude = formats::Ps2Float::from_host(0.3f);
    struct Case {
        uint8_t set_up;
        uint32_t on;
        bool active;
    };
    for (const Case& c : {Case{0, 1, false}, Case{1, 0, false}, Case{1, 1, true}, Case{1, 0x101, true}}) {
        play.game.tick.hero.vivavezev_state.flags[0] = c.set_up;
        block.on = c.on;
        const VivavezevRopeFrame f = vivavezev_rope_frame(play);
        EXPECT_EQ(f.active(), c.active) << int(c.set_up) << " " << c.on;
    }
    const VivavezevRopeFrame f = vivavezev_rope_frame(play);
    EXPECT_EQ(f.input.start, (std::array<float, 3>{10, 20, 3}));
    EXPECT_EQ(f.input.end, (std::array<float, 3>{10.5f, 20, 3.25f}));
    EXPECT_EQ(f.input.wave_angle, 0.25f);
    EXPECT_EQ(f.input.wave_length, 0.4f);
    EXPECT_EQ(f.input.wave_amplitude, 0.3f);
    EXPECT_EQ(f.input.camera, (std::array<float, 3>{4, 5, 6})) << "the follow camera's position";

    // The system as the plug-in builds it, over that Play.
    platform::World w;
    w.insert_resource(platform::Materials{});
    w.insert_resource(platform::Meshes{});
    w.insert_resource(platform::Images{});
    w.insert_resource(LevelGeneration{1});
    w.insert_resource(rope_level(16, 9));
    w.insert_resource(std::move(play));
    VivavezevRope rope;
    rope.run(w);
    w.apply_commands();
    const platform::Mesh* mesh = w.res<platform::Meshes>().get(rope.mesh);
    ASSERT_TRUE(mesh);
    const RopeMeshData want = rope_mesh_data(*vivavezev_rope_quads(f.input));
    ASSERT_EQ(mesh->positions.size(), want.positions.size());
    EXPECT_EQ(want.positions.size(), 4u * 3) << "three quads of the wavy rope";
    for (size_t i = 0; i < want.positions.size(); ++i)
        EXPECT_EQ(mesh->positions[i], (platform::Vec3{want.positions[i][0], want.positions[i][1], want.positions[i][2]}))
            << i;
    ASSERT_TRUE(rope.entity);
    EXPECT_EQ(*w.get<platform::Visibility>(*rope.entity), platform::Visibility::Inherited);
}

TEST(VivavezevRopeSystem, WithoutTheRopeTextureNoRopeIsMade) {
    for (const size_t entries : {size_t{0}, size_t{15}, size_t{16}}) {
        SCOPED_TRACE(entries);
        RopeWorld r;
        LevelData level = rope_level(entries, 9);
        if (entries == 16) level.particles.banks->fx_textures[15].reset();
        r.w.insert_resource(std::move(level));
        r.out(true, 1);
        r.frame();
        EXPECT_TRUE(r.ropes().empty());
        // Tried again every frame: the texture once there gives the rope.
        r.w.res_mut<LevelData>() = rope_level(16, 9);
        r.frame();
        EXPECT_EQ(r.ropes().size(), 1u);
    }
}

TEST(VivavezevRopeSystem, TheRopeIsMadeOnceAndFollowsItsFlags) {
    RopeWorld r;
    r.w.insert_resource(rope_level(20, 9));
    r.out(true, 1);
    r.frame();
    const std::vector<platform::Entity> made = r.ropes();
    ASSERT_EQ(made.size(), 1u);
    const platform::Entity e = made[0];
    EXPECT_EQ(r.visibility(e), platform::Visibility::Inherited);
    const platform::MeshDraw& draw = *r.w.get<platform::MeshDraw>(e);
    EXPECT_EQ(draw.mesh.id, r.rope.mesh.id);
    // The texture: alphas from 128 up opaque, lower ones doubled; the material shows it.
    const platform::Material& m = *r.w.res<platform::Materials>().get(draw.material);
    EXPECT_EQ(m.shader, "sprite");
    EXPECT_TRUE(m.double_sided);
    ASSERT_EQ(m.textures.size(), 1u);
    const platform::Image& img = *r.w.res<platform::Images>().get(m.textures[0].second);
    EXPECT_EQ(img.width, 4u);
    EXPECT_EQ(img.height, 1u);
    EXPECT_EQ(img.pixels, (std::vector<uint8_t>{9, 2, 3, 255, 9, 5, 6, 200, 7, 8, 9, 255, 1, 1, 1, 254}));
    // A rope of 0.5: three quads.
    EXPECT_EQ(r.mesh().positions.size(), 12u);
    EXPECT_EQ(r.mesh().uvs.size(), 12u);
    EXPECT_EQ(r.mesh().indices.size(), 18u);
    const RopeMeshData want = rope_mesh_data(*vivavezev_rope_quads(r.fake->next->input));
    for (size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(r.mesh().positions[k].x, want.positions[k][0]) << k;
        EXPECT_EQ(r.mesh().positions[k].z, want.positions[k][2]) << k;
    }

    // Longer: the same entity and mesh, rebuilt.
    const uint32_t mesh_id = r.rope.mesh.id;
    r.out(true, 1, 1.0f);
    r.frame();
    EXPECT_EQ(r.ropes(), made);
    EXPECT_EQ(r.rope.mesh.id, mesh_id);
    EXPECT_EQ(r.mesh().positions.size(), 20u);
    // In: hidden, the last mesh kept.
    r.out(true, 0);
    r.frame();
    EXPECT_EQ(r.visibility(e), platform::Visibility::Hidden);
    EXPECT_EQ(r.mesh().positions.size(), 20u);
    // Out again with its end at its start: an empty mesh, shown.
    r.out(true, 1, 0.0f);
    r.frame();
    EXPECT_EQ(r.ropes(), made);
    EXPECT_EQ(r.visibility(e), platform::Visibility::Inherited);
    EXPECT_TRUE(r.mesh().positions.empty());
    EXPECT_TRUE(r.mesh().indices.empty());
}

// A rope past the longest drawn is an empty mesh, told once a level.
TEST(VivavezevRopeSystem, ARefusedRopeIsToldOnceALevel) {
    RopeWorld r;
    r.w.insert_resource(rope_level(16, 9));
    r.out(true, 1, 5000.0f);
    testing::internal::CaptureStderr();
    r.frame();
    r.frame();
    const std::string first = testing::internal::GetCapturedStderr();
    ASSERT_EQ(r.ropes().size(), 1u);
    EXPECT_TRUE(r.mesh().positions.empty());
    EXPECT_EQ(r.visibility(r.ropes()[0]), platform::Visibility::Inherited);
    const auto count = [](const std::string& text) {
        size_t n = 0;
        for (size_t at = text.find("Vivavezev rope"); at != std::string::npos; at = text.find("Vivavezev rope", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(first), 1u) << first;
    r.w.res_mut<LevelGeneration>().value = 2;
    testing::internal::CaptureStderr();
    r.frame();
    EXPECT_EQ(count(testing::internal::GetCapturedStderr()), 1u) << "told again in the next level";
}

TEST(VivavezevRopeSystem, ANewLevelMakesTheRopeAnewWithItsTexture) {
    RopeWorld r;
    r.w.insert_resource(rope_level(16, 9));
    r.out(true, 1);
    r.frame();
    ASSERT_EQ(r.ropes().size(), 1u);
    const platform::Entity first = r.ropes()[0];
    r.w.despawn(first);  // the level's entities go with it
    r.w.res_mut<LevelData>() = rope_level(16, 77);
    r.w.res_mut<LevelGeneration>().value = 2;
    r.frame();
    ASSERT_EQ(r.ropes().size(), 1u);
    const platform::Entity second = r.ropes()[0];
    EXPECT_NE(second, first);
    const platform::Material& m =
        *r.w.res<platform::Materials>().get(r.w.get<platform::MeshDraw>(second)->material);
    EXPECT_EQ(r.w.res<platform::Images>().get(m.textures[0].second)->pixels[0], 77) << "the new level's texture";
    EXPECT_EQ(r.visibility(second), platform::Visibility::Inherited);
}

}  // namespace
}  // namespace qz::engine
