// The game's star routine: a sky's star records generated once from the
// game's seed and then advanced every tick (drifting, twinkling, pulsing),
// drawing from the seed exactly as many times as the console did.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-game/src/sky/star_field.hpp"

namespace qz::game {

// The sky setting of the title world.
inline constexpr int32_t kTitleSky = -1;
// The title sky restarts the seed here before its stars are generated.
inline constexpr uint32_t kTitleStarSeed = 12345;

// Fills one plain star from nine steps of the seed (the first is drawn
// and not kept): kind `value`, variant `extra` plus one random bit, angle,
// size, a place on the sky (the upper sky unless `high`) and the base
// colour the twinkle starts from (`offset` added to its random part).
void star_random_fill(SkyStarRecord& star, uint32_t& seed, uint8_t value, uint8_t extra, bool high, uint32_t offset);

// The sky's star list: the sky's count of records, `existing` copied into
// the first ones, every one then generated in order. Empty for a sky
// without stars (and the seed untouched).
std::vector<SkyStarRecord> generate_stars(int32_t sky, uint32_t& seed, const OverlayTables& tables,
                                          std::span<const std::array<uint8_t, 32>> existing);

// One frame of the sky's stars: drifting stars move and blink without
// drawing, twinkling stars draw one step, pulsing stars one or two.
void stars_frame_update(int32_t sky, std::span<SkyStarRecord> stars, uint32_t& seed, const OverlayTables& tables);

// Generates the field's list on its first call (the title sky from seed
// 12345), then runs the frame update every call; nothing on other skies.
void star_sim_step(StarField& field, uint32_t& seed);

// The routine the star field's owner calls every fixed step.
class ConsoleStarRoutine final : public StarRecordRoutine {
public:
    void advance_star_records(StarField& field, uint32_t& seed) override { star_sim_step(field, seed); }
};

}  // namespace qz::game
