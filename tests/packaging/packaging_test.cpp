// What is made from the option table for an installed system: the manual pages and the bash
// completion must name exactly the options tessal-cli --help shows, the completion must offer
// the right kind of value after each, --version must tell the project's version, and a build
// without Qt must refuse pictures before doing anything.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "cli/picturedrawing.h"

namespace {

namespace fs = std::filesystem;

struct Ran {
    int status = -1;
    std::string out; // standard output and error together
};

// A shell command line, run to its end.
Ran Shell(const std::string& command) {
    Ran ran;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return ran;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        ran.out.append(buffer, n);
    const int status = pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every match of the first group of `pattern` in `text`.
std::set<std::string> Matches(const std::string& text, const std::string& pattern) {
    std::set<std::string> found;
    const std::regex re(pattern);
    for (std::sregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it)
        found.insert((*it)[1]);
    return found;
}

// The words the completion of `program` offers for the command line `words`, the last one
// being completed, run in `folder`.
std::set<std::string> Completions(const std::string& program, const std::string& words,
                                  const fs::path& folder = fs::temp_directory_path()) {
    const std::string script =
        "cd " + Quoted(folder.string()) + " && source " +
        Quoted((fs::path(TESSAL_DOCS) / program).string()) + " && COMP_WORDS=(" + program + " " +
        words + ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && " + "$(complete -p " + program +
        " | sed 's/.*-F \\([^ ]*\\).*/\\1/') && " + "printf '%s\\n' \"${COMPREPLY[@]}\"";
    const Ran ran = Shell("bash -c " + Quoted(script));
    EXPECT_EQ(ran.status, 0) << ran.out;
    std::set<std::string> offered;
    std::size_t at = 0;
    for (std::size_t end; (end = ran.out.find('\n', at)) != std::string::npos; at = end + 1)
        if (end > at) offered.insert(ran.out.substr(at, end - at));
    return offered;
}

const char* const Programs[] = {"tessal-cli", "tessal-mpi"};

TEST(GeneratedDocs, ManPagesAndCompletionNameEveryOptionOfHelp) {
    const Ran help = Shell(std::string(TESSAL_CLI) + " --help");
    ASSERT_EQ(help.status, 0) << help.out;
    const std::set<std::string> options = Matches(help.out, "\n  (--[a-z-]+)");
    ASSERT_GE(options.size(), 20u) << help.out;
    std::set<std::string> spellings = options;
    spellings.insert("-h");
    for (const char* program : Programs) {
        SCOPED_TRACE(program);
        const std::string page = ReadFile(fs::path(TESSAL_DOCS) / (std::string(program) + ".1"));
        // troff writes a hyphen of an option's name as "\-".
        std::string plain = std::regex_replace(page, std::regex(R"(\\-)"), "-");
        EXPECT_EQ(Matches(plain, "\n\\.TP\n\\.B (--[a-z-]+)"), options);
        EXPECT_EQ(Completions(program, "''"), spellings);
    }
}

// A manual page that troff reads without a warning, in the section its name says.
TEST(GeneratedDocs, ManPagesAreCleanTroff) {
    if (Shell("command -v groff").status != 0) GTEST_SKIP() << "needs groff";
    for (const char* program : Programs) {
        SCOPED_TRACE(program);
        const fs::path page = fs::path(TESSAL_DOCS) / (std::string(program) + ".1");
        const Ran ran = Shell("groff -man -Tutf8 -ww -z " + Quoted(page.string()));
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(ran.out, "");
        const std::string title =
            program == std::string("tessal-cli") ? "TESSAL-CLI" : "TESSAL-MPI";
        EXPECT_NE(ReadFile(page).find("\n.TH " + title + " 1 "), std::string::npos);
    }
}

TEST(GeneratedDocs, CompletionOffersTheValueEachOptionTakes) {
    const fs::path folder =
        fs::temp_directory_path() / ("tessal-completion-" + std::to_string(getpid()));
    fs::create_directories(folder / "pictures");
    std::ofstream(folder / "plan.txt") << "......\n";
    struct Case {
        std::string words;
        std::set<std::string> offered;
    };
    const Case cases[] = {
        {"--order ''", {"scan", "fewest"}},
        {"--order f", {"fewest"}},
        {"--puzzle ''", {"0", "1", "2", "3", "4", "5"}},
        {"--png ''", {"pictures"}},
        {"--board ''", {"pictures", "plan.txt"}},
        {"--jobs ''", {}},
        {"--quiet --checkpoint-", {"--checkpoint-interval"}},
        {"--dis", {"--distinct"}},
    };
    for (const char* program : Programs)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program) + " " + c.words);
            EXPECT_EQ(Completions(program, c.words, folder), c.offered);
        }
    fs::remove_all(folder);
}

TEST(Version, TellsTheProjectVersionAndWhereKnownTheRevision) {
    const Ran ran = Shell(std::string(TESSAL_CLI) + " --version");
    EXPECT_EQ(ran.status, 0);
    const std::regex expected(std::string("tessal-cli ") +
                              std::regex_replace(TESSAL_PROJECT_VERSION, std::regex("\\."), "\\.") +
                              "( \\(git [0-9a-f]{7,}(-dirty)?\\))?\n");
    EXPECT_TRUE(std::regex_match(ran.out, expected)) << ran.out;
}

// Without Qt there is no drawing code: --png and --svg are refused as bad input, before a
// folder is made or a search started; with it they are taken (the picture tests check them).
TEST(Pictures, RefusedByABuildWithoutThem) {
    if (tessal::cli::PicturesBuiltIn()) GTEST_SKIP() << "this build draws pictures";
    const fs::path folder =
        fs::temp_directory_path() / ("tessal-headless-" + std::to_string(getpid()));
    for (const char* option : {"--png", "--svg"}) {
        SCOPED_TRACE(option);
        const Ran ran = Shell(std::string(TESSAL_CLI) + " --puzzle 1 --max-solutions 1 " + option +
                              " " + Quoted(folder.string()));
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.out, "tessal-cli: option " + std::string(option) +
                               " cannot be used: this build was made without Qt and draws no "
                               "pictures\nTry 'tessal-cli --help' for more information.\n");
        EXPECT_FALSE(fs::exists(folder));
    }
}

} // namespace
