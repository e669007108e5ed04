#pragma once
// Key presses written out for a test's failure message: "[ 13 0:75 break ]".
#include <sstream>
#include <string>
#include <vector>

#include "services/keyboard.h"

namespace whirl::testing_support {

inline std::string describe(const std::vector<KeyPress>& presses) {
    std::ostringstream out;
    out << "[";
    for (const KeyPress& p : presses) {
        if (p.kind == KeyPress::Kind::character) out << " " << int{p.code};
        if (p.kind == KeyPress::Kind::extended) out << " 0:" << int{p.code};
        if (p.kind == KeyPress::Kind::breakKey) out << " break";
    }
    out << " ]";
    return out.str();
}

}  // namespace whirl::testing_support
