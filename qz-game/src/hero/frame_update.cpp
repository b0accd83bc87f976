/*
 * Runs one tick of the hero. hero_frame_update clears the frame's lists, snapshots the moby and
 * checks position and state, then takes either the body path (hero_body_frame_update) or the
 * normal path; both share hero_step for motion and state_step_and_drains for the state machine.
 * Steps do not play most sounds themselves: they queue requests on the hero record, and the flush
 * functions empty those queues at fixed points, so moving a flush changes which tick a sound lands
 * in. One random seed is passed by reference through the whole tick, so the order of calls also
 * decides which draw each user gets.
 */
#include "qz-game/src/hero/frame_update.hpp"

#include <algorithm>
#include <utility>

#include "core/src/checked.hpp"
#include "qz-game/src/core/ints.hpp"
#include "core/src/log.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-game/src/hero/aim_frame.hpp"
#include "qz-game/src/hero/anim/hero_anim.hpp"
#include "qz-game/src/hero/boots/rail_search.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hero_steps.hpp"
#include "qz-game/src/hero/idle/back_item_poses.hpp"
#include "qz-game/src/hero/physics/integrate.hpp"
#include "qz-game/src/hero/physics/motion.hpp"
#include "qz-game/src/hero/physics/step_tail.hpp"
#include "qz-game/src/hero/sound_queue.hpp"
#include "qz-game/src/hero/items/attachment_pose.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

using formats::ps2_to_ieee;

// Indexed by switch_pulse_frame. The step returns at frame 0 and raises the counter before it
// reads, so a pulse started at 1 begins with entry 2 (1.2) and ends after entry 42 (1.0). The
// length must match the limit of 43 in the step.
const std::array<float, 43> SWITCH_PULSE_SCALES = {
    0.0f, 1.0f, 1.2f, 1.35f, 1.5f, 1.35f, 1.2f, 1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f,
    0.2f, 0.1f, 0.01f, 0.01f, 0.01f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f,
    1.2f, 1.35f, 1.4f, 1.45f, 1.4f, 1.35f, 1.3f, 1.25f, 1.2f, 1.15f, 1.1f, 1.05f, 1.0f};

// Scales the moby matrix in place, so a second call on the same matrix would compound the factor.
// A counter of 0 means no pulse is running.
void hero_switch_pulse_step(HeroRecord& hero, MobyRecord& moby) {
    // Cleared before the early returns, so the flag does not outlive the pulse.
    hero.switch_pulse_follow = 0;
    if (hero.switch_pulse_frame == 0) return;
    hero.switch_pulse_frame = strict_add(hero.switch_pulse_frame, uint16_t{1});
    // From frame 42 the counter reaches 43 and goes back to 0; the matrix stays unscaled on that
    // tick. This check also keeps the table index in range.
    if (hero.switch_pulse_frame >= 43) {
        hero.switch_pulse_frame = 0;
        return;
    }
    const float factor = SWITCH_PULSE_SCALES[hero.switch_pulse_frame];
    // Just x, y and z of the first two rows are scaled. The third row and the w values keep their
    // size, so the pulse changes two axes and leaves the third.
    for (size_t row = 0; row < 2; ++row)
        for (size_t k = 0; k < 3; ++k) {
            Ps2Float& v = moby.matrix[4 * row + k];
            v = Ps2Float::from_host(v.to_host() * factor);
        }
    if (hero.active_body == 0) {
        hero.switch_pulse_follow = 1;
        hero.switch_pulse_scale = Ps2Float::from_host(factor);
    }
}

namespace {

// x, y, z, w of a hero vector as an engine event's first four values.
void put4(EngineEvent& e, size_t at_index, const Ps2Vec& v) {
    // at_index is where the four values start, so one event can carry two vectors, at 0 and at 4.
    e.values[at_index] = v.x;
    e.values[at_index + 1] = v.y;
    e.values[at_index + 2] = v.z;
    e.values[at_index + 3] = v.w;
}

// Compares kinds, not states: moving between two states of the same kind keeps the loop slots.
void release_on_kind_change(HeroRecord& hero, TickSoundServices& sound, uint32_t kind_before) {
    if (hero.state_kind != kind_before) hero_release_loop_slots(hero);
    (void)sound;
}

}  // namespace

// Takes the whole queue out of the record before playing, so a request is handled once and calling
// this several times in a tick costs nothing when the queue is empty.
void hero_flush_state_sounds(HeroRecord& hero, const MobyRecord& moby, TickSoundServices& sound, uint32_t& seed) {
    const std::vector<StateSoundRequest> requests = std::exchange(hero.state_sound_requests, {});
    for (const StateSoundRequest& r : requests) {
        // Kind 0 plays and forgets the voice, kind 1 keeps the returned voice in held_voice so it
        // can be stopped later, and other kinds stop a voice: there the sound field holds a voice
        // handle, not a sound to play.
        if (r.kind == 0)
            sound.sound_play_for_moby(moby, r.sound, 0, seed);
        else if (r.kind == 1)
            hero.held_voice = sound.sound_play_for_moby(moby, r.sound, 4, seed);
        else
            sound.sound_stop_own(wrapping_cast<int32_t>(r.sound));
    }
}

// Empties the voice queue in order, then serves a pending look angle reroll. The sounds come
// first, and both parts use the same seed.
void hero_flush_voice_requests(HeroRecord& hero, const MobyRecord& moby, TickSoundServices& sound, uint32_t& seed) {
    const std::vector<VoiceRequest> requests = std::exchange(hero.voice_requests, {});
    for (const VoiceRequest& r : requests) {
        const int32_t voice = sound.sound_play_for_moby(moby, r.sound, r.parameter, seed);
        // The handle of sound 23 is the one kept; a later request for 23 overwrites it.
        if (r.sound == 23) hero.voice_23_handle = voice;
    }
    if (hero.reroll_look_angles != 0) {
        hero.reroll_look_angles = 0;
        const Ps2Float lo = Ps2Float::from_host(0.05235988f), hi = Ps2Float::from_host(0.072722055f);
        // Two separate draws, a before b. Swapping them would exchange the two angles for the same
        // seed.
        hero.look_angle_a = ps2_rand_signed(seed, lo, hi);
        hero.look_angle_b = ps2_rand_signed(seed, lo, hi);
    }
}

// Must run once per tick, or delays run short. A slot with delay 3 goes 2, 1, 0 and plays on the
// third call; a delay of 0 means nothing is pending.
void hero_delayed_sound_slots(HeroRecord& hero, const MobyRecord& moby, TickSoundServices& sound, uint32_t& seed) {
    for (DelayedSoundSlot& s : hero.delayed_sound_slots) {
        if (s.delay == 0) continue;
        s.delay = static_cast<uint16_t>(s.delay - 1);
        if (s.delay == 0) {
            // The slot is freed as its sound plays, so hero_flush_class_sounds can use it again.
            s.active = 0;
            sound.sound_play_for_moby(moby, s.sound, s.parameter, seed);
        }
    }
}

// Drains the class sounds, then walks the command records added since command_cursor. The boots
// test is made once and applies to all class sounds of this call.
void hero_flush_class_sounds(HeroRecord& hero, const MobyRecord& moby, TickSoundServices& sound, uint32_t& seed) {
    const bool boots28 = hero.boots_channel_state != 0 && hero.boots_item == 28;
    const std::vector<ClassSoundRequest> requests = std::exchange(hero.class_sound_requests, {});
    for (const ClassSoundRequest& r : requests)
        sound.sound_play_level_class(moby, hero.level, r.sound, r.variant, boots28, seed);
    for (size_t i = narrow<size_t>(hero.command_cursor); i < hero.command_records.size(); ++i) {
        const CommandRecord& c = hero.command_records[i];
        // Kind 255 ends the walk.
        if (c.kind == 255) break;
        if (c.kind == 2) {
            sound.sound_play_for_moby(moby, c.sound, 0, seed);
        } else if (c.kind == 4) {
            // The command takes the first free slot; if all slots are busy it is dropped.
            for (DelayedSoundSlot& s : hero.delayed_sound_slots) {
                if (s.active != 0) continue;
                s = {c.sound, c.delay, 0, 1};
                break;
            }
        }
    }
    // Moves to the end even when kind 255 stopped the walk early, so records behind that mark are
    // not picked up on the next call.
    hero.command_cursor = hero.command_records.size();
    // The body path counts the slots down itself after calling this function, so this condition
    // keeps a tick from counting them twice. Slots filled above take part at once: a delay of 1
    // plays in this same call.
    if (hero.active_body == 0) hero_delayed_sound_slots(hero, moby, sound, seed);
}

void hero_hologram_event(HeroRecord& hero) {
    if (hero.zuvovuzaz_stage != 2) return;
    // 255 is the stage value for nothing pending, so the event goes out once per request.
    hero.zuvovuzaz_stage = 255;
    hero.hologram_tint = 0;
    EngineEvent e;
    e.kind = 2;
    // Position fills values 0 to 3 and rotation 4 to 7. Of the position, z alone goes through
    // ps2_to_ieee.
    put4(e, 0, {hero.position.x, hero.position.y, ps2_to_ieee(hero.position.z), hero.position.w});
    put4(e, 4, hero.rotation);
    hero.engine_events.push_back(e);
}

// Stores the sounds recorded during a body tick, with one place command for the hero's position
// ahead of them. A tick without sounds adds neither.
void hero_zuvovuzaz_sound_record(HeroRecord& hero, const std::vector<BodySound>& recorded) {
    if (recorded.empty()) return;
    hero.moby_commands.push_back(HeroMobyPlaceCommand{hero.position});
    hero.body_sounds.insert(hero.body_sounds.end(), recorded.begin(), recorded.end());
}

// Finds where the first joint of group 4 sits in the world and stores its axes and origin. If the
// groups or the pose are missing it returns early, and the axes and point keep their earlier
// values.
void hero_anim_readback(HeroRecord& hero, HeroAnimServices& anim) {
    hero.anim_state_copy = anim.anim_query();
    if (!hero.joint_groups) return;
    const JointGroups& groups = *hero.joint_groups;
    if (groups.size() < 6 || groups[4].empty()) return;
    const std::array<ItemLayer, 1> layers{hero.item_layers[0]};
    const std::vector<Ps2Mat4> pose = anim.anim_pose_joints_layered(groups[4], layers);
    if (pose.empty()) return;
    const Ps2Mat4& m = pose.front();
    // The snapshot was taken at the start of hero_frame_update, so the joint is placed by the
    // moby's transform from before this tick's sync.
    const Ps2Mat34& s = hero.moby_snapshot.rows;
    auto rotate = [&](const Ps2Vec& v) {
        Ps2Vec out{};
        // Row vector times matrix: x scales row 0, y row 1, z row 2. The x and y terms are added
        // first; with floats another grouping can round differently.
        for (int i = 0; i < 3; ++i) out[i] = (v.x * s[0][i] + v.y * s[1][i]) + v.z * s[2][i];
        return out;
    };
    // Each axis is set to length one, so scale in the pose or the moby does not reach the axes.
    for (size_t r = 0; r < 3; ++r) hero.joint_frame_axes[r] = formats::vec3_set_length(rotate(m[r]), ps2::kOne);
    // Joint offsets are in units of 1/1024 before scaling. With scale 1 and unrotated rows, an
    // offset of 2048 on x moves the point 2.0 from the moby's position.
    const Ps2Float k = formats::ps2_div_1024(hero.moby_snapshot.scale);
    const Ps2Vec t = rotate(Ps2Vec{m[3].x * k, m[3].y * k, m[3].z * k, ps2::kZero});
    const Ps2Vec& p = hero.moby_snapshot.position;
    hero.joint_frame_point = {t.x + p.x, t.y + p.y, t.z + p.z, p.w};
}

namespace {

// Two whole state kinds and five single states count. While this holds the pack channel may switch
// to pack 4, and once it stops holding the earlier pack comes back.
bool in_water_for_pack(const HeroRecord& hero) {
    const uint32_t k = hero.state_kind, s = hero.state;
    return k == 17 || k == 18 || s == 106 || s == 117 || s == 118 || s == 130 || s == 18;
}

// Starts a sequence on part_a. The sequences come from the record of back_item_variant, so that
// field must be current. Without a back item, a set or a matching record it does nothing, so
// callers need not check first.
void pack_play(HeroRecord& hero, uint8_t sequence, int32_t blend) {
    if (!hero.back_item || !hero.pack_anim_set) return;
    const EquipmentAnimRecord* r = hero.pack_anim_set->find(hero.back_item->back_item_variant);
    if (!r) return;
    formats::anim_play(hero.back_item->part_a.anim, r->sequences, sequence, 0, blend, &hero.back_item->part_a.snapshot);
}

// Item 38 stands for none. As 0 it reads as no request, and equipment_channels then falls back to
// its default pack.
uint32_t none_as_zero(uint32_t item) { return item == 38 ? 0 : item; }

}  // namespace

// State 2 watches for a reason to change packs, state 3 plays the old pack out, and 0 lets
// equipment_channels pick the next one. For example, pack 3 is worn and the water test becomes
// true: request becomes 4, base stays 3 and 3 is stored as the return item. When the test turns
// false, the return branch sets both requests to 3. layer_present must be true only if back_item
// is set, as it is dereferenced on that basis.
void hero_pack_channel_step(HeroRecord& hero, uint32_t& seed, bool layer_present) {
    if (hero.pack_channel_state == 3) {
        hero.pack_end_frames = static_cast<uint8_t>(hero.pack_end_frames + 1);
        // The slot is released when the animation raises bit 0x2. Without a layer the state stays
        // at 3 and just the frame count moves on.
        if (layer_present && (hero.back_item->part_a.anim.advance_flags & 0x2) != 0) {
            hero.pack_channel_state = 0;
            hero.pack_item = 0;
            hero.back_item->back_item_kind = 0;
            hero.back_item->back_item_variant = 0;
        }
    } else if (hero.pack_channel_state == 2) {
        hero.pack_channel_frames = strict_add(hero.pack_channel_frames, 1u);
        const bool doviv_switch = in_water_for_pack(hero) && hero.pack_base_request != 4 &&
                                  hero.has_hydro_pack != 0 && hero.pack_item != 4;
        if (in_water_for_pack(hero)) {
            if (doviv_switch) {
                hero.pack_next = 4;
                // Remembers the pack to restore later. Once pack 4 is the item, doviv_switch is
                // false, so this is not overwritten with 4.
                hero.pack_return_item = hero.pack_item;
            }
        } else if (hero.pack_item == 4 && hero.pack_return_item != 0) {
            hero.pack_return_request = 1;
        }
        if (hero.state == 8 && hero.pack_base_request == 4) hero.pack_next = 2;
        bool switch_follows = false;
        if (hero.pack_return_request != 0) {
            // The request is used up even if there is nothing to return to.
            hero.pack_return_request = 0;
            if (hero.pack_return_item != 0 && hero.pack_return_item != hero.pack_item) {
                const uint32_t value = none_as_zero(hero.pack_return_item);
                hero.pack_return_item = 0;
                hero.pack_base_request = value;
                hero.pack_request = value;
                // A pending different pack wins over the returned one, and the return item has
                // already been cleared.
                if (hero.pack_next != 0 && hero.pack_next != value) {
                    hero.pack_request = none_as_zero(hero.pack_next);
                    hero.pack_base_request = hero.pack_request;
                }
                switch_follows = true;
            }
        } else if (hero.pack_next != 0) {
            // The pack asked for is already the requested one, so the wish is dropped without
            // playing a switch.
            if (hero.pack_next == hero.pack_request) {
                hero.pack_next = 0;
            } else {
                hero.pack_request = none_as_zero(hero.pack_next);
                // A switch to pack 4 forced by the water test leaves the base request alone, so
                // the base still names the pack chosen before it.
                if (!(hero.pack_next == 4 && doviv_switch)) hero.pack_base_request = hero.pack_request;
                switch_follows = true;
            }
        }
        if (switch_follows) {
            hero.pack_channel_frames = 3;
            hero.pack_next = 0;
            // Draws from the seed just on a switch: 50 plus a value from the 0 to 40 range.
            hero.back_fidget_timer = static_cast<uint32_t>(ps2_rand_range(seed, 0, 40)) + 50;
            if (hero.item_pose_active != 0) hero_end_item_hold_pose(hero);
            // pack_item is still the outgoing pack here. Noting 3 now lets equipment_channels
            // choose 3 again when no request is left.
            hero.thruster_pack_worn = hero.pack_item == 3 ? 1 : 0;
            if (layer_present) {
                pack_play(hero, 2, 2);
                hero.back_item->back_item_kind = 3;
            }
            hero.pack_channel_state = 3;
        } else if (layer_present && (hero.back_item->part_a.anim.advance_flags & 0x2) != 0 &&
                   hero.back_item->part_a.anim.target_sequence == 0) {
            pack_play(hero, 1, 2);
        }
    }
    // Runs after the state branches, so it replaces a sequence they have just started. The test
    // against 6 keeps it from restarting the sequence on later ticks.
    if (hero.state == 8 && layer_present && hero.back_item->back_item_kind != 0 &&
        hero.back_item->back_item_model_class == 607 && hero.back_item->part_a.anim.target_sequence != 6)
        pack_play(hero, 6, 10);
}

namespace {

// Queries the animation before and after advancing, so the sound call can compare both positions
// and cover what was passed in between.
void anim_advance_step(HeroRecord& hero, MobyRecord& moby, HeroAnimServices& anim, uint32_t& seed,
                       TickSoundServices& sound, bool restart_request) {
    // The request is cleared just when restart_request is true; the body path passes false and
    // leaves it waiting. Whatever its value, it is cleared, but only 1 causes the jump.
    if (restart_request && std::exchange(hero.anim_restart_request, uint8_t{0}) == 1) anim.anim_jump_at_boundary(26);
    const HeroAnimQuery a = anim.anim_query();
    anim.anim_advance(hero.anim_speed);
    const HeroAnimQuery b = anim.anim_query();
    sound.sound_play_anim_steps(moby, a, b, seed);
    anim.anim_sequence_sound(moby, seed, sound);
}

// Moves the boots, head gear and pack slots on by one tick. State 0 means a slot is free and may
// take a request, which sets it to 2.
void equipment_channels(HeroRecord& hero, const HeroFrameArgs& args) {
    // Boots.
    if (hero.boots_channel_state == 0 && hero.boots_request != 0) {
        hero.boots_item = hero.boots_request;
        hero.boots_channel_state = 2;
        hero.boots_channel_frames = 0;
    }
    // Head gear.
    if (hero.head_channel_state == 0 && (hero.head_request != 0 || hero.head_base_request != 0)) {
        // A direct request goes before the base request.
        hero.head_item = hero.head_request != 0 ? hero.head_request : hero.head_base_request;
        hero.head_channel_state = 2;
        hero.head_channel_frames = 0;
        const EquipmentAnimRecord* r = hero.head_anim_set ? hero.head_anim_set->find(hero.head_item) : nullptr;
        if (!r) {
            // An item without a record has no animation, so the previous item's layer must not
            // remain.
            hero.head_anim_layer.reset();
        } else {
            HeadAnimLayer layer;
            layer.item_id = static_cast<uint16_t>(hero.head_item);
            // The record's 16-bit number goes into the sequence byte.
            const uint8_t sequence = wrapping_cast<uint8_t>(r->sequence);
            const formats::MobySequence* seq = r->sequences.sequence(sequence);
            // A sequence of a single frame has nothing to advance to, so its speed is zero.
            const bool still = seq && seq->frames.size() == 1;
            layer.layer.anim.speed = still ? ps2::kZero : ps2::kOne;
            layer.layer.anim.step = ps2::kOne;
            layer.layer.anim.current_sequence = sequence;
            layer.layer.anim.target_sequence = sequence;
            hero.head_anim_layer = std::move(layer);
        }
    } else if (hero.head_channel_state == 3 && hero.head_anim_layer && hero.head_anim_set) {
        if (const EquipmentAnimRecord* r = hero.head_anim_set->find(hero.head_anim_layer->item_id))
            formats::anim_advance(hero.head_anim_layer->layer.anim, r->sequences);
    }
    equipment_post_step(hero, args);
    // The pack.
    const bool was_idle = hero.pack_channel_state == 0;
    if (was_idle) {
        // Order of choice: direct request, base request, pack 3 if it was worn at the last switch,
        // else pack 2. With both requests 0 and the worn flag set, the result is 3.
        hero.pack_item = hero.pack_request != 0        ? hero.pack_request
                         : hero.pack_base_request != 0 ? hero.pack_base_request
                         : hero.thruster_pack_worn != 0 ? 3u
                                                        : 2u;
        hero.pack_channel_state = 2;
    }
    const EquipmentAnimRecord* record = hero.pack_anim_set ? hero.pack_anim_set->find(hero.pack_item) : nullptr;
    if (record && (!hero.back_item || was_idle)) {
        // Moves the existing item instead of building a new one, so fields other than the two
        // animation parts, kind and variant survive a pack change.
        BackItem item = hero.back_item ? std::move(*hero.back_item) : BackItem{};
        item.part_a = {};
        item.part_b = {};
        item.part_a.anim.speed = ps2::kOne;
        item.part_b.anim.speed = ps2::kOne;
        item.part_a.anim.target_sequence = wrapping_cast<uint8_t>(record->sequence);
        item.part_a.anim.current_sequence = wrapping_cast<uint8_t>(record->sequence);
        item.back_item_kind = hero.pack_channel_state;
        item.back_item_variant = hero.pack_item;
        hero.back_item = std::move(item);
    }
    if (hero.back_item) {
        BackItem& item = *hero.back_item;
        // Kind and variant mirror the channel before the lookup and the channel step below, which
        // both read them from the item.
        item.back_item_kind = hero.pack_channel_state;
        item.back_item_variant = hero.pack_item;
        if (hero.pack_anim_set) {
            if (const EquipmentAnimRecord* r = hero.pack_anim_set->find(item.back_item_variant))
                formats::anim_advance(item.part_a.anim, r->sequences);
            // part_b uses the first record whatever pack is worn. The test is needed because
            // front() on an empty vector is undefined.
            if (!hero.pack_anim_set->records.empty())
                formats::anim_advance(item.part_b.anim, hero.pack_anim_set->records.front().sequences);
        }
    }
    // Comes after both parts were advanced, so the step sees this tick's animation flags.
    hero_pack_channel_step(hero, args.rng(), hero.back_item.has_value());
    // The Radiveza-Vava start event.
    if (was_idle && hero.pack_channel_state == 2 && hero.pack_item == 3 && hero.pack_busy == 0 && hero.back_item &&
        hero.back_item->back_item_kind != 0) {
        // Sends two events that differ in the first value. It holds the bits of the integers 0 and
        // 1, so a reader must take the bits and not the float.
        for (uint32_t second : {0u, 1u}) {
            EngineEvent e;
            e.kind = 1;
            e.values[0] = Ps2Float::from_bits(second);
            hero.engine_events.push_back(e);
        }
    }
}

// Tells whether a sequence has an entry in the variant's pose table.
bool pose_table_matches(uint32_t variant, uint8_t sequence) {
    for (const BackItemPose& p : back_item_pose_table(variant))
        if (p.key == sequence) return true;
    return false;
}

// Runs the state machine, then plays what it queued. The kind is read beforehand so that the
// step's effect on it can be seen afterwards.
void state_step_and_drains(HeroRecord& hero, MobyRecord& moby, const HeroFrameArgs& args, TickSoundServices& sound) {
    const uint32_t kind_before = hero.state_kind;
    const HeroSoundPlayer player{&sound, &moby};
    HeroFrameArgs with_sound = args;
    // player lives on this stack frame, so the pointer goes into a local copy of the arguments and
    // must not be kept beyond hero_state_step.
    with_sound.sound = &player;
    hero_state_step(hero, with_sound);
    release_on_kind_change(hero, sound, kind_before);
    hero_flush_sound_queue(hero, moby, sound, args.rng());
    hero_flush_state_sounds(hero, moby, sound, args.rng());
    // The held voice belongs to a state kind and ends with it. This follows the flush, so a voice
    // that the flush has just stored is stopped too. -1 marks no held voice.
    if (hero.state_kind != kind_before) {
        sound.sound_stop_own(hero.held_voice);
        hero.held_voice = -1;
    }
}

}  // namespace

// Moves the hero for one tick. It returns false when the motion step declines, and then the
// histories, rotation matrix, integration and tail are all skipped.
bool hero_step(HeroRecord& hero, const HeroTickContext& ctx, HeroAnimServices& anim, uint32_t& seed) {
    const HeroFrameArgs args{&ctx, &anim, &seed, nullptr};
    // 1. The gravity mode.
    if (hero.state == 63 || hero.state == 112 || hero.state == 113 ||
        (hero.state == 0 && hero.magnet_ground != 0 && hero.has_reradazozi != 0 && hero.airborne_frames < 4))
        hero.gravity_mode = 1;
    else
        hero.gravity_mode = wrapping_cast<uint8_t>(hero.gravity_mode_request);
    // 2-4. The stick.
    const Ps2Float length = formats::vec2_length(hero.stick[0], hero.stick[1]);
    // Measured before the pad is read below, so it describes the stick the record already held. It
    // is capped at one: a diagonal of (1, 1) has length 1.41 and gives 1.
    hero.stick_magnitude = length < ps2::kOne ? length : ps2::kOne;
    hero.wall_hit_kind = 0;
    if (ctx.pad) {
        const PadState& pad = *ctx.pad;
        hero.stick = {pad.game_sticks[2], pad.game_sticks[3]};
        // The constant is the largest float below 0.25, so a shorter stick counts as centred and
        // the direction buttons take over. Opposite buttons cancel out, and with none held the
        // stick becomes zero.
        if (formats::vec2_length(hero.stick[0], hero.stick[1]) <= Ps2Float::from_bits(0x3E7FFFFFu)) {
            auto held = [&](uint32_t b) { return (pad.raw & b) != 0 ? ps2::kOne : ps2::kZero; };
            hero.stick = {held(pad::kRight) - held(pad::kLeft), held(pad::kDown) - held(pad::kUp)};
        }
    }
    // 5. The motion step.
    if (!hero_motion_step(hero, args)) return false;
    // 6. The history rings.
    at(hero.yaw_history, static_cast<size_t>(hero.yaw_history_index)) = hero.rotation.z;
    // The index is the next slot to write. Once the count has reached 32 that slot holds the
    // oldest entry.
    hero.yaw_history_index = (hero.yaw_history_index + 1) % 32;
    hero.yaw_history_count = std::min(hero.yaw_history_count + 1, 32);
    at(hero.position_history, static_cast<size_t>(hero.position_history_index)) = hero.position;
    hero.position_history_index = (hero.position_history_index + 1) % 32;
    hero.position_history_count = std::min(hero.position_history_count + 1, 32);
    // 7. The rotation matrix.
    const Ps2Mat34 rows = formats::euler_to_matrix(ps2_to_ieee(hero.rotation.x), ps2_to_ieee(hero.rotation.y),
                                                   ps2_to_ieee(hero.rotation.z));
    // The fourth row is that of a pure rotation, without translation.
    hero.rotation_matrix = {rows[0], rows[1], rows[2], Ps2Vec{ps2::kZero, ps2::kZero, ps2::kZero, ps2::kOne}};
    hero_aim_vector_keep(hero);
    // 8-10.
    hero_collision_shape_update(hero);
    // Freezing skips the integration alone; the probe, board transform and tail still run.
    if (hero.motion_frozen == 0) hero_integrate(hero, ctx);
    hero_forward_probe(hero, ctx);
    hero_board_transform(hero);
    hero_step_tail(hero, ctx);
    return true;
}

// Builds one manipulator per active body spring, in the order of the active list. The joint is the
// low 16 bits of code, and 0xFFFF means no joint.
std::vector<JointManipulator> hero_body_attach_pose(const HeroRecord& hero) {
    std::vector<JointManipulator> list;
    for (const uint8_t layer : hero.body_spring_active_list) {
        if (layer > 6) continue;
        const JointSpring& spring = hero.body_spring_bank[layer];
        const uint32_t joint = spring.code & 0xFFFFu;
        if (joint == 0xFFFFu) continue;
        list.push_back(hero_attachment_pose(spring, narrow<uint8_t>(joint)));
    }
    return list;
}

// The tick while a body is active. Ending the body partway can change active_body, so it is tested
// again before the later steps.
void hero_body_frame_update(HeroRecord& hero, MobyRecord& moby, const HeroTickContext& ctx, HeroAnimServices& anim,
                            uint32_t& seed, TickSoundServices& sound, int32_t frame) {
    const HeroFrameArgs args{&ctx, &anim, &seed, nullptr};
    anim_advance_step(hero, moby, anim, seed, sound, false);
    hero_step(hero, ctx, anim, seed);
    // 255 is nothing pending and 2 is left for hero_hologram_event on the normal path. Other
    // stages end the body here.
    if (hero.zuvovuzaz_stage != 255 && hero.zuvovuzaz_stage != 2) {
        const uint8_t stage = hero.zuvovuzaz_stage;
        // Reset before hero_end_body, with the old value kept in stage for the test after it.
        hero.zuvovuzaz_stage = 255;
        hero_end_body(hero, args, hero.body_end_reason);
        if (stage == 1) hero.reset_mark = 1;
    }
    hero_flush_sound_queue(hero, moby, sound, seed);
    hero_flush_state_sounds(hero, moby, sound, seed);
    hero_surface_reaction(hero, args);
    // Plays what the surface reaction queued before the state step can add its own requests.
    hero_flush_state_sounds(hero, moby, sound, seed);
    if (hero.active_body == 1) {
        const HeroAnimQuery q = anim.anim_query();
        hero_ledge_wall_probes(hero, args, q);
        hero_zinko_ledge_followup(hero, args);
    }
    state_step_and_drains(hero, moby, args, sound);
    hero_flush_voice_requests(hero, moby, sound, seed);
    if (hero.active_body != 0) {
        hero_flush_class_sounds(hero, moby, sound, seed);
        hero_delayed_sound_slots(hero, moby, sound, seed);
        if (hero.back_item)
            for (JointSpring& s : hero.spring_bank)
                if (s.active == 1) joint_spring_step(s);
        for (uint8_t i = 0; i < hero.body_spring_bank.size(); ++i) {
            // Stepped before the active test, so a spring that stops in this step leaves the list
            // in the same tick.
            joint_spring_step(hero.body_spring_bank[i]);
            std::vector<uint8_t>& list = hero.body_spring_active_list;
            const auto it = std::find(list.begin(), list.end(), i);
            if (hero.body_spring_bank[i].active != 0) {
                // A newly active spring goes to the front: with 2 listed, spring 0 gives 0, 2. The
                // search beforehand keeps duplicates out.
                if (it == list.end()) list.insert(list.begin(), i);
            } else if (it != list.end()) {
                list.erase(it);
            }
        }
    }
    hero_sync_moby(hero, moby);
    if (ctx.body_joint_set != 0) {
        moby.manipulators = hero_body_attach_pose(hero);
        // Keeps one key per manipulator; both lists must have the same length.
        moby.manipulator_keys.assign(moby.manipulators.size(), kManipFiller);
    }
    // Comes after the sync so that the pulse acts on the matrix the sync leaves behind.
    hero_switch_pulse_step(hero, moby);
    zuvovuzaz_frame_effects(hero, args, frame);
    if (hero.active_body == 1 || hero.active_body == 2) {
        // The glow moves towards 1.8 or 1.0 by at most 0.05 a tick, so the full way takes about 16
        // ticks. A smaller remainder is added whole: 1.78 goes straight to 1.8 without
        // overshooting.
        const Ps2Float target = hero.zinko_light_boost != 0 ? Ps2Float::from_host(1.8f) : ps2::kOne;
        const Ps2Float step = Ps2Float::from_host(0.05f);
        Ps2Float d = target - hero.body_glow_scale;
        if (d > step) d = step;
        if (d < -step) d = -step;
        hero.body_glow_scale = hero.body_glow_scale + d;
    }
}

// The first result value is 0 for a completed tick, 1 for a position outside the level and 2 for a
// state that cannot run, with the state as the second value.
HeroFrameResult hero_frame_update(HeroRecord& hero, MobyRecord& moby, const HeroTickContext& ctx,
                                  HeroAnimServices& anim, uint32_t& seed, TickSoundServices& sound) {
    const HeroFrameArgs args{&ctx, &anim, &seed, nullptr};
    // 1. The frame's lists.
    hero.effect_requests.clear();
    hero.engine_events.clear();
    // Skips records left from before this tick, so the class sound flush sees just those added
    // from here on.
    hero.command_cursor = hero.command_records.size();
    // 2. The moby snapshot.
    for (size_t r = 0; r < 3; ++r)
        hero.moby_snapshot.rows[r] = {moby.matrix[4 * r], moby.matrix[4 * r + 1], moby.matrix[4 * r + 2],
                                      moby.matrix[4 * r + 3]};
    hero.moby_snapshot.position = moby.position;
    hero.moby_snapshot.scale = moby.scale;
    hero.moby_snapshot.manipulators = moby.manipulators;
    // 3. The frame number.
    const int32_t frame = hero.step_count;
    hero.step_count = strict_add(hero.step_count, 1);
    // 4. Inside the level: 2.0 ..= 1022.0 on the bit patterns.
    auto inside = [](Ps2Float v) { return v.bits >= 0x40000000u && v.bits <= 0x447F8000u; };
    // Positive floats sort like their bit patterns. Negative values have the top bit set and
    // infinities lie above the upper limit, so both fail. z is not tested.
    if (!inside(hero.position.x) || !inside(hero.position.y)) {
        hero.position_invalid = 1;
        return {1, 0};
    }
    // 5. An unported state freezes the hero.
    const HeroStateInfo* info = hero_state_info(hero.state);
    if (!info || info->ported == 0) {
        // Each such state is logged once per hero record, not on every tick.
        if (std::find(hero.unported_states.begin(), hero.unported_states.end(), hero.state) ==
            hero.unported_states.end()) {
            hero.unported_states.push_back(hero.state);
            log_warn("qz_game::hero", "state {} is not ported; the hero is frozen", hero.state);
        }
        return {2, hero.state};
    }
    // 6. The body path.
    if (hero.active_body != 0) {
        if (hero.active_body == 3) {
            // The recorder stands in for the sound service during this tick, so the sounds can be
            // copied to the hero afterwards.
            ZuvovuzazSoundRecorder recorder(sound);
            hero_body_frame_update(hero, moby, ctx, anim, seed, recorder, frame);
            hero_zuvovuzaz_sound_record(hero, recorder.recorded);
        } else {
            hero_body_frame_update(hero, moby, ctx, anim, seed, sound, frame);
        }
        // The body path does not reach hero_anim_readback, so the copy is refreshed here.
        hero.anim_state_copy = anim.anim_query();
        return {0, 0};
    }
    // 7. The animation advance.
    anim_advance_step(hero, moby, anim, seed, sound, true);
    const HeroAnimQuery c = anim.anim_query();
    // 8. The pack layer follows the hero's speed in a pack fidget.
    if (hero.back_item && hero.back_item->back_item_kind == 2 &&
        pose_table_matches(hero.back_item->back_item_variant, c.target_seq)) {
        // Ties both pack parts to the hero's animation speed so the pack keeps pace with the
        // matching pose.
        hero.back_item->part_a.anim.speed = ps2_to_ieee(hero.anim_speed);
        hero.back_item->part_b.anim.speed = ps2_to_ieee(hero.anim_speed);
    }
    // 9-12.
    hero_step(hero, ctx, anim, seed);
    hero_hologram_event(hero);
    hero_flush_sound_queue(hero, moby, sound, seed);
    hero_flush_state_sounds(hero, moby, sound, seed);
    hero_surface_reaction(hero, args);
    hero_flush_state_sounds(hero, moby, sound, seed);
    // 13.
    const HeroAnimQuery d = anim.anim_query();
    hero_ledge_wall_probes(hero, args, d);
    equipment_pre_step(hero, args);
    rail_probe(hero, args.ctx());
    // 14-17.
    state_step_and_drains(hero, moby, args, sound);
    // 18-20.
    hero_flush_voice_requests(hero, moby, sound, seed);
    hero_flush_class_sounds(hero, moby, sound, seed);
    // The state step may have started a body, in which case the normal pose step no longer
    // applies.
    if (hero.active_body == 0) hero_pose_step(hero, args, frame);
    hero_sync_moby(hero, moby);
    // 21-25.
    equipment_channels(hero, args);
    // 26.
    hero_anim_readback(hero, anim);
    return {0, 0};
}

}  // namespace qz::game
