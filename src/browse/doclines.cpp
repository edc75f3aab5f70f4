// The lines of a ledger document: each posting added to a document takes
// the next number of the header's counter, under the header's row lock, so
// two processes posting to one document never share a line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "defs.h"
#include "docheader.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "ponlcom.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kUpdateSlot = 2;
// The counter is written with four digits, so 9999 is the highest line number that fits it.
constexpr int kLastLine = 9999;

}  // namespace

extern "C" {

// Finds the header, locks it, raises its counter and rewrites it before unlocking. Answers 1 with
// header_out as rewritten; on 0 header_out stays all zero, so a caller never sees a line that was
// not taken.
int NlDocNextLine(const char *company, const char *number, NldochRec *header_out, const char *date)
{
    std::memset(header_out, 0, sizeof *header_out);
    char key[FILE_KEY_LEN + 1];
    NldochRec found;
    if (!NlDocFindHeader(company, number, &found, key)) return 0;
    NldochRec header;
    // The first find only supplies the key. The header is read again under the lock because its
    // counter may have moved since.
    if (!FileReadForUpdate(TABLE_NLDOCH, kUpdateSlot, key, &header, nullptr, NlDocLockPolicy(), 0)) {
        // The error code is kept over the unlock, so the caller sees the read's own result.
        const int kept = *Geterrcode();
        FileUnlock(TABLE_NLDOCH, kUpdateSlot);
        Seterrcode(kept);
        return 0;
    }
    const int line = std::atoi(fieldtext::trimmed(header.line_counter).c_str()) + 1;
    bool written = false;
    if (line <= kLastLine) {
        // The header's date changes only when PrDateDiff is positive for the posting's date
        // against it; a blank date leaves it alone.
        if (!fieldtext::blank(date) && PrDateDiff(date, header.date_1) > 0) fieldtext::copy(header.date_1, date);
        fieldtext::copy(header.line_counter, fieldtext::printed("%04d", line).c_str());
        written = FileRewriteRow(TABLE_NLDOCH, kUpdateSlot, header) != 0;
        if (written && IsSysKeyYes("NLDOCSXON", "00")) NlDocCrossRefWrite(&header, line);
    }
    const int kept = *Geterrcode();
    FileUnlock(TABLE_NLDOCH, kUpdateSlot);
    Seterrcode(kept);
    if (!written) return 0;
    *header_out = header;
    return 1;
}

int NlDocNextLineUndated(const char *company, const char *number, NldochRec *header_out)
{
    return NlDocNextLine(company, number, header_out, "");
}

int NlDocCrossRefWrite(const NldochRec *header, int line)
{
    NldocsxRec row;
    std::memset(&row, 0, sizeof row);
    char header_key[NLDOCH_M_KEY1_LEN + 1];
    NldochRecKey1(header_key, header->company, header->document_number);
    fieldtext::fill(row.document_key, header_key);
    fieldtext::pad(row.line, fieldtext::printed("%04d", line).c_str());
    const char *user = ch_getuser();
    fieldtext::copy(row.user_code, user);
    fieldtext::copy(row.user_name, NlUserNameOrCode(user));
    return FileWriteRow(TABLE_NLDOCSX, kUpdateSlot, row) != 0;
}

// Remembers the last key and its answer, including a row that was not found, so repeated calls for
// one line read the table once. user_out needs 9 bytes.
void NlDocCrossRefUser(const char *line_key, char *user_out)
{
    static std::string asked, answer;
    user_out[0] = '\0';
    if (fieldtext::blank(line_key)) return;
    // The key is brought to exactly 27 characters, so it can be compared with the last one and
    // split at a fixed column.
    const std::string key = fieldtext::printed("%-27.27s", line_key);
    if (key != asked) {
        char at[FILE_KEY_LEN + 1];
        NldocsxRecKey1(at, key.substr(0, NL_DOC_HEADER_KEY).c_str(), key.substr(NL_DOC_HEADER_KEY).c_str());
        NldocsxRec row;
        answer = FileReadRow(TABLE_NLDOCSX, 1, 'D', 1, at, 0, row) ? fieldtext::trimmed(row.user_code) : "";
        asked = key;
    }
    std::snprintf(user_out, 9, "%s", answer.c_str());
}

}  // extern "C"
