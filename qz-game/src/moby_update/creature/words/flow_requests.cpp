/*
 * Records what class code wants from the level flow, the scenes and the hero as data for later
 * readers. The level requests append to flow_requests, and some also set flow_mode, close an open
 * help message or write a hero override. The scene requests and push functions each append one
 * SceneRequest, whose kind decides which fields carry the values. hero_snapshot_place edits the
 * frame's hero snapshot directly and can queue a scene request as well. scene_commands_drain
 * empties the scene lists and hands their contents over in one ordered list.
 */
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"

#include <cstring>
#include <utility>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"

namespace qz::game {

namespace {

constexpr uint8_t kNoGroup = 255;
constexpr uint32_t kHelpVoiceBase = 30000;

void flow_write_override(ServicesContext& ctx, uint8_t kind, uint8_t value, uint32_t argument) {
    HeroOverride o;
    o.kind = kind;
    o.byte_arg = value;
    o.word_arg = argument;
    hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
}

// Touches only the list: flow_mode, the help message and the hero override are left to the
// callers, which differ in what they change.
void flow_push(ServicesContext& ctx, uint32_t kind, int32_t value, uint64_t extra = 0) {
    ctx.game.flow_requests.push_back({kind, value, extra});
}

}  // namespace

void flow_close_help(HelpState& help) {
    if (help.open == 0) return;
    // The table's words are signed: 0xffff is -1, an empty line.
    const std::vector<uint16_t>& table = *help.help_table;
    // An index past the table gives -1 like an empty line, so no voice is stopped for it.
    const int32_t voice =
        help.entry_index < table.size() ? int32_t{wrapping_cast<int16_t>(table[help.entry_index])} : -1;
    // talk_value holds a help voice as the table word plus 30000: a word of 16 matches 30016. The
    // test reads help.kind, so it must run before the fields are cleared below.
    if (help.kind == 1 && voice != -1 && help.talk_value == wrapping_cast<uint32_t>(voice + int32_t{kHelpVoiceBase}) &&
        help.talk_state != 6 && help.talk_state != 7)
        help.talk_state = 5;
    help.open = 0;
    help.kind = 0;
    help.after_kind = 0;
    help.reset_word = -1;
}

void level_request_0(ServicesContext& ctx, uint64_t code, uint8_t value) {
    // With no health the request is dropped: only the override is written, and the help message,
    // flow word and flow mode stay as they were.
    if (ctx.hero.health == 0) {
        flow_write_override(ctx, flow_override::kNoHealth, 0, 0);
        return;
    }
    ctx.game.flow_word = 0;
    flow_close_help(ctx.game.help_state);
    flow_push(ctx, 0, value, code);
    ctx.game.flow_mode = 2;
    flow_write_override(ctx, flow_override::kState, 1, 100);
}

void level_request_1(ServicesContext& ctx, uint32_t argument) {
    flow_close_help(ctx.game.help_state);
    // The argument is stored signed, so 0xffffffff arrives as -1.
    flow_push(ctx, 1, wrapping_cast<int32_t>(argument));
    ctx.game.flow_mode = 1;
}

void level_request_2(ServicesContext& ctx, uint8_t group) {
    // 255 stands for no group. An accepted group is only queued; flow_mode and an open help
    // message are not touched.
    if (group == kNoGroup) return;
    flow_push(ctx, 2, group);
}

void level_request_3(ServicesContext& ctx, uint32_t argument) { flow_push(ctx, 3, wrapping_cast<int32_t>(argument)); }

void level_request_5(ServicesContext& ctx) { flow_push(ctx, 5, 0); }

void level_request_7(ServicesContext& ctx) {
    ctx.game.flow_mode = 7;
    flow_push(ctx, 7, 0);
}

void level_request_8(ServicesContext& ctx, int32_t argument) {
    // Tested before the help message is closed, so a refused request leaves the message and
    // flow_mode alone.
    if (argument < 0) return;
    flow_close_help(ctx.game.help_state);
    ctx.game.flow_mode = 1;
    flow_push(ctx, 8, argument);
}

void level_request_9(ServicesContext& ctx, int32_t argument) {
    ctx.game.flow_mode = 3;
    flow_push(ctx, 9, argument);
}

void level_request_10(ServicesContext& ctx, int32_t argument) {
    // A negative argument returns before the health test, so it writes no override even at zero
    // health. An accepted request leaves flow_mode unchanged, unlike level_request_8.
    if (argument < 0) return;
    if (ctx.hero.health == 0) {
        flow_write_override(ctx, flow_override::kNoHealth, 0, 0);
        return;
    }
    flow_close_help(ctx.game.help_state);
    flow_push(ctx, 10, argument);
}

bool level_request_pending(const ServicesContext& ctx, uint32_t group) {
    if (group > 255) return false;
    return group_state_lookup(ctx, ctx.game.current_level, group) == 255;
}

void scene_request_0(ServicesContext& ctx, const std::array<Ps2Float, 3>& point,
                     const std::array<Ps2Float, 3>& second, uint8_t sub_kind, uint32_t word, uint8_t value) {
    SceneRequest r;
    r.code = scene_kind::kPoints;
    r.body = ScenePoints{sub_kind, value, point, second, word};
    ctx.game.scene_requests.push_back(r);
    // Sub-kind 3 queues its points but leaves view_position where it was. The queued points keep
    // their raw bits; only the copy in view_position is flushed.
    if (sub_kind == 3) return;
    using formats::ps2_flush_zero;
    ctx.view_position = {ps2_flush_zero(point[0]), ps2_flush_zero(point[1]), ps2_flush_zero(point[2]),
                         formats::ps2::kOne};
}

void scene_request_1(ServicesContext& ctx, const std::array<uint8_t, 16>& first, const std::array<uint8_t, 16>& second) {
    SceneRequest r;
    r.code = scene_kind::kRecords;
    r.body = SceneRecordPair{{first, second}};
    ctx.game.scene_requests.push_back(r);
}

void scene_request_2(ServicesContext& ctx, Ps2Float a, Ps2Float b) {
    SceneRequest r;
    r.code = scene_kind::kValues;
    // The raw float bits are stored, not a converted integer: 1.0 goes in as 0x3f800000.
    r.argument = a.bits;
    r.extra = b.bits;
    ctx.game.scene_requests.push_back(r);
}

void scene_request_3(ServicesContext& ctx, const std::array<Ps2Float, 3>& a, const std::array<Ps2Float, 3>& b) {
    SceneRequest r;
    r.code = scene_kind::kVectorPair;
    ScenePayload body;
    // Six words fill the first 24 bytes of the body, y ahead of x: a vector (1, 2, 3) is written
    // as 2, 1, 3. A reader of the body must use the same order.
    const uint32_t words[6] = {a[1].bits, a[0].bits, a[2].bits, b[1].bits, b[0].bits, b[2].bits};
    std::memcpy(body.bytes.data(), words, sizeof(words));
    r.body = body;
    ctx.game.scene_requests.push_back(r);
}

void scene_request_4(ServicesContext& ctx, uint8_t sub_kind, int32_t value) {
    SceneRequest r;
    // The shift binds tighter than the or: sub-kind 2 gives 0x0204, with the kind in the low byte.
    r.code = static_cast<uint16_t>(scene_kind::kSubValue | uint16_t{sub_kind} << 8);
    r.argument = wrapping_cast<uint32_t>(value);
    ctx.game.scene_requests.push_back(r);
}

void scene_request_5(ServicesContext& ctx, uint8_t value) {
    SceneRequest r;
    r.code = scene_kind::kLevel;
    r.word = value;
    r.argument = ctx.game.current_level;
    ctx.game.scene_requests.push_back(r);
}

void scene_request_10(ServicesContext& ctx, Ps2Float a, Ps2Float b, uint8_t flag) {
    SceneRequest r;
    r.code = static_cast<uint16_t>(10u | uint32_t{flag} << 8);
    r.argument = a.bits;
    r.extra = b.bits;
    ctx.game.scene_requests.push_back(r);
}

void scene_request_11(ServicesContext& ctx, Ps2Float a, Ps2Float b) {
    SceneRequest r;
    r.code = 11;
    r.argument = a.bits;
    r.extra = b.bits;
    ctx.game.scene_requests.push_back(r);
}

void scene_request_15(ServicesContext& ctx, uint64_t flag, uint64_t row) {
    SceneRequest r;
    r.code = 15;
    // The body's bytes follow the command's first four.
    ScenePayload body;
    for (size_t i = 0; i < 8; ++i) {
        // Both words are stored low byte first. Body index 4 is command byte 8 and index 12 is
        // command byte 16, because four bytes precede the body.
        at(body.bytes, 4 + i) = static_cast<uint8_t>(flag >> (8 * i));
        at(body.bytes, 12 + i) = static_cast<uint8_t>(row >> (8 * i));
    }
    r.body = body;
    ctx.game.scene_requests.push_back(r);
}

void scene_request_21(ServicesContext& ctx, uint32_t a) {
    SceneRequest r;
    r.code = 21;
    r.argument = a;
    ctx.game.scene_requests.push_back(r);
}

void push_flag_event(ServicesContext& ctx, int64_t word) {
    // The word goes into an unsigned field, where a negative one would become a huge number.
    if (word < 0) return;
    SceneRequest r;
    r.code = scene_kind::kFlagEvent;
    r.extra = static_cast<uint64_t>(word);
    ctx.game.scene_requests.push_back(r);
}

void push_camera_trigger(ServicesContext& ctx, uint64_t n) {
    SceneRequest r;
    r.code = scene_kind::kCameraTrigger;
    r.extra = n;
    ctx.game.scene_requests.push_back(r);
}

void hero_snapshot_set_slot0(ServicesContext& ctx, uint32_t argument, uint8_t value) {
    // The helper takes the value before the argument, the reverse of this function's order.
    flow_write_override(ctx, flow_override::kState, value, argument);
}

void hero_snapshot_place(ServicesContext& ctx, const std::array<Ps2Float, 3>& point, const Ps2Vec& heading,
                         uint32_t argument, bool scene) {
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    s.copied_vectors = {};  // the motion block
    s.pose_mark = 1;        // placed this frame
    s.posed = 1;
    s.pose_position = point;
    // Only z of the heading is used, for both pose headings, which is why
    // hero_snapshot_place_at_joint can pass zeros for the rest.
    s.pose_heading = {heading.z, heading.z};
    HeroOverride o;
    o.kind = flow_override::kPlacement;
    o.word_arg = argument;
    hero_snapshot_add_override(s, o);
    ctx.game.hero_pose = {ctx.frame, 1};
    if (scene) {
        SceneRequest r;
        r.code = scene_kind::kPlacement;
        ctx.game.scene_requests.push_back(r);
        if (ctx.sound != nullptr) {
            // The three coordinates fill 12 of the 16 bytes; the last four stay zero.
            std::array<uint8_t, 16> value{};
            const uint32_t words[3] = {point[0].bits, point[1].bits, point[2].bits};
            std::memcpy(value.data(), words, sizeof(words));
            ctx.sound->store_value(value);
        }
    }
    if (ctx.sound != nullptr) ctx.sound->apply_sound_point(point);
}

void hero_snapshot_place_at_joint(ServicesContext& ctx, int32_t matrix, uint32_t argument, bool scene) {
    if (matrix < 0) return;
    const MatrixRecord m = matrix_record_get(ctx, matrix);
    if (!m.found) return;
    hero_snapshot_place(ctx, m.position, Ps2Vec{Ps2Float{}, Ps2Float{}, m.heading, Ps2Float{}}, argument, scene);
}

std::vector<SceneRequest> scene_commands_drain(GameState& game) {
    std::vector<SceneRequest> taken = std::exchange(game.scene_requests, {});
    const std::vector<SceneCommand> commands = std::exchange(game.scene_queue, {});
    for (const SceneCommand& c : commands) {
        // The queue is already emptied, so a kind-2 command and those behind it are dropped
        // without reaching the history. One pending request and commands of kinds 1, 0, 2, 0
        // return 1 + 4 = 5 entries.
        if (c.kind == 2) break;
        SceneRequest first, second;
        // Odd kinds send the level first, then the command with the point's second coordinate in
        // the low half of one 64-bit word and the third in the high half. Even kinds send the
        // command first, then both points.
        if ((c.kind & 1) != 0) {
            first.code = scene_kind::kLevel;
            first.argument = game.current_level;
            second.code = scene_kind::kCommand;
            second.word = 1;
            second.extra = uint64_t{c.point[1].bits} | uint64_t{c.point[2].bits} << 32;
        } else {
            first.code = scene_kind::kCommand;
            first.argument = c.value;
            second.code = scene_kind::kPoints;
            second.body = ScenePoints{0, 0, c.point, c.second, 0};
        }
        taken.push_back(first);
        taken.push_back(second);
        game.scene_history.push_back(c);
        while (game.scene_history.size() > kSceneHistoryLimit) game.scene_history.pop_front();
    }
    return taken;
}

}  // namespace qz::game
