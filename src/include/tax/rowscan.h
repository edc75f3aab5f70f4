/* The rows of a table handle in the order of one of its indexes, from a
 * starting key: the walk the fiscal totals and lists make over an order's
 * lines or a document's letters. */
#ifndef ROWSCAN_H
#define ROWSCAN_H

#include <cstdio>

#include "dbihdr.h"
#include "filea.h"

namespace rowscan {

// Hands each row from the first key not below start to visit, which
// answers false to stop (the rows of the wanted key are behind it).
template <typename Row, typename Visit>
void from(int handle, int index, const char *start, Visit visit)
{
    if (handle < 0) return;
    char scan[DBI_KEY_SIZE] = {};
    std::snprintf(scan, sizeof scan, "%s", start ? start : "");
    dbi_bindkey(handle, index, 1);
    ARead(handle, DBI_READ_D, scan, index, 0, nullptr, 0);   // before the first wanted row
    for (;;) {
        Row row{};
        if (ARead(handle, DBI_READ_N, scan, index, 0, &row, sizeof row) < 0 || !visit(row)) break;
    }
    dbi_bindkey(handle, index, -1);
}

} // namespace rowscan

#endif
