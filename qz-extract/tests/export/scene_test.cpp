/*
 * Exports one small level built on disk and checks the glTF document, its binary buffer and the
 * notes about parts left out. Most tests pass in a recording world that stands in for the terrain
 * and sky exporters, so their calls can be compared and their failures staged; one test runs
 * without it. The documents are read back by short Python scripts, which print names and structure
 * to compare as text, and hashes pin the exact bytes. Each export writes to a folder of its own,
 * since the tests also check which files exist afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "qz-extract/src/export/scene.hpp"
#include "qz-extract/src/export/textures.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/export_scene_folder.hpp"
#include "qz-extract/tests/support/recording_scene_world.hpp"

namespace qz::extract {
namespace {

// The rotation that the quaternion gives agrees with R = Rz·Ry·Rx built from
// the three axis rotations.
TEST(LevelScene, EulerToQuaternion) {
    using M = std::array<std::array<double, 3>, 3>;
    const auto mul = [](const M& a, const M& b) {
        M r{};
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j)
                for (size_t k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
        return r;
    };
    // The cases with a single angle fix the sign and axis of each rotation but can't show the
    // order in which they are combined; the last two, with several angles, do.
    const std::array<std::array<float, 3>, 6> cases{{{0, 0, 0},
                                                     {0.5f, 0, 0},
                                                     {0, -1.25f, 0},
                                                     {0, 0, 3.0f},
                                                     {0.5f, 0.0f, 1.0f},
                                                     {-2.0f, 0.75f, -0.3f}}};
    for (const auto& e : cases) {
        const double x = e[0], y = e[1], z = e[2];
        const M rx{{{1, 0, 0}, {0, std::cos(x), -std::sin(x)}, {0, std::sin(x), std::cos(x)}}};
        const M ry{{{std::cos(y), 0, std::sin(y)}, {0, 1, 0}, {-std::sin(y), 0, std::cos(y)}}};
        const M rz{{{std::cos(z), -std::sin(z), 0}, {std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
        // With column vectors the rightmost factor acts first, so the x rotation is applied first,
        // then y, then z.
        const M want = mul(rz, mul(ry, rx));
        const std::array<float, 4> q = euler_to_quat(e);
        const double qx = q[0], qy = q[1], qz = q[2], qw = q[3];
        // Matrices are compared rather than quaternions, because q and -q are the same rotation.
        // This formula holds for unit quaternions, which is why the length is checked below as
        // well.
        const M got{{{1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qz * qw), 2 * (qx * qz + qy * qw)},
                     {2 * (qx * qy + qz * qw), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - qx * qw)},
                     {2 * (qx * qz - qy * qw), 2 * (qy * qz + qx * qw), 1 - 2 * (qx * qx + qy * qy)}}};
        for (size_t i = 0; i < 3; ++i)
            for (size_t j = 0; j < 3; ++j) EXPECT_NEAR(got[i][j], want[i][j], 2e-6) << e[0] << " " << e[1] << " " << e[2];
        EXPECT_NEAR(qx * qx + qy * qy + qz * qz + qw * qw, 1.0, 1e-6);
    }
    EXPECT_EQ(euler_to_quat({0, 0, 0}), (std::array<float, 4>{0, 0, 0, 1}));
}

// A summary of a level document: its meshes, nodes and scenes by name, in index order.
const char* const kSceneSummary =
    "import json, sys\n"
    "d = json.load(open(sys.argv[1]))\n"
    "nodes = d['nodes']\n"
    "print('meshes', [m['name'] for m in d['meshes']])\n"
    "print('nodes', [n['name'] for n in nodes])\n"
    "for s in d['scenes']:\n"
    "    root = nodes[s['nodes'][0]]\n"
    "    print(s['name'], root['name'], [(nodes[c]['name'], [nodes[k]['name'] for k in nodes[c].get('children', [])])"
    " for c in root['children']], s.get('extras'))\n"
    "print('scene', d['scene'], d['extensionsUsed'])\n"
    "for n in nodes:\n"
    "    if 'extras' in n: print(n['name'], n.get('mesh'), sorted(n['extras'].keys()), n.get('matrix', [None] * 16)[15])\n"
    "a = d['asset']['extras']\n"
    "print(list(a.keys()), a['sources'], a['tfrag_lod']['distances'])\n";

// The script reaches the shell inside double quotes, so it may use single quotes but no double
// quotes, dollar signs or backticks, which the shell would act on.
std::string scene_summary(const fs::path& gltf) {
    return testing::run_output(std::string("python3 -c \"") + kSceneSummary + "\" '" + gltf.string() + "'");
}

std::vector<std::string> scene_files(const fs::path& out) {
    std::vector<std::string> files;
    // A failed export may not have created the folder at all, which counts as no files; the
    // directory iterator would throw on it.
    if (!fs::exists(out)) return files;
    for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), out).generic_string());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(LevelScene, FixtureLevelDocument) {
    const fs::path dir = testing::fresh_dir("level-scene-fixture");
    testing::write_export_scene_folder(dir / "data");
    testing::RecordingSceneWorld world;
    ExportContext ctx(dir / "out");
    const auto r = export_level_scene(dir / "data", ctx, 3, world);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(scene_files(dir / "out"), (std::vector<std::string>{"levels/03/level.bin", "levels/03/level.gltf"}));
    // An instance whose class has no geometry is left out with a note, and the level is still
    // written.
    EXPECT_EQ(ctx.skipped(), (std::vector<std::string>{"level 03 tie instance 1: class 99 has no geometry",
                                                       "level 03 shrub instance 1: class 7 has no geometry"}));
    EXPECT_EQ(world.calls, (std::vector<std::string>{"tfrag_meshes 0 tfrags, level 3 in levels/03", "read_sky_block",
                                                     "sky_shells 2 in levels/03"}));
    const fs::path gltf = dir / "out/levels/03/level.gltf";
    const char* const lod_note = "{'note': 'tfrag strip list and tie meshes of this LOD; shrubs and mobys are in scene 0'}";
    // The final 1 is the last element of the node's matrix, printed by the summary; a node without
    // a matrix prints None there.
    const char* const full_tie = "['ambient_rgba5551', 'colour_note', 'directional_lights', 'draw_distance', 'index', "
                                 "'o_class', 'occlusion_index', 'uid'] 1\n";
    // Nodes are numbered with children before their parents. Instance names keep the source index,
    // so with tie instance 1 left out the names go from tie_0012_0 to tie_0013_2. tie_0012_0
    // appears twice because the lod2 scene has a node of its own, with mesh 3 instead of 2 and
    // shorter extras. Class 13 has just a lod0 mesh and is therefore missing from lod2, and
    // ties_lod1 stays as an empty group. The moby has no mesh and names its model file in its
    // extras.
    EXPECT_EQ(scene_summary(gltf),
              "meshes ['tfrag_lod0', 'tfrag_lod2', 'tie_0012_lod0', 'tie_0012_lod2', 'tie_0013_lod0', 'shrub_0003', "
              "'sky_shell_0', 'sky_shell_1']\n"
              "nodes ['tie_0012_0', 'tie_0012_0', 'tie_0013_2', 'shrub_0003_0', 'moby_1234_0', 'tfrag', 'ties', "
              "'shrubs', 'mobys', 'level_03', 'ties_lod1', 'level_03_lod1', 'tfrag_lod2', 'ties_lod2', "
              "'level_03_lod2', 'sky_shell_0', 'sky_shell_1', 'sky_03']\n"
              "level level_03 [('tfrag', []), ('ties', ['tie_0012_0', 'tie_0013_2']), ('shrubs', ['shrub_0003_0']), "
              "('mobys', ['moby_1234_0'])] None\n"
              "lod1 level_03_lod1 [('ties_lod1', [])] " + std::string(lod_note) + "\n" +
                  "lod2 level_03_lod2 [('tfrag_lod2', []), ('ties_lod2', ['tie_0012_0'])] " + lod_note + "\n" +
                  "sky sky_03 [('sky_shell_0', []), ('sky_shell_1', [])] {'note': 'camera-relative: the game draws "
                  "the shells around the camera (view translation removed), in shell order, before everything else; "
                  "raw sky units', 'colour': [33, 121, 107, 115]}\n"
                  "scene 0 ['KHR_materials_unlit']\n"
                  "tie_0012_0 2 " + full_tie + "tie_0012_0 3 ['index', 'o_class', 'uid'] 1\n" +
                  "tie_0013_2 4 " + full_tie +
                  "shrub_0003_0 5 ['colour', 'dir_lights', 'draw_distance', 'index', 'o_class'] 1\n"
                  "moby_1234_0 None ['group', 'index', 'model', 'o_class', 'pvar_index'] None\n"
                  "['level', 'sources', 'units', 'tfrag_lod', 'vertex_colours', 'scenes'] ['levels/03/core_data.bin', "
                  "'levels/03/core_index.bin', 'levels/03/gs_ram.bin', 'levels/03/gameplay_ntsc.bin'] [9, 6, 3]\n");
    const std::string doc = testing::read_file(gltf);
    // Values and relative paths that the summary leaves out. The search is on raw text, so it also
    // depends on the order of the keys and on JSON written without spaces.
    for (const char* part :
         {R"("model":"../../models/levels/03/mobys/1234.gltf"},"translation":[1,2,3],"rotation":[0.2171174,0.11861178,)"
          R"(0.46452138,0.8503006],"scale":[2,2,2]})",
          R"("matrix":[1,0,0,0,0,1,0,0,0,0,1,0,10,20,30,1]})",
          R"("o_class":3,"index":0,"draw_distance":785.06665,"colour":[10,-10,30],"dir_lights":"0xabcd0044"})",
          R"("texture":"../../textures/levels/03/billboard/0003_4x4.png"})", R"("buffers":[{"uri":"level.bin",)"})
        EXPECT_NE(doc.find(part), std::string::npos) << part;
    EXPECT_EQ(std::system(("python3 -m json.tool '" + gltf.string() + "' >/dev/null").c_str()), 0);
    // The pair, pinned.
    EXPECT_EQ(testing::sha1sum_of(gltf) + " " + testing::sha1sum_of(dir / "out/levels/03/level.bin"),
              "eddea5a749533c13e9fbda3170c0c1fb425a5959 e657296c6fcea1a2ae41b05998d0bcae44d11a48");
    // The billboard the scene names (class 3, second in the shrub class
    // table) is the one the texture export writes for that table position.
    ExportContext textures_ctx(dir / "out");
    ASSERT_TRUE(export_level_textures(dir / "data", textures_ctx, 3).ok());
    // The path is joined to the level's folder, as a reader of the document would resolve it; two
    // steps up from levels/03 lead back to the output folder that both exports share.
    EXPECT_TRUE(fs::exists(dir / "out/levels/03" / "../../textures/levels/03/billboard/0003_4x4.png"));
    const std::string sidecar = testing::read_file(dir / "out/textures/levels/03/billboard/0003_4x4.json");
    // The index counts from 0, so the second class in the table is 1.
    EXPECT_NE(sidecar.find("\"shrub_class_index\": 1"), std::string::npos) << sidecar;
}

// The fixture through the level's own terrain and sky exporters: it has no
// terrain fragments, and both of its sky shells are without triangles, so
// they keep their nodes and get no mesh (a mesh needs a primitive).
TEST(LevelScene, FixtureWithTheLevelsOwnTerrainAndSky) {
    const fs::path dir = testing::fresh_dir("level-scene-own-world");
    testing::write_export_scene_folder(dir / "data");
    ExportContext ctx(dir / "out");
    // Without a world argument the level's own exporters run. The four tie and shrub meshes
    // remain, while the tfrag and sky meshes that the recording world supplied are gone.
    const auto r = export_level_scene(dir / "data", ctx, 3);
    ASSERT_TRUE(r.ok()) << r.error();
    const fs::path gltf = dir / "out/levels/03/level.gltf";
    EXPECT_EQ(testing::run_output("python3 -c \"import json, sys\nd = json.load(open(sys.argv[1]))\n"
                                  "print([(m['name'], len(m['primitives'])) for m in d['meshes']])\n"
                                  "print([n['name'] for n in d['nodes'] if n['name'].startswith('sky')])\" '" +
                                  gltf.string() + "'"),
              "[('tie_0012_lod0', 1), ('tie_0012_lod2', 1), ('tie_0013_lod0', 1), ('shrub_0003', 2)]\n"
              "['sky_shell_0', 'sky_shell_1', 'sky_03']\n");
    const std::string doc = testing::read_file(gltf);
    EXPECT_EQ(doc.find(R"("primitives":[])"), std::string::npos) << doc;
    EXPECT_EQ(testing::sha1sum_of(gltf) + " " + testing::sha1sum_of(dir / "out/levels/03/level.bin"),
              "2947f7619a6353d4a93d3a9f41333083f22e1165 06121f3656eabf76aad77947a73583a1b2891fc5");
}

// What each damaged or missing part does: the level fails (and writes
// nothing), or it is written without that part and with a note.
TEST(LevelScene, PartsDamagedOrMissing) {
    struct Case {
        const char* name;
        testing::ExportSceneSpec spec;
        // Applied to the recording world before the export, to change what it returns or make it
        // fail.
        std::function<void(testing::RecordingSceneWorld&)> world;
        std::string error;  // empty: the level is written
        std::vector<std::string> notes;
        std::vector<std::string> scenes;
    };
    // Ends the messages for damage found while reading the level's files. The error from the
    // terrain exporter is expected unchanged, without this ending.
    const std::string verify = "; run `quelm-extract verify` and re-extract";
    const std::vector<std::string> tie_shrub_notes{"level 03 tie instance 1: class 99 has no geometry",
                                                   "level 03 shrub instance 1: class 7 has no geometry"};
    const std::vector<std::string> four{"level", "lod1", "lod2", "sky"};
    const std::vector<std::string> three{"level", "lod1", "lod2"};
    const auto no_change = [](testing::RecordingSceneWorld&) {};
    // Sky and mobys are optional: damage there adds a note after the two usual ones, and the level
    // is written without them. A missing sky block isn't even noted. Terrain, tie classes and
    // shrub instances are required, so damage to one of them fails the whole level. With
    // tfrag_tiers all false the four scenes are still there, as the scene list doesn't depend on
    // those meshes.
    const std::vector<Case> cases = {
        {"no sky block: three scenes, no note", {.sky = false}, no_change, "", tie_shrub_notes, three},
        {"a damaged sky: noted, no sky scene",
         {.sky_damaged = true},
         no_change,
         "",
         {tie_shrub_notes[0], tie_shrub_notes[1], "levels/03/core_data.bin sky: read out of bounds for sky header at 0x0 (+0x40) in a 0x14-byte buffer"},
         three},
        {"damaged moby records: noted, no mobys",
         {.mobys_damaged = true},
         no_change,
         "",
         {tie_shrub_notes[0], tie_shrub_notes[1], "levels/03/gameplay_ntsc.bin moby instances: moby instance 0: size 0x70, expected 0x78"},
         four},
        {"no tier 0 or 1 tfrag mesh", {}, [](testing::RecordingSceneWorld& w) { w.tfrag_tiers = {false, false, false}; },
         "", tie_shrub_notes, four},
        {"a tfrags offset of 0", {.tfrags = false}, no_change,
         "levels/03/core_data.bin: implausible tfrag block header" + verify, {}, {}},
        {"the terrain exporter fails",
         {},
         [](testing::RecordingSceneWorld& w) { w.tfrag_error = xerr("levels/03/core_data.bin: tfrag 2: bad", 40); },
         "levels/03/core_data.bin: tfrag 2: bad",
         {},
         {}},
        {"a damaged tie class", {.tie_class_damaged = true}, no_change,
         "levels/03/core_data.bin: tie class 50: read out of bounds for tie class header at 0x0 (+0x80) in a "
         "0x30-byte buffer" + verify, {}, {}},
        {"damaged shrub instances", {.shrub_instances_damaged = true}, no_change,
         "levels/03/gameplay_ntsc.bin: read out of bounds for shrub instance section at 0x7fffff00 (+0x0) in a "
         "0x4c8-byte buffer" + verify, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's position in the vector names its folder, so output from one case can't be
        // taken for that of another. This needs c to be a reference into cases, not a copy.
        const fs::path dir = testing::fresh_dir(std::string("level-scene-parts-") + std::to_string(&c - cases.data()));
        testing::write_export_scene_folder(dir / "data", c.spec);
        testing::RecordingSceneWorld world;
        c.world(world);
        ExportContext ctx(dir / "out");
        const auto r = export_level_scene(dir / "data", ctx, 3, world);
        if (!c.error.empty()) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().message, c.error);
            EXPECT_EQ(r.error().code, kDamaged);
            // A failed level must leave no file behind, not even one of the pair.
            EXPECT_TRUE(scene_files(dir / "out").empty());
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(ctx.skipped(), c.notes);
        const std::string names = testing::run_output(
            "python3 -c \"import json, sys; d = json.load(open(sys.argv[1])); print([s['name'] for s in d['scenes']], "
            "[n['name'] for n in d['nodes'] if n['name'].startswith('moby_')])\" '" +
            (dir / "out/levels/03/level.gltf").string() + "'");
        // Builds the list as Python prints it: the first name gets a quote alone and later ones a
        // comma too, as the length of want tells them apart. For level and lod1 that gives
        // ['level', 'lod1'].
        std::string want = "[";
        for (const std::string& n : c.scenes) want += (want.size() > 1 ? ", '" : "'") + n + "'";
        // The moby node is missing just where its records are damaged; a missing or damaged sky
        // leaves it in place.
        EXPECT_EQ(names, want + "] " + (c.spec.mobys_damaged ? "[]" : "['moby_1234_0']") + "\n");
    }
}

}  // namespace
}  // namespace qz::extract
