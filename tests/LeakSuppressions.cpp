// Linked into every test program. Fontconfig keeps its configuration, loaded on Pango's first use, until the
// process ends; Xlib keeps its locale and input-method tables likewise. The sanitizer build's leak checker would
// report them as lost.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libX11.so\n";
}
