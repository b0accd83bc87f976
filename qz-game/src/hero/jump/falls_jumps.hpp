// The hero in the air: the fall (state 6), the jump and pack entries with
// their parameter table, the jump logic with its exits (flip, pack jumps,
// stomp, wall jump, double jump, glide, ledge grab, fall, landing), and the
// water splash.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/hero_steps.hpp"

namespace qz::game {

// The values a jump's enter action writes after the common entry.
struct JumpParameters {
    uint32_t state = 0;
    float base_height = 0;  // also the first jump_height
    float max_height = 0;
    uint16_t hold_steps = 0;
    int32_t launch = 0;     // jump_low_capsule_frame
    float capsule = 0;      // jump_low_capsule_bottom
    float apex_time = 0, land_time = 0, land_frame = 0;
    uint8_t sequence = 0;   // 255: chosen by the state (run jump, flip)
    float blend = 0;
    int32_t start_frame = 0;
};
// Rows of 7, 9, 10, 11, 13, 14, 15, 16, 17, 18 and 28; any other state takes
// the flip's row (11).
const JumpParameters& jump_parameters(uint32_t state);
extern const std::array<JumpParameters, 11> JUMP_PARAMETERS;

// The running jump's sequence by the integer time of the run cycle (0..23).
extern const std::array<uint8_t, 24> RUN_JUMP_SEQUENCES;
// The height above the ground the glide needs, by state.
Ps2Float glide_height(uint32_t state);

void hero_jump_common_entry(HeroRecord& hero, uint32_t& seed);
// Moves value toward target by at most step; answers |target - value|.
Ps2Float approach_by_step(Ps2Float target, Ps2Float step, Ps2Float& value);
// The water splash: a ring event (with_ring), foam rings and wake drops.
void hero_splash(HeroRecord& hero, uint32_t& seed, int32_t foam_count, int32_t drop_count, bool with_ring);
// Appends after-image records {delay, alpha}, starting the list afresh when
// after-images are off; at most four.
void hero_afterimages_add(HeroRecord& hero, std::initializer_list<std::pair<uint32_t, uint8_t>> rows);

bool hero_thruster_long_jump(HeroRecord& hero, const HeroFrameArgs& args);
void hero_pack_long_jump(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_thruster_fall_check(HeroRecord& hero, const HeroFrameArgs& args);
bool hero_wall_jump_check(HeroRecord& hero, const HeroFrameArgs& args);
void hero_jump_rejump(HeroRecord& hero, const HeroFrameArgs& args);
void hero_jump_land(HeroRecord& hero, const HeroFrameArgs& args);
void hero_heli_landing(HeroRecord& hero, const HeroFrameArgs& args);
void hero_glide_check(HeroRecord& hero, const HeroFrameArgs& args, int32_t frames);
void hero_jump_descent_timing(HeroRecord& hero, const HeroFrameArgs& args, bool hold);
bool hero_fall_thruster_jump(HeroRecord& hero, const HeroFrameArgs& args);

// The pack readiness tests the jump code shares.
inline bool thruster_ready(const HeroRecord& h) {
    return h.pack_channel_state == 2 && h.pack_item == 3 && h.pack_busy == 0;
}
inline bool glider_worn(const HeroRecord& h) { return h.pack_channel_state == 2 && h.pack_item == 2; }
inline bool hydro_pack_worn(const HeroRecord& h) { return h.pack_channel_state == 2 && h.pack_item == 4; }

}  // namespace qz::game
