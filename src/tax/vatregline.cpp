// The one writer of VAT register lines, and the readers that turn stored
// rows back into lines.
//
// Repeated lines of one document get numbered transaction types (IN1, IN2,
// ...); a reversal (RI0, RC0) becomes the negated copy of the last line of
// the type it reverses. The number is found by looking the keys up, so two
// runs writing lines of one document at once can pick the same one: the
// second write then meets the first's key and looks again.
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "korel.h"
#include "batched.h"
#include "linkedlist.h"
#include "listreg.h"
#include "taxupcalls.h"
#include "predicates.h"
#include "tables.h"
#include "vatreg.h"

namespace {

using fieldtext::blank;

constexpr int kIndexGroup = 475;    // "cevatrgi.m"
constexpr int kDualGroup = 910;     // "cevatrge.m"
constexpr int kWriteAttempts = 20;  // suffix searches when another run takes the suffix found

// A field of a key: left-justified, blank-padded, cut on a character boundary.
void put(std::string &key, const char *text, size_t width)
{
    // Widths passed in must stay below the 64 bytes of this buffer; the widest used is 10. A null
    // text gives a column of blanks, so the columns after it keep their positions.
    char field[64];
    fieldtext::pad(field, text ? text : "", width);
    key += field;
}

// The length test is needed because strstr alone would also accept an empty type or a fragment
// such as "IN". A type that already carries a number, such as IN3, does not match, so a line with
// it is written under exactly that key.
bool is_suffix_type(const char *type)
{
    return std::strlen(type) == 3 && std::strstr("CR0 IN0 RC0 RI0", type) != nullptr;
}

bool is_reversal(const char *type) { return type[0] == 'R' && is_suffix_type(type); }

// A reversal looks for its number among the rows it reverses: RI0 searches as IN0 and RC0 as CR0.
// Other types search as themselves.
std::string search_type(const char *type)
{
    if (std::strcmp(type, "RC0") == 0) return "CR0";
    if (std::strcmp(type, "RI0") == 0) return "IN0";
    return type;
}

// The keys of a line, and where its transaction type went in each: the
// suffix digit is the type's third character.
struct Keys {
    // The search key equals k1 except that a reversal's type is replaced by the type it reverses.
    // Both types are three characters long, so type1 is the right offset in both strings.
    std::string k1, k2, k3, search;
    size_t type1 = 0, type2 = 0, type3 = 0;
    bool old_form = false;

    // All the keys must carry the same digit, so change it only through here. The old form leaves
    // k3 empty, and indexing it would run past its end.
    void set_suffix(char digit)
    {
        k1[type1 + 2] = digit;
        search[type1 + 2] = digit;
        k2[type2 + 2] = digit;
        if (!old_form) k3[type3 + 2] = digit;
    }
    char suffix() const { return k1[type1 + 2]; }
};

// The order and widths here fix the key layout that common_columns and CevatrgRowToLine cut apart
// again, so change them together. In key 1 the type follows 2+2+8+3+2 = 17 characters, which is
// position 18 when counted from 1. The old form stops after the currency, at 41 characters, and
// has no key 3.
Keys build_keys(const CevatrgRec &l, bool old_form)
{
    Keys k;
    k.old_form = old_form;
    put(k.k1, l.year, 2);
    put(k.k1, l.period, 2);
    put(k.k1, l.company, 8);
    put(k.k1, l.vatcode, 3);
    put(k.k1, l.source, 2);
    k.type1 = k.k1.size();
    put(k.k1, l.trantype, 3);
    put(k.k1, l.tranno, 10);
    put(k.k1, l.corscode, 8);
    put(k.k1, l.tcurrcode, 3);
    if (!old_form) {
        put(k.k1, l.reg_code, 3);
        put(k.k1, l.reg_protno, 10);
    }
    k.search = k.k1;
    // Replaces exactly three characters. The search key is used only for the four suffix types,
    // which are all that long, so the columns behind the type do not shift.
    k.search.replace(k.type1, 3, search_type(l.trantype));
    put(k.k2, l.year, 2);
    put(k.k2, l.period, 2);
    put(k.k2, l.wdname, 8);
    put(k.k2, l.source, 2);
    k.type2 = k.k2.size();
    put(k.k2, l.trantype, 3);
    // An unset indicator becomes a blank; a zero byte here would end the key early once it is
    // copied as a C string.
    k.k2 += l.defer[0] ? l.defer[0] : ' ';
    put(k.k2, l.protno, 6);
    if (!old_form) {
        put(k.k3, l.origin_year, 2);
        put(k.k3, l.origin_period, 2);
        put(k.k3, l.company, 8);
        put(k.k3, l.source, 2);
        k.type3 = k.k3.size();
        put(k.k3, l.trantype, 3);
        // Key 3 may carry a transaction number of its own; a line that gives none gets the one in
        // key 1.
        put(k.k3, blank(l.k3_tranno) ? l.tranno : l.k3_tranno, 10);
        put(k.k3, l.corscode, 8);
        put(k.k3, l.tcurrcode, 3);
        put(k.k3, l.reg_code, 3);
        put(k.k3, l.reg_protno, 10);
    }
    return k;
}

// Looks the key up through a local copy, so the caller's string stays as it was whatever the call
// does with its buffer.
bool key_on_file(int file, const std::string &key)
{
    char buffer[FILE_KEY_LEN + 1];
    std::snprintf(buffer, sizeof buffer, "%s", key.c_str());
    return FileFindKey(file, 2, 'D', 1, buffer) != 0;
}

// The first free suffix of the search type; false when all nine are taken.
bool find_suffix(int file, Keys &k, char from)
{
    // The search starts above the digit passed in. A fresh key holds 0, so with IN1 and IN2 on
    // file it tries 1, 2 and 3 and stops at 3. On a retry the digit passed is the one that was
    // just refused, so the search moves past it.
    char digit = from;
    do {
        // Tested before the increment, so 9 itself is still tried and the digit can never run on
        // into a character that is not a number.
        if (digit >= '9') {
            fpopmsg("vat_reg_suffix_used_up", k.search.substr(k.type1, 2).c_str());
            return false;
        }
        k.set_suffix(++digit);
    } while (key_on_file(file, k.search));
    return true;
}

// The buffer must have room for nine bytes: eight characters of date and the terminator.
void today_text(char *out)
{
    gettime();
    std::snprintf(out, 9, "%s", Getsysdate());
}

int today_day()
{
    gettime();
    return datchk(Getsysdate());
}

// A blank date is stored as day 0 and never reaches datchk.
int day_of(const char *text) { return blank(text) ? 0 : datchk(text); }

// Net amounts take the sign of the VAT whenever there is VAT.
// By value: the rows are packed, their amounts misaligned for a pointer.
double follow_vat_sign(double net, double vat)
{
    // A net of 100 with VAT of -24 comes back as -100. With zero VAT the net keeps whatever sign
    // it had.
    return (vat < 0 && net > 0) || (vat > 0 && net < 0) ? -net : net;
}

void fail_message(const CevatrgRec &l)
{
    fpopmsg("vat_reg_not_updated", l.tranno);
}

// ---- "cevatreg.m" (single register) ----

// The rate and the four amounts, which lines and both stored rows share.
template <typename To, typename From>
void copy_amounts(To &to, const From &from)
{
    to.vatrate = from.vatrate;
    to.netbase = from.netbase;
    to.vatbase = from.vatbase;
    to.nettran = from.nettran;
    to.vattran = from.vattran;
}


// Clears the whole row first, so columns not set here are zero. The registration date is left to
// write_old_line, which sets it for plain lines and reversals alike.
void fill_old_row(CevatregRow &row, const CevatrgRec &l, const Keys &k)
{
    std::memset(&row, 0, sizeof row);
    fieldtext::copy(row.key_text, sizeof row.key_text, k.k1.c_str());
    fieldtext::copy(row.key2_text, sizeof row.key2_text, k.k2.c_str());
    row.trannoind[0] = l.trannoind[0] ? l.trannoind[0] : ' ';
    row.trandate = day_of(l.trandate_s);
    fieldtext::copy(row.batno, sizeof row.batno, l.batno);
    copy_amounts(row, l);
    row.vattype[0] = l.vattype[0] ? l.vattype[0] : ' ';
    // A line without a protocol date is registered under today's.
    if (blank(l.protdate)) today_text(row.protdate);
    else fieldtext::copy(row.protdate, sizeof row.protdate, l.protdate);
}

// Runs after fill_old_row and overwrites what that took from the line, but leaves the keys alone:
// the row is filed under the reversal's own type while its content mirrors the reversed row. VAT
// of 24 there becomes -24 here.
void reverse_old_row(CevatregRow &row, const CevatregRow &reversed)
{
    row.trannoind[0] = reversed.trannoind[0];
    row.trandate = reversed.trandate;
    std::memcpy(row.batno, reversed.batno, sizeof row.batno);
    row.vatrate = reversed.vatrate;
    row.vattype[0] = reversed.vattype[0];
    row.netbase = -reversed.netbase;
    row.vatbase = -reversed.vatbase;
    row.nettran = -reversed.nettran;
    row.vattran = -reversed.vattran;
    std::memcpy(row.protdate, reversed.protdate, sizeof row.protdate);
}

// A posting run keeping a correlation list learns which row the batch group
// being written (its pending key kept by StashText) became.
void record_correlation(const std::string &row_key)
{
    // Outside a discrete transaction, without a list, or with no entry for the pending key, there
    // is nothing to record and the function returns silently. Callers invoke it only after a
    // successful write, when the key has its final suffix.
    if (!IsDiscreteTransactionOn()) return;
    auto *list = static_cast<LinkedList *>(KeepListPointer(nullptr, 4));
    if (!list) return;
    VatCorrelationEntry entry;
    char key[sizeof entry.pending_key];
    std::snprintf(key, sizeof key, "%s", StashText(nullptr, 1));
    if (!ListRead(list, 'D', 0, key, &entry)) return;
    fieldtext::copy(entry.row_key, sizeof entry.row_key, row_key.c_str(), row_key.size());
    ListRewrite(list, &entry);
}

// Returns -1 when the row is written and 0 after reporting a failure. Only a duplicate key on a
// suffixed type leads to another attempt; any other error ends the loop at once.
int write_old_line(const CevatrgRec &l)
{
    Keys k = build_keys(l, true);
    const bool suffixed = is_suffix_type(l.trantype);
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (suffixed && !find_suffix(TABLE_CEVATREG, k, k.suffix())) break;
        CevatregRow row;
        bool reversed_found = false;
        if (suffixed && is_reversal(l.trantype)) {
            // find_suffix stops at the first free number, so the last line in use is one below it.
            // With IN1 and IN2 on file it finds 3; stepping back to 2 makes the search key read
            // IN2 and the row's own key say RI2.
            k.set_suffix(static_cast<char>(k.suffix() - 1));
            char key[FILE_KEY_LEN + 1];
            std::snprintf(key, sizeof key, "%s", k.search.c_str());
            CevatregRow reversed;
            std::memset(&reversed, 0, sizeof reversed);
            reversed_found = FileRead(TABLE_CEVATREG, 2, 'D', 1, key, 0, &reversed, 0) != 0;
            fill_old_row(row, l, k);
            // When the reversed row cannot be read, the row keeps the amounts of the line as the
            // caller gave them.
            if (reversed_found) reverse_old_row(row, reversed);
        } else {
            fill_old_row(row, l, k);
        }
        // Set after both ways of filling the row, so a reversal is registered today and not on the
        // day of the line it reverses.
        row.regdate = today_day();
        if (FileWrite(TABLE_CEVATREG, 2, &row, 0)) {
            record_correlation(k.k1);
            return -1;
        }
        // Another run took this suffix between the look-up and the write.
        if (!suffixed || *Geterrcode() != DUPLICATE) break;
        if (is_reversal(l.trantype)) k.set_suffix(static_cast<char>(k.suffix() + 1));
    }
    fail_message(l);
    return 0;
}

// ---- "cevatrg.m" ----

struct StoredLine {
    CevatrgRow row;
    CevatrgX x;
};

// read_reversed selects the dual group alone, so store_once calls this again right before it
// writes, to have both groups selected.
void select_groups()
{
    SelectExtensions(TABLE_CEVATRG, kIndexGroup);
    SelectExtensions(TABLE_CEVATRG, kDualGroup);
}

// The existing row of key 1 read with its lock on slot 4, for a merge.
bool read_for_merge(const std::string &key, StoredLine &stored)
{
    char buffer[FILE_KEY_LEN + 1];
    std::snprintf(buffer, sizeof buffer, "%s", key.c_str());
    // No row under the key means there is nothing to merge with, and store_once then writes a new
    // one. False also comes back when the wait for the lock ends in a negative status.
    if (!FileFindKey(TABLE_CEVATRG, 4, 'D', 1, buffer)) return false;
    // An unattended run has nobody to answer a prompt, so its wait is bounded; otherwise retrying
    // is left to a key press.
    const LockWait wait = {TABLE_CEVATRG, buffer, FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_RETRY_ON_KEY,
                           "record_locked", buffer, nullptr};
    // The read is repeated for each try, with the key copied afresh and the groups selected again.
    // The status word it returns is what FileWaitForRow judges the try by.
    const int status = FileWaitForRow(wait, [&] {
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key.c_str());
        select_groups();
        FileReadX(TABLE_CEVATRG, 4, -1, 'D', 1, k, 1, &stored.row, &stored.x, 0, sizeof stored.row,
                  sizeof stored.x);
        return *Geterrcode();
    });
    return status >= 0;
}

// Used for new rows only; a merged row keeps the keys it was read with.
void set_keys(CevatrgRow &row, const Keys &k)
{
    fieldtext::copy(row.key_text, sizeof row.key_text, k.k1.c_str());
    fieldtext::copy(row.key2_text, sizeof row.key2_text, k.k2.c_str());
    fieldtext::copy(row.key3_text, sizeof row.key3_text, k.k3.c_str());
}

void take_dual(CevatrgX &x, double rate1, double rate2, const char *op1, const char *op2)
{
    // Without this package the extension's rate columns stay as they are: zero in a new row, the
    // stored values in a merged one.
    if (!IsDa0659Installed()) return;
    x.exrate1 = rate1;
    x.exrate2 = rate2;
    fieldtext::copy(x.exop1, sizeof x.exop1, op1);
    fieldtext::copy(x.exop2, sizeof x.exop2, op2);
}

// The reversal's columns from the row it reverses; amounts negated, and
// added to a merged row's.
void fill_from_reversed(StoredLine &s, const StoredLine &reversed, const CevatrgRec &l, bool merging)
{
    CevatrgRow &row = s.row;
    const CevatrgRow &r = reversed.row;
    row.trannoind[0] = r.trannoind[0];
    row.trandate = r.trandate;
    std::memcpy(row.batno, r.batno, sizeof row.batno);
    row.vatrate = r.vatrate;
    row.vattype[0] = r.vattype[0];
    std::memcpy(row.protdate, r.protdate, sizeof row.protdate);
    // Lines whose source is SL get zero here, whatever the reversed row holds; fill_from_line
    // applies the same rule.
    row.nonrecov = std::strncmp(l.source, "SL", 2) == 0 ? 0.0 : r.nonrecov;
    std::memcpy(row.line_kind, r.line_kind, sizeof row.line_kind);
    std::memcpy(row.pair_register, r.pair_register, sizeof row.pair_register);
    std::memcpy(row.pair_protno, r.pair_protno, sizeof row.pair_protno);
    row.exrate = r.exrate;
    take_dual(s.x, reversed.x.exrate1, reversed.x.exrate2, reversed.x.exop1, reversed.x.exop2);
    // The factor lets one set of formulas serve both cases. With 24 in the stored row and 10 in
    // the reversed one, merging gives 1 * 24 - 10 = 14, while a new row gets -10.
    const double keep = merging ? 1.0 : 0.0;
    row.netbase = keep * row.netbase - r.netbase;
    row.vatbase = keep * row.vatbase - r.vatbase;
    row.nettran = keep * row.nettran - r.nettran;
    row.vattran = keep * row.vattran - r.vattran;
    row.fullvatbase = keep * row.fullvatbase - r.fullvatbase;
    row.fullvattran = keep * row.fullvattran - r.fullvattran;
}

// Descriptive columns are replaced by the line's even when merging; only the six amounts are added
// up.
void fill_from_line(StoredLine &s, const CevatrgRec &l, bool merging)
{
    CevatrgRow &row = s.row;
    row.trannoind[0] = l.trannoind[0] ? l.trannoind[0] : ' ';
    row.trandate = day_of(l.trandate_s);
    fieldtext::copy(row.batno, sizeof row.batno, l.batno);
    row.vatrate = l.vatrate;
    row.vattype[0] = l.vattype[0] ? l.vattype[0] : ' ';
    fieldtext::copy(row.line_kind, sizeof row.line_kind, l.line_kind);
    fieldtext::copy(row.pair_register, sizeof row.pair_register, l.pair_register);
    fieldtext::copy(row.pair_protno, sizeof row.pair_protno, l.pair_protno);
    row.exrate = l.exrate;
    take_dual(s.x, l.exrate1, l.exrate2, l.exop1, l.exop2);
    const double keep = merging ? 1.0 : 0.0;
    row.netbase = keep * row.netbase + l.netbase;
    row.vatbase = keep * row.vatbase + l.vatbase;
    row.nettran = keep * row.nettran + l.nettran;
    row.vattran = keep * row.vattran + l.vattran;
    row.fullvatbase = keep * row.fullvatbase + l.fullvatbase;
    row.fullvattran = keep * row.fullvattran + l.fullvattran;
    // Done on the sums, so in a merged row the total VAT decides the sign and not the VAT of the
    // line being added.
    row.netbase = follow_vat_sign(row.netbase, row.vatbase);
    row.nettran = follow_vat_sign(row.nettran, row.vattran);
    if (blank(l.protdate)) today_text(row.protdate);
    else fieldtext::copy(row.protdate, sizeof row.protdate, l.protdate);
    row.nonrecov = std::strncmp(l.source, "SL", 2) == 0 ? 0.0 : l.nonrecov;
}

// Relies on the caller having already stepped the suffix back, so that the search key names the
// last line in use. On false, store_once fills the row from the line instead.
bool read_reversed(const Keys &k, StoredLine &reversed)
{
    std::memset(&reversed, 0, sizeof reversed);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", k.search.c_str());
    SelectExtensions(TABLE_CEVATRG, kDualGroup);
    return FileReadX(TABLE_CEVATRG, 2, -1, 'D', 1, key, 0, &reversed.row, &reversed.x, 0, sizeof reversed.row,
                     sizeof reversed.x) != 0;
}

// One attempt at storing the line under the keys found; the status word
// tells a failed attempt's cause.
bool store_once(const CevatrgRec &l, Keys &k, bool merge)
{
    StoredLine s;
    std::memset(&s, 0, sizeof s);
    StoredLine reversed;
    // Read before the merge read takes its lock, so the lock is not held during this look-up. The
    // reversed row has content only when this is true, and it is used only then.
    const bool reversal = is_reversal(l.trantype) && read_reversed(k, reversed);
    const bool merging = merge && read_for_merge(k.k1, s);
    if (!merging) {
        // Cleared a second time because a merge read that did not succeed may have left data
        // behind.
        std::memset(&s, 0, sizeof s);
        set_keys(s.row, k);
    }
    if (reversal) fill_from_reversed(s, reversed, l, merging);
    else fill_from_line(s, l, merging);
    s.row.regdate = today_day();
    // The references come from the line in every case, so a reversal carries its own and not those
    // of the row it reverses.
    fieldtext::copy(s.row.payment_ref, sizeof s.row.payment_ref, l.payment_ref);
    fieldtext::copy(s.row.document_ref, sizeof s.row.document_ref, l.document_ref);
    fieldtext::copy(s.x.trans_item, sizeof s.x.trans_item, l.trans_item);
    fieldtext::copy(s.x.second_ref, sizeof s.x.second_ref, l.second_ref);
    select_groups();
    if (merging) {
        const bool ok = FileRewriteX(TABLE_CEVATRG, 4, -1, &s.row, &s.x, nullptr, sizeof s.row, sizeof s.x) != 0;
        // The rewrite's status is kept across the unlock and put back, because the caller decides
        // on a retry from the status word.
        const int status = *Geterrcode();
        FileUnlock(TABLE_CEVATRG, 4);
        Seterrcode(status);
        return ok;
    }
    return FileWriteX(TABLE_CEVATRG, 2, -1, &s.row, &s.x, 0, sizeof s.row, sizeof s.x) != 0;
}

// ---- rows back into lines ----

void cut(char *field, size_t size, const char *key, int from, int width)
{
    fieldtext::copy(field, size, key + from - 1, static_cast<size_t>(width));
}

// The fields both tables keep in keys 1 and 2, and the columns they share.
template <typename Row>
void common_columns(CevatrgRec &l, const Row &row)
{
    std::memset(&l, 0, sizeof l);
    const char *k1 = row.key_text, *k2 = row.key2_text;
    cut(l.year, sizeof l.year, k1, 1, 2);
    cut(l.period, sizeof l.period, k1, 3, 2);
    cut(l.company, sizeof l.company, k1, 5, 8);
    cut(l.vatcode, sizeof l.vatcode, k1, 13, 3);
    cut(l.source, sizeof l.source, k1, 16, 2);
    cut(l.trantype, sizeof l.trantype, k1, 18, 3);
    cut(l.tranno, sizeof l.tranno, k1, 21, 10);
    cut(l.corscode, sizeof l.corscode, k1, 31, 8);
    cut(l.tcurrcode, sizeof l.tcurrcode, k1, 39, 3);
    cut(l.wdname, sizeof l.wdname, k2, 5, 8);
    // Indexed from 0, so this is position 18 of key 2, right after the type.
    l.defer[0] = k2[17];
    cut(l.protno, sizeof l.protno, k2, 19, 6);
    l.trannoind[0] = row.trannoind[0];
    l.trandate = row.trandate;
    // Both forms of the date are filled in; the writers take the transaction date from the text
    // form only.
    datconv(l.trandate_s, row.trandate);
    l.regdate = row.regdate;
    datconv(l.regdate_s, row.regdate);
    fieldtext::copy(l.batno, sizeof l.batno, row.batno);
    copy_amounts(l, row);
    l.vattype[0] = row.vattype[0];
}

} // namespace

extern "C" {

// Returns -1 on success and 0 after a failure message; only a merge value of exactly 1 asks for
// merging. A numbered invoice or credit gets a key just found free, so merging matters for types
// without a suffix and for reversals, whose own key, such as RI2, may already be on file.
int VatRegisterStoreLine(const CevatrgRec *line, int merge)
{
    const CevatrgRec &l = *line;
    Keys k = build_keys(l, false);
    const bool suffixed = is_suffix_type(l.trantype);
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (suffixed) {
            if (!find_suffix(TABLE_CEVATRG, k, k.suffix())) break;
            // The search ran on the reversed type, so the number is brought back to the last line
            // in use before store_once reads that line and writes the reversal under the same
            // digit.
            if (is_reversal(l.trantype)) k.set_suffix(static_cast<char>(k.suffix() - 1));
        }
        if (store_once(l, k, merge == 1)) {
            record_correlation(k.k1);
            return -1;
        }
        if (!suffixed || *Geterrcode() != DUPLICATE) break;
        // Another run took this suffix between the look-up and the write.
        if (is_reversal(l.trantype)) k.set_suffix(static_cast<char>(k.suffix() + 1));
    }
    fail_message(l);
    return 0;
}

// The installed package decides which of the two register tables receives the line; the return
// values are the same either way.
int VatRegisterWriteLine(const CevatrgRec *line)
{
    if (IsDa0370Installed()) return VatRegisterStoreLine(line, 0);
    return write_old_line(*line);
}

int VatRegisterMergeLine(const CevatrgRec *line)
{
    return VatRegisterStoreLine(line, 1);
}

// Key 1 goes on after the currency with the register code at 42 and its protocol number at 45. Key
// 3 supplies only what the other keys lack: the origin year and period and its own transaction
// number.
void CevatrgRowToLine(CevatrgRec *line, const CevatrgRow *row, const CevatrgX *x)
{
    CevatrgRec &l = *line;
    common_columns(l, *row);
    cut(l.reg_code, sizeof l.reg_code, row->key_text, 42, 3);
    cut(l.reg_protno, sizeof l.reg_protno, row->key_text, 45, 10);
    cut(l.origin_year, sizeof l.origin_year, row->key3_text, 1, 2);
    cut(l.origin_period, sizeof l.origin_period, row->key3_text, 3, 2);
    cut(l.k3_tranno, sizeof l.k3_tranno, row->key3_text, 18, 10);
    fieldtext::copy(l.protdate, sizeof l.protdate, row->protdate);
    l.nonrecov = row->nonrecov;
    l.fullvatbase = row->fullvatbase;
    l.fullvattran = row->fullvattran;
    l.exrate = row->exrate;
    fieldtext::copy(l.pair_register, sizeof l.pair_register, row->pair_register);
    fieldtext::copy(l.pair_protno, sizeof l.pair_protno, row->pair_protno);
    fieldtext::copy(l.line_kind, sizeof l.line_kind, row->line_kind);
    fieldtext::copy(l.payment_ref, sizeof l.payment_ref, row->payment_ref);
    fieldtext::copy(l.document_ref, sizeof l.document_ref, row->document_ref);
    // Without an extension its fields stay zero, as common_columns cleared the whole line first.
    if (!x) return;
    fieldtext::copy(l.trans_item, sizeof l.trans_item, x->trans_item);
    fieldtext::copy(l.second_ref, sizeof l.second_ref, x->second_ref);
    if (IsDa0659Installed()) {
        l.exrate1 = x->exrate1;
        l.exrate2 = x->exrate2;
        fieldtext::copy(l.exop1, sizeof l.exop1, x->exop1);
        fieldtext::copy(l.exop2, sizeof l.exop2, x->exop2);
    }
}

// The older keys end at the currency, so the register code, the origin period and the other fields
// of the newer table stay cleared.
void CevatregRowToLine(CevatrgRec *line, const CevatregRow *row)
{
    // The protocol date of the older table is not read back.
    common_columns(*line, *row);
}

}
