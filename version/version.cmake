# Writes OUTPUT, the definition of tessal::VersionText(), from VERSION and the git revision of
# SOURCE_DIR where it is a git checkout of its own (a tarball unpacked inside some other
# repository must not take that one's revision). Run at every build; the file is rewritten
# only when its text changes, so an unchanged revision compiles nothing.
set(revision "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
    OUTPUT_VARIABLE top RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(status EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
    if(top STREQUAL source)
      execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
        OUTPUT_VARIABLE described RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(status EQUAL 0 AND described)
        set(revision " (git ${described})")
      endif()
    endif()
  endif()
endif()

set(text "// Made by version/version.cmake at build time.\n#include \"version/version.h\"\n\nconst char* tessal::VersionText() {\n    return \"${VERSION}${revision}\";\n}\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
