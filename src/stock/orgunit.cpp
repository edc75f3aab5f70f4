// The organisational-unit interface: each change the interface cares about
// becomes one row of its table, numbered in the order written, for a reader
// outside the system. Recording never fails the change that caused it: the
// caller's status word comes back as it was.
#include "orgunit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "general.h"
#include "itemkey.h"
#include "korel.h"
#include "runstate.h"
#include "scopes.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

std::string g_code;          // a bin number
std::string g_code2;         // a 20-character layer code
// Holds -1 while recording is switched off and 0 while it is on; OuChangeLog looks at it before
// any rule is tried.
int g_suspended = 0;
// The buffer behind OuNextSequence's result: the next call overwrites it, and an empty text means
// no number could be taken.
char g_sequence[24] = "";

// Two writers that both find the table empty take the same first number;
// the one refused takes the next. A few tries cover any such meeting.
constexpr int kWriteTries = 5;
// The largest signed 32-bit number; after it the numbering starts again at 0.
constexpr long long kLastSequence = 2147483647;

// Clearing the strings invalidates pointers handed out earlier by OuCurrentCode and
// OuCurrentCode2, so callers must fetch the codes again.
void forget_state()
{
    g_code.clear();
    g_code2.clear();
    g_suspended = 0;
    g_sequence[0] = '\0';
}

[[maybe_unused]] const int kRunStateKept = RegisterRunState(forget_state);

// A source field (at most M bytes, terminated or not) into a row's field,
// cut to max characters on a character boundary.
template <size_t N, size_t M>
void put(char (&dest)[N], const char (&src)[M], size_t max = N - 1)
{
    // The length is bounded by strnlen because a source field may be filled to its last byte with
    // no terminator.
    fieldtext::copy(dest, N, std::string(src, strnlen(src, M)).c_str(), max);
}

template <size_t N>
void put(char (&dest)[N], const std::string &text)
{
    fieldtext::copy(dest, N, text.c_str());
}

// Trailing blanks are kept, unlike with trimmed; keys joined from several fields need them to hold
// the later parts in place.
template <size_t M>
std::string text_of(const char (&field)[M])
{
    return std::string(field, strnlen(field, M));
}

// Unequal with trailing blanks ignored.
template <size_t M>
bool differs(const char (&a)[M], const char (&b)[M])
{
    return trimmed(a, M) != trimmed(b, M);
}

// At most max bytes of text, cut on a character boundary.
std::string cut(const char *text, size_t max)
{
    if (!text) return "";
    return std::string(text, fieldtext::fitting_bytes(text, max));
}

const char *yes_no(bool yes) { return yes ? "Y" : "N"; }

int today()
{
    gettime();
    return datchk(Getsysdate());
}

// Works on a copy, and a null record becomes one of zero bytes, so the rules and fill functions
// need no null tests of their own.
template <class Rec>
Rec source_of(const void *record)
{
    Rec r;
    std::memset(&r, 0, sizeof r);
    if (record) r = typedrow::record_of<Rec>(record);
    return r;
}

// The row numbered and written through slot 2 with its lock; the number's
// lock and the row's go with the unlock that follows.
template <class Row>
void write_numbered(int table, Row &row)
{
    // A number is only claimed once its row is written, so each try asks for a fresh one. After
    // the last refused try the change goes unrecorded, and the caller is not told.
    for (int attempt = 0; attempt < kWriteTries; ++attempt) {
        const char *number = OuNextSequence(table, sizeof row);
        if (!*number) return;   // the last row stayed held: logged by the wait
        put(row.sequence_no, number);
        // Only a duplicate number is worth another try; success and every other error end here,
        // still holding the lock that OuWriteChange releases at its end.
        if (FileWriteRow(table, 2, row, 1) || *Geterrcode() != DUPLICATE) return;
        // The lock is let go before the next try, which then looks up the last row anew and finds
        // the one the other writer added.
        FileUnlock(table, 2);
    }
}

// ---- rows ----

void fill_supplier(OupplRec &row, const OuSupplierSource &s, int update)
{
    // Only the created day depends on update; the other fields are filled alike for new and
    // changed suppliers.
    put(row.supplier_code, s.supplier);
    put(row.supplier_name, s.name);
    put(row.address_1, s.address_1);
    put(row.address_2, s.address_2);
    put(row.address_3, s.address_3);
    put(row.address_4, s.address_4);
    put(row.text_239, s.text_1187);
    put(row.text_250, s.text_766);
    put(row.text_254, s.text_1283);
    put(row.text_325, s.text_314);
    put(row.text_344, s.text_1314);
    put(row.text_363, s.text_1252);
    const std::string currency = trimmed(s.currency, sizeof s.currency);
    // A blank currency is replaced by the system's base currency, so the reader outside need not
    // know that default.
    put(row.currency, currency.empty() ? std::string(GetSysKey("BASECURR", "10")) : text_of(s.currency));
    put(row.text_386, s.text_1076);
    const double amount = s.amount_809;
    // Exactly -1 is the mark for no amount; the amount text below still shows it, as "-1.00000".
    put(row.amount_unset, yes_no(amount == -1.0));
    put(row.text_392, s.text_1098);
    put(row.flag_403, yes_no(s.flag_875[0] == 'O'));
    char amount_text[64];
    // Left-aligned in 20 characters with five decimals: 12.5 becomes "12.50000" followed by 12
    // blanks.
    std::snprintf(amount_text, sizeof amount_text, "%-20.5f", amount);
    put(row.amount_text, amount_text);
    put(row.text_426, s.text_642);
    put(row.text_429, s.text_1109);
    put(row.text_450, s.text_680);
    // Day 0 marks an update; only a new supplier carries the day it was written.
    row.created_day = update ? 0 : today();
}

// Carries just the supplier and the flag, which suits its trigger: amount_flag_changed fires only
// when the amount goes to or from -1.
void fill_supplier_cr(OupcrRec &row, const OuSupplierSource &s)
{
    put(row.supplier_code, s.supplier);
    const double amount = s.amount_809;
    put(row.amount_unset, yes_no(amount == -1.0));
}

void fill_memo(OuppmRec &row, const OuMemoSource &m)
{
    StockRec stock;
    std::memset(&stock, 0, sizeof stock);
    // The layer key begins with the key of its stock record, so its first STOCK_M_KEY1_LEN bytes
    // are enough to find the item.
    const std::string item = text_of(m.layer_key).substr(0, STOCK_M_KEY1_LEN);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", item.c_str());
    // If the item cannot be read, its record counts as all zero and the memo row is still written,
    // with the item's texts blank.
    if (!FileReadRow(TABLE_STOCK, 1, 'D', 1, key, 0, stock)) std::memset(&stock, 0, sizeof stock);
    put(row.memo_ref, m.memo_ref);
    put(row.memo_ref_again, m.memo_ref);
    row.memo_amount = m.memo_amount;
    put(row.stock_key, item);
    put(row.memo_text, m.memo_text);
    put(row.stock_key_again, item);
    char analysis[32];
    // Two halves of ten characters, the first left-aligned and the second right-aligned: "A1" and
    // "Bolt" give "A1", 14 blanks, then "Bolt". Longer texts are cut to ten.
    std::snprintf(analysis, sizeof analysis, "%-10.10s%10.10s", text_of(stock.anal_a).c_str(),
                  text_of(stock.description).c_str());
    put(row.analysis_desc, analysis);
    char product[32];
    std::snprintf(product, sizeof product, "%-20.20s", text_of(stock.product).c_str());
    put(row.product, product);
    put(row.long_desc, stock.long_desc);
}

// Nothing is trimmed, so blanks that pad the warehouse stay and the product begins where the key
// expects it.
std::string stock_key_of(const OuStockSource &s) { return text_of(s.warehouse) + text_of(s.product); }

void fill_stock(OupptRec &row, const OuStockSource &s)
{
    put(row.stock_key, stock_key_of(s));
    put(row.long_desc, s.long_desc);
    // The limit of 8 characters cuts the source even where the row's field could hold more.
    put(row.alpha, s.alpha, 8);
    put(row.flag_110, s.flag_430);
    put(row.flag_112, s.flag_430);
    put(row.supplier, s.supplier_1);
    put(row.buyer, s.buyer);
    row.amount_1410 = s.amount_1410;
    row.changed_day = today();
    put(row.stock_unit, s.stock_unit, 4);
    put(row.text_157, s.text_1602, 4);
    put(row.stock_flag_s, yes_no(s.stock_flag[0] == 'S'));
}

void fill_prep(OupprepRec &row, const OuPrepSource &p)
{
    put(row.text_58, p.text_58);
    put(row.text_0, p.text_0);
    // The date goes out as datchk's day number, not as the text the source holds.
    row.prep_day = datchk(text_of(p.prep_date).c_str());
}

void fill_line(OuplineRec &row, const OuLineSource &l)
{
    put(row.line_code, l.line_code);
    put(row.text_22, l.text_22);
    put(row.text_86, l.text_86, 4);
}

void fill_stock_out(OupsteRec &row, const StqueRec &layer)
{
    put(row.stock_key, text_of(layer.warehouse) + text_of(layer.product));
    put(row.warehouse, layer.warehouse);
    put(row.bin, layer.bin);
    row.quantity = layer.total_quantity;
    // Only the first 20 characters of the serial number make the layer code.
    put(row.layer_code, layer.serial_number, 20);
}

// Read from the system keys at each use, so a changed prefix takes effect at once. A blank one
// turns return rows off altogether, see return_allowed.
std::string return_prefix() { return trimmed(GetSysKey("OUPREFIX", "10")); }

void fill_return(OuprmaRec &row, const OuReturnSource &r)
{
    const std::string reference = text_of(r.reference);
    // The skip is held to the length of the reference, so a short reference cannot take the
    // pointer past its end.
    const size_t skip = std::min(return_prefix().size(), reference.size());
    // Going through a number drops leading zeros: with the prefix "RM", "RM00042" is written as
    // "42". A reference without digits after the prefix gives "0".
    put(row.ref_number, std::to_string(std::atoi(reference.c_str() + skip)));
    put(row.text_15, r.text_14);
}

// The row starts as zero bytes, so fields a fill function leaves out are written as zero. The
// sequence number comes last, which keeps the lock on the last row short.
template <class Row, class Fill>
void build_and_write(int table, Fill &&fill)
{
    Row row;
    std::memset(&row, 0, sizeof row);
    fill(row);
    write_numbered(table, row);
}

// ---- trigger rules ----

bool supplier_changed(const OuSupplierSource &n, const OuSupplierSource &b)
{
    // Texts are compared without trailing blanks and the amount at six decimals, so a change from
    // 5 to 5.0000001 writes no row.
    return differs(n.name, b.name) || differs(n.address_1, b.address_1) || differs(n.address_2, b.address_2) ||
           differs(n.address_3, b.address_3) || differs(n.address_4, b.address_4) ||
           differs(n.text_1187, b.text_1187) || differs(n.text_1283, b.text_1283) ||
           differs(n.text_314, b.text_314) || differs(n.text_1314, b.text_1314) ||
           differs(n.text_1252, b.text_1252) || differs(n.currency, b.currency) ||
           differs(n.text_1076, b.text_1076) || differs(n.text_1098, b.text_1098) ||
           differs(n.text_790, b.text_790) || differs(n.text_1109, b.text_1109) ||
           differs(n.text_680, b.text_680) || n.flag_875[0] != b.flag_875[0] ||
           voskround(n.amount_809, 6) != voskround(b.amount_809, 6);
}

// From -1 to 500 or back counts as a change; from 500 to 600 does not.
bool amount_flag_changed(const OuSupplierSource &n, const OuSupplierSource &b)
{
    const double now = n.amount_809, was = b.amount_809;
    return now != was && (now == -1.0 || was == -1.0);
}

bool stock_changed(const OuStockSource &n, const OuStockSource &b)
{
    return differs(n.long_desc, b.long_desc) || differs(n.alpha, b.alpha) || differs(n.flag_430, b.flag_430) ||
           differs(n.supplier_1, b.supplier_1) || differs(n.buyer, b.buyer) ||
           differs(n.stock_unit, b.stock_unit) || differs(n.stock_flag, b.stock_flag) ||
           differs(n.text_1602, b.text_1602) || n.amount_1410 != b.amount_1410;
}

bool prep_changed(const OuPrepSource &n, const OuPrepSource &b)
{
    // The dates are compared as dates, through CompareDates, and not as text.
    return differs(n.text_58, b.text_58) ||
           CompareDates(text_of(n.prep_date).c_str(), text_of(b.prep_date).c_str()) != 0;
}

bool line_changed(const OuLineSource &n, const OuLineSource &b)
{
    return differs(n.text_86, b.text_86) || differs(n.text_22, b.text_22);
}

// The memo's layer exists and sits in a bin of a warehouse in the interface.
bool memo_layer_allowed(const OuMemoSource &m)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", text_of(m.layer_key).c_str());
    StqueRec layer;
    // A layer that cannot be found means no row for the memo. The bin comes from the layer's
    // record, while the warehouse is split out of its key.
    if (!FileReadRow(TABLE_STQUE, 1, 'D', 1, key, 0, layer)) return false;
    return OuWarehouseAllowed(SplitItemKey(text_of(m.layer_key).c_str()).warehouse, text_of(layer.bin).c_str()) != 0;
}

bool stock_out_allowed(const StqueRec &layer)
{
    // A layer whose quantity is zero at nine decimals is not reported.
    return OuWarehouseAllowed(text_of(layer.warehouse).c_str(), text_of(layer.bin).c_str()) &&
           voskround(layer.total_quantity, 9) != 0.0;
}

bool return_allowed(const OuReturnSource &r)
{
    const std::string prefix = return_prefix();
    // The test for an empty prefix is needed because an empty text matches the start of every
    // reference, which would let every return through.
    return !prefix.empty() && text_of(r.reference).compare(0, prefix.size(), prefix) == 0;
}

// A before record that is not there counts as a record that changed.
template <class Rec, class Changed>
bool changed(const void *now, const void *before, Changed &&rule)
{
    // With no before record the rule is not run at all, so new records pass.
    return !before || rule(source_of<Rec>(now), source_of<Rec>(before));
}

// Decides by the interface table, which also fixes the type of the two records. Memos, stock rows
// of layers and returns do not look at before: they are recorded at each call that passes their
// own test, changed or not.
bool triggered(int table, const void *now, const void *before)
{
    switch (table) {
    case TABLE_OUPPL: return changed<OuSupplierSource>(now, before, supplier_changed);
    case TABLE_OUPCR: return changed<OuSupplierSource>(now, before, amount_flag_changed);
    case TABLE_OUPPM: return memo_layer_allowed(source_of<OuMemoSource>(now));
    case TABLE_OUPPT: {
        const OuStockSource s = source_of<OuStockSource>(now);
        // The empty bin asks only whether the warehouse has a row in the interface; stock and prep
        // records are not tied to a bin here.
        return OuWarehouseAllowed(text_of(s.warehouse).c_str(), "") &&
               changed<OuStockSource>(now, before, stock_changed);
    }
    case TABLE_OUPPREP: {
        const OuPrepSource p = source_of<OuPrepSource>(now);
        return OuWarehouseAllowed(SplitItemKey(text_of(p.text_0).c_str()).warehouse, "") &&
               changed<OuPrepSource>(now, before, prep_changed);
    }
    case TABLE_OUPLINE: return changed<OuLineSource>(now, before, line_changed);
    case TABLE_OUPSTE: return stock_out_allowed(source_of<StqueRec>(now));
    case TABLE_OUPRMA: return return_allowed(source_of<OuReturnSource>(now));
    default: return false;
    }
}

}  // namespace

extern "C" {

// The status word is kept because reading the system key can change it, and callers may ask in the
// middle of their own file work.
int OuInstalled(void)
{
    KeepStatus keep;
    return IsSysKeyYes("OU_INSTAL", "10") ? -1 : 0;
}

// Only set == -1 stores, and then a null text clears the code; any other set just reads. The
// pointer holds until the next store or the reset of the run state.
const char *OuCurrentCode(int set, const char *text)
{
    if (set == -1) g_code = cut(text, 11);
    return g_code.c_str();
}

const char *OuCurrentCode2(int set, const char *text)
{
    if (set == -1) g_code2 = cut(text, 23);
    return g_code2.c_str();
}

// Answers -1 for allowed and 0 for not. A null warehouse or bin is looked up as an empty text.
int OuWarehouseAllowed(const char *warehouse, const char *bin)
{
    char key[FILE_KEY_LEN + 1];
    OupwhbRecKey1(key, warehouse ? warehouse : "", bin ? bin : "");
    OupwhbRec row;
    // When the first read fails, the one with 'N' may land on a row of another warehouse or bin,
    // so the row found still has to be checked against both.
    if (!FileReadRow(TABLE_OUPWHB, 1, 'D', 1, key, 0, row) && !FileReadRow(TABLE_OUPWHB, 1, 'N', 1, key, 0, row))
        return 0;
    // Padded to two characters to compare byte for byte with the stored field: "A" becomes "A" and
    // a blank.
    char mine[3];
    std::snprintf(mine, sizeof mine, "%-2.2s", warehouse ? warehouse : "");
    if (std::memcmp(row.warehouse, mine, sizeof row.warehouse) != 0) return 0;
    // A blank bin accepts whichever row of the warehouse was found; a given bin must equal the
    // row's own, blanks aside.
    return fieldtext::blank(bin) || trimmed(row.bin_code, sizeof row.bin_code) == trimmed(bin) ? -1 : 0;
}

// The entry point for changes: the rule is tried first and the row written only if it holds. The
// pointer returned is to the live status word, whose value is put back as keep goes out of scope,
// so the caller reads its own status and not that of the recording.
int *OuChangeLog(int table, const void *new_record, const void *before, int update)
{
    KeepStatus keep;
    if (!g_suspended && new_record && triggered(table, new_record, before))
        OuWriteChange(table, new_record, update);
    return Geterrcode();
}

int OuLogSwitch(int set, int value)
{
    if (set == -1) {
        // Only -1 and 0 are taken as states. Another value changes nothing and returns 0, even
        // while recording is switched off.
        if (value == -1) g_suspended = -1;
        else if (value == 0) g_suspended = 0;
        else return 0;
    }
    return g_suspended;
}

// Finds the highest number in the table and returns the next as ten digits. The last row stays
// locked on return, so the caller must write its row and then unlock slot 2.
const char *OuNextSequence(int table, int row_length)
{
    std::vector<char> work(static_cast<size_t>(std::max(row_length, 1)));
    char key[FILE_KEY_LEN + 1] = "";
    auto read_last = [&] {
        // The search starts from a key above any number given out, so the read backwards from
        // there lands on the last row. It is set afresh for each try because the read puts the
        // found key into the same buffer.
        std::snprintf(key, sizeof key, "%s", "9999999999");
        FileFindKey(table, 2, 'D', 1, key);
        FileRead(table, 2, 'P', 1, key, 1, work.data(), 0);
        return *Geterrcode();
    };
    // Another writer holds the last row until its own row is written.
    const LockWait wait = {table, key, LOCK_WAIT_BOUNDED, nullptr, nullptr, nullptr};
    const int status = FileWaitForRow(wait, read_last);
    if (status == LOCKED) {
        g_sequence[0] = '\0';
        return g_sequence;
    }
    long long next = 0;
    // A negative status, as from an empty table, leaves the number at 0, so the first row is
    // "0000000000".
    if (status >= 0) {
        const long long last = std::atoll(std::string(key, strnlen(key, 10)).c_str());
        // A last number of 41 gives "0000000042"; 2147483647, or a negative number, starts again
        // from 0.
        next = last >= kLastSequence || last < 0 ? 0 : last + 1;
    }
    std::snprintf(g_sequence, sizeof g_sequence, "%010lld", next);
    return g_sequence;
}

// Writes without trying any rule or the switch, which OuChangeLog has done before. The source has
// no type, so it must be the record that belongs to the table: a stock record for TABLE_OUPPT, a
// layer for TABLE_OUPSTE.
void OuWriteChange(int table, const void *source, int update)
{
    switch (table) {
    case TABLE_OUPPL:
        build_and_write<OupplRec>(table, [&](OupplRec &row) {
            put(row.action, OuActionCode(update));
            fill_supplier(row, source_of<OuSupplierSource>(source), update);
        });
        break;
    case TABLE_OUPCR:
        build_and_write<OupcrRec>(table, [&](OupcrRec &row) {
            put(row.action, "U");
            fill_supplier_cr(row, source_of<OuSupplierSource>(source));
        });
        break;
    case TABLE_OUPPM:
        build_and_write<OuppmRec>(table, [&](OuppmRec &row) {
            put(row.action, OuActionCode(update));
            fill_memo(row, source_of<OuMemoSource>(source));
        });
        break;
    case TABLE_OUPPT:
        build_and_write<OupptRec>(table, [&](OupptRec &row) {
            // Stock and prep rows carry "X" for new and changed records alike, so update plays no
            // part in them.
            put(row.action, "X");
            fill_stock(row, source_of<OuStockSource>(source));
        });
        break;
    case TABLE_OUPPREP:
        build_and_write<OupprepRec>(table, [&](OupprepRec &row) {
            put(row.action, "X");
            fill_prep(row, source_of<OuPrepSource>(source));
        });
        break;
    case TABLE_OUPLINE:
        build_and_write<OuplineRec>(table, [&](OuplineRec &row) {
            put(row.action, OuActionCode(update));
            fill_line(row, source_of<OuLineSource>(source));
        });
        break;
    case TABLE_OUPSTE:
        build_and_write<OupsteRec>(table, [&](OupsteRec &row) {
            put(row.action, OuActionCode(update));
            fill_stock_out(row, source_of<StqueRec>(source));
        });
        break;
    case TABLE_OUPRMA:
        build_and_write<OuprmaRec>(table, [&](OuprmaRec &row) {
            put(row.action, "C");
            fill_return(row, source_of<OuReturnSource>(source));
        });
        break;
    default:
        break;
    }
    // Releases the locks left by the numbering and the write, also when no row was written.
    // Unknown tables reach this line too, so the number is checked against the file definitions
    // first.
    if (table >= 0 && table < FILEDEF_COUNT) FileUnlock(table, 2);
}

// Any value of update other than zero counts as an update.
const char *OuActionCode(int update) { return update ? "U" : "C"; }

}  // extern "C"
