/*
 * Every frame of sound leaves through audio_submit_frame, which counts it, hands it to the ring
 * and the optional WAV dump, and prints trace lines. Three producers feed it: the cut-scene
 * system, the menus, and a catch-up that mixes whatever is still missing to match the game's tick
 * count. They share AudioOut::frame_counter, so a frame submitted by the menus or a scene is one
 * the catch-up no longer mixes. Volumes, view mode and the under-water byte are copied into the
 * audio state before the game tick, and the cut-scene system runs after it. The systems return
 * early when the output or the audio state is absent, which is how a run without sound data stays
 * silent.
 */
#include "qz-engine/src/audio_out/audio_out.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/src/utf8.hpp"
#include "platform/src/audio_device.hpp"
#include "platform/src/camera.hpp"
#include "platform/src/math.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/gameplay/gameplay_plugin.hpp"
#include "qz-engine/src/gameplay/engine_feedback.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/services/game_audio.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/src/settings/switch_forms.hpp"
#include "qz-game/src/audio/class_sounds.hpp"

namespace qz::engine::audio_out {
namespace {

// Both periods count submits, not wall time. At the 60 submits per second that the trace line
// divides by, they are 1 second and 10 seconds.
constexpr uint64_t kAudioTraceEvery = 60;
constexpr uint64_t kAudioStatusEvery = 600;

// An unset switch gives nothing, and the game's own option volume then stays in charge. The clamp
// to 0..1024 in copy_audio_options applies to the option volumes, not to the value returned here.
std::optional<int32_t> audio_volume_switch(const char* name) {
    const std::optional<std::string> text = env_text(name);
    if (!text) return std::nullopt;
    return parse_i32_value(*text);
}

// Only labels trace lines. The sources -1 and -2 are handled by audio_submit_frame before it asks
// for a name, so a class without its own case prints as "moby".
const char* audio_trace_class_name(int16_t source) {
    switch (source) {
        case 0: return "Brannik";
        case 71: return "wrench";
        case 208: return "Vivavezev";
        default: return "moby";
    }
}

// The device side as the player's sample source.
class RingSampleSource final : public platform::AudioSource {
public:
    // The ring is shared with AudioOut instead of being lent by it, so neither the player nor the
    // output has to outlive the other.
    explicit RingSampleSource(std::shared_ptr<OutputRing> ring) : decoder_(std::move(ring)) {}
    float next_sample() override { return decoder_.next_sample(); }

private:
    MixerDecoder decoder_;
};

// The player of the whole run, as a resource.
struct AudioOutPlayer {
    // Empty when the device could not be opened. Held as a resource so that the player lives on
    // after the start system returns.
    std::optional<platform::AudioPlayer> player;
};

// A device that fails to open does not stop the audio side: the catch-up and the other producers
// do not look at the player, so frames are still mixed, counted and dumped.
void audio_player_start(platform::World& w) {
    const AudioOut* output = w.resource<AudioOut>();
    if (!output) return;
    auto opened = platform::AudioPlayer::open(std::make_unique<RingSampleSource>(output->ring));  // 48000 Hz, stereo
    AudioOutPlayer slot;
    if (opened) {
        slot.player.emplace(std::move(opened).value());
    } else {
        // Flushed first so that earlier buffered output appears before the error line when both
        // streams go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "audio: cannot open the audio device (%s); the game plays silent\n",
                     opened.error().c_str());
    }
    w.insert_resource(std::move(slot));
}

void audio_catch_up_system(platform::World& w) {
    AudioOut* output = w.resource_bypass_change<AudioOut>();
    auto* state = w.resource_bypass_change<gameplay::AudioState>();
    const GameTicks* ticks = w.resource<GameTicks>();
    if (!output || !state || !ticks) return;
    bool camera = false;
    // Only the existence of an entity with both components matters; the camera's values are not
    // read.
    w.each<const platform::Camera, const platform::Transform>(
        [&](platform::Entity, const platform::Camera&, const platform::Transform&) { camera = true; });
    audio_catch_up(*output, *state, ticks->value, camera);
}

// The under-water byte and the view mode are copied before the check for a start state, so they
// stay current without one. Only the volumes and the mono flag need the saved progress.
void audio_options_system(platform::World& w) {
    const AudioOut* output = w.resource<AudioOut>();
    auto* state = w.resource_bypass_change<gameplay::AudioState>();
    const StartState* start = w.resource<StartState>();
    if (!output || !state) return;
    const FogSettings* fog = w.resource<FogSettings>();
    copy_audio_underwater(*state, fog != nullptr && fog->underwater);
    const gameplay::Play* play = w.resource<gameplay::Play>();
    copy_audio_view_mode(*state, play ? std::optional<uint32_t>(play->game.game.flow_mode) : std::nullopt);
    if (!start) return;
    const Options o = options_of(start->progress);
    copy_audio_options(*output, *state, o.stereo, o.music_volume, o.effects_volume);
}

}  // namespace

void audio_output_system(platform::World& w) {
    auto* source = w.resource_bypass_change<SceneAudioSource>();
    AudioOut* output = w.resource_bypass_change<AudioOut>();
    auto* state = w.resource_bypass_change<gameplay::AudioState>();
    if (!source || !output || !state) return;
    const gameplay::Play* play = w.resource<gameplay::Play>();
    if (!play) {
        // Forgotten without a level in play, so the first tick of the next level is not compared
        // with a tick of the last one.
        source->remembered_tick.reset();
        return;
    }
    const std::optional<SceneAudioFlags> scene = source->scene->active_scene(w);
    const std::optional<uint64_t> tick = play->tick();
    // This call also updates remembered_tick while it decides, so it should run once per fixed
    // step, whether or not a scene turns out to be due.
    if (!scene_producer_due(source->remembered_tick, scene, tick)) return;
    const game::CameraOutput camera = scene_listener_camera(w.resource<gameplay::PlayView>());
    const game::HeroRecord& hero = play->game.tick.hero;
    game::ListenerFrame listener = listener_from_camera(camera, hero, state->underwater);
    // listener_from_camera leaves the hero position unset, so it is filled in here.
    listener.hero_position = {formats::ps2_to_ieee(hero.position.x).to_host(),
                              formats::ps2_to_ieee(hero.position.y).to_host(),
                              formats::ps2_to_ieee(hero.position.z).to_host()};
    const gameplay::MobyTableOwners owners(play->game.tick.mobys);
    // The frame inputs hold a bare pointer to this collision object, so it must stay in scope
    // until scene_audio_output returns. A level without collision data passes null.
    std::optional<game::LevelVoiceCollision> collision;
    if (state->level.collision) collision.emplace(*state->level.collision);
    game::GameAudioFrameNeighbours neighbours;
    const game::AudioFrameInputs in{owners, collision ? &*collision : nullptr, neighbours};
    // The audio step takes the seed by reference and may advance it. Working on a copy keeps sound
    // from changing the game's own random sequence.
    uint32_t seed = play->game.tick.seed;
    // The 64-bit tick is cut to its low 32 bits: tick 4294967301 is passed as 5.
    scene_audio_output(*output, *state, *scene, listener, game::wrapping_cast<uint32_t>(*tick), seed, in);
}

// From the hero only the water level is taken. A caller that needs the hero position must set it
// afterwards, as menu_listener and audio_output_system do.
game::ListenerFrame listener_from_camera(const game::CameraOutput& camera, const game::HeroRecord& hero,
                                         uint8_t underwater) {
    auto finite = [](formats::Ps2Float f) { return formats::ps2_to_ieee(f).to_host(); };
    game::ListenerFrame f;
    f.camera_position = {finite(camera.eye[0]), finite(camera.eye[1]), finite(camera.eye[2])};
    for (size_t r = 0; r < 3; ++r)
        f.camera_rows[r] = {finite(camera.rows[r].x), finite(camera.rows[r].y), finite(camera.rows[r].z)};
    f.water_height = finite(hero.water_level);
    f.underwater = underwater;
    return f;
}

// Of the scene's flags only run_frame_update is used here. The submit happens even when it is
// false, so the step still counts as one audio tick and the catch-up does not mix it a second
// time.
void scene_audio_output(AudioOut& output, game::AudioState& state, const SceneAudioFlags& scene,
                        const game::ListenerFrame& listener, uint32_t tick, uint32_t& seed,
                        const game::AudioFrameInputs& in, std::FILE* out) {
    output.frame_buffer.clear();
    game::scene_audio_step(state, scene.run_frame_update, listener, tick, seed, in, output.frame_buffer);
    audio_submit_frame(output, state, out);
}

// An unset switch matches nothing. The comparison is textual, not numeric: " 1 " matches "1", but
// "01" and "true" do not.
bool audio_switch_is(const std::optional<std::string>& text, std::string_view value) {
    return text && trim_ws(*text) == value;
}

AudioOutSwitches audio_out_switches_from_env() {
    AudioOutSwitches sw;
    sw.music_volume = audio_volume_switch("QZ_AUDIO_MUSIC");
    sw.effects_volume = audio_volume_switch("QZ_AUDIO_SFX");
    const std::optional<std::string> seconds = env_text("QZ_AUDIO_WAV_SECONDS");
    // The view points into the local string above, which stays alive for the whole call.
    sw.wav_limit = wav_limit_frames(seconds ? std::optional<std::string_view>(*seconds) : std::nullopt);
    // Read raw, unlike the other switches here, because a path has to be used exactly as it was
    // set.
    sw.wav_path = env_raw("QZ_AUDIO_WAV");
    sw.trace = audio_switch_is(env_text("QZ_AUDIO_TRACE"), "1");
    sw.reverb_off = audio_switch_is(env_text("QZ_REVERB"), "0");
    return sw;
}

// Written out by hand because the destructor writes the WAV dump. After the move the source has no
// ring, scene or mixer, so it may be destroyed or assigned to but not submitted to.
AudioOut::AudioOut(AudioOut&& o) noexcept
    : frame_buffer(std::move(o.frame_buffer)), wav_dump(std::move(o.wav_dump)), ring(std::move(o.ring)),
      frame_counter(o.frame_counter), trace_on(o.trace_on), effects_override(o.effects_override),
      music_override(o.music_override), last_report_tick(o.last_report_tick), scene(std::move(o.scene)),
      mixer(std::move(o.mixer)), menu_frames(o.menu_frames), menu_submit(o.menu_submit) {
    // A moved-from optional still counts as holding a value. Without this reset the source's
    // destructor would write a dump as well.
    o.wav_dump.reset();
}

AudioOut& AudioOut::operator=(AudioOut&& o) noexcept {
    // Without this check a self-assignment would write out and then drop the object's own dump.
    if (this != &o) {
        // The dump held so far is written before it is replaced, since the destructor will no
        // longer see it.
        if (wav_dump) write_audio_wav_dump(*wav_dump, stdout, stderr);
        frame_buffer = std::move(o.frame_buffer);
        wav_dump = std::move(o.wav_dump);
        o.wav_dump.reset();
        ring = std::move(o.ring);
        frame_counter = o.frame_counter;
        trace_on = o.trace_on;
        effects_override = o.effects_override;
        music_override = o.music_override;
        last_report_tick = o.last_report_tick;
        scene = std::move(o.scene);
        mixer = std::move(o.mixer);
        menu_frames = o.menu_frames;
        menu_submit = o.menu_submit;
    }
    return *this;
}

AudioOut::~AudioOut() {
    if (wav_dump) write_audio_wav_dump(*wav_dump, stdout, stderr);
}

// A switch that is not set leaves its field alone. The settings stored in the audio state are lost
// when a level replaces that state, which is why level_audio_state copies them; those stored in
// the output stay for the run.
void apply_audio_out_switches(const AudioOutSwitches& sw, AudioOut& output, game::AudioState& state,
                              std::FILE* out) {
    if (sw.music_volume) {
        state.music_volume = *sw.music_volume;
        // Tells copy_audio_options to leave this volume alone; otherwise the next fixed step would
        // overwrite it with the option's value.
        output.music_override = 1;
    }
    if (sw.effects_volume) {
        state.effects_volume = *sw.effects_volume;
        output.effects_override = 1;
    }
    if (sw.wav_path) output.wav_dump = wav_dump_new(*sw.wav_path, sw.wav_limit);
    if (sw.trace) {
        // An engaged list, even an empty one, is what audio_submit_frame looks for before printing
        // entries.
        state.class_sound_trace.emplace();
        state.driver_trace.emplace();
        output.trace_on = 1;
    }
    if (sw.reverb_off) {
        state.spu.reverb_unit.enabled = 0;
        std::fputs("audio: QZ_REVERB=0: no reverb output\n", out);
        std::fflush(out);
    }
}

// The type is the index into the table: 4 gives "studio C" and 5 gives "hall". The bound comes
// from the table's size, so a name added at the end needs no other change.
const char* reverb_type_name(uint32_t type) {
    static constexpr const char* kNames[] = {"off",  "room",  "studio A", "studio B", "studio C",
                                             "hall", "space", "echo",     "delay",    "pipe"};
    return type < std::size(kNames) ? kNames[type] : "?";
}

// The counter goes up first, so the first submit is frame 1. Counting, ring, dump and the menus'
// run are handled whether or not the trace is on; only the printing depends on it.
void audio_submit_frame(AudioOut& output, game::AudioState& state, std::FILE* out, std::FILE* err) {
    output.frame_counter += 1;
    ring_append(*output.ring, output.frame_buffer);
    if (output.wav_dump) wav_dump_collect(*output.wav_dump, output.frame_buffer, out, err);
    // Emptied only after both the ring and the dump have read the same frames.
    output.frame_buffer.clear();
    std::string lines;
    // Reading the mark also clears it, so the next submit counts as another producer's unless the
    // menus set it again. If the menus submit frames 101 to 103, frame 101 reports the start,
    // menu_frames reaches 3, and a catch-up submit at frame 104 reports "over after 3 frames" and
    // sets it back to 0.
    if (std::exchange(output.menu_submit, uint8_t{0}) != 0) {
        if (output.menu_frames == 0)
            lines += fmt::format("audio trace: frame {}: the menus mix (the game tick held)\n", output.frame_counter);
        output.menu_frames += 1;
    } else if (output.menu_frames != 0) {
        lines += fmt::format("audio trace: frame {}: the menus' mix over after {} frames\n", output.frame_counter,
                             std::exchange(output.menu_frames, uint64_t{0}));
    }
    // Placed after the menus' bookkeeping so that menu_frames stays right with the trace off; the
    // lines built so far are simply dropped.
    if (output.trace_on == 0) return;

    if (state.class_sound_trace) {
        for (const game::ClassSoundTrace& t : *state.class_sound_trace) {
            // Negative sources are marks, not classes: -2 is a level sound and -1 a footstep. They
            // have to be tested before the class lookup.
            if (t.source == -2)
                lines += fmt::format("audio trace: tick {}: level sound {}, flags {:#x} -> slot {}\n", t.tick, t.sound,
                                     t.flags, t.slot);
            else if (t.source == -1)
                lines += fmt::format("audio trace: tick {}: footstep, level def {}, flags {:#x} -> slot {}\n", t.tick,
                                     t.sound, t.flags, t.slot);
            else
                lines += fmt::format("audio trace: tick {}: class sound {} of class {} ({}), flags {:#x} -> slot {}\n",
                                     t.tick, t.sound, t.source, audio_trace_class_name(t.source), t.flags, t.slot);
        }
        // Empties the list but leaves the optional engaged. Resetting the optional would end the
        // trace after one frame, and not clearing would print the entries again.
        state.class_sound_trace->clear();
    }
    if (state.driver_trace) {
        for (const game::DriverTrace& t : *state.driver_trace) {
            // For this kind the parameter packs two values, the delay in the low byte and the
            // feedback above it: 0x2840 prints delay 64, feedback 40. Entries of kinds other than
            // 5 and 6 are discarded without a line.
            if (t.kind == 5)
                lines += fmt::format("audio trace: frame {}: SetReverbEx type {} ({}), depth {}, delay {}, feedback {}\n",
                                     t.frame, t.reverb_type, reverb_type_name(t.reverb_type), t.depth,
                                     t.parameter & 0xff, t.parameter >> 8);
            else if (t.kind == 6)
                lines += fmt::format("audio trace: frame {}: AutoReverb depth {} over {}\n", t.frame, t.depth,
                                     t.parameter);
        }
        state.driver_trace->clear();
    }
    // The seconds are derived from submits, so frame 120 prints 2.00 s however long the run really
    // took.
    if (output.frame_counter % kAudioTraceEvery == 0) {
        const auto [playing, held] = output.scene->music_voice_counts(state);
        const std::string resume =
            state.resume_countdown ? fmt::format("Some({})", *state.resume_countdown) : std::string("None");
        lines += fmt::format(
            "audio trace: frame {} ({:.2f} s): music voices {} playing, {} held; speech {}; main player state {:#x} "
            "track {} handle {}; cutscene {}; resume in {}\n",
            output.frame_counter, static_cast<double>(output.frame_counter) / 60.0, playing, held,
            output.scene->speech_active(state), state.music.a.state, state.music.a.track, state.music.a.handle,
            state.cutscene != 0, resume);
    }
    // The frame's lines go out in one write, and a frame with nothing to report costs no flush.
    if (lines.empty()) return;
    std::fputs(lines.c_str(), out);
    std::fflush(out);
}

uint64_t audio_ring_pending(const AudioOut& output) { return audio_ring_pending(*output.ring); }

// Slots and SPU voices are counted from separate tables, so the two numbers can differ: a slot is
// busy when its state is not 0, a voice is active until its envelope phase is off.
std::string audio_status_line(AudioOut& output, const game::AudioState& state) {
    const RingCounts counts = ring_counts(*output.ring);
    uint32_t busy = 0;
    for (const game::VoiceSlot& s : state.voice_table.slots) busy += s.state != 0 ? 1 : 0;
    uint32_t active = 0;
    for (const game::SpuVoice& v : state.spu.voices) active += v.envelope.phase != game::kEnvOff ? 1 : 0;
    return fmt::format(
        "audio: tick {}, {} slots busy, {} SPU voices active, {} sounds playing, {} plays so far ({} of {} class "
        "sounds got a slot), {} underruns, {} frames dropped, ring {} frames\n",
        output.frame_counter, busy, active, state.player.playing.size(), state.plays_sent, state.class_started,
        state.class_requests, counts.underruns, counts.dropped, counts.held);
}

// With frame_counter at 10 and 13 game ticks, three frames are mixed; at 13 or above, none. The
// loop ends because audio_submit_frame raises the counter by one in each pass. While there is no
// camera the counter stays behind, and the first call with a camera mixes the whole gap at once.
void audio_catch_up(AudioOut& output, game::AudioState& state, uint64_t game_ticks, bool has_camera, std::FILE* out) {
    if (!has_camera) return;
    while (output.frame_counter < game_ticks) {
        output.frame_buffer.clear();
        output.mixer->mix_audio_frame(state, kStepFrames, output.frame_buffer);
        audio_submit_frame(output, state, out);
    }
    // Measured from the last report and not by remainder, so a jump over the mark still reports:
    // going from 590 to 650 prints one line at 650, and the next is due at 1250.
    if (output.frame_counter < output.last_report_tick + kAudioStatusEvery) return;
    output.last_report_tick = output.frame_counter;
    std::fputs(audio_status_line(output, state).c_str(), out);
    std::fflush(out);
}

game::ListenerFrame menu_listener(const game::HeroRecord& hero, const game::CameraOutput& camera,
                                  uint8_t underwater) {
    game::ListenerFrame f = listener_from_camera(camera, hero, underwater);
    f.hero_position = {formats::ps2_to_ieee(hero.position.x).to_host(), formats::ps2_to_ieee(hero.position.y).to_host(),
                       formats::ps2_to_ieee(hero.position.z).to_host()};
    return f;
}

void mix_menu_audio_frame(AudioOut& output, game::AudioState& state, uint32_t menu_mode_word,
                          const game::ListenerFrame& listener, uint32_t tick, const game::AudioFrameInputs& in,
                          std::FILE* out) {
    // Set before update_voices, which works on this state. The word stays until
    // copy_audio_view_mode next writes the flow mode over it.
    state.view_mode = menu_mode_word;
    game::update_voices(state, listener, tick, in);
    output.frame_buffer.clear();
    output.mixer->mix_audio_frame(state, kStepFrames, output.frame_buffer);
    // Must be set before the submit, which uses up the mark; otherwise the frame would count as
    // another producer's.
    output.menu_submit = 1;
    audio_submit_frame(output, state, out);
}

// The countdown is dropped so that no resume stays pending after the scene's end, and the release
// is called only when music is in fact held.
void end_scene_audio(game::AudioState& state) {
    game::stop_scene_speech(state);
    state.cutscene = 0;
    state.resume_countdown.reset();
    if (state.music_held != 0) game::release_held_music(state);
}

// Without release only the speech stops: the cut-scene mark, the resume countdown and the held
// music stay as they are.
void stop_scene_voice(game::AudioState& state, bool release) {
    if (release) {
        end_scene_audio(state);
    } else {
        game::stop_scene_speech(state);
    }
}

void play_menu_sounds(game::AudioState& state, std::span<const uint8_t> sounds, uint64_t tick,
                      const game::SlotPoint& listener) {
    for (const uint8_t s : sounds) {
        // The negative owner wraps to a huge unsigned id, 18446744073709550477 for -1139. The byte
        // itself is the sound number within the hero's class.
        const game::ClassSoundPlayRequest request{game::wrapping_cast<uint64_t>(kMenuSoundOwner),
                                                  tick,
                                                  int32_t{s},
                                                  kMenuSoundFlags,
                                                  kMenuSoundPoint,
                                                  game::kHeroSoundClass,
                                                  game::narrow<int16_t>(game::kHeroSoundClass)};
        game::play_class_sound(state, request, game::SoundHero{}, listener, state.voice_seed);
    }
}

// The pointers are borrowed from the world and looked up once. If either resource is missing now,
// the object stays silent even when the resource is inserted later, so make a new one after such a
// change.
MenuAudioOut::MenuAudioOut(platform::World& w)
    : output_(w.resource_bypass_change<AudioOut>()), state_(w.resource_bypass_change<gameplay::AudioState>()) {}

void MenuAudioOut::set_menu_voice(bool on) {
    if (present()) state_->menu_music = on ? 1 : 0;
}

void MenuAudioOut::play_menu_sounds(const gameplay::Play& play, std::span<const uint8_t> sounds) {
    if (!present() || sounds.empty()) return;
    // Only the camera position of this listener is used, so the 0 given for the under-water byte
    // has no effect on the sounds.
    const game::ListenerFrame listener = menu_listener(play.game.tick.hero, play.game.tick.camera.view, 0);
    // The qualifier is needed: inside the class the plain name finds the member function and hides
    // the free one.
    audio_out::play_menu_sounds(*state_, sounds, play.tick(), listener.camera_position);
}

void MenuAudioOut::play_code_sound(const gameplay::Play& play) {
    if (!present()) return;
    const game::ListenerFrame listener = menu_listener(play.game.tick.hero, play.game.tick.camera.view, 0);
    game::play_indexed_sound(*state_, 1, 0, game::SoundSource{}, game::SoundHero{}, listener.camera_position,
                             state_->voice_seed, play.tick());
}

void MenuAudioOut::stop_scene_voice(bool release) {
    if (present()) audio_out::stop_scene_voice(*state_, release);
}

void MenuAudioOut::end_scene_audio() {
    if (present()) audio_out::end_scene_audio(*state_);
}

void MenuAudioOut::pause_game_audio() {
    if (present()) game::pause_game_audio(*state_);
}

void MenuAudioOut::resume_game_audio() {
    if (present()) game::resume_game_audio(*state_, false);
}

// Works on the state in place, unlike the free function of the same name, which inserts a new one;
// state_ therefore still points to the right object.
void MenuAudioOut::rebuild_audio_state() {
    if (present()) game::clone_audio_state(*state_);
}

// The collision object must outlive the mixing call, since the inputs only point to it. The
// under-water byte is the one copy_audio_underwater last stored.
void mix_menu_play_frame(AudioOut& output, game::AudioState& state, const gameplay::Play& play, std::FILE* out) {
    const game::HeroRecord& hero = play.game.tick.hero;
    const game::ListenerFrame listener = menu_listener(hero, play.game.tick.camera.view, state.underwater);
    const gameplay::MobyTableOwners owners(play.game.tick.mobys);
    std::optional<game::LevelVoiceCollision> collision;
    if (state.level.collision) collision.emplace(*state.level.collision);
    game::GameAudioFrameNeighbours neighbours;
    const game::AudioFrameInputs in{owners, collision ? &*collision : nullptr, neighbours};
    mix_menu_audio_frame(output, state, play.menu_mode_word, listener, game::wrapping_cast<uint32_t>(play.tick()), in,
                         out);
}

void MenuAudioOut::mix_frame(const gameplay::Play& play) {
    if (present()) mix_menu_play_frame(*output_, *state_, play);
}

// An option volume of 2000 is stored as 1024 and -5 as 0. The mono flag has no override, so it
// follows the options in every call.
void copy_audio_options(const AudioOut& output, game::AudioState& state, bool stereo, int32_t music_volume,
                        int32_t effects_volume) {
    if (output.effects_override == 0) {
        const int32_t v = std::clamp(effects_volume, 0, 1024);
        if (state.effects_volume != v) state.effects_volume = v;
    }
    if (output.music_override == 0) {
        const int32_t v = std::clamp(music_volume, 0, 1024);
        if (state.music_volume != v) state.music_volume = v;
    }
    const uint8_t mono = stereo ? 0 : 1;
    if (state.player.mono != mono) state.player.mono = mono;
}

void copy_audio_underwater(game::AudioState& state, bool underwater) {
    const uint8_t byte = underwater ? 1 : 0;
    if (state.underwater != byte) state.underwater = byte;
}

void copy_audio_view_mode(game::AudioState& state, std::optional<uint32_t> mode_word) {
    const uint32_t mode = mode_word.value_or(0);
    if (state.view_mode != mode) state.view_mode = mode;
}

game::AudioState level_audio_state(const AudioOut& output, const game::AudioState& old, game::LevelSoundData sound) {
    game::AudioState next = game::audio_state_new(std::move(sound));
    // Copied only under an override. Otherwise the new state keeps its initial volume until
    // copy_audio_options writes the option's value.
    if (output.music_override != 0) next.music_volume = old.music_volume;
    if (output.effects_override != 0) next.effects_volume = old.effects_volume;
    // The new state gets empty lists, so entries of the old state that were not printed yet are
    // not carried over.
    if (output.trace_on != 0) {
        next.class_sound_trace.emplace();
        next.driver_trace.emplace();
    }
    // Read from the old state because the output keeps no flag for the reverb switch.
    if (old.spu.reverb_unit.enabled == 0) next.spu.reverb_unit.enabled = 0;
    return next;
}

void rebuild_audio_state(platform::World& world, game::LevelSoundData sound) {
    const AudioOut* output = world.resource<AudioOut>();
    if (output == nullptr) return;
    static const game::AudioState kNoAudioBefore{};
    const gameplay::AudioState* old = world.resource<gameplay::AudioState>();
    gameplay::AudioState state;
    // Assigns only the game part of the derived resource type. The new state has to be complete
    // before insert_resource, because the old one it is built from is still the world's. The
    // output is not touched, so the frame counter, ring and dump run on across levels.
    static_cast<game::AudioState&>(state) = level_audio_state(*output, old ? *old : kNoAudioBefore, std::move(sound));
    world.insert_resource(std::move(state));
}

AudioOutPlugin::AudioOutPlugin(std::optional<game::LevelSoundData> sound) : sound_(std::move(sound)) {}

// Without sound data nothing is inserted or scheduled, and with no AudioOut in the world
// rebuild_audio_state does nothing later on either.
void AudioOutPlugin::build(platform::App& app) {
    std::optional<game::LevelSoundData> sound;
    {
        const std::lock_guard lock(mutex_);
        // A swap leaves the member truly empty, where a moved-from optional would still hold a
        // value. A second build therefore finds no sound and returns. The lock covers just this
        // exchange.
        sound.swap(sound_);
    }
    if (!sound) return;
    AudioOut output;
    gameplay::AudioState state;
    static_cast<game::AudioState&>(state) = game::audio_state_new(std::move(*sound));
    // Applied before the resources are handed over. A dump opened here then travels with the
    // output through its move constructor.
    apply_audio_out_switches(audio_out_switches_from_env(), output, state, stdout);
    app.insert_resource(std::move(state));
    app.insert_resource(std::move(output));
    app.insert_resource(SceneAudioSource{});
    // The options are copied before the game tick so that the tick and the sounds it starts see
    // this step's values. The cut-scene producer below follows the tick because it reads the tick
    // count, hero and camera the tick leaves behind.
    app.add_system(platform::schedule::FixedUpdate,
                   platform::make_system("audio_options_system", audio_options_system)
                       .before_if_present(gameplay::GameTick));
    app.add_system(platform::schedule::FixedUpdate,
                   platform::make_system(kAudioOutputSystem, audio_output_system).after_if_present(gameplay::GameTick));
    app.add_system(platform::schedule::Startup, platform::make_system("audio_player_start", audio_player_start));
    app.add_system(platform::schedule::PostUpdate,
                   platform::make_system("audio_catch_up_system", audio_catch_up_system));
}

}  // namespace qz::engine::audio_out
