// Dynamic moby slots, frame by frame on one slot: the first description
// spawns its set, an alpha below 128 swaps to the Translucent set, a twin
// toggle queues one twin switch and nothing else, an absent description
// hides everything and the same description again shows the old set without
// spawning, metal strength 0 hides the metal set only, and the LOD record.
#include "qz-engine/src/moby_render/moby_dynamic_slot.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/tests/support/moby_packets.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

// Class 12: one untextured opaque triangle and one chrome metal triangle.
formats::LevelMobyClass hero_like() {
    formats::MobyPacket p;
    p.vertices = {test_support::moby_vertex_at(0), test_support::moby_vertex_at(1), test_support::moby_vertex_at(2)};
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 4; ++b) p.rgba_multipliers.push_back(0x80);
    p.entry.transfer_count = 3;
    p.triangles = {{0, 1, 2, formats::kMobyNoTexture}};
    formats::MobyPacket m;
    m.vertices = p.vertices;
    m.triangles = {{0, 1, 2, static_cast<uint32_t>(-2)}};
    formats::LevelMobyClass c;
    c.class_id = 12;
    c.entry.bytes.fill(255);
    c.cls.packets0 = {p};
    c.cls.metal_packets = {m};
    return c;
}

struct Slot : ::testing::Test {
    test_support::ScopedEnv env{{"QZ_MOBY_METAL", std::nullopt}, {"QZ_GS_ALPHA", std::nullopt}};
    platform::World world;
    platform::Meshes meshes;
    platform::Images images;
    MobyMaterials materials;
    platform::StorageBuffers buffers;
    MobyRenderCache cache;
    MobyDynamicSlots slots;
    MobyLevelData data;
    formats::LevelMobyClass cls = hero_like();
    platform::Handle<platform::StorageBuffer> lod = buffers.add({std::vector<uint8_t>(2 * 64, 0), "lod"});
    Slot() { world.insert_resource(MobyMetalMaterials{}); }

    // One frame: the call, then the queued commands applied; the number of commands it queued.
    size_t frame(const std::optional<DynamicSlotSpec>& spec) {
        MobySpawnAssets a{world.commands(), meshes, images, materials, world.res_mut<MobyMetalMaterials>(), {}};
        spawn_moby_lod_meshes(cache, slots, a, buffers, lod, data, 1, spec);
        const size_t n = world.commands().size();
        world.commands().apply();
        return n;
    }
    DynamicSlotSpec spec() const {
        DynamicSlotSpec s;
        s.cls = &cls;
        s.position = {1, 2, 3};
        s.metal = 40;
        return s;
    }
    platform::Visibility vis(platform::Entity e) { return *world.get<platform::Visibility>(e); }
    const std::vector<platform::Entity>& set(MobyBlend b) { return slots.textured.at({1, 12, b}); }
    uint32_t lod_word(size_t w) {
        uint32_t v = 0;
        std::memcpy(&v, buffers.get(lod)->bytes.data() + 64 + 4 * w, 4);
        return v;
    }
};

TEST_F(Slot, SetsAreSpawnedOnceThenShownHiddenAndMoved) {
    frame(spec());
    ASSERT_EQ(set(MobyBlend::Plain).size(), 1u);
    const platform::Entity plain = set(MobyBlend::Plain)[0];
    EXPECT_EQ(world.get<platform::Name>(plain)->value, "dynamic moby slot 1 class 12 Plain tex -1 Opaque");
    ASSERT_EQ(slots.metal.at({1, 12}).size(), 2u);
    const platform::Entity metal = slots.metal.at({1, 12})[0];
    EXPECT_EQ(world.get<platform::Name>(metal)->value, "dynamic moby slot 1 class 12 metal -2 LateTested { aref: 96 }");
    EXPECT_EQ(lod_word(0), 128u);
    EXPECT_EQ(lod_word(2), 40u);

    // Alpha 100: the Plain set hides, the Translucent set is spawned.
    DynamicSlotSpec faded = spec();
    faded.alpha = 100;
    frame(faded);
    EXPECT_EQ(vis(plain), platform::Visibility::Hidden);
    ASSERT_EQ(set(MobyBlend::Translucent).size(), 2u);  // the effect split of reference 96
    EXPECT_EQ(lod_word(0), 100u);
    // Back to 128: the Plain set is shown again, nothing spawned.
    const size_t spawned = materials.size();
    frame(spec());
    EXPECT_EQ(vis(plain), platform::Visibility::Inherited);
    EXPECT_EQ(vis(set(MobyBlend::Translucent)[0]), platform::Visibility::Hidden);
    EXPECT_EQ(materials.size(), spawned);

    // The same description: no command at all; a twin toggle: one.
    EXPECT_EQ(frame(spec()), 0u);
    DynamicSlotSpec twin = spec();
    twin.twin = 1;
    EXPECT_EQ(frame(twin), 1u);

    // A move: the shown sets follow.
    DynamicSlotSpec moved = twin;
    moved.position = {5, 2, 3};
    frame(moved);
    EXPECT_FLOAT_EQ(world.get<platform::Transform>(plain)->translation.x, 5.0f);
    EXPECT_FLOAT_EQ(world.get<platform::Transform>(metal)->translation.x, 5.0f);

    // Metal strength 0 hides the metal set only.
    DynamicSlotSpec dull = moved;
    dull.metal = 0;
    frame(dull);
    EXPECT_EQ(vis(metal), platform::Visibility::Hidden);
    EXPECT_EQ(vis(plain), platform::Visibility::Inherited);
    EXPECT_EQ(lod_word(2), 0u);

    // Absent: everything hidden; the same description again shows the old
    // sets (and picks the twin again) without spawning.
    frame(std::nullopt);
    EXPECT_EQ(vis(plain), platform::Visibility::Hidden);
    const size_t entities = slots.textured.size() + slots.metal.size();
    frame(moved);
    EXPECT_EQ(vis(plain), platform::Visibility::Inherited);
    EXPECT_EQ(vis(metal), platform::Visibility::Inherited);
    EXPECT_EQ(slots.textured.size() + slots.metal.size(), entities);
    EXPECT_EQ(materials.size(), spawned);
}

// The slot's metal entities carry no ExtraMetal, so the camera-driven
// metal pass leaves the slot's LOD record alone: its metal strength and
// vectors stay the caller's.
TEST_F(Slot, MetalSetsCarryNoExtraMetal) {
    const auto instances = buffers.add({std::vector<uint8_t>(2 * 208, 0), "instances"});
    const auto palette = buffers.add({{}, "palette"});
    cache.metal_buffers = {instances, palette, palette, lod};
    frame(spec());
    const std::vector<platform::Entity>& metal = slots.metal.at({1, 12});
    ASSERT_FALSE(metal.empty());
    for (platform::Entity e : metal) EXPECT_FALSE(world.has<ExtraMetal>(e));
    for (platform::Entity e : set(MobyBlend::Plain)) EXPECT_FALSE(world.has<ExtraMetal>(e));
}

// The LOD record's glow word: bit 24 with the colour's low 24 bits when the
// glow flag 0x0010 is set, else 0; a description without a class counts as
// absent.
TEST_F(Slot, TheGlowWordNeedsTheGlowFlagAndAClasslessDescriptionIsAbsent) {
    ASSERT_TRUE(moby_glow_enabled()) << "QZ_MOBY_GLOW is not 0 in the tests";
    struct Case {
        uint16_t flags;
        uint32_t glow, word;
    };
    for (const Case& c : {Case{0x0010, 0xAB123456u, 0x01123456u}, Case{0x0010, 0, 0x01000000u},
                          Case{0x0010, 0xFF000000u, 0x01000000u}, Case{0x0000, 0xAB123456u, 0},
                          Case{0x0208, 0xAB123456u, 0}, Case{0xFFEF, 0xAB123456u, 0},
                          Case{0x0218, 0x00FFFFFFu, 0x01FFFFFFu}}) {
        DynamicSlotSpec s = spec();
        s.flags = c.flags;
        s.glow = c.glow;
        frame(s);
        EXPECT_EQ(lod_word(3), c.word) << std::hex << c.flags << " " << c.glow;
    }
    frame(spec());
    const platform::Entity plain = set(MobyBlend::Plain)[0];
    DynamicSlotSpec classless = spec();
    classless.cls = nullptr;
    frame(classless);
    EXPECT_EQ(vis(plain), platform::Visibility::Hidden);
    EXPECT_EQ(vis(slots.metal.at({1, 12})[0]), platform::Visibility::Hidden);
    EXPECT_FALSE(slots.last.contains(1));
}

TEST(DynamicSlot, BlendClassOfADescription) {
    struct Case {
        uint16_t flags;
        uint8_t alpha, fade;
        MobyBlend want;
    };
    const Case cases[] = {
        {0x0200, 100, 1, MobyBlend::Additive}, {0x0008, 128, 0, MobyBlend::Fading}, {0, 128, 3, MobyBlend::Fading},
        {0, 127, 0, MobyBlend::Translucent},   {0x0010, 128, 0, MobyBlend::Plain},
    };
    for (const Case& c : cases) {
        DynamicSlotSpec s;
        s.flags = c.flags;
        s.alpha = c.alpha;
        s.fade = c.fade;
        EXPECT_EQ(dynamic_slot_blend(s), c.want) << c.flags << " " << int(c.alpha);
    }
}

}  // namespace
}  // namespace qz::engine
