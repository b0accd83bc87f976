// The hero and pad a camera test runs against: a hero standing at a point
// on the x axis, a pad at rest, and the camera context over them.
#pragma once

#include <cstdint>

#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game::test_support {

struct CameraHeroRig {
    HeroRecord hero;
    PadState pad;

    explicit CameraHeroRig(float x = 0) {
        hero.position = {Ps2Float::from_host(x), ps2::kZero, ps2::kZero, Ps2Float::from_host(1.0f)};
    }
    // The context of one tick; `probes` null: the camera's world probes (none
    // without a world).
    CameraContext context(uint64_t tag = 1, const CameraProbes* probes = nullptr) const {
        CameraContext c;
        c.tag = tag;
        c.hero = &hero;
        c.pad = &pad;
        c.probes = probes;
        return c;
    }
};

}  // namespace qz::game::test_support
