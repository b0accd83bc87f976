/*
 * Builds one-joint classes through the encoder and the library's parsers, and a world in which the
 * vendor screens' models can be run frame by frame. The constructor fills the level, the gadget
 * classes and the feed; each step then runs the models' frame on that world and applies the
 * commands it queued. The script is shared between the world and its feed, so a test can read from
 * it how many frames were filled.
 */
#include "qz-engine/tests/support/vendor_models_world.hpp"

#include <array>
#include <cstring>
#include <utility>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/tests/support/vendor_world.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::engine::test_support {

namespace {

formats::Ps2Float vendor_models_f(float f) { return formats::Ps2Float::from_host(f); }

}  // namespace

VendorModelsClass vendor_models_class(int32_t id, float scale, bool turned_first) {
    namespace enc = formats::test;
    enc::ClassSpec spec;
    spec.joint_count = 1;
    spec.skeleton.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    spec.common.push_back({0, 0, 0, 0});
    spec.group0.push_back(enc::single_joint_packet(0));
    enc::FrameSpec still, turned;
    still.quats = {{0, 0, 0, 32767}};
    // 23170 / 32767 is about 0.7071, the sine and cosine of 45 degrees, which makes a turn of 90
    // degrees.
    turned.quats = {{0, 0, 23170, 23170}};
    spec.sequences.push_back(enc::SequenceSpec{{turned_first ? turned : still}, {}, 0, 0.0f, {}});
    spec.sequences.push_back(enc::SequenceSpec{{turned}, {}, 0, 0.0f, {}});
    // The scale goes into the class header as raw float bytes before encoding, so it reaches the
    // class through the parser.
    std::memcpy(spec.header_extra.data() + 36, &scale, 4);
    VendorModelsClass c;
    c.bytes = enc::encode_class(spec);
    c.entry.cls = formats::parse_moby_class(c.bytes).value();
    c.entry.class_id = id;
    c.pose = std::make_shared<const formats::MobyBindPose>(formats::moby_class_bind_pose(
        c.entry.cls, formats::parse_moby_sequences(c.bytes, c.entry.cls.sequence_pointers).value()));
    return c;
}

game::vendor::ScreenMobyRecord vendor_models_record(uint16_t id, int32_t mode) {
    game::vendor::ScreenMobyRecord r;
    r.class_id = id;
    r.frame_mode = mode;
    const auto f = vendor_models_f;
    r.rotation = {{{f(1), f(0), f(0)}, {f(0), f(1), f(0)}, {f(0), f(0), f(1)}}};
    r.position = {f(1), f(2), f(3)};
    r.colour = 0x00102030;
    return r;
}

VendorModelsWorld::VendorModelsWorld(std::function<vendor_models::VendorModelsInput(uint64_t)> script, bool lit) {
    source->script = std::move(script);
    const std::array<uint8_t, 0> none{};
    // Comes first: it inserts the level that the lines below fetch and fill. No cone states are
    // given, so no cone mobys stand in it.
    add_vendor_world(w, std::make_shared<vendor_render::MobyLinkCones>(), none);
    w.insert_resource(platform::StorageBuffers{});
    w.insert_resource(MobyMaterials{});
    w.insert_resource(MobyMetalMaterials{});
    LevelData& level = w.res_mut<LevelData>();
    for (const int32_t id : {13, 20, 21}) {
        VendorModelsClass c = vendor_models_class(id, id == 21 ? 2048.0f : 1024.0f);
        // The class and its pose are pushed together, so both lists share one index.
        level.mobys.classes.push_back(c.entry);
        level.class_data.push_back(c.pose);
    }
    if (lit) {
        level.mobys.lights.emplace();
        level.mobys.lights->lights.count = 16;
        for (formats::LightRecord& record : level.mobys.lights->lights.records)
            for (size_t r = 0; r < 4; ++r)
                record.rows[r] = {vendor_models_f(0.25f), vendor_models_f(0.5f), vendor_models_f(float(r)),
                                  vendor_models_f(0.75f)};
    }
    formats::GadgetClass g;
    // Its first sequence is the turned one, so the gadget class poses apart from the level's
    // classes even in sequence 0.
    const VendorModelsClass gadget = vendor_models_class(40, 1024.0f, true);
    g.bytes.assign(gadget.bytes.begin(), gadget.bytes.end());
    g.cls = gadget.entry.cls;
    g.class_id = 40;
    w.res_mut<vendor_render::VendorGfx>().gadget_classes =
        std::make_shared<const std::vector<formats::GadgetClass>>(std::vector{g});
    w.insert_resource(vendor_models::VendorModelsFeed{source});
}

void VendorModelsWorld::step() {
    vendor_models::vendor_screen_models_frame(w);
    w.commands().apply();
}

}  // namespace qz::engine::test_support
