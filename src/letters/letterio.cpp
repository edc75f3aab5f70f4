// Payment letters as rows, each file through one handle kept for the run.
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "korel.h"
#include "letterio.h"
#include "lettertables.h"
#include "paycats.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Reads, walks and writes payment letters, and reads the audit, batch, customer and payment terms
// rows around them. The tables below each hold one handle, which LetterTableHandle opens, closes
// or replaces; the read functions only fetch it, so a table has to be opened first. One
// installation switch picks between the CM and SL files, and so the record layout and key. File
// calls leave their outcome in a shared error code that good() turns into the 1 or 0 returned, so
// no other file call may come between a read and its test. Walks build their key from the row the
// caller still holds.
LetterTable g_letters{"CMFILESDD", "cmletts.m", 0}, g_pl_letters{"CMFILESDD", "cmpllet.m", 0},
    g_audit{"CMFILESDD", "cmletaud.m", 1}, g_pl_audit{"CMFILESDD", "cmpltaud.m", 1},
    g_customers{"SLFILESDD", "slcust.m", 0}, g_batches{"CMFILESDD", "cmbat.m", 1};

// The letters file of the run's variant: with payment details the one with
// extension columns.
bool cm_variant() { return IsDa0417Installed() != 0; }
// Has to follow the same switch as LetterFileHandle, because positioning and lock waits pass this
// table number along with that handle.
int letters_file() { return cm_variant() ? TABLE_CMLETTS : TABLE_SLLETT; }

// Judges the latest file call only: a negative code is a failure, while zero and positive codes
// count as success.
bool good() { return *Geterrcode() >= 0; }

// The get operation falls to the default case of LetterTableHandle, so nothing is opened here;
// after a close or a failed open the result is -1.
int letters_handle() { return LetterFileHandle(LETTER_HANDLE_GET, 0); }

// One read of the letters file by either path: the extension record only in
// the CM variant, and only into a caller's buffer.
void read_letter(char mode, char *key, int index, int lock, LetterRec *row, CmlettsX *ext)
{
    // The extended read needs somewhere to put the extension, so scratch takes it when the caller
    // passes no buffer. The SL paths below leave ext untouched.
    if (cm_variant()) {
        CmlettsX scratch;
        SelectExtensions(TABLE_CMLETTS, -1);
        FileReadX(TABLE_CMLETTS, 0, letters_handle(), mode, index, key, lock, row, ext ? ext : &scratch, 0,
                  sizeof *row, sizeof scratch);
    } else if (mode == 'D' && index == 2) {
        // The SL file orders a document's letters by number on index 2: a
        // document's first letter is the row after its key.
        char document[FILE_KEY_LEN + 1];
        // Kept apart from key, which the reads receive as a writable buffer, so that the
        // comparison below uses the document as it was asked for.
        fieldtext::copy(document, key);
        if (AReadRow(letters_handle(), DBI_READ_D, key, 2, lock, *row) >= 0) return;
        // Only a missing key leads on to the next row; another failure, such as a lock, is left in
        // the error code for the caller.
        if (*Geterrcode() != MISSING) return;
        if (AReadRow(letters_handle(), DBI_READ_N, key, 2, lock, *row) < 0) return;
        // The next row may belong to a later document. Asked for document A with only B on file,
        // the read succeeds on B's letter, and the code is set to MISSING so that the caller sees
        // a failed find; row then holds B's letter.
        if (!fieldtext::same_padded(row->customer_inv, document, sizeof row->customer_inv - 1)) Seterrcode(MISSING);
    } else {
        AReadRow(letters_handle(), ModeNumber(mode), key, index, lock, *row);
    }
}

// At the end of a file the next walk starts at its first row again.
template <typename Reset>
int next_result(Reset &&reset)
{
    // Returns 1 for a row and 0 otherwise. Only the end of the file triggers the reset; after
    // other failures the position is left alone.
    if (good()) return 1;
    if (*Geterrcode() == ENDFILE) {
        reset();
        // The reset makes file calls of its own, which replace the error code, so ENDFILE is put
        // back for callers that tell the end of a walk from a real failure.
        Seterrcode(ENDFILE);
    }
    return 0;
}

// Reads length bytes into an untyped buffer, so the caller's row must have room for that many. The
// key is copied because the read takes a writable one, and a null key is treated as an empty one.
int read_by_handle(int handle, char mode, const char *key, int index, int lock, void *row, int length)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key ? key : "");
    ARead(handle, ModeNumber(mode), k, index, lock, row, length);
    return good() ? 1 : 0;
}

// Moves the file to a key without handing a row back. The table number and handle must belong to
// the same file, so callers choose both by the same variant switch.
int position_by_handle(int file, int handle, const char *key, int index)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key ? key : "");
    HandleFileFindKey(file, handle, 'D', index, k);
    return good() ? 1 : 0;
}

// Copies key without a null test, unlike the other helpers; CmPlLetterFind replaces a null key
// with an empty string before it calls here.
int read_pl_letter(char mode, const char *key, int index, int lock, PlLetterRec *row)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key);
    AReadRow(CmPlLetterHandle(LETTER_HANDLE_GET, 0), ModeNumber(mode), k, index, lock, *row);
    return good() ? 1 : 0;
}

int read_audit(int handle, const char *key, int index, int lock, LetterAuditRec *row)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key ? key : "");
    AReadRow(handle, DBI_READ_D, k, index, lock, *row);
    return good() ? 1 : 0;
}

// The key comes from the row passed in, so that row must still hold the audit record last read; it
// is then overwritten with the following one.
int next_audit(int handle, int lock, LetterAuditRec *row)
{
    char key[FILE_KEY_LEN + 1];
    LetterAuditRecKey1(key, row->audit_key);
    return LetterNextRow(handle, key, 1, lock, row);
}

// Rows of a variable-length table read by handle into the caller's buffer:
// at most room bytes, the table's own length when it is shorter.
int variant_length(int file_cm, int file_sl, int room)
{
    const int length = FileRecordLength(cm_variant() ? file_cm : file_sl);
    return length < room ? length : room;
}

// Reads the row after key on the given index. At the end of the file, the first row is read
// without a lock into a local buffer of the same length, so that going back to the start does not
// write over the caller's row.
int next_untyped(int handle, int length, const char *key, int index, int lock, void *row)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key ? key : "");
    ARead(handle, DBI_READ_N, k, index, lock, row, length);
    return next_result([&] {
        std::string first((size_t)length, '\0');
        char empty[FILE_KEY_LEN + 1] = "";
        ARead(handle, DBI_READ_D, empty, index, 0, first.data(), length);
    });
}

// The letter's case matters: 'D' gives dishon_stat but 'd' gives discounted_stat. With purchase
// set, 'L', 'P' and 'd' give not_yet_posted, the same as an unknown state.
const char *state_message(char state, bool purchase)
{
    switch (state) {
    case 'A': return "accept_stat";
    case 'U': return "unaccept_stat";
    case 'H': return "honoured_stat";
    case 'D': return "dishon_stat";
    case 'I': return "dishonhon_stat";
    case 'C': return "closed_stat";
    case 'L': return purchase ? "not_yet_posted" : "loan_stat";
    case 'P': return purchase ? "not_yet_posted" : "presented_stat";
    case 'd': return purchase ? "not_yet_posted" : "discounted_stat";
    default: return "not_yet_posted";
    }
}

// The result lives in one static buffer, so the next call overwrites it, whichever kind of letter
// it is for. Callers that keep the text must copy it.
const char *state_text(char state, bool purchase)
{
    static char text[LETTER_STATE_TEXT_SIZE];
    fieldtext::copy(text, fmsg(state_message(state, purchase), 0), LETTER_STATE_TEXT_SIZE - 1);
    return text;
}

// Column callback for browse in ChooseLetter. The browser hands over raw row bytes, which are
// turned into a typed record before the state is looked up.
void show_state(char *target, const char *row)
{
    const LetterRec r = typedrow::record_of<LetterRec>(row);
    LetterStateText(target, &r);
}

// The primary key of a payment-terms row of either variant.
void pay_terms_key(char *key, const void *row)
{
    if (cm_variant()) {
        CmPayTermsRec r = typedrow::record_of<CmPayTermsRec>(row);
        CmPayTermsRecKey1(key, r.method, r.pay_class, r.sales_type, r.term_number);
    } else {
        const SlPayTermsRec *r = static_cast<const SlPayTermsRec *>(row);
        SlPayTermsRecKey1(key, r->method, r->pay_class, r->sales_type, r->term_number);
    }
}

} // namespace

// The meaning of value depends on the operation: the open argument passed to AOpen, or the handle
// to adopt for a set. Get and close ignore it. The handle after the operation is returned, with -1
// for a table that is not open.
int LetterTableHandle(LetterTable &t, int operation, int value)
{
    switch (operation) {
    case LETTER_HANDLE_OPEN:
        // The path is worked out only while no handle is held, so a changed directory or
        // descriptor takes effect after a close, never under an open file.
        if (t.handle < 0) {
            t.path = evalpath(fieldtext::trimmed(GetSysKey(t.dir_key, "01")).c_str(), t.descriptor);
            t.handle = -1;
        }
        AOpen(t.path.c_str(), nullptr, value, t.dictionary_variant, &t.handle, 1, 1);
        // AOpen writes its result straight into the handle; every negative result is brought to
        // -1.
        if (t.handle < 0) t.handle = -1;
        break;
    case LETTER_HANDLE_CLOSE:
        if (t.handle >= 0) dbi_close(t.handle, 0);
        // Set even when nothing was open, so that a second close does nothing and the next open
        // builds the path again.
        t.handle = -1;
        break;
    case LETTER_HANDLE_SET: t.handle = value; break;
    default: break;
    }
    return t.handle;
}

extern "C" {

int LetterFileHandle(int operation, int value)
{
    // The sales letters keep their directory by variant, chosen when the
    // path is built.
    if (g_letters.handle < 0) {
        // Changed only while the file is closed, which is also when LetterTableHandle rebuilds the
        // path; the table entry therefore keeps describing the file that is open.
        g_letters.dir_key = cm_variant() ? "CMFILESDD" : "SLFILESDD";
        g_letters.descriptor = cm_variant() ? "cmletts.m" : "sllett.m";
    }
    return LetterTableHandle(g_letters, operation, value);
}

int LetterAuditHandle(int operation, int value)
{
    if (g_audit.handle < 0) {
        g_audit.dir_key = cm_variant() ? "CMFILESDD" : "SLFILESDD";
        g_audit.descriptor = cm_variant() ? "cmletaud.m" : "slletaud.m";
    }
    return LetterTableHandle(g_audit, operation, value);
}

int LetterBatchHandle(int operation, int value)
{
    // Same rule as for the letters: the variant is looked at only while no handle is held. Both
    // variants share this one entry, and so one handle.
    if (g_batches.handle < 0) {
        g_batches.dir_key = cm_variant() ? "CMFILESDD" : "SLFILESDD";
        g_batches.descriptor = cm_variant() ? "cmbat.m" : "slrem.m";
    }
    return LetterTableHandle(g_batches, operation, value);
}

// These three tables have the same directory and descriptor in both variants, so the entries are
// used as they were initialised.
int CmPlLetterHandle(int operation, int value) { return LetterTableHandle(g_pl_letters, operation, value); }
int CmPlLetterAuditHandle(int operation, int value) { return LetterTableHandle(g_pl_audit, operation, value); }
int LetterCustomerHandle(int operation, int value) { return LetterTableHandle(g_customers, operation, value); }

// Finds a letter by key on the given index, with a null key taken as empty. For index 2 in the SL
// file, read_letter turns the document into its first letter.
int FindLetter(const char *key, int index, int lock, LetterRec *row, CmlettsX *ext)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key ? key : "");
    read_letter('D', k, index, lock, row, ext);
    return good() ? 1 : 0;
}

int ReadNextLetter(const char *key, int index, int lock, LetterRec *row, CmlettsX *ext)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key ? key : "");
    read_letter('N', k, index, lock, row, ext);
    const int read = next_result([&] {
        LetterRec first;
        char empty[FILE_KEY_LEN + 1] = "";
        // Goes back to the start through a local row, without a lock, so the caller's row is not
        // used. On the SL file's index 2 this read may end in MISSING, which next_result then
        // replaces with ENDFILE.
        read_letter('D', empty, index, 0, &first, nullptr);
    });
    if (!read) return 0;
    // On the document index the walk ends with the document. The row of the next document has been
    // read by then, so the result is 0 although the error code shows success.
    if (index == 2 && !fieldtext::same_padded(row->customer_inv, key, sizeof row->customer_inv - 1)) return 0;
    return 1;
}

// Goes on from the letter held in row and, unlike ReadNextLetter, does not stop when the document
// changes; the caller has to compare customer_inv itself.
int ReadNextLetterRow(int lock, int index, LetterRec *row, CmlettsX *ext)
{
    char key[FILE_KEY_LEN + 1];
    // Indexes other than 2 use the letter number. On index 2 the CM key is the document alone,
    // while the SL key also carries the letter number, so that the walk goes on from this very
    // letter.
    if (index != 2) LetterRecKey1(key, row->letter_no);
    else if (cm_variant()) LetterRecKey2(key, row->customer_inv);
    else SllettRecKey2(key, row->customer_inv, row->letter_no);
    read_letter('N', key, index, lock, row, ext);
    return next_result([&] {
        LetterRec first;
        char empty[FILE_KEY_LEN + 1] = "";
        read_letter('D', empty, index, 0, &first, nullptr);
    });
}

// Returns a document's letters one per call. A walk must begin with first set, which restarts the
// count; the count is shared by all callers, so two walks cannot be interleaved.
int ReadLetter(const char *key, int lock, LetterRec *row, CmlettsX *ext, int first)
{
    // The count of rows returned so far: a walk goes on past rows the caller
    // rewrote, since it starts again from the document's key each time.
    static int s_count = 0;
    char k[FILE_KEY_LEN + 1];
    // The document is written into the row before the key is built from it, so row need not hold
    // an earlier letter, and whatever document it held is lost.
    fieldtext::copy(row->customer_inv, key ? key : "");
    LetterRecKey2(k, row->customer_inv);
    if (first) {
        read_letter('D', k, 2, lock, row, ext);
        s_count = 1;
    } else {
        // On the document's first letter, then as many rows on as were given.
        read_letter('D', k, 2, 0, row, ext);
        for (int i = 0; good() && i < s_count; ++i) {
            // Only the last step takes the caller's lock; rows passed on the way stay unlocked.
            // With two rows already returned, there is one find and two next reads, the second of
            // them with the lock.
            read_letter('N', k, 2, i + 1 == s_count ? lock : 0, row, ext);
            if (!good()) break;
        }
        ++s_count;
        if (*Geterrcode() == ENDFILE) {
            LetterRec reset;
            char empty[FILE_KEY_LEN + 1] = "";
            read_letter('D', empty, 2, 0, &reset, nullptr);
            Seterrcode(ENDFILE);
        }
    }
    // A good read is not enough: once the document's letters run out the next row belongs to
    // another document, and the walk ends with 0.
    return good() && fieldtext::same_padded(row->customer_inv, key, sizeof row->customer_inv - 1) ? 1 : 0;
}

int PositionLetter(const char *key, int index) { return position_by_handle(letters_file(), letters_handle(), key, index); }

// The state is the third character of the status, so a status of "00A" gives 'A'. The status must
// be at least three characters long.
char LetterState(const LetterRec *row) { return row->status[2]; }

int ReadLetterAudit(const char *key, int index, int lock, LetterAuditRec *row)
{
    return read_audit(LetterAuditHandle(LETTER_HANDLE_GET, 0), key, index, lock, row);
}

int ReadNextLetterAudit(int lock, LetterAuditRec *row) { return next_audit(LetterAuditHandle(LETTER_HANDLE_GET, 0), lock, row); }

int PositionLetterAudit(const char *key, int index)
{
    return position_by_handle(cm_variant() ? TABLE_CMLETAUD : TABLE_SLLETAUD, LetterAuditHandle(LETTER_HANDLE_GET, 0),
                              key, index);
}

int CmPlLetterFind(const char *key, int index, int lock, PlLetterRec *row)
{
    return read_pl_letter('D', key ? key : "", index, lock, row);
}

// Goes on from the letter in row, by supplier invoice on index 2 and by letter number otherwise,
// so row must still hold the letter last read.
int CmPlLetterRead(int lock, int index, PlLetterRec *row)
{
    char key[FILE_KEY_LEN + 1];
    if (index == 2) PlLetterRecKey2(key, row->supplier_inv);
    else PlLetterRecKey1(key, row->letter_no);
    return LetterNextRow(CmPlLetterHandle(LETTER_HANDLE_GET, 0), key, index, lock, row);
}

int PositionPlLetter(const char *key, int index)
{
    return position_by_handle(TABLE_CMPLLET, CmPlLetterHandle(LETTER_HANDLE_GET, 0), key, index);
}

int ReadPlLetterAudit(const char *key, int index, int lock, LetterAuditRec *row)
{
    return read_audit(CmPlLetterAuditHandle(LETTER_HANDLE_GET, 0), key, index, lock, row);
}

int ReadNextPlLetterAudit(int lock, LetterAuditRec *row)
{
    return next_audit(CmPlLetterAuditHandle(LETTER_HANDLE_GET, 0), lock, row);
}

int PositionPlLetterAudit(const char *key, int index)
{
    return position_by_handle(TABLE_CMPLTAUD, CmPlLetterAuditHandle(LETTER_HANDLE_GET, 0), key, index);
}

// Reads at most the size of an SlPayMethodRec in both variants, so a longer CM row arrives cut at
// that size. ReadPayCategoryIndexed does the same read with the limit PAY_CATEGORY_ROW.
int ReadPayCategoryByKey(const char *key, int index, int lock, void *row)
{
    return read_by_handle(PayCategoryHandle(LETTER_HANDLE_GET, 0), 'D', key, index, lock, row,
                          variant_length(TABLE_CMPAYCAT, TABLE_SLPAYM, sizeof(SlPayMethodRec)));
}

int ReadNextPayCategory(int lock, void *row)
{
    // The key is the row's code: four characters and its terminator, or two.
    char key[FILE_KEY_LEN + 1];
    if (cm_variant()) CmPayCategoryRecKey1(key, static_cast<const CmPayCategoryRec *>(row)->category_code);
    else SlPayMethodRecKey1(key, static_cast<const SlPayMethodRec *>(row)->method_code);
    return next_untyped(PayCategoryHandle(LETTER_HANDLE_GET, 0),
                        variant_length(TABLE_CMPAYCAT, TABLE_SLPAYM, sizeof(SlPayMethodRec)), key, 1, lock, row);
}

int PositionPayCategory(const char *key, int index)
{
    return position_by_handle(cm_variant() ? TABLE_CMPAYCAT : TABLE_SLPAYM, PayCategoryHandle(LETTER_HANDLE_GET, 0), key,
                              index);
}

int ReadPayTypeByKey(const char *key, int index, int lock, void *row)
{
    return read_by_handle(PayTermsTableHandle(LETTER_HANDLE_GET, 0), 'D', key, index, lock, row,
                          variant_length(TABLE_CMPAYT, TABLE_SLPAYT, sizeof(SlPayTermsRec)));
}

// The key is taken from the row before the read writes the next row into the same buffer.
int ReadNextPayType(int lock, void *row)
{
    char key[FILE_KEY_LEN + 1];
    pay_terms_key(key, row);
    return next_untyped(PayTermsTableHandle(LETTER_HANDLE_GET, 0),
                        variant_length(TABLE_CMPAYT, TABLE_SLPAYT, sizeof(SlPayTermsRec)), key, 1, lock, row);
}

int PositionPayType(const char *key, int index)
{
    return position_by_handle(cm_variant() ? TABLE_CMPAYT : TABLE_SLPAYT, PayTermsTableHandle(LETTER_HANDLE_GET, 0), key,
                              index);
}

int ReadPayCategoryIndexed(const char *key, int index, int lock, void *row)
{
    return read_by_handle(PayCategoryHandle(LETTER_HANDLE_GET, 0), 'D', key, index, lock, row,
                          variant_length(TABLE_CMPAYCAT, TABLE_SLPAYM, PAY_CATEGORY_ROW));
}

// Takes up to PAY_CATEGORY_ROW bytes, so the buffer must be that large, where ReadNextPayCategory
// stops at an SlPayMethodRec. At the end of the file it repositions on the empty key instead of
// reading a first row.
int ReadPayCategoryNext(int lock, void *row)
{
    char key[FILE_KEY_LEN + 1];
    if (cm_variant()) CmPayCategoryRecKey1(key, static_cast<const CmPayCategoryRec *>(row)->category_code);
    else SlPayMethodRecKey1(key, static_cast<const SlPayMethodRec *>(row)->method_code);
    const int handle = PayCategoryHandle(LETTER_HANDLE_GET, 0);
    ARead(handle, DBI_READ_N, key, 1, lock, row, variant_length(TABLE_CMPAYCAT, TABLE_SLPAYM, PAY_CATEGORY_ROW));
    return next_result([] { PositionPayCategory("", 1); });
}

// Clears everything but the code, which goes through a local record because the whole row is
// overwritten. Only its four characters are copied; what follows them stays zero and ends the
// string.
void ClearPayCategoryRow(CmPayCategoryRec *row)
{
    CmPayCategoryRec cleared{};
    std::memcpy(cleared.category_code, row->category_code, 4);
    *row = cleared;
}

int ReadPayTermsByKey(const char *key, int index, int lock, void *row)
{
    return read_by_handle(PayTermsTableHandle(LETTER_HANDLE_GET, 0), 'D', key, index, lock, row,
                          variant_length(TABLE_CMPAYT, TABLE_SLPAYT, PAY_TERMS_ROW));
}

// Takes method, class, sales type and term number from the row given, so it must hold the terms
// last read, in the layout of the running variant.
int ReadPayTermsNext(int lock, void *row)
{
    char key[FILE_KEY_LEN + 1];
    pay_terms_key(key, row);
    ARead(PayTermsTableHandle(LETTER_HANDLE_GET, 0), DBI_READ_N, key, 1, lock, row,
          variant_length(TABLE_CMPAYT, TABLE_SLPAYT, PAY_TERMS_ROW));
    return next_result([] { PositionPayType("", 1); });
}

// Fills only the first LETTER_BATCH_KEY_ROW bytes of the buffer, enough to walk on with
// ReadNextLetterBatch; ReadPayBatchRow reads the whole record.
int ReadLetterBatch(const char *key, int index, int lock, void *row)
{
    return read_by_handle(LetterBatchHandle(LETTER_HANDLE_GET, 0), 'D', key, index, lock, row, LETTER_BATCH_KEY_ROW);
}

int ReadNextLetterBatch(int lock, void *row)
{
    // A batch row starts with its key: the walk goes on from the row given.
    char key[FILE_KEY_LEN + 1];
    // The caller's buffer may be only LETTER_BATCH_KEY_ROW bytes long, so just that much is copied
    // into a zeroed full record before the key is built.
    LetterBatchRec batch{};
    std::memcpy(&batch, row, LETTER_BATCH_KEY_ROW);
    LetterBatchRecKey1(key, batch.batch_key);
    return next_untyped(LetterBatchHandle(LETTER_HANDLE_GET, 0), LETTER_BATCH_KEY_ROW, key, 1, lock, row);
}

int PositionLetterBatch(const char *key, int index)
{
    return position_by_handle(cm_variant() ? TABLE_CMBAT : TABLE_SLREM, LetterBatchHandle(LETTER_HANDLE_GET, 0), key,
                              index);
}

int ReadPayBatchRow(const char *key, int lock, void *row)
{
    return read_by_handle(LetterBatchHandle(LETTER_HANDLE_GET, 0), 'D', key, 1, lock, row, sizeof(LetterBatchRec));
}

int ReadLetterCustomer(const char *key, int index, int lock, SlcustRec *row, SlcustX *ext)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key ? key : "");
    const int handle = LetterCustomerHandle(LETTER_HANDLE_GET, 0);
    const bool euro = IsDa0659Installed() != 0;
    // Either feature calls for the extended read, and with both installed both extensions are
    // selected before it. With neither, the plain read is used and ext is left as it was.
    if (euro || cm_variant()) {
        SlcustX scratch;
        if (euro) SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTEU);
        if (cm_variant()) SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTC);
        FileReadX(TABLE_SLCUST, 0, handle, 'D', index, k, lock, row, ext ? ext : &scratch, 0, sizeof *row,
                  sizeof scratch);
    } else {
        AReadRow(handle, DBI_READ_D, k, index, lock, *row);
    }
    return good() ? 1 : 0;
}

// Adds on '1', rewrites on '2' and erases on '3'; any other operation sets ERROR and gives 0. The
// letter is identified by its letter number, so a rewrite cannot change that number.
int WriteLetter(const LetterRec *row, const CmlettsX *ext, char operation)
{
    const int handle = letters_handle();
    const bool cm = cm_variant();
    // A null ext stands for an all-zero extension, in a rewrite as well as an add, so a CM caller
    // that wants to keep the stored extension has to pass it in.
    CmlettsX none{};
    const CmlettsX *x = ext ? ext : &none;
    if (operation == '1') {
        if (cm) {
            SelectExtensions(TABLE_CMLETTS, -1);
            FileWriteX(TABLE_CMLETTS, 0, handle, row, x, 0, sizeof *row, sizeof *x);
        } else {
            AWriteRow(handle, *row, 0);
        }
    } else if (operation == '2') {
        LetterRec stored;
        CmlettsX stored_ext{};
        char key[FILE_KEY_LEN + 1];
        LetterRecKey1(key, row->letter_no);
        const LockWait wait = {letters_file(), key, FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_RETRY_ON_KEY,
                               "letter_locked", key, nullptr};
        FileWaitForRow(wait, [&] {
            char k[FILE_KEY_LEN + 1];
            // Each attempt starts from a fresh copy, because the read takes a writable key and the
            // wait itself still refers to the original.
            std::memcpy(k, key, sizeof k);
            read_letter('D', k, 1, 1, &stored, &stored_ext);
            return *Geterrcode();
        });
        if (!good()) return 0;
        // A byte comparison of whole records, so a difference in any byte counts as a change. The
        // extension counts only in the CM variant; in the other, stored_ext is never filled and
        // would differ from a non-zero ext.
        const bool changed = std::memcmp(&stored, row, sizeof stored) != 0 ||
                             (cm && std::memcmp(&stored_ext, x, sizeof stored_ext) != 0);
        // An unchanged letter is a success without a write.
        if (!changed) return 1;
        if (cm) {
            SelectExtensions(TABLE_CMLETTS, -1);
            FileRewriteX(TABLE_CMLETTS, 0, handle, row, x, nullptr, sizeof *row, sizeof *x);
        } else {
            ARewriteRow(handle, *row, 1);
        }
    } else if (operation == '3') {
        char key[FILE_KEY_LEN + 1];
        LetterRecKey1(key, row->letter_no);
        if (cm) {
            FileEraseX(TABLE_CMLETTS, 0, handle, key, 1);
        } else {
            LetterRec stored;
            // AErase takes no key, so the letter is first read with a lock to make it the current
            // row. When that read fails nothing is erased, and its error code makes the result 0.
            AReadRow(handle, DBI_READ_D, key, 1, 1, stored);
            if (good()) AErase(handle);
        }
    } else {
        Seterrcode(ERROR);
    }
    return good() ? 1 : 0;
}

// Lets the user pick a letter and puts its number in key, which must have room for letter_no. If
// browse returns anything but 9, the result is 0 and key keeps its value; a null key starts from
// an empty one and gets nothing back.
int ChooseLetter(int handle, char *key)
{
    LetterRec row{};
    char start[FILE_KEY_LEN + 1];
    fieldtext::copy(start, key ? key : "");
    BrTitle(fmsg("choose_letter", 0));
    BrFormat(1, fmsg("letter_no", 0), 'S', 11, 0, row.letter_no, 0);
    BrFormat(2, fmsg("customer_inv", 0), 'S', 19, 0, row.customer_inv, 0);
    BrFormat(3, fmsg("reference", 0), 'S', 11, 0, row.reference, 0);
    BrFormat(4, fmsg("status", 0), 'S', 20, 0, row.status, 0);
    // The status column goes through show_state, so the user sees the state's text instead of the
    // raw status.
    brfmtfld(4, show_state);
    BrFormat(5, fmsg("discount", 0), 'S', 1, 0, row.discount, 0);
    BrFormat(6, fmsg("date", 0), 'S', 9, 0, row.invoice_date, 0);
    BrFormat(7, fmsg("due_date", 0), 'S', 9, 0, row.due_date, 0);
    // The columns above are places inside row, so browse must be given this same record as its
    // buffer.
    char *buffer = reinterpret_cast<char *>(&row);
    if (browse(7, handle, start, CMLETTS_M_KEY1_LEN + 1, 1, buffer, sizeof row) != 9) return 0;
    if (key) fieldtext::copy(key, sizeof row.letter_no, row.letter_no);
    return 1;
}

// The out buffer must hold LETTER_STATE_TEXT_SIZE characters; the text is copied there and so
// outlives the shared static buffer.
void LetterStateText(char *out, const LetterRec *row)
{
    fieldtext::copy(out, LETTER_STATE_TEXT_SIZE, state_text(LetterState(row), false));
}

// Points into the static buffer of state_text, so the name is good only until the next state text
// is made.
const char *LetterStateName(char state) { return state_text(state, false); }

// Purchase letters keep their state in the first character of state, where sales letters use the
// third of status.
void PlLetterStateText(char *out, const PlLetterRec *row)
{
    fieldtext::copy(out, LETTER_STATE_TEXT_SIZE, state_text(row->state[0], true));
}

// Yes is -1 and not 1, so callers should test for non-zero.
int CmInstalled(void) { return IsSysKeyYes("CM_INSTAL", "00") ? -1 : 0; }

// Keeps the audit key and zeroes the rest, so the row can still serve as the starting point of a
// find or a walk.
void ClearLetterAudit(LetterAuditRec *row)
{
    LetterAuditRec cleared{};
    std::memcpy(cleared.audit_key, row->audit_key, sizeof cleared.audit_key);
    *row = cleared;
}

void ClearPayCategory(SlPayMethodRec *row)
{
    SlPayMethodRec cleared{};
    std::memcpy(cleared.method_code, row->method_code, sizeof cleared.method_code);
    *row = cleared;
}

// Gives 1 when the term number starts with "001", so "001" passes and "002" does not. The row must
// be in the running variant's layout, since that decides where the term number is read.
int FirstTermOnly(const char *row)
{
    if (cm_variant()) return std::strncmp(typedrow::record_of<CmPayTermsRec>(row).term_number, "001", 3) == 0 ? 1 : 0;
    return std::strncmp(typedrow::record_of<SlPayTermsRec>(row).term_number, "001", 3) == 0 ? 1 : 0;
}

} // extern "C"
