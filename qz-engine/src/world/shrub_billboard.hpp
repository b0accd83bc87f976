// Far shrubs as billboards: a 64-byte record per billboard instance in one
// storage buffer, and per billboard class one mesh of four corners per
// instance, one image of its picture and three entities, one per drawing
// pass (alpha-tested, the fragments that fail the test, and a blended
// fringe). The shader places, sizes and fades the quads from the records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/material.hpp"
#include "qz-engine/src/world/draw_layer.hpp"
#include "qz-engine/src/world/shrub_level.hpp"

namespace qz::engine {

// The attribute identifier of the billboard mesh at location 1:
// (corner 0 to 3) << 24 + the billboard index.
inline constexpr uint32_t kShrubBillboardInfoAttribute = 0x53484242;

struct BillboardMaterial {
    // The pass, the highest mip level, the LOD bias, 32.
    std::array<float, 4> params{0.0f, 0.0f, 0.0f, 32.0f};
    platform::ImageHandle texture;
    platform::Handle<platform::StorageBuffer> fog;
    platform::Handle<platform::StorageBuffer> instances;
    uint8_t pass = 0;  // 0, 1 or 2

    // The pass's draw layer: OpaqueTested {96}, ColorOnlyLowAlpha {96}, BlendNoZ.
    DrawLayer layer() const;
    platform::Material as_material() const;
};
using BillboardMaterials = platform::Assets<BillboardMaterial>;

// The 64-byte record of one billboard instance of a class with a billboard.
inline constexpr size_t kBillboardRecordSize = 64;
using BillboardInstanceRecord = std::array<uint8_t, kBillboardRecordSize>;
BillboardInstanceRecord billboard_instance_record(const formats::ShrubClass& cls,
                                                  const formats::ShrubInstance& instance,
                                                  const ShrubLightBlock& lights);

// The instances of one class, in instance order.
std::vector<size_t> collect_class_instances(std::span<const std::optional<uint32_t>> instance_class,
                                            uint32_t class_index);

// The highest mip level and LOD bias a class's billboard texture registers
// give (the picture's level count − 1, cut to 3 bits; the LOD value as a
// signed 12-bit number of sixteenths).
struct BillboardTextureWords {
    uint32_t highest_mip = 0;
    float lod_bias = 0.0f;
};
BillboardTextureWords billboard_texture_words(const formats::ShrubClass& cls);

struct BillboardBuildStats {
    uint64_t instances = 0, classes = 0, missing = 0, draws = 0;
    double build_ms = 0;
    std::string line;  // what was printed; empty when switched off
};
// Builds the level's billboards and prints their line; nothing at all when
// QZ_NO_SHRUBS or QZ_NO_BILLBOARDS is "1".
BillboardBuildStats update_billboards(platform::Commands& commands, const ShrubLevelData& data,
                                      platform::Meshes& meshes, platform::Images& images,
                                      BillboardMaterials& materials, platform::StorageBuffers& buffers,
                                      std::optional<platform::RenderLayers> layers = std::nullopt);

class ShrubBillboardPlugin : public platform::Plugin {
public:
    std::string name() const override { return "ShrubBillboardPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
