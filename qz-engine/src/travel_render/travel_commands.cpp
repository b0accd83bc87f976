/*
 * Translates the numbered commands of a travel step into scene events and flight requests, and
 * switches the travel state to another scene. Audio commands go to the game's scene event queue,
 * the speech ones with a whole file read into memory as payload, while flight commands go straight
 * to the given request queue. A missing stream costs only its own command, since the loop carries
 * on with the next.
 */
#include "qz-engine/src/travel_render/travel_commands.hpp"

#include <memory>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "qz-engine/src/data_files.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"

namespace qz::engine::travel_render {

namespace fs = std::filesystem;

namespace {

namespace command {
// These values arrive in SpaceRequest::kind, so they have to agree with the code that fills the
// requests.
inline constexpr uint32_t kSceneEnd = 0;
inline constexpr uint32_t kMusicResumes = 1;
inline constexpr uint32_t kSpaceSpeech = 2;
inline constexpr uint32_t kSpeechStops = 3;
inline constexpr uint32_t kVendorSpeech = 4;
inline constexpr uint32_t kFlightBank = 5;
inline constexpr uint32_t kFlightSound = 6;
}  // namespace command

namespace scene_event {
// A separate numbering from the commands: command 1 becomes event 3, and both speech commands 2
// and 4 become event 1.
inline constexpr int32_t kAudioEnds = 0;
inline constexpr int32_t kSpeech = 1;
inline constexpr int32_t kSpeechStops = 2;
inline constexpr int32_t kMusic = 3;
}  // namespace scene_event

// The payload is shared and read-only, so an event can be passed on without copying the stream's
// bytes. Events that carry no stream leave it null.
void commands_push(int32_t kind, std::shared_ptr<const std::vector<uint8_t>> payload = nullptr) {
    game::SceneEvent event;
    event.kind = kind;
    event.value = 0;
    event.payload = std::move(payload);
    game::push_scene_event(std::move(event));
}

Res<std::vector<uint8_t>> commands_stream(const fs::path& data_dir, const char* folder, uint32_t n) {
    // The number is padded to at least three digits: folder "space_audio" with 7 gives
    // "global/space_audio/007.bin".
    return read_data_file(data_dir, data_dir / fmt::format("global/{}/{:03}.bin", folder, n));
}

}  // namespace

void run_travel_commands(std::span<const game::SpaceRequest> commands, const fs::path& data_dir,
                         FlightRequests& flight, const TravelWarn& warn) {
    for (const game::SpaceRequest& c : commands) {
        switch (c.kind) {
        case command::kSceneEnd: commands_push(scene_event::kAudioEnds); break;
        case command::kMusicResumes: commands_push(scene_event::kMusic); break;
        case command::kSpaceSpeech: {
            auto bytes = commands_stream(data_dir, "space_audio", c.value);
            if (!bytes) {
                warn(fmt::format("travel: no space audio stream {}\n", c.value));
                // Leaves only the switch, so the commands after a failed stream still run in their
                // order.
                break;
            }
            commands_push(scene_event::kSpeech, std::make_shared<const std::vector<uint8_t>>(std::move(bytes).value()));
            break;
        }
        case command::kSpeechStops: commands_push(scene_event::kSpeechStops); break;
        case command::kVendorSpeech: {
            auto bytes = commands_stream(data_dir, "vendor_audio", c.value);
            if (!bytes) {
                warn(fmt::format("travel: no vendor audio stream {}: {}\n", c.value, Error(bytes.error()).alternate()));
                break;
            }
            commands_push(scene_event::kSpeech, std::make_shared<const std::vector<uint8_t>>(std::move(bytes).value()));
            break;
        }
        case command::kFlightBank: flight.queue_flight_request(0, 0); break;
        case command::kFlightSound: flight.queue_flight_request(1, c.value); break;
        // Unknown kinds are passed over without a warning.
        default: break;
        }
    }
}

void set_travel_scene(gameplay::TravelState& travel, SharedSpaceScene scene, uint64_t n) {
    travel.scene.reset();
    travel.scene = std::move(scene);
    travel.scene_id = n;
    // The actors and key frames were made for the previous scene. Both go together with it, so
    // that old frames cannot pose the new scene's actors.
    gameplay::space_actor_block_reset(travel.actors);
    travel.key_frames.clear();
}

}  // namespace qz::engine::travel_render
