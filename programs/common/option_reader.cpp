/*
 * Turns the argument list into calls of the program's own setter, with a table of known options
 * deciding which names are accepted and whether a value goes with them. Help and version are only
 * remembered while the loop runs and become the request once every argument has passed.
 * answerRequest then prints the text for such a request and returns 0 or 2.
 */
#include "programs/common/option_reader.h"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <ostream>

namespace whirl {

bool readOptions(const std::vector<std::string>& arguments, std::span<const KnownOption> options, OptionRules rules,
                 const OptionSetter& setOption, CommandLineRequest& request, std::string& error) {
    request = CommandLineRequest::run;
    bool help = false, version = false;
    std::vector<std::string_view> seen;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument == "-h" || argument == "--help" || (rules.singleDashToo && argument == "-help")) {
            help = true;
            continue;
        }
        if (argument == "--version" || (rules.singleDashToo && argument == "-version")) {
            version = true;
            continue;
        }
        const bool longForm = argument.starts_with("--") && argument.size() > 2;
        // A bare - is neither form and a bare -- is not a long one, so without singleDashToo both
        // end as unexpected arguments.
        const bool shortForm = rules.singleDashToo && !longForm && argument.size() > 1 && argument[0] == '-';
        if (!longForm && !shortForm) {
            error = "unexpected argument '" + argument + "' (see --help)";
            return false;
        }
        // -root becomes --root, so one table entry serves both spellings and the duplicate check
        // sees them as one option.
        std::string name = longForm ? argument : "-" + argument;
        std::optional<std::string> value;
        // Splits at the first '=' only: --png=a=b gives the value a=b.
        if (auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const KnownOption* option = nullptr;
        for (const KnownOption& known : options)
            if (known.name == name) option = &known;
        if (!option) {
            error = "unknown option " + argument.substr(0, argument.find('=')) + " (see --help)";
            return false;
        }
        if (!rules.repeatable) {
            for (std::string_view earlier : seen)
                if (earlier == option->name) {
                    error = name + ": given more than once";
                    return false;
                }
            seen.push_back(option->name);
        }
        if (option->value == OptionValue::none) {
            // An empty value after '=' is still a value, so --name= is refused here too.
            if (value) {
                error = name + ": takes no value";
                return false;
            }
            value.emplace();
        } else if (!value && option->value == OptionValue::optional) {
            value.emplace();
        } else if (!value) {
            if (at + 1 == arguments.size()) {
                error = name + ": missing value";
                return false;
            }
            // Takes the next argument whatever it looks like, so in --png --help the second word
            // is the value and asks for no help.
            value = arguments[++at];
        }
        // Runs while reading, so options before a bad one have already been set when false is
        // returned.
        if (std::string expected = setOption(option->name, *value); !expected.empty()) {
            error = name + ": expected " + expected + ", not '" + *value + "'";
            return false;
        }
    }
    if (help)
        request = CommandLineRequest::help;
    else if (version)
        request = CommandLineRequest::version;
    return true;
}

std::optional<long> parseWhole(std::string_view text, long lowest, long highest) {
    // from_chars would accept a leading minus, so the first character must be a digit; a number
    // too large for long comes back as an error status and gives nothing.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    long value = 0;
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc{} || end != text.data() + text.size() || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

std::string versionLine(std::string_view program) { return std::string(program) + " " + WHIRL_VERSION + "\n"; }

int answerRequest(CommandLineRequest request, std::string_view program, std::string_view usage, std::ostream& out,
                  std::ostream& err) {
    const std::string text = request == CommandLineRequest::help ? std::string(usage) : versionLine(program);
    out << text;
    out.flush();
    // The standard output stream passes its bytes on to the C stream, whose own buffer holds them.
    if (&out == &std::cout && std::fflush(stdout) != 0) out.setstate(std::ios::badbit);
    if (out) return 0;
    err << program << ": cannot write the standard output\n";
    err.flush();
    return 2;
}

}  // namespace whirl
