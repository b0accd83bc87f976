// Fakes for the body step's tests: game services that spawn into a real moby
// table and run the closures over a copy of the hero record, recording
// neighbours of the body step, and a small level with a body moby.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/bodies/body_step.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"
#include "qz-game/tests/support/call_log.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {

// Game services for the body step: a spawn takes a slot from the class
// provider (each logged "spawn"), a release marks its row 254 (logged
// "despawn"), and a closure runs over the table, the game state and a copy
// of the hero record (logged "services.run"). Everything else is quiet.
void body_game_services(RecordingGameServices& services, CallLog& log, MobyArray& table, HeroRecord& hero,
                        GameState& game, const MobyClassProvider& classes, uint32_t& seed);

// Logs the missile launches.
class RecordingBodyNeighbours final : public BodyNeighbours {
public:
    explicit RecordingBodyNeighbours(CallLog& log) : log_(log) {}
    std::pair<bool, uint64_t> giant_missile_launch(ServicesContext& ctx, Ps2Float heading, Ps2Float elevation,
                                                  Ps2Float aim_height, uint64_t source, const HeroVec3& point,
                                                  std::optional<uint64_t> target) override;

private:
    CallLog& log_;
};

// A level with the hero's moby (row 0), the body moby of the class (row 1)
// and eight free rows; the accessory, shockwave and beam classes have
// templates of scale 1.0 (the light's 2.0).
SyntheticLevel body_level(uint16_t class_id);

inline constexpr uint64_t kBodyRow = 0;  // the run rig's controlled moby is the body's
inline constexpr uint64_t kHeroRow = 2;  // the hero's own moby

// Sequences of the body models: rate 1.0 a frame; the Giant's walk (3) 60
// frames, his punches (9-11) 40, the beam (12) 60; the idles (0) 40 and
// everything else 20.
HeroSequenceSet body_sequence_set();

// The hero room with a body entered through hero_reset: the controlled moby
// stands for the body moby, the hero's own moby is row 2 and eight free rows
// follow; the accessory, shockwave and beam classes have templates.
struct BodyRunRig {
    BodyRunRig(uint8_t body, uint32_t state, uint16_t body_class_id);
    BodyRunRig(const BodyRunRig&) = delete;
    BodyRunRig& operator=(const BodyRunRig&) = delete;
    // The body step after a frame update.
    void body_tick();

    HeroRig rig;
    GameState game = game_state_new();
    FakeClassProvider classes;
    CallLog log;
    RecordingTickSound sound{log};
    RecordingBodyNeighbours neighbours{log};
    RecordingGameServices services;
    uint64_t frame = 0;
};

}  // namespace qz::game::test
