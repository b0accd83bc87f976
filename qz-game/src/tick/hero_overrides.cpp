#include "qz-game/src/tick/hero_overrides.hpp"

#include <cstring>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::game {

namespace {

constexpr std::array<uint32_t, 4> kBodyState = {0, 67, 90, 83};
constexpr uint32_t kLaunchState = 101;

Ps2Vec sanitised(const Ps2Vec& v) {
    return {formats::ps2_to_ieee(v.x), formats::ps2_to_ieee(v.y), formats::ps2_to_ieee(v.z), formats::ps2_to_ieee(v.w)};
}

}  // namespace

void hero_overrides_apply(HeroCoreRoutines& core, const HeroSnapshot& snapshot, Play& play, const HeroStepEnv& env,
                          const ItemCallback* item_callback) {
    HeroRecord& hero = play.tick.hero;
    for (const HeroOverride& o : snapshot.overrides) {
        const uint8_t* block = o.block.data();
        switch (o.kind) {
            case 0: core.hero_set_state(play, env, o.word_arg, o.byte_arg); break;
            case 1:
                core.hero_set_transform(play, env, sanitised(hero.position), sanitised(hero.rotation), o.word_arg, 0);
                break;
            case 2:
                core.hero_start_anim(play, *env.anim, *env.seed, o.word_arg, o.byte_arg,
                                     static_cast<int32_t>(formats::load_le32(block)));
                break;
            case 3: {
                HeroCheckpointEvent e;
                if (hero.checkpoint.tag == 1) {
                    e.word = (uint32_t{hero.checkpoint.id} << 16) + 1;
                    e.half = static_cast<uint16_t>(hero.checkpoint.byte * 256 + (hero.checkpoint.byte != 255 ? 1 : 0));
                }
                hero.checkpoint.events.push_back(e);
                hero.position_invalid = 1;
                break;
            }
            case 4:
                hero.launch.word = o.word_arg;
                std::memcpy(hero.launch.first.data(), block, 4);
                hero.launch.second = formats::load_le32(block + 4);
                std::memcpy(hero.launch.half.data(), block + 8, 8);
                if (hero.current_state < kLaunchState || hero.current_state > 103)
                    core.hero_set_state(play, env, kLaunchState, 1);
                break;
            case 5:
                core.hero_reset(play, env, o.byte_arg, o.word_arg, {o.reference, o.block, o.word2_arg, o.short_arg},
                                item_callback);
                break;
            case 6:
                if (o.byte_arg != 0) hero.alt_body.tag = 0;
                core.hero_switch_body(play, env, o.word_arg);
                break;
            case 7:
                if (hero.active_body < kBodyState.size()) core.hero_set_state(play, env, kBodyState[hero.active_body], 1);
                break;
            case 8: hero.position_invalid = 1; break;
            case 9: hero.slot_counter = wrapping_add(hero.slot_counter, wrapping_cast<int32_t>(o.word_arg)); break;
            default: break;
        }
    }
    if (snapshot.camera_flag != 0) hero.camera_hold = 1;
    hero.snapshot_short = snapshot.closing_short;
    if (snapshot.closing_flag != 0) hero.camera_flag = snapshot.camera_flag_value;
}

}  // namespace qz::game
