// A library that exports no entry point at all.
extern "C" __attribute__((visibility("default"))) int unrelatedFunction()
{
    return 1;
}
