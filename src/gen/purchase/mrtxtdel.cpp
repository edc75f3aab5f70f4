// Removes the free text that material-requirements planning keeps for a
// planned purchase or works order.
#include <cstdio>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "korel.h"
#include "mrrecs.h"
#include "purchase.h"

extern "C" {

void MrpTextDelete(const char *directory, const char *key, const char *kind)
{
    const char *table = kind && kind[0] == 'P' ? "mrpotext.m" : "mrwotext.m";
    char path[512];
    s_joinstr(path, sizeof path, directory ? directory : "", table, (const char *)nullptr);
    int h = -1;
    AOpen(path, nullptr, DBI_MODE_UPDATE, 0, &h, 1, 0);
    if (h < 0) return;
    MrpotextRec row;
    int attempt = 0;
    int status;
    for (;;) {
        char buffer[FILE_KEY_LEN + 1];
        std::snprintf(buffer, sizeof buffer, "%s", key ? key : "");
        status = ARead(h, DBI_READ_D, buffer, 1, 1, &row, sizeof row);
        if (status != LOCKED) break;
        // Another process is on the text: wait for it rather than spin.
        if (attempt++ == 0) printlog("mrp text in use, waiting:", table, buffer, (const char *)nullptr);
        SleepSeconds(1);
    }
    if (status >= 0) AErase(h);
    dbi_close(h, 0);
}

}  // extern "C"
