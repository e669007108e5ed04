#pragma once
// Keeps libraries from writing to standard error while they look for a display: a library that
// finds none prints its own lines there (a missing runtime folder, a refused authorisation), and
// the program says why in one line of its own. While it lives, descriptor 2 is the null device;
// it gives the old one back when it ends. Does nothing when the null device cannot be opened.
namespace whirl {

class QuietErrors {
public:
    QuietErrors();
    ~QuietErrors();
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    int saved = -1;
};

}  // namespace whirl
