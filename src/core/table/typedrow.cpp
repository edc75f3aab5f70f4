/*
 * Supports checking a record type's size against its table: one function gets the record length
 * and table name behind a handle, the other ends the run with a message giving both sizes.
 */
#include "typedrow.h"

#include "dbihdr.h"
#include "dblayout.h"
#include "korel.h"

#include <cstdio>
#include <cstdlib>

namespace typedrow {

void length_mismatch(const char *type, const char *table, int type_size, int table_length)
{
    char text[512];
    std::snprintf(text, sizeof text, "record type of %s is %d bytes but table %s has %d: rebuild after a dictionary change",
                  type, type_size, table ? table : "?", table_length);
    aborterr(text);
    std::abort();
}

int handle_length(int handle, const char **table)
{
    const RtTableLayout *layout = nullptr;
    // A failed lookup and a missing layout both give -1, and *table is then left unset.
    if (dbi_layout_of(handle, &layout) < 0 || !layout) return -1;
    *table = layout->descriptor;
    return layout->reclen;
}

}  // namespace typedrow
