// The shrub load step: classes and instances matched by id, the light step
// and its QZ_NO_LIGHT rule, the texture chains with their fallbacks (also
// for indices past the table), billboards, the second game's instances and
// the errors with their contexts.
#include "qz-engine/src/world/shrub_level.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/world_level_files.hpp"
#include "qz-formats/src/world/light_bake.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine {
namespace {

namespace ft = formats::testing;
namespace wt = formats::world_test;
using test_support::ScopedEnv;

using test_support::kPlacedAt567;
using Fixture = test_support::WorldLevelFiles;

// Classes 10 (primitives of slots 0 and 1: textures 0 and 4), 11 (slot 0:
// texture 1) and a later 10 (slot 1: texture 2); the shrub texture table
// holds 3 entries: 0 reads, 1 and 2 do not. Plain shrub textures 1 and 4.
// Class 11 names a billboard that its GS image does not hold. Instances of
// classes 10, 11 and 99.
Fixture fixture(bool second_game = false, int32_t light_count = 2) {
    ft::CoreWriter core;
    auto add = [&](int32_t id, std::vector<wt::ShrubPrimSpec> prims, std::vector<uint8_t> slots,
                   const formats::Record16& billboard = {}) {
        wt::ShrubClassSpec spec;
        spec.packets = {wt::shrub_vif_list(wt::shrub_input(prims))};
        core.add_shrub_class(id, wt::build_shrub_class(spec), billboard);
        auto& entry = core.shrub_classes.back().bytes;
        std::fill(entry.begin() + 16, entry.begin() + 32, 255);
        std::copy(slots.begin(), slots.end(), entry.begin() + 16);
    };
    add(10, {{4, 6, 0, true}, {3, 3, 1, true}}, {0, 4});
    add(11, {{4, 6, 0, true}}, {1}, ft::billboard_entry(8, 8, 1, 900, {950, 0, 0, 0}));
    add(10, {{4, 6, 1, true}}, {255, 2});
    ft::GsRamWriter gs;
    test_support::add_world_textures(core, ft::TextureList::Shrub, gs, 9, 0);
    Fixture f = test_support::world_level_files(core, gs, second_game);
    EXPECT_EQ(f.header_error, "");

    ft::GameplayWriter g;
    std::vector<uint8_t> records;
    for (int32_t id : {10, 11, 99}) {
        const auto rec = wt::shrub_instance_record(id, kPlacedAt567, {0x40, 0x50, 0x60}, 0x0101);
        records.insert(records.end(), rec.begin(), rec.end());
    }
    g.set_section("shrub_instances", wt::counted_section(3, records));
    g.set_section("directional_lights", test_support::directional_lights_section(light_count));
    f.gameplay = g.bytes();

    f.level_textures = {test_support::plain_level_texture(2, 2, 0x11), test_support::plain_level_texture(3, 1, 0x22),
                        test_support::plain_level_texture(3, 4, 0x44)};
    return f;
}

Res<ShrubLevelData> load(const Fixture& f) {
    return load_shrub_level_data(f.header, f.core, f.gs, f.gameplay, f.level_textures);
}

TEST(ShrubLevel, ClassesInstancesTexturesAndBillboards) {
    ScopedEnv env({{"QZ_NO_LIGHT", std::nullopt}});
    auto r = load(fixture());
    ASSERT_TRUE(r.ok()) << r.error().debug();
    ASSERT_EQ(r->classes.size(), 3u);
    EXPECT_EQ(r->instance_class, (std::vector<std::optional<uint32_t>>{2u, 1u, std::nullopt}));
    ASSERT_EQ(r->instance_lights.size(), 3u);
    // 0 reads with two levels; 1 fails and comes from the plain shrub
    // texture; 2 fails without one (the tie texture 2 does not count); 4
    // lies past the table and still comes from the plain texture.
    ASSERT_EQ(r->textures.size(), 3u);
    EXPECT_EQ(r->textures.at(0).size(), 2u);
    EXPECT_EQ(r->textures.at(1).at(0).rgba[0], 0x22);
    EXPECT_EQ(r->textures.at(4).at(0).rgba[0], 0x44);
    EXPECT_EQ(r->textures.count(2), 0u);
    EXPECT_EQ(r->mip_fallbacks, 2u);
    // Class 11's billboard lies past the GS image: no picture, the class stays.
    EXPECT_TRUE(r->billboards.empty());
}

TEST(ShrubLevel, LightStepAndItsSwitch) {
    const Fixture f = fixture();
    auto lights = formats::read_directional_lights(f.gameplay);
    ASSERT_TRUE(lights.ok());
    struct Case {
        std::optional<std::string> value;
        bool lit;
    };
    for (const Case& c : {Case{std::nullopt, true}, Case{"0", true}, Case{"1", false}, Case{"", false},
                          Case{" 0", false}}) {
        ScopedEnv env({{"QZ_NO_LIGHT", c.value}});
        auto r = load(f);
        ASSERT_TRUE(r.ok()) << r.error().debug();
        const std::string what = c.value ? "\"" + *c.value + "\"" : "unset";
        for (size_t i = 0; i < 2; ++i) {
            if (!c.lit) {
                EXPECT_EQ(r->instance_lights[i], neutral_shrub_light_block()) << what;
                continue;
            }
            const auto colours =
                formats::shrub_instance_colours(r->classes[*r->instance_class[i]], r->instances[i], *lights);
            for (size_t k = 0; k < 24; ++k)
                ASSERT_EQ(formats::load_le32(&r->instance_lights[i][4 * k]), colours[k]) << what << " normal " << k;
            EXPECT_NE(r->instance_lights[i], neutral_shrub_light_block()) << what;
        }
        EXPECT_EQ(r->instance_lights[2], neutral_shrub_light_block()) << what;
    }
}

TEST(ShrubLevel, ErrorsCarryTheirStep) {
    ScopedEnv env({{"QZ_NO_LIGHT", std::nullopt}});
    struct Case {
        const char* what;
        std::function<void(Fixture&)> damage;
        const char* context;
    };
    const Case cases[] = {
        {"a class block cut short",
         [](Fixture& f) {
             for (auto& b : f.header.blocks)
                 if (b.name.rfind("shrub_class/", 0) == 0) b.size = 8;
         },
         "parsing shrub classes"},
        {"100001 instances",
         [](Fixture& f) {
             const uint32_t at = formats::load_le32(&f.gameplay[60]);
             formats::store_le32(&f.gameplay[at], 100001);
         },
         "parsing shrub instances"},
        {"a negative light count", [](Fixture& f) { f = fixture(false, -1); }, "parsing directional lights"},
    };
    for (const Case& c : cases) {
        Fixture f = fixture();
        c.damage(f);
        auto r = load(f);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error().message(), c.context) << c.what << ": " << r.error().alternate();
    }
    Fixture f = fixture();
    formats::store_le32(&f.gameplay[formats::load_le32(&f.gameplay[60])], 100001);
    EXPECT_NE(load(f).error().alternate().find("implausible shrub instance count"), std::string::npos);
}

TEST(ShrubLevel, NoShrubs) {
    ScopedEnv env({{"QZ_NO_LIGHT", std::nullopt}});
    formats::CoreHeader header;
    ft::GameplayWriter g;
    g.set_section("directional_lights", test_support::directional_lights_section(1));
    const auto gameplay = g.bytes();
    auto r = load_shrub_level_data(header, {}, {}, gameplay, {});
    ASSERT_TRUE(r.ok()) << r.error().debug();
    EXPECT_TRUE(r->classes.empty());
    EXPECT_TRUE(r->instance_lights.empty());
    EXPECT_TRUE(r->textures.empty());
    EXPECT_TRUE(r->billboards.empty());
}

}  // namespace
}  // namespace qz::engine
