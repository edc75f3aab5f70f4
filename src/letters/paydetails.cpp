// Payment details and terms of documents: the members over their tables, the
// sales-order member with its extension rows, the dispatcher and the terms a
// document takes from its set.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "currency_services.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "lettertables.h"
#include "paycats.h"
#include "paydetails.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// A status word of zero or above counts as success. The test reads the shared status word, so it
// has to follow the table call directly, before another call can change it.
bool good() { return *Geterrcode() >= 0; }

// One member: its table, the width of its document key and its key builder.
template <typename Row>
struct Member {
    // The table number by which delete_all goes back through the dispatcher; it has to be the
    // number whose case there leads to this same member.
    int file;
    // How many characters of a document number belongs compares. For the SOHEADC member that is
    // 15, so a longer document number is matched by its first 15 characters.
    size_t width;
    // Fills a buffer of FILE_KEY_LEN + 1 bytes from document and term number. The other templates
    // count on the document filling the first sizeof doc_key bytes of the key, with the term
    // number right behind it.
    char *(*key_of)(char *, const char *, const char *);
    LetterTable table;
};

Member<RbconpRec> g_rb{TABLE_RBCONP, 53, RbconpRecKey1, {"RBFILESDD", "rbconp.m", 0}};
Member<SbcservpRec> g_sb{TABLE_SBCSERVP, 30, SbcservpRecKey1, {"SBFILESDD", "sbcservp.m", 0}};
Member<SoheadcRec> g_so{TABLE_SOHEADC, 15, SoheadcRecKey1, {"SOFILESDD", "soheadc.m", 0}};
// The order terms stand outside Member because their rows are read and written together with an
// extension row, which the templates do not handle.
LetterTable g_op{"OPFILESDD", "oplttrm.m", 0};
constexpr size_t kOrderWidth = 10;

const char *or_blank(const char *s) { return s ? s : ""; }

// Tells whether a row is one of the document's. A null document is compared as an empty one, and
// both sides are compared as padded fields, so trailing blanks make no difference.
template <typename Row>
bool belongs(const Member<Row> &m, const Row &row, const char *document)
{
    return fieldtext::same_padded(row.doc_key, fieldtext::trimmed(or_blank(document), m.width).c_str(), m.width);
}

// Clears the whole record first: payment days and minimum amount are not taken from the row, and
// would otherwise keep what the caller had in them.
template <typename Row>
void row_to_details(PayDetailsRec *d, const Row &row)
{
    *d = PayDetailsRec{};
    fieldtext::copy(d->method, row.method);
    fieldtext::copy(d->pay_class, row.pay_class);
    fieldtext::copy(d->sales_type, row.sales_type);
    fieldtext::copy(d->charge, row.charge);
    fieldtext::copy(d->description, row.description);
}

// Touches just the five details fields, so write_term can lay them over a row whose key and term
// fields are already filled.
template <typename Row>
void details_to_row(Row &row, const PayDetailsRec &d)
{
    fieldtext::copy(row.method, d.method);
    fieldtext::copy(row.pay_class, d.pay_class);
    fieldtext::copy(row.sales_type, d.sales_type);
    fieldtext::copy(row.charge, d.charge);
    fieldtext::copy(row.description, d.description);
}

// Gives a term with no leftovers from an earlier one, since the record is reset before the copy.
// The document key is not part of a term and is dropped here.
template <typename Row>
void row_to_term(PayTermRec *t, const Row &row)
{
    *t = PayTermRec{};
    fieldtext::copy(t->term_no, sizeof t->term_no, row.term_no);
    fieldtext::copy(t->terms, row.terms);
    t->apport = row.apport;
    t->amount = row.amount;
    fieldtext::copy(t->balance_ind, row.balance_ind);
    fieldtext::copy(t->payment_type, row.payment_type);
    fieldtext::copy(t->status_ind, row.status_ind);
}

// The key of the row: the document cut to its width, then the term number.
template <typename Row>
void term_to_row(const Member<Row> &m, Row &row, const char *document, const PayTermRec &t)
{
    // The row's key fields are cut out of the built key instead of being copied from the
    // arguments, so a stored row and a key built for a search are formed alike.
    char key[FILE_KEY_LEN + 1];
    m.key_of(key, or_blank(document), t.term_no);
    // memcpy fills doc_key to its last byte without an end byte. Code that reads it back therefore
    // gives its size explicitly.
    std::memcpy(row.doc_key, key, sizeof row.doc_key);
    fieldtext::copy(row.term_no, sizeof row.term_no, key + sizeof row.doc_key);
    fieldtext::copy(row.terms, t.terms);
    row.apport = t.apport;
    row.amount = t.amount;
    fieldtext::copy(row.balance_ind, t.balance_ind);
    fieldtext::copy(row.payment_type, t.payment_type);
    fieldtext::copy(row.status_ind, t.status_ind);
}

// Returns the handle as it stands and opens nothing. The table has to be opened through the
// member's Handle function or PayDetTableOpen before rows are read or written.
template <typename Row>
int handle_of(Member<Row> &m)
{
    return m.table.handle;
}

// The next row from the row's own key; at the end of the file the table is
// back at its start with ENDFILE in the status word.
template <typename Row>
int read_next(Member<Row> &m, const char *document, int lock, Row *row)
{
    char key[FILE_KEY_LEN + 1];
    // The row is both the position and the result. One that belongs to the document is continued
    // from its term number; another one, such as a cleared row, is replaced by a start before the
    // document's first term.
    if (!belongs(m, *row, document)) {
        m.key_of(key, or_blank(document), "");
        *row = Row{};
        std::memcpy(row->doc_key, key, sizeof row->doc_key);
    }
    // The string constructor with a size supplies the end byte that doc_key lacks and the key
    // builder needs.
    m.key_of(key, std::string(row->doc_key, sizeof row->doc_key).c_str(), row->term_no);
    if (!LetterNextRow(handle_of(m), key, 1, lock, row)) return 0;
    // Zero also comes back when the next row belongs to another document. The row then holds that
    // foreign row, so a further call would begin the document again: a loop has to stop at the
    // first zero.
    return belongs(m, *row, document) ? 1 : 0;
}

// Mode 'D' reads exactly the given term; another mode reads the one after it. With terms 001 and
// 002, 'N' after "" gives 001, after "001" gives 002, and after "002" gives 0.
template <typename Row>
int find(Member<Row> &m, char mode, const char *document, const char *term_no, int lock, PayDetailsRec *details,
         PayTermRec *term)
{
    Row row{};
    char key[FILE_KEY_LEN + 1];
    m.key_of(key, or_blank(document), or_blank(term_no));
    int found;
    if (mode == 'D') {
        AReadRow(handle_of(m), DBI_READ_D, key, 1, lock, row);
        found = good() ? 1 : 0;
    } else {
        // The wanted position is put into the row itself, because read_next takes its starting
        // point from there.
        std::memcpy(row.doc_key, key, sizeof row.doc_key);
        fieldtext::copy(row.term_no, sizeof row.term_no, key + sizeof row.doc_key);
        found = read_next(m, document, lock, &row);
    }
    // When nothing is found the caller's details and term are left as they were.
    if (!found) return 0;
    if (term) row_to_term(term, row);
    if (details) row_to_details(details, row);
    return 1;
}

// Inserts a row for the term, which must not be null. Null details are allowed and leave the
// details fields of the row at their cleared values.
template <typename Row>
int write_term(Member<Row> &m, const char *document, const PayDetailsRec *details, const PayTermRec *term)
{
    Row row{};
    term_to_row(m, row, document, *term);
    if (details) details_to_row(row, *details);
    return AWriteRow(handle_of(m), row, 0) >= 0 ? 1 : 0;
}

// Mode '1' inserts, '2' rewrites a stored row and '3' erases. An unknown mode changes nothing and
// returns 0, the same result as a failed call.
template <typename Row>
int write_mode(Member<Row> &m, const Row *row, char mode)
{
    const int h = handle_of(m);
    switch (mode) {
    case '1': return AWriteRow(h, *row, 0) >= 0 ? 1 : 0;
    case '2': {
        Row stored{};
        char key[FILE_KEY_LEN + 1];
        m.key_of(key, std::string(row->doc_key, sizeof row->doc_key).c_str(), row->term_no);
        // The stored row is read with a lock before the comparison, so it cannot change between
        // being compared and being rewritten. If it is no longer there, the update returns 0.
        if (AReadRow(h, DBI_READ_D, key, 1, 1, stored) < 0) return 0;
        // An unchanged row is not written again. As no rewrite follows on this path, the lock
        // taken by the read has to be released here.
        if (std::memcmp(&stored, row, sizeof stored) == 0) {
            dbi_unlock(h, 0);
            return 1;
        }
        return ARewrite(h, row, sizeof *row, 0) >= 0 ? 1 : 0;
    }
    // The erase takes no key and does not look at the row passed in: it acts on the row the table
    // stands on, so the caller must have read the wanted row just before.
    case '3': return AErase(h) >= 0 ? 1 : 0;
    default: return 0;
    }
}

// Opens the table itself, unlike the other row functions, and erases through the dispatcher, which
// leads back to this member by its table number. The status is kept over the close so that the
// caller sees that of the deletion.
template <typename Row>
void delete_all(Member<Row> &m, const char *document)
{
    LetterTableHandle(m.table, LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
    DeleteDocumentTerms(m.file, document);
    KeepStatus keep;
    LetterTableHandle(m.table, LETTER_HANDLE_CLOSE, 0);
}

// ---- the sales-order member ----

int op_handle() { return g_op.handle; }

// The same test as belongs, for orders: the first ten characters decide, and a null order counts
// as an empty one.
bool op_belongs(const OplttrmRec &row, const char *order)
{
    return fieldtext::same_padded(row.doc_key, fieldtext::trimmed(or_blank(order), kOrderWidth).c_str(),
                                  kOrderWidth);
}

// Reads a row together with its extension. Success is judged by the status word and not by what
// FileReadX returns. The key is a writable buffer, so callers build it again before each read.
int op_read(char mode, char *key, int lock, OplttrmRec *row, OplttrmX *ext)
{
    OplttrmX scratch{};
    // The read needs somewhere to put the extension even when the caller wants none, so a null
    // pointer is replaced by a local record.
    OplttrmX *x = ext ? ext : &scratch;
    SelectExtensions(TABLE_OPLTTRM, -1);
    FileReadX(TABLE_OPLTTRM, 0, op_handle(), mode, 1, key, lock, row, x, 0, sizeof *row, sizeof *x);
    // Without payment details the extension is neither read nor kept.
    if (!IsDa0417Installed()) *x = OplttrmX{};
    return good() ? 1 : 0;
}

// The next row of the order: read without lock, then, when it is the
// order's and a lock was asked, read again by key with it, so that no row of
// another order is ever locked.
int op_next(const char *order, int lock, OplttrmRec *row, OplttrmX *ext)
{
    char key[FILE_KEY_LEN + 1];
    // As in read_next, the row passed in is the position: a cleared row, or one of another order,
    // makes the reading start before the order's first term.
    if (!op_belongs(*row, order)) {
        *row = OplttrmRec{};
        OplttrmRecKey1(key, or_blank(order), "");
        std::memcpy(row->doc_key, key, sizeof row->doc_key);
    }
    OplttrmRecKey1(key, std::string(row->doc_key, sizeof row->doc_key).c_str(), row->term_no);
    // Places the table on the key first, so that the 'N' read below gives the row that follows it
    // and does not depend on where an earlier call left the table.
    HandleFileFindKey(TABLE_OPLTTRM, op_handle(), 'D', 1, key);
    OplttrmRecKey1(key, std::string(row->doc_key, sizeof row->doc_key).c_str(), row->term_no);
    if (!op_read('N', key, 0, row, ext)) {
        if (*Geterrcode() == ENDFILE) {
            char blank[FILE_KEY_LEN + 1] = "";
            HandleFileFindKey(TABLE_OPLTTRM, op_handle(), 'D', 1, blank);
            // The positioning call can change the status word, so ENDFILE is set again for the
            // caller, who tells the end of the file from another failure by it.
            Seterrcode(ENDFILE);
        }
        return 0;
    }
    // The next row belongs to another order, so this order has no more terms. It was read without
    // a lock, so there is nothing to release.
    if (!op_belongs(*row, order)) return 0;
    if (!lock) return 1;
    OplttrmRecKey1(key, std::string(row->doc_key, sizeof row->doc_key).c_str(), row->term_no);
    return op_read('D', key, 1, row, ext);
}

} // namespace

// Builds the C entry points of one member from the templates: with the prefix Rb, the row type
// RbconpRec and g_rb, find becomes RbPayDetFind. The erase ignores both arguments and removes the
// row the table stands on, so a read of that row has to come directly before it.
#define PAYDET_MEMBER_DEFINITIONS(P, Row, M)                                                                       \
    int P##PayDetFind(char mode, const char *document, const char *term_no, int lock, PayDetailsRec *details,     \
                      PayTermRec *term)                                                                           \
    {                                                                                                              \
        return find(M, mode, document, term_no, lock, details, term);                                             \
    }                                                                                                              \
    int P##PayDetWrite(const char *document, const PayDetailsRec *details, const PayTermRec *term)                \
    {                                                                                                              \
        return write_term(M, document, details, term);                                                            \
    }                                                                                                              \
    int P##PayDetErase(const char *, const PayTermRec *) { return AErase(handle_of(M)) >= 0 ? 1 : 0; }            \
    void P##PayDetDeleteAll(const char *document) { delete_all(M, document); }                                    \
    int P##PayDetHandle(int operation, int value) { return LetterTableHandle(M.table, operation, value); }       \
    int P##PayDetRead(const char *key, int lock, Row *row)                                                        \
    {                                                                                                              \
        char k[FILE_KEY_LEN + 1];                                                                                  \
        fieldtext::copy(k, or_blank(key));                                                                         \
        AReadRow(handle_of(M), DBI_READ_D, k, 1, lock, *row);                                                      \
        return good() ? 1 : 0;                                                                                     \
    }                                                                                                              \
    int P##PayDetNext(const char *document, int lock, Row *row) { return read_next(M, document, lock, row); }     \
    int P##PayDetWriteMode(const Row *row, char mode) { return write_mode(M, row, mode); }                        \
    void P##RowToPayDetails(PayDetailsRec *details, const Row *row) { row_to_details(details, *row); }            \
    void P##PayDetailsToRow(Row *row, const PayDetailsRec *details) { details_to_row(*row, *details); }           \
    void P##RowToPayTerm(PayTermRec *term, const Row *row) { row_to_term(term, *row); }                           \
    void P##PayTermToRow(Row *row, const char *document, const PayTermRec *term)                                  \
    {                                                                                                              \
        term_to_row(M, *row, document, *term);                                                                    \
    }

extern "C" {

// A change to the macro reaches all three members at once. The order terms have hand-written
// counterparts below, so a change of behaviour has to be carried over to them separately.
PAYDET_MEMBER_DEFINITIONS(Rb, RbconpRec, g_rb)
PAYDET_MEMBER_DEFINITIONS(Sb, SbcservpRec, g_sb)
PAYDET_MEMBER_DEFINITIONS(So, SoheadcRec, g_so)

int OpPayTermsHandle(int operation, int value) { return LetterTableHandle(g_op, operation, value); }

// The term number, terms and apportionment come from the row; amount, balance, type and status
// come from the extension. Without payment details, or with a null extension, those four stay at
// their cleared values.
void OpRowToPayTerm(PayTermRec *term, const OplttrmRec *row, const OplttrmX *ext)
{
    *term = PayTermRec{};
    fieldtext::copy(term->term_no, sizeof term->term_no, row->term_no);
    fieldtext::copy(term->terms, row->terms);
    term->apport = row->apport;
    if (!IsDa0417Installed() || !ext) return;
    term->amount = ext->amount;
    fieldtext::copy(term->balance_ind, ext->balance_ind);
    fieldtext::copy(term->payment_type, ext->payment_type);
    fieldtext::copy(term->status_ind, ext->status);
}

// Clears the row and the extension before filling them, so callers may pass uninitialised records.
// A null extension is allowed where the key is all that matters, as for an erase.
void OpPayTermToRow(OplttrmRec *row, OplttrmX *ext, const char *order, const PayTermRec *term)
{
    *row = OplttrmRec{};
    char key[FILE_KEY_LEN + 1];
    OplttrmRecKey1(key, or_blank(order), term->term_no);
    std::memcpy(row->doc_key, key, sizeof row->doc_key);
    fieldtext::copy(row->term_no, sizeof row->term_no, key + sizeof row->doc_key);
    fieldtext::copy(row->terms, term->terms);
    row->apport = term->apport;
    if (!ext) return;
    *ext = OplttrmX{};
    ext->amount = term->amount;
    fieldtext::copy(ext->balance_ind, term->balance_ind);
    fieldtext::copy(ext->payment_type, term->payment_type);
    fieldtext::copy(ext->status, term->status_ind);
}

int OpPayTermsRead(const char *key, int lock, OplttrmRec *row, OplttrmX *ext)
{
    // The key is copied into a local buffer because op_read takes a writable one and the caller's
    // is const.
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, or_blank(key));
    return op_read('D', k, lock, row, ext);
}

// The row is input as well as output: start with a cleared row and pass the same one back
// unchanged to go on to the following term.
int OpPayTermsNext(const char *order, int lock, OplttrmRec *row, OplttrmX *ext)
{
    return op_next(order, lock, row, ext);
}

// Uses the mode letters of write_mode, but the erase finds its row by key, so no read has to come
// before it. With a null extension a cleared one is written.
int OpPayTermsWrite(const OplttrmRec *row, const OplttrmX *ext, char mode)
{
    const OplttrmX none{};
    const OplttrmX *x = ext ? ext : &none;
    SelectExtensions(TABLE_OPLTTRM, -1);
    switch (mode) {
    case '1': return FileWriteX(TABLE_OPLTTRM, 0, op_handle(), row, x, 0, sizeof *row, sizeof *x) ? 1 : 0;
    case '2': {
        OplttrmRec stored{};
        OplttrmX stored_ext{};
        char key[FILE_KEY_LEN + 1];
        OplttrmRecKey1(key, std::string(row->doc_key, sizeof row->doc_key).c_str(), row->term_no);
        if (!op_read('D', key, 1, &stored, &stored_ext)) return 0;
        // The extension is compared just when payment details are installed: otherwise op_read has
        // blanked the stored copy, and a difference would say nothing about the table.
        const bool same = std::memcmp(&stored, row, sizeof stored) == 0 &&
                          (!IsDa0417Installed() || std::memcmp(&stored_ext, x, sizeof stored_ext) == 0);
        if (same) {
            dbi_unlock(op_handle(), 0);
            return 1;
        }
        return FileRewriteX(TABLE_OPLTTRM, 0, op_handle(), row, x, key, sizeof *row, sizeof *x) ? 1 : 0;
    }
    case '3': {
        char key[FILE_KEY_LEN + 1];
        OplttrmRecKey1(key, std::string(row->doc_key, sizeof row->doc_key).c_str(), row->term_no);
        return FileEraseX(TABLE_OPLTTRM, 0, op_handle(), key, 1) ? 1 : 0;
    }
    default: return 0;
    }
}

// The counterpart of find for orders. It hands out no details, since an order keeps those in its
// header and not on the term rows.
int OpPayDetFind(char mode, const char *order, const char *term_no, int lock, PayTermRec *term)
{
    OplttrmRec row{};
    OplttrmX ext{};
    char key[FILE_KEY_LEN + 1];
    OplttrmRecKey1(key, or_blank(order), or_blank(term_no));
    int found;
    if (mode == 'D') {
        found = op_read('D', key, lock, &row, &ext);
    } else {
        std::memcpy(row.doc_key, key, sizeof row.doc_key);
        fieldtext::copy(row.term_no, sizeof row.term_no, key + sizeof row.doc_key);
        found = op_next(order, lock, &row, &ext);
    }
    if (found && term) OpRowToPayTerm(term, &row, &ext);
    return found;
}

int OpPayDetWrite(const char *order, const PayTermRec *term)
{
    OplttrmRec row;
    OplttrmX ext;
    OpPayTermToRow(&row, &ext, order, term);
    return OpPayTermsWrite(&row, &ext, '1');
}

// The term number is enough here: the erase builds its key from the row, and the extension needs
// no values of its own.
int OpPayDetErase(const char *order, const PayTermRec *term)
{
    OplttrmRec row;
    OpPayTermToRow(&row, nullptr, order, term);
    return OpPayTermsWrite(&row, nullptr, '3');
}

// Erases the order's terms one after another. The row keeps the key of the one just erased, and
// op_next continues behind it. A failed erase ends the loop, and the result is 0 in either case.
int OpPayTermsWalk(const char *order)
{
    OplttrmRec row{};
    OplttrmX ext{};
    while (op_next(order, 1, &row, &ext)) {
        OplttrmRec erased = row;
        if (!OpPayTermsWrite(&erased, &ext, '3')) break;
    }
    return 0;
}

// Returns -1 when the copy was kept and 0 when it was not. A source without terms counts as
// success. Terms the target already has are not removed first.
int OpCopyPayTerms(const char *source, const char *target)
{
    // A table that was open on entry stays open; one opened here is closed again at the end.
    const bool was_open = g_op.handle >= 0;
    if (!was_open) LetterTableHandle(g_op, LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
    // The source rows first: the copies go in after, so a row inserted never
    // moves the reading position over rows of the source.
    std::vector<std::pair<OplttrmRec, OplttrmX>> rows;
    OplttrmRec row{};
    OplttrmX ext{};
    while (op_next(source, 0, &row, &ext)) rows.emplace_back(row, ext);
    bool ok = true;
    {
        TransactionScope tx;
        tx.begin();
        for (auto &r : rows) {
            // Going through a PayTermRec separates the term from its old key, so that
            // OpPayTermToRow can build the key for the target order.
            PayTermRec term;
            OpRowToPayTerm(&term, &r.first, &r.second);
            OplttrmRec copy;
            OplttrmX copy_ext;
            OpPayTermToRow(&copy, &copy_ext, target, &term);
            if (!IsDa0417Installed()) copy_ext = r.second;
            if (!OpPayTermsWrite(&copy, &copy_ext, '1')) {
                ok = false;
                break;
            }
        }
        // The transaction's own result replaces ok, so a failure on ending it is reported as well
        // as a failed write.
        ok = tx.end(ok);
    }
    if (!was_open) {
        KeepStatus keep;
        LetterTableHandle(g_op, LETTER_HANDLE_CLOSE, 0);
    }
    return ok ? -1 : 0;
}

// Opens in update mode, as the terms may be changed. An unknown table gives -1, which reads as a
// handle that is not open.
int PayDetTableOpen(int file)
{
    switch (file) {
    case TABLE_OPLTTRM: return OpPayTermsHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
    case TABLE_RBCONP: return RbPayDetHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
    case TABLE_SBCSERVP: return SbPayDetHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
    case TABLE_SOHEADC: return SoPayDetHandle(LETTER_HANDLE_OPEN, DBI_MODE_UPDATE);
    default: return -1;
    }
}

int PayDetTableClose(int file)
{
    switch (file) {
    case TABLE_OPLTTRM: return OpPayTermsHandle(LETTER_HANDLE_CLOSE, 0);
    case TABLE_RBCONP: return RbPayDetHandle(LETTER_HANDLE_CLOSE, 0);
    case TABLE_SBCSERVP: return SbPayDetHandle(LETTER_HANDLE_CLOSE, 0);
    case TABLE_SOHEADC: return SoPayDetHandle(LETTER_HANDLE_CLOSE, 0);
    default: return file;
    }
}

// Chooses the member by table number. For order terms the details argument is not passed on and
// stays as the caller set it, so it must not be read as a result.
int PayDetFind(int file, char mode, const char *document, const char *term_no, int lock, PayDetailsRec *details,
               PayTermRec *term)
{
    switch (file) {
    case TABLE_OPLTTRM: return OpPayDetFind(mode, document, term_no, lock, term);
    case TABLE_RBCONP: return RbPayDetFind(mode, document, term_no, lock, details, term);
    case TABLE_SBCSERVP: return SbPayDetFind(mode, document, term_no, lock, details, term);
    case TABLE_SOHEADC: return SoPayDetFind(mode, document, term_no, lock, details, term);
    default: return 0;
    }
}

int PayDetWrite(int file, const char *document, const PayDetailsRec *details, const PayTermRec *term)
{
    switch (file) {
    case TABLE_OPLTTRM: return OpPayDetWrite(document, term);
    case TABLE_RBCONP: return RbPayDetWrite(document, details, term);
    case TABLE_SBCSERVP: return SbPayDetWrite(document, details, term);
    case TABLE_SOHEADC: return SoPayDetWrite(document, details, term);
    default: return 0;
    }
}

// Order terms are erased by their key, but the other three erase the row their table stands on.
// Code working through this function therefore has to find the term immediately before erasing it.
int PayDetErase(int file, const char *document, const PayTermRec *term)
{
    switch (file) {
    case TABLE_OPLTTRM: return OpPayDetErase(document, term);
    case TABLE_RBCONP: return RbPayDetErase(document, term);
    case TABLE_SBCSERVP: return SbPayDetErase(document, term);
    case TABLE_SOHEADC: return SoPayDetErase(document, term);
    default: return 0;
    }
}

int PayDetFindTerm(int file, char mode, const char *document, const char *term_no, int lock, PayTermRec *term)
{
    PayDetailsRec scratch{};
    return PayDetFind(file, mode, document, term_no, lock, &scratch, term);
}

// A search for an empty term number places the table, and its result does not matter; the 'N'
// search then shows whether a first term exists. Details are filled just for tables whose rows
// carry them, and are left alone when there are no terms.
int DocumentHasTerms(int file, const char *document, PayDetailsRec *details)
{
    PayTermRec term{};
    PayDetailsRec found{};
    PayDetFind(file, 'D', document, "", 0, &found, &term);
    if (!PayDetFind(file, 'N', document, "", 0, &found, &term)) return 0;
    if (details && file != TABLE_OPLTTRM) *details = found;
    return 1;
}

int DeleteDocumentTerms(int file, const char *document)
{
    PayTermRec term{};
    PayDetailsRec details{};
    // Each pass starts again before the document's first row.
    for (;;) {
        PayDetFind(file, 'D', document, "", 0, &details, &term);
        if (!PayDetFind(file, 'N', document, "", 0, &details, &term)) break;
        // A row that cannot be erased ends the loop, since the next pass would find the same row
        // again. The function still returns 0, so a caller that must know whether terms remain has
        // to look again.
        if (!PayDetErase(file, document, &term)) break;
    }
    return 0;
}

// Returns -1 for order terms, whose details live in the order header, and 0 for the three tables
// whose rows carry them. A table number not listed gives -1 too.
int HeaderHoldsDetails(int file)
{
    return file == TABLE_RBCONP || file == TABLE_SBCSERVP || file == TABLE_SOHEADC ? 0 : -1;
}

int IsCmChargeOn(void) { return IsSysKeyYes("CMCHARGE", "00"); }

// Replaces the document's terms by those of the set named by method, class and sales type. Returns
// 1 when the change was kept. A set without rows still succeeds and leaves the document with no
// terms, so callers check beforehand that the set exists.
int GenerateDefaultTerms(int file, const char *document, PayDetailsRec *details, const char *currency,
                         const char *date, int take_description)
{
    const bool cm = IsDa0417Installed() != 0;
    const LetterHandleOpen terms(PayTermsTableHandle, DBI_MODE_ENQUIRY);
    // Amounts are converted when all three features are installed, a currency is given and
    // CurrPrepare returns 0. In other cases the set's amounts are taken unchanged.
    bool converted = false;
    if (cm && IsDa0659Installed() && IsDa0766Installed() && !fieldtext::blank(currency))
        converted = CurrPrepare(BaseCurrency(), fieldtext::trimmed(currency).c_str(), SlCurrencyType(), SlYear(),
                                SlPeriod(), or_blank(date), "", 0, 0) == 0;
    char key[FILE_KEY_LEN + 1];
    if (cm)
        CmPayTermsRecKey1(key, details->method, details->pay_class, details->sales_type, "");
    else
        SlPayTermsRecKey1(key, details->method, details->pay_class, details->sales_type, "");
    // The old terms go and the set's come in one unit.
    TransactionScope tx;
    tx.begin();
    DeleteDocumentTerms(file, document);
    bool ok = true;
    // The fields both variants' rows have; the CM row adds its own after.
    auto take = [&](const auto &row, PayTermRec &t) {
        t = PayTermRec{};
        // The description goes into the caller's details before the row is written, because the
        // rows of some members store it. With several rows in the set, that of the last one read
        // remains.
        if (take_description) fieldtext::copy(details->description, row.description);
        fieldtext::copy(t.term_no, sizeof t.term_no, row.term_number);
        fieldtext::copy(t.terms, row.terms);
        t.apport = row.apportionment;
    };
    auto write = [&](PayTermRec &t) {
        // After one failed write the remaining terms are skipped; ok then makes the transaction
        // end without keeping the deletion or the rows already written.
        if (ok && !PayDetWrite(file, document, details, &t)) ok = false;
    };
    PayTermRec t{};
    if (cm) {
        CmPayTermsRec row{};
        for (int found = PayTermsFind(key, 0, &row); found; found = PayTermsNext(key, 0, &row)) {
            take(row, t);
            // A negative apportionment from the set is stored as 0. This applies to the payment
            // details variant; the other branch takes the value as it is.
            if (t.apport < 0) t.apport = 0;
            // An amount of zero or less leaves the term's amount at its cleared value, and is not
            // put through the conversion.
            if (row.amount > 0)
                t.amount = converted ? CurrConvertBack(row.amount, CurrSharedConversion(), -1) : row.amount;
            // No indicator but 'B' is carried over; with another letter the term's field stays
            // blank.
            if (row.balance_indicator[0] == 'B') fieldtext::copy(t.balance_ind, "B");
            fieldtext::copy(t.payment_type, row.payment_type);
            fieldtext::copy(t.status_ind, row.status);
            write(t);
        }
    } else {
        SlPayTermsRec row{};
        for (int found = SlPayTermsFind(key, 0, &row); found; found = SlPayTermsNext(key, 0, &row)) {
            take(row, t);
            write(t);
        }
    }
    return tx.end(ok) ? 1 : 0;
}

} // extern "C"
