#include "qz_build_paths.hpp"
#include "qz-engine/src/level/level_load.hpp"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "platform/src/task_pool.hpp"
#include "qz-engine/src/world/tfrag_light.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-formats/src/world/light_bake.hpp"

namespace qz::engine {
namespace {

using test_support::ScopedEnv;
namespace fs = std::filesystem;

// The fragments of a load on one, two and eight threads, against the plain
// bake of each unlit fragment straight from the lights (no table of rows):
// the parse, the table of each light word's rows and the bake run as three
// passes of ranges on the pool, and every colour of every fragment is the
// one the plain bake gives, whatever the count of fragments (one, fewer than
// the pool has ranges, many) and of threads.
TEST(LevelLoadThreads, EveryFragmentIsLitAsThePlainBakeLightsItOnOneTwoAndEightThreads) {
    for (const size_t fragments : {size_t{1}, size_t{7}, size_t{150}}) {
        test_support::SyntheticLevelSpec spec = test_support::level_sized_spec();
        spec.tfrags = fragments;
        spec.textures = 2;
        spec.collision_grid = 4;
        const fs::path root = fs::path(QZ_TEST_TMP) / "synthetic" / fmt::format("load-threads-{}", fragments);
        test_support::write_first_game_folder(root, {{1, spec}});
        ScopedEnv env({{"QZ_NO_LIGHT", std::nullopt}});

        auto unlit = [&] {
            ScopedEnv off({{"QZ_NO_LIGHT", "1"}});
            return load_level_now(root, 1);
        }();
        ASSERT_TRUE(unlit.ok()) << unlit.error().debug();
        ASSERT_EQ(unlit->tfrags.size(), fragments);
        auto inputs = read_tfrag_light_inputs(root, 1);
        ASSERT_TRUE(inputs.ok() && inputs->has_value());
        const TfragLightInputs& in = **inputs;

        size_t lit = 0;
        for (uint32_t total : {1u, 2u, 8u}) {
            const auto pool = platform::make_load_pool(total);
            auto r = load_level_now(root, 1, pool.get());
            ASSERT_TRUE(r.ok()) << r.error().debug();
            ASSERT_EQ(r->tfrags.size(), fragments) << total << " threads";
            for (size_t i = 0; i < fragments; ++i) {
                const formats::Tfrag& u = unlit->tfrags[i];
                const formats::Tfrag& t = r->tfrags[i];
                // All but the colours as parsed.
                formats::Tfrag same = u;
                same.rgba = t.rgba;
                ASSERT_TRUE(same == t) << fragments << " fragments, " << total << " threads, fragment " << i;
                ASSERT_EQ(t.rgba, formats::bake_tfrag_lights(u, in.lights, in.normals))
                    << fragments << " fragments, " << total << " threads, fragment " << i;
                lit += t.rgba != u.rgba;
            }
        }
        // The bake changed the colours: the comparison above is not of
        // unlit fragments with unlit ones.
        EXPECT_EQ(lit, 3 * fragments) << fragments << " fragments";
    }
}

}  // namespace
}  // namespace qz::engine
