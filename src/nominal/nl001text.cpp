// The free texts of journal lines ("NL001" rows of the general text table)
// linked to the transactions their lines became: the row keeps the journal
// number and the transaction's sequence number in its second key.
#include <cstdio>
#include <cstring>

#include "cerecs.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "postsupport.h"
#include "tables.h"
#include "typedrow.h"

extern "C" {

char *NlJournalTextKey(char *key, const char *journal_number, const char *rest)
{
    // One key column: the text owner, then the owner's own key text.
    char number[11];
    fieldtext::pad(number, journal_number);
    return CegtextRowKey1(key, fieldtext::printed("NL001 %s%s", number, rest ? rest : "").c_str());
}

char *NlJournalLineTextKey(char *key, const char *journal_number, const char *page_part, const char *line)
{
    char page[11], number[5];
    fieldtext::pad(page, page_part);
    fieldtext::pad(number, line);
    return NlJournalTextKey(key, journal_number, fieldtext::printed("%s%s", page, number).c_str());
}

int NlWriteNl001Text(const char *text_key, const char *journal_number, const char *sequence_number)
{
    if (FileHandle(TABLE_CEGTEXT, 2) < 0 && !FileOpenSlot(TABLE_CEGTEXT, 2, 0)) return *Geterrcode();
    char key[FILE_KEY_LEN + 1];
    CegtextRowKey1(key, text_key);
    char number[11], sequence[11];
    fieldtext::pad(number, journal_number);
    fieldtext::pad(sequence, sequence_number);
    CegtextRow row;
    const LockWait wait = {TABLE_CEGTEXT, key, LOCK_ASK, "cegtext_locked", number, nullptr};
    const int status = FileWaitForRow(wait, [&] {
        char read_key[FILE_KEY_LEN + 1];
        std::memcpy(read_key, key, sizeof read_key);
        FileReadRow(TABLE_CEGTEXT, 2, 'D', 1, read_key, 1, row);
        return *Geterrcode();
    });
    if (status < 0) return status;   // missing: left alone; held: the caller's to retry
    fieldtext::pad(row.key2_text, fieldtext::printed("NL001 %s%s", number, sequence).c_str());
    const bool written = FileRewriteRow(TABLE_CEGTEXT, 2, row) != 0;
    const int result = *Geterrcode();
    FileUnlock(TABLE_CEGTEXT, 2);
    Seterrcode(result);
    return written ? NOERROR : (result < 0 ? result : ERROR);
}

}  // extern "C"
