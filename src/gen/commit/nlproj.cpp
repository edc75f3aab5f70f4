// Descriptions of the project codes on a journal line's forms.
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "fxrecs.h"
#include "korel.h"
#include "ponlcom.h"
#include "tables.h"

extern "C" {

int PrShowExpenseDesc(void *record, const char *code, int show_on_lindet, int show_on_prexploded)
{
    PrerRec *row = static_cast<PrerRec *>(record);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%-20.20s", code ? code : "");
    if (!FileRead(TABLE_PRER, 1, 'D', 1, key, 0, row, 0)) {
        std::snprintf(row->description, sizeof row->description, "%-40s", "");
        return 0;
    }
    if (SecAccessCode(0, 0) == 0) return -1;
    const std::string description = fieldtext::trimmed(row->description, sizeof row->description - 1);
    if (show_on_lindet) putfield("lindet", "exp_desc", description.c_str(), (const char *)nullptr);
    if (show_on_prexploded) putfield("prexploded", "exp_desc", description.c_str(), (const char *)nullptr);
    return 1;
}

}  // extern "C"
