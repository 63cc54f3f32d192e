// Writes the manual pages and bash completions of tessal-cli and tessal-mpi into a folder,
// from the option table that parses their command lines and prints their --help. Run by the
// build; usage: tessal-makedocs FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/puzzels.h"
#include "packaging/optiondocs.h"

using namespace tessal;

namespace {

bool Write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "tessal-makedocs: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: tessal-makedocs FOLDER VERSION\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const Catalogue catalogue = MakeCatalogue();
    bool ok = true;
    for (const packaging::Program program : {packaging::Program::Cli, packaging::Program::Mpi}) {
        const std::string name = packaging::ProgramName(program);
        ok = Write(folder / (name + ".1"),
                   packaging::ManPage(program, catalogue.puzzels, argv[2])) &&
             ok;
        ok = Write(folder / name, packaging::BashCompletion(program, catalogue.puzzels)) && ok;
    }
    return ok ? 0 : 1;
}
