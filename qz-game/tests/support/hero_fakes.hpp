// Fakes and a rig for the hero core's tests: the animation fake (live, over a
// real hero animation state, in hero_anim_fakes.hpp), the quiet
// sound (in tick_sound_fakes.hpp), a synthetic room
// (floor, ramps, wall, step, drops, pit, slippery floor, a lift) and a rig
// that runs the hero's frame update in it under a pad.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "qz-formats/src/level/paths.hpp"
#include "qz-game/src/collision_query/collision_world.hpp"
#include "qz-game/src/collision_query/mobys/moby_collision.hpp"
#include "qz-game/src/hero/frame_update.hpp"
#include "qz-game/src/hero/fx/effect_consumer.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/hero/tick_view.hpp"
#include "qz-game/tests/support/call_log.hpp"
#include "qz-game/tests/support/hero_anim_fakes.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/game_services_fakes.hpp"
#include "qz-game/tests/support/tick_sound_fakes.hpp"

namespace qz::game::test {

// A water view with one flat surface (or none).
struct FlatWater final : WaterQuery {
    std::optional<Ps2Float> height;
    bool in_water_fog_zone(const std::array<Ps2Float, 3>&) const override { return false; }
    std::pair<bool, Ps2Float> water_view_height(const Ps2Vec&) const override {
        return height ? std::pair{true, *height} : std::pair{false, Ps2Float{}};
    }
};

// ---- The synthetic room ---------------------------------------------------------

// Heights and places of the room, world units. Lane 1 runs along +x at y
// 100..104; lane 2 along +y at x 116..120.
namespace room {
inline constexpr double kFloor = 10.0;        // x 96..106 (x 104..106 slippery, surface 7)
inline constexpr double kSlipperyX = 104.0;
inline constexpr double kRampX = 106.0;       // x 106..108, 30 degrees up
inline constexpr double kPlateau = 11.15625;  // x 108..110
inline constexpr double kDropX = 110.0;       // a drop of 0.90625
inline constexpr double kLower = 10.25;       // x 110..114
inline constexpr double kStepX = 114.0;       // a step of 0.296875 up
inline constexpr double kUpper = 10.546875;   // x 114..120, lane 2 y 100..112
inline constexpr double kWallX = 120.0;       // the wall across lane 1
inline constexpr double kPitY = 110.0;        // lane 2 y 110..112, surface 8
inline constexpr double kDeepDropY = 112.0;   // a drop of 2.0
inline constexpr double kDeep = 8.546875;     // y 112..120
inline constexpr double kLiftX = 119.0, kLiftY = 107.5;  // a 3 x 3 plate
inline constexpr uint16_t kLiftClass = 600;
inline constexpr uint8_t kPlain = 10;
}  // namespace room

// A quad (a, b, c, d; facing by its winding) entered into every cell its box touches.
void room_face(LevelBuilder& b, const std::array<WorldPoint, 4>& q, uint8_t surface);

// The room's collision, with one hero-section group: an invisible wall
// behind the start (x 98, facing +x), and a 55-degree ramp beside lane 1.
formats::LevelCollision hero_room_level();

// ---- The rig ------------------------------------------------------------------

// The hero in the room, with the lift as moby 1 (a 3 x 3 plate at (119, 107.5)
// whose top starts at the upper floor), run through its frame update.
class HeroRig {
public:
    explicit HeroRig(Ps2Vec start = Ps2Vec{Ps2Float::from_host(100.5f), Ps2Float::from_host(102.0f),
                                           Ps2Float::from_host(10.0f), {}},
                     uint32_t seed = 1234);
    // The hero in another level (the lift stays where the room has it).
    HeroRig(formats::LevelCollision level, Ps2Vec start, uint32_t seed);
    HeroRig(const HeroRig&) = delete;
    HeroRig& operator=(const HeroRig&) = delete;

    // One tick: the pad decoded from the frame, the lift moved by `lift_dz`,
    // the frame update.
    HeroFrameResult step(const PadFrame& frame, float lift_dz = 0.0f);
    // n more mobys of the lift's class in the spatial grid, three to a cell
    // over 160 x 160 units around the room, 20 above its floors (tested by
    // the queries' bounds, never touched).
    void add_grid_mobys(size_t n);
    // The context the hero code sees (its pointers into the rig).
    const HeroTickContext& context() const { return ctx_; }
    HeroFrameArgs args() { return {&ctx_, &anim, &seed, nullptr}; }
    // The feet, look-at and gravity lean of the pose step (none: neutral).
    void set_pose_neighbours(HeroPoseNeighbours* neighbours) { ctx_.pose_neighbours = neighbours; }
    // The level the hero is in (0 at first).
    void set_level_index(uint32_t level) { ctx_.level_index = level; }

    HeroRecord hero;
    MobyArray mobys;
    CollisionWorld world;
    PadState pad;
    TickContext tick;
    std::vector<formats::GrindPath> rails;  // the level's grind path list
    RecordingHeroAnim anim = live_hero_anim();
    RecordingTickSound sound = quiet_tick_sound();
    FlatWater water;
    uint32_t seed = 1234;
    uint64_t ticks = 0;

private:
    FakeMobySource source_;
    ClassCollisionMap classes_;
    std::vector<std::vector<uint16_t>> grid_;
    PoseCache cache_;
    std::unique_ptr<MobyCollisionContext> query_;
    TickView view_{tick};
    std::shared_ptr<FlatWater> water_ptr_;
    HeroTickContext ctx_;
};

void digest_fields(Digest& d, const HeroRig& rig);

// Pad frames: the left stick and buttons.
PadFrame pad_stick(float x, float y, uint32_t buttons = 0);

// A full pad history (30 frames seen) with `mask` among the presses of the
// entry `age` frames back (0 = the newest).
void press_in_history(PadState& pad, uint32_t mask, int32_t age);

// Keeps every effect request handed to it, in order.
struct RecordingEffectConsumer final : EffectRequestConsumer {
    std::vector<EffectRequest> requests;
    void apply_fx_request(const EffectRequest& request) override { requests.push_back(request); }
    size_t count(uint32_t kind) const {
        size_t n = 0;
        for (const EffectRequest& r : requests) n += (r.kind & 0xFFu) == kind ? 1 : 0;
        return n;
    }
};

}  // namespace qz::game::test
