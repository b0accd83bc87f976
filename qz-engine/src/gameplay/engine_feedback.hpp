// Small systems that carry state between the game logic's records in `Play`
// and the engine's entities outside the tick: which mobys the engine shows
// (written back into the moby records), the twin selector of each placed
// moby's slot, and the hero's own meshes hidden with his moby.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"

namespace qz::engine::gameplay {

// Per moby row: the placed-instance slot it draws, when it has one.
std::vector<std::optional<uint64_t>> slots_of_rows(const Play& play);

// Whether the engine shows the moby of `slot`: it is linked to an animation
// entry and its level of detail is not hidden (2).
bool slot_shown(const MobyOcclusion& occlusion, uint64_t slot);

// The moby records' engine-visible byte: each static row from its slot, the
// hero's always 1, the adopted moby's from its slot.
void moby_visible_feedback(Play& play, const MobyOcclusion& occlusion);
// Each placed moby's slot takes the moby's twin request (flags bit 0x800);
// true when a selector changed. Not scheduled yet: which mobys keep their
// twin whatever their flags say is not settled, and without that set every
// placed moby would lose the twin it is drawn with today.
bool twin_selector_sync(const Play& play, MobyOcclusion& occlusion);
// The hero's render entities hidden while his moby's flags carry bit 0.
void hero_hidden_sync(platform::World& w);

// In PostUpdate: the feedback after the moby LOD update, the hero sync
// before visibility propagation.
void add_engine_feedback_systems(platform::App& app);

}  // namespace qz::engine::gameplay
