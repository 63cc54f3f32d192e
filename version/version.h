#pragma once

namespace tessal {

// The version of this build: the project's version, then the source revision it was built
// from where the sources were a git checkout ("0.1 (git 672bb24b1c3e)"). Made at build time,
// so that a rebuild after a commit tells the new revision.
const char* VersionText();

} // namespace tessal
