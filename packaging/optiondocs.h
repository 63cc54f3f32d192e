#pragma once

#include <string>

#include "model/puzzels.h"

namespace tessal::packaging {

// The command-line programs whose manual page and shell completion are made from the option
// table (cli/options.h): both take the same options.
enum class Program { Cli, Mpi };

const char* ProgramName(Program program);

// The manual page (troff, man macros) of `program`, section 1.
std::string ManPage(Program program, const PuzzelCatalogue& puzzles, const std::string& version);

// A bash completion script for `program`: its options, and after an option the kind of value
// it takes (files, directories, the choices of --order, the built-in puzzles).
std::string BashCompletion(Program program, const PuzzelCatalogue& puzzles);

} // namespace tessal::packaging
