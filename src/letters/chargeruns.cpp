// The payment terms of contract and service charge documents and the spool
// work files of their letter runs.
#include <cstring>
#include <string>

#include "chargeruns.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "letterprint.h"
#include "lettertables.h"
#include "scopes.h"
#include "typedrow.h"

namespace {

LetterTable g_rb_terms{"RBFILESDD", "rbacchp.m", 0}, g_sb_terms{"SBFILESDD", "sbacchgp.m", 0};

// Puts the table just before the first term of the document, or after its
// last, by a direct read that finds no row (no term number is blank or high).
template <typename Rec>
void position_on_document(int handle, const char *doc_key, const char *term_no,
                          char *(*make_key)(char *, const char *, const char *))
{
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    make_key(key, doc_key ? doc_key : "", term_no);
    Rec scratch{};
    AReadRow(handle, DBI_READ_D, key, 1, 0, scratch);
}

template <typename Rec>
int next_term(int handle, const char *doc_key, int lock, Rec *row,
              char *(*make_key)(char *, const char *, const char *))
{
    if (fieldtext::blank(row->doc_key, sizeof row->doc_key))
        position_on_document<Rec>(handle, doc_key, "", make_key);
    if (!LetterNextRow(handle, "", 1, lock, row)) return 0;
    return fieldtext::same_padded(row->doc_key, doc_key, sizeof row->doc_key) ? 1 : 0;
}

// A spool work file of one directory: the name its create gave, the handle
// its handle function keeps.
struct SpoolFamily {
    char type;
    std::string name;
    int handle = -1;
};

SpoolFamily g_rb_spool{'R', "", -1}, g_sb_spool{'B', "", -1};

int spool_create(SpoolFamily &f, const char *name)
{
    f.name = name ? name : "";
    return SpoolCreate(f.type, f.name.c_str());
}

int spool_handle(SpoolFamily &f, int operation, int value)
{
    switch (operation) {
    case LETTER_HANDLE_OPEN:
        if (f.handle < 0) f.handle = LetterSpoolOpen(f.type, f.name.c_str(), value);
        if (f.handle < 0) f.handle = -1;
        break;
    case LETTER_HANDLE_CLOSE:
        if (f.handle >= 0) dbi_close(f.handle, 0);
        f.handle = -1;
        break;
    case LETTER_HANDLE_SET: f.handle = value; break;
    default: break;
    }
    return f.handle;
}

int spool_read(const SpoolFamily &f, const char *key, int lock, LetterSpoolRec *row)
{
    char job[sizeof row->job_code + 1], letter_no[sizeof row->letter_no + 1];
    LetterSpoolRecSplitKey1(key ? key : "", job, letter_no);
    return SpoolRead(f.handle, job, letter_no, lock, row);
}

int spool_drop(SpoolFamily &f, const char *name)
{
    if (f.handle >= 0 && f.name == (name ? name : "")) spool_handle(f, LETTER_HANDLE_CLOSE, 0);
    return SpoolDrop(f.type, name);
}

} // namespace

extern "C" {

int RbAccChargeHandle(int operation, int value) { return LetterTableHandle(g_rb_terms, operation, value); }

int SbAccChargeHandle(int operation, int value) { return LetterTableHandle(g_sb_terms, operation, value); }

int RbAccChargeRead(const char *doc_key, int lock, RbacchpRec *row)
{
    return next_term(RbAccChargeHandle(LETTER_HANDLE_GET, 0), doc_key, lock, row, RbacchpRecKey1);
}

int SbAccChargeRead(const char *doc_key, int lock, SbacchgpRec *row)
{
    return next_term(SbAccChargeHandle(LETTER_HANDLE_GET, 0), doc_key, lock, row, SbacchgpRecKey1);
}

int RbAccChargeReadPrev(const char *doc_key, int lock, RbacchpRec *row)
{
    const int handle = RbAccChargeHandle(LETTER_HANDLE_GET, 0);
    if (fieldtext::blank(row->doc_key, sizeof row->doc_key))
        position_on_document<RbacchpRec>(handle, doc_key, HighChar(3), RbacchpRecKey1);
    char key[FILE_KEY_LEN + 1] = "";
    AReadRow(handle, DBI_READ_P, key, 1, lock, *row);
    if (*Geterrcode() == ENDFILE) {
        // Back at the start: the next backward read begins at the end.
        RbacchpRec last{};
        fieldtext::copy(key, HighChar(RBACCHP_M_KEY1_LEN));
        AReadRow(handle, DBI_READ_D, key, 1, 0, last);
        Seterrcode(ENDFILE);
        return 0;
    }
    if (*Geterrcode() < 0) return 0;
    return fieldtext::same_padded(row->doc_key, doc_key, sizeof row->doc_key) ? 1 : 0;
}

int RbSpoolCreate(const char *name) { return spool_create(g_rb_spool, name); }
int RbSpoolHandle(int operation, int value) { return spool_handle(g_rb_spool, operation, value); }
int RbSpoolWrite(const LetterSpoolRec *row, char mode) { return SpoolWrite(g_rb_spool.handle, row, mode); }
int RbSpoolRead(const char *key, int lock, LetterSpoolRec *row) { return spool_read(g_rb_spool, key, lock, row); }
int RbSpoolReadNext(const char *job, LetterSpoolRec *row) { return SpoolReadNext(g_rb_spool.handle, job, row); }
int RbSpoolDrop(const char *name) { return spool_drop(g_rb_spool, name); }

int SbSpoolCreate(const char *name) { return spool_create(g_sb_spool, name); }
int SbSpoolHandle(int operation, int value) { return spool_handle(g_sb_spool, operation, value); }
int SbSpoolWrite(const LetterSpoolRec *row, char mode) { return SpoolWrite(g_sb_spool.handle, row, mode); }
int SbSpoolRead(const char *key, int lock, LetterSpoolRec *row) { return spool_read(g_sb_spool, key, lock, row); }
int SbSpoolReadNext(const char *job, LetterSpoolRec *row) { return SpoolReadNext(g_sb_spool.handle, job, row); }
int SbSpoolDrop(const char *name) { return spool_drop(g_sb_spool, name); }

} // extern "C"
