/* Preloaded into the ASan test run: dlclose does nothing, so libraries that JUCE
   loads at run time (the X11 client libraries) stay mapped until exit.
   LeakSanitizer cannot see the references that an unloaded library's globals held,
   and reports their allocations as leaks from "<unknown module>"; with the
   libraries kept, every real leak is still reported. */
int dlclose (void* handle)
{
    (void) handle;
    return 0;
}
