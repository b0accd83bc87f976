// One moby-class-sized document: 20,000 triangles with every vertex stream,
// from the builder to the compact JSON and the buffer.
#include <benchmark/benchmark.h>

#include <cmath>

#include "qz-extract/src/export/gltf.hpp"

namespace qz::extract {
namespace {

// Each triangle gets three vertices of its own, so the index stream simply runs from 0 to n - 1:
// 20,000 triangles make 60,000 vertices. No morph deltas are filled in, so that stream stays
// empty.
MeshStreams gltf_bench_streams(uint32_t triangles) {
    MeshStreams s;
    const uint32_t n = triangles * 3;
    for (uint32_t k = 0; k < n; ++k) {
        const float a = static_cast<float>(k) * 0.01f;
        s.positions.push_back({std::cos(a), std::sin(a), static_cast<float>(k % 97)});
        s.normals.push_back({std::cos(a), std::sin(a), 0.0f});
        s.texcoords.push_back({a, 1.0f - a});
        s.colours.push_back(0x80808080u + k);
        s.joints.push_back(k % 5);
        s.weights.push_back({1, 0, 0, 0});
        s.ps2_rgba.push_back(k);
        s.slots.push_back(k & 0xF);
        s.indices.push_back(k);
    }
    return s;
}

void BM_GltfDocument20kTriangles(benchmark::State& state) {
    MeshStreams base = gltf_bench_streams(20000);
    for (auto _ : state) {
        // orient_triangles rewrites the indices in place, and a second pass over turned triangles
        // finds nothing left to do. A copy of the base gives each iteration the same work; the
        // copying is part of the measured time.
        MeshStreams s = base;
        GltfBuilder b = gltf_builder_new();
        orient_triangles(s);
        JsonValue mesh = json_obj_with_str(JsonValue::object(), "name", "class");
        json_obj_push_value(mesh, "primitives",
                            JsonValue(JsonArray{mesh_primitive_opt_material(b, s, "_PS2_SLOTS", 0, std::nullopt)}));
        gltf_push_value(b.meshes, std::move(mesh));
        const uint64_t node = gltf_push_value(b.nodes, gltf_node_object("class", 0, std::nullopt));
        gltf_scene(b, "class", std::vector<uint64_t>{gltf_root_node(b, "root", {node})}, std::nullopt);
        // The document consumes the builder, so each iteration has to start from a new one.
        benchmark::DoNotOptimize(gltf_document(std::move(b), "class.bin", "bench"));
    }
}
BENCHMARK(BM_GltfDocument20kTriangles)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qz::extract
