#include "qz_build_paths.hpp"
#include "qz-engine/src/world/tfrag_light.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>

#include "platform/src/task_pool.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/src/world/light_bake.hpp"

namespace qz::engine {
namespace {

using formats::DirectionalLights;
using test_support::ScopedEnv;
using formats::NormalTable;
using formats::Ps2Float;
using formats::Tfrag;
namespace fs = std::filesystem;

struct RandomLevel {
    std::vector<Tfrag> tfrags;
    DirectionalLights lights;
    NormalTable normals;
};

// Fragments of 0 to 255 colours, light entries that may be fewer or more
// than the colours, light counts that may cut either, both kinds of light
// selector, and light words that blend any two records (also past the
// table's count). Float fields are any 32-bit pattern.
RandomLevel random_level(uint64_t seed, size_t fragments) {
    std::mt19937_64 g(seed);
    auto below = [&](uint64_t n) { return g() % n; };
    RandomLevel l;
    l.lights.count = below(13);
    for (size_t r = 0; r < l.lights.count; ++r)
        for (auto& row : l.lights.records[r].rows)
            for (int k = 0; k < 4; ++k) row[k] = Ps2Float{uint32_t(g())};
    for (auto& e : l.normals.entries) e = {Ps2Float{uint32_t(g())}, Ps2Float{uint32_t(g())}};
    l.tfrags.resize(fragments);
    for (Tfrag& t : l.tfrags) {
        const size_t colours = below(256);
        for (size_t v = 0; v < colours; ++v) t.rgba.push_back(uint32_t(g()));
        const size_t entries = below(4) == 0 ? below(256) : colours;
        for (size_t v = 0; v < entries; ++v)
            t.lights.push_back({uint16_t(g()), uint16_t(g()), uint16_t(g()), uint16_t(g())});
        t.header.bytes[52] = uint8_t(g());  // light selector
        t.header.bytes[60] = below(4) == 0 ? uint8_t(g()) : uint8_t(entries);
    }
    return l;
}

TEST(TfragLightBake, ThePoolGivesTheSerialBakeBitForBit) {
    // Fragment counts that do and do not split evenly, and fewer fragments
    // than threads.
    const std::pair<uint64_t, size_t> levels[] = {{1, 2000}, {2, 333}, {3, 7}, {4, 1}, {5, 0}};
    for (const auto& [seed, fragments] : levels) {
        const RandomLevel level = random_level(seed, fragments);
        std::vector<std::vector<uint32_t>> serial;
        for (const Tfrag& t : level.tfrags) serial.push_back(formats::bake_tfrag_lights(t, level.lights, level.normals));
        for (uint32_t threads : {1u, 2u, 8u}) {
            platform::TaskPool pool("bake", threads);
            std::vector<Tfrag> tfrags = level.tfrags;
            bake_tfrags(tfrags, level.lights, level.normals, &pool);
            ASSERT_EQ(tfrags.size(), serial.size());
            for (size_t i = 0; i < tfrags.size(); ++i)
                ASSERT_EQ(tfrags[i].rgba, serial[i]) << "seed " << seed << ", " << threads << " threads, fragment " << i;
        }
    }
}

// The load on one, two and eight threads: the same fragments with the same
// baked colours, the same textures and fragment mip levels, which are
// decoded beside the bake, and the same level steps that run beside it.
TEST(TfragLightBake, TheLevelLoadBakesAndDecodesTheSameOnOneTwoAndEightThreads) {
    test_support::SyntheticLevelSpec spec = test_support::level_sized_spec();
    spec.tfrags = 150;
    spec.textures = 2;
    spec.collision_grid = 4;
    const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / "bake-threads";
    test_support::write_first_game_folder(root, {{1, spec}});
    ScopedEnv env({{"QZ_NO_LIGHT", std::nullopt}});

    auto unlit = [&] {
        ScopedEnv off({{"QZ_NO_LIGHT", "1"}});
        return load_level_now(root, 1);
    }();
    ASSERT_TRUE(unlit.ok()) << unlit.error().debug();
    std::optional<std::vector<Tfrag>> first;
    std::optional<LevelData> serial;
    std::vector<formats::RgbaPicture> first_textures;
    std::vector<std::optional<std::vector<formats::RgbaPicture>>> first_mips;
    for (uint32_t total : {1u, 2u, 8u}) {
        const auto pool = platform::make_load_pool(total);
        auto r = load_level_now(root, 1, pool.get());
        ASSERT_TRUE(r.ok()) << r.error().debug();
        ASSERT_EQ(r->tfrags.size(), spec.tfrags);
        std::vector<formats::RgbaPicture> textures;
        for (const auto& t : r->textures) textures.push_back(t.image);
        if (!first) {
            ASSERT_FALSE(textures.empty());
            ASSERT_FALSE(r->tfrag_mips.textures.empty());
            first_textures = textures;
            first_mips = r->tfrag_mips.textures;
            first = r->tfrags;
            serial = std::move(*r);
            // The steps compared below have something to compare.
            EXPECT_GT(serial->mobys.instance_count, 0u);
            EXPECT_FALSE(serial->occlusion.tfrag_words.empty());
            // The bake ran: the stored colours are replaced.
            size_t changed = 0;
            for (size_t i = 0; i < spec.tfrags; ++i) changed += (*first)[i].rgba != unlit->tfrags[i].rgba;
            EXPECT_EQ(changed, spec.tfrags);
            continue;
        }
        for (size_t i = 0; i < spec.tfrags; ++i)
            ASSERT_TRUE(r->tfrags[i] == (*first)[i]) << total << " threads, fragment " << i;
        EXPECT_TRUE(textures == first_textures) << total << " threads";
        EXPECT_TRUE(r->tfrag_mips.textures == first_mips) << total << " threads";
        // The steps that run beside the fragments on a pool, and the
        // occlusion, which reads them once they are all parsed.
        EXPECT_EQ(r->gameplay, serial->gameplay) << total << " threads";
        EXPECT_TRUE(r->fog == serial->fog) << total << " threads";
        EXPECT_EQ(r->background, serial->background) << total << " threads";
        EXPECT_EQ(r->collision.has_value(), serial->collision.has_value()) << total << " threads";
        EXPECT_EQ(r->mobys.class_count, serial->mobys.class_count) << total << " threads";
        EXPECT_EQ(r->mobys.instance_count, serial->mobys.instance_count) << total << " threads";
        EXPECT_TRUE(r->spawn_records == serial->spawn_records) << total << " threads";
        EXPECT_EQ(r->moby_class_ids, serial->moby_class_ids) << total << " threads";
        EXPECT_EQ(r->moby_instances.size(), serial->moby_instances.size()) << total << " threads";
        EXPECT_EQ(r->class_data.size(), serial->class_data.size()) << total << " threads";
        EXPECT_EQ(r->ties.instance_class, serial->ties.instance_class) << total << " threads";
        EXPECT_EQ(r->shrubs.instances.size(), serial->shrubs.instances.size()) << total << " threads";
        EXPECT_EQ(r->sky.has_value(), serial->sky.has_value()) << total << " threads";
        EXPECT_EQ(r->occlusion.tfrag_words, serial->occlusion.tfrag_words) << total << " threads";
        EXPECT_EQ(r->occlusion.tie_words, serial->occlusion.tie_words) << total << " threads";
        EXPECT_EQ(r->occlusion.moby_words, serial->occlusion.moby_words) << total << " threads";
        EXPECT_EQ(r->occlusion.tfrags_out_of_date, serial->occlusion.tfrags_out_of_date) << total << " threads";
        EXPECT_EQ(r->occlusion.cells(), serial->occlusion.cells()) << total << " threads";
        EXPECT_EQ(r->sound.has_value(), serial->sound.has_value()) << total << " threads";
        EXPECT_EQ(std::bit_cast<uint32_t>(r->death_height), std::bit_cast<uint32_t>(serial->death_height))
            << total << " threads";
        EXPECT_EQ(r->level, serial->level) << total << " threads";
    }
}

// The parse on the pool against the serial one, on the level-sized core and
// on copies with random bytes of the tfrags block changed: the same
// fragments, or the same first error when several fragments fail.
TEST(TfragParse, ThePoolGivesTheSerialParseOrItsFirstError) {
    test_support::SyntheticLevelSpec spec = test_support::level_sized_spec();
    spec.tfrags = 200;
    spec.textures = 2;
    spec.collision_grid = 2;
    const auto files = test_support::first_game_level_files(1, spec);
    const std::vector<uint8_t> core = test_support::first_game_level_plain(1, spec).at("levels/01/core_data.bin");
    auto header = formats::read_core_header(files.at("levels/01/core_index.bin"), core.size());
    ASSERT_TRUE(header.ok()) << header.error().message();
    const auto block = std::find_if(header->blocks.begin(), header->blocks.end(),
                                    [](const formats::CoreBlock& b) { return b.name == "tfrags"; });
    ASSERT_NE(block, header->blocks.end());

    std::mt19937_64 g(7);
    size_t failed = 0;
    const auto set_count = [&](std::vector<uint8_t>& bytes, uint32_t count) {
        for (size_t k = 0; k < 4; ++k) bytes[block->offset + 4 + k] = uint8_t(count >> (8 * k));
    };
    for (int variant = 0; variant < 42; ++variant) {
        std::vector<uint8_t> damaged = core;
        // The last two list more fragments than the block holds headers for.
        if (variant == 40) set_count(damaged, uint32_t(spec.tfrags + 1));
        if (variant == 41) set_count(damaged, 100000);
        // Variant 0 is the core as written; then 1 to 4 bytes are changed,
        // and from variant 20 on 50 to 250, so that many fragments fail.
        const size_t changes = variant == 0 || variant >= 40 ? 0 : variant < 20 ? 1 + g() % 4 : 50 + g() % 200;
        for (size_t k = 0; k < changes; ++k)
            damaged[block->offset + g() % block->size] = uint8_t(g());
        const auto serial = formats::read_tfrags(*header, damaged);
        failed += !serial.ok();
        for (uint32_t threads : {1u, 2u, 8u}) {
            platform::TaskPool pool("parse", threads);
            const auto parallel = read_tfrags_on(*header, damaged, &pool);
            ASSERT_EQ(parallel.ok(), serial.ok()) << "variant " << variant << ", " << threads << " threads";
            if (serial.ok()) {
                ASSERT_EQ(parallel->size(), serial->size());
                for (size_t i = 0; i < serial->size(); ++i)
                    ASSERT_TRUE((*parallel)[i] == (*serial)[i])
                        << "variant " << variant << ", " << threads << " threads, fragment " << i;
            } else {
                EXPECT_EQ(parallel.error().message(), serial.error().message())
                    << "variant " << variant << ", " << threads << " threads";
            }
        }
    }
    // Both outcomes were met.
    EXPECT_GT(failed, 2u);
    EXPECT_LT(failed, 42u);
}

}  // namespace
}  // namespace qz::engine
