/*
 * Keeps a slot's entities in step with a description handed in on each call, reusing sets already
 * spawned instead of despawning them. MobyDynamicSlots remembers what the slot showed last; the
 * old values are compared first, to hide sets that no longer apply, and overwritten afterwards.
 * Visibility, transform and twin changes go through the command queue, while the LOD record is
 * written straight into the buffers passed in.
 */
#include "qz-engine/src/moby_render/moby_dynamic_slot.hpp"

#include <fmt/format.h>

#include "platform/src/visibility.hpp"
#include "qz-engine/src/moby_render/moby_commands.hpp"
#include "qz-engine/src/moby_render/moby_lod.hpp"

namespace qz::engine {

using platform::Entity;

namespace {

void hide(platform::Commands& commands, const std::vector<Entity>& set) {
    for (Entity e : set) commands.insert(e, platform::Visibility::Hidden);
}

void show_at(platform::Commands& commands, const std::vector<Entity>& set, const platform::Transform& t) {
    for (Entity e : set) {
        commands.insert(e, platform::Visibility::Inherited);
        commands.insert(e, t);
    }
}

// Different when any component differs, a NaN included.
bool same_position(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

}  // namespace

// The first match wins: flags 0x0208 give Additive although the fading bit is set, and fade 1 with
// alpha 64 gives Fading, not Translucent.
MobyBlend dynamic_slot_blend(const DynamicSlotSpec& s) {
    if (s.flags & 0x0200) return MobyBlend::Additive;
    if ((s.flags & 0x0008) || s.fade != 0) return MobyBlend::Fading;
    if (s.alpha != 128) return MobyBlend::Translucent;
    return MobyBlend::Plain;
}

// A spec without a class counts as absent. Textured sets are keyed by slot, class and blend, metal
// sets by slot and class alone: when class 5 goes from Plain to Fading, its Plain set is hidden
// and a Fading set shown or built, while its metal set stays up.
void spawn_moby_lod_meshes(MobyRenderCache& cache, MobyDynamicSlots& slots, MobySpawnAssets& a,
                           platform::StorageBuffers& buffers, platform::Handle<platform::StorageBuffer> lod,
                           const MobyLevelData& data, uint32_t slot, const std::optional<DynamicSlotSpec>& spec) {
    const bool present = spec && spec->cls;
    const MobyBlend blend = present ? dynamic_slot_blend(*spec) : MobyBlend::Plain;
    const uint32_t class_id = present ? static_cast<uint32_t>(spec->cls->class_id) : 0;
    const auto last_it = slots.last.find(slot);
    const std::optional<MobyDynamicSlots::Last> last =
        last_it == slots.last.end() ? std::nullopt : std::optional(last_it->second);
    const bool same_set = last && present && last->class_id == class_id && last->blend == blend;
    if (last && !same_set)
        if (auto it = slots.textured.find({slot, last->class_id, last->blend}); it != slots.textured.end())
            hide(a.commands, it->second);

    const bool metal_wanted = present && spec->metal != 0 && !spec->cls->cls.metal_packets.empty() && moby_metal_enabled();
    const auto metal_it = slots.metal_class.find(slot);
    const bool had_metal = metal_it != slots.metal_class.end();
    const uint32_t metal_before = had_metal ? metal_it->second : 0;
    if (had_metal && (metal_before != class_id || !metal_wanted))
        if (auto it = slots.metal.find({slot, metal_before}); it != slots.metal.end()) hide(a.commands, it->second);

    // The twin entry is left behind, but with `last` erased same_set is false at the next showing,
    // so the twin choice is applied again. The LOD record is not touched here.
    if (!present) {
        slots.last.erase(slot);
        slots.metal_class.erase(slot);
        return;
    }

    platform::Transform transform;
    transform.translation = {spec->position[0], spec->position[1], spec->position[2]};
    // A NaN coordinate makes this true on every call, so the transform is sent again each time.
    const bool moved = !last || !same_position(last->position, spec->position);
    if (auto it = slots.textured.find({slot, class_id, blend}); it != slots.textured.end()) {
        if (!same_set || moved) show_at(a.commands, it->second, transform);
        // The twin value is stored per slot, not per set, so a set coming back into use gets its
        // material choice again even when the value is unchanged.
        const auto twin_it = slots.twin.find(slot);
        if (!same_set || twin_it == slots.twin.end() || twin_it->second != spec->twin)
            set_caster_twin(a.commands, it->second, spec->twin != 0);
    } else {
        // The packet mesh is built once per class and shared by the slots and blends that use the
        // same cache.
        auto [mesh_it, miss] = cache.class_meshes.try_emplace(class_id);
        // The count is capped because it is passed as a byte: 300 packets give 255 instead of
        // wrapping to 44.
        if (miss)
            mesh_it->second = build_moby_packet_mesh(
                moby_class_mesh_info(*spec->cls), spec->cls->cls.packets0, false,
                static_cast<uint8_t>(std::min<size_t>(spec->cls->cls.packets0.size(), 255)), a.meshes);
        MobySpawnCall call{blend, spec->twin != 0, transform, slot, false,
                           fmt::format("dynamic moby slot {} class {} {}", slot, class_id, moby_blend_name(blend))};
        slots.textured[{slot, class_id, blend}] = moby_material_for(cache, a, mesh_it->second.entries, call);
    }
    slots.twin[slot] = spec->twin;

    // Stays 0 unless metal is wanted, so a spec with metal strength but no metal packets still
    // writes strength 0.
    uint32_t metal_word = 0;
    if (!metal_wanted) {
        slots.metal_class.erase(slot);
    } else {
        const bool metal_changed = !had_metal || metal_before != class_id;
        if (auto it = slots.metal.find({slot, class_id}); it != slots.metal.end()) {
            if (metal_changed || !last || moved) show_at(a.commands, it->second, transform);
        } else {
            // No ExtraMetal: the slot's metal strength and vectors are the
            // caller's (the LOD record written below), not the camera pass's.
            slots.metal[{slot, class_id}] = spawn_moby_metal_parts(cache, a, data, *spec->cls, slot, transform,
                                                                   fmt::format("dynamic moby slot {}", slot),
                                                                   std::nullopt);
        }
        slots.metal_class[slot] = class_id;
        metal_word = spec->metal;
    }
    slots.last[slot] = {class_id, blend, spec->position};

    MobyLodRecord record;
    record.alpha = spec->alpha;
    record.metal = metal_word;
    // Bit 24 keeps an enabled glow non-zero even for black: colour 0xFF8040FF becomes 0x18040FF,
    // and colour 0 becomes 0x1000000.
    record.glow = (spec->flags & 0x0010) && moby_glow_enabled() ? (spec->glow & 0xFFFFFF) | 0x1000000 : 0;
    record.metal_vectors = spec->metal_params;
    std::array<uint8_t, 64> bytes{};
    encode_moby_lod_record(bytes, record);
    write_buffer_bytes(buffers, lod, slot, 0, bytes);
}

}  // namespace qz::engine
