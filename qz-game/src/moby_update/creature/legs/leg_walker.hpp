// The leg walker: animation-driven locomotion of two-legged creatures. The
// creature plays gait animations; the feet the gait's contact windows mark as
// planted are held where they touched the ground and carry the body along;
// the body's height and pitch follow the ground, the legs twist through joint
// manipulators, and the walker switches gaits to start, stop, run, climb and
// descend steps.
//
// The whole state is a 592-byte record inside the creature's private
// variables (class code puts it at offset 352); every offset below counts from
// the record's start. The gait parameters come from the game state's gait
// table, keyed by (class id, sequence).
//
// The walker computes in host single precision through the host maths, in a
// fixed order; the few console operations are named where they are used.
#pragma once

#include <array>
#include <cstdint>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/game_state/game_state.hpp"

namespace qz::game {

struct ServicesContext;
struct MobyArray;

inline constexpr uint64_t kLegWalkerOffset = 352;  // where class code keeps the record
inline constexpr uint64_t kLegWalkerSize = 592;
inline constexpr const char* kLegWalkerNoPrimitive = "leg walker: no collision primitive 0";

// Byte offsets inside the record.
namespace walker {
inline constexpr uint64_t kReferences = 0;  // 6 x (x, y, z, w)
inline constexpr uint64_t kGaitSequences = 112;  // + 4 i, i = 0..12
inline constexpr uint64_t kStandSequence = 176;
inline constexpr uint64_t kBodyJoint0 = 180;
inline constexpr uint64_t kBodyJoint1 = 181;
inline constexpr uint64_t kContacts = 182;
inline constexpr uint64_t kMode = 183;
inline constexpr uint64_t kTargetPitch = 184;
inline constexpr uint64_t kPitchRate = 188;
inline constexpr uint64_t kSpeed = 192;
inline constexpr uint64_t kSpeedStep = 196;
inline constexpr uint64_t kTurnRate = 200;
inline constexpr uint64_t kTurnGain = 204;
inline constexpr uint64_t kTurnDamping = 208;
inline constexpr uint64_t kTurnLimit = 212;
inline constexpr uint64_t kFallVelocity = 216;
inline constexpr uint64_t kGravity = 220;
inline constexpr uint64_t kStepHeight = 224;
inline constexpr uint64_t kAheadHeight = 228;
inline constexpr uint64_t kBodyLift = 232;
inline constexpr uint64_t kMoveRequests = 236;
inline constexpr uint64_t kFlags = 238;
inline constexpr uint64_t kLeg0 = 240;
inline constexpr uint64_t kLeg1 = 416;

// Inside a leg record.
inline constexpr uint64_t kJointA = 0;
inline constexpr uint64_t kJointB = 1;
inline constexpr uint64_t kLowerJoint = 2;
inline constexpr uint64_t kUpperJoint = 3;
inline constexpr uint64_t kLegHeading = 8;
inline constexpr uint64_t kLower = 12;
inline constexpr uint64_t kLowerRate = 16;
inline constexpr uint64_t kUpper = 20;
inline constexpr uint64_t kUpperRate = 24;
inline constexpr uint64_t kTwistMin = 28;
inline constexpr uint64_t kTwistMax = 32;
inline constexpr uint64_t kLowerManip = 48;
inline constexpr uint64_t kUpperManip = 112;

// Walker flags (the u16 at kFlags).
inline constexpr uint16_t kFlagNoLandingProbe = 1;
inline constexpr uint16_t kFlagAirborne = 2;
inline constexpr uint16_t kFlagSteppedDown = 8;
}  // namespace walker

inline constexpr uint64_t leg_offset(uint32_t leg) { return leg == 0 ? walker::kLeg0 : walker::kLeg1; }

// The modes (the byte at kMode); the gait slot each plays is kModeGaitSlot.
namespace walker_mode {
inline constexpr uint8_t kStanding = 0;
inline constexpr uint8_t kWalking = 1;
inline constexpr uint8_t kStepUp1 = 2;  // phased on leg 1
inline constexpr uint8_t kStepUp0 = 3;  // phased on leg 0
inline constexpr uint8_t kClimbing = 4;
inline constexpr uint8_t kStepDown1 = 7;
inline constexpr uint8_t kStepDown0 = 8;
inline constexpr uint8_t kDescending = 9;
inline constexpr uint8_t kRunning = 13;
inline constexpr uint8_t kLanding1 = 19;
inline constexpr uint8_t kLanding0 = 20;
}  // namespace walker_mode

inline constexpr uint32_t kGaitSlots = 13;

// Mode 0..21 to gait slot (-1 none), and gait slot 0..12 to the mode that
// leg_walker_init enters. The two tables do not mirror each other for slots
// 7 and 8: the first pairs mode 12 with slot 8 and mode 13 with slot 7, the
// second sends slot 7 to mode 12 and slot 8 to mode 13. Both are kept so.
inline constexpr std::array<int8_t, 22> kModeGaitSlot = {-1, 0, 1, 2, 3, 1, 2, 4, 5,  6,  4,
                                                         5,  8, 7, 9, 11, -1, 10, 12, 10, 12, 0};
inline constexpr std::array<uint8_t, kGaitSlots> kGaitSlotMode = {1, 2, 3, 4, 7, 8, 9, 12, 13, 14, 19, 15, 20};

// The fields of a gait table record, in the record's order. The record's
// bytes are these fields as 20 little-endian words.
struct GaitFields {
    uint8_t sequence = 0;
    float stride = 0.0f;
    float natural_speed = 0.0f;  // used only when the sequence has no span
    std::array<uint32_t, 2> unused{};
    int32_t entry_frame = 0;
    std::array<float, 2> body_starts{};
    std::array<float, 2> durations01{};
    std::array<float, 4> foot_b{};  // leg 0 start, leg 1 start, leg 0 end, leg 1 end
    std::array<float, 2> durations23{};
    std::array<float, 4> foot_a{};
    friend bool operator==(const GaitFields&, const GaitFields&) = default;
};
inline constexpr uint64_t kGaitRecordSize = 80;
GaitRecord gait_record_make(const GaitFields& fields);
// A record shorter than 80 bytes stops the program with the bounds message.
GaitFields gait_record_fields(const GaitRecord& record);

// One gait slot's values: [0], [1] body window starts; [2] leg 0 b start,
// [3] leg 1 b start, [4] leg 0 b end, [5] leg 1 b end; [6..9] the same for
// the a joints; [10..13] durations of leg 0 b, leg 1 b, leg 0 a, leg 1 a;
// [14] stride; [15] natural speed; [16] first key time; [17] span; [18]
// entry frame; [19] sequence. Frames are animation frames.
using GaitView = std::array<float, 20>;

// The collision queries the walker makes; the default runs the moby
// services' segment query and the capsule query over the context's world.
class LegWalkerCollision {
public:
    virtual ~LegWalkerCollision() = default;
    // The segment query with flags 2.
    virtual CollisionResult segment(ServicesContext& ctx, const Ps2Vec& from, const Ps2Vec& to, uint64_t slot) = 0;
    // The capsule query with extents a (height) and b (radius), query flags
    // 4 and the moby switch 1, for the querying moby.
    virtual CollisionResult capsule(ServicesContext& ctx, const Ps2Vec& base, float extent_a, float extent_b,
                                    uint64_t slot) = 0;
};
LegWalkerCollision& leg_walker_collision_services();

// Whether frame f lies in the window [start, end] (end before start: the
// window wraps past the cycle's end).
bool walker_window_holds(float start, float end, float f);
// The contact bits a view gives at frame f (the rule of leg_walker_contacts).
uint8_t gait_view_contacts(const GaitView& g, float f);

GaitView leg_walker_gait(const ServicesContext& ctx, uint64_t slot, uint64_t w, uint32_t gait_slot);
uint8_t leg_walker_contacts(const ServicesContext& ctx, uint64_t slot, uint64_t w, float frame);
// The views of slots 0..12, and leg_walker_contacts over them.
using GaitViews = std::array<GaitView, kGaitSlots>;
GaitViews leg_walker_gaits(const ServicesContext& ctx, uint64_t slot, uint64_t w);
uint8_t gait_views_contacts(const ServicesContext& ctx, uint64_t slot, uint64_t w, const GaitViews& views,
                            float frame);
// The key nearest the frame; all ones for none.
uint32_t anim_key_nearest(const ServicesContext& ctx, uint64_t slot, uint8_t sequence, float frame);
void leg_walker_start_gait(ServicesContext& ctx, uint64_t slot, uint64_t w, uint32_t gait_slot, uint32_t leg,
                           float phase, float blend, float speed, uint8_t mode);
void leg_walker_set_mode(uint64_t slot, uint64_t w, MobyArray& table, uint8_t mode);
void leg_walker_capture_rig(ServicesContext& ctx, uint64_t slot, uint64_t w);
void leg_walker_init(ServicesContext& ctx, uint64_t slot, uint64_t w);
void leg_walker_reset(ServicesContext& ctx, uint64_t slot, uint64_t w);
void creature_release_joints(ServicesContext& ctx, uint64_t slot, uint64_t w);
uint16_t pvar_read_u16_e(const MobyArray& table, uint64_t slot, uint64_t offset);

// The rotation of a manipulator record at `offset` of the moby's private
// variables: theta about axis 0..2, then the record applied to its joint.
void moby_set_joint_axis_rotation(ServicesContext& ctx, uint64_t slot, uint64_t offset, float theta, uint32_t axis);
// The record's rotation quaternion replaced, then applied to its joint.
void joint_manip_store(ServicesContext& ctx, uint64_t slot, uint64_t offset, const std::array<float, 4>& q);

// The current frame the walker works with: while blending out of a pose
// snapshot the next frame number plus the next sequence's first key time,
// else the animation's frame position (0 without class data).
float leg_walker_frame(const ServicesContext& ctx, uint64_t slot);

// Host helpers shared by the tick and the gait states.
float walker_wrap(float x);
float walker_folded_error(float a, float b);
// An f32 to i32 toward zero, saturating, NaN 0.
int32_t walker_trunc(float x);
// a mod n with the sign of a (n != 0).
int32_t walker_mod(int32_t a, int32_t n);

// The inputs of the gait state machine from the tick.
struct GaitStep {
    float frame = 0.0f;
    uint8_t contacts = 0;
    uint8_t planted = 0;  // newly planted bits
    float speed = 0.0f;   // requested speed u
    float heading = 0.0f; // requested heading
    float step = 0.0f;    // speed step a used this tick
    const std::array<GaitView, 13>* views = nullptr;  // the tick's gait views; none: looked up
};
void leg_walker_gait_step(ServicesContext& ctx, uint64_t slot, uint64_t w, const GaitStep& in,
                          LegWalkerCollision& collision);

// One tick of the walker: bit 0 of the result when the wall probe pushed the
// body, bit 1 on steep ground or when the probe's last point lies within half
// the current speed of where the body stood before it.
uint32_t leg_walker_solve(ServicesContext& ctx, uint64_t slot, uint64_t w, float speed, float heading,
                          float speed_cap, LegWalkerCollision& collision = leg_walker_collision_services());

}  // namespace qz::game
