// A level's description from any gameplay bytes: a section that does not read
// is noted, a file that does not unpack is code 40, and nothing stops the run.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

#include "qz-extract/src/export/level_json.hpp"
#include "qz-extract/tests/support/export_folder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const fs::path root = fs::temp_directory_path() / ("level_json_fuzz-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path folder = root / "data";
    // An odd first byte writes the rest as it is (mostly not a packed file);
    // otherwise the rest is packed first, so the sections' readers see it.
    const bool raw = size > 0 && (data[0] & 1) != 0;
    const std::span<const uint8_t> body =
        size > 0 ? std::span<const uint8_t>(data + 1, size - 1) : std::span<const uint8_t>();
    if (raw) {
        fs::create_directories(folder / "levels/02");
        std::ofstream out(folder / "levels/02/gameplay_ntsc.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    } else {
        qz::extract::testing::write_fixture_gameplay(folder, 2, body);
    }
    qz::extract::ExportContext ctx(root / "out");
    auto r = qz::extract::export_level_json(folder, ctx, 2);
    if (!r.ok() && !(raw && r.error().code == 40)) std::abort();
    return 0;
}
