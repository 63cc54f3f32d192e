// Any bytes as a checkpoint file, once as they are and once with a checksum that matches
// them, so that the fuzzer reaches past the checksum into every field. A checkpoint that is
// read must be written back to text that reads as the same checkpoint, and its positions
// can be tried on its board without harm; one that is refused must say why.

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "model/analysis.h"
#include "model/puzzels.h"
#include "solver/checkpoint/checkpoint.h"
#include "solver/checkpoint/checkpointreader.h"
#include "solver/checkpoint/checkpointwriter.h"
#include "tests/fuzz/fuzzcheck.h"

using tessal::fuzz::Require;

namespace {

void ReadAndCheck(const std::string& text) {
    tessal::Checkpoint checkpoint;
    if (const auto error = tessal::ParseCheckpoint(text, checkpoint)) {
        Require(!error->empty(), "a refused checkpoint says why");
        return;
    }
    const std::string saved = tessal::SerializeCheckpoint(checkpoint);
    tessal::Checkpoint again;
    const auto error = tessal::ParseCheckpoint(saved, again);
    Require(!error, "a written checkpoint reads again", error ? *error + "\n" + saved : saved);
    Require(tessal::SerializeCheckpoint(again) == saved,
            "a written checkpoint reads back unchanged", saved);

    // What a resume does next: analyse the board and lay the saved positions on it.
    tessal::Catalogue catalogue = tessal::MakeCatalogue();
    tessal::Veld board = checkpoint.board;
    tessal::AnalyseBoard(board, catalogue.pieces);
    const auto mismatch = tessal::CheckCheckpointPositions(checkpoint, catalogue.pieces);
    Require(!mismatch || !mismatch->empty(), "a position that does not fit says why");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string body(reinterpret_cast<const char*>(data), size);
    ReadAndCheck(body);

    if (body.empty() || body.back() != '\n') body += '\n';
    char checksum[40];
    std::snprintf(checksum, sizeof checksum, "checksum %016" PRIx64 "\n",
                  tessal::Fnv1a64(body.data(), body.size()));
    ReadAndCheck(body + checksum);
    return 0;
}
