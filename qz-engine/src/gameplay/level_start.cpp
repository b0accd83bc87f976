#include "qz-engine/src/gameplay/level_start.hpp"

namespace qz::engine::gameplay {

using namespace qz::platform;

SystemFn level_start_system() {
    return [](World&) {};
}

}  // namespace qz::engine::gameplay
