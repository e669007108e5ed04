#include "programs/whirl/command_line.h"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "programs/common/option_reader.h"

namespace whirl {

namespace {

constexpr std::string_view usageText =
    "Usage: whirl [-h | --help | --version]\n"
    "A chain of arms twisting on a 640 x 480, 16-colour screen, shown in a window.\n"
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

}  // namespace

std::optional<int> answerCommandLine(int argumentCount, const char* const* arguments) {
    if (argumentCount <= 1) return std::nullopt;
    const std::vector<std::string> words(arguments + 1, arguments + argumentCount);
    CommandLineRequest request = CommandLineRequest::run;
    std::string error;
    const auto takeNone = [](std::string_view, const std::string&) { return std::string(); };
    if (!readOptions(words, {}, {}, takeNone, request, error)) {
        std::cerr << "whirl: " << error << '\n';
        return 2;
    }
    return answerRequest(request, "whirl", usageText, std::cout, std::cerr);
}

}  // namespace whirl
