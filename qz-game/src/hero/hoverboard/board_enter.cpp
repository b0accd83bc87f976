// The hoverboard states' entry (group 17: the ride 107, the ramp jump 108,
// the crash 109, into water 110 and into a wall 111): a fresh ride on the
// level-5 start line with its race start, a ride taken up again after a
// crash, and the crash states' own values. Console arithmetic where named,
// otherwise native single precision with sanitised reads and flushed stores.
#include <algorithm>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero_state/board_race_state.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/sound_queue.hpp"
#include "qz-game/src/hero/step_helpers.hpp"
#include "qz-game/src/moby_update/services/path_helpers.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

namespace {

using host_words::f;
using native::in;
using native::out;
using step_helpers::start;

const TrackRecord* board_track(const HeroFrameArgs& args) {
    return args.ctx().view ? args.ctx().view->track_record() : nullptr;
}

// Every ride value back to 0 but those a fresh ride keeps: the board and its
// moby, its commands, the race timer and flag, the board pose and the fade.
void board_ride_reset(HeroRecord& hero) {
    hero.board_track_id.reset();
    hero.board_target.reset();
    hero.board_trick_held = {};
    hero.board_height_history = {};
    hero.board_height_count = 0;
    hero.board_height_index = 0;
    hero.board_spin_angles = {};
    hero.board_tricks_count = 0;
    hero.board_trick_factor = ps2::kZero;
    hero.board_trick_frames = 0;
    hero.board_trick_score = 0;
    hero.board_spin_counts = {};
    hero.board_max_spins = 0;
    hero.board_spin_score = 0;
    hero.board_jump_score = 0;
    hero.board_tilt_speed = ps2::kZero;
    hero.board_tilt = ps2::kZero;
    hero.board_gravity = ps2::kZero;
    hero.board_heading = ps2::kZero;
    hero.board_race_mark = 0;
    hero.board_water_level = ps2::kZero;
    hero.board_fx_count = 0;
    hero.board_last_ground_height = ps2::kZero;
    hero.board_combo_points = 0;
    hero.board_turn_pose = 0;
    hero.board_land_frames = 0;
    hero.board_course_index = 0;
    hero.board_jump_frames = 0;
    hero.board_jump_lock = 0;
    hero.board_ramp_frames = 0;
    hero.board_in_air = 0;
    hero.board_water_frames = 0;
    hero.board_nearest_index = 0;
    hero.board_tricks_enabled = 0;
    hero.board_off_course = 0;
    hero.board_on_course = 0;
    hero.board_trick = 0;
    hero.board_weapon_charges = 0;
    hero.board_ride = {};
}

// A fresh ride in a race: the race words from their start, the result to
// hand on, and with scoring on the jump bonus from its start.
void board_race_enter(HeroRecord& hero, const HeroFrameArgs& args) {
    const RaceInfo* race = args.ctx().view ? args.ctx().view->race_info() : nullptr;
    BoardRaceState& r = hero.equipment.board_race;
    // Cleared before the race is tested, so a ride outside a race doesn't carry over a result or
    // bonus from an earlier one.
    r = BoardRaceState{};
    if (!race) return;
    if (race->result_id >= 0) {
        r.race_result_tag = 1;
        // The id is known to be 0 or more here, so the cast keeps its value. With a negative id
        // the tag and the id stay at their defaults.
        r.race_result_id = wrapping_cast<uint64_t>(int64_t{race->result_id});
    }
    if (race->scoring != 1) return;
    r.bonus.enabled = 1;
    hero.board_race_mark = 1;
}

BoardCommand board_command(uint8_t kind) {
    BoardCommand c;
    c.kind = kind;
    return c;
}

// Two tests on the past decide what is kept. Coming from 109, 110 or 111 clears only the values a
// crash spoils. Coming from another state kind starts a fresh ride, with a full reset and the race
// setup. A landing from the ramp jump meets neither test and keeps its tricks, course index and
// charges.
void board_ride_enter(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim) {
    hero.state_kind = hero_kind::kHoverboard;
    hero.activity_code = 8;
    hero.hoverboard_flag = 1;
    hero.item_stowed = 1;
    // Ends the jump for board_step as well, which tests for a landing only while board_jump_frames
    // isn't 0.
    hero.board_jump_frames = 0;
    hero.board_in_air = 0;
    const TrackRecord* track = board_track(args);
    if (hero.prev_state == 109 || hero.prev_state == 110 || hero.prev_state == 111) {
        // Back on the board: never moved ahead on the track.
        if (hero.board_on_course != 0 && track) {
            std::vector<PolylinePoint> points;
            points.reserve(track->points.size());
            for (const Ps2Vec& p : track->points) points.push_back({in(p.x), in(p.y), in(p.z), in(p.w)});
            const PolylinePoint here{in(hero.position.x), in(hero.position.y), in(hero.position.z),
                                     in(hero.position.w)};
            const uint64_t nearest = nearest_point_index(points, 0.0f, here);
            // With a course index of 12, a nearest point of 9 sets it back to 9, while a nearest
            // point of 15 leaves it at 12. A negative index counts as 0 and so is left alone,
            // since the unsigned nearest can't be below it.
            if (nearest < static_cast<uint64_t>(std::max<int16_t>(hero.board_course_index, 0)))
                hero.board_course_index = narrow<int16_t>(nearest);
        }
        hero.board_off_course = 0;
        hero.board_combo_points = 0;
        hero.board_last_ground_height = ps2::kZero;
        // Must come before the animation is chosen at the end, so that a rider back from a crash
        // gets the unarmed sequence 82.
        hero.board_weapon_charges = 0;
    }
    if (hero.prev_state_kind != hero_kind::kHoverboard) {
        // A fresh ride.
        if (hero.level == 5) {
            hero.position = {f(247.0f), f(287.0f), f(76.0f), hero.position.w};
            hero.rotation.z = f(-2.1f);
        }
        // The reset zeroes gravity, tilt, heading and race mark, so the lines that give them their
        // starting values have to follow it.
        board_ride_reset(hero);
        hero.board_gravity = f(0.0061111115f);
        if (track && track->number >= 0) hero.board_track_id = track->number;
        hero.board_tilt = f(1.2217305f);
        // The mark stays at -1 unless the track starts a race, below, or board_race_enter finds
        // scoring on. Either one sets it to 1.
        hero.board_race_mark = -1;
        if (track && track->race_start == 1) {
            BoardCommand named = board_command(11);
            named.routine = "0x264298";
            hero.board_commands.push_back(named);
            BoardCommand timer = board_command(10);
            timer.flag = 1;
            hero.board_commands.push_back(timer);
            hero.board_race_timer = BoardRaceTimer{};
            // These two entries are set after the whole timer is replaced, as the replacement
            // would wipe them.
            hero.board_race_timer.values[2] = ~uint64_t{0};
            hero.board_race_timer.values[3] = ~uint64_t{0};
            hero.board_race_timer.board_race_running = 1;
            hero.board_race_mark = 1;
        }
        // Read from the rotation after the start line has set it, so on level 5 the heading is
        // -2.1 and agrees with the way the hero faces.
        hero.board_heading = formats::ps2_to_ieee(hero.rotation.z);
        hero.board_commands.push_back(board_command(9));
        board_race_enter(hero, args);
    }
    if (start_anim) start(hero, args, 5.0f, hero.board_weapon_charges != 0 ? 125 : 82);
}

// Into the water: the splash by the dive's speed, sound 3, the water bob
// and the push that carries on.
void board_water_enter(HeroRecord& hero, const HeroFrameArgs& args, bool start_anim) {
    // The caller must have set board_water_level before entering 110: the water level, the
    // treading level and the bob depth are all taken from it here.
    hero.item_stowed = 1;
    hero.activity_code = 0;
    hero_release_loop_slots(hero);
    hero.board_combo_points = 0;
    // This is the default wait. A crash that slides into the water replaces it with a shorter one
    // once the entry has returned.
    hero.board_water_frames = 70;
    hero.water_level = hero.board_water_level;
    const Ps2Float dz = hero.frame_displacement.z;
    const Ps2Float product = formats::ps2_abs(dz) * f(300.0f);
    // A fall of 0.1 in the tick gives 30 drops, and one of 0.2 would give 60 and is held at 40. A
    // product with exponent 255 is a huge but valid number on the console, so it takes the limit
    // without being converted.
    const int32_t drops = product.exponent() == 255 ? 40 : std::min(formats::ps2_float_to_int(product), 40);
    hero_splash(hero, args.rng(), 3, drops, true);
    if (args.sound) {
        // Without a sound queue the same sound is left as a command on the hero's record.
        args.sound->play(3, 0, args.rng());
    } else {
        HeroSoundCommand c;
        c.kind = 1;
        c.sound = 3;
        hero.sound_commands.push_back(c);
    }
    hero.splash_cooldown = 75;
    Ps2Float bob = dz * f(0.3f);
    // Only the downward side is limited: a dz of -0.2 gives -0.06, while -0.5 would give -0.15 and
    // is held at -0.095.
    if (bob < f(-0.095f)) bob = f(-0.095f);
    hero.tread_bob_speed = bob;
    hero.tread_water_level = hero.board_water_level;
    hero.tread_bob_phase = ps2::kZero;
    // The height above the water plus 0.12, held within 0.2 either way. At 0.1 below the surface
    // it is 0.02, and at 0.5 below it would be -0.38 and becomes -0.2.
    const Ps2Float depth = (hero.position.z - hero.board_water_level) - f(-0.12f);
    hero.tread_bob_depth = depth < f(-0.2f) ? f(-0.2f) : (f(0.2f) < depth ? f(0.2f) : depth);
    hero.velocity = {};
    // Taken from effective_velocity, because velocity has just been cleared. The vertical part is
    // dropped before the length is measured, so a steep dive doesn't use up the limit on the
    // sideways push.
    hero.push_velocity = hero.effective_velocity;
    hero.push_velocity.z = ps2::kZero;
    // A slower push keeps its own length. Only one at or above the limit is shortened, with its
    // direction kept.
    if (!(formats::vec3_length(hero.push_velocity) < f(0.15833335f)))
        hero.push_velocity = formats::vec3_set_length(hero.push_velocity, f(0.15833333f));
    hero.state_fx_code = 104;
    if (start_anim) start(hero, args, 17.0f, 58);
}

}  // namespace

EnterOutcome board_enter(HeroRecord& hero, const HeroFrameArgs& args, uint32_t state, bool start_anim, uint32_t) {
    switch (state) {
        case 107: board_ride_enter(hero, args, start_anim); break;
        // The jump's counters are left alone, unlike in 107: ride_jump has just set
        // board_jump_frames to 1, and clearing it would switch off the landing test in board_step.
        case 108:
            hero.state_kind = hero_kind::kHoverboard;
            hero.activity_code = 8;
            hero.item_stowed = 1;
            if (start_anim) start(hero, args, 8.0f, hero.board_weapon_charges != 0 ? 127 : 85, 5);
            break;
        case 109:
            hero.item_stowed = 1;
            hero.activity_code = 0;
            hero_release_loop_slots(hero);
            hero.board_combo_points = 0;
            hero.velocity = formats::ps2_vec_scale(hero.effective_velocity, f(0.7f));
            // Written after the scaling, which also fills z, so the hero is thrown upwards at a
            // fixed speed however he was moving. Only the horizontal speed depends on the ride, at
            // 0.7 of what it was.
            hero.velocity.z = f(0.16666667f);
            // Starts even when start_anim is false, unlike in the other cases. The logic of 109
            // waits for an animation to end before it puts the rider back.
            start(hero, args, 4.0f, 97, 3);
            break;
        case 110: board_water_enter(hero, args, start_anim); break;
        // Takes 111 and also whatever other state number is passed in.
        default:
            hero.item_stowed = 1;
            hero.activity_code = 0;
            hero_release_loop_slots(hero);
            hero.board_combo_points = 0;
            hero.state_fx_code = 104;
            if (start_anim) start(hero, args, 4.0f, 98, 4);
            break;
    }
    return EnterOutcome::Done;
}

}  // namespace qz::game
