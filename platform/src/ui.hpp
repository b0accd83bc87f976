// The layout fields of user-interface nodes: where a node sits in its
// camera's view, in pixels or as a share of the view.
#pragma once

#include <string>

namespace qz::platform {

struct Val {
    enum class Kind : unsigned char { Auto, Px, Percent };
    Kind kind = Kind::Auto;
    float value = 0;
    static constexpr Val px(float v) { return {Kind::Px, v}; }
    static constexpr Val percent(float v) { return {Kind::Percent, v}; }
    friend constexpr bool operator==(Val, Val) = default;
};

struct Node {
    Val left, top, width, height;
    friend constexpr bool operator==(const Node&, const Node&) = default;
};

// A name for an entity, for logs and listings.
struct Name {
    std::string value;
};

}  // namespace qz::platform
