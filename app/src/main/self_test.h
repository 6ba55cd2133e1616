#pragma once

#include "engine/engine.h"
#include "engine/result.h"

namespace tessaly {

// `test`: runs the built-in end-to-end verification against `engine` (one
// execution, one webhook dispatch, one organizer report, one telemetry
// snapshot; their traces stay in the engine). A failed check is a fatal
// stop naming the check; an error from an engine operation is returned.
Status self_test_command(Engine& engine);

}  // namespace tessaly
