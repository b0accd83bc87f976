/*
 * Carries the spawn states of a level load over to what is drawn and animated. The load leaves its
 * result as a world resource; a system at level post-startup reads it, hides the entities of
 * hidden instances, then rebuilds the animation state of each linked instance and queues some
 * sequence changes as start records. States are indexed by placed instance, animation data by
 * animation instance, and the table's links join the two. A second system runs in PostUpdate and
 * hides marked entities again if their visibility has changed.
 */
#include <cstdio>

#include <fmt/format.h>

#include "core/src/checked.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/hero_mesh.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/moby_spawn/moby_spawn.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"

namespace qz::engine {

namespace {

// The load-pass request of a spawn state: its speed override, blend, flags,
// advance and sequence change (the reserved byte is the start frame).
formats::MobyAnimRequest spawn_anim_request(const MobySpawnState& s) {
    formats::MobyAnimRequest r;
    r.speed_set = static_cast<uint8_t>(s.time_override_set != 0);
    r.speed = s.time_override;
    r.mode = s.blend;
    r.blend_ticks = s.blend_length;
    // Only the low eight bits of the flags fit the request; 0x1ff would arrive as 0xff.
    r.flags = static_cast<uint8_t>(s.flags & 0xff);
    r.advance_once = s.advance;
    r.when = s.sequence_when;
    r.sequence = s.sequence;
    r.start_frame = s.reserved;
    return r;
}

// Packs 52 bytes: 0 to 35 hold the state, 36 to 47 the instance's position, and 48 to 51 the
// instance's bytes 36 to 39. The state is copied first, so clearing hidden and forcing
// sequence_when to 2 leaves the caller's state as it was.
std::array<uint8_t, 52> first_update_record(const MobySpawnState& s, const formats::MobyInstanceRecord& instance) {
    MobySpawnState start = s;
    start.hidden = 0;
    start.sequence_when = 2;
    std::array<uint8_t, 52> out{};
    const std::array<uint8_t, 36> head = start.to_bytes();
    std::copy(head.begin(), head.end(), out.begin());
    for (size_t k = 0; k < 12; ++k) qz::at(out, 36 + k) = instance.u8(moby_instance::kPosition + k);
    for (size_t k = 0; k < 4; ++k) qz::at(out, 48 + k) = instance.u8(36 + k);
    return out;
}

}  // namespace

void spawn_ship_after_load(platform::World& world) {
    const MobySpawnResult* result = world.resource<MobySpawnResult>();
    const LevelData* level = world.resource<LevelData>();
    // With the rules off nothing is applied, not even the default states.
    if (!result || !result->rules_applied || !level) return;
    const std::vector<MobySpawnState>& states = result->states;

    // Entities of hidden instances.
    uint64_t hidden_entities = 0;
    if (MobyOcclusion* occlusion = world.resource_mut<MobyOcclusion>()) {
        // Slots and states share the placed instance index, so the shorter list bounds the loop.
        const size_t slots = std::min(occlusion->slots.size(), states.size());
        for (size_t i = 0; i < slots; ++i)
            if (states[i].hidden == 1)
                hidden_entities += gameplay::hide_instance_entities(*occlusion, i, world.commands());
    }

    gameplay::MobyAnim* anim = world.resource_mut<gameplay::MobyAnim>();
    // Entities are already hidden by now, so a level without an animation table still gets that
    // part.
    if (!anim) return;
    const MobyLevelData& mobys = level->mobys;
    // An instance needs a light record too, because its class index is read from there.
    const size_t placed = std::min(mobys.instances.size(), mobys.light_records.size());
    // The k-th animated placed instance is animation instance k (the table's links).
    std::vector<std::optional<uint64_t>> anim_of(placed);
    uint64_t animated = 0;
    for (size_t i = 0; i < placed; ++i)
        if ((anim_of[i] = anim->instance_of(i))) ++animated;
    const size_t count = anim->instances.size();
    // Every animation instance must be linked to a placed one, or states could land on the wrong
    // moby. With 40 animation instances and 39 links, no animation state is touched, though the
    // hiding above stays.
    if (count != animated) {
        std::fputs(fmt::format("moby spawn: {} animation instances for {} placed instances; spawn states not applied\n",
                               count, animated)
                       .c_str(),
                   stderr);
        return;
    }
    // These lists run parallel to the instances and are only ever grown, so any index below count
    // is valid in all of them and existing entries survive.
    if (anim->snapshots.size() < count) anim->snapshots.resize(count);
    if (anim->hidden.size() < count) anim->hidden.resize(count, 0);
    if (anim->start_records.size() < count) anim->start_records.resize(count, AnimStartRecord::applied_record());

    uint64_t not_zero = 0, queued = 0;
    const size_t n = std::min(placed, states.size());
    for (size_t i = 0; i < n; ++i) {
        if (!anim_of[i]) continue;
        // The two indexes drift apart at the first instance without animation: if placed instances
        // 0 and 2 are animated and 1 is not, instance 2 has i = 2 but a = 1.
        const uint64_t a = *anim_of[i];
        const uint64_t class_index = mobys.light_records[i].class_index;
        // An instance whose class has no data keeps the animation state it had.
        if (class_index >= level->class_data.size() || !level->class_data[class_index]) continue;
        const MobySpawnState& s = states[i];
        // Hidden instances get their state and snapshot as well; the hidden flag is stored beside
        // them.
        formats::MobyAnimInstance made = formats::new_anim_instance(spawn_anim_request(s), *level->class_data[class_index]);
        qz::at(anim->instances, a).state = made.state;
        qz::at(anim->snapshots, a) = std::move(made.snapshot);
        qz::at(anim->hidden, a) = s.hidden;
        if (made.state.target_sequence != 0) ++not_zero;
        // Only a visible instance with sequence_when 2 gets a start record. With sequence_when 2
        // and hidden 1, the state is set but nothing is queued.
        if (s.sequence_when == 2 && s.hidden == 0) {
            qz::at(anim->start_records, a).bytes = first_update_record(s, mobys.instances[i]);
            ++queued;
        }
    }
    anim->force = true;

    // The range test must come before the lookup, since anim_of has just placed entries; a ship
    // without an animation instance is not reported.
    if (result->ship_created == 1 && result->ship_instance < placed && anim_of[result->ship_instance]) {
        const formats::MobyAnimState& ship = qz::at(anim->instances, *anim_of[result->ship_instance]).state;
        std::fputs(fmt::format("moby spawn: ship after the load pass: seq A {} key {} -> seq B {} key {}, t {}\n",
                               ship.current_sequence, ship.current_frame, ship.target_sequence, ship.next_frame,
                               ship.phase.to_host())
                       .c_str(),
                   stdout);
    }
    std::fputs(fmt::format("moby spawn: {} animation states set from the load pass ({} not on sequence 0), {} "
                           "first-update changes queued, {} entities hidden\n",
                           animated, not_zero, queued, hidden_entities)
                   .c_str(),
               stdout);
    std::fflush(stdout);
}

void keep_spawn_hidden(platform::World& world) {
    for (const platform::Entity e : world.entities_with<SpawnHidden, platform::Visibility>()) {
        const platform::Visibility* v = world.get<platform::Visibility>(e);
        // Visibility is read first and written only when it differs, so entities that are still
        // hidden are not modified.
        if (v && *v != platform::Visibility::Hidden) *world.get_mut<platform::Visibility>(e) = platform::Visibility::Hidden;
    }
}

void MobySpawnPlugin::build(platform::App& app) {
    app.add_system(level_schedule::LevelPostStartup, platform::make_system("spawn_ship_after_load", spawn_ship_after_load));
    // The order matters: running after the LOD update, when that system is present, overrides what
    // it set in the same pass, and running before propagation lets the restored value be the one
    // passed on.
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system("keep_spawn_hidden", keep_spawn_hidden)
                       .after_if_present(gameplay::kUpdateMobyLod)
                       .before(platform::visibility_set::Propagate));
}

}  // namespace qz::engine
