/*
 * Keeps two stacks of whole drawings. The caller owns the current one, hands it in and puts the
 * returned one in its place.
 */
#include "ui/edithistory.h"

namespace tessal::ui {

void EditHistory::record(const EditDrawing& before, const EditDrawing& after) {
    if (before == after) return;
    if (undo_.size() == Depth) undo_.erase(undo_.begin());
    undo_.push_back(before);
    redo_.clear();
}

EditDrawing EditHistory::undo(const EditDrawing& current) {
    if (undo_.empty()) return current;
    EditDrawing previous = undo_.back();
    undo_.pop_back();
    redo_.push_back(current);
    return previous;
}

EditDrawing EditHistory::redo(const EditDrawing& current) {
    if (redo_.empty()) return current;
    EditDrawing next = redo_.back();
    redo_.pop_back();
    // Needs no Depth test: undo and redo only move entries between the stacks, so their total
    // never grows.
    undo_.push_back(current);
    return next;
}

void EditHistory::clear() {
    undo_.clear();
    redo_.clear();
}

} // namespace tessal::ui
