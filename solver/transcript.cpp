#include "solver/transcript.h"

#include <cinttypes>
#include <cstdio>

namespace tessal {

char TranscriptChar(std::int32_t code) {
    static constexpr char PieceChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (code == Wall) return ' ';
    if (code >= 1 && code <= 35) return PieceChars[code - 1];
    return '*';
}

std::string BoardRows(const Veld& veld, const char* lineEnd) {
    std::string text;
    for (int r = 0; r < veld.VeldHeight; ++r) {
        for (int c = 0; c < veld.VeldWidth; ++c) text += TranscriptChar(veld.cell(CellIndex(r, c)));
        text += lineEnd;
    }
    return text;
}

std::string TimingLine(double elapsedSeconds, std::int64_t moveCount, const char* lineEnd) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%6.2f sec, %" PRId64 " moves.", elapsedSeconds, moveCount);
    return std::string(buffer) + lineEnd;
}

std::string BoardTranscript(const Veld& veld, double elapsedSeconds, std::int64_t moveCount) {
    return BoardRows(veld) + TimingLine(elapsedSeconds, moveCount);
}

std::string SolutionLabel(std::int32_t solutionNumber) {
    return "Solution " + std::to_string(solutionNumber);
}

}  // namespace tessal
