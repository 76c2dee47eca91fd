// The plug-in's own resources: named blobs compiled into the plug-in file,
// so that the plug-in stays one file. A table registers itself when the
// plug-in is loaded; images are found by name ("bmp00131").
#pragma once

#include <cstddef>

struct CResourceData {
    const char* name;
    const unsigned char* bytes;
    std::size_t size;
};

namespace CResources {

// Adds a table that lives as long as the program (a static array). Tables
// added later are searched first.
void add(const CResourceData* table, std::size_t count);
void remove(const CResourceData* table);
// Null if no table holds the name.
const CResourceData* find(const char* name);

}  // namespace CResources

// Registers a static table for the lifetime of the program.
struct CResourceTable {
    CResourceTable(const CResourceData* table, std::size_t count) : data(table)
    {
        CResources::add(table, count);
    }
    ~CResourceTable() { CResources::remove(data); }
    CResourceTable(const CResourceTable&) = delete;
    CResourceTable& operator=(const CResourceTable&) = delete;
    const CResourceData* data;
};
