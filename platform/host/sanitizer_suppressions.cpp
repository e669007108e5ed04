// Linked into the window program only in the sanitizer build. The system libraries that SDL
// loads keep a few allocations until the process ends (the D-Bus connection, the Mesa driver,
// whose code is unloaded before the leak check); LeakSanitizer is told to pass over them, so that
// a leak it reports is one of ours. The full unwinding at every allocation keeps the library
// names in the stacks that the check reads; the program allocates too rarely for it to cost.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libGLX_mesa.so\n";
}
