// The body step of the game tick and the operations around the bodies: the
// hero's moby commands, the switch effect, the Zuvovuzaz's look, the hits
// and weapon requests of the bodies, and Giant Zinko's rider.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/engine_services.hpp"

namespace qz::game {

struct MobyArray;
struct ServicesContext;

// Classes the body step spawns or looks for.
namespace body_class {
inline constexpr uint16_t kZinko = 87;
inline constexpr uint16_t kGiant = 419;
inline constexpr uint16_t kZuvovuzaz = 634;
inline constexpr uint16_t kZinkoGear = 1146;
inline constexpr uint16_t kZinkoLight = 1204;
inline constexpr uint16_t kGiantMissile = 256;
inline constexpr uint16_t kShockwave = 1427;
inline constexpr uint16_t kHeadBeam = 1523;
}  // namespace body_class

// The console variable the head beam moby is registered under (index + 1).
inline constexpr uint32_t kHeadBeamVariable = 0x161484;

// Units of other subsystems that the body step calls.
class BodyNeighbours {
public:
    virtual ~BodyNeighbours() = default;
    // Launches a Giant Zinko missile from the point (spawned, its index): the
    // heading is its yaw goal and heading, the aim height is added to a
    // picked target's position.
    virtual std::pair<bool, uint64_t> giant_missile_launch(ServicesContext& ctx, Ps2Float heading,
                                                          Ps2Float elevation, Ps2Float aim_height, uint64_t source,
                                                          const HeroVec3& point,
                                                          std::optional<uint64_t> target) = 0;
};

// StandIn: no missile is launched.
class BodyNeighboursStandIn final : public BodyNeighbours {
public:
    std::pair<bool, uint64_t> giant_missile_launch(ServicesContext&, Ps2Float, Ps2Float, Ps2Float, uint64_t,
                                                  const HeroVec3&, std::optional<uint64_t>) override {
        return {false, 0};
    }
};

// Runs and empties the moby commands in order; kinds 1, 2 and 3 act on the
// hero moby, 0 and 4 on their own moby (an index past the table: nothing).
void hero_moby_commands_apply(HeroRecord& hero, MobyArray& table, uint64_t hero_moby, GameServices& game,
                              uint64_t frame);

// The body step, once per tick after the frame update while a body is
// active or commands wait.
void hero_body_tick(HeroRecord& hero, MobyArray& table, uint64_t hero_moby, HeroAnimServices& anim,
                    GameServices& game, TickSoundServices& sound, uint32_t& seed, uint64_t frame,
                    BodyNeighbours& neighbours);

// The hits a body asked for, made area hits on behalf of the body moby.
void body_hits_apply(ServicesContext& ctx, uint64_t body_moby, const std::vector<BodyHitRequest>& hits);

// Giant Zinko's weapon requests in order (frame time in seconds).
void giant_requests_apply(ServicesContext& ctx, uint64_t body_moby, const std::vector<GiantRequest>& requests,
                          Ps2Float frame_time, BodyNeighbours& neighbours);

// The hero moby rides on joint 5 of Giant Zinko's moby.
void giant_rider_follow(ServicesContext& ctx, uint64_t body_moby, uint64_t hero_moby);

// Starts the body-switch effect with a sound (24 on, 25 off); nothing while
// the switch timer runs. The sound goes to the sink when one is given.
void hero_switch_effect(HeroRecord& hero, uint32_t sound, const HeroSoundPlayer* sink = nullptr,
                        uint32_t* seed = nullptr);

// a - b (console) wrapped into -pi..pi.
Ps2Float angle_sub_wrap(Ps2Float a, Ps2Float b);

}  // namespace qz::game
