# Writes OUT, a C++ source holding every sql/<scope>/<step>.sql file below SQL_DIR as bytes, in name order.
file(GLOB files RELATIVE ${SQL_DIR} ${SQL_DIR}/*/*.sql)
list(SORT files)
set(arrays "")
set(entries "")
set(index 0)
foreach(file ${files})
  file(READ ${SQL_DIR}/${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  get_filename_component(scope ${file} DIRECTORY)
  get_filename_component(name ${file} NAME_WE)
  string(APPEND arrays "const unsigned char kFile${index}[] = {${bytes}0x00};\n")
  string(APPEND entries "    {\"${scope}\", \"${name}\", kFile${index}, sizeof(kFile${index}) - 1},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(text "// Generated from services/setup/sql by EmbedSchema.cmake; do not edit.
#include \"services/setup/SchemaFiles.h\"

namespace {
${arrays}
const TEmbeddedSchemaFile kFiles[] = {
${entries}    {nullptr, nullptr, nullptr, 0},
};
} // namespace

std::span<const TEmbeddedSchemaFile> EmbeddedSchemaFiles()
{
    return std::span<const TEmbeddedSchemaFile>(kFiles, sizeof(kFiles) / sizeof(kFiles[0]) - 1);
}
")
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
