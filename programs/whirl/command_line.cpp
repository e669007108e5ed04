#include "programs/whirl/command_line.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace whirl {

namespace {

constexpr std::string_view usageText =
    "Usage: whirl [--help | --version]\n"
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

bool writeOut(std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

}  // namespace

std::optional<int> answerCommandLine(int argumentCount, const char* const* arguments) {
    if (argumentCount <= 1) return std::nullopt;
    bool help = false;
    for (int i = 1; i < argumentCount; ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            help = true;
        } else if (argument != "--version") {
            std::fprintf(stderr, "whirl: unknown argument \"%s\"; the program takes none (whirl --help)\n",
                         std::string(argument).c_str());
            return 2;
        }
    }
    const std::string version = std::string("whirl ") + WHIRL_VERSION + "\n";
    if (writeOut(help ? usageText : std::string_view(version))) return 0;
    std::perror("whirl: cannot write to standard output");
    return 1;
}

}  // namespace whirl
