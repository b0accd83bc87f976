// The creature toolkit's test rig: a synthetic level with the hero's moby in
// row 0 and the given static mobys, the recording fakes of the moby run's
// neighbours and of the toolkit's own, all logging into one CallLog, and a
// class of several sequences for the animation calls.
#pragma once

#include <vector>

#include "qz-game/tests/support/creature_fakes.hpp"
#include "qz-game/tests/support/creature_level.hpp"
#include "qz-game/tests/support/moby_run_fakes.hpp"

namespace qz::game::test {

// The row of the creature under test in the rigs' tables.
inline constexpr uint64_t kMe = 1;

// One joint; `sequences` sequences of `frames` frames each, frame k of
// sequence s at the time 16 k (one frame a tick), sequence flag byte s.
formats::MobyBindPose creature_class_data(int sequences = 14, int frames = 4);
// The same with sequence s of frame_counts[s] frames.
formats::MobyBindPose creature_class_data(const std::vector<int>& frame_counts);

struct CreatureRig {
    explicit CreatureRig(int statics, SyntheticLevelBuilder builder = {});
    CreatureLevel level;
    MobyRunRig run;
    RecordingCreatureNeighbours creature;
    RecordingNeighbours neighbours;  // with the real moby sphere query
    ServicesContext ctx;
    CallLog& log() { return run.log; }
    MobyRecord& moby(uint64_t row) { return level.moby(row); }
    GameState& game() { return level.game(); }
    // Class data of creature_class_data() for the class.
    void animated(uint16_t class_id, int sequences = 14, int frames = 4);
};

}  // namespace qz::game::test
