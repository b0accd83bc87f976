/*
 * Decides from QZ_PLAY first, so "0" answers without probing the data folder, whose result a
 * static keeps.
 */
#include "qz-engine/src/kep2_play/play_mode.hpp"

#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/settings/env.hpp"

namespace qz::engine {

namespace {
bool data_is_kep2() {
    static const bool kep2 = data_folder().kep2();
    return kep2;
}
}  // namespace

bool play_mode_enabled() {
    if (env_counts_as("QZ_PLAY", "0")) return false;
    return !data_is_kep2();
}

}  // namespace qz::engine
