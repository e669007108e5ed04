#pragma once
// The screensaver's command line, read as every program reads its own (programs/common): every
// option has a single-dash spelling too (-root, -cycle 5), takes its value as the next argument or
// after '=' (--detail=200), and may be repeated: the last one counts. Of --window-id, --root and
// --window the last one given counts. --layer draws on Wayland: not with those, nor --span;
// --output goes with it only.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wayland/layer_saver.h"
#include "platform/x11/saver_window.h"
#include "programs/common/option_reader.h"
#include "programs/whirl-saver/saver_body.h"

namespace whirl {

struct SaverOptions {
    enum class Place { unset, givenWindow, rootWindow, ownWindow };
    Place place = Place::unset;
    unsigned long windowId = 0;  // for givenWindow
    std::optional<Layer> layer;  // on Wayland's layer shell instead of an X window
    std::string output;          // with the layer: only on this output
    SaverSettings settings;
    SaverLook look;
    CommandLineRequest request = CommandLineRequest::run;
};

// Fills the options from the arguments (without the program name). On failure returns false with
// a one-line reason that names the option.
bool parseSaverOptions(const std::vector<std::string>& arguments, SaverOptions& options, std::string& error);

// An X window id: decimal, or hexadecimal after 0x; never 0.
std::optional<unsigned long> parseWindowId(std::string_view text);

// Where to draw: the window of --window-id; else, unless --window was given, the window that
// XSCREENSAVER_WINDOW names (its value given here, null when unset), as a screensaver daemon
// hands over its own window; else the root window for --root; else a window of its own.
bool chooseTarget(const SaverOptions& options, const char* environmentWindow, SaverTarget& target, std::string& error);

// How the layer shell's surfaces show the programs, from the options.
LayerLook layerLookOf(const SaverOptions& options);

// The text of --help.
std::string_view saverUsage();

}  // namespace whirl
