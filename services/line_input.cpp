#include "services/line_input.h"

#include <string>

#include "services/console.h"
#include "services/line_editor.h"
#include "services/number_conversion.h"
#include "services/services.h"

namespace whirl {

namespace {
constexpr std::string_view redoText = "Redo from start";
}  // namespace

Integer inputInteger(Services& services, std::string_view prompt) {
    // The prompt and the messages are written character by character: they never move to a new
    // row as a whole.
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
