// Removes the free text that material-requirements planning keeps for a
// planned purchase or works order.
#include <cstdio>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "mrrecs.h"
#include "purchase.h"
#include "tables.h"
#include "typedrow.h"

extern "C" {

void MrpTextDelete(const char *directory, const char *key, const char *kind)
{
    const char *table = kind && kind[0] == 'P' ? "mrpotext.m" : "mrwotext.m";
    char path[512];
    s_joinstr(path, sizeof path, directory ? directory : "", table);
    int h = -1;
    AOpen(path, nullptr, DBI_MODE_UPDATE, 0, &h, 1, 0);
    if (h < 0) return;
    MrpotextRec row;
    // Another process is on the text: wait for it, without a message.
    const LockWait wait = {kind && kind[0] == 'P' ? TABLE_MRPOTEXT : TABLE_MRWOTEXT, key ? key : "",
                           LOCK_WAIT_SECONDS, nullptr, nullptr, nullptr};
    const int status = FileWaitForRow(wait, [&] {
        char buffer[FILE_KEY_LEN + 1];
        std::snprintf(buffer, sizeof buffer, "%s", key ? key : "");
        return AReadRow(h, DBI_READ_D, buffer, 1, 1, row);
    });
    if (status >= 0) AErase(h);
    dbi_close(h, 0);
}

}  // extern "C"
