// Travel hiding and travel unload. While the travel state asks for it the
// level's entities are hidden (the hero's play meshes and the moby
// renderer's entities), so that only the space scene and the travel HUD are
// seen; they are shown again afterwards. When the level is left the travel
// presentation is cleared.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/src/world.hpp"
#include "qz-engine/src/gameplay/seams.hpp"

namespace qz::engine::gameplay {
struct Play;
}

namespace qz::engine::travel_render {

// Marker of every entity the travel presentation has hidden.
struct TravelHidden {};

// The moby renderer's mesh kind byte of a render entity (an entity without
// one is of kind 0). Kind 6 is the space actors' meshes: they stay shown
// while travelling.
struct MobyMeshKind {
    uint8_t kind = 0;
};
inline constexpr uint8_t kTravelShownMeshKind = 6;

inline constexpr std::string_view kTravelHeroPrefix = "Brannik (play)";

// A name the hiding takes for the hero's play meshes: at least the prefix's
// 14 characters and beginning with it.
bool travel_hides_name(std::string_view name);

// Each frame, before the visibility propagation.
void travel_hide_system(platform::World& w);

// The travel presentation as after start-up: the play view's travel flag
// cleared; the space actors and their key frames dropped without despawning
// (the unload removes their entities), the scene handle dropped, the hiding
// off and the unload mark set.
void clear_travel_presentation(gameplay::TravelState& travel, gameplay::Play* play);
// The level unload's system over the two (and the play view's actor list).
void travel_presentation_unload_system(platform::World& w);

inline constexpr const char* kTravelHideSystem = "travel_hide_system";
inline constexpr const char* kTravelPresentationUnloadSystem = "travel_presentation_unload_system";

}  // namespace qz::engine::travel_render
