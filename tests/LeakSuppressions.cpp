// Linked into every test program. Fontconfig keeps its configuration, loaded on Pango's first use, until the
// process ends; Xlib keeps its locale and input-method tables likewise. The sanitizer build's leak checker would
// report them as lost. Cairo's xlib backend loses a small block of its own inside cairo_paint when a hint window is
// first presented; Present allocates nothing itself (its cairo context is destroyed), so only cairo's own blocks are
// passed over there.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libX11.so\nleak:TX11Backend::TImpl::Present\n";
}
