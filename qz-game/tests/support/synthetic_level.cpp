#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {

void digest_fields(Digest&, const SyntheticLevel&) {}

SyntheticLevel SyntheticLevelBuilder::build() const { return SyntheticLevel{}; }

}  // namespace qz::game::test
