// quelm-extract export on the demo data folder, as a user runs it.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "qz-extract/src/sha1.hpp"
#include "qz-extract/tests/support/capture.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/tool_run.hpp"

namespace qz::extract {
namespace {

namespace fs = std::filesystem;
using testing::lines_of;
using testing::read_file;

TEST(ExportProgram, DemoFolderExportsItsDescription) {
    const fs::path dir = testing::fresh_dir("export-program-demo");
    const fs::path demo = dir / "demo";
    testing::run("'" + std::string(QZ_BINARY_DIR) + "/bin/quelm-demo-folder' '" + demo.string() + "' >/dev/null");
    const auto r = testing::run_program_binary({"export", "--out", demo.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto lines = lines_of(r.out + r.err);
    const fs::path target = demo / "exports";
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "exporting textures, audio, models, levels, collision, text for 1 level(s) to " +
                            target.string()),
              lines.end())
        << r.out << r.err;
    const auto skipped = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("skipped: ") && l.ends_with(" exporter is not part of this build yet");
    });
    EXPECT_EQ(skipped, 5);
    const auto closing = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("exported ");
    });
    ASSERT_NE(closing, lines.end()) << r.out << r.err;
    // The level's textures, moby classes, scene, description, collision and
    // texts, and export-info.json.
    EXPECT_TRUE(closing->starts_with("exported 127 files, 1.1 MiB to " + target.string() + " in ")) << *closing;
    EXPECT_TRUE(closing->ends_with(" s (11 items skipped, named above)")) << *closing;

    const std::string info = read_file(target / "export-info.json");
    EXPECT_TRUE(info.starts_with("{\n  \"format\": 1,\n  \"extractor_version\": \"0.3.9\",\n"
                                 "  \"disc\": \"SCUS_010.01\",\n"
                                 "  \"kinds\": [\"textures\", \"audio\", \"models\", \"levels\", \"collision\", "
                                 "\"text\"],\n  \"levels\": [1],\n  \"global\": true,\n  \"files\": 126,\n"
                                 "  \"bytes\": 1117064,\n  \"folders\": {\n    \"levels\": {\n"
                                 "      \"files\": 14,\n      \"bytes\": 356369\n    },\n    \"models\": {\n"
                                 "      \"files\": 62,\n      \"bytes\": 665761\n    },\n    \"text\": {\n"
                                 "      \"files\": 2,\n      \"bytes\": 678\n    },\n    \"textures\": {\n"
                                 "      \"files\": 48,\n      \"bytes\": 94256\n    }\n  },\n"))
        << info;
    EXPECT_NE(info.find("\"levels/01: the particle, effect and HUD texture exporter is not part of this build yet\""),
              std::string::npos)
        << info;
    // Outside readers take every texture, sidecar and class document.
    size_t pngs = 0, sidecars = 0, documents = 0;
    std::string png_args, json_args;
    for (const auto& e : fs::recursive_directory_iterator(target)) {
        const std::string p = e.path().string();
        if (p.ends_with(".png")) ++pngs, png_args += " '" + p + "'";
        if (p.ends_with(".json") && p.starts_with((target / "textures").string())) ++sidecars;
        if (p.ends_with(".json") && !p.ends_with("export-info.json")) json_args += " '" + p + "'";
        if (p.ends_with(".gltf")) ++documents, json_args += " '" + p + "'";
    }
    EXPECT_EQ(pngs, 24u);
    EXPECT_EQ(sidecars, 24u);
    EXPECT_EQ(documents, 33u);
    EXPECT_EQ(std::system(("pngcheck -q" + png_args + " >/dev/null").c_str()), 0);
    const std::string json_check = "import json, sys\nfor f in sys.argv[1:]: json.load(open(f))";
    EXPECT_EQ(std::system(("python3 -c '" + json_check + "'" + json_args).c_str()), 0);
    // The demo level's help texts: the two language slots it fills.
    EXPECT_TRUE(fs::exists(target / "text/levels/01/en.json"));
    EXPECT_TRUE(fs::exists(target / "text/levels/01/fr.json"));
    // The level's collision, grouped by surface.
    EXPECT_TRUE(fs::exists(target / "levels/01/collision.gltf"));
    EXPECT_TRUE(fs::exists(target / "levels/01/collision.bin"));
    // Any JSON reader takes it.
    EXPECT_EQ(std::system(("python3 -m json.tool '" + (target / "export-info.json").string() + "' >/dev/null").c_str()),
              0);
}

// Sorted paths below `root`/`folder` (relative to `root`) with the SHA-1 of
// each, one "path sha1" line a file.
std::string export_tree_listing(const fs::path& root, const std::string& folder) {
    std::vector<std::string> lines;
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
        if (!e.is_regular_file()) continue;
        const std::string bytes = read_file(e.path());
        lines.push_back(fs::relative(e.path(), root).generic_string() + " " + hex_lower(sha1_digest(bytes)));
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(ExportProgram, DemoFolderLevelDescription) {
    const fs::path dir = testing::fresh_dir("export-program-levels");
    const fs::path demo = dir / "demo";
    testing::run("'" + std::string(QZ_BINARY_DIR) + "/bin/quelm-demo-folder' '" + demo.string() + "' >/dev/null");
    const fs::path target = demo / "exports";
    const auto r = testing::run_program_binary({"export", "--out", demo.string(), "--what", "levels", "--level", "1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto lines = lines_of(r.out + r.err);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "exporting textures, levels for 1 level(s) to " + target.string()),
              lines.end())
        << r.out << r.err;
    // Levels bring their textures; the textures' particle, effect and HUD tail is still noted.
    const auto skipped = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("skipped: ");
    });
    EXPECT_EQ(skipped, 1) << r.out << r.err;
    for (const char* name : {"mobys", "ties", "shrubs", "volumes", "paths", "grind_paths", "sound_instances",
                             "env_sample_points", "fog_zones", "level"}) {
        const fs::path p = target / "levels/01" / (std::string(name) + ".json");
        ASSERT_TRUE(fs::exists(p)) << p;
        EXPECT_EQ(std::system(("python3 -m json.tool '" + p.string() + "' >/dev/null").c_str()), 0) << p;
    }
    // The scene and the descriptions are the demo level's own bytes: a change
    // to the level or to the writers shows here.
    const std::string listing = export_tree_listing(target, "levels");
    EXPECT_EQ(hex_lower(sha1_digest(listing)), "19312e782e7def904a8c749f526572748c7ca275") << listing;
}

TEST(ExportProgram, DemoFolderModelsAndLevels) {
    const fs::path dir = testing::fresh_dir("export-program-models-levels");
    const fs::path demo = dir / "demo";
    testing::run("'" + std::string(QZ_BINARY_DIR) + "/bin/quelm-demo-folder' '" + demo.string() + "' >/dev/null");
    const fs::path target = demo / "exports";
    const auto r = testing::run_program_binary(
        {"export", "--out", demo.string(), "--what", "models,levels", "--level", "1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto lines = lines_of(r.out + r.err);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "exporting textures, models, levels for 1 level(s) to " + target.string()),
              lines.end())
        << r.out << r.err;
    // Only the particle, effect and HUD images are noted.
    std::vector<std::string> skipped;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(skipped),
                 [](const std::string& l) { return l.starts_with("skipped: "); });
    EXPECT_EQ(skipped, (std::vector<std::string>{
                           "skipped: levels/01: the particle, effect and HUD texture exporter is not part of this "
                           "build yet"}))
        << r.out << r.err;
    const auto closing = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("exported ");
    });
    ASSERT_NE(closing, lines.end()) << r.out << r.err;
    EXPECT_TRUE(closing->starts_with("exported 123 files, 0.9 MiB to " + target.string() + " in ")) << *closing;

    // The files it lists: textures with their sidecars, every class pair,
    // the scene pair, the ten descriptions and export-info.json; nothing of another kind.
    std::map<std::string, size_t> per_folder;
    std::string png_args, json_args;
    for (const auto& e : fs::recursive_directory_iterator(target)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), target).generic_string();
        const size_t slash = rel.rfind('/');
        ++per_folder[(slash == std::string::npos ? std::string(".") : rel.substr(0, slash)) + " " +
                     e.path().extension().string()];
        if (rel.ends_with(".png")) png_args += " '" + e.path().string() + "'";
        if (rel.ends_with(".json") || rel.ends_with(".gltf")) json_args += " '" + e.path().string() + "'";
    }
    EXPECT_EQ(per_folder, (std::map<std::string, size_t>{
                              {". .json", 1},
                              {"levels/01 .bin", 1},
                              {"levels/01 .gltf", 1},
                              {"levels/01 .json", 10},
                              {"models/levels/01/mobys .bin", 31},
                              {"models/levels/01/mobys .gltf", 31},
                              {"textures/levels/01/billboard .json", 1},
                              {"textures/levels/01/billboard .png", 1},
                              {"textures/levels/01/moby .json", 14},
                              {"textures/levels/01/moby .png", 14},
                              {"textures/levels/01/shrub .json", 1},
                              {"textures/levels/01/shrub .png", 1},
                              {"textures/levels/01/sky .json", 3},
                              {"textures/levels/01/sky .png", 3},
                              {"textures/levels/01/tfrag .json", 4},
                              {"textures/levels/01/tfrag .png", 4},
                              {"textures/levels/01/tie .json", 1},
                              {"textures/levels/01/tie .png", 1},
                          }));
    EXPECT_EQ(std::system(("pngcheck -q" + png_args + " >/dev/null").c_str()), 0);
    const std::string json_check = "import json, sys\nfor f in sys.argv[1:]: json.load(open(f))";
    EXPECT_EQ(std::system(("python3 -c '" + json_check + "'" + json_args).c_str()), 0);
    for (const char* name : {"export-info.json", "levels/01/level.json", "models/levels/01/mobys/0000.gltf"})
        EXPECT_EQ(std::system(("python3 -m json.tool '" + (target / name).string() + "' >/dev/null").c_str()), 0)
            << name;
    // The whole tree, pinned: a change to the demo level or to any of the
    // three exporters shows here.
    const std::string listing = export_tree_listing(target, ".");
    EXPECT_EQ(hex_lower(sha1_digest(listing)), "7d363c3d95b0a0805c74663c7af376fa78565d54") << listing;
}

}  // namespace
}  // namespace qz::extract
