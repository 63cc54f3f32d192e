#pragma once

// What the fast-engine tests add to the engine tests' harness (recording host, run
// comparison, move budget): the board as a run starts on it, and the whole check in one call.

#include <gtest/gtest.h>

#include "model/pieces.h"
#include "model/veld.h"
#include "tests/engine/harness.h"

namespace tessal::fastengine {

using namespace tessal::testing;

// The board as a run starts on it: analysed with `pieces`, which receives piece 23's
// orientations.
Veld Analysed(Veld board, PieceCatalogue& pieces);

// Analyses with the program's catalogue, runs both, compares.
::testing::AssertionResult EngineMatchesReference(const Veld& board, const RunSettings& settings);

} // namespace tessal::fastengine
