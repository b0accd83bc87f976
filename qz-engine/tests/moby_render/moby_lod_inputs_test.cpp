// What the LOD pass gathers per slot: point lights summed in the moby's own
// frame (lights at zero distance or at their radius left out), their words
// in the instance record, the bounding sphere between two sequences, the
// metal vectors; and the pass itself handing out point lights and instance
// words.
#include "qz-engine/src/moby_render/moby_lod_inputs.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "platform/src/app.hpp"
#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/moby_render/moby_lod_pass.hpp"

namespace qz::engine {
namespace {

constexpr std::array<float, 9> kUnitRotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(MobyLodInputs, PointLightsInTheMobysFrame) {
    struct Case {
        const char* what;
        std::vector<PointLight> lights;
        size_t count;
        std::array<float, 9> axes;
        PointLightResult want;
    };
    const PointLight east{{1.0f, 0.5f, 0.25f}, {5, 0, 0}, 10, 0};
    const PointLight west{{1.0f, 1.0f, 1.0f}, {-5, 0, 0}, 10, 0};
    const PointLight at_centre{{1, 1, 1}, {0, 0, 0}, 10, 0};
    const PointLight at_radius{{1, 1, 1}, {0, 10, 0}, 10, 0};
    const Case cases[] = {
        {"one light halfway to its radius", {east}, 1, kUnitRotation, {1, {1, 0, 0}, {0.5f, 0.25f, 0.125f}}},
        {"only the first `count` lights", {east, west}, 1, kUnitRotation, {1, {1, 0, 0}, {0.5f, 0.25f, 0.125f}}},
        // Equal and opposite: found, the direction sums to zero and stays so.
        {"two opposite lights", {east, {{1, 1, 1}, {-5, 0, 0}, 10, 0}}, 2, kUnitRotation, {1, {0, 0, 0}, {1, 0.75f, 0.625f}}},
        {"zero distance and the radius itself", {at_centre, at_radius}, 2, kUnitRotation, {0, {0, 0, 0}, {0, 0, 0}}},
        {"half a unit away", {{{1, 1, 1}, {0.5f, 0, 0}, 10, 0}}, 1, kUnitRotation, {1, {1, 0, 0}, {0.95f, 0.95f, 0.95f}}},
        // The moby's first axis is world y, its second world x: a light on world +x lies along its second.
        {"turned moby", {east}, 1, {0, 1, 0, 1, 0, 0, 0, 0, 1}, {1, {0, 1, 0}, {0.5f, 0.25f, 0.125f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PointLightResult r = accumulate_point_light(c.lights, c.count, {0, 0, 0}, c.axes);
        EXPECT_EQ(r.found, c.want.found);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(r.direction[k], c.want.direction[k], 1e-6f) << k;
            EXPECT_NEAR(r.colour[k], c.want.colour[k], 1e-6f) << k;
        }
    }
    // Weights fall off linearly: a light at 3/4 of its radius counts a quarter.
    const PointLightResult far = accumulate_point_light(std::vector{PointLight{{4, 4, 4}, {0, 0, 7.5f}, 10, 0}}, 1,
                                                        {0, 0, 0}, kUnitRotation);
    EXPECT_NEAR(far.colour[0], 1.0f, 1e-6f);
    EXPECT_NEAR(far.direction[2], 1.0f, 1e-6f);
}

uint32_t word_at(const std::vector<uint8_t>& r, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, r.data() + at, 4);
    return v;
}

TEST(MobyLodInputs, PointLightWordsOfTheRecord) {
    std::vector<uint8_t> record(208, 0);
    const uint32_t back = std::bit_cast<uint32_t>(-0.5f);
    std::memcpy(record.data() + 168, &back, 4);
    const PointLightResult lit{1, {0.6f, 0.0f, 0.8f}, {2, 3, 4}};
    EXPECT_TRUE(write_point_light(record, lit));
    EXPECT_EQ(word_at(record, 72), std::bit_cast<uint32_t>(0.6f));
    EXPECT_EQ(word_at(record, 88), 0u);
    EXPECT_EQ(word_at(record, 104), std::bit_cast<uint32_t>(0.8f));
    EXPECT_EQ(word_at(record, 148), std::bit_cast<uint32_t>(3.0f));
    EXPECT_EQ(word_at(record, 168), 0u);  // the third light is not a back light
    EXPECT_FALSE(write_point_light(record, lit));
    // Nothing found: every word back to 0.
    EXPECT_TRUE(write_point_light(record, {}));
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 64, record.end()), std::vector<uint8_t>(144, 0));
    // A record too short for the colours takes the directions only.
    std::vector<uint8_t> short_record(120, 0);
    EXPECT_TRUE(write_point_light(short_record, lit));
    EXPECT_EQ(word_at(short_record, 104), std::bit_cast<uint32_t>(0.8f));
    EXPECT_EQ(short_record.size(), 120u);
}

TEST(MobyLodInputs, SphereBetweenTwoSequences) {
    const std::array<float, 4> fallback{0, 0, 0, 1};
    const std::vector<std::optional<std::array<float, 4>>> spheres = {
        std::array<float, 4>{0, 0, 0, 10}, std::nullopt, std::array<float, 4>{4, 8, 0, 2}};
    struct Case {
        uint8_t current, target;
        float phase;
        std::array<float, 4> want;
    };
    const Case cases[] = {
        {255, 2, 0.5f, {4, 8, 0, 2}},          // no current sequence: the target's
        {2, 2, 0.5f, {4, 8, 0, 2}},            // the same sequence
        {0, 2, 0.25f, {1, 2, 0, 8}},           // a quarter of the way
        {0, 1, 0.5f, {0, 0, 0, 5.5f}},         // a sequence without a sphere: the fallback
        {0, 9, 1.0f, {0, 0, 0, 1}},            // out of range
        {9, 9, 0.0f, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        formats::MobyAnimState s;
        s.current_sequence = c.current;
        s.target_sequence = c.target;
        s.phase = formats::Ps2Float::from_host(c.phase);
        EXPECT_EQ(moby_anim_sphere(spheres, s, fallback), c.want) << int(c.current) << " " << int(c.target);
    }
}

TEST(MobyLodInputs, MetalVectorsPerAxisOfTheMoby) {
    // Camera behind the moby along game -y, right +x, up +z (forward +y).
    const std::array<float, 3> centre{0, 0, 0}, camera{0, -10240, 0}, right{1, 0, 0}, up{0, 0, 1};
    const float h = std::sqrt(0.5f);
    const std::array<float, 9> turned = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // a quarter about z
    struct Case {
        const char* what;
        std::array<float, 3> centre;
        std::array<float, 9> rows;
        std::array<float, 9> want;  // one vector per axis of the moby
    };
    const Case cases[] = {
        // Straight ahead the vectors are the moby's axes in the camera's
        // frame (right, up, forward).
        {"ahead", centre, kUnitRotation, {1, 0, 0, 0, 0, 1, 0, 1, 0}},
        {"ahead, turned", centre, turned, {0, 0, 1, -1, 0, 0, 0, 1, 0}},
        // 45 degrees to the right: a = (h, 0, h), each axis bent by it.
        {"to the right", {10240, 0, 0}, kUnitRotation, {h, 0, h, -0.5f, 0, 0.5f, 0, h, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::array<float, 9> got = lod_blend_params(c.centre, 1, camera, right, up, c.rows);
        for (size_t k = 0; k < 9; ++k) EXPECT_NEAR(got[k], c.want[k], 1e-6f) << k;
    }
}

// A camera turned off every axis: its forward is up x right = (-1, 2, -2) / 3.
// Looking straight at the moby each axis comes out as its coordinates on
// right, up and forward; looking halfway between right and up, axis j
// comes out as (-up_j / 2, -forward_j / h, right_j / h) with h = sqrt(2).
TEST(MobyLodInputs, MetalVectorsOfATurnedCamera) {
    const std::array<float, 3> right{2.0f / 3, 2.0f / 3, 1.0f / 3}, up{-2.0f / 3, 1.0f / 3, 2.0f / 3};
    const std::array<float, 3> forward{-1.0f / 3, 2.0f / 3, -2.0f / 3}, camera{100, 200, 300};
    const float c = std::sqrt(0.5f);
    for (const bool ahead : {true, false}) {
        SCOPED_TRACE(ahead ? "ahead" : "between right and up");
        std::array<float, 3> centre{};
        for (size_t k = 0; k < 3; ++k)
            centre[k] = camera[k] + (ahead ? 5 * forward[k] : 5 * c * (right[k] + up[k]));
        const std::array<float, 9> got = lod_blend_params(centre, 1, camera, right, up, kUnitRotation);
        for (size_t j = 0; j < 3; ++j) {
            const std::array<float, 3> want = ahead ? std::array<float, 3>{right[j], up[j], forward[j]}
                                                    : std::array<float, 3>{-up[j] / 2, -c * forward[j], c * right[j]};
            for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(got[3 * j + k], want[k], 1e-5f) << j << ", " << k;
        }
    }
}

// Slot 1 in front of the camera, slot 2 hidden after having had light.
MobyOcclusion lit_and_hidden_slots() {
    MobyOcclusion s;
    s.slots.resize(3);
    for (size_t i = 1; i < 3; ++i) {
        MobySlot& slot = s.slots[i];
        slot.occupied = true;
        slot.lod.position = {0, 5, 0};
        slot.lod.rotation = kUnitRotation;
        slot.lod.scale = 1024;
        slot.lod.draw_distance = 100;
        slot.lod.lod_distance = 10;
        slot.sphere = {0, 0, 0, 1};
    }
    s.settings.resize(3);
    s.settings[1].instance_word = 77;
    s.hidden = {0, 0, 1};
    s.moved.assign(3, 0);
    s.point_lit = {0, 0, 1};
    s.lod_states.assign(3, MobyLodState{});
    s.lod_bytes = moby_lod_record_defaults(3);
    s.instance_bytes.assign(3 * kMobyInstanceBytes, 0);
    const float colour = 1.0f;
    std::memcpy(s.instance_bytes.data() + 2 * kMobyInstanceBytes + 144, &colour, 4);
    return s;
}

TEST(MobyLodInputs, ThePassHandsOutLightsAndInstanceWords) {
    MobyOcclusion s = lit_and_hidden_slots();
    MobyLodCamera cam;
    cam.right = {1, 0, 0};
    cam.up = {0, 0, 1};
    cam.forward = {0, 1, 0};
    const std::vector<PointLight> lights = {{{1, 1, 1}, {0, 5, 2}, 4, 0}};
    MobyLodFrame frame;
    frame.camera = cam;
    frame.lights = lights;
    std::vector<uint8_t> bytes;
    std::vector<MobyLodState> next;
    std::vector<MobySlotLight> lit;
    moby_lod_pass(s, frame, bytes, next, &lit);
    ASSERT_EQ(lit.size(), 2u);
    EXPECT_EQ(lit[0].slot, 1u);
    EXPECT_EQ(lit[0].light.found, 1u);
    EXPECT_NEAR(lit[0].light.direction[2], 1.0f, 1e-6f);
    EXPECT_NEAR(lit[0].light.colour[0], 0.5f, 1e-6f);
    EXPECT_EQ(lit[1].slot, 2u);  // hidden: its light is cleared
    EXPECT_EQ(lit[1].light.found, 0u);
    apply_moby_slot_words(s, lit);
    EXPECT_TRUE(s.dirty);
    EXPECT_EQ(s.point_lit, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(word_at(s.instance_bytes, kMobyInstanceBytes + 204), 77u);
    EXPECT_EQ(word_at(s.instance_bytes, 2 * kMobyInstanceBytes + 144), 0u);
    // Without lights and with no slot lit, nothing is handed out and nothing changes.
    s.dirty = false;
    frame.lights = {};
    s.point_lit = {0, 0, 0};
    moby_lod_pass(s, frame, bytes, next, &lit);
    EXPECT_TRUE(lit.empty());
    apply_moby_slot_words(s, lit);
    EXPECT_FALSE(s.dirty);
}

// The system spawns a slot's set the first time the slot reaches its state
// and marks the game moby drawn when its slot comes out of hiding.
TEST(MobyLodInputs, TheSystemSpawnsMissingSetsAndMarksMobysDrawn) {
    platform::App app;
    platform::World& w = app.world();
    MobyOcclusion s = lit_and_hidden_slots();
    s.hidden = {0, 0, 0};
    s.lod_states[1].level = 2;
    s.lod_states[2].level = 2;
    s.anim_links = {std::nullopt, 0, std::nullopt};
    platform::Meshes meshes;
    MobyMeshEntry entry;
    entry.mesh = meshes.add(platform::Mesh{});
    s.class_meshes[0].main.entries = {entry};
    s.slots[1].world_translation = {0, 0, -5};
    s.slots[2].class_index = 9;
    platform::StorageBuffers buffers;
    s.lod_buffer = buffers.add({s.lod_bytes, "lod"});
    s.instance_buffer = buffers.add({s.instance_bytes, "instances"});
    w.insert_resource(std::move(meshes));
    w.insert_resource(std::move(buffers));
    w.insert_resource(std::move(s));
    MobyAnim anim = moby_anim_new(std::vector<MobyAnimSeed>(1), {0}, 0, {}, true);
    w.insert_resource(std::move(anim));
    app.add_system(platform::schedule::PostUpdate, update_moby_lod());
    const platform::Entity cam = w.spawn();
    w.insert(cam, platform::Camera{});
    w.insert(cam, platform::Camera3d{});
    w.insert(cam, platform::Transform{});
    app.update();
    app.update();
    const MobyOcclusion& after = w.res<MobyOcclusion>();
    ASSERT_EQ(after.slots[1].mesh_sets.size(), 1u);
    const auto& set = after.slots[1].mesh_sets.at({0, MobyBlend::Plain});
    ASSERT_EQ(set.size(), 1u);  // the grey texel and opaque vertices: one Opaque entity
    EXPECT_EQ(w.get<platform::Name>(set[0])->value, "moby 1 class 0 high Plain tex -1 Opaque");
    EXPECT_EQ(*w.get<platform::Visibility>(set[0]), platform::Visibility::Inherited);
    EXPECT_FLOAT_EQ(w.get<platform::Transform>(set[0])->translation.z, -5.0f);
    // Slot 2's class has no entry in the mesh table: an empty set.
    EXPECT_TRUE(after.slots[2].mesh_sets.at({0, MobyBlend::Plain}).empty());
    const MobyAnim& a = w.res<MobyAnim>();
    ASSERT_EQ(a.instances.size(), 1u);
    EXPECT_EQ(a.instances[0].active, 1);
    EXPECT_TRUE(a.became_visible);
}

}  // namespace
}  // namespace qz::engine
