// The price extension of a sales-order line: which price was applied to it.
#include <cstdio>
#include <cstring>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "oprecs.h"
#include "predicates.h"
#include "sorders.h"
#include "syskeys.h"
#include "typedrow.h"

extern "C" {

// Looks up the price reference stored for one order line in opdetpr.m, which is opened for enquiry
// and closed again within the call; the result is a static buffer that the next call overwrites,
// empty when the extension is not in use or no row is found.
const char *OpDetPriceRef(const char *line_key)
{
    static char reference[42];
    reference[0] = '\0';
    if (!IsPrDa0558InUse()) return reference;
    int handle = -1;
    AOpen(evalpath(GetSysKey("OPFILESDD", "00"), "opdetpr.m"), nullptr, DBI_MODE_ENQUIRY, 0, &handle, 1, 0);
    if (handle < 0) return reference;
    char key[FILE_KEY_LEN + 1];
    OpdetprRecKey1(key, line_key);
    OpdetprRec row;
    if (AReadRow(handle, DBI_READ_D, key, 1, 0, row) >= 0) fieldtext::copy(reference, row.price_ref);
    Seterrcode(dbi_close(handle, 0));
    return reference;
}

}  // extern "C"
