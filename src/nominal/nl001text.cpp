// The free texts of journal lines ("NL001" rows of the general text table)
// linked to the transactions their lines became: the row keeps the journal
// number and the transaction's sequence number in its second key.
#include <cstdio>
#include <cstring>

#include "cerecs.h"
#include "defs.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "postsupport.h"
#include "tables.h"
#include "typedrow.h"

extern "C" {

int NlWriteNl001Text(const char *text_key, const char *journal_number, const char *sequence_number)
{
    if (FileHandle(TABLE_CEGTEXT, 2) < 0 && !FileOpenSlot(TABLE_CEGTEXT, 2, 0)) return *Geterrcode();
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%-46.46s", text_key);
    char number[11];
    std::snprintf(number, sizeof number, "%-10.10s", journal_number ? journal_number : "");
    CegtextRow row;
    const LockWait wait = {TABLE_CEGTEXT, key, LOCK_ASK, "cegtext_locked", number, nullptr};
    const int status = FileWaitForRow(wait, [&] {
        char read_key[FILE_KEY_LEN + 1];
        std::memcpy(read_key, key, sizeof read_key);
        FileReadRow(TABLE_CEGTEXT, 2, 'D', 1, read_key, 1, row);
        return *Geterrcode();
    });
    if (status < 0) return status;   // missing: left alone; held: the caller's to retry
    std::snprintf(row.key2_text, sizeof row.key2_text, "NL001 %-10.10s%-10.10s", number,
                  sequence_number ? sequence_number : "");
    const bool written = FileRewriteRow(TABLE_CEGTEXT, 2, row) != 0;
    const int result = *Geterrcode();
    FileUnlock(TABLE_CEGTEXT, 2);
    Seterrcode(result);
    return written ? NOERROR : (result < 0 ? result : ERROR);
}

}  // extern "C"
