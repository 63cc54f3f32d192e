#pragma once

#include <QString>

class QWidget;

namespace tessal::ui {

// A plain box with one line of text and an OK button; returns when it is closed.
void ShowMessage(QWidget* parent, const QString& text);

} // namespace tessal::ui
