// The travel screen's view: the travel HUD's cache and, in the first game's
// play mode, its systems: the HUD after the menus' primitives (and the
// cut-scene overlay) and before the HUD build; the hiding before the
// visibility propagation; the presentation's clearing in the level unload.
#pragma once

#include <string>

#include "platform/src/app.hpp"

namespace qz::engine::travel_render {

class TravelViewPlugin : public platform::Plugin {
public:
    std::string name() const override { return "TravelViewPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine::travel_render
