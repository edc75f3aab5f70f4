// Descriptions of the project codes on a journal line's forms, and the
// small services of the project side of journals.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "fxrecs.h"
#include "korel.h"
#include "pbrecs.h"
#include "scopes.h"
#include "ponlcom.h"
#include "prjournal.h"
#include "prpost.h"
#include "prrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kWriteSlot = 2;   // the table layer's slot open for update

// The code's row read into record; its description on the journal line's
// forms when the user may see it.
int show_description(int table, char *key, void *record, size_t record_size, char *description, size_t size,
                     const char *field, int show_on_lindet, int show_on_prexploded)
{
    // A row-key table may hand back more than the base record: it is read
    // into room for all of it and the caller's record gets its own part.
    std::vector<char> read(2048, '\0');
    if (!FileRead(table, 1, 'D', 1, key, 0, read.data(), 0)) {
        std::snprintf(description, size, "%-*s", int(size - 1), "");
        return 0;
    }
    std::memcpy(record, read.data(), record_size);
    if (SecAccessCode(0, 0) == 0) return -1;
    const std::string text = fieldtext::trimmed(description, size - 1);
    if (show_on_lindet) putfield("lindet", field, text.c_str());
    if (show_on_prexploded) putfield("prexploded", field, text.c_str());
    return 1;
}

}  // namespace

extern "C" {

int PrShowExpenseDesc(void *record, const char *code, int show_on_lindet, int show_on_prexploded)
{
    PrerRec *row = static_cast<PrerRec *>(record);
    char key[FILE_KEY_LEN + 1];
    PrerRecKey1(key, code);
    return show_description(TABLE_PRER, key, row, sizeof *row, row->description, sizeof row->description, "exp_desc",
                            show_on_lindet, show_on_prexploded);
}

int PrShowProjectDesc(void *record, const char *code, int show_on_lindet, int show_on_prexploded)
{
    PrpjRec *row = static_cast<PrpjRec *>(record);
    char key[FILE_KEY_LEN + 1];
    PrpjRecKey1(key, code);
    return show_description(TABLE_PRPJ_339, key, row, sizeof *row, row->description, sizeof row->description, "proj_desc",
                            show_on_lindet, show_on_prexploded);
}

PrPostSelection *PrInitPostSelection(PrPostSelection *selection, int value)
{
    selection->first = selection->second = selection->third = -1;
    selection->flag = value != -1 ? -1 : 0;
    return selection;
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

void PrCreateJournalExt(const char *journal, int page, PrjxPage *record)
{
    std::memset(record, 0, sizeof *record);
    char key[FILE_KEY_LEN + 1];
    PrJournalExtKey(journal, page, key);
    fieldtext::copy(record->page_key, key);
    if (FileReadRow(TABLE_PRJX, kWriteSlot, 'D', 1, key, 0, record->row)) return;
    if (*Geterrcode() == MISSING) {
        PrjxPage empty;
        std::memset(&empty, 0, sizeof empty);
        fieldtext::copy(empty.page_key, key);
        FileWriteRow(TABLE_PRJX, kWriteSlot, empty.row);
        PrJournalExtKey(journal, page, key);
        if (FileReadRow(TABLE_PRJX, kWriteSlot, 'D', 1, key, 0, record->row)) return;
    }
    aborterr(fmsg("error_jrn_ext", key, 0));
}

int PrEnsureJournalExt(PrjxPage *record)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", record->page_key);
    PrjxPage current;
    if (FileReadRow(TABLE_PRJX, kWriteSlot, 'D', 1, key, 1, current.row)) FileRewriteRow(TABLE_PRJX, kWriteSlot, record->row);
    else FileWriteRow(TABLE_PRJX, kWriteSlot, record->row);
    std::snprintf(key, sizeof key, "%s", record->page_key);
    return FileReadRow(TABLE_PRJX, kWriteSlot, 'D', 1, key, 1, current.row);
}

int PrAccrualExists(const char *journal)
{
    const std::string number = fieldtext::printed("%-10.10s", journal ? journal : "");
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", number.c_str());
    KeepStatus keep;
    PraccrRec row;
    if (!FileFindKey(TABLE_PRACCR, 1, 'D', 2, key) && *Geterrcode() != MISSING) return 0;
    if (!FileReadRow(TABLE_PRACCR, 1, 'N', 2, key, 0, row)) return 0;
    return std::strncmp(row.journal_line_key, number.c_str(), 10) == 0 ? 1 : 0;
}

}  // extern "C"
