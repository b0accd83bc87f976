/*
 * Draws the dynamic mobys as numbered items, where item i stands for row first_dynamic + i and for
 * slice i of each buffer. start_item_run counts the rows, builds the class map and sizes the
 * buffers from both; it has to run before update_item_run, which stops fatally on buffers of
 * another size. Each update classifies the rows, hands their slot descriptions to the mesh spawner
 * and builds records and joints with helpers shared with the hero. Those bytes go to the CPU
 * copies in play.items first, and a GPU buffer is replaced when its copy changed.
 */
#include "qz-engine/src/gameplay/hero_items.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "core/src/fatal.hpp"
#include "platform/src/material.hpp"
#include "qz-engine/src/gameplay/hero_mesh.hpp"
#include "qz-engine/src/gameplay/start_steps.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-formats/src/moby/class_index.hpp"

namespace qz::engine::gameplay {

using platform::World;

namespace {

constexpr std::array<float, 16> kItemIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The game's moby record keeps no draw distance of its own yet: an item is
// limited by the 144 / 500 cap alone, as the hero is.
constexpr uint32_t kItemDrawDistance = 0x7fff;

// Each matrix is the 16 floats of the identity, 64 bytes, so a joint that no pose has written yet
// holds a transform that moves nothing.
std::vector<uint8_t> item_identity_joints(uint64_t matrices) {
    std::vector<uint8_t> out(matrices * kItemJointBytes);
    for (uint64_t j = 0; j < matrices; ++j) std::memcpy(out.data() + j * kItemJointBytes, kItemIdentity.data(), 64);
    return out;
}

// Copies `bytes` over the slice at `at` when they differ; true when copied.
bool item_copy_if_changed(std::vector<uint8_t>& to, size_t at, std::span<const uint8_t> bytes) {
    if (at + bytes.size() > to.size())
        fatal_line(fmt::format("{}:{}: item buffer slice {}..{} is past its {} bytes", __FILE__, __LINE__, at,
                               at + bytes.size(), to.size()));
    if (std::equal(bytes.begin(), bytes.end(), to.begin() + static_cast<std::ptrdiff_t>(at))) return false;
    std::copy(bytes.begin(), bytes.end(), to.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

}  // namespace

// The steps depend on each other: the class map gives joints_per_item, and that with the count
// gives the buffer sizes. Without storage buffers the function ends after the CPU state, and
// without MobyOcclusion after the GPU buffers.
void start_item_run(World& w, Play& play) {
    HeroItemRun& run = play.items;
    const game::MobyArray& mobys = play.game.tick.mobys;
    run.first_dynamic = mobys.first_dynamic;
    // The subtraction is unsigned, so a table of 10 rows with first_dynamic 12 must be caught
    // here: it gives 0 items, not a huge count.
    run.count = mobys.size() > mobys.first_dynamic ? mobys.size() - mobys.first_dynamic : 0;
    run.skip = play.hero_moby;
    run.joints_per_item = 1;
    if (const LevelData* level = w.resource<LevelData>()) {
        run.class_map.clear();
        // A moby's class is a 16-bit id: an id outside that range draws none.
        for (const auto& [id, index] : formats::class_index_by_id(level->mobys.classes))
            if (id >= 0 && id <= 0xffff) run.class_map.emplace(static_cast<uint16_t>(id), index);
        // One stride serves all items, so it has to fit the largest palette: with palettes of 12,
        // 40 and 25 joints it is 40, and the matrices of item 3 start at 120.
        for (const auto& [id, index] : run.class_map)
            if (index < level->mobys.classes.size())
                run.joints_per_item = std::max(run.joints_per_item, hero_joint_palette_size(level->mobys.classes[index].cls));
    }
    run.instance_bytes.assign(run.count * kItemRecordBytes, 0);
    run.joint_bytes = item_identity_joints(run.count * run.joints_per_item);
    run.visible.assign(run.count, 0);
    run.shown.assign(run.count, {0, 0});
    run.eligible = run.drawn = 0;

    platform::StorageBuffers* buffers = w.resource_mut<platform::StorageBuffers>();
    if (!buffers) return;
    // The GPU buffers hold one record at least.
    const uint64_t records = std::max<uint64_t>(run.count, 1);
    run.instance_buffer = buffers->add({std::vector<uint8_t>(records * kItemRecordBytes, 0), "Brannik's items: instance records"});
    run.joint_buffer = buffers->add({item_identity_joints(records * run.joints_per_item), "Brannik's items: joint matrices"});
    run.lod_buffer = buffers->add({moby_lod_record_defaults(records), "Brannik's items: LOD records"});
    if (const MobyOcclusion* occlusion = w.resource<MobyOcclusion>()) {
        // The cache is built over the three buffers just added, so it comes after them; the fog,
        // normal and colour inputs are those of the level's own moby render state.
        run.cache = std::make_shared<MobyRenderCache>(MobyRenderCache::over(
            occlusion->cache.fog,
            {run.instance_buffer, run.joint_buffer, occlusion->normal_buffer, occlusion->colour_buffer, run.lod_buffer}));
        run.slots = std::make_shared<MobyDynamicSlots>();
    }
}

// An early return leaves the view as far as it was filled: a moby in state 128 or above or of an
// unknown class is neither eligible nor indexed, while a hidden or culled one is eligible with its
// class index but not shown.
ItemView classify_item(const game::MobyRecord& moby, const HeroItemRun& run, const formats::LevelMobyClass* cls,
                       std::span<const std::optional<MobySequenceSummary>> sequences,
                       const std::optional<MobyLodCamera>& camera, const MobyLodScale& scale) {
    ItemView v;
    if (moby.state >= 128) return v;
    const auto it = run.class_map.find(moby.class_id);
    if (it == run.class_map.end()) return v;
    v.eligible = true;
    v.class_index = it->second;
    if (moby.flags & 0x0081) return v;
    v.alpha = moby.alpha;
    if (!camera) {
        v.shown = true;
        return v;
    }
    const std::array<float, 4> fallback = cls ? moby_class::bounding_sphere(*cls) : std::array<float, 4>{};
    // The lookup answers none for a sequence number past the list or one without a summary, so
    // that the class's sphere can stand in.
    const std::array<float, 4> sphere = moby_anim_sphere_of(
        [&](uint8_t q) -> std::optional<std::array<float, 4>> {
            if (q >= sequences.size() || !sequences[q]) return std::nullopt;
            return sequences[q]->sphere;
        },
        moby.anim, fallback);
    const std::array<float, 9> rows = moby_rows(moby);
    const MobyViewSphere s = moby_view_sphere(
        *camera, sphere, rows, {moby.position.x.to_host(), moby.position.y.to_host(), moby.position.z.to_host()},
        moby.scale.to_host());
    MobyLodInput in;
    in.x = s.x;
    in.y = s.y;
    in.z = s.z;
    in.r = s.r;
    in.draw_distance = kItemDrawDistance;
    in.lod_distance = cls ? moby_class::lod_distance(*cls) : 0;
    in.metal_distance = 0;  // nor a metal distance: no item is drawn with metal yet
    in.alpha = moby.alpha;
    // The three special results have to be ruled out before the word is read as packed fields:
    // metal in bits 24 to 31, alpha in 16 to 23, the fade flag in bit 8. So 0x00400100 means alpha
    // 64, fading, no metal.
    const uint32_t w = lod_fade_distance(in, camera->tan_x, camera->tan_y, scale);
    if (w == kLodBeyondDrawDistance || w == kLodNear || w == kLodOutsideFrustum) return v;
    v.shown = true;
    v.alpha = static_cast<uint8_t>(w >> 16);
    v.fade = (w & 0x100) ? 1 : 0;
    v.metal = static_cast<uint8_t>(w >> 24);
    if (v.metal != 0)
        v.metal_vectors = lod_blend_params(s.world, s.r, camera->position, camera->right, camera->up, rows);
    return v;
}

std::optional<DynamicSlotSpec> item_slot_spec(const game::MobyRecord& moby, const ItemView& view,
                                              const formats::LevelMobyClass* cls, const ShadowVolumes* volumes,
                                              uint64_t row) {
    if (!view.shown || !cls) return std::nullopt;
    DynamicSlotSpec spec;
    spec.cls = cls;
    // The game's axes are turned into the renderer's as (x, z, -y), so (1, 2, 3) becomes (1, 3,
    // -2); the sign keeps the turn a rotation, not a mirror image.
    spec.position = {moby.position.x.to_host(), moby.position.z.to_host(), -moby.position.y.to_host()};
    spec.flags = moby.flags;
    spec.alpha = view.alpha;
    spec.fade = view.fade;
    spec.twin = moby_twin_selector(volumes, row, moby.flags);
    spec.metal = view.metal;
    spec.metal_params = view.metal_vectors;
    spec.glow = moby.colour_override;  // the moby's glow colour
    return spec;
}

void update_item_run(World& w, Play& play, const std::optional<MobyLodCamera>& camera,
                       std::span<const PointLight> point_lights) {
    HeroItemRun& run = play.items;
    // The counters are cleared before the early return so that an empty run does not report the
    // last run's figures.
    run.eligible = run.drawn = 0;
    if (run.count == 0) return;
    if (run.instance_bytes.size() != run.count * kItemRecordBytes ||
        run.joint_bytes.size() != run.count * run.joints_per_item * kItemJointBytes ||
        run.visible.size() != run.count || run.shown.size() != run.count)
        fatal_line(fmt::format("{}:{}: the item buffers are not sized for {} items of {} joints", __FILE__, __LINE__,
                               run.count, run.joints_per_item));
    const LevelData* level = w.resource<LevelData>();
    platform::StorageBuffers* buffers = w.resource_bypass_change<platform::StorageBuffers>();
    // Assets exist only when the level, the storage buffers, the cache and the slots all do, so
    // the test of assets in the loop covers the four pointers used there.
    std::optional<MobySpawnAssets> assets = level && buffers && run.cache && run.slots
                                                ? moby_spawn_assets(w, level->textures)
                                                : std::optional<MobySpawnAssets>{};

    const ShadowVolumes* volumes = w.resource<ShadowVolumes>();
    const game::MobyArray& mobys = play.game.tick.mobys;
    bool instances_changed = false, joints_changed = false;
    for (uint64_t i = 0; i < run.count; ++i) {
        const uint64_t row = run.first_dynamic + i;
        if (row >= mobys.size()) break;
        if (run.skip && *run.skip == row) continue;
        // The adopted moby is drawn through its placed instance: never here.
        const bool adopted = play.adopted.present == 1 && play.adopted.moby == row;
        const game::MobyRecord& moby = mobys[row];
        const formats::LevelMobyClass* cls = nullptr;
        std::span<const std::optional<MobySequenceSummary>> sequences;
        const formats::MobyBindPose* pose = nullptr;
        if (const auto it = run.class_map.find(moby.class_id); it != run.class_map.end() && level) {
            if (it->second < level->mobys.classes.size()) cls = &level->mobys.classes[it->second];
            if (it->second < level->mobys.sequences.size()) sequences = level->mobys.sequences[it->second];
            if (it->second < level->class_data.size()) pose = level->class_data[it->second].get();
        }
        // The adopted moby gets an empty view instead of a continue, so its item is still marked
        // not shown and its slot still receives an empty description.
        const ItemView view =
            adopted ? ItemView{} : classify_item(moby, run, cls, sequences, camera, moby_lod_scale_now(w));
        if (view.eligible) ++run.eligible;
        run.visible[i] = view.shown ? uint8_t{1} : uint8_t{0};
        run.shown[i] = {uint64_t{view.shown}, view.class_index};
        if (assets)
            spawn_moby_lod_meshes(*run.cache, *run.slots, *assets, *buffers, run.lod_buffer, level->mobys,
                                  static_cast<uint32_t>(i), item_slot_spec(moby, view, cls, volumes, row));
        if (!view.shown) continue;

        const std::optional<formats::MobyLightMatrices> setup = moby_light_setup(moby, level);
        // The palette base counts matrices, not bytes: item 3 with 40 joints per item gets 120,
        // which matches byte 7680 of joint_bytes.
        std::array<uint8_t, 208> record =
            hero_instance_record(moby, moby.scale.to_host(), setup ? &*setup : nullptr, point_lights,
                                 static_cast<uint32_t>(run.joints_per_item * i));
        if (const auto word = run.instance_words.find(moby.class_id); word != run.instance_words.end())
            std::memcpy(record.data() + 204, &word->second, 4);
        // The |= form calls the copy for every shown item; a short-circuiting || would stop
        // copying after the first change.
        instances_changed |= item_copy_if_changed(run.instance_bytes, i * kItemRecordBytes, record);
        ++run.drawn;

        const formats::MobyFrame* snapshot =
            i < run.pose_overrides.size() && run.pose_overrides[i] ? &*run.pose_overrides[i] : nullptr;
        // The result has joints_per_item matrices whatever the pose holds, the surplus being
        // identity, so nothing is left from a moby with more joints that used the row before.
        const std::vector<std::array<float, 16>> joints =
            hero_joint_matrices(pose, moby.anim, run.joints_per_item, snapshot);
        joints_changed |= item_copy_if_changed(
            run.joint_bytes, i * run.joints_per_item * kItemJointBytes,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(joints.data()), joints.size() * 64));
    }
    if (!buffers) return;
    if (instances_changed) replace_storage_bytes(*buffers, run.instance_buffer, run.instance_bytes);
    if (joints_changed) replace_storage_bytes(*buffers, run.joint_buffer, run.joint_bytes);
}

}  // namespace qz::engine::gameplay
