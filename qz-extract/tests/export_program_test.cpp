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

// Runs a default export on a freshly built demo folder, then checks it from three sides: the
// program's printed lines, the totals in export-info.json, and the files themselves as read by
// sox, pngcheck and python3. Those tools must be on the PATH, because a command that can't start
// counts as a failed check here.
TEST(ExportProgram, DemoFolderExportsItsDescription) {
    const fs::path dir = testing::fresh_dir("export-program-demo");
    const fs::path demo = dir / "demo";
    testing::run("'" + std::string(QZ_BINARY_DIR) + "/bin/quelm-demo-folder' '" + demo.string() + "' >/dev/null");
    const auto r = testing::run_program_binary({"export", "--out", demo.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Both streams are joined, so the checks below don't depend on which one a line was printed
    // to.
    const auto lines = lines_of(r.out + r.err);
    const fs::path target = demo / "exports";
    // With no --what or --level given, the line must name all six kinds and one level. The whole
    // line is compared, so the order of the kinds matters too.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "exporting textures, audio, models, levels, collision, text for 1 level(s) to " +
                            target.string()),
              lines.end())
        << r.out << r.err;
    // Both ends of the line have to match, so lines that start with "skipped: " for some other
    // reason aren't counted here.
    const auto skipped = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("skipped: ") && l.ends_with(" exporter is not part of this build yet");
    });
    // Every exporter is built.
    EXPECT_EQ(skipped, 0);
    // Found by its prefix because the line holds the elapsed time, which differs from run to run.
    // For the same reason its start and end are compared separately below, leaving the seconds
    // free.
    const auto closing = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("exported ");
    });
    // This must stop the test, since the next checks dereference the iterator and end() can't be
    // dereferenced.
    ASSERT_NE(closing, lines.end()) << r.out << r.err;
    // The level's and the global textures, sounds and texts, its moby
    // classes, scene, description and collision, and export-info.json.
    EXPECT_TRUE(closing->starts_with("exported 747 files, 2.2 MiB to " + target.string() + " in ")) << *closing;
    EXPECT_TRUE(closing->ends_with(" s (7 items skipped, named above)")) << *closing;

    const std::string info = read_file(target / "export-info.json");
    // Only the beginning of the file is pinned, up to the close of "folders". The five folder
    // counts add up to "files" (17 + 14 + 62 + 10 + 643 = 746) and their bytes to 2281706. The
    // closing line says 747 because it also counts export-info.json, so a new output file means
    // changing both numbers and its folder's entry.
    EXPECT_TRUE(info.starts_with("{\n  \"format\": 1,\n  \"extractor_version\": \"0.3.9\",\n"
                                 "  \"disc\": \"SCUS_010.01\",\n"
                                 "  \"kinds\": [\"textures\", \"audio\", \"models\", \"levels\", \"collision\", "
                                 "\"text\"],\n  \"levels\": [1],\n  \"global\": true,\n  \"files\": 746,\n"
                                 "  \"bytes\": 2281706,\n  \"folders\": {\n    \"audio\": {\n"
                                 "      \"files\": 17,\n      \"bytes\": 27270\n    },\n    \"levels\": {\n"
                                 "      \"files\": 14,\n      \"bytes\": 356801\n    },\n    \"models\": {\n"
                                 "      \"files\": 62,\n      \"bytes\": 670795\n    },\n    \"text\": {\n"
                                 "      \"files\": 10,\n      \"bytes\": 4207\n    },\n    \"textures\": {\n"
                                 "      \"files\": 643,\n      \"bytes\": 1222633\n    }\n  },\n"))
        << info;
    // The level's particle definitions and HUD icon list follow its
    // textures; the global HUD has its own.
    for (const char* name : {"textures/levels/01/particle/part_defs.json", "textures/levels/01/hud/icons.json",
                             "textures/global/hud/icons.json", "audio/levels/01/sound_bank.json",
                             "audio/global/sound_bank.json", "audio/global/music.wav", "text/global/all_text/en.json",
                             "text/global/all_text/fr.json"})
        EXPECT_TRUE(fs::exists(target / name)) << name;
    // sox reads every sound the export wrote: the rate of the fmt chunk and
    // the samples of the data chunk.
    size_t wavs = 0, with_samples = 0;
    for (const auto& e : fs::recursive_directory_iterator(target / "audio")) {
        if (e.path().extension() != ".wav") continue;
        ++wavs;
        const std::string bytes = read_file(e.path());
        // Reads a little-endian 32-bit number. Bytes past the end count as zero, so a short file
        // gives a wrong value rather than a read out of bounds. The cast to uint8_t comes before
        // the widening because char may be signed, and a byte such as 0xAC would otherwise fill
        // the upper bits. Example: 44 AC 00 00 gives 0x44 + 0xAC00 = 44100.
        const auto u32_at = [&](size_t at) {
            uint32_t v = 0;
            for (size_t k = 0; k < 4 && at + k < bytes.size(); ++k) v |= uint32_t(uint8_t(bytes[at + k])) << (8 * k);
            return v;
        };
        std::string data;
        // Walks the RIFF chunks, starting after the 12-byte "RIFF", size, "WAVE" header. Each step
        // covers the 8-byte chunk header, the body and a pad byte when the size is odd: a 16-byte
        // chunk at 12 leads to 36, and a 5-byte body advances by 8 + 5 + 1 = 14. If no data chunk
        // turns up, data stays empty.
        for (size_t at = 12; at + 8 <= bytes.size(); at += 8 + u32_at(at + 4) + (u32_at(at + 4) & 1))
            if (bytes.compare(at, 4, "data") == 0) data = bytes.substr(at + 8, u32_at(at + 4));
        if (!data.empty()) ++with_samples;
        const std::string q = "'" + e.path().string() + "'";
        // Offset 24 is the sample rate only when the fmt chunk comes first: 12 for the RIFF
        // header, 8 for the chunk header, then 2 bytes each for format and channels. The newline
        // is the one sox prints after the number.
        EXPECT_EQ(testing::run_output("sox --i -r " + q), std::to_string(u32_at(24)) + "\n") << e.path();
        const fs::path raw = dir / "back.raw";
        // Headerless signed 16-bit little-endian output has the same layout as the data chunk, so
        // the two can be compared byte for byte. back.raw is overwritten for each sound and lies
        // outside the exports folder, which keeps it out of the file counts below.
        testing::run("sox " + q + " -t raw -e signed -b 16 -L '" + raw.string() + "'");
        EXPECT_EQ(read_file(raw), data) << e.path();
    }
    // The global help line holds no samples (its stream is a bare header).
    EXPECT_EQ(wavs, 7u);
    EXPECT_EQ(with_samples, 6u);
    // Outside readers take every texture, sidecar and class document.
    size_t pngs = 0, sidecars = 0, documents = 0;
    // Paths are gathered into one argument list per tool, so each tool starts once instead of once
    // per file.
    std::string png_args, json_args;
    for (const auto& e : fs::recursive_directory_iterator(target)) {
        const std::string p = e.path().string();
        // The comma keeps both the count and the append under the one if.
        if (p.ends_with(".png")) ++pngs, png_args += " '" + p + "'";
        if (p.ends_with(".json") && p.starts_with((target / "textures").string())) ++sidecars;
        // export-info.json is left out here because it is parsed on its own at the end of the
        // test.
        if (p.ends_with(".json") && !p.ends_with("export-info.json")) json_args += " '" + p + "'";
        // glTF documents are JSON text, so they go through the same parse as the sidecars.
        if (p.ends_with(".gltf")) ++documents, json_args += " '" + p + "'";
    }
    // 320 images and 323 JSON files make the 643 files of the textures folder. The three extra
    // JSON files have no image of their own: part_defs.json and the level's and global icons.json.
    EXPECT_EQ(pngs, 320u);
    EXPECT_EQ(sidecars, 323u);
    // 31 class models, the scene and the collision.
    EXPECT_EQ(documents, 33u);
    EXPECT_EQ(std::system(("pngcheck -q" + png_args + " >/dev/null").c_str()), 0);
    // The script holds a real newline, since Python doesn't accept a for statement after a
    // semicolon. It must contain no single quote, because the shell command wraps it in them. A
    // file that doesn't parse raises an exception and gives a non-zero status.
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
        // Relative paths with forward slashes keep the listing, and so its digest, independent of
        // where the build folder lies. With "." as the folder, fs::relative also drops the "./"
        // from the result.
        lines.push_back(fs::relative(e.path(), root).generic_string() + " " + hex_lower(sha1_digest(bytes)));
    }
    // Directory iteration has no specified order, so without the sort the pinned digests could
    // change between machines.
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
    // Only levels was asked for, yet textures must appear as well.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "exporting textures, levels for 1 level(s) to " + target.string()),
              lines.end())
        << r.out << r.err;
    // Levels bring their textures and scene; nothing is noted.
    const auto skipped = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("skipped: ");
    });
    EXPECT_EQ(skipped, 0) << r.out << r.err;
    for (const char* name : {"mobys", "ties", "shrubs", "volumes", "paths", "grind_paths", "sound_instances",
                             "env_sample_points", "fog_zones", "level"}) {
        const fs::path p = target / "levels/01" / (std::string(name) + ".json");
        ASSERT_TRUE(fs::exists(p)) << p;
        EXPECT_EQ(std::system(("python3 -m json.tool '" + p.string() + "' >/dev/null").c_str()), 0) << p;
    }
    // The descriptions are the demo level's own bytes: a change to the level
    // or to the writer shows here.
    const std::string listing = export_tree_listing(target, "levels");
    // The digest covers the names as well as the contents, so an added, missing or renamed file
    // below levels changes it too. On a mismatch the listing is printed, which shows the hash of
    // each file.
    EXPECT_EQ(hex_lower(sha1_digest(listing)), "b05f113d06f58a9f28e8cdfb1be1a9a3f72968df") << listing;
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
    // Nothing is noted.
    std::vector<std::string> skipped;
    // The lines are copied rather than counted, so a failure shows which ones were printed.
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(skipped),
                 [](const std::string& l) { return l.starts_with("skipped: "); });
    EXPECT_EQ(skipped, std::vector<std::string>{}) << r.out << r.err;
    const auto closing = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("exported ");
    });
    ASSERT_NE(closing, lines.end()) << r.out << r.err;
    EXPECT_TRUE(closing->starts_with("exported 437 files, 1.5 MiB to " + target.string() + " in ")) << *closing;

    // The files it lists: textures with their sidecars, every class pair,
    // the scene pair, the ten descriptions and export-info.json; nothing of
    // another kind.
    std::map<std::string, size_t> per_folder;
    std::string png_args, json_args;
    for (const auto& e : fs::recursive_directory_iterator(target)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), target).generic_string();
        const size_t slash = rel.rfind('/');
        // Counts files by folder and extension: "levels/01/level.json" becomes "levels/01 .json".
        // A file at the top has no slash and gets "." as its folder, so export-info.json becomes
        // ". .json".
        ++per_folder[(slash == std::string::npos ? std::string(".") : rel.substr(0, slash)) + " " +
                     e.path().extension().string()];
        if (rel.ends_with(".png")) png_args += " '" + e.path().string() + "'";
        if (rel.ends_with(".json") || rel.ends_with(".gltf")) json_args += " '" + e.path().string() + "'";
    }
    // The maps must be equal, so an unexpected folder or extension fails as surely as a wrong
    // count. The counts add up to the 437 files of the closing line. Collision wasn't requested,
    // hence a single .gltf and .bin pair in levels/01.
    EXPECT_EQ(per_folder, (std::map<std::string, size_t>{
                              {". .json", 1},
                              {"levels/01 .bin", 1},
                              {"levels/01 .gltf", 1},
                              {"levels/01 .json", 10},
                              {"models/levels/01/mobys .bin", 31},
                              {"models/levels/01/mobys .gltf", 31},
                              {"textures/levels/01/billboard .json", 1},
                              {"textures/levels/01/billboard .png", 1},
                              {"textures/levels/01/fx .json", 6},
                              {"textures/levels/01/fx .png", 6},
                              {"textures/levels/01/hud .json", 141},
                              {"textures/levels/01/hud .png", 140},
                              {"textures/levels/01/moby .json", 14},
                              {"textures/levels/01/moby .png", 14},
                              {"textures/levels/01/particle .json", 11},
                              {"textures/levels/01/particle .png", 10},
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
    // This listing includes export-info.json, which records the extractor version, so a version
    // change alters the digest even when the exporters write the same data.
    EXPECT_EQ(hex_lower(sha1_digest(listing)), "ade3b8f26fa8e5ab4123e48fbc09e3111632cb9c") << listing;
}

// Every glTF document of the demo folder's whole export passes the glTF
// validator (scripts/install-deps.sh installs it with npm; without it or
// without node the test says so and is skipped).
TEST(ExportProgram, TheDemoFolderDocumentsPassTheGltfValidator) {
    const fs::path validator = fs::path(QZ_SOURCE_DIR) / ".cache/gltf-validator/node_modules/gltf-validator";
    // The package is looked for first, so node is started only when there is something to run. The
    // skip leaves the test before the demo folder is built.
    if (!fs::exists(validator / "package.json") || std::system("node --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no glTF validator at " << validator.string() << " (scripts/install-deps.sh installs it)";
    const fs::path dir = testing::fresh_dir("export-program-gltf-validator");
    const fs::path demo = dir / "demo";
    testing::run("'" + std::string(QZ_BINARY_DIR) + "/bin/quelm-demo-folder' '" + demo.string() + "' >/dev/null");
    const auto r = testing::run_program_binary({"export", "--out", demo.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> documents;
    for (const auto& e : fs::recursive_directory_iterator(demo / "exports"))
        if (e.is_regular_file() && e.path().extension() == ".gltf") documents.push_back(e.path().string());
    // Gives the validator its documents in the same order on every run, so reports can be
    // compared.
    std::sort(documents.begin(), documents.end());
    // The class models, the level's scene and its collision meshes.
    EXPECT_EQ(documents.size(), 33u);
    std::string command = "node '" + std::string(QZ_SOURCE_DIR) + "/scripts/gltf-validate.js'";
    for (const auto& d : documents) command += " '" + d + "'";
    const fs::path report = dir / "report.txt";
    // The order of the redirections matters: 2>&1 after the file sends both streams into the
    // report, which is then printed on a failure.
    const int status = std::system((command + " >'" + report.string() + "' 2>&1").c_str());
    const std::string text = read_file(report);
    EXPECT_EQ(status, 0) << text;
    const auto lines = lines_of(text);
    // The colon before the zero keeps a count such as "10 errors" from matching. Only errors are
    // looked at, so a document with warnings still counts.
    const auto clean = std::count_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.find(": 0 errors, ") != std::string::npos; });
    // Expects one such line per document, so a document the report leaves out fails the test even
    // if the exit status is 0.
    EXPECT_EQ(static_cast<size_t>(clean), documents.size()) << text;
}

}  // namespace
}  // namespace qz::extract
