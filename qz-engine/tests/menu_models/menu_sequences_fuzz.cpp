// The menus' model data over any bytes: a sequence file, the Helpdesk girl's
// file over a small own list, and the frame class's corner lists read from
// the first part of the input as a class block with the rest as the level
// program's words. Never a fault; the girl's list always holds four slots
// or more, and a read frame class always has four corner lists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qz-engine/src/menu_models/sequence_sets.hpp"
#include "qz-engine/src/menu_render/frame_mobys.hpp"

namespace {

qz::formats::OverlayImage menu_fuzz_overlay(qz::formats::Bytes words) {
    qz::formats::OverlaySection corners;
    corners.address = qz::engine::menu_render::kFrameCornerListWords;
    corners.data.assign(words.begin(), words.begin() + std::min<size_t>(words.size(), 16));
    qz::formats::OverlaySection light;
    light.address = qz::engine::menu_render::kMenuLightDirectionWords;
    if (words.size() > 16) light.data.assign(words.begin() + 16, words.end());
    return qz::formats::overlay_image_new(qz::formats::LevelOverlay{{corners, light}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::engine;
    const qz::formats::Bytes all(data, size);
    std::vector<std::string> log;
    (void)menu_models::sequence_file_sequence(all, "fuzz", 0, log);
    const menu_models::MenuSequenceList own(size % 6);
    if (auto girl = menu_models::helpdesk_girl_seqs_from(all, own, log); girl && girl->size() < 4) std::abort();

    // The first two bytes: where the class block ends.
    if (size < 2) return 0;
    const size_t cut = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
    const qz::formats::Bytes block = all.subspan(2, cut);
    const qz::formats::Bytes words = all.subspan(2 + cut);
    const qz::formats::OverlayImage overlay = menu_fuzz_overlay(words);
    (void)menu_render::menu_light(qz::formats::DirectionalLights{}, menu_render::menu_light_words(overlay));
    auto parsed = qz::formats::parse_moby_class(block);
    if (!parsed) return 0;
    qz::formats::LevelMobyClass cls;
    cls.cls = std::move(*parsed);
    cls.class_id = 1138;
    const qz::formats::MobyBindPose pose = qz::formats::moby_class_bind_pose(cls.cls, {});
    if (auto read = menu_render::frame_moby_read(cls, pose, block, overlay)) {
        if (read->palette_slots < read->joints) std::abort();
        (void)menu_render::frame_mobys_line(1138, *read, std::nullopt);
    }
    return 0;
}
