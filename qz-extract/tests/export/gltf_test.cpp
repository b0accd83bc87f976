/*
 * Pins down the exact JSON text and buffer bytes that the glTF builder gives, and how triangles
 * are turned to face their normals. In the document tests, streams or single accessors go into a
 * GltfBuilder, whose arrays hand out indices in order of insertion; gltf_document then consumes
 * the builder and returns the JSON with its buffer. The expected values are literal strings, so
 * key order, left-out keys and number formatting all count. The last test sends finished pairs
 * through real file writes and checks their order and the stop after a failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "qz-extract/src/export/gltf.hpp"
#include "qz-extract/src/files.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"

namespace qz::extract {
namespace {

// Compact form with no indentation, so that a fragment can be compared with a one-line literal or
// with a part cut out of a whole document.
std::string gltf_test_text(const JsonValue& v) {
    std::string out;
    json_write(v, out, false, 0, 0);
    return out;
}

// Takes the builder by rvalue because gltf_document consumes it; a case that also needs the buffer
// calls gltf_document itself.
std::string gltf_test_json(GltfBuilder&& b) { return gltf_document(std::move(b), "t.bin", "gen").json; }

// The triangle of the document tests: facing +z, as its normals do.
MeshStreams gltf_test_triangle() {
    // The edges from vertex 0 are +x and +y, and their cross product is +z, so the winding 0, 1, 2
    // agrees with the normals and orienting leaves it alone.
    MeshStreams s;
    s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    s.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    s.indices = {0, 1, 2};
    return s;
}

// A table of small cases, each with its own builder, so indices start at 0 in every row. A row may
// check indices and bytes inside its lambda, and the text it returns is then compared whole with
// the expected string.
TEST(Gltf, EdgeCases) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<std::string()> run;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"node object with a name only", [] { return gltf_test_text(gltf_node_object("a", {}, {})); },
         R"({"name":"a"})"},
        {"node object with mesh and extras",
         [] { return gltf_test_text(gltf_node_object("a", 7, json_obj_with_bool(JsonValue::object(), "x", true))); },
         R"({"name":"a","mesh":7,"extras":{"x":true}})"},
        {"root node without children",
         [] {
             // The rotation is a quaternion in x, y, z, w order: a quarter turn of -90 degrees
             // about x, which carries +z to +y. An empty child list leaves the "children" key out
             // instead of writing an empty array.
             GltfBuilder b = gltf_builder_new();
             EXPECT_EQ(gltf_root_node(b, "r", {}), 0u);
             return gltf_test_text(b.nodes[0]);
         },
         R"({"name":"r","rotation":[-0.70710677,0,0,0.70710677]})"},
        {"group nodes with and without children",
         [] {
             GltfBuilder b = gltf_builder_new();
             EXPECT_EQ(gltf_group_node(b, "g", {}), 0u);
             // The child indices are written as given: the builder holds two nodes here, yet child
             // 3 is accepted without a lookup.
             EXPECT_EQ(gltf_group_node(b, "h", std::vector<uint64_t>{0, 3}), 1u);
             return gltf_test_text(b.nodes[0]) + gltf_test_text(b.nodes[1]);
         },
         R"({"name":"g"}{"name":"h","children":[0,3]})"},
        {"empty builder", [] { return gltf_test_json(gltf_builder_new()); },
         R"({"asset":{"version":"2.0","generator":"gen"}})"},
        {"6-byte accessor: the next view starts at 8; the buffer counts its padding",
         [] {
             // Six bytes are padded with two zeros, so the index view starts at 8 and the next one
             // at 12. The two bytes of that last view are padded as well, which makes the buffer
             // 16 bytes long. Each byteLength in the views stays the unpadded 6, 4 and 2, and only
             // the index view carries a target.
             GltfBuilder b = gltf_builder_new();
             const std::vector<uint8_t> six = {1, 2, 3, 4, 5, 6};
             EXPECT_EQ(gltf_accessor(b, six, 3, kGltfUnsignedShort, "SCALAR", false, {}, {}), 0u);
             EXPECT_EQ(gltf_accessor_indices(b, std::vector<uint32_t>{9}), 1u);
             EXPECT_EQ(gltf_accessor(b, std::span(six).first(2), 1, kGltfUnsignedByte, "VEC2", false, {}, {}), 2u);
             GltfDocument d = gltf_document(std::move(b), "t.bin", "gen");
             EXPECT_EQ(d.buffer, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0, 9, 0, 0, 0, 1, 2, 0, 0}));
             const auto views = d.json.find("\"bufferViews\"");
             return d.json.substr(views);
         },
         R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":6},)"
         R"({"buffer":0,"byteOffset":8,"byteLength":4,"target":34963},{"buffer":0,"byteOffset":12,"byteLength":2}],)"
         R"("buffers":[{"uri":"t.bin","byteLength":16}]})"},
        {"images, samplers and textures de-duplicated",
         [] {
             // A repeated request must return the first index and add no entry. The JSON at the
             // end proves the second half of that, as it lists two images, two samplers and three
             // textures after nine calls.
             GltfBuilder b = gltf_builder_new();
             const uint64_t i0 = gltf_image(b, "a.png");
             const uint64_t i1 = gltf_image(b, "b.png");
             EXPECT_EQ(gltf_image(b, "a.png"), i0);
             const uint64_t s0 = gltf_sampler(b, 9729, 9987, 10497, 33071);
             EXPECT_EQ(gltf_sampler(b, 9729, 9987, 10497, 33071), s0);
             // The same numbers with the two wrap values swapped are a different sampler, so the
             // comparison has to respect which axis each belongs to.
             const uint64_t s1 = gltf_sampler(b, 9729, 9987, 33071, 10497);
             const uint64_t t0 = gltf_texture(b, i0, s0);
             // Textures are matched on the pair of image and sampler: (0,0) is 0, (1,0) is 1,
             // (0,1) is 2, and asking for (0,0) again gives 0. Matching on the image alone would
             // merge the first and the third.
             EXPECT_EQ(gltf_texture(b, i1, s0), 1u);
             EXPECT_EQ(gltf_texture(b, i0, s1), 2u);
             EXPECT_EQ(gltf_texture(b, i0, s0), t0);
             return gltf_test_json(std::move(b));
         },
         R"({"asset":{"version":"2.0","generator":"gen"},)"
         R"("textures":[{"source":0,"sampler":0},{"source":1,"sampler":0},{"source":0,"sampler":1}],)"
         R"("images":[{"uri":"a.png","mimeType":"image/png"},{"uri":"b.png","mimeType":"image/png"}],)"
         R"("samplers":[{"magFilter":9729,"minFilter":9987,"wrapS":10497,"wrapT":33071},)"
         R"({"magFilter":9729,"minFilter":9987,"wrapS":33071,"wrapT":10497}]})"},
        {"bounds skip NaN",
         [nan] {
             GltfBuilder b = gltf_builder_new();
             // The NaN is the z of the first point, so z is bounded by the second point alone and
             // both its limits are 4. The x and y of the first point still count, giving a maximum
             // of 1 and 5.
             const std::vector<std::array<float, 3>> p = {{1, 5, nan}, {-2, 3, 4}};
             gltf_accessor_vec3(b, p, true);
             return gltf_test_text(b.accessors[0]);
         },
         R"({"bufferView":0,"componentType":5126,"count":2,"type":"VEC3","min":[-2,3,4],"max":[1,5,4]})"},
        {"bounds of nothing and of times",
         [nan] {
             GltfBuilder b = gltf_builder_new();
             // With no points there is nothing to bound, and each of the three components is
             // written as null. The accessor and its empty view are still made, so the times that
             // follow get index 1.
             gltf_accessor_vec3(b, {}, true);
             // The NaN is left out of the bounds, 0.25 to 2, but stays in the data, so the count
             // is still 4.
             gltf_accessor_times(b, std::vector<float>{0.5f, nan, 0.25f, 2.0f});
             return gltf_test_text(b.accessors[0]) + gltf_test_text(b.accessors[1]);
         },
         R"({"bufferView":0,"componentType":5126,"count":0,"type":"VEC3","min":[null,null,null],"max":[null,null,null]})"
         R"({"bufferView":1,"componentType":5126,"count":4,"type":"SCALAR","min":[0.25],"max":[2]})"},
        {"animation outputs: no target, no bounds",
         [] {
             GltfBuilder b = gltf_builder_new();
             gltf_accessor_output_vec3(b, std::vector<std::array<float, 3>>{{1, 2, 3}});
             gltf_accessor_output_vec4(b, std::vector<std::array<float, 4>>{{0, 0, 0, 1}, {0, 1, 0, 0}});
             // One vec3 takes 12 bytes and two vec4 take 32. Both are multiples of four, so no
             // padding comes between them and the second view starts at 12.
             EXPECT_EQ(b.buffer.size(), 12u + 32u);
             return gltf_test_text(b.accessors[0]) + gltf_test_text(b.accessors[1]) + gltf_test_text(b.buffer_views[1]);
         },
         R"({"bufferView":0,"componentType":5126,"count":1,"type":"VEC3"})"
         R"({"bufferView":1,"componentType":5126,"count":2,"type":"VEC4"})"
         R"({"buffer":0,"byteOffset":12,"byteLength":32})"},
        {"short normals: no NORMAL, winding kept",
         [] {
             GltfBuilder b = gltf_builder_new();
             MeshStreams s = gltf_test_triangle();
             // Two normals for three vertices cannot be matched up, so the stream is ignored as a
             // whole. They point along -z on purpose: if they were read, the triangle would be
             // turned. With NORMAL left out, the indices move up to accessor 1.
             s.normals = {{0, 0, -1}, {0, 0, -1}};
             EXPECT_EQ(orient_triangles_counted(s), 0u);
             EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 2}));
             return gltf_test_text(mesh_primitive(b, s, 3, std::nullopt));
         },
         R"({"attributes":{"POSITION":0},"indices":1,"mode":4,"material":3})"},
        {"joints with weights of another length",
         [] {
             GltfBuilder b = gltf_builder_new();
             MeshStreams s = gltf_test_triangle();
             s.normals.clear();
             // Each joint value packs four 16-bit indices. The first vertex gives 4, 3, 2, 1 from
             // the low end up, stored as little-endian pairs at byte 36, right after three
             // positions of 12 bytes.
             s.joints = {0x0001000200030004ull, 0, 5};
             // Two weights for three vertices are still written, as an accessor with a count of 2:
             // unlike normals, weights are not dropped when their length differs from that of the
             // positions.
             s.weights = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}};
             const JsonValue p = mesh_primitive_opt_material(b, s, "_PS2_SLOTS", std::nullopt, std::nullopt);
             GltfDocument d = gltf_document(std::move(b), "t.bin", "gen");
             // Joints from the low half-word up.
             EXPECT_EQ(std::vector<uint8_t>(d.buffer.begin() + 36, d.buffer.begin() + 44),
                       (std::vector<uint8_t>{4, 0, 3, 0, 2, 0, 1, 0}));
             const auto acc = d.json.find("\"accessors\"");
             // The leading comma in the search text ends the cut just after the closing bracket of
             // the accessors.
             const auto views = d.json.find(",\"bufferViews\"");
             return gltf_test_text(p) + d.json.substr(acc, views - acc);
         },
         R"({"attributes":{"POSITION":0,"JOINTS_0":1,"WEIGHTS_0":2},"indices":3,"mode":4})"
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
         R"({"bufferView":1,"componentType":5123,"count":3,"type":"VEC4"},)"
         R"({"bufferView":2,"componentType":5126,"count":2,"type":"VEC4"},)"
         R"({"bufferView":3,"componentType":5125,"count":3,"type":"SCALAR"}])"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message, including failures of the expectations inside its
        // lambda.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run(), c.want);
    }
}

// Fills every stream at once, so that the order of attributes, accessors and buffer views is fixed
// by one document. The indices come last, after the optional streams.
TEST(Gltf, EveryStreamInTheAccessorOrder) {
    GltfBuilder b = gltf_builder_new();
    MeshStreams s = gltf_test_triangle();
    s.texcoords = {{0, 0}, {1, 0}, {0, 1}};
    s.colours = {0xFF0000FFu, 0x8000FF00u, 0x00FF0000u};
    s.ps2_rgba = {1, 2, 3};
    s.slots = {0x00000010u, 0, 0};
    s.morph_deltas = {{0, 0, 0.5f}, {0, 0, 0}, {0, 0, 0}};
    s.joints = {1, 2, 3};
    s.weights = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
    auto extras = json_obj_with_u8(JsonValue::object(), "group", 2);
    // The given name becomes the attribute key of the slots stream; the other attribute keys are
    // fixed.
    const JsonValue p = mesh_primitive_named(b, s, "_PS2_TIE_SLOTS", 1, extras);
    EXPECT_EQ(gltf_test_text(p),
              R"({"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2,"COLOR_0":3,"JOINTS_0":4,"WEIGHTS_0":5,)"
              R"("_PS2_RGBA":6,"_PS2_TIE_SLOTS":7,"_PS2_MORPH_DELTA":8},"indices":9,"mode":4,"material":1,)"
              R"("extras":{"group":2}})");
    JsonValue mesh = json_obj_with_str(JsonValue::object(), "name", "m");
    json_obj_push_value(mesh, "primitives", JsonValue(JsonArray{p}));
    EXPECT_EQ(gltf_push_value(b.meshes, std::move(mesh)), 0u);
    // The mesh node is pushed before the root, since the root names its child by index: node 0 is
    // the mesh node and the root becomes node 1, which the scene lists.
    EXPECT_EQ(gltf_push_value(b.nodes, gltf_node_object("n", 0, std::nullopt)), 0u);
    const uint64_t root = gltf_root_node(b, "root", {0});
    EXPECT_EQ(root, 1u);
    gltf_scene(b, "s", std::vector<uint64_t>{root}, std::nullopt);
    b.asset_extras.emplace_back("k", JsonValue(int64_t{1}));
    b.extensions_used.emplace_back("KHR_materials_unlit");
    GltfDocument d = gltf_document(std::move(b), "m.bin", "gen");
    // The document is checked in two parts: the head up to the accessors here, and everything from
    // the buffer views on below.
    const auto head = d.json.substr(0, d.json.find(",\"accessors\""));
    EXPECT_EQ(head, R"({"asset":{"version":"2.0","generator":"gen","extras":{"k":1}},)"
                    R"("extensionsUsed":["KHR_materials_unlit"],"scene":0,"scenes":[{"name":"s","nodes":[1]}],)"
                    R"("nodes":[{"name":"n","mesh":0},)"
                    R"({"name":"root","rotation":[-0.70710677,0,0,0.70710677],"children":[0]}],)"
                    R"("meshes":[{"name":"m","primitives":[)" +
                        gltf_test_text(p) + "]}]");
    // 36 + 36 + 24 + 12 + 24 + 48 + 12 + 12 + 36 + 12 bytes, each view where the last ended.
    const std::vector<int> lengths = {36, 36, 24, 12, 24, 48, 12, 12, 36, 12};
    std::string views = R"("bufferViews":[)";
    int offset = 0;
    for (size_t k = 0; k < lengths.size(); ++k) {
        // The last view holds the indices and so has a target of its own; the vertex views share
        // the other one.
        views += (k ? "," : "") + std::string(R"({"buffer":0,"byteOffset":)") + std::to_string(offset) +
                 R"(,"byteLength":)" + std::to_string(lengths[k]) + R"(,"target":)" +
                 (k + 1 == lengths.size() ? "34963" : "34962") + "}";
        offset += lengths[k];
    }
    views += R"(],"buffers":[{"uri":"m.bin","byteLength":)" + std::to_string(offset) + "}]}";
    EXPECT_EQ(d.json.substr(d.json.find("\"bufferViews\"")), views);
    // The lengths add up to 252. Each is a multiple of four, so the buffer holds no padding and
    // its size equals the running offset.
    EXPECT_EQ(d.buffer.size(), static_cast<size_t>(offset));
    // The packers give the bytes the accessors store.
    EXPECT_EQ(pack_vec3(s.positions), std::vector<uint8_t>(d.buffer.begin(), d.buffer.begin() + 36));
    // The weights start at 36 + 36 + 24 + 12 + 24 = 132 and run for 48 bytes.
    EXPECT_EQ(pack_vec4(s.weights), std::vector<uint8_t>(d.buffer.begin() + 132, d.buffer.begin() + 180));
    // The colours as their bytes from the low one up; floats as their bits.
    EXPECT_EQ(std::vector<uint8_t>(d.buffer.begin() + 96, d.buffer.begin() + 100),
              (std::vector<uint8_t>{0xFF, 0, 0, 0xFF}));
    // Byte 12 begins the x of the second position, 1.0f, whose bits 0x3F800000 are stored low byte
    // first.
    EXPECT_EQ(std::vector<uint8_t>(d.buffer.begin() + 12, d.buffer.begin() + 16),
              (std::vector<uint8_t>{0, 0, 0x80, 0x3F}));
}

// A triangle is turned by swapping its last two indices, and only when its face points against the
// sum of its three vertex normals. A tie, a face without area or a NaN leaves it as it is.
TEST(Gltf, TrianglesTurnToFaceTheirNormals) {
    MeshStreams s;
    s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    s.normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, 1}};
    // Facing +z against -z normals; the same with a mixed normal sum of zero
    // (left alone); a degenerate triangle (zero face); a trailing partial one.
    s.indices = {0, 1, 2, 3, 1, 2, 0, 0, 1, 2, 1};
    s.normals[3] = {0, 0, 2};  // -1 -1 +2: the sum is zero
    // Only the first triangle is turned, from 0, 1, 2 to 0, 2, 1. The two left-over indices at the
    // end must come through unchanged.
    EXPECT_EQ(orient_triangles_counted(s), 1u);
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 2, 1, 3, 1, 2, 0, 0, 1, 2, 1}));
    EXPECT_EQ(orient_triangles_counted(s), 0u) << "twice changes nothing more";
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 2, 1, 3, 1, 2, 0, 0, 1, 2, 1}));
    MeshStreams nan_normals = gltf_test_triangle();
    // One NaN spoils the whole sum, so there is no direction to compare the face with and the
    // winding stays.
    nan_normals.normals[0][2] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(orient_triangles_counted(nan_normals), 0u);
    MeshStreams two = gltf_test_triangle();
    // Fewer than three indices make no triangle at all.
    two.indices = {0, 1};
    orient_triangles(two);
    EXPECT_EQ(two.indices, (std::vector<uint32_t>{0, 1}));
}

// Runs twelve cases, three axes with four choices of strong vertex. Skipping one normal or one
// component of the sum would change the outcome of at least one of them.
TEST(Gltf, EveryNormalOfATriangleCountsOnEveryAxis) {
    // One triangle facing +axis; normals of -1 along it, but for one vertex
    // +3 (the sum points with the face: kept), or for none (turned).
    for (int axis = 0; axis < 3; ++axis) {
        for (int strong = -1; strong < 3; ++strong) {
            SCOPED_TRACE(::testing::Message() << "axis " << axis << " strong vertex " << strong);
            MeshStreams s;
            // Taking u and v in cyclic order makes u x v point along +axis; for axis 1, u is z and
            // v is x, and z x x is +y. Swapping them would turn the face round.
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            // Away from the origin, so that every coordinate of the first vertex counts.
            s.positions.assign(3, {0.5f, -2.0f, 3.0f});
            s.positions[1][static_cast<size_t>(u)] += 1;
            s.positions[2][static_cast<size_t>(v)] += 1;
            s.normals.assign(3, {0, 0, 0});
            for (int k = 0; k < 3; ++k) {
                // With a strong vertex the sum is 3 - 1 - 1 = +1, which agrees with the face;
                // without one it is -3, so the triangle is turned. If the strong vertex were
                // missed, the sum would be -2 and the triangle would be turned wrongly.
                s.normals[static_cast<size_t>(k)][static_cast<size_t>(axis)] = k == strong ? 3.0f : -1.0f;
            }
            s.indices = {0, 1, 2};
            const bool turned = strong < 0;
            EXPECT_EQ(orient_triangles_counted(s), turned ? 1u : 0u);
            EXPECT_EQ(s.indices, turned ? (std::vector<uint32_t>{0, 2, 1}) : (std::vector<uint32_t>{0, 1, 2}));
        }
    }
}

TEST(Gltf, TriangleIndexOutsideTheVerticesIsDamage) {
    MeshStreams s = gltf_test_triangle();
    // Normals against the face make sure the sound triangle has to be turned, so the count shows
    // that it was reached between the two bad ones.
    for (auto& n : s.normals) n = {0, 0, -1};
    s.indices = {0, 1, 3, 0, 1, 2, 0xFFFFFFFFu, 0, 1};
    EXPECT_EQ(orient_triangles_counted(s), 1u) << "only the whole, sound triangle is read";
    EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 1, 3, 0, 2, 1, 0xFFFFFFFFu, 0, 1}));
    // Orienting passes over a bad index without a report. This separate check yields the error,
    // with the file's path in front and the exit code for damage, or nullopt when every index is
    // in range.
    EXPECT_EQ(triangle_index_fault(s, "models/levels/01/mobys/0007.gltf"),
              xerr("models/levels/01/mobys/0007.gltf: triangle index outside the vertices; run `quelm-extract "
                   "verify` and re-extract",
                   kDamaged));
    EXPECT_EQ(kDamaged, 40);
    EXPECT_EQ(triangle_index_fault(gltf_test_triangle(), "x"), std::nullopt);
}

// Writes through the tool's atomic write under `root`, making folders.
ExportFileWrite gltf_test_writer(const fs::path& root, std::vector<std::string>& written) {
    // The root is copied into the writer but the list is held by reference, so the list must
    // outlive the writer.
    return [root, &written](const std::string& rel, std::span<const uint8_t> bytes) -> XResult<void> {
        // Recorded before the write is tried, so a failed write shows up in the list too.
        written.push_back(rel);
        // The folder error is dropped here; if the folder could not be made, the write below fails
        // and reports it.
        std::error_code ec;
        fs::create_directories((root / rel).parent_path(), ec);
        return write_file_through_partial(root / rel,
                                          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
}

TEST(Gltf, PairWritesTheBufferFirstAndStopsWhenItFails) {
    const fs::path dir = testing::fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    GltfBuilder b = gltf_builder_new();
    MeshStreams s = gltf_test_triangle();
    JsonValue mesh = json_obj_with_str(JsonValue::object(), "name", "m");
    json_obj_push_value(mesh, "primitives", JsonValue(JsonArray{mesh_primitive(b, s, 0, std::nullopt)}));
    gltf_push_value(b.meshes, std::move(mesh));
    gltf_scene(b, "s", std::vector<uint64_t>{gltf_push_value(b.nodes, gltf_node_object("n", 0, std::nullopt))},
               std::nullopt);
    std::vector<std::string> written;
    ASSERT_TRUE(write_gltf_pair(gltf_test_writer(dir, written), "models/a", "0003", std::move(b)).ok());
    EXPECT_EQ(written, (std::vector<std::string>{"models/a/0003.bin", "models/a/0003.gltf"}));
    // Three positions, three normals and three indices: 84 bytes, the same number the document
    // gives as its byteLength. The uri in the document is the bare file name, since both files lie
    // in the same folder.
    EXPECT_EQ(fs::file_size(dir / "models/a/0003.bin"), 36u + 36u + 12u);
    std::ifstream in(dir / "models/a/0003.gltf");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(R"("buffers":[{"uri":"0003.bin","byteLength":84}])"), std::string::npos);
    EXPECT_NE(text.str().find("\"generator\":\"" + gltf_generator() + "\""), std::string::npos);
    EXPECT_EQ(gltf_generator().rfind("quelm-extract ", 0), 0u);
    // Needs python3 on the path; the command exits with a non-zero status when the text is not
    // valid JSON.
    const std::string tool = "python3 -m json.tool '" + (dir / "models/a/0003.gltf").string() + "' >/dev/null";
    EXPECT_EQ(std::system(tool.c_str()), 0);

    // The buffer's folder is a file: its write fails and no document is written.
    std::ofstream(dir / "blocked") << "x";
    written.clear();
    const auto r = write_gltf_pair(gltf_test_writer(dir, written), "blocked", "0004", gltf_builder_new());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, kWrite);
    // The list holds just the attempt at the buffer: its error is returned at once and the .gltf
    // is never tried.
    EXPECT_EQ(written, (std::vector<std::string>{"blocked/0004.bin"}));
}

}  // namespace
}  // namespace qz::extract
