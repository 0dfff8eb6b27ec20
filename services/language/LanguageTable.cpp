// vklanguage_table FILE: writes the installation's GB/BIG5 table file "Language".
#include "services/language/LanguageConversion.h"

#include <exception>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: vklanguage_table FILE\n";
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
