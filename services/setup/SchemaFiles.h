// The schema files embedded at build time (sql/<scope>/<number>_<name>.sql), as their UTF-8 bytes.
#pragma once

#include <cstddef>
#include <span>

struct TEmbeddedSchemaFile {
    const char* Scope;          // "system" or "company"
    const char* Name;           // "001_base"
    const unsigned char* Data;
    std::size_t Size;
};

std::span<const TEmbeddedSchemaFile> EmbeddedSchemaFiles();
