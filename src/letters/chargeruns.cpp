// The payment terms of contract and service charge documents.
#include <cstring>

#include "chargeruns.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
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

} // extern "C"
