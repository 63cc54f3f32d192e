// A build without Qt, for machines without graphics libraries: it has no drawing code.
#include "cli/picturedrawing.h"

namespace tessal::cli {

bool PicturesBuiltIn() {
    return false;
}

std::optional<std::string> WritePictureFile(const std::string&, const Veld&, PictureKind) {
    return "this build was made without Qt and draws no pictures";
}

} // namespace tessal::cli
