/*
 * Steps one talking character per tick: its private block is grown, the end of a conversation
 * handled and the trigger box stepped, then the state is run, and last the head and body tracking.
 * The state goes from start to idle, to talking when a conversation starts, and back to idle once
 * that is released; the reward is handed out from idle when byte 4 of the block reads 2. The box
 * keeps a mode of its own beside the state and leads to the meeting. A despawn ends the tick,
 * since the later steps use the same row.
 */
#include "qz-game/src/moby_update/classes/units/vazera/talker.hpp"

#include <array>
#include <bit>
#include <cmath>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/idle_rules.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/look_at.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/setup.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/conversation_end.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/talk_reach.hpp"

namespace qz::game {

namespace {

namespace talker_pv = vazera_talker_pvar;
namespace vazera_talker_st = vazera_talker_state;
using creature_host::finite_or_limit;

constexpr float kTalkerPi = 3.1415927f;
constexpr uint32_t kTalkerItem = 30;
constexpr uint32_t kTalkerOtherLine = 67;  // item 30's other voice line
constexpr uint16_t kTalkerReward = 262;
constexpr int32_t kTalkerHelpText = 2000;
constexpr uint32_t kTalkerHelpSlot = 10;
constexpr uint8_t kTalkerNoGroup = 255;
constexpr std::array<uint16_t, 1> kTalkerBigHeadClasses = {kVazeraTalkerClass};

// The head and body record: the manipulators at 64 (joint 0) and 192
// (joint 1), the look-around point at 368 with its countdowns at 392 and
// 396, the eyes 2.0 up, the whole pitch to the head.
constexpr LookConfig kTalkerLook = talker_look(64, 368, 392, 396);

// One on-screen meter. The offset does two jobs: it is where the value is read in the private
// block and the low half of the key word, so moving a value in the block changes its meter's key
// too. The last field packs type and sub-kind, 16 | 5 being type 16 with sub-kind 5.
struct TalkerMeter {
    uint32_t offset;
    int32_t maximum;
    int32_t text;
    uint32_t type_and_sub_kind;
};
constexpr std::array<TalkerMeter, 2> kTalkerMeters = {{{332, 100, 2000, 16 | 5}, {336, 7, 2001, 16 | 7}}};

// The key in the high half, the offset in the low one, as the console word.
int32_t talker_key_word(const MobyArray& table, uint64_t row, uint32_t offset) {
    // Shifting as unsigned lets a key with bit 15 set reach the sign bit without overflow. Spawn
    // id 5 with offset 332 gives 5 * 65536 + 332 = 328012. The offset has to stay below 65536, or
    // it would run into the key.
    const uint32_t key = std::bit_cast<uint32_t>(vazera_talker_meter_key(table, row));
    return std::bit_cast<int32_t>(key << 16 | offset);
}

MeterRecord talker_meter_record(int32_t key_word, uint32_t type_and_sub_kind, int32_t text_id, int32_t maximum) {
    // The text id is cut to 16 bits to leave the high half to the sub-kind. Text 2000 with 16 | 5
    // gives 2000 + 5 * 65536 = 329680 in the last word and 16 in the type word.
    const uint32_t text = std::bit_cast<uint32_t>(text_id) & 0xFFFFu;
    return {11, std::bit_cast<uint32_t>(key_word), type_and_sub_kind & 0xfff0u, std::bit_cast<uint32_t>(maximum),
            text | (type_and_sub_kind & 0xfu) << 16};
}

void talker_log(EventLog& log, uint32_t kind, int32_t value, const MeterRecord& payload) {
    EventLogEntry e;
    e.kind = kind;
    e.value = value;
    e.payload = payload;
    event_log_append(log, e);
}

int32_t talker_i32(const MobyArray& t, uint64_t row, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, row, offset));
}

float talker_h(Ps2Float v) { return v.to_host(); }
Ps2Float talker_f(float v) { return Ps2Float::from_host(v); }

// Into [-pi, pi): pi taken twice at pi or above (or for NaN), added twice
// below -pi.
float talker_wrap(float a) {
    // The comparison is negated so that NaN takes this branch too. At most one turn is taken off,
    // so the input has to lie within one turn of the range: 3.0 + pi comes out as -0.14, but 10.0
    // would still be 3.72.
    if (!(a < kTalkerPi)) {
        a -= kTalkerPi;
        a -= kTalkerPi;
    } else if (a < -kTalkerPi) {
        a += kTalkerPi;
        a += kTalkerPi;
    }
    return a;
}

const formats::LevelShape* talker_cuboid(const GameState& g, int32_t index) {
    if (index < 0 || !g.shared_level_record) return nullptr;
    return formats::level_shape(g.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
}

bool talker_hero_in(const ServicesContext& ctx, int32_t index) {
    if (talker_cuboid(ctx.game, index) == nullptr) return false;
    return point_in_hero_joint_box(ctx, ctx.hero.position, index);
}

// Called on leaving the box and at the meeting rather than on each tick outside, because a call
// appends two hide entries to the log.
void talker_hide(ServicesContext& ctx, uint64_t row) {
    pvar_write_u32(ctx.table, row, talker_pv::kHiddenA, 0xFFFFFFFFu);
    pvar_write_u32(ctx.table, row, talker_pv::kHiddenB, 0xFFFFFFFFu);
    vazera_talker_hide_meters(ctx.game.event_log, ctx.table, row);
}

// The meeting: the character at the meeting point facing along its first
// row, the hero 1.5 ahead of it facing back, the two mobys unlocked.
void talker_meet(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_write_u16(t, row, talker_pv::kCountdown, 0);
    // Mode 2 makes talker_box return at its first check, so the meeting is not run again while the
    // mode stands.
    pvar_write_u32(t, row, talker_pv::kBoxMode, 2);
    level_request_3(ctx, wrapping_cast<uint32_t>(formats::ps2_scale_frames(ctx.game.frame_time_factor, 16)));
    talker_hide(ctx, row);
    const int32_t meeting = talker_i32(t, row, talker_pv::kMeeting);
    // Without a meeting shape neither the character nor the hero is moved, but the two mobys below
    // are still unlocked.
    if (const formats::LevelShape* matrix = talker_cuboid(ctx.game, meeting)) {
        const MatrixRecord point = matrix_record_get(ctx, meeting);
        // Its heading: the first row's, 0 when the row lies along z.
        const float x = formats::shape_float(*matrix, 0), y = formats::shape_float(*matrix, 4);
        const float a = x != 0.0f || y != 0.0f ? host::atan2_f32(y, x) : 0.0f;
        MobyRecord& me = t[row];
        me.position = {point.position[0], point.position[1], point.position[2], me.position.w};
        me.rotation.z = talker_f(a);
        const float px = talker_h(point.position[0]), py = talker_h(point.position[1]);
        // With the point at (10, 20) and a heading of 0 the hero lands at (11.5, 20) and gets the
        // yaw wrap(pi) = -pi, looking back at the character. Both take the height of the point.
        hero_snapshot_place(ctx,
                            {talker_f(px + 1.5f * host::cos_f32(a)), talker_f(py + 1.5f * host::sin_f32(a)),
                             point.position[2]},
                            Ps2Vec{Ps2Float{}, Ps2Float{}, talker_f(talker_wrap(a + kTalkerPi)), Ps2Float{}}, 0, true);
    }
    for (uint64_t offset : {talker_pv::kUnlockA, talker_pv::kUnlockB}) {
        const int32_t other = talker_i32(t, row, offset);
        if (other >= 0 && static_cast<uint64_t>(other) < t.size()) t[static_cast<uint64_t>(other)].scene_state = 1;
    }
    at(t[row].pvars, 8) = 1;
    pvar_write_u16(t, row, 54, 2);
}

void talker_box(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int32_t mode = talker_i32(t, row, talker_pv::kBoxMode);
    if (mode == 2) return;
    const bool inside = talker_hero_in(ctx, talker_i32(t, row, talker_pv::kBox));
    // Stepping in shows the meters and goes straight on to the shown box's
    // step: empty meters meet on the first tick in the box.
    if (mode == 0) {
        if (!inside) return;
        pvar_write_u32(t, row, talker_pv::kBoxMode, 1);
        vazera_talker_show_meters(ctx.game.event_log, t, row);
    } else if (mode != 1) {
        return;
    }
    // The mode goes back to 0 together with the hiding, so leaving logs the hide entries once, and
    // the next step in shows the meters again.
    if (!inside) {
        pvar_write_u32(t, row, talker_pv::kBoxMode, 0);
        talker_hide(ctx, row);
        return;
    }
    // One meter that is not zero is enough to hold the meeting back. The meters are logged again
    // on such a tick so that the logged values follow the block.
    if (talker_i32(t, row, talker_pv::kMeterA) != 0 || talker_i32(t, row, talker_pv::kMeterB) != 0) {
        vazera_talker_show_meters(ctx.game.event_log, t, row);
        return;
    }
    // Read as signed, so 1, 0 and negative counts let the meeting go ahead. A count of 3 waits two
    // ticks (3 to 2, 2 to 1) and meets on the third. It runs down only with the hero inside and
    // both meters empty; leaving the box keeps the remaining count.
    const int16_t c = wrapping_cast<int16_t>(pvar_read_u16(t, row, talker_pv::kCountdown));
    if (c >= 2) {
        pvar_write_u16(t, row, talker_pv::kCountdown, wrapping_cast<uint16_t>(static_cast<int16_t>(c - 1)));
        vazera_talker_show_meters(ctx.game.event_log, t, row);
        return;
    }
    talker_meet(ctx, row);
}

// The conversation is over: the help text, the voice line, the item and its
// reward, the group, the level's active entries, and the character goes.
void talker_reward(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    help_request(g, kTalkerHelpText, kTalkerHelpSlot);
    const uint32_t voice = at(ctx.hero.item_other_line, kTalkerItem) == 0 ? kTalkerItem : kTalkerOtherLine;
    if (voice < g.item_texts.size() && at(g.item_texts, voice) != -1) {
        g.timed_text.serial = strict_add(g.timed_text.serial, 1u);
        g.timed_text.text_id = wrapping_cast<uint32_t>(at(g.item_texts, voice));
        g.timed_text.frames = wrapping_cast<uint32_t>(formats::ps2_scale_frames(g.frame_time_factor, 300));
    }
    if (kTalkerItem < g.owned_items.size()) at(g.owned_items, kTalkerItem) = 1;
    // The flag lives on in the progress: the reward is handed out once a game.
    g.change_log.push_back({ProgressKind::Acquired, 1, 0, kTalkerItem, 0});
    g.item_events.push_back({kTalkerReward, kTalkerItem});
    const uint8_t group = ctx.table[row].respawn_group;
    if (group != kTalkerNoGroup) level_request_2(ctx, group);
    // The restart point becomes the hero's place and yaw (non-finite values
    // at the limit of their sign), committing the level's removed mobys.
    const Ps2Vec& at_hero = ctx.hero.position;
    RestartPoint restart;
    restart.position = {talker_f(finite_or_limit(talker_h(at_hero.x))), talker_f(finite_or_limit(talker_h(at_hero.y))),
                        talker_f(finite_or_limit(talker_h(at_hero.z)))};
    restart.rotation = {Ps2Float{}, Ps2Float{}, talker_f(finite_or_limit(talker_h(ctx.hero.rotation.z)))};
    checkpoint_commit(ctx, restart);
    level_request_5(ctx);
    // The row is given up last, because the respawn group above is read from it. talker_idle then
    // returns false, so that the update stops using the row.
    despawn_moby(ctx, row);
}

// State 1; false once the character is gone.
bool talker_idle(ServicesContext& ctx, uint64_t row) {
    moby_joint_on_screen(ctx, row, 0, talker_pv::kReachBox, 2.5f);
    if (moby_interact_step(ctx, row, 0).started) {
        const MobyRecord& m = ctx.table[row];
        const float h = talker_h(m.rotation.z);
        InteractionSpot& spot = ctx.game.interaction_spot;
        spot.flag = 1;
        spot.position = {talker_f(talker_h(m.position.x) + 2.5f * host::cos_f32(h)),
                         talker_f(talker_h(m.position.y) + 2.5f * host::sin_f32(h)), m.position.z};
        spot.heading = talker_f(talker_wrap(h + kTalkerPi));
        ctx.table[row].state = vazera_talker_st::kTalking;
    }
    // Byte 4 is tested in idle, so after a talk the reward waits until the talking state has
    // released the conversation and set the state back.
    if (at(ctx.table[row].pvars, 4) == 2) {
        talker_reward(ctx, row);
        return false;
    }
    creature_timed_anim(ctx, row, idle_rule_two_variations_u16(ctx));
    return true;
}

}  // namespace

MeterRecord event_ring_push11(EventLog& log, int32_t key_word, uint32_t type_and_sub_kind, int32_t text_id,
                              int32_t value, int32_t maximum) {
    const MeterRecord record = talker_meter_record(key_word, type_and_sub_kind, text_id, maximum);
    // The value goes into this entry and not into the record, which is why a meter can later be
    // hidden with an identical record without knowing its last value.
    talker_log(log, 5, key_word, {std::bit_cast<uint32_t>(value), 0, 0, 0, 0});
    talker_log(log, 0, 0, record);
    return record;
}

int32_t vazera_talker_meter_key(const MobyArray& table, uint64_t row) {
    const int16_t id = table[row].spawn_id;
    if (id >= 0) return id;
    // Spawn ids returned above are at most 32767, so bit 15 keeps the row keys apart from them:
    // row 12 becomes 32780.
    return narrow<int32_t>(row | 0x8000u);
}

void vazera_talker_show_meters(EventLog& log, const MobyArray& table, uint64_t row) {
    for (const TalkerMeter& m : kTalkerMeters)
        event_ring_push11(log, talker_key_word(table, row, m.offset), m.type_and_sub_kind, m.text,
                          std::bit_cast<int32_t>(pvar_read_u32(table, row, m.offset)), m.maximum);
}

void vazera_talker_hide_meters(EventLog& log, const MobyArray& table, uint64_t row) {
    // Built from the same table and key function as the show entries, so the records match field
    // by field as long as the row and its spawn id stay the same.
    for (const TalkerMeter& m : kTalkerMeters)
        talker_log(log, 2, 0,
                   talker_meter_record(talker_key_word(table, row, m.offset), m.type_and_sub_kind, m.text, m.maximum));
}

void vazera_talker_update(ServicesContext& ctx, uint64_t row) {
    pvar_extend(ctx.table, row, talker_pv::kBlock);
    GameState& g = ctx.game;
    conversation_end(ctx, row);
    scene_big_head_manip(ctx, kTalkerBigHeadClasses, 0, talker_f(2.75f));
    talker_box(ctx, row);

    switch (ctx.table[row].state) {
        case vazera_talker_st::kStart: {
            if (kTalkerItem < g.owned_items.size() && at(g.owned_items, kTalkerItem) != 0) {
                despawn_moby(ctx, row);
                return;
            }
            MobyRecord& m = ctx.table[row];
            pvar_write_u32(ctx.table, row, talker_pv::kBoxMode, 0);
            m.state = vazera_talker_st::kIdle;
            m.activation_distance = 255;
            (void)interact_script_fetch(ctx, row, 0);
            const float z = talker_h(m.position.z);
            m.ground_band = {talker_f(z - 0.2f), talker_f(z + 0.2f)};
            break;
        }
        case vazera_talker_st::kIdle:
            if (!talker_idle(ctx, row)) return;
            break;
        case vazera_talker_st::kTalking:
            moby_settle_ground(ctx, row, 2.5f, 10.0f);
            // Flow mode 2 and the hold on the conversation both have to be over before idle takes
            // over again.
            if (g.flow_mode != 2 && !conversation_held_by(g, row)) ctx.table[row].state = vazera_talker_st::kIdle;
            break;
        default: break;
    }
    const auto [rate, damping] = look_at_hero_step(ctx, row, kTalkerLook);
    look_joints_update(ctx, row, kTalkerLook, rate, damping);
}

}  // namespace qz::game
