#include "qz-engine/src/gameplay/instance_refresh.hpp"

#include <algorithm>
#include <set>

#include "core/src/checked.hpp"
#include "qz-engine/src/gameplay/moby_pose.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/moby_render/instance_material.hpp"
#include "qz-formats/src/moby/moby_light.hpp"

namespace qz::engine::gameplay {

namespace {

std::array<formats::Ps2Float, 12> first_rows(const game::MobyRecord& m) {
    std::array<formats::Ps2Float, 12> r{};
    std::copy(m.matrix.begin(), m.matrix.begin() + 12, r.begin());
    return r;
}

// The visibility byte is not asked: it is the engine's feedback of what the
// level-of-detail pass drew last frame, and a moby hidden for it would never
// be drawn again (a fresh record starts at 0).
bool hidden(const game::MobyRecord& m) { return (m.state & 0x80) != 0 || (m.flags & 0x81) != 0; }

// The animation entry of a moby whose material switched takes the handle
// and is marked changed.
void note_material_switch(MobyAnim& anim, uint64_t entry, uint32_t handle) {
    at(anim.entry_data, entry).material = platform::Handle<MobyMaterial>{handle};
    at(anim.changed, entry) = 1;
}

// A written moby's slot settings follow its record: its draw distance (the
// 16-bit word placed mobys take from their instance's word at byte 32),
// glow colour (the colour override), flags and alpha. The metal distance,
// twin selector and instance word keep their level-start values: the record
// holds none of them.
void refresh_slot_settings(MobySlotSettings& s, const game::MobyRecord& m) {
    s.draw_override = 1;
    s.draw_override_value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(m.spawn_mark)));
    s.glow = m.colour_override;
    s.flags = m.flags;
    s.alpha = m.alpha;
}

}  // namespace

MobyDrawState moby_draw_state(const game::MobyRecord& m) {
    return {m.position, first_rows(m), m.scale, m.flags, m.state, m.always_active};
}

InstanceRefresh instance_refresh_start(const game::MobyArray& table,
                                       std::span<const std::optional<uint64_t>> instance_map,
                                       std::span<const InstanceBinding> bindings) {
    InstanceRefresh out;
    std::set<uint64_t> bound;
    for (const InstanceBinding& b : bindings) {
        out.dynamic.push_back({b.slot, b.instance, b.anim_present, b.anim_index});
        bound.insert(b.slot);
    }
    for (uint64_t i = 0; i < instance_map.size(); ++i) {
        const std::optional<uint64_t> slot = instance_map[i];
        if (!slot || bound.contains(*slot) || *slot >= table.size()) continue;
        out.tracker.push_back({*slot, i, moby_draw_state(table.records[*slot])});
    }
    return out;
}

void moby_instance_refresh(InstanceRefresh& refresh, game::MobyArray& table, const formats::DirectionalLights* lights,
                           MobyOcclusion& store, MobyAnim* anim) {
    // Mobys leave the tracker at their first change.
    auto keep = refresh.tracker.begin();
    for (auto it = refresh.tracker.begin(); it != refresh.tracker.end(); ++it) {
        if (it->slot >= table.size() || moby_draw_state(table.records[it->slot]) == it->snapshot) {
            *keep++ = *it;
            continue;
        }
        refresh.dynamic.push_back({it->slot, it->instance, 0, 0});
    }
    refresh.tracker.erase(keep, refresh.tracker.end());

    for (const RefreshedMoby& e : refresh.dynamic) {
        const game::MobyRecord& m = table[e.slot];
        const bool hide = hidden(m);
        std::optional<formats::MobyLightMatrices> fresh;
        if (!hide && lights) {
            const MobyLightSignature sig{m.position, first_rows(m), m.colour, m.render_word};
            auto [at, added] = refresh.light_cache.try_emplace(e.slot, sig);
            if (added || !(at->second == sig)) {
                at->second = sig;
                const formats::MobyLightMatrix rows = {
                    formats::Ps2Vec{m.matrix[0], m.matrix[1], m.matrix[2], m.matrix[3]},
                    formats::Ps2Vec{m.matrix[4], m.matrix[5], m.matrix[6], m.matrix[7]},
                    formats::Ps2Vec{m.matrix[8], m.matrix[9], m.matrix[10], m.matrix[11]}};
                const uint32_t colour = uint32_t{m.colour[0]} | uint32_t{m.colour[1]} << 8 | uint32_t{m.colour[2]} << 16;
                fresh = formats::light_matrices(rows, *lights, m.render_word, colour, 128);
            }
        }
        // The class's material, when the class has one to switch to.
        if (const auto mat = refresh.class_materials.find(m.class_id); mat != refresh.class_materials.end()) {
            if (instance_use_material(store, e.instance, mat->second) && anim && e.animated != 0 &&
                e.anim_index < anim->instances.size()) {
                note_material_switch(*anim, e.anim_index, mat->second);
            }
        }
        const std::array<float, 3> p = {m.position.x.to_host(), m.position.y.to_host(), m.position.z.to_host()};
        std::array<float, 9> r{};
        for (size_t row = 0; row < 3; ++row)
            for (size_t c = 0; c < 3; ++c) r[3 * row + c] = m.matrix[4 * row + c].to_host();
        store.write_moby_instance(e.instance, p, r, m.scale.to_host(), fresh ? &*fresh : nullptr, hide ? 1 : 0);
        if (e.instance < store.settings.size()) refresh_slot_settings(store.settings[e.instance], m);
        // The class it is drawn as: the record carries no class override,
        // so the class it was placed with.
        if (e.instance < store.default_classes.size() && e.instance < store.instance_classes.size())
            store.instance_classes[e.instance] = store.default_classes[e.instance];
        if (e.instance < store.instance_info.size()) {
            const auto value = refresh.class_values.find(m.class_id);
            // The record has no second class value or information word: both 0.
            store.instance_info[e.instance] = {1,       0, 0, value == refresh.class_values.end() ? 0 : value->second,
                                               m.flags, m.always_active, m.reserved_byte};
        }
    }
}

void refresh_moby_instances(platform::World& w, Play& play) {
    MobyOcclusion* store = w.resource_mut<MobyOcclusion>();
    if (!store) return;
    const LevelData* level = w.resource<LevelData>();
    const formats::DirectionalLights* lights =
        level && level->mobys.lights ? &level->mobys.lights->lights : nullptr;
    MobyAnim* anim = w.resource_bypass_change<MobyAnim>();
    moby_instance_refresh(play.refresh, play.game.tick.mobys, lights, *store, anim);
    // The animated mobys' states, for their joint palettes.
    if (anim) store_refreshed_poses(play, *anim);
}

}  // namespace qz::engine::gameplay
