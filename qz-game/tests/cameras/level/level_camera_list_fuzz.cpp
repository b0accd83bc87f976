// The level camera list from any bytes, then one selection over it: the
// input is cut into records (a class word, a block length, the block), and
// the hero's fields and the camera's mode come from the last bytes. The list
// keeps at most 48 records, each header is the block's first 32 bytes (zero
// for a shorter block), and the selection names a row of the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/cameras/level/level_camera_select.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace {

qz::formats::ShapeRecord lcl_frame(const uint8_t* p) {
    qz::formats::ShapeRecord r{};
    std::memcpy(r.bytes.data(), p, r.bytes.size());
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace qz::game;
    if (size < 8) return 0;
    const uint8_t* tail = data + size - 8;
    size_t at = 0;
    const size_t end = size - 8;
    std::vector<RawLevelCamera> raws;
    while (at + 2 <= end && raws.size() < 60) {
        RawLevelCamera raw;
        raw.words[0] = data[at] % 26;
        const size_t n = std::min<size_t>(data[at + 1], end - at - 2);
        at += 2;
        if (n > 0) raw.pvar = std::vector<uint8_t>(data + at, data + at + n);
        at += n;
        raws.push_back(raw);
    }
    const std::vector<LevelCamera> list = level_camera_list_build(raws);
    if (list.size() != std::min<size_t>(raws.size(), kLevelCameraSlots)) std::abort();
    for (size_t i = 0; i < list.size(); ++i) {
        const size_t n = raws[i].pvar ? raws[i].pvar->size() : 0;
        const ActivationHeader& h = list[i].header;
        if (n < 32 && !(h == ActivationHeader{})) std::abort();
        if (n >= 32 && h.priority != (*raws[i].pvar)[28]) std::abort();
        if (list[i].request_row != -1 && (list[i].kind() != 3 || n < 40)) std::abort();
    }

    HeroRecord hero;
    PadState pad;
    CameraContext context;
    context.hero = &hero;
    context.pad = &pad;
    FollowCamera camera = follow_camera_new(context, CameraSettings{});
    camera.level_cameras = list;
    // Volumes from the input's first bytes, reused: any frame, any outline.
    if (tail[0] & 1) {
        auto table = std::make_shared<qz::formats::LevelShapes>();
        if (size >= 136) {
            table->cuboids.push_back(lcl_frame(data));
            table->spheres.push_back(lcl_frame(data + 4));
            table->cylinders.push_back(lcl_frame(data + 8));
        }
        std::vector<qz::formats::Ps2Vec> outline;
        for (size_t i = 0; i + 8 <= std::min<size_t>(size, 64); i += 8)
            outline.push_back({qz::formats::Ps2Float{data[i] * 0x01010101u}, qz::formats::Ps2Float{data[i + 4] * 0x01010101u}, {}, {}});
        table->paths.push_back(outline);
        camera.level_views = table;
    }
    CameraHero h = camera_hero_of(hero);
    h.camera_request = tail[1] % 4 == 0 ? 4 : tail[1];
    h.kind = tail[2] % 20;
    h.state = tail[3];
    h.attach_flag = tail[4] & 1;
    h.attached_row = tail[4] >> 1;
    camera.fallback_transition = tail[5] & 7;
    camera.class_active = (tail[6] & 1) && !list.empty();
    camera.class_id = tail[6] >> 1;
    camera.class_row = list.empty() ? 0 : tail[7] % list.size();
    camera.scripted_active = (tail[5] >> 3) & 1;
    camera.swing_active = (tail[5] >> 4) & 1;
    for (int k = 0; k < 3; ++k) {
        const CameraSelection s = level_camera_select(camera, context, h);
        if (camera.level_camera_found && camera.level_camera_row >= camera.level_cameras.size()) std::abort();
        if (s.found && camera.level_camera_found && camera.level_cameras[camera.level_camera_row].kind() != s.class_id)
            std::abort();
        if (camera.pending_class.flag != 0) std::abort();
    }
    return 0;
}
