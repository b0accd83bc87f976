// The mirrored picture: while the game's mirror option is set, a
// full-screen pass over the 3D picture flips it left for right.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/src/app.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/post/gs_post.hpp"

namespace qz::engine {

// The pass's record on the world camera: 1 while it is there.
struct MirrorFlip {
    uint32_t on = 1;
    static constexpr std::string_view kTypeName = "quelm::mirror_render::MirrorFlip";
    static constexpr GsPostPlace kPlace = GsPostPlace::MirrorFlip;
    static constexpr std::string_view fragment_shader() { return "mirror"; }
    friend bool operator==(const MirrorFlip&, const MirrorFlip&) = default;
};
static_assert(sizeof(MirrorFlip) == 4);

// Every frame: the world cameras carry MirrorFlip exactly while the play
// state's mirror byte is set (no play state: off).
void update_mirror(platform::World& world);

class MirrorRenderPlugin : public platform::Plugin {
public:
    std::string name() const override { return "MirrorRenderPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
