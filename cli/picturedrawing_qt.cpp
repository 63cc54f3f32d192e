// The pictures of tessal-cli come from the same drawing code as the desktop program's.
#include "cli/picturedrawing.h"

#include <QFile>

#include "render/picturefiles.h"

namespace tessal::cli {

bool PicturesBuiltIn() {
    return true;
}

std::optional<std::string> WritePictureFile(const std::string& path, const Veld& covering,
                                            PictureKind kind) {
    const render::PictureFormat format =
        kind == PictureKind::Png ? render::PictureFormat::Png : render::PictureFormat::Svg;
    if (auto reason = render::WriteFileSafely(QFile::decodeName(path.c_str()),
                                              render::PictureBytes(covering, format)))
        return reason->toStdString();
    return std::nullopt;
}

} // namespace tessal::cli
