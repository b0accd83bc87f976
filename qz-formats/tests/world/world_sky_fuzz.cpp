// Sky blocks from arbitrary bytes and from a valid sky damaged by the fuzzer:
// the parse, the texture decode and every cluster's mesh.
#include <cstddef>
#include <cstdint>

#include "qz-formats/src/world/sky.hpp"
#include "qz-formats/tests/support/world_writers.hpp"

using namespace qz::formats;
using namespace qz::formats::world_test;

namespace {

const std::vector<uint8_t>& valid_sky() {
    static const std::vector<uint8_t> bytes = [] {
        SkySpec s;
        s.fx = {1, 2, 3};
        s.textures = {{2, 2, {0, 1, 2, 3}, std::vector<uint8_t>(1024, 0x40)}};
        SkyClusterSpec c;
        c.vertices = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
        c.entries = {0, 0xffff, 0x10001000};
        c.faces = {{0, 1, 2, 0}, {2, 1, 0, 255}};
        s.shells = {{0, {c}}, {1, {c, c}}};
        return build_sky(s);
    }();
    return bytes;
}

void use(Bytes block) {
    auto sky = read_sky(block);
    if (!sky.ok()) return;
    (void)decode_sky_textures(block, *sky);
    for (const SkyShell& shell : sky->shells)
        for (const SkyCluster& c : shell.clusters) (void)sky_shell_mesh(shell, c);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    use(Bytes(data, size));
    const auto bytes = damaged(valid_sky(), data, size);
    use(bytes);
    return 0;
}
