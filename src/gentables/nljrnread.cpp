// The journal tables by read letter, always on the wide journal record.
#include "nljrnread.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ansisql.h"
#include "cerecs.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "rowlayouts.h"
#include "tables.h"

namespace {

// A full key is ten characters of number, one separator and three of page, 14 in all, as in
// "1234567890/012".
constexpr int kJournalWidth = 10, kPageWidth = 3;

using IdxRead = int (*)(int, char *, int, int, void *);
using IdxFileRead = int (*)(int, char *, int, int, void *, void *);

// This judges the shared status word, so it must run straight after the table call it reports on,
// before another call changes the status.
int answer() { return *Geterrcode() >= 0 ? 1 : 0; }

// Only the letter's low byte counts. Any other letter is refused: reported,
// nothing read, and the status word says so rather than keeping whatever the
// last call left.
int letter_of(char mode)
{
    // The cast keeps a char above 127 from turning into a negative int.
    const int letter = (unsigned char)mode;
    // strchr also finds the string's own terminator, so without the second test a zero letter
    // would pass as valid. Lower-case letters are refused.
    if (std::strchr("DFLNP", letter) && letter) return letter;
    poplist("invalid read mode");
    *Geterrcode() = ERROR;
    return 0;
}

// The default stands for 'P', as letter_of has refused everything else. A letter added there
// without a case here would read the previous row.
IdxRead by_handle(int letter)
{
    switch (letter) {
    case 'D': return NljrnSqlReadEqualIdx;
    case 'F': return NljrnSqlReadFirstIdx;
    case 'L': return NljrnSqlReadLastIdx;
    case 'N': return NljrnSqlReadNextIdx;
    default: return NljrnSqlReadPrevIdx;
    }
}

IdxFileRead with_extension(int letter)
{
    switch (letter) {
    case 'D': return NljrnSqlFileReadEqualIdx;
    case 'F': return NljrnSqlFileReadFirstIdx;
    case 'L': return NljrnSqlFileReadLastIdx;
    case 'N': return NljrnSqlFileReadNextIdx;
    default: return NljrnSqlFileReadPrevIdx;
    }
}

// The table number only picks the handle; the same journal readers serve the audit table too.
int read(int table, void *record, int lock, int slot, char mode, int index, char *key)
{
    const int letter = letter_of(mode);
    // Leaving here keeps the ERROR status that letter_of has just set.
    if (!letter) return 0;
    by_handle(letter)(FileHandle(table, slot), key, index, lock, record);
    return answer();
}

int find_key(int table, char *key, int slot, char mode, int index)
{
    static_assert(sizeof(NljaudRec) == sizeof(NljrnRec), "the journal and its audit share one row length");
    // The row found is thrown away. The buffer is static and shared by both tables, so its
    // contents mean nothing after the call.
    static NljrnRec scratch;
    return read(table, &scratch, 0, slot, mode, index, key);
}

int unlock(int table, int slot)
{
    *Geterrcode() = dbi_unlock(FileHandle(table, slot), 0);
    return answer();
}

// The first ten characters are copied with any leading blanks, so "      1234/012" gives "
// 1234" and page 12, and the page is also the return value.
int split(const char *key, JournalKeyParts *parts)
{
    std::snprintf(parts->journal_no, sizeof parts->journal_no, "%.*s", kJournalWidth, key);
    parts->page = 0;
    // At least one character must follow the separator, so a key of 11 characters or fewer gives
    // page 0 and nothing past its end is read.
    if (std::strlen(key) > (size_t)kJournalWidth + 1) {
        char page[kPageWidth + 1];
        // The separator is skipped by position; it is not checked to be a slash.
        std::snprintf(page, sizeof page, "%.*s", kPageWidth, key + kJournalWidth + 1);
        bool blank = true;
        for (const char *p = page; *p; ++p) blank = blank && *p == ' ';
        if (!blank) parts->page = std::atoi(page);
    }
    return parts->page;
}

void format(char *key, const JournalKeyParts *parts)
{
    // Only three digits fit the page's place, so a page such as 1000 or -1 yields an empty key,
    // which callers can test for.
    if (parts->page < 0 || parts->page > 999) {
        key[0] = '\0';
        return;
    }
    // The number is right-justified in its ten characters, so the column's
    // text is printed before the builder pads it; page 0 keeps the number alone.
    std::string text = fieldtext::printed("%*.*s", kJournalWidth, kJournalWidth, parts->journal_no);
    // Zero-padding keeps the page at a fixed width: page 7 becomes "/007".
    if (parts->page) text += fieldtext::printed("/%0*d", kPageWidth, parts->page);
    NljrnRecKey1(key, text.c_str());
    // This cuts off the builder's padding after the number. The caller's buffer must still hold
    // the full built key, even for page 0.
    if (!parts->page) key[kJournalWidth] = '\0';
}

} // namespace

extern "C" {

int NljrnFindKey(char *key, int slot, char mode, int index) { return find_key(TABLE_NLJRN, key, slot, mode, index); }

int NljrnRead(void *record, int lock, int slot, char mode, int index, char *key)
{
    return read(TABLE_NLJRN, record, lock, slot, mode, index, key);
}

// The extension readers take one more pointer, so this repeats the steps of read() with the other
// function table.
int NljrnReadX(void *record, void *ext, int lock, int slot, char mode, int index, char *key)
{
    const int letter = letter_of(mode);
    if (!letter) return 0;
    with_extension(letter)(FileHandle(TABLE_NLJRN, slot), key, index, lock, record, ext);
    return answer();
}

int NljrnRewrite(const void *record, int slot)
{
    // Success is taken from the status word, not from anything this call returns.
    NljrnSqlRewrite(FileHandle(TABLE_NLJRN, slot), record);
    return answer();
}

int NljrnRewriteX(const void *record, const void *ext, int slot)
{
    NljrnSqlFileRewrite(FileHandle(TABLE_NLJRN, slot), record, ext);
    return answer();
}

int NljrnUnlock(int slot) { return unlock(TABLE_NLJRN, slot); }

int NljrnWrite(const void *record, int slot)
{
    NljrnSqlWrite(FileHandle(TABLE_NLJRN, slot), record);
    return answer();
}

int NljrnWriteX(const void *record, const void *ext, int slot)
{
    NljrnSqlFileWrite(FileHandle(TABLE_NLJRN, slot), record, ext);
    return answer();
}

int NljaudHandle(int mode, int slot) { return mode == 3 ? FileHandle(TABLE_NLJAUD, slot) : -1; }

// The erase's own answer is passed on here, without going through answer().
int NljaudDelete(int slot) { return FileErase(TABLE_NLJAUD, slot); }

int NljaudFindKey(char *key, int slot, char mode, int index) { return find_key(TABLE_NLJAUD, key, slot, mode, index); }

int NljaudRead(void *record, int lock, int slot, char mode, int index, char *key)
{
    return read(TABLE_NLJAUD, record, lock, slot, mode, index, key);
}

int NljaudRewrite(const void *record, int slot)
{
    // The journal's rewrite is used on the audit handle, which relies on the equal row lengths
    // asserted in find_key.
    NljrnSqlRewrite(FileHandle(TABLE_NLJAUD, slot), record);
    return answer();
}

int NljaudUnlock(int slot) { return unlock(TABLE_NLJAUD, slot); }

int NljaudWrite(const void *record, int slot)
{
    NljrnSqlWrite(FileHandle(TABLE_NLJAUD, slot), record);
    return answer();
}

int NljrnKeySplit(const char *key, JournalKeyParts *parts) { return split(key, parts); }
int NljaudKeySplit(const char *key, JournalKeyParts *parts) { return split(key, parts); }
void NljrnKeyFormat(char *key, const JournalKeyParts *parts) { format(key, parts); }
void NljaudKeyFormat(char *key, const JournalKeyParts *parts) { format(key, parts); }

// This and the next two answers all switch on Ansisql(), asked afresh at each call.
int NljrnPageLines(void) { return Ansisql() ? 10 : 30; }
// With Ansisql() slots and lines are both 10, but otherwise there are 31 slots to 30 lines, so
// neither count can replace the other.
int NljrnLineSlots(void) { return Ansisql() ? 10 : 31; }
int NljrnFullRecord(void) { return Ansisql() ? 0 : 1; }

} // extern "C"
