#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "model/veld.h"

namespace tessal::ui {

// The editor's drawing: one flag per grid cell, [column][row], on for a square.
using EditDrawing = std::array<std::array<bool, MaxVeldHeight>, MaxVeldWidth>;

// Undo and redo over whole drawings: each change records the drawing as it was before it.
// A new change after an undo drops what could have been redone.
class EditHistory {
public:
    // The drawing before a change; nothing is kept when the change changes nothing.
    void record(const EditDrawing& before, const EditDrawing& after);
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // The drawing to go back to; `current` becomes what redo brings back.
    EditDrawing undo(const EditDrawing& current);
    EditDrawing redo(const EditDrawing& current);
    void clear();

    // Drawings are small (928 flags), but a long session of clicks is not kept for ever.
    static constexpr std::size_t Depth = 1000;

private:
    std::vector<EditDrawing> undo_;
    std::vector<EditDrawing> redo_;
};

} // namespace tessal::ui
