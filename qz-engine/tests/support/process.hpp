// Test helpers: environment variables set for one scope, and running a
// program with a chosen environment while capturing what it prints.
#pragma once

#include "qz_build_paths.hpp"
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qz::engine::test_support {

// A camera high over the synthetic levels (QZ_CAMERA), for the program tests
// that look down on the whole level.
inline constexpr const char* kHighCamera = "10,20,20,10,40,2";

// Sets (or, with nullopt, unsets) variables and restores them on exit. The
// QZ_* switches are set on the process's snapshot of them, which the program
// reads; other variables in the environment.
class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Sends standard output and standard error to /dev/null for its scope (for
// benchmarks of steps that print their lines).
class QuietOutput {
public:
    QuietOutput();
    ~QuietOutput();
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int out_, err_;
};

struct ProgramRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs `program` with `args` and exactly the environment `env` (plus PATH and
// the headless video settings); waits at most `timeout_s` seconds.
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, int timeout_s = 20);

// As run_program, but once standard output holds `marker` the program is
// asked to end (SIGTERM): for runs that would go on to open their window.
ProgramRun run_program_until(const std::filesystem::path& program, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env, const std::string& marker,
                             int timeout_s = 20);

// The quelm binary of this build (the paths come from the generated build-paths header).
#ifdef QZ_BINARY_DIR
inline std::filesystem::path quelm_binary() { return std::filesystem::path(QZ_BINARY_DIR) / "bin" / "quelm"; }

// A fresh empty folder under the test temporary folder.
std::filesystem::path fresh_dir_under(const std::filesystem::path& root, const std::string& name);
inline std::filesystem::path fresh_dir(const std::string& name) { return fresh_dir_under(QZ_TEST_TMP, name); }
#endif

void write_file(const std::filesystem::path& p, const std::string& content);
std::string read_file(const std::filesystem::path& p);

}  // namespace qz::engine::test_support
