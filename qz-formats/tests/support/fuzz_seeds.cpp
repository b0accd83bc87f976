/*
 * Writes the seeds into a fresh folder and replaces the caller's argument list with an extended
 * one.
 */
#include "qz-formats/tests/support/fuzz_seeds.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qz::formats::testing {

namespace fs = std::filesystem;

void add_fuzz_seeds(int* argc, char*** argv, const FuzzSeeds& seeds, const std::vector<std::string>& flags) {
    std::error_code ec;
    fs::path corpus;
    for (int i = 1; i < *argc && corpus.empty(); ++i)
        if ((*argv)[i][0] != '-' && fs::is_directory((*argv)[i], ec)) corpus = (*argv)[i];
    if (corpus.empty()) return;
    fs::path folder = corpus;
    while (!folder.empty() && !folder.has_filename()) folder = folder.parent_path();  // "corpus/" → "corpus"
    folder += ".seeds";
    // Clearing the folder keeps seeds from an earlier run from lingering; errors here are not
    // reported, but a folder that could not be made shows up as a failed write below.
    fs::remove_all(folder, ec);
    if (!seeds.empty()) fs::create_directories(folder, ec);
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Returning here leaves `argc` and `argv` untouched, so the run goes on without the seeds
        // and without `flags`.
        if (!out) {
            std::fprintf(stderr, "fuzz seeds: cannot write %s\n", (folder / name).c_str());
            return;
        }
    }
    // The run's own arguments and the seed folder; they live as long as the run.
    static std::vector<std::string> kept;
    // These pointers refer to the strings in `kept`, so they are taken only after its last
    // insertion, which could move the strings.
    static std::vector<char*> args;
    kept.assign(*argv, *argv + 1);
    kept.insert(kept.end(), flags.begin(), flags.end());
    kept.insert(kept.end(), *argv + 1, *argv + *argc);
    if (!seeds.empty()) kept.push_back(folder.string());
    args.clear();
    for (std::string& a : kept) args.push_back(a.data());
    args.push_back(nullptr);
    *argc = static_cast<int>(kept.size());
    *argv = args.data();
}

}  // namespace qz::formats::testing
