#pragma once

#include <QImage>
#include <QString>

#include "model/veld.h"

class QWidget;

namespace tessal::ui {

// Asks for a name, proposing `name` + ".png", and saves the picture as PNG (`png`, the
// picture at its full scale) or SVG (`board` drawn as shapes), by the name's ending. A
// failure is reported over `parent`.
void SavePictureAs(QWidget* parent, const QImage& png, const Veld& board, const QString& name);

} // namespace tessal::ui
