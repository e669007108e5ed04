#pragma once
// A fatal fault raised by a service: the error number and the call site that raised it.
// Only the endings and the detail prompt's number conversion catch it.
#include <cstdint>
#include <exception>
#include <source_location>
#include <string_view>

namespace whirl {

enum ErrorNumber : int {
    illegalFunctionCall = 5,
    overflowError = 6,
    outOfMemory = 7,
    divisionByZero = 11,
    inputPastEndOfFile = 62,
};

// The location printed in a report: a block and an offset, four hex digits each.
struct CallSite {
    std::uint16_t block = 0;
    std::uint16_t offset = 0;
};

// Block: the 16-bit FNV-1a hash of the source file's base name, folded from 32 bits by
// exclusive or of the halves; offset: the line of the raising call. Both depend only on the
// source text, so a call site keeps its location from build to build.
CallSite callSiteOf(const std::source_location& where);
// The same for a file's base name and a line given as such.
CallSite callSiteAt(std::string_view fileName, std::uint_least32_t line);

class RunTimeError : public std::exception {
public:
    explicit RunTimeError(int number, std::source_location where = std::source_location::current())
        : errorNumber(number), site(callSiteOf(where)) {}
    const char* what() const noexcept override { return "run-time error"; }

    int errorNumber;
    CallSite site;
};

[[noreturn]] void raiseFault(int number, std::source_location where = std::source_location::current());

}  // namespace whirl
