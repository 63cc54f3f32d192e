#pragma once

#include <optional>
#include <string>

#include "model/veld.h"
#include "solver/run/picturerun.h"

namespace tessal::cli {

// Whether this build draws pictures: one made without Qt has no drawing code, and refuses
// --png and --svg.
bool PicturesBuiltIn();

using PictureKind = tessal::PictureKind;

// Draws `covering` as a picture of `kind` and writes it to `path` safely (beside it, then
// renamed over it). Returns the reason on failure. Built on the shared drawing code where
// Qt is present; a build without Qt refuses --png and --svg before a run, and this says why
// if it is called anyway.
std::optional<std::string> WritePictureFile(const std::string& path, const Veld& covering,
                                            PictureKind kind);

} // namespace tessal::cli
