// The steps the scene player alone takes over a scene of one chunk of
// `frames` ticks (no actors), up to the one that reports it finished: what
// the program's scene runs are measured against.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-game/src/scene_player/scene_player.hpp"

namespace qz::engine::test_support {

inline size_t scene_player_steps(int16_t frames) {
    const formats::testing::SceneChunkSpec c = formats::testing::scene_chunk_of(frames, 0, formats::SceneRegion::Ntsc);
    auto scene =
        formats::load_scene_lump(formats::testing::scene_lump_of(std::span(&c, 1)), 0, formats::SceneRegion::Ntsc);
    EXPECT_TRUE(scene.ok());
    game::ScenePlayer p;
    p.scene = std::make_shared<const formats::CutScene>(std::move(*scene));
    p.fade_in_cover = game::ps2::kOne;
    size_t n = 0;
    while (p.phase != game::kSceneFinished && n < 1000) {
        game::scene_player_step(p, game::scene_pad(0, 0));
        ++n;
    }
    return n;
}

}  // namespace qz::engine::test_support
