/*
 * Keeps pointers to up to sixteen resource tables in one array for the process and looks names up
 * in them, from the table added last to the first. The entries are not copied, so what find
 * returns points into the registered table.
 */
#include "CResources.h"

#include <cstring>

namespace {

struct Table {
    const CResourceData* data;
    std::size_t count;
};

constexpr std::size_t kMaxTables = 16;

struct Registry {
    Table tables[kMaxTables] = {};
    std::size_t used = 0;
};

Registry& registry()
{
    // Made on first use, so tables can register while other statics are still being initialised.
    static Registry r;
    return r;
}

}  // namespace

void CResources::add(const CResourceData* table, std::size_t count)
{
    Registry& r = registry();
    if (table && r.used < kMaxTables)
        r.tables[r.used++] = Table{table, count};
}

void CResources::remove(const CResourceData* table)
{
    Registry& r = registry();
    for (std::size_t i = 0; i < r.used; ++i) {
        if (r.tables[i].data == table) {
            // Closing the gap keeps the tables in order of adding, which find relies on.
            for (std::size_t j = i + 1; j < r.used; ++j)
                r.tables[j - 1] = r.tables[j];
            --r.used;
            return;
        }
    }
}

const CResourceData* CResources::find(const char* name)
{
    if (!name)
        return nullptr;
    const Registry& r = registry();
    for (std::size_t t = r.used; t-- > 0;)
        for (std::size_t i = 0; i < r.tables[t].count; ++i)
            if (std::strcmp(r.tables[t].data[i].name, name) == 0)
                return &r.tables[t].data[i];
    return nullptr;
}
