// Level-flow, scene and hero-snapshot requests of class code. Class updates
// never change the level flow, the scenes or the hero directly: they append
// requests to the game state's lists, which the tick and the engine side read
// later, and write overrides into the frame's hero snapshot.
//
// Level-flow requests (FlowRequest): kind 0 value = the caller's byte, extra
// = its code; kinds 1, 3, 8, 9 and 10 value = the argument; kind 2 value = the
// group; kind 5 nothing. Scene requests: see scene_kind.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

struct ServicesContext;

// Scene request kinds: scene_kind in game_state/scene_flow.hpp, and the two
// that only class code's requests below carry.
namespace scene_kind {
inline constexpr uint16_t kVectorPair = 3;  // body ScenePayload: two vectors, each y, x, z
inline constexpr uint16_t kSubValue = 4;    // the sub-kind in the code's high byte, argument: the value
inline constexpr uint16_t kCameraTrigger = 23;  // extra: the level camera's index
}  // namespace scene_kind

// Override types of the snapshot written here.
namespace flow_override {
inline constexpr uint8_t kState = 0;      // byte value and argument
inline constexpr uint8_t kPlacement = 1;  // argument
inline constexpr uint8_t kNoHealth = 3;
}  // namespace flow_override

// Closes an open help message (nothing when none is open): its kind words
// cleared and its entry -1; a help voice of the message still speaking
// (state neither 6 nor 7) is told to stop (state 5).
void flow_close_help(HelpState& help);

void level_request_0(ServicesContext& ctx, uint64_t code, uint8_t value);
void level_request_1(ServicesContext& ctx, uint32_t argument);
void level_request_2(ServicesContext& ctx, uint8_t group);
void level_request_3(ServicesContext& ctx, uint32_t argument);
void level_request_5(ServicesContext& ctx);
void level_request_10(ServicesContext& ctx, int32_t argument);
// The ending's media requests: kind 7 the slideshow (pending-flow mode 7);
// kind 8 movie a + 40 (mode 1, an open help message closed first; nothing
// for a negative a); kind 9 menu mode a (mode 3).
void level_request_7(ServicesContext& ctx);
void level_request_8(ServicesContext& ctx, int32_t argument);
void level_request_9(ServicesContext& ctx, int32_t argument);
// Whether group g counts as done: a kind-2 request for it queued, or its
// state 255 in the level's group table on the current level; false above 255.
bool level_request_pending(const ServicesContext& ctx, uint32_t group);

// A kind-0 scene request; unless the sub-kind is 3 the context's hero point
// (view_position) also becomes the first point (flushed, fourth word 1.0).
void scene_request_0(ServicesContext& ctx, const std::array<Ps2Float, 3>& point,
                     const std::array<Ps2Float, 3>& second, uint8_t sub_kind, uint32_t word, uint8_t value);
void scene_request_1(ServicesContext& ctx, const std::array<uint8_t, 16>& first, const std::array<uint8_t, 16>& second);
// A kind-2 request with two values for the camera.
void scene_request_2(ServicesContext& ctx, Ps2Float a, Ps2Float b);
// A kind-3 request with two vectors, each written y, x, z.
void scene_request_3(ServicesContext& ctx, const std::array<Ps2Float, 3>& a, const std::array<Ps2Float, 3>& b);
// A kind-4 request: the sub-kind as its option, the value as its argument.
void scene_request_4(ServicesContext& ctx, uint8_t sub_kind, int32_t value);
void scene_request_5(ServicesContext& ctx, uint8_t value);
// A kind-10 request of the follow camera: the flag as its option, a and b its
// two values (the distance and its rate).
void scene_request_10(ServicesContext& ctx, Ps2Float a, Ps2Float b, uint8_t flag);
// A kind-11 request of the follow camera: a and b its two values (the eye
// height and its rate).
void scene_request_11(ServicesContext& ctx, Ps2Float a, Ps2Float b);
// A kind-15 request of the follow camera: with flag 1 its attention goes to
// the moby row, with 0 it is released (the row word is then left 0). The
// flag is the 64-bit word at 8 of the command, the row the one at 16.
void scene_request_15(ServicesContext& ctx, uint64_t flag, uint64_t row = 0);
// A kind-21 request of the follow camera: the 32-bit word a.
void scene_request_21(ServicesContext& ctx, uint32_t a);
// A kind-24 request with the flag word; nothing for a negative word.
void push_flag_event(ServicesContext& ctx, int64_t word);
// A kind-23 request: the follow camera raises the trigger of level camera n
// when that camera exists and is active.
void push_camera_trigger(ServicesContext& ctx, uint64_t n);

// Override type 0 with the byte value and the argument.
void hero_snapshot_set_slot0(ServicesContext& ctx, uint32_t argument, uint8_t value);
// Places the hero: the snapshot's position and headings, an override of
// type 1, the placement frame; with `scene`, a kind-6 scene request and the
// point for the sound side's scene; the sound side's placement in any case.
void hero_snapshot_place(ServicesContext& ctx, const std::array<Ps2Float, 3>& point, const Ps2Vec& heading,
                         uint32_t argument, bool scene);
// The same at a matrix of the level's matrix table; nothing for a negative or
// missing matrix.
void hero_snapshot_place_at_joint(ServicesContext& ctx, int32_t matrix, uint32_t argument, bool scene);

// Takes the pending scene requests and turns the pending scene commands (up
// to one of kind 2) into two requests each, appended to the taken list;
// each command turned goes into the history of the last 64. The command
// queue is left empty.
std::vector<SceneRequest> scene_commands_drain(GameState& game);

}  // namespace qz::game
