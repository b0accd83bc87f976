// The rope a test gives the rope draw, and how often it was asked for.
#pragma once

#include <optional>

#include "qz-engine/src/moby_attach/vivavezev_rope.hpp"

namespace qz::engine {

struct RecordingRopeSource final : VivavezevRopeSource {
    std::optional<VivavezevRopeFrame> next;
    int asked = 0;
    std::optional<VivavezevRopeFrame> frame(const platform::World&) override {
        ++asked;
        return next;
    }
};

}  // namespace qz::engine
