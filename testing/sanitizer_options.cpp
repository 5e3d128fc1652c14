// The sanitizer runtime's built-in options for every program of a sanitized
// g++ build before 14 (added to each executable by the root CMakeLists.txt;
// the runtime reads them from the program itself, not from a library it
// loads). ASAN_OPTIONS in the environment still overrides each of them.
//
// intercept_tls_get_addr=0: that runtime records the thread-local block of a
// library loaded at run time (dlopen, e.g. Qt's JPEG plugin loading
// libjpeg) by guessing its extent. glibc since 2.25 takes such a block from
// malloc and writes no header before it, but the runtime still takes a block
// that starts 16 bytes into a page for an old glibc's header and reads its
// begin and size from the two words before it. When the allocator happens
// to hand out such an address, the leak check at exit scans a range that
// does not exist and the whole process dies in the scan ("Tracer caught
// signal 11"), after every test has passed. Which address a block gets
// depends on everything allocated before it, so the crash comes and goes
// with unrelated changes (a label more, TZ set).
//
// Leak checking stays on and loses nothing: with this glibc the recorded
// blocks are either in the static thread-local area, which the check scans
// anyway, or have no size it could scan; the blocks themselves are
// allocations of the dynamic loader, which the check counts as reachable and
// searches for pointers like any other live allocation.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
