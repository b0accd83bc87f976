#include "qz-engine/src/gameplay/engine_feedback.hpp"

#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/hero_mesh.hpp"

namespace qz::engine::gameplay {

using namespace qz::platform;

std::vector<std::optional<uint64_t>> slots_of_rows(const Play& play) {
    std::vector<std::optional<uint64_t>> slots(play.game.tick.mobys.size());
    for (uint64_t slot = 0; slot < play.instance_map.size(); ++slot)
        if (const auto row = play.instance_map[slot]; row && *row < slots.size()) slots[*row] = slot;
    return slots;
}

bool slot_shown(const MobyOcclusion& occlusion, uint64_t slot) {
    if (slot >= occlusion.anim_links.size() || !occlusion.anim_links[slot]) return false;
    return slot < occlusion.lod_states.size() && occlusion.lod_states[slot].level != 2;
}

void moby_visible_feedback(Play& play, const MobyOcclusion& occlusion) {
    game::MobyArray& table = play.game.tick.mobys;
    const auto slots = slots_of_rows(play);
    const uint64_t statics = std::min<uint64_t>(table.first_dynamic, table.size());
    for (uint64_t row = 0; row < statics; ++row)
        table.records[row].visibility = slots[row] && slot_shown(occlusion, *slots[row]) ? 1 : 0;
    if (play.hero_moby < table.size()) table.records[play.hero_moby].visibility = 1;
    if (play.adopted.present == 1 && play.adopted.moby < table.size())
        table.records[play.adopted.moby].visibility = slot_shown(occlusion, play.adopted.instance) ? 1 : 0;
}

bool twin_selector_sync(const Play& play, MobyOcclusion& occlusion) {
    const game::MobyArray& table = play.game.tick.mobys;
    bool changed = false;
    for (uint64_t slot = 0; slot < play.instance_map.size(); ++slot) {
        const auto row = play.instance_map[slot];
        if (!row || *row >= table.size() || slot >= occlusion.settings.size()) continue;
        const uint8_t twin = (table.records[*row].flags & 0x800) != 0 ? 1 : 0;
        if (occlusion.settings[slot].twin != twin) {
            occlusion.settings[slot].twin = twin;
            changed = true;
        }
    }
    return changed;
}

void hero_hidden_sync(World& w) {
    const Play* play = w.resource<Play>();
    if (!play || play->hero_moby >= play->game.tick.mobys.size()) return;
    const bool hidden = (play->game.tick.mobys.records[play->hero_moby].flags & 1) != 0;
    const Visibility want = hidden ? Visibility::Hidden : Visibility::Inherited;
    for (const Entity e : play->hero_mesh.entities)
        if (const Visibility* v = w.get<Visibility>(e); v && *v != want) *w.get_mut<Visibility>(e) = want;
}

void add_engine_feedback_systems(App& app) {
    app.add_system(schedule::PostUpdate, make_system("moby_visible_feedback_system", [](World& w) {
                                             Play* play = w.resource_bypass_change<Play>();
                                             const MobyOcclusion* occlusion = w.resource<MobyOcclusion>();
                                             if (play && occlusion) moby_visible_feedback(*play, *occlusion);
                                         })
                                             .after_if_present(kUpdateMobyLod)
                                             .after_if_present(kHeroMeshSystem));
    app.add_system(schedule::PostUpdate, make_system("hero_hidden_sync_system", hero_hidden_sync)
                                             .before_if_present(visibility_set::Propagate));
}

}  // namespace qz::engine::gameplay
