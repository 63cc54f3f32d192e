// The pictures of tessal-cli come from the same drawing code as the desktop program's.
#include "cli/picturedrawing.h"

#include "render/picturefiles.h"

namespace tessal::cli {

bool PicturesBuiltIn() {
    return true;
}

std::optional<std::string> WritePictureFile(const std::string& path, const Veld& covering,
                                            PictureKind kind) {
    return render::WritePictureFile(path, covering,
                                    kind == PictureKind::Png ? render::PictureFormat::Png
                                                             : render::PictureFormat::Svg);
}

} // namespace tessal::cli
