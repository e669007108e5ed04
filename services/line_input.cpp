#include "services/line_input.h"

#include <string>

#include "services/console.h"
#include "services/line_editor.h"
#include "services/number_conversion.h"
#include "services/platform.h"
#include "services/services.h"

namespace whirl {

namespace {
constexpr std::string_view redoText = "Redo from start";

// Tells the platform that a line is being edited, until the number is returned or an ending
// unwinds the prompt.
class LineInputShown {
public:
    explicit LineInputShown(Platform& host) : platform(host) { platform.lineInputStarted(); }
    ~LineInputShown() { platform.lineInputEnded(); }
    LineInputShown(const LineInputShown&) = delete;
    LineInputShown& operator=(const LineInputShown&) = delete;

private:
    Platform& platform;
};
}  // namespace

Integer inputInteger(Services& services, std::string_view prompt) {
    // The prompt and the messages are written character by character: they never move to a new
    // row as a whole.
    const LineInputShown shown(services.platform);
    for (;;) {
        writeText(services, prompt);
        writeText(services, "? ");
        std::string line = editLine(services);
        newLine(services);
        Conversion result = convertNumber(line);
        if (result.fault == ConversionFault::none) return result.value;
        newLine(services);
        if (result.fault != ConversionFault::syntax) {
            writeText(services, faultMessage(result.fault));
            newLine(services);
        }
        writeText(services, redoText);
        newLine(services);
    }
}

}  // namespace whirl
