// The dynamic mobys (the hero's items and whatever else the game logic
// spawns during play) whose class the level loaded are drawn from their own
// instance, joint and LOD buffers through the dynamic-slot meshes, once
// after the game ticks of a frame. The hero's own row and the row the
// level took over from a placed instance are drawn as placed instances.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/moby_render/moby_dynamic_slot.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_lod.hpp"
#include "qz-engine/src/moby_render/moby_lod_inputs.hpp"
#include "qz-engine/src/moby_render/moby_lod_pass.hpp"
#include "qz-engine/src/shadows/shadow_volumes.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/src/moby/moby_light.hpp"

namespace qz::engine::gameplay {

// Level start: one item per dynamic slot of the moby table (the hero's row
// skipped), the class map of every class the level loaded (without the
// level's data the map is left as it is), the joints per item the largest
// palette of those classes (one at least), the buffers sized for them (zero
// instance records, identity joints, default LOD records) and, when the
// level's moby render state exists, the materials they are drawn with.
void start_item_run(platform::World& w, Play& play);

// How one item is drawn this run.
struct ItemView {
    bool eligible = false;  // running and of a class the level loaded
    bool shown = false;     // eligible, not flagged hidden, not culled
    uint64_t class_index = 0;
    uint8_t alpha = 128;
    uint8_t fade = 0;   // the last stretch before the draw distance
    uint8_t metal = 0;  // metal strength
    std::array<float, 9> metal_vectors{};
};
// What the item's moby and its class give: flags 0x0001 and 0x0080 hide it;
// with a camera the level-of-detail classification fades, culls or
// metals it (the moby's own alpha, the class's LOD distance and sphere, the
// sequence sphere of its animation state); without one it is shown with its
// own alpha and no metal. `sequences` are the class's sequence summaries.
ItemView classify_item(const game::MobyRecord& moby, const HeroItemRun& run, const formats::LevelMobyClass* cls,
                       std::span<const std::optional<MobySequenceSummary>> sequences,
                       const std::optional<MobyLodCamera>& camera, const MobyLodScale& scale);

// The slot description of a shown item (none for the others); its twin is
// 1 while the item's moby row casts a shadow volume, else its flags' bit 11.
std::optional<DynamicSlotSpec> item_slot_spec(const game::MobyRecord& moby, const ItemView& view,
                                              const formats::LevelMobyClass* cls,
                                              const ShadowVolumes* volumes = nullptr, uint64_t row = 0);

// Every item of the run: the per-item results, the dynamic-slot meshes, the
// instance records and joint matrices of the shown items (copied only when
// they differ) and the counters; uploads the buffers that changed.
void update_item_run(platform::World& w, Play& play, const std::optional<MobyLodCamera>& camera,
                       std::span<const PointLight> point_lights);

}  // namespace qz::engine::gameplay
