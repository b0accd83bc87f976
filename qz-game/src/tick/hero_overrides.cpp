/*
 * Replays the commands that class code left in the snapshot's override slots against the real hero
 * record. Slots run in array order, so a later one acts on whatever an earlier one changed. Some
 * kinds write hero fields directly, others go through the core routines, and a body switch is
 * first unpacked by body_switch_of. The closing fields are applied last and therefore win over
 * what the slots left in the same fields.
 */
#include "qz-game/src/tick/hero_overrides.hpp"

#include <cstring>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/tick/play.hpp"

namespace qz::game {

namespace {

// Indexed by active_body: body 2, for example, returns to state 90.
constexpr std::array<uint32_t, 4> kBodyState = {0, 67, 90, 83};
constexpr uint32_t kWalkState = 101;  // "walk to point"


}  // namespace

BodySwitchRequest body_switch_of(const HeroOverride& o) {
    std::array<uint8_t, 20> anim{};
    std::memcpy(anim.data(), o.block.data(), 16);
    // Appends the second word low byte first, after the block's 16 bytes. A word of 0x00030201
    // gives advance flags 1, trigger count 2 and hold 3; its top byte is not used.
    for (size_t k = 0; k < 4; ++k) anim[16 + k] = static_cast<uint8_t>(o.word2_arg >> (8 * k));
    BodySwitchRequest r;
    r.body_switch_body = o.byte_arg;
    r.body_switch_state = o.word_arg;
    r.body_switch_moby = o.reference;
    r.body_switch_anim.phase = Ps2Float::from_bits(formats::load_le32(anim.data()));
    r.body_switch_anim.speed = Ps2Float::from_bits(formats::load_le32(anim.data() + 4));
    r.body_switch_anim.step = Ps2Float::from_bits(formats::load_le32(anim.data() + 8));
    r.body_switch_anim.current_sequence = anim[12];
    r.body_switch_anim.current_frame = anim[13];
    r.body_switch_anim.target_sequence = anim[14];
    r.body_switch_anim.next_frame = anim[15];
    r.body_switch_anim.advance_flags = anim[16];
    r.body_switch_anim.trigger_count = anim[17];
    r.body_switch_anim.hold = anim[18];
    r.body_switch_class = o.short_arg;
    return r;
}

void hero_overrides_apply(HeroCoreRoutines& core, const HeroSnapshot& snapshot, Play& play, const HeroFrameArgs& args,
                          const ItemCallback* item_callback) {
    // The same record that the core routines reach through play, so state tests further down see
    // the changes of earlier slots.
    HeroRecord& hero = play.tick.hero;
    for (const HeroOverride& o : snapshot.overrides) {
        const uint8_t* block = o.block.data();
        switch (o.kind) {
            case 0: core.hero_set_state(play, args, o.word_arg, o.byte_arg); break;
            case 1:
                core.hero_set_transform(play, args, to_ieee_lanes(hero.position), to_ieee_lanes(hero.rotation), o.word_arg, 0);
                break;
            case 2:
                core.hero_start_anim(play, args.anim(), args.rng(), o.word_arg, o.byte_arg,
                                     static_cast<int32_t>(formats::load_le32(block)));
                break;
            case 3: {
                HeroCheckpointEvent e;
                if (hero.checkpoint.tag == 1) {
                    // Packs the checkpoint as id in the high half and 1 in the low half: id 3 with
                    // byte 2 gives word 0x00030001 and half 0x0201. Byte 255 gets no low 1 and
                    // gives 0xFF00. With any tag other than 1 a default event is still queued.
                    e.word = (uint32_t{hero.checkpoint.id} << 16) + 1;
                    e.half = static_cast<uint16_t>(hero.checkpoint.byte * 256 + (hero.checkpoint.byte != 255 ? 1 : 0));
                }
                hero.checkpoint.events.push_back(e);
                hero.position_invalid = 1;
                break;
            }
            case kWalkToPointOverride: {
                hero.launch.word = o.word_arg;
                std::memcpy(hero.launch.first.data(), block, 4);
                hero.launch.second = formats::load_le32(block + 4);
                std::memcpy(hero.launch.half.data(), block + 8, 8);
                // The goal of the walk is in place before its first state is
                // entered; a walk already under way takes the new goal.
                const WalkToPoint walk = walk_to_point_of(o);
                hero.walk_target.x = walk.point[0];
                hero.walk_target.y = walk.point[1];
                hero.walk_target.z = walk.point[2];
                hero.walk_target_heading = walk.heading;
                hero.walk_target_done = walk.done;
                // States 101 to 103 count as a walk under way; entering 101 again would restart
                // it.
                if (hero.state < kWalkState || hero.state > 103) core.hero_set_state(play, args, kWalkState, 1);
                break;
            }
            case 5: {
                const BodySwitchRequest r = body_switch_of(o);
                core.hero_reset(play, args, r.body_switch_body, r.body_switch_state, r, item_callback);
                break;
            }
            case 6:
                // The body moby reference is dropped before the body ends, so hero_end_body
                // already runs without it.
                if (o.byte_arg != 0) hero.body_moby.reset();
                core.hero_end_body(play, args, o.word_arg);
                break;
            case 7:
                // A body number past the table leaves the state alone.
                if (hero.active_body < kBodyState.size()) core.hero_set_state(play, args, kBodyState[hero.active_body], 1);
                break;
            case 8: hero.position_invalid = 1; break;
            // The word is taken as signed, so 0xFFFFFFFF lowers the counter by 1.
            case 9: hero.slot_counter = wrapping_add(hero.slot_counter, wrapping_cast<int32_t>(o.word_arg)); break;
            default: break;
        }
    }
    // The hold is only ever raised here; a clear snapshot flag leaves it as it was. The camera
    // flag below has its own enable, which lets a value of 0 be written too.
    if (snapshot.camera_flag != 0) hero.camera_hold = 1;
    hero.snapshot_short = snapshot.closing_short;
    if (snapshot.closing_flag != 0) hero.camera_flag = snapshot.camera_flag_value;
}

}  // namespace qz::game
