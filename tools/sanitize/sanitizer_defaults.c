/* Runtime defaults for every executable of a sanitizer build (CMakeLists.txt links this file
 * into each one); ASAN_OPTIONS, LSAN_OPTIONS and TSAN_OPTIONS still override them.
 *
 * intercept_tls_get_addr=0: the runtimes' __tls_get_addr hook records each thread-local block
 * of a dlopen'd library (the GL driver's, here) for the leak check to scan. When such a block
 * starts 16 bytes into a page, the hook takes the 16 bytes before it for a header that glibc
 * has not written since 2.25, so the "block" it records can be any range; scanning it kills the
 * leak check at exit ("Tracer caught signal 11"), on whichever test's allocations happen to lay
 * a block there. Without the hook nothing is lost: those blocks are heap blocks of the loader,
 * reached from each thread's static TLS, which the leak check scans. */
const char* __asan_default_options(void);
const char* __tsan_default_options(void);

const char* __asan_default_options(void) {
    return "intercept_tls_get_addr=0";
}
const char* __tsan_default_options(void) {
    return "intercept_tls_get_addr=0";
}
