// The eight dynamic point lights of the game state, assigned to the elements
// of the world renderer's three element lists.
//
// The renderer lights each element with at most four lights. Every element
// carries a LightSlotSet: four 4-bit light slot numbers packed from the
// lowest nibble up, 0xf meaning free, so 0xffff is an element without lights.
// `point_lights_assign` keeps these up to date once a frame: a light reaches
// every element whose bounding sphere its own sphere (radius + 8) touches; it
// leaves them when it goes out or its slot is given to another light, and is
// reassigned only after it moved more than 8 units, so a light hovering in
// place costs nothing.
//
// Host single-precision floats throughout: this is presentation, not play.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

inline constexpr size_t kPointLightSlots = 8;
inline constexpr size_t kPointLightElementLists = 3;
// A light stops adding itself to elements after this many, over all lists.
inline constexpr size_t kPointLightElementCap = 512;

// Four light slot numbers (0..7) from the lowest nibble up, 0xf free.
using LightSlotSet = uint16_t;
inline constexpr LightSlotSet kNoLights = 0xffff;

// The bounding sphere of one element. The second element list is measured in
// units of 1/1024; the light's sphere is scaled to match.
struct ElementSphere {
    float x = 0, y = 0, z = 0, radius = 0;
};
static_assert(sizeof(ElementSphere) == 16);

using ElementSphereLists = std::array<std::span<const ElementSphere>, kPointLightElementLists>;

enum class PointLightSlotState : uint8_t { Idle = 0, NewlyOn = 1, Assigned = 2 };

// What one light slot has done to the elements.
struct PointLightSlot {
    // The elements it was added to, per element list.
    std::array<std::vector<uint32_t>, kPointLightElementLists> elements;
    uint32_t key = 0;                   // the light's key when it was taken
    std::array<float, 3> position{};    // its centre when last assigned
    PointLightSlotState state = PointLightSlotState::Idle;
};

// The assignment state of a level's world: it lives with the renderer's
// element lists and the LightSlotSet arrays parallel to them.
struct PointLightAssignment {
    std::array<PointLightSlot, kPointLightSlots> slots;
    std::array<std::vector<LightSlotSet>, kPointLightElementLists> light_sets;
};

// Every slot idle and every element without lights; `element_counts` are the
// lengths of the three element lists.
PointLightAssignment point_lights_new(std::array<size_t, kPointLightElementLists> element_counts);

// Brings the assignment up to date with the light table (`light_slots` of the
// game state). The element lists must be as long as the LightSlotSet arrays
// (an element past its array stops with the bounds message). True when any
// element's LightSlotSet changed.
bool point_lights_assign(PointLightAssignment& assignment, const LightSlots& lights,
                         const ElementSphereLists& elements);

// Takes slot i out of every element it was added to and empties its lists.
// True when it had been added to any element. Indexes past an array are
// skipped.
bool point_light_unassign(PointLightAssignment& assignment, size_t slot);

// The LightSlotSet with slot i removed and the others kept packed from the
// lowest nibble; unchanged when it does not hold i.
LightSlotSet light_slot_set_remove(LightSlotSet set, uint32_t slot);

// The LightSlotSet with slot i in its lowest free nibble; nothing when it is
// full (no free nibble).
std::optional<LightSlotSet> light_slot_set_add(LightSlotSet set, uint32_t slot);

}  // namespace qz::game
