// The porting kit: everything a ported game routine needs of its language
// rules, in one include. qz-game/PORTING.md explains them.
#pragma once

#include "core/src/checked.hpp"
#include "core/src/fatal.hpp"
#include "qz-game/src/core/console_float.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/ints.hpp"
