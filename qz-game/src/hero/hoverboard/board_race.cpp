// The hoverboard race: the checkpoints along the track, the laps, the
// wrong-way fade and respawn, the ranks among the other racers and the
// finish's requests to the engine; and the jump bonus, which turns the
// tricks of each landed jump into trick score and boost energy.
// checkpoint_advance is console-exact, its differences native; the level-16
// fixes use native distances.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/hero/hoverboard/board_logic.hpp"
#include "qz-game/src/hero/hoverboard/board_race.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/hero/placement.hpp"
#include "qz-game/src/moby_update/services/path_helpers.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

namespace {

using formats::ps2_to_ieee;
using host_words::f;

// The bonus of each trick row: the grabs (rows 0 to 4), raised by 5 for two
// or three full spins and by 10 for four or more.
constexpr std::array<int32_t, 15> kRaceBonusRows = {200, 215, 225, 235, 300, 325, 350, 375,
                                                    400, 500, 525, 550, 575, 600, 650};
constexpr int32_t kRaceMeterMax = 1020;
constexpr Ps2Float kRaceQuarterTurn{0x3FC90FDBu};  // 1.5707964

Ps2Vec race_point(std::span<const Ps2Vec> points, int64_t i) {
    return i >= 0 && static_cast<uint64_t>(i) < points.size() ? points[static_cast<size_t>(i)] : Ps2Vec{};
}

// a - b in native floats, stored.
Ps2Float race_native_sub(Ps2Float a, Ps2Float b) { return native::out(native::in(a) - native::in(b)); }

BoardCommand race_request(uint8_t kind, uint32_t value = 0, uint64_t handle = 0) {
    BoardCommand c;
    c.kind = kind;
    c.value = value;
    c.handle = handle;
    return c;
}

// The level-16 start line and shortcut.
void race_track_fixes(BoardRaceState& r, HeroRecord& hero, float x, float y, float z) {
    // A reference into the hero, so the jumps below change the checkpoint that board_race_step
    // tests right afterwards.
    int16_t& c = hero.board_course_index;
    const native::V3 line{163.0f, 119.0f, 80.0f}, shortcut{223.0f, 281.0f, 93.0f};
    const auto within = [&](native::V3 p, float radius) {
        const float dx = p.x - x, dy = p.y - y, dz = p.z - z;
        return host::sqrt_f32(dx * dx + dy * dy + dz * dz) < radius;
    };
    // Counts a lap only when coming from the end of the track: checkpoint 72 adds a lap and
    // becomes 13, while 0 to 2 just becomes 13. At 13 the condition no longer holds, so staying
    // inside the 11 units can't count the lap again.
    if (within(line, 11.0f) && (c < 3 || c > 70)) {
        if (c > 2) r.laps = strict_add(r.laps, int16_t{1});
        c = 13;
    }
    if (within(shortcut, 7.0f) && c < 59) c = 59;
}

void race_respawn(BoardRaceState& r, HeroRecord& hero, const HeroFrameArgs& args, const RaceInfo& race) {
    r.fade_pending = 0;
    const BoardRespawn pose = hero_board_respawn_point(hero, args.ctx());
    hero.board_heading = pose.rotation.z;
    r.wrong_way_ticks = 0;
    hero_set_transform(hero, args, pose.position, pose.rotation, 107, true);
    std::vector<PolylinePoint> copy;
    copy.reserve(race.track_points.size());
    for (const Ps2Vec& p : race.track_points)
        copy.push_back({native::in(p.x), native::in(p.y), native::in(p.z), native::in(p.w)});
    const native::V3 h = native::in3(hero.position);
    const uint64_t m = nearest_point_index(copy, 0.0f, {h.x, h.y, h.z, native::in(hero.position.w)});
    // The checkpoint may only fall to match the new place, never rise: with checkpoint 20 and
    // nearest point 17 it becomes 17, with nearest point 25 it stays 20, so a respawn gains no
    // progress. The search has to follow hero_set_transform because it reads the hero's position.
    if (m < static_cast<uint64_t>(std::max<int16_t>(hero.board_course_index, 0)))
        hero.board_course_index = narrow<int16_t>(m);
}

// Heading the wrong way (or below the track): after 180 ticks a fade, and
// once the engine reports it dark, the hero back on the track.
void race_wrong_way(BoardRaceState& r, HeroRecord& hero, const HeroFrameArgs& args, const RaceInfo& race) {
    // The count keeps the console's byte: it wraps while a fade never ends.
    r.wrong_way_ticks = static_cast<uint8_t>(r.wrong_way_ticks + 1u);
    // Counting from 0, the 181st tick starts the fade unless one is already running; later ticks
    // wait here for fade_stage 1.
    if (r.wrong_way_ticks <= 180) return;
    if (hero.fade_active == 0) {
        hero.fade_rate = f(0.08f);
        hero.fade_stage = 0;
        hero.fade_active = 1;
        r.fade_pending = 1;
        return;
    }
    r.fade_pending = 1;
    if (hero.fade_stage == 1) race_respawn(r, hero, args, race);
}

// Laps decide first and the checkpoint only breaks a tie: lap 1 at checkpoint 5 is ahead of lap 0
// at checkpoint 60. Equal places are ahead in neither direction, so a racer compared with itself
// adds nothing to its place.
bool race_ahead(int16_t laps_a, int16_t checkpoint_a, int16_t laps_b, int16_t checkpoint_b) {
    return laps_a > laps_b || (laps_a == laps_b && checkpoint_a > checkpoint_b);
}

void race_ranks(BoardRaceState& r, const HeroRecord& hero, const RaceInfo& race) {
    if (race.racer_count < 1) {
        r.race_rank = 1;
        return;
    }
    const size_t c = static_cast<size_t>(std::min<int32_t>(race.racer_count, int32_t{kBoardRacers}));
    for (size_t i = 0; i < c; ++i) {
        // A racer without bit 0 in its flags doesn't advance this tick but keeps its laps and
        // checkpoint, and still takes part in both rankings below.
        if (i >= race.racers.size() || (race.racers[i].flags & 1u) == 0) continue;
        const CheckpointStep s =
            checkpoint_advance(race.track_points, r.racer_checkpoints[i], race.racers[i].x, race.racers[i].y);
        if (!s.advance) continue;
        r.racer_checkpoints[i] = narrow<int16_t>(s.next);
        if (s.next == 0) r.racer_laps[i] = strict_add(r.racer_laps[i], int16_t{1});
    }
    const int16_t laps = r.laps, checkpoint = hero.board_course_index;
    int32_t rank = 1;
    // A tie goes to the racer, because >= counts him as ahead of the hero. With the hero on lap 1
    // at checkpoint 20 and racers at (1, 20), (1, 19) and (2, 3), the rank is 3. The placing loop
    // below agrees, as there the hero must be strictly ahead to push a racer down.
    for (size_t i = 0; i < c; ++i)
        if (r.racer_laps[i] > laps || (r.racer_laps[i] == laps && r.racer_checkpoints[i] >= checkpoint)) ++rank;
    r.race_rank = rank;
    for (size_t k = 0; k < c; ++k) {
        int16_t place = 1;
        if (race_ahead(laps, checkpoint, r.racer_laps[k], r.racer_checkpoints[k])) ++place;
        for (size_t l = 0; l < c; ++l)
            if (race_ahead(r.racer_laps[l], r.racer_checkpoints[l], r.racer_laps[k], r.racer_checkpoints[k])) ++place;
        r.racer_ranks[k] = place;
    }
}

void race_result_set(BoardRaceState& r, int32_t id) {
    r.race_result_tag = 1;
    r.race_result_id = wrapping_cast<uint64_t>(int64_t{id});
    r.result_sent = 1;
}

// In first place the result goes to the engine as a request; otherwise it
// is kept for the engine to take.
void race_first_place_rule(BoardRaceState& r, HeroRecord& hero, int32_t id) {
    if (r.race_rank == 1)
        hero.board_commands.push_back(race_request(0, 1, wrapping_cast<uint64_t>(int64_t{id})));
    else
        race_result_set(r, id);
}

// Called on each race step that finds laps above 2, so the requests are queued anew each time; the
// timer's end alone is guarded, by board_race_mark. On levels other than 5 and 16 only
// scoring_seen can change.
void race_finish(BoardRaceState& r, HeroRecord& hero, const RaceInfo& race) {
    if (race.scoring == 1) r.scoring_seen = 1;
    const bool level5 = hero.level == 5, level16 = hero.level == 16;
    if (!level5 && !level16) return;
    const uint64_t which = level5 ? 0 : 1;
    hero.board_commands.push_back(race_request(7, 0, which));
    const int32_t id = race.result_id;
    if (level16) {
        if (id >= 0) {
            if (r.result_route != 0)
                race_result_set(r, id);
            else
                race_first_place_rule(r, hero, id);
        }
    } else {
        // Both limits are inclusive. ride_ticks already includes the current tick, since ride_step
        // counts it before it calls the race step.
        const int32_t limit = race.long_time_limit != 0 ? 5760 : 5700;
        if (hero.board_ride.ride_ticks <= limit && race.time_award_block != 1) hero.board_commands.push_back(race_request(5, 9));
        if (id >= 0) {
            if (race.scoring == 1)
                race_result_set(r, id);
            else
                race_first_place_rule(r, hero, id);
        }
    }
    // The closing requests: the ride's time and tricks, the result's end,
    // the race timer's end and the resource counter.
    BoardCommand times = race_request(6, wrapping_cast<uint32_t>(hero.board_ride.ride_ticks), which);
    times.start_frame = wrapping_cast<uint32_t>(r.trick_score);
    hero.board_commands.push_back(times);
    BoardCommand end = race_request(1, 0, wrapping_cast<uint64_t>(int64_t{id}));
    end.flag = 255;
    hero.board_commands.push_back(end);
    if (hero.board_race_mark != -1) {
        hero.board_commands.push_back(race_request(10));
        // Stops board_jump_bonus, which returns at once unless enabled is 1.
        r.bonus.enabled = 0;
        hero.board_race_mark = -1;
    }
    BoardCommand counter = race_request(11);
    counter.routine = "update_resource_counter";
    hero.board_commands.push_back(counter);
}

// The award of a landed jump, recomputed on every tick of mode 3.
void bonus_award(BoardBonus& b) {
    int32_t row = 0;
    switch (b.grab_kind) {
        case 1:
        // One or two tricks are paid straight from the spin tier and stay out of the history: two
        // tricks at tier 3 give 20 * 3 = 60.
        case 2: b.bonus = (b.grab_kind == 1 ? 10 : 20) * b.best_tier; return;
        case 3:
            if (b.grab_flags[3] != 0) row = b.grab_flags[2] == 0 ? 1 : b.grab_flags[1] != 0 ? 3 : 2;
            break;
        case 4: row = 4; break;
        default: return;
    }
    row += b.best_tier >= 4 ? 10 : b.best_tier >= 2 ? 5 : 0;
    // Overwrites the same slot on each tick, so recomputing adds no repeats; the older entries
    // were shifted once, at the landing.
    b.history[0] = row;
    const int32_t repeats = static_cast<int32_t>(std::count(b.history.begin() + 1, b.history.end(), row));
    // A repeated row pays less: row 6 is worth 350, with one equal older entry 350 / 2 = 175, with
    // two 350 / 3 = 116 in whole numbers.
    b.bonus = qz::at(kRaceBonusRows, static_cast<size_t>(row)) / (1 + repeats);
}

}  // namespace

CheckpointStep checkpoint_advance(std::span<const Ps2Vec> points, int32_t index, Ps2Float x, Ps2Float y) {
    const int64_t n = static_cast<int64_t>(points.size());
    if (n == 0) return {};
    const Ps2Vec p = race_point(points, index);
    // Adding n keeps an index of -1 in range, giving 0. From the last point the next is 0 again,
    // which is what the callers take as a finished lap.
    const int64_t j = (int64_t{index} + n + 1) % n;
    const Ps2Vec q = race_point(points, j);
    const Ps2Float t = ps2_atan2(race_native_sub(q.x, p.x), race_native_sub(q.y, p.y));
    const Ps2Float h = ps2_atan2(race_native_sub(x, p.x), race_native_sub(y, p.y));
    // Clearing the sign bit gives the absolute difference, and the next line folds it the short
    // way round: directions 3.0 and -3.0 differ by 6.0, which becomes about 0.28 and so counts as
    // passed.
    Ps2Float d = Ps2Float::from_bits((t - h).bits & 0x7FFFFFFFu);
    if (ps2::kPi < d) d = ps2::kTwoPi - d;
    d = ps2_to_ieee(d);
    return {d < kRaceQuarterTurn, wrapping_cast<uint32_t>(j)};
}

bool board_race_runs(const HeroRecord& hero, const RaceInfo* race) {
    return hero.board_active != 0 && race && race->race_owner != -1 && !race->track_points.empty();
}

void board_race_step(HeroRecord& hero, const HeroFrameArgs& args, const RaceInfo& race) {
    BoardRaceState& r = hero.equipment.board_race;
    hero.board_on_course = 1;
    const native::V3 h = native::in3(hero.position);
    const std::vector<Ps2Vec>& points = race.track_points;
    const int64_t n = static_cast<int64_t>(points.size());
    if (hero.level == 16) race_track_fixes(r, hero, h.x, h.y, h.z);
    const CheckpointStep s =
        checkpoint_advance(points, hero.board_course_index, ps2_to_ieee(hero.position.x), ps2_to_ieee(hero.position.y));
    if (s.advance) {
        hero.board_course_index = narrow<int16_t>(s.next);
        if (s.next == 0) r.laps = strict_add(r.laps, int16_t{1});
    }
    bool wrong = false;
    if (hero.level == 16) {
        const float below = native::in(race_point(points, hero.board_course_index).z) - 2.0f;
        if (h.z < below) {
            // A head start for a fall below the track: the count goes from 70 to 71 on this tick,
            // so the fade starts on the 111th such tick instead of the 181st.
            if (r.wrong_way_ticks <= 69) r.wrong_way_ticks = 70;
            wrong = true;
        }
    }
    if (!wrong) {
        // The track's direction at the nearest point; without points the
        // next point reads as zeros.
        const Ps2Vec p = race_point(points, hero.board_nearest_index);
        const Ps2Vec q = n == 0 ? Ps2Vec{} : race_point(points, (n + hero.board_nearest_index + 1) % n);
        const Ps2Float k = ps2_to_ieee(ps2_atan2(q.x - p.x, q.y - p.y));
        const Ps2Float d = formats::angle_diff_abs(ps2_to_ieee(hero.rotation.z), k);
        if (d <= kRaceQuarterTurn || hero.board_ride.grab_held != 0) {
            // Once a fade is pending the count is kept even when the hero faces the right way
            // again; race_respawn is what clears both. A held grab passes for the right way, since
            // the rider's rotation is then driven by the spin.
            if (r.fade_pending == 0) r.wrong_way_ticks = 0;
        } else {
            wrong = true;
        }
    }
    if (wrong) race_wrong_way(r, hero, args, race);
    race_ranks(r, hero, race);
    if (r.laps > 2) race_finish(r, hero, race);
}

// Moves through four modes: 0 waits for a jump with a spin, 1 follows the jump, 2 runs out a jump
// that didn't end in state 107, and 3 a landed one, which earns the award. Modes 2 and 3 count
// down and fall back to 0.
void board_jump_bonus(HeroRecord& hero) {
    BoardBonus& b = hero.equipment.board_race.bonus;
    if (b.enabled != 1) return;
    if (b.mode == 2 || b.mode == 3) {
        if (b.counter == 0) {
            b.grab_flags = {};
            b.best_tier = 0;
            b.grab_kind = 0;
            b.bonus = 0;
            b.mode = 0;
        } else if (b.mode == 3 && b.counter == 110) {
            // The award is paid once, on the eleventh tick after the landing, when the countdown
            // from 120 reads 110. A bonus of 200 adds 1000 to the meter; one of 300 would add 1500
            // and stops at the cap.
            BoardRaceState& r = hero.equipment.board_race;
            r.trick_score = strict_add(r.trick_score, b.bonus);
            hero.board_ride.boost_meter = std::min(strict_add(hero.board_ride.boost_meter, strict_mul(5, b.bonus)), kRaceMeterMax);
        }
        b.counter = static_cast<uint8_t>(b.counter - 1u);  // from 0 it wraps and is not read again
        if (b.mode == 3) {
            if (hero.state_kind == hero_kind::kHoverboard) bonus_award(b);
        }
        return;
    }
    if (b.mode == 0) {
        if (hero.board_max_spins >= 1 && hero.airborne_frames >= 6) {
            b.best_tier = hero.board_max_spins;
            b.grab_kind = 0;
            b.grab_flags = {};
            b.mode = 1;
            b.counter = 0;
            b.display = 20;
        }
        return;
    }
    if (b.mode != 1) return;
    if (b.counter < 10) b.counter += 1;
    if (b.display != 0) b.display -= 1;
    // The hero's trick counts are copied each tick before the landing below clears them, so the
    // award works from these copies.
    b.grab_kind = hero.board_tricks_count;
    for (size_t i = 0; i < 4; ++i) b.grab_flags[i] = wrapping_cast<uint32_t>(hero.board_trick_held[i]);
    if (hero.board_max_spins > b.best_tier) {
        b.best_tier = hero.board_max_spins;
        b.display = 20;
    }
    const bool crashed = hero.state == 109 || hero.state == 110 || hero.state == 111;
    if (hero.grounded_frames == 0 && !crashed) return;
    b.bonus = 0;
    hero.board_tricks_count = 0;
    hero.board_trick_held = {};
    hero.board_spin_counts = {};
    hero.board_max_spins = 0;
    if (hero.state != 107) {
        b.mode = 2;
        b.counter = 60;
        b.display = 20;
        return;
    }
    // Only jumps of three or more tricks enter the history. The -1 in the freed slot equals no
    // table row, and bonus_award replaces it for kinds 3 and 4.
    if (b.grab_kind > 2) {
        b.history[3] = b.history[2];
        b.history[2] = b.history[1];
        b.history[1] = b.history[0];
        b.history[0] = -1;
    }
    b.mode = 3;
    b.counter = 120;
    b.display = 20;
    if (hero.state_kind == hero_kind::kHoverboard) bonus_award(b);
}

}  // namespace qz::game
