// The message tables from any bytes: a level slot or a global slot that does
// not read is noted, a level file that does not unpack is code 40, and
// nothing stops the run.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

#include "qz-extract/src/export/text.hpp"
#include "qz-extract/tests/support/export_folder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const fs::path root = fs::temp_directory_path() / ("text_export_fuzz-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path folder = root / "data";
    const std::span<const uint8_t> body =
        size > 0 ? std::span<const uint8_t>(data + 1, size - 1) : std::span<const uint8_t>();
    // The same bytes as the global table and, packed, as a level's gameplay file.
    fs::create_directories(folder / "global");
    std::ofstream(folder / "global/all_text.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    qz::extract::testing::write_fixture_gameplay(folder, 2, body);
    qz::extract::ExportContext ctx(root / "out");
    if (!qz::extract::export_level_text(folder, ctx, 2).ok()) std::abort();
    if (!qz::extract::export_global_text(folder, ctx).ok()) std::abort();
    return 0;
}
