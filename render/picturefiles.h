#pragma once

#include <optional>
#include <string>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "model/veld.h"

namespace tessal::render {

// The board's picture as the main window shows it: drawn on white, 20 pixels a square
// inside the one-pixel frame. Needs no display.
QImage BoardImage(const Veld& veld);

// The same picture as SVG: the frame, and one outlined shape per piece (and one for all
// empty squares), at the picture's pixel size and in its colours, so it matches the PNG
// pixel for pixel at 1:1 and stays sharp at any zoom.
std::string BoardSvg(const Veld& veld);

enum class PictureFormat { Png, Svg };

// The format a file name asks for by its ending (".png" or ".svg", in any case).
std::optional<PictureFormat> PictureFormatOf(const QString& path);

// The file's bytes of a picture in either format.
QByteArray PictureBytes(const Veld& veld, PictureFormat format);
QByteArray PngBytes(const QImage& image);

// Writes `data` to `path` through a temporary file beside it that is renamed over it at
// the end, so a failure (a full disk, no permission) leaves any old file as it was.
// Returns the reason on failure.
std::optional<QString> WriteFileSafely(const QString& path, const QByteArray& data);

// A covering's picture file of a run: drawn and written safely. Returns the reason on
// failure.
std::optional<std::string> WritePictureFile(const std::string& path, const Veld& covering,
                                            PictureFormat format);

} // namespace tessal::render
