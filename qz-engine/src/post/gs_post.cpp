/*
 * Gives each pass place its side of the user-interface layer and its rank there, builds pass
 * labels, and picks the cameras passes go on. gs_post_pass_kind joins side, rank and label into
 * what the renderer is given.
 */
#include "qz-engine/src/post/gs_post.hpp"

#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/world/sky_render.hpp"

namespace qz::engine {

platform::PassPlace gs_post_pass_place(GsPostPlace place) {
    // Relies on the enumerators' order: a place declared from MissileViewOverlay on runs after the
    // interface, so a new place must be declared on its proper side.
    return place >= GsPostPlace::MissileViewOverlay ? platform::PassPlace::AfterUi : platform::PassPlace::BeforeUi;
}

uint32_t gs_post_order(GsPostPlace place) {
    switch (place) {
        case GsPostPlace::ScreenTint: return 0;
        case GsPostPlace::MirrorFlip: return 1;
        case GsPostPlace::BlitAcross: return 2;
        case GsPostPlace::BlitDown: return 3;
        case GsPostPlace::CopyAcross: return 4;
        case GsPostPlace::CopyDown: return 5;
        // Ranks start again at 0, since they are compared only within one side.
        case GsPostPlace::MissileViewOverlay: return 0;
        case GsPostPlace::UnderwaterTint: return 1;
        case GsPostPlace::SceneFade: return 2;
    }
    return 0;
}

std::string gs_post_label(std::string_view type_name) { return "gs_post<" + std::string(type_name) + ">"; }

std::vector<platform::Entity> post_pass_cameras(platform::World& world) {
    std::vector<platform::Entity> out;
    for (platform::Entity e : world.entities_with<WorldCamera>())
        if (!world.has<SkyCamera>(e)) out.push_back(e);
    return out;
}

}  // namespace qz::engine
