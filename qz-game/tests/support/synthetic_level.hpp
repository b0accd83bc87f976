// A level built in code for the headless tests: no disc data, only the records
// a test puts in. It grows with the game modules (game state, moby table,
// collision world, hero); each adds its records here, a builder step that
// fills them, and their fields to digest_fields.
#pragma once

#include "qz-game/src/core/digest.hpp"

namespace qz::game::test {

struct SyntheticLevel {};

void digest_fields(Digest& d, const SyntheticLevel& level);

class SyntheticLevelBuilder {
public:
    SyntheticLevel build() const;
};

}  // namespace qz::game::test
