// tessal-cli: the headless front end. The same engine, analysis and log writer as the
// desktop program, for batch runs, long searches on a server and scripting.
#include <string>
#include <vector>

#include "cli/runcommand.h"

int main(int argc, char** argv) {
    return tessal::cli::RunCommand(std::vector<std::string>(argv + 1, argv + argc));
}
