#include "qz-game/src/hero/hoverboard/board_weapon.hpp"

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/small_services.hpp"
#include "qz-game/src/hero/hoverboard/board_missile.hpp"
#include "qz-game/src/spline/spline.hpp"
#include "qz-game/src/hero/tick_view.hpp"

namespace qz::game {

namespace {

constexpr Ps2Float kBoardAimCone{0x3F490FDBu};    // 0.7853982, 45 degrees
constexpr Ps2Float kBoardLargest{0x7F7FFFFFu};    // 3.4028235e38
constexpr float kBoardFirstBestScore = 9999999.0f;

// A float of the hero record as the console loads it: an infinity or a NaN
// becomes the largest float with its sign.
Ps2Float board_load(Ps2Float x) {
    if (x.exponent() != 255) return x;
    return Ps2Float::from_bits((x.bits & ps2::kSign) | kBoardLargest.bits);
}

// |x| folded into [0, pi].
Ps2Float board_fold_angle(Ps2Float x) {
    const Ps2Float a = ps2_abs(x);
    return a > ps2::kPi ? ps2::kTwoPi - a : a;
}

}  // namespace

std::optional<uint64_t> board_weapon_pick_target(const RaceInfo* race, const Ps2Vec& position, Ps2Float yaw) {
    if (!race) return std::nullopt;
    const Ps2Float x = board_load(position.x), y = board_load(position.y), z = board_load(position.z);
    const Ps2Float a = board_load(yaw);
    std::optional<uint64_t> chosen;
    float best = kBoardFirstBestScore;
    for (const RaceTarget& slot : race->targets) {
        if (slot.tag == 2) break;
        if (slot.tag == 0) continue;
        const Ps2Float tx = slot.position[0], ty = slot.position[1], tz = slot.position[2];
        // The bearing is the angle of the vector to the target.
        const Ps2Float j = board_fold_angle(a - ps2_atan2(tx - x, ty - y));
        if (j > kBoardAimCone) continue;
        const Ps2Float dx = x - tx, dy = y - ty;
        const Ps2Float d = ps2_sqrt(dx * dx + dy * dy);
        const Ps2Float l = board_fold_angle(ps2_atan2(d, tz - z));
        if (l > kBoardAimCone) continue;
        const float hd = d.to_host(), hj = j.to_host(), hl = l.to_host();
        const float score = hd + hj * hd + hj * hd + hl * hd + hl * hd;
        if (score < best) {
            best = score;
            chosen = slot.row;
        }
    }
    return chosen;
}

void board_weapon_input(HeroRecord& hero, const HeroFrameArgs& args) {
    HeroEquipment& e = hero.equipment;
    BoardWeaponState& w = e.board_weapon;
    // 1. The hint while the board is armed and no shot was fired.
    if (hero.board_weapon_charges > 0 && w.shots == 0) {
        w.hint_ticks = strict_add(w.hint_ticks, int16_t{1});
        if (w.hint_ticks >= kBoardHintFrom) e.engine_requests.push_back({12, kBoardHintMessage, kBoardHintByte});
    }
    // 2.
    if (!hero.held_item) return;
    // 3. and 4. The charge of the last shot is spent as its cooldown ends.
    const uint8_t c = w.cooldown;
    w.cooldown = c > 0 ? static_cast<uint8_t>(c - 1) : 0;
    if (c == 1) {
        if (hero.board_weapon_charges == 0) return;
        hero.board_weapon_charges = static_cast<uint8_t>(hero.board_weapon_charges - 1);
    }
    // 5. A press of the fire button among the recent pad entries.
    if (c >= 2 || hero.board_weapon_charges == 0) return;
    const PadState* pad = args.ctx().pad;
    if (!pad || !pad_history_any(*pad, hero.attack_button_mask, 7)) return;
    // 6. and 7.
    const Ps2Float yaw = board_load(hero.rotation.z);
    const TickView* view = args.ctx().view;
    const std::optional<uint64_t> target =
        board_weapon_pick_target(view ? view->race_info() : nullptr, hero.position, yaw);
    hero.held_item->held_item_mode = 7;
    w.cooldown = kBoardWeaponCooldown;
    if (w.shots != -1) w.shots = strict_add(w.shots, int16_t{1});
    w.request = {target ? 1u : 0u, target.value_or(0), yaw, board_load(hero.rotation.y)};
}

std::pair<bool, uint64_t> board_weapon_fire(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick,
                                            GameServices& game) {
    HeroEquipment& e = hero.equipment;
    const BoardFireRequest request = e.board_weapon.request;
    e.board_weapon.request.tag = 2;
    if (request.tag == 2) return {false, 0};
    e.trigger_sounds.push_back(0);
    const Ps2Vec p = gun_muzzle_point(hero, tick, 0);
    return board_missile_launch(mobys, game, narrow<uint64_t>(tick.frame), request.yaw, request.pitch,
                                tick.env.hero_row, p, request.tag, request.target);
}

}  // namespace qz::game
