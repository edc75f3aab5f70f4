// Descriptions of the project codes on a journal line's forms.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "fxrecs.h"
#include "korel.h"
#include "ponlcom.h"
#include "prpost.h"
#include "tables.h"

extern "C" {

int PrShowExpenseDesc(void *record, const char *code, int show_on_lindet, int show_on_prexploded)
{
    PrerRec *row = static_cast<PrerRec *>(record);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%-20.20s", code ? code : "");
    // The row-key table may hand back more than the base record: it is read
    // into room for all of it and the caller's record gets its own part.
    std::vector<char> read(2048, '\0');
    if (!FileRead(TABLE_PRER, 1, 'D', 1, key, 0, read.data(), 0)) {
        std::snprintf(row->description, sizeof row->description, "%-40s", "");
        return 0;
    }
    std::memcpy(row, read.data(), sizeof *row);
    if (SecAccessCode(0, 0) == 0) return -1;
    const std::string description = fieldtext::trimmed(row->description, sizeof row->description - 1);
    if (show_on_lindet) putfield("lindet", "exp_desc", description.c_str(), (const char *)nullptr);
    if (show_on_prexploded) putfield("prexploded", "exp_desc", description.c_str(), (const char *)nullptr);
    return 1;
}

void PrJournalExtKey(const char *journal, int page, char *key)
{
    // A page beyond 999 would widen the key: it is refused with an empty key.
    if (page > 999) {
        key[0] = '\0';
        return;
    }
    std::string text = fieldtext::printed("%-10.10s", journal ? journal : "");
    if (page > 0) text += fieldtext::printed("/%03d", page);
    std::snprintf(key, 15, "%s", text.c_str());
}

const char *WildcardToSqlLike(const char *text)
{
    static char buffer[256];
    fieldtext::copy(buffer, fieldtext::trimmed(text).c_str(), 255);
    for (char *c = buffer; *c; ++c)
        if (*c == '*') *c = '%';
    return buffer;
}

}  // extern "C"
