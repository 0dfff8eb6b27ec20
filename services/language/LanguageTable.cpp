// vklanguage_table FILE: writes the installation's GB/BIG5 table file "Language".
#include "services/language/LanguageConversion.h"
#include "services/setup/ProgramVersion.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <string>

namespace {

const char* const kUsage =
    "usage: vklanguage_table FILE\n"
    "\n"
    "Writes the GB/BIG5 conversion table file (installed as \"Language\" beside the programs) to FILE.\n"
    "\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n";

} // namespace

int main(int argc, char** argv)
{
    const std::string arg = argc == 2 ? argv[1] : "";
    if (arg == "--help" || arg == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (arg == "--version")
        return PrintProgramVersion("vklanguage_table");
    // A name starting with "-" is a mistyped option, never a file to write ("./-x" names such a file).
    if (argc != 2 || arg.empty() || arg.front() == '-') {
        if (argc == 2 && arg.size() > 1 && arg.front() == '-')
            std::cerr << "vklanguage_table: unknown option " << arg << "\n\n";
        std::cerr << kUsage;
        return 2;
    }
    try {
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        WriteLanguageTable(out);
        out.close();
        if (!out) {
            std::cerr << "vklanguage_table: cannot write " << argv[1] << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "vklanguage_table: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
