/*
 * Runs one frame of the open vendor screen and carries the menu step's results out into the game.
 * vendor_frame_run steps the menu with the pad, then in turn handles weapon demos, the vendor
 * moby, the camera, the dim layer, the canvases, purchases and sound. The helpers before it
 * compute single values for that run, such as return poses, the camera record and the purchase
 * line. Everything that lasts between frames is in VendorInteract, and a null menu or a zero
 * `opened` means the screen is closed. When the screen ends, the last block returns the hero,
 * clears that state and sets menu mode 0.
 */
#include "qz-engine/src/interact_render/vendor_frame.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/src/checked.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/services/tick_hooks.hpp"
#include "qz-engine/src/menu_render/freeze.hpp"
#include "qz-engine/src/menu_render/travel_requests.hpp"
#include "qz-engine/src/scene_render/hero_overrides.hpp"
#include "qz-formats/src/moby/anim/anim_playback.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/audio/scene.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"

namespace qz::engine::interact_render {

namespace {

constexpr uint8_t kFrameDemoState = 3;
constexpr uint8_t kFrameNoDemoSound = 6;
constexpr uint32_t kFrameLineBase = 10000;
constexpr uint64_t kFrameItemWithoutHand = 24;
constexpr size_t kFrameAmmoShown = 10;
constexpr int32_t kFrameScreenFrames = 37;
constexpr float kFrameOpaqueDim = 128.0f;

// Bytes 1 and 6 come out as "[1, 6]", and an empty list as "[]".
std::string frame_byte_list(const std::vector<uint8_t>& bytes) {
    std::string s = "[";
    for (size_t i = 0; i < bytes.size(); ++i) s += fmt::format("{}{}", i == 0 ? "" : ", ", bytes[i]);
    return s + "]";
}

// A screen without an opening time reports 0 ms.
int64_t frame_ms_since(const std::optional<std::chrono::steady_clock::time_point>& at) {
    if (!at) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *at).count();
}

constexpr float kFramePi = 3.1415927f;
constexpr float kFrameReturnAhead = 3.5f;
constexpr float kFrameSpawnedAside = 6.0f, kFrameHalfPi = 1.5707964f;
// The byte that starts the 48-byte request a pose hand-back appends.
constexpr uint8_t kFramePoseRequest = 6;

}  // namespace

namespace {

// The point `local` of the vendor's frame and the vendor's heading plus
// `turn`, wrapped into -pi .. pi.
std::array<formats::Ps2Float, 4> frame_vendor_pose(const game::MobyRecord& vendor, const formats::HostVec3& local,
                                                   float turn) {
    using game::creature_host::finite_or_limit;
    // Each value read from the moby goes through finite_or_limit before any arithmetic. The
    // record's matrix is flat, with four values to a row, so row 2, column 1 is element 9.
    formats::HostMat34 m{};
    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 4; ++c) at(at(m, r), c) = finite_or_limit(at(vendor.matrix, 4 * r + c).to_host());
    const formats::HostVec3 t = {finite_or_limit(vendor.position.x.to_host()),
                                 finite_or_limit(vendor.position.y.to_host()),
                                 finite_or_limit(vendor.position.z.to_host())};
    const formats::HostVec3 p = formats::transform_point_affine(m, t, local);
    // For a vendor heading of 1.0 and a turn of pi the sum 4.1416 is wrapped to about -2.1416.
    const float yaw = game::host::one_turn_wrap(finite_or_limit(vendor.rotation.z.to_host()) + turn);
    return {formats::Ps2Float::from_host(p[0]), formats::Ps2Float::from_host(p[1]), formats::Ps2Float::from_host(p[2]),
            formats::Ps2Float::from_host(yaw)};
}

// The sound zone nearest the hero's return spot takes over the ambience.
void frame_ambience_at(const InteractSound& sound, const std::array<formats::Ps2Float, 4>& pose) {
    // The ambience is left as it is when either the audio state or the sound starts are absent.
    if (sound.audio && sound.starts) sound.starts->ambience_at(*sound.audio, {pose[0], pose[1], pose[2]});
}

}  // namespace

std::array<formats::Ps2Float, 4> vendor_return_pose(const game::MobyRecord& vendor) {
    // The spot is 3.5 units along the vendor's first axis. The half turn gives the hero the
    // heading opposite to the vendor's, so that he looks back at it.
    return frame_vendor_pose(vendor, {kFrameReturnAhead, 0.0f, 0.0f}, kFramePi);
}

std::array<formats::Ps2Float, 4> spawned_vendor_return_pose(const game::MobyRecord& vendor) {
    // The spot is 6 units along the vendor's second axis, with a heading a quarter turn below the
    // vendor's: 0 becomes about -1.5708.
    return frame_vendor_pose(vendor, {0.0f, kFrameSpawnedAside, 0.0f}, -kFrameHalfPi);
}

namespace {

// An infinity or NaN (exponent all ones) as the largest float of its sign.
formats::Ps2Float frame_limit(formats::Ps2Float v) {
    // The test and the replacement work on the bits, so no host arithmetic touches the value.
    // Negative infinity, 0xFF800000, becomes 0xFF7FFFFF; finite values pass unchanged.
    if ((v.bits & 0x7F800000u) != 0x7F800000u) return v;
    return formats::Ps2Float{(v.bits & 0x80000000u) | 0x7F7FFFFFu};
}

constexpr int32_t kFrameCanvasSteps = 8;
// The bit pattern is 0.125, so a countdown step times this gives an eighth of full opacity.
constexpr formats::Ps2Float kFrameEighth{0x3E000000u};

}  // namespace

// Builds a camera that looks with the heading opposite to `yaw`. Position and third row are taken
// over with only their infinities and NaNs limited, while the first two rows are made anew from
// the angle.
VendorCameraRecord vendor_camera_record(const std::array<formats::Ps2Float, 3>& position, formats::Ps2Float yaw,
                                        const formats::Ps2Vec& third_row) {
    using formats::ps2_add;
    using formats::ps2::kPi;
    // The half turn is added first and the sum is then brought into -pi .. pi by at most one full
    // turn, taken as two steps of pi. A yaw of 1.0 gives 4.1416 and then -2.1416; a yaw of -1.0
    // gives 2.1416 and needs no wrap. A yaw several turns out of range would stay out of range.
    formats::Ps2Float a = ps2_add(frame_limit(yaw), kPi);
    if (a.to_host() >= kPi.to_host()) {
        a = formats::ps2_sub(formats::ps2_sub(a, kPi), kPi);
    } else if (a.to_host() < -kPi.to_host()) {
        a = ps2_add(ps2_add(a, kPi), kPi);
    }
    const formats::Ps2SinCos sc = formats::ps2_sincos(a);
    const formats::Ps2Float zero = formats::ps2::kZero;
    VendorCameraRecord r;
    for (size_t k = 0; k < 3; ++k) at(r.position, k) = frame_limit(at(position, k));
    // Rows 0 and 1 are a plain rotation about the third axis by the wrapped angle. Row 2 comes
    // from the caller, so the rows need not be perpendicular to each other.
    r.rows[0] = {sc.cos, sc.sin, zero, zero};
    r.rows[1] = {formats::ps2_neg(sc.sin), sc.cos, zero, zero};
    r.rows[2] = {frame_limit(third_row.x), frame_limit(third_row.y), frame_limit(third_row.z),
                 frame_limit(third_row.w)};
    r.rows[3] = {zero, zero, zero, formats::ps2::kOne};
    return r;
}

// Chooses where the vendor camera stands. With a saved camera the first run starts from its eye,
// and later runs start from the placement that vendor_frame_run stored, so only the heading
// follows the vendor. Without one the camera sits at the vendor itself, or at the follow camera's
// view when there is no vendor. The heading comes from the vendor when it exists and from the
// follow camera otherwise.
VendorCameraRecord vendor_screen_camera(const VendorInteract& s, const gameplay::Play& play) {
    const game::MobyArray& mobys = play.game.tick.mobys;
    // The index is checked against the current array, since an index kept from an earlier frame
    // may no longer be within it.
    const game::MobyRecord* vendor =
        s.vendor_moby && *s.vendor_moby < mobys.size() ? &mobys[*s.vendor_moby] : nullptr;
    const game::FollowCamera& follow = play.game.tick.camera;
    const formats::Ps2Float yaw = vendor ? vendor->rotation.z : follow.yaw;
    if (s.saved_camera) {
        if (s.placement) return vendor_camera_record(s.placement->position, yaw, s.placement->rows[2]);
        return vendor_camera_record(s.saved_camera->eye, yaw, s.saved_camera->rows[2]);
    }
    if (vendor)
        return vendor_camera_record({vendor->position.x, vendor->position.y, vendor->position.z}, yaw,
                                    {vendor->matrix[8], vendor->matrix[9], vendor->matrix[10], vendor->matrix[11]});
    return vendor_camera_record(follow.view.eye, yaw, follow.view.rows[2]);
}

float vendor_canvas_alpha(const game::vendor::VendorMenu& menu) {
    // Opening counts up and leaving counts down: an open countdown of 6 gives (8 - 6) / 8 = 0.25,
    // and an exit countdown of 6 gives 0.75. Opening is tested first and wins if both flags are
    // set.
    if (menu.opening_animation != 0)
        return formats::ps2_mul(formats::ps2_int_to_float(game::strict_sub(kFrameCanvasSteps, menu.open_countdown)),
                                kFrameEighth)
            .to_host();
    if (menu.exiting != 0)
        return formats::ps2_mul(formats::ps2_int_to_float(menu.exit_countdown), kFrameEighth).to_host();
    return 1.0f;
}

std::optional<std::array<game::vendor::VendorPoint, 3>> pick_corner_points(
    const std::array<uint64_t, 3>& indexes, const std::array<game::vendor::VendorPoint, 4>& corners) {
    std::array<game::vendor::VendorPoint, 3> out{};
    for (size_t k = 0; k < 3; ++k) {
        // One index out of range voids the whole triple, so a caller never gets a partly filled
        // one.
        if (at(indexes, k) >= corners.size()) return std::nullopt;
        at(out, k) = at(corners, at(indexes, k));
    }
    return out;
}

std::optional<game::menus::menu_draw::Dim> vendor_fade_dim(float fade) {
    // Written as a negated comparison so that a NaN fade gives no dim, just as zero and negative
    // ones do. A fade of 0.5 gives a dim of 64.
    if (!(fade > 0.0f)) return std::nullopt;
    return game::menus::menu_draw::Dim{game::saturating_cast<int32_t>(fade * kFrameOpaqueDim)};
}

float vendor_spin_step(float spin) {
    formats::Ps2Float v = formats::ps2_add(formats::Ps2Float::from_host(spin), formats::ps2::kHundredth);
    // Only values above 1 wrap, so exactly 1.0 is kept for a frame. 0.995 becomes 1.005 and then
    // about 0.005.
    if (v.to_host() > 1.0f) v = formats::ps2_sub(v, formats::ps2::kOne);
    return v.to_host();
}

// Words the trace of a purchase after the menu step has been applied, so `game` already holds the
// new bolts, ownership and ammo.
std::optional<std::string> vendor_purchase_line(uint64_t frame, const game::vendor::VendorFrameOut& step,
                                                const game::StartState& game) {
    if (step.purchase_kind == game::vendor::kPurchaseNone) return std::nullopt;
    const size_t item = game::narrow<size_t>(step.purchase_item);
    const int64_t after = game.bolts;
    // The earlier count is rebuilt by adding the price back: 500 bolts left after paying 200 reads
    // as 700 → 500.
    const int64_t before = game::strict_add(after, int64_t{step.purchase_bolts});
    int32_t slot = -1;
    // The low six bits of a slot are the item, and 255 marks a slot that does not count. Without
    // the second test 255 would match item 63, as 255 & 0x3F is 63. The first match is reported,
    // and -1 when there is none.
    for (size_t k = 0; k < game.quick_select.size(); ++k)
        if ((at(game.quick_select, k) & 0x3F) == item && at(game.quick_select, k) != 255) {
            slot = game::narrow<int32_t>(k);
            break;
        }
    return fmt::format(
        "interact: frame {}: purchase item {} ({}) for {} bolts, {} unit(s): bolts {} → {}, owned {}, quick select {}\n",
        frame, item, step.purchase_kind == game::vendor::kPurchaseWeapon ? "weapon" : "ammo", step.purchase_bolts,
        step.purchase_units, before, after,
        step.purchase_kind == game::vendor::kPurchaseWeapon ? int64_t{at(game.owned_items, item)} : int64_t{at(game.ammo, item)},
        slot);
}

// Applies the menu step's arm settings and animation commands to the vendor moby, and does nothing
// when that moby is absent. The commands go in before the advance so that the advance works on the
// state they leave.
void vendor_step_moby(gameplay::Play& play, bool present, uint64_t moby, const game::vendor::VendorFrameOut& step) {
    if (!present || moby >= play.game.tick.mobys.size()) return;
    if (step.arms)
        set_vendor_arm_manipulators(play.game.tick.mobys[moby], vendor_class_joint_map(play), step.arms->add,
                                    step.arms->entries);
    apply_moby_anim_commands(play, present, moby, step.commands);
    // The extra advance is made only in a frame that asks for a sequence, and is skipped when the
    // vendor's class data is not found.
    if (step.sequence_request == 0) return;
    if (const formats::MobyBindPose* cls = class_data_lookup(play.class_templates.get(), kVendorMobyClass))
        formats::anim_advance(play.game.tick.mobys[moby].anim, *cls);
}

std::optional<std::filesystem::path> salesman_line_path(uint32_t line) {
    if (line < kFrameLineBase) return std::nullopt;
    return fmt::format("global/vendor_audio/{:03}.bin", line - kFrameLineBase);
}

// Steps the open screen once. The order of the blocks is part of the contract: the menu step comes
// first because all else reads its results, and the exit block comes last because it clears the
// state and may despawn the moby that the earlier blocks use.
void vendor_frame_run(VendorInteract& s, gameplay::Play& play, gameplay::MenuMode& menu, uint64_t frame,
                      VendorFrameInputs& in, std::string& out, std::string& err) {
    // A closed screen hands control back by setting mode 0, and withdraws its tick request so that
    // none is left standing.
    if (!s.menu || s.opened == 0) {
        menu.mode = 0;
        menu.tick_request = 0;
        return;
    }
    // Whether the game tick ran on this screen's request since the last run.
    const bool tick_ran = std::exchange(menu.tick_ran, uint8_t{0}) != 0;
    const game::PadState& pad = play.game.tick.pad;
    // The step may change in.game, which is the start state's progress, so the purchase code below
    // reads values from after the sale.
    game::vendor::VendorFrameOut step = game::vendor::vendor_menu_step(
        *s.menu, {pad.buttons, pad.pressed}, {in.game, in.items, s.give, in.texts, s.seed, in.animator});
    // This stands before the demo block, which sets a new request, so a hand item chosen in one
    // run is passed on in the next. The request is cleared even when there is nowhere to put it.
    if (s.hand_request) {
        const int32_t hand = *std::exchange(s.hand_request, std::nullopt);
        if (in.requests) in.requests->hand_item = hand;
    }
    // A weapon bought is demonstrated: the screen stays open behind the demo
    // and closes when it has ended.
    bool exit = step.finished != 0 && step.demo_present == 0;
    if (step.demo_present != 0) {
        out += fmt::format("interact: frame {}: VendorStartWeaponDemo: item {} scene unknown_1530[{}], stream {}\n",
                           frame, step.demo_item, step.demo_scene, step.demo_voice);
        // The item without a hand model asks for hand 0; any other asks for its own number.
        s.hand_request = step.demo_item == kFrameItemWithoutHand ? 0 : game::narrow<int32_t>(step.demo_item);
        if (s.vendor_moby) {
            menu_render::queue_weapon_demo_scene(step.demo_scene, *s.vendor_moby);
        } else {
            // Without a vendor moby no demo scene can be queued, so the screen closes at once. The
            // cue added here is still heard, because the sounds are played before the exit block.
            exit = true;
            step.cues.push_back(kFrameNoDemoSound);
        }
    }
    const uint8_t substate = s.menu->state;
    // The demo's end closes the screen and stops the salesman.
    bool stop_voice = false;
    // The substate is tested first, so take_demo_ended is not called while no demo is on. `exit`
    // and `stop_voice` are set together, and the speech is stopped only on this way out.
    if (substate == kFrameDemoState && in.take_demo_ended && in.take_demo_ended()) exit = stop_voice = true;
    if (stop_voice && exit && in.sound.audio && in.sound.scene)
        in.sound.scene->scene_audio_command(*in.sound.audio, {game::kSceneStopSpeech, 0, nullptr});
    // This is worked out anew in each run and guards every later use of the index into the moby
    // array.
    const bool vendor = s.vendor_moby && *s.vendor_moby < play.game.tick.mobys.size();
    vendor_step_moby(play, vendor, s.vendor_moby.value_or(0), step);
    // The comparison needs the substate of the previous run, so it has to stand before s.substate
    // is overwritten below.
    if (s.trace && (s.substate != substate || exit)) {
        const bool world = s.menu->exit_countdown == 0 && (substate == 0 || substate == 2);
        out += fmt::format("interact: frame {}: vendor substate {} (t {}, fade {:.2f}, pre-fade {}, world {}, exit {}) "
                           "{} ms after \u25b3\n",
                           frame, substate, s.menu->state_frames, s.menu->fade, s.menu->exit_countdown, world, exit,
                           frame_ms_since(s.opened_at));
    }
    s.substate = substate;
    // The vendor camera is placed while the menu is not leaving; a saved
    // camera keeps the placement it was built from.
    const VendorCameraRecord camera = vendor_screen_camera(s, play);
    if (s.menu->exit_countdown == 0) s.camera = camera;
    // The stored placement is what vendor_screen_camera starts from in the next run. It is updated
    // during the exit countdown too, unlike s.camera.
    if (s.saved_camera) s.placement = camera;
    if (in.layers)
        if (const std::optional<game::menus::menu_draw::Dim> dim = vendor_fade_dim(s.menu->fade))
            in.layers->push_back(*dim);
    // A nonzero spin_frozen holds the spin at its last value without resetting it.
    if (s.spin_frozen == 0) s.spin = vendor_spin_step(s.spin);
    // The screens are redrawn while the menu runs, and while it opens or
    // leaves for its first 37 frames.
    if (s.menu->exit_countdown == 0 &&
        (substate == 1 || ((substate == 0 || substate == 2) && s.menu->state_frames < kFrameScreenFrames)))
        s.screens = game::vendor::vendor_screens_build(*s.menu, s.canvas_sizes, s.seed, in.texts);
    if (in.feed) {
        in.feed->show_flag = 0;
        in.feed->second_flag = exit ? 0 : 1;
    }
    if (const std::optional<std::string> line = vendor_purchase_line(frame, step, in.game)) out += *line;
    // The purchase pays from the start state's bolts; the game state keeps its
    // own count, which each tick's exchange copies back over the start
    // state's, so it pays there too (the screen lets the tick run).
    if (step.purchase_kind != game::vendor::kPurchaseNone) play.game.game.bolts = in.game.bolts;
    if (!step.cues.empty() && s.trace)
        out += fmt::format("interact: frame {}: vendor sounds {}\n", frame, frame_byte_list(step.cues));
    // The cues are played while the vendor moby still exists, since the exit block may remove it.
    // The listener is taken from the follow camera's view, not from the vendor camera.
    play_vendor_sounds(play, in.sound, vendor, s.vendor_moby.value_or(0), step.cues,
                       gameplay::listener_from_camera(play.game.tick.camera.view));
    const std::optional<std::filesystem::path> path =
        step.line_present != 0 ? salesman_line_path(step.line) : std::nullopt;
    if (path) {
        // A line that cannot be read is reported as an error and skipped; the screen goes on
        // without the speech.
        if (auto bytes = read_data_file(in.root, in.root / *path); !bytes) {
            err += fmt::format("interact: salesman line {}: {}\n", step.line, bytes.error().alternate());
        } else {
            if (s.trace)
                out += fmt::format("interact: frame {}: salesman line {} (vendor_audio {:03})\n", frame, step.line,
                                   step.line - kFrameLineBase);
            // The bytes are moved into a shared buffer, so the scene command can share them beyond
            // this call without another copy.
            if (in.sound.audio && in.sound.scene)
                in.sound.scene->scene_audio_command(
                    *in.sound.audio, {game::kSceneSpeech, 0,
                                      std::make_shared<const std::vector<uint8_t>>(std::move(*bytes))});
        }
    }
    // While the game tick is held the screen keeps the sound going, also
    // through the steps that count down to the closing.
    if (in.sound.audio && in.sound.scene && !tick_ran) in.sound.scene->sound_frame(*in.sound.audio, play);
    if (exit) {
        // This part only computes the return pose, the pose request and the ambience for a spawned
        // vendor. It has to run before the next block, which despawns the moby the pose is read
        // from.
        if (s.spawned) {
            // Leaving a vendor spawned for the visit puts the hero beside
            // it, turned a quarter away from it, and asks for the pose; the
            // ambience is the one of where he stands then.
            s.spawned = false;
            play.menu_mode_word = 0;
            if (vendor) {
                const std::array<formats::Ps2Float, 4> pose =
                    spawned_vendor_return_pose(play.game.tick.mobys[*s.vendor_moby]);
                // The let-go snapshot below takes the slot whenever the
                // camera was kept, as it always is for a spawned vendor.
                if (!s.saved_camera) {
                    game::HeroSnapshot back = game::hero_snapshot_build(play.game.tick.hero);
                    menu_render::freeze_pose_override(back, pose);
                    play.game.game.hero_snapshot_cache.emplace(play.tick(), std::move(back));
                }
                std::array<uint8_t, 48> request{};
                request[0] = kFramePoseRequest;
                play.pose_requests.push_back(request);
                frame_ambience_at(in.sound, pose);
            }
        }
        // The two branches exclude each other: with a saved camera the hero stays put and the
        // vendor goes, otherwise the vendor stays and the hero is moved.
        if (s.saved_camera) {
            // A vendor spawned for the visit goes again, and the hero is let
            // go where he stands.
            game::HeroSnapshot back = game::hero_snapshot_build(play.game.tick.hero);
            game::hero_snapshot_add_override(back, scene_render::hero_state_override(0));
            play.game.game.hero_snapshot_cache.emplace(play.tick(), std::move(back));
            // The `vendor` check matters here because the index may be unset or past the end of
            // the array.
            if (vendor) game::despawn_moby_at(play.game.tick.mobys, play.game.game, *s.vendor_moby, play.tick());
            s.saved_camera.reset();
            // Clearing the placement along with the saved camera makes the next visit start from
            // its own saved eye and not from this one's last position.
            s.placement.reset();
        } else if (vendor && s.camera) {
            // The hero is put back in front of the vendor, out of the
            // cut-scene state, through a fresh snapshot.
            const std::array<formats::Ps2Float, 4> pose = vendor_return_pose(play.game.tick.mobys[*s.vendor_moby]);
            game::HeroSnapshot back = game::hero_snapshot_build(play.game.tick.hero);
            menu_render::freeze_pose_override(back, pose);
            play.game.game.hero_snapshot_cache.emplace(play.tick(), std::move(back));
            frame_ambience_at(in.sound, pose);
        }
        s.spawned = false;
        s.opened_at.reset();
        s.camera.reset();
        play.menu_mode_word = 0;
        if (in.sound.audio && in.sound.scene) in.sound.scene->stop_scene_voice(*in.sound.audio, true);
        std::string ammo = "[";
        // At most ten ammo counts are printed, fewer if the array is shorter.
        for (size_t k = 0; k < std::min(kFrameAmmoShown, in.game.ammo.size()); ++k)
            ammo += fmt::format("{}{}", k == 0 ? "" : ", ", in.game.ammo[k]);
        out += fmt::format("interact: frame {}: VendorExit: mode 0 (bolts {}, ammo {}])\n", frame, in.game.bolts, ammo);
        s.menu.reset();
        s.screens = {};
        // A zero here, like the null menu, makes later runs take the early return at the top until
        // the screen is opened again.
        s.opened = 0;
        s.substate.reset();
        s.gold_upgrade = false;
        menu.mode = 0;
        menu.tick_request = 0;
        return;
    }
    // The request is renewed in each run: substates 0 and 2 let the game tick run, and the others
    // hold it. In the next run tick_ran tells whether the tick took place, which decides who keeps
    // the sound going.
    menu.tick_request = substate == 0 || substate == 2 ? 1 : 0;
}

}  // namespace qz::engine::interact_render
