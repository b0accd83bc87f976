// A follow camera for the overlay level cameras' tests: made behind a hero
// at the origin facing +x, with the given records, a volume table (cuboid 0
// around the origin and cuboid 1 at x = 100, both of half-size 2; cylinder
// 0 and sphere 0 the same unit frames around the origin, of radius 2) and a
// pad. `seen` is what the cameras read of the hero (gathered once, then set
// by the tests). select() runs the selection's pass, in which the overlays run.
#pragma once

#include <memory>
#include <vector>

#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/cameras/level/level_camera_select.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/camera_rig.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game::test {

struct OverlayRig : test_support::CameraHeroRig {
    CameraSettings settings;
    FollowCamera camera;
    CameraHero seen;

    explicit OverlayRig(const std::vector<RawLevelCamera>& raws = {}) {
        hero.gravity_direction = {Ps2Float::from_host(0), Ps2Float::from_host(0), Ps2Float::from_host(-1), {}};
        camera = follow_camera_new(context(0), settings);
        camera.level_cameras = level_camera_list_build(raws);
        auto t = std::make_shared<formats::LevelShapes>();
        t->cuboids = {cuboid_at(0, 0, 0), cuboid_at(100, 0, 0)};
        t->spheres = {cuboid_at(0, 0, 0)};
        t->cylinders = {cuboid_at(0, 0, 0)};
        camera.level_views = t;
        seen = camera_hero_of(hero);
    }
    void place_hero(float x, float y, float z) {
        seen.position = {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z),
                         Ps2Float::from_host(1)};
    }
    CameraSelection select() { return level_camera_select(camera, context(), seen); }
    // The turn the last selection asked of the main camera: its rate, 0
    // when it asked none (cleared before each selection by tick()).
    float tick() {
        camera.main.look_turn_rate = {};
        select();
        return camera.main.look_turn_rate.to_host();
    }
};

}  // namespace qz::game::test
