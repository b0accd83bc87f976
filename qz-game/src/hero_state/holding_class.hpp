// The holding classes of the hero's arm (classes 1 and 2 of a level's core
// data): another class whose frames a layer of the hero's pose may take,
// as a held glove's grip. Level start reads them once per level and the
// hero's animation state holds them, shared, for the level's length.
#pragma once

#include <array>
#include <memory>

#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/moby_class.hpp"

namespace qz::game {

struct HoldingClass {
    formats::MobyClass cls;
    formats::MobyBindPose pose;
};
// Class 1, then class 2; each absent when it cannot be read.
using HoldingClasses = std::array<std::shared_ptr<const HoldingClass>, 2>;

}  // namespace qz::game
