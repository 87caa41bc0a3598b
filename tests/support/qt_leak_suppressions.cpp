// Widget tests load fonts through the system's fontconfig, which keeps a few
// allocations until exit; they are not ours for the leak checker to report.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
#endif
