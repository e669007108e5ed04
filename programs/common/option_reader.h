#pragma once
// The command line the programs share.
//  - Every program answers -h and --help with its usage and --version with its name and version,
//    on standard output, status 0.
//  - Options are long (--png); a program may take the single-dash spelling too (-root). A value
//    follows as the next argument or after '=' (--png=out.png); an option without a value refuses
//    one after '='; an option whose value may be left out takes it only after '=' (--terminal,
//    --terminal=sixel).
//  - A program says whether an option may be given again (the last one counts) or only once.
//  - Every argument is read before anything is answered: a bad one anywhere, even after --help,
//    is refused with one line that names it, status 2.
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace whirl {

enum class OptionValue { none, required, optional };

// An option that a program takes, and whether a value goes with it.
struct KnownOption {
    std::string_view name;  // with both dashes: "--png"
    OptionValue value;
};

struct OptionRules {
    bool singleDashToo = false;  // -root names --root
    bool repeatable = false;     // the last one counts; otherwise each at most once
};

enum class CommandLineRequest { run, help, version };

// Called with each option in order and its value ("" for one without), to set what the option
// sets. Returns "" when the value is taken, or what was expected ("a file name"), which becomes
// "--png: expected a file name, not 'x'".
using OptionSetter = std::function<std::string(std::string_view name, const std::string& value)>;

// Reads the arguments (without the program name). On failure returns false with a one-line
// reason that names the argument; otherwise `request` says what was asked for.
bool readOptions(const std::vector<std::string>& arguments, std::span<const KnownOption> options, OptionRules rules,
                 const OptionSetter& setOption, CommandLineRequest& request, std::string& error);

// A whole decimal number from lowest to highest, digits only.
std::optional<long> parseWhole(std::string_view text, long lowest, long highest);

// "NAME VERSION\n".
std::string versionLine(std::string_view program);

// Writes the usage or the version line to `out`. Returns 0, or 2 with one line on `err` when
// `out` cannot be written.
int answerRequest(CommandLineRequest request, std::string_view program, std::string_view usage, std::ostream& out,
                  std::ostream& err);

}  // namespace whirl
