// The world the vendor screens' 3D models are drawn in for their tests and
// their benchmark: the vendor renderer's world (its canvases and level
// record) with the storage buffers and moby material stores, the level's
// classes 13, 20 and 21 (21 twice the size), gadget class 40, the level's
// lights when asked, and a feed that hands over scripted models.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/src/world.hpp"
#include "qz-engine/src/vendor_models/vendor_models.hpp"

namespace qz::engine::test_support {

// A class of one joint drawn by one packet, of scale `scale` (1024 the
// unit); sequence 0 holds the joint unturned (turned with `turned_first`),
// sequence 1 turned a quarter about z, so the sequences pose it apart.
struct VendorModelsClass {
    formats::LevelMobyClass entry;
    std::shared_ptr<const formats::MobyBindPose> pose;
    std::vector<uint8_t> bytes;
};
VendorModelsClass vendor_models_class(int32_t id, float scale, bool turned_first = false);

// A model of the class at (1, 2, 3), unturned, colour 0x102030.
game::vendor::ScreenMobyRecord vendor_models_record(uint16_t id,
                                                    int32_t mode = game::vendor::kScreenFirstFrame);

// The recording fake of the models' source: hands over the script's models,
// one set a frame, and counts the frames it filled.
class VendorModelsScript final : public vendor_models::VendorModelsSource {
public:
    std::function<vendor_models::VendorModelsInput(uint64_t)> script;
    uint64_t frame = 0;
    void fill(const platform::World&, vendor_models::VendorModelsInput& input) override { input = script(frame++); }
};

struct VendorModelsWorld {
    platform::World w;
    std::shared_ptr<VendorModelsScript> source = std::make_shared<VendorModelsScript>();
    explicit VendorModelsWorld(std::function<vendor_models::VendorModelsInput(uint64_t)> script, bool lit = true);
    // One frame of the models, its commands applied.
    void step();
};

}  // namespace qz::engine::test_support
