// The sanitizers' run-time options for the test programs: in a sanitizer build the first report ends the
// run, so that a test run with a report fails. Options given in the environment (TSAN_OPTIONS, ASAN_OPTIONS,
// UBSAN_OPTIONS) still override these.

#if defined (__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }

// GLib (the file manager's session bus) is not built for the sanitizer and hands memory between its threads
// under locks of its own, made on futexes the sanitizer cannot see: what it reports inside GLib is not ours.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libglib-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libgobject-2.0.so\n";
}
#endif

#if defined (__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "halt_on_error=1:detect_leaks=1"; }
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
#endif
