// Fontconfig keeps its configuration, loaded when the first snapshot draws text, until the process ends; the leak
// checker of the sanitizer build would report it as lost.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
