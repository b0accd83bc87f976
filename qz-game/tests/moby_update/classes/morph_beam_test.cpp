// The morph beam's chain restart: an ended beam is laid out afresh behind the
// muzzle, point by point along -row1, and stopped; a beam still burning is
// left alone. The program's beam neighbours use the same restart.
#include "qz-game/src/hero_state/morph_beam.hpp"

#include <gtest/gtest.h>

#include <string>

#include "qz-game/src/hero/morph_ray/morph_ray.hpp"
#include "qz-game/src/moby_update/classes/chicken.hpp"

namespace qz::game::test {
namespace {

// A beam in the middle of its life: every field holds something.
MorphBeam used_beam(uint8_t ended, float length) {
    MorphBeam b;
    b.active = 1;
    b.frame = 77;
    b.rings[3][4] = {1.5f, -2, 3};
    b.strands[1][7] = {4, 5, 6};
    b.strand_scroll = -2.5f;
    b.tube_u = -0.75f;
    b.tube_v = {-1.5f, 2.25f};
    b.pulses[1] = {30, 64, 1.5f, 0.1f, {1, 1, 1}, {0, 1, 0}, 1};
    b.flare_point = {9, 8, 7};
    b.gravity_dir = {0, 0, -1};
    b.ended = ended;
    b.gold_beam = 1;
    for (size_t i = 0; i < kMorphChainPoints; ++i) {
        b.chain[i] = {100.0f + static_cast<float>(i), -50, 3};
        b.chain_velocity[i] = {0.25f, -0.5f, static_cast<float>(i)};
    }
    b.length = length;
    return b;
}

struct RestartCase {
    std::string name;
    uint8_t ended;
    float length;
    MorphVec origin;
    MorphVec row1;
    bool restarts;
    float step;  // the spacing expected along -row1
};

class MorphBeamRestart : public testing::TestWithParam<RestartCase> {};

TEST_P(MorphBeamRestart, LaysTheChainBackFromTheMuzzleOnlyWhenEnded) {
    const RestartCase& c = GetParam();
    const MorphBeam before = used_beam(c.ended, c.length);
    MorphBeam beam = before;
    morph_beam_chain_restart(beam, c.origin, c.row1);
    if (!c.restarts) {
        EXPECT_EQ(beam, before);
        return;
    }
    EXPECT_EQ(beam.ended, 0);
    for (size_t i = 0; i < kMorphChainPoints; ++i) {
        const float back = c.step * static_cast<float>(i);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(beam.chain[i][k], c.origin[k] - c.row1[k] * back) << "point " << i << " lane " << k;
        }
        EXPECT_EQ(beam.chain_velocity[i], (MorphVec{0, 0, 0})) << "point " << i;
    }
    // Nothing else of the beam moves.
    MorphBeam rest = beam;
    rest.chain = before.chain;
    rest.chain_velocity = before.chain_velocity;
    rest.ended = before.ended;
    EXPECT_EQ(rest, before);
}

// Lengths and rows whose products are exact, so the table's points are the
// plain ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, MorphBeamRestart,
    testing::Values(RestartCase{"EndedAlongY", 1, 12.0f, {1, 2, 3}, {0, 1, 0}, true, 1.0f},
                    RestartCase{"EndedSlantedRow", 1, 24.0f, {-4, 0.5f, 10}, {0.5f, -0.25f, 1}, true, 2.0f},
                    RestartCase{"EndedShortBeam", 1, 3.0f, {0, 0, 0}, {1, 0, 0}, true, 0.25f},
                    RestartCase{"EndedWithoutLengthAllAtTheMuzzle", 1, 0.0f, {7, -7, 1}, {0, 0, 1}, true, 0.0f},
                    RestartCase{"BurningBeamLeftAlone", 0, 12.0f, {1, 2, 3}, {0, 1, 0}, false, 0.0f},
                    RestartCase{"OtherEndedValueLeftAlone", 2, 12.0f, {1, 2, 3}, {0, 1, 0}, false, 0.0f}),
    [](const testing::TestParamInfo<RestartCase>& i) { return i.param.name; });

TEST(MorphBeamRestart, TheGamesBeamNeighboursRestartTheChain) {
    MorphRayChickens chickens;
    NoMorphBeamStep stand_in;
    for (MorphRayNeighbours* n : {static_cast<MorphRayNeighbours*>(&chickens),
                                  static_cast<MorphRayNeighbours*>(&stand_in)}) {
        MorphBeam beam = used_beam(1, 12.0f);
        n->chain_restart(beam, {5, 5, 5}, {0, 0, 1});
        EXPECT_EQ(beam.ended, 0);
        EXPECT_EQ(beam.chain[0], (MorphVec{5, 5, 5}));
        EXPECT_EQ(beam.chain[11], (MorphVec{5, 5, -6}));
        EXPECT_EQ(beam.chain_velocity[11], (MorphVec{0, 0, 0}));
    }
}

}  // namespace
}  // namespace qz::game::test
