/*
 * Runs the pause menu for one frame and carries its results into the game. pause_mode_run either
 * advances a pending fade or runs the open page, whose update output becomes a PauseAction; that
 * record then drives sounds, dialogue, equipment, level exits and the close. A close that needs a
 * fade is parked in MenuRt and carried out by post_action_fade_step over later frames. Further
 * down are the code that opens a page and patches its progress list, the dialogue line's command
 * loop, and the adapters that give the pages their files, voice, pictures and ammo.
 */
#include "qz-engine/src/menu_render/pause_frame.hpp"

#include <algorithm>
#include <bit>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/src/checked.hpp"
#include "qz-engine/src/data/data_files.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/menu_render/menus_frame.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-game/src/audio/scene.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/ints.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/menus/pause/frame/menu_frame.hpp"
#include "qz-game/src/menus/pause/pages.hpp"
#include "qz-game/src/travel/fades.hpp"

namespace qz::engine::menu_render {

namespace {

// Steps run from 0 to 15, one per frame, so the pending action is carried out in the sixteenth
// frame of the fade.
constexpr uint32_t kPauseFadeSteps = 16;
// The freeze screen a card dialog of the saves pages opens, and the page
// kind whose open menu keeps the menu voice on.
constexpr int32_t kPauseCardDialogKind = 3;
constexpr uint32_t kPauseVoicePageKind = 32;
constexpr uint32_t kPauseDroneDeviceItem = 24;
constexpr uint8_t kPauseDronesShownMost = 6;
// The saves pages' request bit of a kind-4 list entry.
constexpr uint32_t kPauseCardDialogRequest = 2;
// The progress entries of a page: the counted progress and bonus bytes,
// the bonus count's most, and the first of the four entries.
constexpr size_t kPauseProgressBytes = 30, kPauseBonusBytes = 36, kPauseProgressFirstEntry = 5;
constexpr uint32_t kPauseBonusMost = 10;
// The dialogue voice's start command with its flag byte set.
constexpr uint64_t kPauseDialogueStart = 0x0101;

// The unsigned cast makes a negative discriminant fade too: -1 becomes 4294967295, while 0 and 1
// do not fade. pause_page_run sorts out kPostActionNone before it asks.
bool pause_post_action_fades(int32_t discriminant) { return std::bit_cast<uint32_t>(discriminant) >= 2; }

std::string pause_equip_text(const PauseEquipRequest& request) {
    std::string out = "[";
    for (size_t k = 0; k < request.items.size(); ++k) {
        if (k != 0) out += ", ";
        const std::optional<uint32_t>& item = at(request.items, k);
        out += item ? fmt::format("{}", *item) : std::string("none");
    }
    return out + "]";
}

// A replay movie of the pause menu: no continuation, no skip override, a
// fade of 4 steps, black from the first step, no menu return.
movie_render::MovieRequest pause_replay_request(int32_t file, int32_t movie, std::optional<uint8_t> language) {
    movie_render::MovieRequest r;
    r.file = file;
    r.movie = movie;
    r.fade_length = 4;
    r.language = language;
    r.no_fade = true;
    return r;
}

// The file number is the movie value plus an offset chosen by the kind: value 5 gives file 7 for
// kind 3, file 45 for kind 4 and file 75 for any other kind. Only that last case fixes the
// language, to 0; the others leave it to the game's.
void pause_replay_movie(gameplay::MenuMode& mode, int32_t request_word, uint32_t kind, uint32_t value,
                        PauseFrameHubs& hubs) {
    const int32_t v = game::narrow<int32_t>(value);
    if (kind == 3) {
        mode.replay_mode = 2;
        // With a request word of 0 no movie is queued, yet the replay mode has already become 2.
        if (request_word != 0) hubs.movie_request_push(pause_replay_request(game::strict_add(v, 2), v, std::nullopt));
    } else if (kind == 4) {
        mode.replay_mode = 1;
        hubs.movie_request_push(pause_replay_request(game::strict_add(v, 40), v, std::nullopt));
    } else {
        mode.replay_mode = 1;
        hubs.movie_request_push(pause_replay_request(game::strict_add(v, 70), v, uint8_t{0}));
    }
}

}  // namespace

std::string post_action_text(const PostAction& action) {
    switch (action.discriminant) {
        case kPostActionShipTravel: return fmt::format("ShipTravel({})", action.first);
        case kPostActionMovie: return fmt::format("Movie {{ kind: {}, arg: {} }}", action.first, action.second);
        case kPostActionScene: return fmt::format("Scene({})", action.first);
        case kPostActionSlideshow: return "Slideshow";
        default: return "Resume";
    }
}

std::string pause_code_grant_text(const PauseCodeEntry& entry) {
    static constexpr std::array<const char*, 5> kNames = {"Item", "Planet", "Flag", "SkillPoint", "None"};
    // The bounds check comes before the lookup, so a tag of 5 or more prints as None instead of
    // indexing past the five names.
    const char* name = entry.grant_tag < kNames.size() ? at(kNames, static_cast<size_t>(entry.grant_tag)) : "None";
    return fmt::format("{}({})", name, entry.grant_value);
}

// Turns the update's flags and values into optional requests, so that later steps act only on what
// happened in this frame. It also changes the menu: the saves page's card dialog bit is consumed
// here.
PauseAction pause_action_record(game::PauseMenu& menu, const game::PauseMenuOutput& out) {
    PauseAction a;
    if (out.transition_started) a.transition = out.transition;
    if (out.page_entered) a.page_entered = out.entered_page;
    a.sounds = out.sound_events;
    if (out.closed) a.close = {game::narrow<int32_t>(out.close_kind), out.close_value, out.close_second.value_or(0)};
    PauseEquipRequest equip;
    bool changed = false;
    for (size_t k = 0; k < equip.items.size(); ++k) {
        const std::array<uint32_t, 2>& change = at(out.equipment_changes, k);
        // The first word says whether the slot changed and the second is the new item, so a change
        // to item 0 still counts as a request.
        if (change[0] == 0) continue;
        at(equip.items, k) = change[1];
        changed = true;
    }
    // Left empty when no slot changed, because the mere presence of equip raises a HUD event in
    // pause_action_hand_offs.
    if (changed) a.equip = equip;
    a.drone_device = out.item24 != 0;
    // The Helpdesk's voice request names the line to load; her talk start
    // starts it.
    if (out.voice_request != 0) a.dialogue = {1, out.voice_id, false, false};
    // Has to follow the voice request, whose assignment replaces the whole dialogue record and
    // would wipe the start flag.
    if (out.talk_started != 0) a.dialogue.start = true;
    if (out.saves_start_level) a.level_exit = *out.saves_start_level;
    if (out.saves_loaded_game != 0) a.saved_byte = 1;
    uint32_t& requests = menu.saves_page.menu_requests;
    if ((requests & kPauseCardDialogRequest) != 0) {
        // Clearing the bit makes one request open one dialog; the other request bits keep their
        // values.
        requests &= ~kPauseCardDialogRequest;
        a.freeze = true;
        a.freeze_argument = out.suspended ? std::bit_cast<int32_t>(out.suspended_value) : 0;
    }
    return a;
}

// Answers 1 for an item above 36, one outside either table, or one that is not owned. An owned
// item 24 with levels[24] equal to 3 gives 3, and a stored 0 comes back as 0.
uint32_t item_level_count(std::span<const uint8_t> owned, std::span<const uint32_t> levels, uint32_t item) {
    if (item > 36 || item >= owned.size() || owned[item] == 0) return 1;
    return item < levels.size() ? levels[item] : 1;
}

void apply_equip_requests(HeroStatus& requests, const PauseEquipRequest& request) {
    // The order must match PauseEquipRequest::items: hand first, then the three words for feet,
    // head and back. A slot without a request leaves its earlier value standing.
    const std::array<int32_t*, 4> items{&requests.hand_item, &requests.words[0], &requests.words[1],
                                        &requests.words[2]};
    for (size_t k = 0; k < items.size(); ++k)
        if (const std::optional<uint32_t>& item = at(request.items, k)) *at(items, k) = game::narrow<int32_t>(*item);
}

// Draws one fade step per call and, on the last one, carries out the pending action. The caller
// passes mix as false when it has already mixed this frame's menu audio, which keeps it to one mix
// per frame.
void post_action_fade_step(MenuRt& rt, gameplay::MenuMode& mode, gameplay::Play& play, int32_t request_word,
                           PauseFrameHubs& hubs, uint64_t frame, bool mix, std::string& out) {
    PostActionFade& fade = rt.post_action;
    if (fade.pending.discriminant == kPostActionNone) return;
    // Drawn before the step test, so the last step also covers the screen in the frame that
    // changes the mode.
    game::menu_fade_quad(fade.step, rt.fade_layers);
    if (fade.step + 1 < kPauseFadeSteps) {
        fade.step += 1;
        if (mix && hubs.has_audio()) hubs.mix_menu_audio_frame();
        return;
    }
    // The action is moved out and the step rewound before any of the work, so the fade is ready
    // for another close.
    const PostAction action = std::exchange(fade.pending, PostAction{});
    fade.step = 0;
    play.menu_mode_word = 0;
    // Saved before the branches below overwrite the replay mode, as the movie and scene actions
    // do.
    fade.saved_replay_mode = mode.replay_mode;
    if (action.discriminant == kPostActionMovie) {
        pause_replay_movie(mode, request_word, action.first, action.second, hubs);
        mode.mode = kMenuModeGame;
        if (hubs.has_audio()) {
            hubs.rebuild_audio_state();
            hubs.stop_scene_voice(true);
            if (mix) hubs.mix_menu_audio_frame();
        }
    } else {
        if (action.discriminant == kPostActionScene) {
            mode.replay_mode = 1;
            hubs.scene_talk_reset();
            // The scene is not started here: it is queued as a flow request for the game, and the
            // mode goes back to 0 below.
            play.game.game.flow_requests.push_back(game::FlowRequest{0, 0, action.first});
        }
        if (hubs.has_audio()) {
            hubs.stop_scene_voice(true);
            if (mix) hubs.mix_menu_audio_frame();
        }
        if (action.discriminant == kPostActionSlideshow) {
            hubs.slideshow_new();
            mode.mode = kMenuModeSlideshow;
            // Sets the word again after it was cleared above, since the slideshow is the one
            // action that stays in a menu mode.
            play.menu_mode_word = kMenuModeSlideshow;
            out += fmt::format("menus: frame {}: EnterSlideshowMode: mode 7 (FadeToBlack(8){})\n", frame, " over black");
        } else {
            mode.mode = kMenuModeGame;
        }
    }
    out += fmt::format("menus: frame {}: post-action {} after FadeToBlack(16) (replay mode 0x15eed8 = {})\n", frame,
                       post_action_text(action), mode.replay_mode);
}

namespace {

// What the action asks for besides the close, in the fixed order.
void pause_action_hand_offs(const PauseAction& action, gameplay::Play& play, HeroStatus* requests,
                            PauseFrameHubs& hubs, uint64_t frame, std::string& out) {
    if (action.transition)
        out += fmt::format("menus: frame {}: transition {:#x} \u2192 {:#x} (kind 1, 12 ticks)\n", frame,
                           (*action.transition)[0], (*action.transition)[1]);
    if (action.page_entered)
        out += fmt::format("menus: frame {}: page {:#x} entered (kind {:#x})\n", frame, *action.page_entered,
                           hubs.page_kind());
    if (action.quit_game)
        out += fmt::format("menus: frame {}: Quit Game \u25cb (0x13d384 = 0, 0x15f5c0 = \u22121, 0x15f570 = 1)\n",
                           frame);
    if (action.level_exit) hubs.queue_level_exit(*action.level_exit);
    // 2 stands for no choice, here as in pause_mode_run; 0 and 1 are real answers and must be
    // passed on.
    if (action.end_page != 2) hubs.set_end_page(action.end_page);
    if (const std::optional<PauseCodeEntry>& code = action.code_entry) {
        out += fmt::format("menus: frame {}: code entry: {}\n", frame, pause_code_grant_text(*code));
        // Only an accepted code is counted and remembered, while a refused one is still logged and
        // may still play its sound.
        if (code->accepted) {
            play.code_count = game::strict_add(play.code_count, 1u);
            play.last_code = code->code;
        }
        if (hubs.has_audio() && code->sound) hubs.play_code_sound();
    }
    if (action.saved_byte != 2) play.saved_state = action.saved_byte;
    if (action.language) {
        hubs.language_changed(*action.language);
        play.language_word = *action.language;
        out += fmt::format("menus: frame {}: language 0x15ed88 = {}\n", frame, *action.language);
    }
    if (const std::optional<PauseEquipRequest>& equip = action.equip) {
        // Raised even if the equip request is empty; only applying and logging it depend on a slot
        // being filled.
        hubs.hud_event(4, 180);
        if (*equip != PauseEquipRequest{}) {
            if (requests) apply_equip_requests(*requests, *equip);
            out += fmt::format("menus: frame {}: equip requests (hand, feet, head, back) {}\n", frame,
                               pause_equip_text(*equip));
        }
    }
    if (action.drone_device) {
        const uint32_t n = hubs.item_level_count(kPauseDroneDeviceItem);
        if (n != 0) {
            if (requests) requests->flag = 1;
            // The sum is made in 64 bits so that it can't wrap before the cap: 4 drones shown and
            // an item level of 3 give 7, stored as 6.
            play.drones_shown = static_cast<uint8_t>(
                std::min<uint64_t>(uint64_t{play.drones_shown} + n, kPauseDronesShownMost));
            out += fmt::format("menus: frame {}: drone device: {} drones shown, launch requested\n", frame,
                               play.drones_shown);
        }
    }
}

// The open page's run; answers its action record.
PauseAction pause_page_run(MenuRt& rt, gameplay::MenuMode& mode, gameplay::Play& play, int32_t request_word,
                           HeroStatus* requests, PauseFrameHubs& hubs, uint64_t frame, std::string& out) {
    // The port page and the card state are brought up to date before the update reads them. The
    // page's changes are applied right after it, and the card state is handed back at the end on
    // every path, closing or not.
    hubs.sync_port_options_page();
    hubs.pull_card_state();
    PauseAction action = hubs.widget_update();
    if (action.help) play.help_shown = 1;
    hubs.apply_port_options_page();
    const int32_t close = action.close.discriminant;
    if (rt.trace && !action.sounds.empty())
        out += fmt::format("menus: frame {}: sounds [{}]\n", frame, fmt::join(action.sounds, ", "));
    if (hubs.has_audio()) {
        // The menu voice lasts only while the page of kind 32 stays open; a close in this frame
        // turns it off even though page_kind may still answer 32.
        hubs.set_menu_voice(close == kPostActionNone && hubs.page_kind() == kPauseVoicePageKind);
        hubs.play_menu_sounds(action.sounds);
        // Closes that fade are left out here: their scene voice is stopped when the fade ends, in
        // post_action_fade_step.
        if (close == kPostActionResume || close == kPostActionShipTravel)
            hubs.stop_scene_voice(close == kPostActionResume);
        hubs.mix_menu_audio_frame();
    }
    hubs.dialogue_line_step(action.dialogue, frame);
    pause_action_hand_offs(action, play, requests, hubs, frame, out);
    bool post_action = false;
    if (close == kPostActionNone) {
        hubs.widget_draw(rt.draw_list);
    } else {
        hubs.map_state_back();
        // Cleared only if it still says pause, so a value set by something else during this run
        // survives.
        if (play.menu_mode_word == kMenuModePause) play.menu_mode_word = 0;
        if (!pause_post_action_fades(close)) {
            if (close == kPostActionShipTravel) {
                out += fmt::format("menus: frame {}: post-action ShipTravelTo({})\n", frame, action.close.first);
                hubs.queue_ship_travel(game::narrow<int32_t>(action.close.first));
            }
            // Resume and ship travel return to the game at once. A fading close leaves the mode
            // alone, which brings pause_mode_run back each frame to advance the fade.
            mode.mode = kMenuModeGame;
            out += fmt::format("menus: frame {}: menu closed, mode 0 (stub calls {})\n", frame, hubs.stub_calls());
        } else {
            out += fmt::format("menus: frame {}: menu closed, post-action {}: FadeToBlack(16) over the menu image "
                               "first\n",
                               frame, post_action_text(action.close));
            rt.post_action.pending = action.close;
            rt.post_action.step = 0;
            post_action = true;
        }
    }
    hubs.menu_models_hand_off();
    hubs.return_card_state();
    // The first fade step belongs to the closing frame itself, but waits until the models and the
    // card state have been handed over. Mix is false because the menu audio was mixed above.
    if (post_action) post_action_fade_step(rt, mode, play, request_word, hubs, frame, false, out);
    return action;
}

}  // namespace

void pause_mode_run(MenuRt& rt, gameplay::MenuMode& mode, gameplay::Play& play, int32_t request_word,
                    HeroStatus* requests, PauseFrameHubs& hubs, uint64_t frame, std::string& out) {
    PauseAction action;
    // A pending fade takes precedence over the page, so a closed page is neither updated nor drawn
    // while the screen darkens.
    if (rt.post_action.pending.discriminant != kPostActionNone) {
        post_action_fade_step(rt, mode, play, request_word, hubs, frame, true, out);
    } else if (hubs.has_pause()) {
        action = pause_page_run(rt, mode, play, request_word, requests, hubs, frame, out);
    }
    // Asked for on every run, fading or not, and after the page, so a choice made in this frame is
    // saved in the same frame.
    if (const std::optional<uint8_t> choice = hubs.take_end_page(); choice && *choice != 2)
        hubs.challenge_mode_save(*choice);
    // The mode is tested again because the page may have closed to the game in this run, and a
    // freeze screen must not open over mode 0.
    if (action.freeze && mode.mode == kMenuModePause) hubs.mode_freeze_init(kPauseCardDialogKind, action.freeze_argument);
}

PauseAction widget_update_hub(game::PauseMenu& menu, const game::MenuPadInput& pad, game::MenuGameView& game,
                              const game::PauseMenuNeighbours& neighbours) {
    const game::PauseMenuOutput out = game::pause_menu_update(menu, pad, game, 0, neighbours);
    return pause_action_record(menu, out);
}

void widget_draw_hub(game::PauseMenu& menu, game::MenuGameView& game, uint64_t frame,
                     const game::PauseMenuNeighbours& neighbours, game::MenuDrawList& layers) {
    // The 64-bit frame counter is cut to its low 32 bits, so the menu's counter starts again at 0
    // after 4294967295.
    game::pause_menu_draw(menu, game, game::MenuEngineFrame{game::wrapping_cast<uint32_t>(frame), {}}, {}, neighbours,
                          layers);
}

void open_pause_page(game::PauseMenu& menu, uint32_t kind, const game::MenuGameView& game) {
    game::pause_menu_open(menu, kind, game);
}

// Opens the page, then writes the progress into the list's entries 5 to 8 and the text ids at the
// same positions. With 20 progress bytes set, 9 bonus bytes and the bonus flag, a is 20 and b is
// 10: the kinds become 3, 2, 10, 3 and the ids 20435, 20442, 20439, 20440.
void open_pause_page(game::PauseMenu& menu, PauseOpenRecord& record, uint32_t kind, const game::MenuGameView& game,
                     const PauseOpenGame& open) {
    open_pause_page(menu, kind, game);
    // Counts bytes that are not zero among the first `most`; a shorter span is simply counted to
    // its end, and an empty one gives 0.
    const auto count_set = [](std::span<const uint8_t> bytes, size_t most) {
        uint32_t n = 0;
        for (size_t k = 0; k < std::min(bytes.size(), most); ++k) n += bytes[k] != 0 ? 1 : 0;
        return n;
    };
    const uint32_t a = count_set(open.progress_bytes, kPauseProgressBytes);
    const uint32_t bonus = count_set(open.bonus_bytes, kPauseBonusBytes) + (open.bonus_flag != 0 ? 1 : 0);
    const uint32_t b = std::min(bonus, kPauseBonusMost);
    const std::array<int16_t, 4> kinds = {
        static_cast<int16_t>((a > 14 ? 1 : 0) | 2), static_cast<int16_t>((a > 29 ? 1 : 0) | 2),
        static_cast<int16_t>(b < 10 ? 2 : 10), static_cast<int16_t>((b >= 10 ? 1 : 0) | 2)};
    // A list id of 0, an id missing from the map or a widget of another kind leaves the tables
    // untouched. The loop also stops at the table's end, so a short table is patched only in part.
    if (const auto it = menu.widget_map.find(record.progress_list);
        record.progress_list != 0 && it != menu.widget_map.end() && it->second.kind == 0) {
        std::vector<formats::MenuTableEntry>& table = it->second.table;
        for (size_t k = 0; k < kinds.size() && kPauseProgressFirstEntry + k < table.size(); ++k)
            table[kPauseProgressFirstEntry + k].kind = at(kinds, k);
    }
    // Index 8 is the highest one written, so the list needs at least nine ids; a shorter one is
    // left as it is.
    if (std::vector<uint32_t>& ids = record.progress_text_ids; ids.size() > 8) {
        ids[5] = a < 15 ? 20441 : 20435;
        ids[6] = a < 30 ? 20442 : 20436;
        ids[7] = b < 10 ? 20443 : 20439;
        ids[8] = b < 10 ? 20443 : 20440;
    }
}

std::optional<std::vector<uint8_t>> DataFolderDialogueFiles::read(const std::string& relative) {
    const std::filesystem::path root = data_root();
    auto bytes = read_data_file(root, root / relative);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

void SceneDialogueVoice::start(const std::shared_ptr<const std::vector<uint8_t>>& line) {
    game::scene_speech_start(audio_, line);
}

void SceneDialogueVoice::stop() { game::scene_speech_stop(audio_); }

// Applies this frame's line request to the play state, then works through the voice commands. A
// null voice keeps the states, clip and log lines going without sound.
void dialogue_line_step(gameplay::Play& play, std::optional<DialogueClip>& clip, const PauseDialogueLine& line,
                        uint64_t frame, uint32_t language, uint32_t level, DialogueLineFiles& files,
                        std::string& out, DialogueVoice* voice) {
    if (line.line_word == 1) play.dialogue_value = line.value;
    std::vector<uint64_t> commands;
    // A start counts only in mode 1 and state 3, the pair that a load command leaves behind. Its
    // command goes in front of the queued ones, so it plays the clip held now and not one loaded
    // further down.
    if (line.start && play.dialogue_mode == 1 && play.dialogue_state == 3) {
        play.dialogue_state = 4;
        commands.push_back(kPauseDialogueStart);
    }
    // Tested after the start, so when both come in one frame the state ends at 5, though the start
    // command is still carried out.
    if (line.stop && play.dialogue_state != 6 && play.dialogue_state != 7) play.dialogue_state = 5;
    for (const uint64_t queued : play.dialogue_commands) commands.push_back(queued);
    // Emptied before the loop runs, so commands behind a 255 are dropped and not kept for the next
    // frame.
    play.dialogue_commands.clear();
    for (const uint64_t command : commands) {
        const uint64_t kind = command & 0xFF;
        if (kind == 255) break;
        if (kind == 1) {
            // Needs a loaded clip, its bytes and a second byte that is not 0: 0x0101 plays the
            // line, while 0x0001 does nothing.
            if (clip && clip->bytes && ((command >> 8) & 0xFF) != 0 && voice) voice->start(clip->bytes);
            continue;
        }
        if (kind == 2) {
            clip.reset();
            if (voice) voice->stop();
            continue;
        }
        const uint32_t n = static_cast<uint32_t>(command >> 32);
        const std::optional<std::string> path =
            game::voice_line_path(game::wrapping_cast<int32_t>(n), game::wrapping_cast<int32_t>(language), level);
        std::optional<std::vector<uint8_t>> bytes = path ? files.read(*path) : std::nullopt;
        // The length is worked out while the bytes are still here, as they are moved into the clip
        // below. A missing path, an unreadable file or a length that can't be found all end in the
        // missing branch.
        const std::optional<uint64_t> ticks = bytes ? game::vag_duration_ticks(*bytes) : std::nullopt;
        if (ticks) {
            clip = DialogueClip{n, *ticks, std::make_shared<const std::vector<uint8_t>>(std::move(*bytes))};
            out += fmt::format("menus: frame {}: dialogue line {}: {} ticks\n", frame, n, *ticks);
        } else {
            clip.reset();
            out += fmt::format("menus: frame {}: dialogue line {}: missing\n", frame, n);
        }
        // Set for a missing line too, so a later start is still accepted; with the clip empty it
        // then plays nothing.
        play.dialogue_mode = 1;
        play.dialogue_state = 3;
    }
}

std::vector<game::MenuAmmoEntry> menu_ammo_table(const game::ProgressItemTables& items) {
    std::vector<game::MenuAmmoEntry> table(items.has_ammo.size());
    // Pairs the two item tables by index, so entry k holds item k's has_ammo and max_ammo values.
    for (size_t k = 0; k < table.size(); ++k) table[k] = {at(items.has_ammo, k), at(items.max_ammo, k)};
    return table;
}

uint32_t SectionPictureLists::picture_list_length(int32_t list_id) const {
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    return list_id < 0 ? 0 : game::section_image_count(static_cast<uint32_t>(list_id));
}

// Without a MenuRt the ammo table keeps its initial state, and fill then gives the pages no ammo
// source at all.
PausePageSources::PausePageSources(const gameplay::Play& play, const MenuRt* rt) {
    ammo.ammunition = play.game.tick.hero.item_counts;
    if (rt) ammo.table = rt->ammo_table;
}

void PausePageSources::fill(game::MenuPageSources& pages, const MenuRt* rt) const {
    // The pages receive pointers into this object, so it must stay alive and in place for as long
    // as they use them.
    pages.picture_lists = &pictures;
    pages.ammo = rt ? &ammo : nullptr;
}

}  // namespace qz::engine::menu_render
