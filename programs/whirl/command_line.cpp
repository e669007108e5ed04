/*
 * Turns the arguments of whirl into either an exit status or permission to run. The longer
 * answerCommandLine hands the shared option reader a table of options and a callback that fills in
 * the caller's DisplayChoice. A refused argument gives 2, a request such as help is answered on
 * the spot, and an empty optional lets the program start. The shorter form runs the same path and
 * drops the choice.
 */
#include "programs/whirl/command_line.h"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "programs/common/option_reader.h"

namespace whirl {

namespace {

constexpr std::string_view usageText =
    "Usage: whirl [--fullscreen] [--whole-scale] [--terminal[=sixel|kitty|iterm2|symbols]]\n"
    "       whirl -h | --help | --version\n"
    "A chain of arms twisting on a 640 x 480, 16-colour screen, shown in a window.\n"
    "\n"
    "  --fullscreen          start in full screen (Alt+Enter leaves it)\n"
    "  --whole-scale         every pixel the same size: the picture at whole scales\n"
    "                        only, even where another size would fill more of the\n"
    "                        window\n"
    "  --terminal[=PICTURE]  draw in the terminal instead: as a sixel, kitty or iTerm2\n"
    "                        picture or in coloured symbols (by default the best that\n"
    "                        the terminal shows); used by itself when no graphical\n"
    "                        display can be opened from a terminal\n"
    "\n"
    "Keys:\n"
    "  Esc        end the program\n"
    "  Enter      a new random pattern\n"
    "  Space      ask for a new detail level (10 to 500)\n"
    "  Tab        next display mode: the chain, the scrolling trace, the tip trace\n"
    "  Alt+Enter  full screen on and off\n"
    "\n"
    "When standard input is not a terminal, its bytes act as the keys and its end ends\n"
    "the program; when standard output is not a terminal, the text goes into it as bytes.\n"
    "\n"
    "See whirl(6) for the details.\n";

constexpr KnownOption options[] = {
    {"--terminal", OptionValue::optional}, {"--whole-scale", OptionValue::none}, {"--fullscreen", OptionValue::none}};
// The values that --terminal accepts; the empty one leaves the picture unnamed. A name added here
// also needs a PictureMode in pictureNamed's list whose pictureModeName is spelled the same, or it
// is accepted here and then yields no mode there.
constexpr std::string_view pictureNames[] = {"", "sixel", "kitty", "iterm2", "symbols"};

}  // namespace

std::optional<int> answerCommandLine(int argumentCount, const char* const* arguments) {
    DisplayChoice ignored;
    return answerCommandLine(argumentCount, arguments, ignored);
}

std::optional<int> answerCommandLine(int argumentCount, const char* const* arguments, DisplayChoice& choice) {
    // Back to the defaults first, so that nothing the caller left in the choice survives, even
    // when there are no arguments.
    choice = {};
    // Also covers a count of 0, for which the range below would end before it begins.
    if (argumentCount <= 1) return std::nullopt;
    const std::vector<std::string> words(arguments + 1, arguments + argumentCount);
    CommandLineRequest request = CommandLineRequest::run;
    std::string error;
    // Returns an empty string once the option is stored, otherwise the list of permitted values.
    // That list is written out by hand and must follow pictureNames.
    const auto setOption = [&choice](std::string_view name, const std::string& value) {
        if (name == "--whole-scale" || name == "--fullscreen") {
            (name == "--fullscreen" ? choice.fullScreen : choice.wholeScales) = true;
            return std::string();
        }
        for (const std::string_view known : pictureNames)
            if (value == known) {
                // Set only after a match, so a refused value leaves the choice as it was.
                choice.terminal = true;
                choice.picture = value;
                return std::string();
            }
        return std::string("sixel, kitty, iterm2 or symbols");
    };
    if (!readOptions(words, options, {}, setOption, request, error)) {
        std::cerr << "whirl: " << error << '\n';
        return 2;
    }
    if (request == CommandLineRequest::run) return std::nullopt;
    return answerRequest(request, "whirl", usageText, std::cout, std::cerr);
}

}  // namespace whirl
