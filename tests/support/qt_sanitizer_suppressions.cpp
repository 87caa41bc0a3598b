// What the sanitizers must not report in widget tests: the system's Qt is
// not built with them, so the thread checker cannot see Qt's own locks (its
// event queue, thread pool and font cache look racy), nor those of Mesa's
// software renderer and the LLVM it compiles shaders with, which the OpenGL
// visuals start threads of and lock inside; nor the unwinder's lock in
// libgcc_s, which registers the frames of each compiled shader: the checker
// sees it taken but not left, so every lock the thread takes afterwards
// (the visual's picture lock among them) looked ordered after it, a cycle
// that cannot happen; and
// fontconfig keeps a few allocations until exit. The scan thread's own safety is checked by
// the engine tests, which use no Qt.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
#endif

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    // Only what those libraries do inside themselves is ignored, and a
    // queued call's reference count and functor, which one thread writes
    // and the other reads after Qt's event queue (locked where the checker
    // cannot see) hands them over; a race between our own code on two
    // threads (the scan thread's columns and the painting) is still reported.
    return "race:QMetaObject::invokeMethodImpl\n"
           "race:qobjectdefs_impl.h\n"
           "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libfontconfig.so.1\n"
           "called_from_lib:libfreetype.so.6\n"
           "called_from_lib:swrast_dri.so\n"
           "called_from_lib:libLLVM-15.so.1\n"
           "called_from_lib:libgcc_s.so.1\n";
}
#endif
