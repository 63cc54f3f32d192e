/*
 * Builds a manual page and a bash completion script as strings, for either of two programs. Both
 * walk the same option table, so an option added there shows up in the page and in the completion
 * alike. The page adds fixed prose kept here per program, escaped for troff piece by piece. The
 * script sorts the options by the kind of value they take and turns each group into arms of one
 * shell case statement. Nothing is written to disk here; the caller gets the text.
 */
#include "packaging/optiondocs.h"

#include <vector>

#include "cli/options.h"

namespace tessal::packaging {

namespace {

using cli::OptionSpec;

// Text as troff shows it: hyphens that stay hyphens (option names are copied from the page),
// backslashes escaped, and no line that troff would read as a request.
std::string Troff(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // A leading dot or quote would make the line a request; the zero-width \& in front prevents
    // that. Only the start of the string is checked, so text of several lines has to go through
    // Lines first.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

struct ProgramText {
    const char* summary;     // the NAME line after the dash
    const char* invocation;  // what SYNOPSIS puts before each form
    const char* description; // paragraphs, separated by empty lines
    // Lines strictly alternate between status and meaning, because ManPage reads them in pairs.
    const char* exitStatus;  // .TP entries: the status, then what it means
};

// The texts are function statics, so the returned reference stays valid for the rest of the run.
const ProgramText& TextOf(Program program) {
    static const ProgramText cli = {
        "solve tiling puzzles with the 35 hexominoes, without a window", "tessal-cli",
        "tessal-cli runs the search of the desktop program tessal on a built-in puzzle or on a "
        "board read from a text file, and prints the board analysis, every covering (unless "
        "--quiet) and a summary: Ready or Stopped, the move and solution counts and the board "
        "as the run left it. On a terminal, standard error shows a live status line.\n"
        "\n"
        "A board file holds one line per row: '.' a square, '#' or a space a wall, at most 29 "
        "columns and 32 rows. Long runs can be divided over threads (--jobs), saved "
        "(--checkpoint) and resumed (--resume) with exactly the results of an uninterrupted "
        "run. --estimate tells how large the whole search is without running it.",
        "0\nthe run ended (Ready, or Stopped by a limit)\n"
        "1\nthe log, a checkpoint or a picture could not be created or written\n"
        "2\nbad input: an option, a board file or a checkpoint was refused and nothing ran\n"
        "130\nCtrl-C stopped the run (143 for SIGTERM)\n"};
    static const ProgramText mpi = {
        "the search of tessal-cli spread over the ranks of an MPI job", "mpirun -np N tessal-mpi",
        "Rank 0 reads the command line, prints, logs and saves checkpoints exactly as "
        "tessal-cli does; it divides the search into units of work, hands them to ranks 1 to "
        "N-1 and merges what they find strictly in order. Each worker rank searches on --jobs "
        "threads of its own. The results are those of tessal-cli --jobs 1 for any N, and the "
        "checkpoints of the two programs resume with either, in both search orders. "
        "--estimate runs on rank 0 alone; with one rank it is tessal-cli.\n"
        "\n"
        "mpirun passes Ctrl-C on to the ranks as SIGTERM and ends them a second later: the "
        "checkpoint is saved, the summary may be lost. SIGUSR1 to mpirun stops the run the way "
        "Ctrl-C stops tessal-cli, with its summary.",
        "0\nthe run ended (Ready, or Stopped by a limit)\n"
        "1\nthe log, a checkpoint or a picture could not be created or written\n"
        "2\nbad input, refused by every rank alike; rank 0 says why\n"
        "138\nSIGUSR1 stopped the run\n"};
    return program == Program::Cli ? cli : mpi;
}

// Splits at newlines and keeps empty lines inside the text, which ManPage needs as paragraph
// breaks: "a\n\nb\n" gives "a", "" and "b". A final newline adds no empty line, and empty text
// gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        // Needed when the last line has no newline: npos + 1 wraps to 0 and the loop would start
        // over without end.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

// Adds a word to a list separated by spaces.
void Append(std::string& words, const std::string& word) {
    if (!words.empty()) words += ' ';
    words += word;
}

// Gives the shell function's name, with hyphens turned into underscores: tessal-cli becomes
// _tessal_cli.
std::string FunctionName(Program program) {
    std::string name = std::string("_") + ProgramName(program);
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

} // namespace

const char* ProgramName(Program program) {
    return program == Program::Cli ? "tessal-cli" : "tessal-mpi";
}

std::string ManPage(Program program, const PuzzelCatalogue& puzzles, const std::string& version) {
    const ProgramText& text = TextOf(program);
    std::string upper = ProgramName(program);
    // The cast to unsigned char keeps the argument in the range toupper accepts where char is
    // signed.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string page = ".\\\" Made from the option table of tessal-cli at build time.\n";
    // The date field is left empty, so the page does not change with the day of the build.
    page += ".TH " + upper + " 1 \"\" \"tessal " + Troff(version) + "\" \"User Commands\"\n";
    // Option names are copied from the page: no hyphenation, no stretched spaces.
    page += ".nh\n.ad l\n";
    page += ".SH NAME\n" + Troff(ProgramName(program)) + " \\- " + Troff(text.summary) + "\n";
    page += ".SH SYNOPSIS\n";
    // .HP sets a hanging paragraph: when a long form wraps, its further lines are indented under
    // the first.
    for (const std::string& form : cli::UsageForms())
        page += ".HP\n.B " + Troff(text.invocation) + "\n" + Troff(form) + "\n";
    page += ".SH DESCRIPTION\n";
    // Each source line is escaped by itself; an empty one becomes .PP, which starts a new
    // paragraph.
    for (const std::string& line : Lines(text.description))
        page += line.empty() ? ".PP\n" : Troff(line) + "\n";
    page += ".SH OPTIONS\n";
    for (const OptionSpec& option : cli::OptionTable(puzzles)) {
        // .TP takes the one line after it as the tag, so name, alias and value name are all joined
        // onto the .B line before the newline. The help text that follows becomes the indented
        // body.
        page += ".TP\n.B " + Troff(option.name);
        if (!option.alias.empty()) page += ", " + Troff(option.alias);
        if (!option.valueName.empty()) page += " \\fI" + Troff(option.valueName) + "\\fR";
        page += '\n';
        page += Troff(cli::HelpWithRange(option));
        page += '\n';
    }
    page += ".PP\n" + Troff(cli::StopNote) + "\n";
    page += ".SH \"EXIT STATUS\"\n";
    const std::vector<std::string> status = Lines(text.exitStatus);
    // Takes two lines at a time, the status as tag and its meaning as body. Testing i + 1 keeps a
    // status without a meaning from reading past the end.
    for (std::size_t i = 0; i + 1 < status.size(); i += 2)
        page += ".TP\n.B " + Troff(status[i]) + "\n" + Troff(status[i + 1]) + "\n";
    page += ".SH \"SEE ALSO\"\n";
    // .BR alternates bold and roman and drops the space between its arguments, giving tessal(1).
    // These lines bypass Troff, so their hyphens are escaped by hand.
    page += program == Program::Cli ? ".BR tessal (1),\n.BR tessal\\-mpi (1)\n"
                                    : ".BR tessal\\-cli (1),\n.BR mpirun (1)\n";
    return page;
}

// One pass over the table puts each option that takes a value into at most one group: files,
// directories, counts, or an arm of its own in choices. The script is then assembled from those
// groups.
std::string BashCompletion(Program program, const PuzzelCatalogue& puzzles) {
    std::vector<std::string> files, directories, counts, everything;
    std::string choices; // case arms for the options with words to offer
    for (const OptionSpec& option : cli::OptionTable(puzzles)) {
        everything.push_back(option.name);
        if (!option.alias.empty()) everything.push_back(option.alias);
        std::string words;
        switch (option.value) {
        case OptionSpec::Value::None:
            break;
        case OptionSpec::Value::Path:
            (option.names == OptionSpec::Names::Directory ? directories : files)
                .push_back(option.name);
            break;
        case OptionSpec::Value::Choice:
            for (const std::string& choice : option.choices)
                Append(words, choice);
            break;
        // The difference must be below 10, so at most ten numbers are offered: a range of 1 to 5
        // gives "1 2 3 4 5", while 0 to 10 goes to counts.
        case OptionSpec::Value::Count:
            // A short range is offered whole (the built-in puzzles); a long one is a number
            // to type.
            if (option.bounded() && option.highest - option.lowest < 10)
                for (std::int64_t n = option.lowest; n <= option.highest; ++n)
                    Append(words, std::to_string(n));
            else
                counts.push_back(option.name);
            break;
        }
        // Options without words get no arm here. The words land inside single quotes in the
        // script, so a choice must not contain one.
        if (!words.empty())
            choices += "    " + option.name + ")\n        mapfile -t COMPREPLY < <(compgen -W '" +
                       words + "' -- \"$cur\")\n        return ;;\n";
    }
    // Joins names with | to form a single case pattern matching any of them.
    auto alternatives = [](const std::vector<std::string>& names) {
        std::string joined;
        for (const std::string& name : names)
            joined += (joined.empty() ? "" : "|") + name;
        return joined;
    };
    auto spaced = [](const std::vector<std::string>& names) {
        std::string joined;
        for (const std::string& name : names)
            joined += (joined.empty() ? "" : " ") + name;
        return joined;
    };
    const std::string function = FunctionName(program);
    std::string script = "# bash completion for " + std::string(ProgramName(program)) +
                         ", made from its option table at build time.\n";
    script += function + "()\n{\n";
    script += "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n";
    // At word 0 there is no previous word; prev then stays empty and the script falls through to
    // the option list.
    script += "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n";
    // Emptied up front because the arm for counts returns without setting it.
    script += "    COMPREPLY=()\n";
    script += "    case $prev in\n";
    // The arm is left out when the list is empty, since a case arm without a pattern is a syntax
    // error in bash. In the arm, compopt has the results treated as file names, so special
    // characters get quoted, and mapfile reads one result per line, which keeps names with spaces
    // whole.
    if (!files.empty())
        script += "    " + alternatives(files) +
                  ")\n        compopt -o filenames 2>/dev/null\n"
                  "        mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n        return ;;\n";
    if (!directories.empty())
        script += "    " + alternatives(directories) +
                  ")\n        compopt -o filenames 2>/dev/null\n"
                  "        mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")\n        return ;;\n";
    script += choices;
    // Returns with no suggestions, so that option names are not offered where a number has to be
    // typed.
    if (!counts.empty()) script += "    " + alternatives(counts) + ")\n        return ;;\n";
    script += "    esac\n";
    // Reached only if no arm matched, as each arm returns: offers the names and aliases that start
    // with the current word.
    script += "    mapfile -t COMPREPLY < <(compgen -W '" + spaced(everything) + "' -- \"$cur\")\n";
    script += "}\n";
    // Ties the function to the command, so it must use the same name as the definition above.
    script += "complete -F " + function + " " + ProgramName(program) + "\n";
    return script;
}

} // namespace tessal::packaging
