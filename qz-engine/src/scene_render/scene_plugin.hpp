// The cut-scene presentation put together: the fade pass, the fade hold and
// its countdown, the two conditions under which the game tick runs, the
// fade-to-black start and the ended state after the tick, the actors' sync
// and placement, and the screen fade each frame. It makes the ActiveScene
// resource whose actor list the scene frame system keeps while a scene plays.
//
// Fixed step: fade_hold_countdown, the scene frame system (SceneFrameSet,
// added with the gameplay), the game tick (GameTick), fade_to_black_start,
// scene_post, then the menus (MenuFrameSet). After the fixed steps the
// scene camera; in post-update the screen fade.
#pragma once

#include <memory>
#include <string>

#include "platform/src/app.hpp"
#include "qz-engine/src/moby_anim/scene_actors.hpp"

namespace qz::engine {

class SceneRenderPlugin : public platform::Plugin {
public:
    explicit SceneRenderPlugin(std::shared_ptr<SceneActorManips> manips = std::make_shared<SceneActorGameManips>())
        : manips_(std::move(manips)) {}
    std::string name() const override { return "SceneRenderPlugin"; }
    void build(platform::App& app) override;

private:
    std::shared_ptr<SceneActorManips> manips_;
};

}  // namespace qz::engine
