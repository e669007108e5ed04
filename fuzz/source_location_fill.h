#pragma once
// Included ahead of every source of the fuzz build. clang 14 lacks the builtin that libstdc++ 12
// builds std::source_location on, so the header leaves it out; this fills it in from the older
// builtins that clang 14 has. Only the file name and the line are read by the program.
#include <source_location>

#if !defined(__cpp_lib_source_location)
namespace std {
struct source_location {
    static constexpr source_location current(const char* file = __builtin_FILE(),
                                             const char* function = __builtin_FUNCTION(),
                                             unsigned line = __builtin_LINE(),
                                             unsigned column = __builtin_COLUMN()) noexcept {
        source_location location;
        location.fileName = file;
        location.functionName = function;
        location.lineNumber = line;
        location.columnNumber = column;
        return location;
    }
    constexpr source_location() noexcept = default;
    constexpr const char* file_name() const noexcept { return fileName; }
    constexpr const char* function_name() const noexcept { return functionName; }
    constexpr unsigned line() const noexcept { return lineNumber; }
    constexpr unsigned column() const noexcept { return columnNumber; }

private:
    const char* fileName = "";
    const char* functionName = "";
    unsigned lineNumber = 0;
    unsigned columnNumber = 0;
};
}  // namespace std
#endif
