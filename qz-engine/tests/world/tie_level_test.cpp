// The tie load step: classes and instances matched by id, the light step
// and its QZ_NO_LIGHT rule, the second game's instances, the texture chains
// with their fallbacks, and the errors with their contexts.
#include "qz-engine/src/world/tie_level.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/world_level_files.hpp"
#include "qz-formats/src/world/light_bake.hpp"
#include "qz-formats/src/world/lights.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

namespace qz::engine {
namespace {

namespace ft = formats::testing;
namespace wt = formats::world_test;
using test_support::ScopedEnv;

using test_support::kPlacedAt567;
using TieFixture = test_support::WorldLevelFiles;

// Classes 10 (textures 0, 1, none, 2), 11 (textures 0, 3) and a later 10
// (texture 2); the tie texture table has 3 entries: 0 reads (two levels),
// 1 and 2 do not. The level's plain textures hold tie textures 1 and 3 and
// a tfrag texture 2. Instances of classes 10, 11 and 99.
TieFixture tie_fixture(bool second_game = false, bool lights_readable = true) {
    ft::CoreWriter core;
    wt::TieClassSpec spec;
    spec.packed = second_game;
    spec.ad_gifs = 4;
    const std::vector<uint8_t> cls = wt::build_tie_class(spec);
    auto add = [&](int32_t id, std::vector<uint8_t> textures) {
        core.add_tie_class(id, cls);
        auto& entry = core.tie_classes.back().bytes;
        std::fill(entry.begin() + 16, entry.end(), 255);
        std::copy(textures.begin(), textures.end(), entry.begin() + 16);
    };
    add(10, {0, 1, 255, 2});
    add(11, {0, 3});
    add(10, {2});
    ft::GsRamWriter gs;
    test_support::add_world_textures(core, ft::TextureList::Tie, gs, 0, 2);
    TieFixture f = test_support::world_level_files(core, gs, second_game);
    EXPECT_EQ(f.header_error, "");

    ft::GameplayWriter g;
    if (second_game) {
        // 96-byte records: the first 80 bytes as the long form's, then the light word.
        wt::ByteWriter s;
        s.u32(3).zeros(12);
        for (int32_t id : {10, 11, 99}) {
            const auto rec = wt::tie_instance_record(id, kPlacedAt567, 0x0101);
            s.raw(std::span(rec).first(80));
            s.u32(0x0101).i32(1234).u32(0).u32(0);
        }
        g.set_section("tie_instances", s.bytes);
    } else {
        std::vector<uint8_t> records;
        for (int32_t id : {10, 11, 99}) {
            const auto rec = wt::tie_instance_record(id, kPlacedAt567, 0x0101, 0x7fff);
            records.insert(records.end(), rec.begin(), rec.end());
        }
        g.set_section("tie_instances", wt::counted_section(3, records));
    }
    // A negative count does not read.
    g.set_section("directional_lights", test_support::directional_lights_section(lights_readable ? 2 : -1));
    f.gameplay = g.bytes();

    f.level_textures = {test_support::plain_level_texture(0, 2, 0x11), test_support::plain_level_texture(2, 1, 0x22),
                        test_support::plain_level_texture(2, 3, 0x33)};
    return f;
}

Res<TieLevelData> load_ties(const TieFixture& f) {
    return load_tie_level_data(f.header, f.core, f.gs, f.gameplay, f.level_textures);
}

TEST(TieLevel, ClassesInstancesAndTextures) {
    ScopedEnv env({{"QZ_NO_LIGHT", std::nullopt}});
    const TieFixture f = tie_fixture();
    auto r = load_ties(f);
    ASSERT_TRUE(r.ok()) << r.error().debug();
    ASSERT_EQ(r->classes.size(), 3u);
    ASSERT_EQ(r->instances.size(), 3u);
    // The later class 10 wins; class 99 does not exist.
    EXPECT_EQ(r->instance_class, (std::vector<std::optional<uint32_t>>{2u, 1u, std::nullopt}));
    ASSERT_EQ(r->instance_lights.size(), 3u);

    // Texture 0 reads with both its levels; 1 fails and comes from the plain
    // tie texture; 2 fails and has no tie texture of its index (the tfrag
    // texture 2 does not count); 3 lies past the table: never looked for.
    ASSERT_EQ(r->textures.size(), 2u);
    ASSERT_EQ(r->textures.count(0), 1u);
    EXPECT_EQ(r->textures.at(0).size(), 2u);
    EXPECT_EQ(r->textures.at(0)[0].width, 4u);
    EXPECT_EQ(r->textures.at(0)[1].width, 2u);
    ASSERT_EQ(r->textures.count(1), 1u);
    ASSERT_EQ(r->textures.at(1).size(), 1u);
    EXPECT_EQ(r->textures.at(1)[0].rgba[0], 0x22);
    EXPECT_EQ(r->mip_fallbacks, 1u);
}

TEST(TieLevel, LightStepAndItsSwitch) {
    const TieFixture f = tie_fixture();
    auto lights = formats::read_directional_lights(f.gameplay);
    ASSERT_TRUE(lights.ok());
    const TieLightBlock neutral = neutral_tie_light_block();
    struct Case {
        std::optional<std::string> value;
        bool lit;
    };
    for (const Case& c : {Case{std::nullopt, true}, Case{"0", true}, Case{"1", false}, Case{"", false},
                          Case{" 0", false}, Case{"0 ", false}}) {
        ScopedEnv env({{"QZ_NO_LIGHT", c.value}});
        auto r = load_ties(f);
        ASSERT_TRUE(r.ok()) << r.error().debug();
        ASSERT_EQ(r->instance_lights.size(), 3u);
        const std::string what = c.value ? "\"" + *c.value + "\"" : "unset";
        if (!c.lit) {
            for (const TieLightBlock& b : r->instance_lights) EXPECT_EQ(b, neutral) << what;
            continue;
        }
        for (size_t i = 0; i < 2; ++i) {
            const auto colours =
                formats::tie_instance_colours(r->classes[*r->instance_class[i]], r->instances[i], *lights);
            for (size_t k = 0; k < 64; ++k)
                ASSERT_EQ(formats::load_le32(&r->instance_lights[i][4 * k]), colours[k]) << what << " slot " << k;
            EXPECT_NE(r->instance_lights[i], neutral) << what << ": the fixture's lights must show";
        }
        EXPECT_EQ(r->instance_lights[2], neutral) << what << ": a class-less instance is unlit";
    }
}

TEST(TieLevel, SecondGameInstancesAreNeverLit) {
    ScopedEnv env({{"QZ_NO_LIGHT", "0"}});
    // The light table's count is negative: reading it would fail.
    const TieFixture f = tie_fixture(true, false);
    auto r = load_ties(f);
    ASSERT_TRUE(r.ok()) << r.error().debug();
    ASSERT_EQ(r->instances.size(), 3u);
    EXPECT_EQ(r->instances[1].o_class, 11);
    EXPECT_EQ(r->instance_class, (std::vector<std::optional<uint32_t>>{2u, 1u, std::nullopt}));
    for (const TieLightBlock& b : r->instance_lights) EXPECT_EQ(b, neutral_tie_light_block());
}

TEST(TieLevel, ErrorsCarryTheirStep) {
    ScopedEnv env({{"QZ_NO_LIGHT", std::nullopt}});
    struct Case {
        const char* what;
        std::function<void(TieFixture&)> damage;
        const char* context;
    };
    const Case cases[] = {
        {"a class block cut short",
         [](TieFixture& f) {
             for (auto& b : f.header.blocks)
                 if (b.name.rfind("tie_class/", 0) == 0) b.size = 8;
         },
         "parsing tie classes"},
        {"an instance count past the section",
         [](TieFixture& f) {
             const uint32_t at = formats::load_le32(&f.gameplay[52]);
             formats::store_le32(&f.gameplay[at], 50);
         },
         "parsing tie instances"},
        {"a light table past the file",
         [](TieFixture& f) { formats::store_le32(&f.gameplay[4], uint32_t(f.gameplay.size() + 64)); },
         "parsing directional lights"},
    };
    for (const Case& c : cases) {
        TieFixture f = tie_fixture();
        c.damage(f);
        auto r = load_ties(f);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error().message(), c.context) << c.what << ": " << r.error().alternate();
    }
}

TEST(TieLevel, NoTies) {
    ScopedEnv env({{"QZ_NO_LIGHT", std::nullopt}});
    formats::CoreHeader header;
    ft::GameplayWriter g;
    g.set_section("directional_lights", test_support::directional_lights_section(1));
    const auto gameplay = g.bytes();
    auto r = load_tie_level_data(header, {}, {}, gameplay, {});
    ASSERT_TRUE(r.ok()) << r.error().debug();
    EXPECT_TRUE(r->classes.empty());
    EXPECT_TRUE(r->instances.empty());
    EXPECT_TRUE(r->instance_lights.empty());
    EXPECT_TRUE(r->textures.empty());
}

}  // namespace
}  // namespace qz::engine
