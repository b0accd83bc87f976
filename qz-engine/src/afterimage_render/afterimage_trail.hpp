// List 1 of the after-image copies: the thrown wrench's trail kept in the
// hero record. Its images are read as the copies read any list's entries,
// field for field in their order: the in-use bit, the pose, the animation
// word as the phase, the four animation bytes low byte first, the delay as
// the unread word, and the draw parameter's low byte as the shown byte.
#pragma once

#include <vector>

#include "qz-engine/src/afterimage_render/afterimage_slots.hpp"

namespace qz::engine {

// One trail image as a copy entry. It is drawn (`visible` 1) only when bit 0
// of its `visible` word is set and the low byte of its draw parameter is not
// 0; `alpha` keeps that byte.
game::AfterImageRecord afterimage_trail_entry(const game::TrailEntry& e);

// Reads the trail of a hero record as list 1: its images converted in their
// order, its class and its running byte. The view points into the source's
// own copy and holds until the next call.
class AfterImageTrailSource {
public:
    AfterImageListView trail(const game::HeroRecord& hero);

private:
    std::vector<game::AfterImageRecord> entries_;
};

}  // namespace qz::engine
