/*
 * Builds the far-shrub billboards of a level once, at level start. For each class with a usable
 * picture, update_billboards appends one record per instance to a byte list shared by all classes
 * and makes a mesh whose vertices carry the record's index. Once the list is complete it becomes
 * one storage buffer, and each kept class gets three entities, one per pass, that share its mesh,
 * image and that buffer. The material chooses its draw layer and alpha mode by pass number.
 */
#include "qz-engine/src/world/shrub_billboard.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "platform/src/draw_extract.hpp"
#include "platform/src/material_plugin.hpp"
#include "platform/src/schedule.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/world/shrub_mesh.hpp"
#include "qz-engine/src/world/shrub_render.hpp"
#include "qz-formats/src/world/light_bake.hpp"

namespace qz::engine {

using namespace qz::platform;

namespace {

using SteadyClock = std::chrono::steady_clock;
// Passes 0 and 1 must use the same reference, since they split the picture's fragments between
// them: with two values, some fragments would be drawn twice or not at all.
constexpr uint8_t kBillboardAlphaReference = 96;


// Copies the class's billboard entry as consecutive signed 16-bit values, entry k from byte 2k. A
// first value of 0 makes update_billboards count the class as missing.
formats::BillboardTexture texture_description(const formats::ShrubClass& cls) {
    const formats::Record16 r = formats::shrub_billboard(cls.table_entry);
    formats::BillboardTexture t{};
    for (size_t k = 0; k < t.size(); ++k) t[k] = r.i16(2 * k);
    return t;
}

// What a class needs for its entities, held back until every class has been read: the materials
// need the handle of the shared record buffer, which can't be made before the last record is in.
struct KeptClass {
    Handle<Mesh> mesh;
    ImageHandle image;
    uint32_t index = 0;
    int32_t class_id = 0;
    uint32_t highest_mip = 0;
    float lod_bias = 0.0f;
    Vec3 centroid;
};

}  // namespace

DrawLayer BillboardMaterial::layer() const {
    switch (pass) {
        case 0: return DrawLayer::opaque_tested(kBillboardAlphaReference);
        case 1: return DrawLayer::color_only_low_alpha(kBillboardAlphaReference);
        default: return DrawLayer::blend_no_z();
    }
}

// Binds the picture at 0, the fog at 2, the parameters at 3 and the instance records at 4. The
// parameters are copied as raw bytes, so their order in params is the order the shader reads.
Material BillboardMaterial::as_material() const {
    Material m;
    m.shader = "shrub_billboard";
    m.textures = {{0, texture}};
    m.storage_buffers = {{2, fog}, {4, instances}};
    std::vector<uint8_t> block(sizeof params);
    std::memcpy(block.data(), params.data(), block.size());
    m.uniform_blocks = {{3, std::move(block)}};
    m.required_attributes = {kShrubBillboardInfoAttribute};
    // Must come before the alpha mode, cutoff and depth bias below, so that those assignments win
    // over anything the layer sets.
    apply_world_layer(layer(), m);
    // Only the first pass, and only with the split on, draws alpha-masked.
    m.alpha_mode = pass == 0 && gs_alpha_enabled() ? AlphaMode::Mask : AlphaMode::Blend;
    m.alpha_cutoff = 0.5f;
    // Gives the passes the biases 0, 0.001 and 0.002, so the three draws of the same quads differ
    // in depth order.
    m.depth_bias = static_cast<float>(pass) * 0.001f;
    return m;
}

// Writes fixed little-endian offsets: position at 0, switch distance at 12, sphere centre at 16,
// far distance at 28, width, height and vertical offset at 32, 36 and 40, and the colour at 48.
// Bytes 44 to 47 and 52 to 63 stay zero. The position keeps the game's axes while the sphere
// centre is turned to (x, z, -y), so the two can't be compared directly.
BillboardInstanceRecord billboard_instance_record(const formats::ShrubClass& cls,
                                                  const formats::ShrubInstance& instance,
                                                  const ShrubLightBlock& lights) {
    BillboardInstanceRecord r{};
    const auto& m = instance.matrix;
    const float f = static_cast<float>(shrub_billboard_distance(cls));
    store_le_f32(&r[0], m[12]);
    store_le_f32(&r[4], m[13]);
    store_le_f32(&r[8], m[14]);
    store_le_f32(&r[12], f);
    const formats::Ps2Vec s = formats::shrub_world_sphere(cls, instance);
    const float sx = formats::ps2_to_ieee(s[0]).to_host(), sy = formats::ps2_to_ieee(s[1]).to_host(),
                sz = formats::ps2_to_ieee(s[2]).to_host();
    store_le_f32(&r[16], sx);
    store_le_f32(&r[20], sz);
    store_le_f32(&r[24], -sy);
    const float draw = std::bit_cast<float>(instance.draw_distance);
    // The far distance is at least 16, at least 24 past the switch distance, and at most 500. With
    // a switch distance of 50, a stored 60 becomes 74, and a stored 700 becomes 500.
    store_le_f32(&r[28], std::min(500.0f, std::max({16.0f, draw, f + 24.0f})));
    // Two 16-bit scales in steps of 1/4096, the horizontal one in the low half: 0x2000 there means
    // 2.0.
    const uint32_t scales = formats::billboard_scale(m);
    const float hs = static_cast<float>(scales & 0xffff) / 4096.0f;
    const float vs = static_cast<float>(scales >> 16) / 4096.0f;
    const float k = cls.header.scale() / 1024.0f;
    const formats::ShrubBillboard& b = cls.billboard ? *cls.billboard : formats::ShrubBillboard{};
    store_le_f32(&r[32], hs * b.width() * k);
    store_le_f32(&r[36], vs * b.height() * k);
    store_le_f32(&r[40], vs * b.z_ofs() * k);
    // Averages the 24 vertex colours per channel and skips each fourth byte. Every average fits in
    // a byte, so the packed channels can't carry into each other: a block filled with 0x80 sums to
    // 3072 per channel and gives 0x808080.
    std::array<uint32_t, 3> sum{};
    for (size_t c = 0; c < 24; ++c)
        for (size_t ch = 0; ch < 3; ++ch) sum[ch] += lights[4 * c + ch];
    formats::store_le32(&r[48], sum[0] / 24 + ((sum[1] / 24) << 8) + ((sum[2] / 24) << 16));
    return r;
}

std::vector<size_t> collect_class_instances(std::span<const std::optional<uint32_t>> instance_class,
                                            uint32_t class_index) {
    std::vector<size_t> out;
    // Instances without a class match no index and are left out: for the classes {2, none, 2},
    // class 2 gives {0, 2}.
    for (size_t i = 0; i < instance_class.size(); ++i)
        if (instance_class[i] && *instance_class[i] == class_index) out.push_back(i);
    return out;
}

BillboardTextureWords billboard_texture_words(const formats::ShrubClass& cls) {
    if (!cls.billboard) return {};
    const formats::BillboardRegisters regs = formats::billboard_gs_registers(*cls.billboard, texture_description(cls), 0);
    BillboardTextureWords out;
    out.highest_mip = static_cast<uint32_t>((regs.tex1 >> 2) & 7);
    const uint32_t k = static_cast<uint32_t>(regs.tex1 >> 32) & 0xfff;
    // Moves bit 11 up to the sign bit and shifts back, which extends the sign: 0xff0 becomes -16,
    // a bias of -1.0.
    const int32_t signed_k = static_cast<int32_t>(k << 20) >> 20;
    out.lod_bias = static_cast<float>(signed_k) / 16.0f;
    return out;
}

BillboardBuildStats update_billboards(Commands& commands, const ShrubLevelData& data, Meshes& meshes, Images& images,
                                      BillboardMaterials& materials, StorageBuffers& buffers,
                                      std::optional<RenderLayers> layers) {
    BillboardBuildStats stats;
    if (env_counts_as("QZ_NO_SHRUBS", "1") || env_counts_as("QZ_NO_BILLBOARDS", "1")) return stats;
    const auto clock = SteadyClock::now();
    uint32_t g = 0;
    std::vector<uint8_t> records;
    std::vector<KeptClass> kept;
    for (uint32_t i = 0; i < data.classes.size(); ++i) {
        const formats::ShrubClass& cls = data.classes[i];
        if (!cls.billboard || (cls.header.mode_bits() & 1) != 0) continue;
        const std::vector<size_t> list = collect_class_instances(data.instance_class, i);
        if (list.empty()) continue;
        const auto pictures = data.billboards.find(i);
        // Tested before any record is written, so a skipped class leaves no gap in the numbering.
        // The check for an empty picture list also keeps size() - 1 below from wrapping.
        if (pictures == data.billboards.end() || pictures->second.empty() || texture_description(cls)[0] == 0) {
            ++stats.missing;
            continue;
        }
        const BillboardTextureWords words = billboard_texture_words(cls);
        Mesh mesh;
        std::vector<uint32_t> info;
        Vec3 sum{0, 0, 0};
        // Each turn adds one record and raises g by one, across all classes, so g is the index of
        // the record just added. Keep the two in step, or quads read another instance's record.
        for (size_t m : list) {
            const BillboardInstanceRecord r = billboard_instance_record(cls, data.instances[m], data.instance_lights[m]);
            records.insert(records.end(), r.begin(), r.end());
            const auto& mat = data.instances[m].matrix;
            const Vec3 p{mat[12], mat[14], -mat[13]};
            const uint32_t b = static_cast<uint32_t>(mesh.positions.size());
            for (uint32_t corner = 0; corner < 4; ++corner) {
                mesh.positions.push_back(p);
                // The index has the low 24 bits to itself; a larger one would spill into the
                // corner number. Corner 2 of billboard 5 is 0x02000005.
                info.push_back((corner << 24) + g);
            }
            // Two triangles over the four corners, sharing the edge from 1 to 2. The second
            // instance of a class starts at vertex 4 and gets 4, 5, 6, 5, 7, 6.
            for (uint32_t k : {0u, 1u, 2u, 1u, 3u, 2u}) mesh.indices.push_back(b + k);
            sum = sum + p;
            ++g;
        }
        mesh.attributes.push_back(
            {1, "ShrubBillboardInfo", kShrubBillboardInfoAttribute, VertexFormat::U32, 1, std::move(info)});
        Sampler sampler;
        sampler.anisotropy_clamp = 16;
        WorldImage image = world_image_from_mips(pictures->second, sampler);
        KeptClass k;
        k.mesh = meshes.add(std::move(mesh));
        k.image = images.add(std::move(image.image));
        k.index = i;
        k.class_id = cls.class_id;
        // Limits the register's level to the pictures at hand: three pictures and a register value
        // of 4 give 2.
        k.highest_mip = std::min(static_cast<uint32_t>(pictures->second.size() - 1), words.highest_mip);
        k.lod_bias = words.lod_bias;
        k.centroid = sum * (1.0f / static_cast<float>(list.size()));
        kept.push_back(k);
    }
    // Reached when no class was kept; returns before the buffer, the materials or any entity is
    // made.
    if (g == 0) {
        stats.line = "shrub billboards: none on this level\n";
        std::fputs(stats.line.c_str(), stdout);
        std::fflush(stdout);
        return stats;
    }
    const Handle<StorageBuffer> buffer = buffers.add(StorageBuffer{std::move(records), "shrub billboards"});
    const Handle<StorageBuffer> fog = fog_buffer();
    for (const KeptClass& k : kept) {
        for (uint8_t pass = 0; pass < 3; ++pass) {
            BillboardMaterial bm;
            bm.params = {float(pass), float(k.highest_mip), k.lod_bias, 32.0f};
            bm.texture = k.image;
            bm.fog = fog;
            bm.instances = buffer;
            bm.pass = pass;
            const Handle<BillboardMaterial> h = materials.add(std::move(bm));
            const Entity e = commands.spawn();
            commands.insert(e, Mesh3d{k.mesh});
            commands.insert(e, MeshMaterial3d<BillboardMaterial>{h});
            Transform t;
            t.translation = k.centroid;
            commands.insert(e, t);
            // All four corners of a quad lie on the instance's position, so bounds taken from the
            // mesh would leave out the quad's size.
            commands.insert(e, NoFrustumCulling{});
            // The blended pass gets the key 2 and the other two share 1, placed ahead of the class
            // index.
            commands.insert(e, WorldDrawOrder{{3, pass == 2 ? 2u : 1u, k.index, 0, 0}});
            commands.insert(e, Name{fmt::format("shrub billboard class {} pass {}", k.class_id, pass)});
            commands.insert(e, Visibility::Inherited);
            if (layers) commands.insert(e, *layers);
        }
    }
    stats.instances = g;
    stats.classes = kept.size();
    stats.draws = 3 * kept.size();
    stats.build_ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - clock).count();
    stats.line = fmt::format(
        "shrub billboards: {} instances in {} classes ({} without a decoded texture), {} draws; build {:.1f} ms\n",
        stats.instances, stats.classes, stats.missing, stats.draws, stats.build_ms);
    std::fputs(stats.line.c_str(), stdout);
    std::fflush(stdout);
    return stats;
}

void ShrubBillboardPlugin::build(App& app) {
    app.add_plugin<MaterialPlugin<BillboardMaterial>>("MaterialPlugin<BillboardMaterial>");
    app.add_system(level_schedule::LevelStartup, make_system("update_billboards_system", [](World& world) {
                       const LevelData* level = world.resource<LevelData>();
                       if (!level) return;
                       // Runs before the res_mut calls below, which fetch the stores that the
                       // build fills.
                       ensure_world_build_stores<BillboardMaterial>(world);
                       update_billboards(world.commands(), level->shrubs, world.res_mut<Meshes>(),
                                         world.res_mut<Images>(), world.res_mut<BillboardMaterials>(),
                                         world.res_mut<StorageBuffers>());
                   }));
}

}  // namespace qz::engine
