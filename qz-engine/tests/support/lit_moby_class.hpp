// A lit moby class for the light check: a normal table of real directions,
// two directional lights with back factors, packets of random normals and
// base colours, and the console-exact colours of the level load.
#pragma once

#include <cstdint>
#include <vector>

#include "qz-formats/src/moby/moby_light.hpp"
#include "qz-formats/src/moby/moby_packet.hpp"
#include "qz-formats/src/world/lights.hpp"

namespace qz::engine::test_support {

struct LitMobyClass {
    formats::NormalTable normals;
    formats::MobyLightMatrices setup;
    std::vector<formats::MobyPacket> packets;
    std::vector<std::vector<uint32_t>> exact;  // per packet, per vertex
};
LitMobyClass lit_moby_class(size_t packets, size_t vertices_per_packet, uint32_t seed);

}  // namespace qz::engine::test_support
