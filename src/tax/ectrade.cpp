// EC trade statistics: the run-wide switch, the EC extension rows that stand
// beside the base tables, and the EC code lists and member states.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "cbbrowse.h"
#include "cerecs.h"
#include "cwin.h"
#include "dbikept.h"
#include "defs.h"
#include "ectrade.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "linkedlist.h"
#include "narrative.h"
#include "predicates.h"
#include "runstate.h"
#include "taxupcalls.h"
#include "strecs.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"

namespace {

using fieldtext::blank;
using fieldtext::copy;

constexpr int kEcSlot = 2;
constexpr int kUpdateSlot = 4;       // of the table layer, opened for update
constexpr int kWorkRow = 130;         // longest EC row
constexpr char kAuditMark = '%';

using KindDef = RecordKind;

// -1 in use, 0 not (also before the question); asked: -1 until asked.
int g_in_use = 0;
// IsEcTradeInUse sets this to 0 once the answer is in g_in_use, and EcTradeResetRun puts it back
// to -1 so that the next run asks again.
int g_asked = -1;
// Filled by EcLoadSettings and zeroed by EcTradeResetRun. EcGetSettings hands out its address, so
// a reload shows through pointers already given out.
EcSettings g_settings;

// Reads the flag without asking the question. Until IsEcTradeInUse has run, the flag is 0, and the
// extension-row routines that test it here return their "nothing there" answer without touching a
// table.
bool in_use()
{
    return g_in_use != 0;
}

const KindDef *kind_def(int kind)
{
    // kEcKinds is indexed by distance from EC_KIND_FIRST, so the range test must come before the
    // lookup. A kind with a negative table number has no table and is treated like an unknown
    // kind.
    if (kind < EC_KIND_FIRST || kind >= EC_KIND_FIRST + EC_KIND_COUNT) return nullptr;
    const KindDef *def = &kEcKinds[kind - EC_KIND_FIRST];
    return def->table < 0 ? nullptr : def;
}

// Read by key on index 1, mode 'D'; true when found.
bool read_key(int handle, const char *key, void *buffer, int length, int lock)
{
    // A negative handle answers false without a file call, so Geterrcode() still holds whatever
    // the call before left there.
    if (handle < 0) return false;
    char k[FILE_KEY_LEN + 1];
    copy(k, sizeof k, key);
    // With a null buffer the length goes down as 0. Callers use that form to test for a row or to
    // position on it before a rewrite or an erase.
    ARead(handle, 1, k, 1, lock, buffer, buffer ? length : 0);
    return *Geterrcode() >= 0;
}

// Read into the caller's buffer, clearing it when the row is missing.
int read_or_clear(int handle, const char *key, void *buffer, int length)
{
    // The answer is -1 for found and 0 for missing, the convention the EC read functions pass on
    // to their callers.
    if (read_key(handle, key, buffer, length, 0)) return -1;
    if (buffer) std::memset(buffer, 0, (size_t)length);
    return 0;
}

// An unknown kind, or one without a table, gives -1. read_key takes that as "not found", so
// readers need no check of their own.
int slot_handle(int kind)
{
    const KindDef *def = kind_def(kind);
    return def ? FileHandle(def->table, kEcSlot) : -1;
}

// Turns the error code of the latest file call into -1 for success or 0 for failure. It has to
// follow that call directly, since any other file call in between would replace the code.
int status_answer()
{
    return *Geterrcode() >= 0 ? -1 : 0;
}

// Trimmed value of the system record just read, both ends.
void syskey_value(char *out, int size)
{
    const auto &sysrec = *reinterpret_cast<const SysdirRec *>(Getsyrec());
    // The value is copied out and terminated here because the record field is not relied on to end
    // in a null. The terminator takes the last byte of the copy.
    char value[sizeof sysrec.key_value];
    std::memcpy(value, sysrec.key_value, sizeof value - 1);
    value[sizeof value - 1] = '\0';
    // Cuts blanks from the end, then skips those at the start, so "  YES  " comes out as "YES" and
    // an all-blank value as an empty string.
    int end = (int)std::strlen(value);
    while (end > 0 && value[end - 1] == ' ') value[--end] = '\0';
    const char *start = value;
    while (*start == ' ') ++start;
    copy(out, size, start);
}

// A system key read straight from "sysdir.m" by its exact name.
bool read_syskey(int handle, const char *name, char *value, int size)
{
    // The row lands in the shared Getsyrec() buffer, replacing what was there, and syskey_value
    // then takes the value from that same buffer.
    if (!read_key(handle, name, Getsyrec(), SYSREC_SIZE, 0)) return false;
    syskey_value(value, size);
    return true;
}

// True only when the key's trimmed value is exactly "YES" and the module's table also opens. The
// table is left open in kEcSlot.
bool module_with_table(int handle, const char *key, int table)
{
    char value[32];
    if (!read_syskey(handle, key, value, sizeof value) || std::strcmp(value, "YES") != 0) return false;
    FileOpen(table, kEcSlot, 0);
    return *Geterrcode() >= 0;
}

// The format must take a precision through "*" and then a double. With 3 decimals and 2.5, "%-.*f"
// gives "2.500". A null out is skipped, so callers may ask for just one of two texts.
void format_amount(char *out, const char *format, int decimals, double value)
{
    if (out) std::snprintf(out, EC_NUMTEXT_SIZE, format, decimals, value);
}

// The EC row of a purchase-order header, written or rewritten by key.
void store_po_header(const PoheadeRec *row, bool exists)
{
    int handle = slot_handle(EC_PO_HEADER);
    // The keyed read without a buffer positions on the row for the rewrite. When the row is no
    // longer there, control falls through to the insert, so the header is still written.
    if (exists && read_key(handle, row->order_no, nullptr, 0, 0)) {
        ARewrite(handle, row, sizeof *row, 1);
        return;
    }
    AWrite(handle, row, sizeof *row, 1);
}

// The EC rows of stock items and services as a run's lines look them up,
// kept while their table's data version stays (see DbiKept), a missing
// row's answer too; at most kKeptItems of them, so a long run's memory
// stays flat.
struct KeptItem {
    bool found;
    EcItemExtRec row;
};
constexpr size_t kKeptItems = 4096;
DbiKept<KeptItem> g_kept_items[2];   // stock items, purchase services

// Answers from g_kept_items when it can and otherwise reads the table and keeps the answer. On a
// missing row *item is all zeros, whether that answer came from the table or from memory.
bool read_item_row(int item_kind, const char *item_key, EcItemExtRec *item)
{
    const int handle = slot_handle(item_kind);
    DbiKept<KeptItem> &kept = g_kept_items[item_kind == EC_STOCK ? 0 : 1];
    if (handle >= 0) {
        if (const KeptItem *k = kept.find(handle, item_key)) {
            *item = k->row;
            // A kept answer sets the error code as a read of the table would, so code that looks
            // at Geterrcode() afterwards cannot tell the two apart.
            Seterrcode(k->found ? NOERROR : MISSING);
            return k->found;
        }
    }
    std::memset(item, 0, sizeof *item);
    const bool found = read_key(handle, item_key, item, sizeof *item, 0);
    // Only a found row or a definite MISSING is kept. After any other error the answer is unknown,
    // so the next lookup of the same key goes to the table again.
    if (handle >= 0 && (found || *Geterrcode() == MISSING)) {
        // At the limit everything kept is dropped at once, and the current row becomes the first
        // of a new set.
        if (kept.size() >= kKeptItems) kept.forget();
        kept.keep(item_key, KeptItem{found, *item});
    }
    return found;
}

// The scan stops at FILE_KEY_LEN, so a key without a terminator is not overrun. For an all-blank
// key find_last_not_of gives npos, which plus 1 wraps to 0, and the result is an empty string.
std::string key_text(const char *key)
{
    std::string k(key, strnlen(key, FILE_KEY_LEN));
    k.erase(k.find_last_not_of(' ') + 1);
    return k;
}

// The rows dbi_read_rows found, by their keys less trailing blanks.
void note_found_item(void *context, const char *key, const void *record, int length)
{
    auto &found = *static_cast<std::unordered_map<std::string, EcItemExtRec> *>(context);
    EcItemExtRec &row = found[key_text(key)];
    // The row is zeroed before the copy, so a record shorter than the structure leaves zeros in
    // its tail, and a longer one is cut to the structure's size.
    std::memset(&row, 0, sizeof row);
    std::memcpy(&row, record, std::min(sizeof row, (size_t)length));
}

// The stock extension rows of the keys given that are not kept yet, for a
// read of them all at once; the handle to read them through, or -1 when
// there is nothing worth such a read.
int items_not_kept(const char *const *stock_keys, int n, std::vector<const char *> &unknown)
{
    // One key gains nothing from a combined read, so fewer than two, here or after the kept ones
    // are taken out, gives -1.
    if (!in_use() || n < 2) return -1;
    const int handle = slot_handle(EC_STOCK);
    DbiKept<KeptItem> &kept = g_kept_items[0];
    if (handle < 0) return -1;
    // Makes room before the lookups below, since forgetting afterwards would drop rows just
    // counted as kept. With 4000 kept and 200 asked for, 4200 exceeds 4096 and the set is emptied,
    // so all 200 count as unknown.
    if (kept.size() + (size_t)n > kKeptItems) kept.forget();
    // The vector takes the caller's pointers, not copies of the keys, so the key strings must stay
    // in place until the read has been made.
    for (int i = 0; i < n; i++)
        if (!kept.find(handle, stock_keys[i])) unknown.push_back(stock_keys[i]);
    return unknown.size() < 2 ? -1 : handle;
}

}  // namespace

extern "C" {

// Hands the unknown keys to dbi_read_rows_along and keeps no rows itself, unlike
// EcReadStockItemsAhead, which fills g_kept_items before it returns.
void EcSendStockItemsAlong(const char *const *stock_keys, int n)
{
    std::vector<const char *> unknown;
    const int handle = items_not_kept(stock_keys, n, unknown);
    if (handle >= 0) dbi_read_rows_along(handle, unknown.data(), (int)unknown.size());
}

// Reads the rows of many stock items at once and keeps them, so that the read_item_row calls of
// the lines that follow find them without a read each.
void EcReadStockItemsAhead(const char *const *stock_keys, int n)
{
    std::vector<const char *> unknown;
    const int handle = items_not_kept(stock_keys, n, unknown);
    if (handle < 0) return;
    DbiKept<KeptItem> &kept = g_kept_items[0];
    std::unordered_map<std::string, EcItemExtRec> found;
    // When the combined read fails nothing is kept, not even as missing, and each item is later
    // read singly by read_item_row.
    if (dbi_read_rows(handle, unknown.data(), (int)unknown.size(), note_found_item, &found) < 0) return;
    for (const char *key : unknown) {
        const auto row = found.find(key_text(key));
        // A key that did not come back is kept as missing, which spares a later read that would
        // find nothing. Both sides go through key_text, so padding differences do not matter.
        kept.keep(key, row == found.end() ? KeptItem{false, {}} : KeptItem{true, row->second});
    }
}

int EcKindTable(int kind)
{
    const KindDef *def = kind_def(kind);
    return def ? def->table : -1;
}

int EcKindRowLength(int kind)
{
    const KindDef *def = kind_def(kind);
    return def ? def->length : 0;
}

/* ---- run-wide switch and settings ---- */

int IsEcTradeInUse(void)
{
    // The first call loads the settings and decides the answer for the run. Later calls return it
    // without file access until EcTradeResetRun.
    if (g_asked != -1) return g_in_use;
    int handle = FileHandle(TABLE_SYSDIR, kEcSlot);
    EcLoadSettings(handle);
    g_in_use = 0;
    // The tests stop at the first module that qualifies, so the tables of the modules after it are
    // not opened here.
    if (module_with_table(handle, "SL_INSTAL", 29) || module_with_table(handle, "ST_INSTAL", 30) ||
        module_with_table(handle, "PL_INSTAL", 31))
        g_in_use = -1;
    g_asked = 0;
    return g_in_use;
}

void EcLoadSettings(int sysdir_handle)
{
    // Cleared first, so a key that cannot be read leaves its field empty instead of holding a
    // value from an earlier load.
    std::memset(&g_settings, 0, sizeof g_settings);
    struct {
        const char *key;
        char *field;
        int size;
    } const keys[] = {
        {"STFILESDD", g_settings.st_dir, EC_DIR_SIZE},   {"POFILESDD", g_settings.po_dir, EC_DIR_SIZE},
        {"OPFILESDD", g_settings.op_dir, EC_DIR_SIZE},   {"SLFILESDD", g_settings.sl_dir, EC_DIR_SIZE},
        {"PLFILESDD", g_settings.pl_dir, EC_DIR_SIZE},   {"NONECSTATE", g_settings.non_ec_state, EC_STATE_SIZE},
        {"ECSTATE", g_settings.our_state, EC_STATE_SIZE}, {"ISFILESDD", g_settings.is_dir, EC_DIR_SIZE},
    };
    for (const auto &k : keys) {
        char value[32];
        if (read_syskey(sysdir_handle, k.key, value, sizeof value)) copy(k.field, k.size, value);
    }
}

const EcSettings *EcGetSettings(void)
{
    return &g_settings;
}

const char *EcOurState(void)
{
    // Static because its address is returned. Each call refreshes it from g_settings, so a caller
    // that needs the value beyond the next call should copy it.
    static char state[EC_STATE_SIZE];
    copy(state, sizeof state, g_settings.our_state);
    return state;
}

const char *EcNonEcState(void)
{
    static char state[EC_STATE_SIZE];
    copy(state, sizeof state, g_settings.non_ec_state);
    return state;
}

int IsStEcWeight(void)
{
    return IsSysKeyYes("STECWEIGHT", "00");
}

int EcWeightDecimals(void)
{
    return GetSysKeyInt("STECKGDEC", "00");
}

int EcUnitsDecimals(void)
{
    return GetSysKeyInt("STECSUDEC", "00");
}

void EcUnitFormats(int *weight_decimals, int *units_decimals, int *line_weight,
                   char *weight_picture, char *units_picture)
{
    *weight_decimals = EcWeightDecimals();
    *units_decimals = EcUnitsDecimals();
    *line_weight = IsStEcWeight();
    // The remainder keeps the picture to one decimal digit: 3 decimals give "N13.3", five
    // characters and a terminator in the 8 bytes the caller must provide.
    if (weight_picture) std::snprintf(weight_picture, 8, "N13.%1d", *weight_decimals % 10);
    if (units_picture) std::snprintf(units_picture, 8, "N13.%1d", *units_decimals % 10);
}

/* ---- EC extension rows ---- */

int EcReadPartyExt(const char *account, EcPartyExtRec *buffer, int other_company, const char *company)
{
    // When EC trade is not in use the buffer is left as it was. It is cleared only when a read was
    // tried and found no row, so a 0 answer alone does not mean the buffer is empty.
    if (!in_use()) return 0;
    if (!other_company) return read_or_clear(slot_handle(EC_CUSTOMER), account, buffer, sizeof *buffer);
    // The supplier's row in the given company, on a slot of its own.
    // Only the handle that open gave: asking the slot afresh would quietly
    // open this company's table when the other company's failed.
    const int table = kind_def(EC_SUPPLIER)->table;
    // Slot 3 keeps the other company's table apart from this company's in kEcSlot. If the open
    // fails, the -1 passed below makes read_or_clear zero the buffer and answer 0. The slot is
    // closed either way.
    const int h = FileOpenCompany(company, table, 3, 0);
    const int found = read_or_clear(*Geterrcode() >= 0 ? h : -1, account, buffer, sizeof *buffer);
    FileClose(table, 3);
    return found;
}

int EcReadItemExt(const char *key, EcItemExtRec *buffer, char *weight, char *units, int kind)
{
    if (!in_use()) return 0;
    // Any kind other than the two service kinds is read as stock, so callers may pass a looser
    // value for stock items.
    if (kind != EC_OP_SERVICE && kind != EC_PO_SERVICE) kind = EC_STOCK;
    const int handle = slot_handle(kind);
    // Without a buffer this is a plain existence test, and the weight and units texts are left
    // untouched.
    if (!buffer) return read_key(handle, key, nullptr, 0, 0) ? -1 : 0;
    if (read_or_clear(handle, key, buffer, sizeof *buffer)) {
        format_amount(weight, "%-.*f", EcWeightDecimals(), buffer->ec_weight);
        format_amount(units, "%-.*f", EcUnitsDecimals(), buffer->ec_sup_unit_scalor);
        return -1;
    }
    if (weight) weight[0] = '\0';
    if (units) units[0] = '\0';
    return 0;
}

int EcWriteItemExt(const EcItemExtRec *row, int kind, char mode)
{
    if (!in_use()) return 0;
    if (kind != EC_OP_SERVICE && kind != EC_PO_SERVICE) kind = EC_STOCK;
    const int handle = slot_handle(kind);
    // Mode 'R' changes a row that must already exist and answers 0 when it does not. The read asks
    // for the lock and positions on the row that ARewrite replaces. Any other mode inserts.
    if (mode == 'R') {
        EcItemExtRec stored;
        if (!read_key(handle, row->item_key, &stored, sizeof stored, 1)) return 0;
        ARewrite(handle, row, sizeof *row, 1);
    } else {
        AWrite(handle, row, sizeof *row, 0);
    }
    return status_answer();
}

int EcReadWarehouseExt(const char *warehouse, EcWarehouseExtRec *buffer)
{
    if (!in_use()) return 0;
    return read_or_clear(slot_handle(EC_WAREHOUSE), warehouse, buffer, sizeof *buffer);
}

int EcReadHeadExt(const char *key, EcHeadExtRec *buffer, int kind, int handle, int handle_given)
{
    if (!in_use()) return 0;
    if (kind != EC_OP_HEADER) kind = EC_SL_INV_HEADER;
    // handle_given decides which handle is used, not the handle's value, so a caller that passes
    // -1 with the flag set gets "not found" and not the slot's own table.
    return read_or_clear(handle_given ? handle : slot_handle(kind), key, buffer, sizeof *buffer);
}

int EcWriteHeadExt(const EcHeadExtRec *row, char mode, int kind, int handle, int handle_given)
{
    // A row with a blank key is refused before any file call, so it can be neither written nor
    // audited.
    if (!in_use() || blank(row->doc_key)) return 0;
    if (kind != EC_OP_HEADER) kind = EC_SL_INV_HEADER;
    const int h = handle_given ? handle : slot_handle(kind);
    // Only order headers go to the audit trail. Invoice headers take the same path without the
    // audit calls.
    const bool audited = kind == EC_OP_HEADER;
    if (mode == 'W') {
        AWrite(h, row, sizeof *row, 0);
        if (audited && *Geterrcode() >= 0) tax_up::OpAuditCreate(kAuditMark, row);
        return status_answer();
    }
    // Outside mode 'W' the stored row is read first. It serves as the audit's before image and
    // decides whether there is anything to rewrite.
    EcHeadExtRec stored;
    const bool found = read_or_clear(h, row->doc_key, &stored, sizeof stored) != 0;
    // The audit call may change the error code, so the read's status is saved and put back.
    // Otherwise status_answer() at the end could report on the audit in place of the file. The
    // same is done after the rewrite.
    const int status = *Geterrcode();
    if (audited) tax_up::OpAuditAmend(0, kAuditMark, &stored);
    Seterrcode(status);
    if (found) {
        ARewrite(h, row, sizeof *row, 1);
        if (audited) {
            const int rewritten = *Geterrcode();
            // The second amend call carries the new row as the after image. It must follow the one
            // with the stored row, and it is made only when a row was there to rewrite.
            tax_up::OpAuditAmend(0, kAuditMark, row);
            Seterrcode(rewritten);
        }
    }
    return status_answer();
}

void EcLineExtHandle(int *handle, int kind)
{
    // For any other kind *handle is left alone, so the caller should set it beforehand.
    if (kind == EC_OP_LINE || kind == EC_SL_INV_LINE || kind == EC_PO_INV_LINE) *handle = slot_handle(kind);
}

int EcReadLineExt(const char *key, EcLineExtRec *buffer, int kind, int handle, int handle_given)
{
    if (!in_use()) return 0;
    if (kind != EC_OP_LINE && kind != EC_SL_INV_LINE) kind = EC_PO_INV_LINE;
    return read_or_clear(handle_given ? handle : slot_handle(kind), key, buffer, sizeof *buffer);
}

int EcWriteLineExt(const EcLineExtRec *row, char mode, int kind, int handle, int handle_given)
{
    if (!in_use() || blank(row->line_key)) return 0;
    if (kind != EC_OP_LINE && kind != EC_SL_INV_LINE) kind = EC_PO_INV_LINE;
    const int h = handle_given ? handle : slot_handle(kind);
    if (mode == 'W') {
        AWrite(h, row, sizeof *row, 0);
        return status_answer();
    }
    EcLineExtRec stored;
    // A row that is not there is not inserted: the answer is 0 and nothing is written. The read
    // also positions on the row that ARewrite replaces.
    if (!read_key(h, row->line_key, &stored, sizeof stored, 0)) return 0;
    ARewrite(h, row, sizeof *row, 1);
    return status_answer();
}

int EcReadPoHeaderExt(const char *order_no, PoheadeRec *buffer)
{
    if (!in_use()) return 0;
    return read_or_clear(slot_handle(EC_PO_HEADER), order_no, buffer, sizeof *buffer);
}

int EcReadTransferLineExt(const char *key, EcLineExtRec *buffer, int handle, int handle_given)
{
    if (!in_use()) return 0;
    return read_or_clear(handle_given ? handle : slot_handle(EC_STOCK_TRANSFER), key, buffer, sizeof *buffer);
}

int EcReadPoLineExt(const char *line_key, char *weight, char *units, PodeteRec *buffer)
{
    if (!in_use()) return 0;
    // Read into a local row so that the weight and units texts can be made even when the caller
    // passes no buffer.
    PodeteRec row;
    if (read_or_clear(slot_handle(EC_PO_LINE), line_key, &row, sizeof row)) {
        // The width of 13 pads on the right, unlike EcReadItemExt: 2.5 with 3 decimals gives
        // "2.500" followed by eight blanks.
        format_amount(weight, "%-13.*f", EcWeightDecimals(), row.weight);
        format_amount(units, "%-13.*f", EcUnitsDecimals(), row.sup_units);
        if (buffer) *buffer = row;
        return -1;
    }
    if (weight) weight[0] = '\0';
    if (units) units[0] = '\0';
    if (buffer) std::memset(buffer, 0, sizeof *buffer);
    return 0;
}

void EcDeleteExtRecord(const char *key, int kind, int handle, int handle_given, const char *company)
{
    // Nothing is deleted when EC trade is not in use or the kind has no table. No status is
    // returned, so callers that care look at Geterrcode().
    const KindDef *def = in_use() ? kind_def(kind) : nullptr;
    if (!def) return;
    const int table = def->table;
    if (kind == EC_SUPPLIER && !handle_given) {
        // An update slot: an enquiry open cannot erase. As in EcReadPartyExt,
        // never fall back to this company's table.
        const int h = FileOpenCompany(company, table, kUpdateSlot, 0);
        // The key read positions on the row that AErase then removes, so the erase runs only after
        // a successful open and a successful read.
        if (*Geterrcode() >= 0 && read_key(h, key, nullptr, 0, 0)) AErase(h);
        // Closing the table may set its own error code. The status of the read or erase is saved
        // and restored so that the caller sees that one.
        const int status = *Geterrcode();
        FileClose(table, kUpdateSlot);
        Seterrcode(status);
        return;
    }
    const int h = handle_given ? handle : slot_handle(kind);
    char work[kWorkRow];
    std::memset(work, 0, sizeof work);
    // The read is limited to the work area, so a row length above kWorkRow cannot overrun it.
    const bool found = read_key(h, key, work, def->length < kWorkRow ? def->length : kWorkRow, 0);
    // The image for the audit is taken before the erase, and the deletion itself is recorded below
    // only when a row was found.
    if (kind == EC_OP_HEADER) tax_up::OpAuditSaveImage(0, kAuditMark, work);
    if (found) {
        AErase(h);
        if (kind == EC_OP_HEADER) tax_up::OpAuditDelete(0, kAuditMark);
    }
    // A table reached through the slot is closed again, with the status kept across the close. A
    // handle the caller passed in stays open and remains the caller's to close.
    if (!handle_given) {
        const int status = *Geterrcode();
        FileClose(table, kEcSlot);
        Seterrcode(status);
    }
}

// Works out the EC row for a purchase-order line without writing it. The answer tells
// EcWritePreparedPoLineExt what to do: 1 write this row, 0 leave things as they are, -1 remove any
// row the line has. The line key is filled in only when writing.
int EcPreparePoLineExt(const char *warehouse, const char *code, const char *line_type, double weight,
                       PodeteRec *row)
{
    std::memset(row, 0, sizeof *row);
    if (!in_use()) return 0;
    // Lower case is accepted. A null type becomes a blank, which matches none of the types below
    // and so gives -1.
    const char type = (char)std::toupper((unsigned char)(line_type ? line_type[0] : ' '));
    // 'B' lines never carry EC statistics and keep whatever row they have.
    if (type == 'B') return 0;
    char item_key[FILE_KEY_LEN + 1];
    int item_kind;
    // Stock rows are keyed by warehouse and code together, service rows by the code alone, so the
    // warehouse plays no part for 'S' lines.
    if (type == 'P') {
        StockRecKey1(item_key, warehouse, code);
        item_kind = EC_STOCK;
    } else if (type == 'S') {
        copy(item_key, sizeof item_key, code);
        item_kind = EC_PO_SERVICE;
    } else {
        return -1;
    }
    EcItemExtRec item;
    // Without an extension row the line's own weight is used and the supplementary units stay at
    // zero from the memset above.
    if (!read_item_row(item_kind, item_key, &item)) {
        row->weight = weight;
    } else if (type == 'P' && IsStEcWeight()) {
        row->weight = weight;
        row->sup_units = item.ec_sup_unit_scalor;
    } else {
        // The item's weight replaces the line's here. With a line weight of 12.5 and an item
        // weight of 10, a 'P' line gets 12.5 when IsStEcWeight() is set and 10 when it is not. An
        // 'S' line gets 10 in both cases.
        row->weight = item.ec_weight;
        row->sup_units = item.ec_sup_unit_scalor;
    }
    return 1;
}

void EcWritePreparedPoLineExt(const char *line_key, int prepared, PodeteRec *row)
{
    // A negative answer means a line that should carry no EC row, so one left from an earlier
    // version of the line is removed. The test after it then ends both this case and the zero
    // case.
    if (prepared < 0) EcDeleteExtRecord(line_key, EC_PO_LINE, -1, 0, "");
    if (prepared <= 0) return;
    // The precision takes at most 20 characters of the key, and a null key becomes an empty one.
    std::snprintf(row->line_key, sizeof row->line_key, "%.20s", line_key ? line_key : "");
    // A new line is the usual case: insert first and position on the old row
    // only when one is already there.
    const int handle = slot_handle(EC_PO_LINE);
    if (AWrite(handle, row, sizeof *row, 1) == DUPLICATE && read_key(handle, row->line_key, nullptr, 0, 0))
        ARewrite(handle, row, sizeof *row, 1);
}

void EcWritePoLineExt(const char *line_key, const char *warehouse, const char *code,
                      const char *line_type, double weight)
{
    PodeteRec row;
    // The prepare call is an argument, so it has filled the row before the write function starts
    // to use it.
    EcWritePreparedPoLineExt(line_key, EcPreparePoLineExt(warehouse, code, line_type, weight, &row), &row);
}

// Mode 1 stores a default row without showing a form, mode 2 shows the state and waits for a key,
// and any other mode lets the user edit it. The answer is 0 when EC trade is not in use or the
// edit is left without key 9, otherwise -1.
int EcPoHeaderScreen(const char *order_no, int mode)
{
    if (!in_use()) return 0;
    const bool state_file = IsDa0370Installed() != 0;
    static const char kForm[] = "ec_po_order_header";
    char context[APPCTX_SIZE];
    // The context is saved and the form opened only for the modes that show it. Mode 1 returns
    // before the closing calls, so each openform still has its closform and each saveapp its
    // restapp.
    if (mode != 1) {
        saveapp(context);
        setapp("sy", "ec_trade", 2);
        openform(kForm);
        useform(kForm);
    }
    PoheadeRec row;
    if (mode == 1) {
        // A new order is the usual case: insert first; an order that has
        // its row already keeps it as it is.
        std::memset(&row, 0, sizeof row);
        std::snprintf(row.order_no, sizeof row.order_no, "%s", order_no ? order_no : "");
        copy(row.ec_our_state, sizeof row.ec_our_state, g_settings.our_state);
        if (blank(row.ec_our_state)) copy(row.ec_our_state, sizeof row.ec_our_state, EcOurState());
        // A duplicate is the expected result for an order that already has its row, so its error
        // code is cleared and the caller does not take it for a failure.
        if (AWrite(slot_handle(EC_PO_HEADER), &row, sizeof row, 1) == DUPLICATE) Seterrcode(NOERROR);
        return -1;
    }
    // The result is kept until the end, where store_po_header uses it to choose between rewriting
    // and inserting.
    const bool exists = read_key(slot_handle(EC_PO_HEADER), order_no, &row, sizeof row, 0);
    if (!exists) {
        std::memset(&row, 0, sizeof row);
        std::snprintf(row.order_no, sizeof row.order_no, "%s", order_no ? order_no : "");
        copy(row.ec_our_state, sizeof row.ec_our_state, g_settings.our_state);
    }
    int last_key = 0;
    if (mode == 2) {
        putfield(kForm, "EC_our_state", row.ec_our_state);
        putfield(kForm, "EC_vat_regno", EcVatRegNumber(row.ec_our_state));
        fkeys(FnKeyLegend("1", (const char *)nullptr), "");
        WRecordSourceLocation("GETKEY", __FILE__, __LINE__);
        getkey(0);
        closform(kForm);
        restapp(context);
        return -1;
    }
    // Editing works on a copy, so the row keeps its old state unless key 9 ends the loop with an
    // accepted one.
    char state[EC_STATE_SIZE];
    copy(state, sizeof state, row.ec_our_state);
    AccessScreen(1, "EC_our_state", 0, state, "S3");
    fkeys(FnKeyLegend("1", "2", "9", (const char *)nullptr), "");
    allowkey(1, 2, 9, 0);
    // Key 1 leaves without a check or a write, and key 2 browses the states and asks again. Any
    // other key runs the check, and a refused state goes round again. The VAT number shown is
    // refreshed on each pass, so it follows a state picked in the browse.
    for (;;) {
        putfield(kForm, "EC_vat_regno", EcVatRegNumber(state));
        WRecordSourceLocation("GET", __FILE__, __LINE__);
        *Getfieldnum() = 1;
        last_key = newget();
        if (last_key == 1) break;
        if (last_key == 2) {
            if (state_file) EcBrowseStateFile(state, FileHandle(TABLE_ECVREG, 1));
            else EcBrowseVatStates(state);
            continue;
        }
        int field = 1;
        const int accepted = state_file ? EcCheckOurState(state, &field) : EcCheckVatState(state);
        if (accepted) break;
        *Getfieldnum() = field;
    }
    allowkey(0);
    if (last_key == 9) {
        // A blank state is replaced by our own before the row is stored.
        if (blank(state)) copy(state, sizeof state, EcOurState());
        copy(row.ec_our_state, sizeof row.ec_our_state, state);
        store_po_header(&row, exists);
    }
    closform(kForm);
    restapp(context);
    return last_key == 9 ? -1 : 0;
}

}

/* ---- code lists and member states ---- */

namespace {

// One code list with what is needed to create it: the narrative type, the picture its codes are
// entered with, and the default codes. code_width should match the picture, as browse_list cuts a
// chosen code to that many characters.
struct CodeList {
    const char *type;
    const char *code_picture;
    int code_width;
    const char *message;          // description message, %s = the code
    const char *const *codes;     // defaults, in order; null-terminated
};

const char *const kTransportModes[] = {"1", "2", "3", "4", "5", "7", "8", "9", nullptr};
const char *const kTransactionNatures[] = {"10", "16", "20", "30", "40", "50", "70", "80", "90", nullptr};
const char *const kStates[] = {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES", "FI",
                               "FR", "GB", "GR", "HU", "IE", "IT", "LT", "LU", "LV", "MT",
                               "NL", "PL", "PT", "RO", "SK", "SI", "SE", "XX", nullptr};
const char *const kDeliveryTerms[] = {"CFR", "CIF", "CIP", "CPT", "DAF", "DDP", "DDU",
                                      "DEQ", "DES", "EXW", "FAS", "FCA", "FOB", "XXX", nullptr};
// Greece is "EL" for VAT and "GR" for despatch and arrival.
const char *const kVatStates[] = {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "EL", "ES",
                                  "FI", "FR", "GB", "HU", "IE", "IT", "LT", "LU", "LV", "MT",
                                  "NL", "PL", "PT", "RO", "SK", "SI", "SE", "XX", nullptr};

// These values index both kLists and g_list_created, so a new list needs its entry at the same
// position in kLists.
enum { kListTransport, kListNature, kListStates, kListTerms, kListVatStates, kListCount };

const CodeList kLists[kListCount] = {
    {"091", "U1", 1, "ec_tran_mode_%s", kTransportModes},
    {"092", "U2", 2, "ec_tran_nature_%s", kTransactionNatures},
    {"093", "U2", 2, "iso_3166_1_%s", kStates},
    {"094", "U3", 3, "ec_delterm_%s", kDeliveryTerms},
    {"095", "U2", 2, "iso_3166_1_%s", kVatStates},
};

int g_list_created[kListCount];
// The last state looked up and its number, a memory of one entry. The two change together in
// EcVatRegNumber and are emptied together by EcTradeResetRun.
char g_regno_state[EC_STATE_SIZE];
char g_regno[EC_REGNO_SIZE];

void describe(char *out, const CodeList &list, const char *code)
{
    char id[64];
    // The code completes the message name: "DE" in list 093 gives "iso_3166_1_DE".
    std::snprintf(id, sizeof id, list.message, code);
    const char *text = fmsg(id, (const char *)nullptr);
    // A text that starts with two percent signs is treated as no message, and the description
    // becomes 60 blanks. Either way out needs 61 bytes.
    if (std::strncmp(text, "%%", 2) == 0) std::snprintf(out, 61, "%60s", "");
    else std::snprintf(out, 61, "%.60s", text);
}

void seed_list(int which)
{
    const CodeList &list = kLists[which];
    if (g_list_created[which]) return;
    // The type and its codes are tested separately, so a type that exists without codes still gets
    // the defaults, while a list that already has codes is left as it stands.
    if (!IsNarrativeType(list.type, 0)) {
        NarrativeTypeRec type;
        std::memset(&type, 0, sizeof type);
        copy(type.type, sizeof type.type, list.type);
        type.validate[0] = 'y';
        copy(type.code_format, sizeof type.code_format, list.code_picture);
        copy(type.desc_format, sizeof type.desc_format, "S60");
        AWrite(FileHandle(TABLE_CENATYPE, kEcSlot), &type, sizeof type, 0);
    }
    if (!HasNarrativeCodes(list.type)) {
        const int handle = FileHandle(TABLE_CENACODE, kEcSlot);
        for (const char *const *code = list.codes; *code; ++code) {
            NarrativeCodeRec row;
            std::memset(&row, 0, sizeof row);
            CenacodeRecKey1(row.key, list.type, *code);
            describe(row.description, list, *code);
            AWrite(handle, &row, sizeof row, 0);
        }
    }
    // From here on the list is skipped until EcTradeResetRun, which saves both tests on later
    // browses and checks.
    g_list_created[which] = 1;
}

int browse_list(int which, char *code)
{
    seed_list(which);
    const CodeList &list = kLists[which];
    char chosen[NARRATIVE_CODE_LEN + 1];
    // The lookup works on a copy, so the caller's code changes only when a row was chosen and key
    // 9 pressed.
    std::snprintf(chosen, sizeof chosen, "%.10s", code);
    if (!NarrativeCodeLookup(list.type, chosen, nullptr) || *Getfnkey() != 9) return 0;
    int end = (int)std::strlen(chosen);
    while (end > 0 && chosen[end - 1] == ' ') chosen[--end] = '\0';
    // Writes up to code_width characters and a terminator, so the caller's buffer must hold one
    // byte more than the width: 4 for the delivery terms, 2 for the transport modes.
    std::snprintf(code, (size_t)list.code_width + 1, "%s", chosen);
    return -1;
}

int check_list(int which, const char *code)
{
    // The defaults must be in place before the check, or a valid code would be refused on a list
    // not yet created.
    seed_list(which);
    return CheckNarrativeCode(kLists[which].type, code, 1, 1);
}

bool same_state(const char *a, const char *b)
{
    return std::strncmp(a, b, 3) == 0;
}

// Checks a state-file row by key 1 (state) or 2 (country).
int check_state_file(const char *code, int index, int messages, int require_ec, const char *missing_id)
{
    char key[FILE_KEY_LEN + 1];
    if (index == 2) EcStateFileRecKey2(key, code);
    else EcStateFileRecKey1(key, code);
    EcStateFileRec row;
    const int handle = FileHandle(TABLE_ECVREG, 1);
    if (handle >= 0) AReadRow(handle, 1, key, index, 0, row);
    // An unopened table and a missing row give the same answer, with the caller's message id when
    // messages are wanted.
    if (handle < 0 || *Geterrcode() < 0) {
        if (messages) fpopmsg(missing_id, code ? code : "");
        return 0;
    }
    // Only an explicit 'N' or 'n' refuses the row; a blank flag passes. EcVatRegNumber is stricter
    // and wants 'Y' or 'y'.
    if (require_ec && (row.ec_country[0] == 'N' || row.ec_country[0] == 'n')) {
        if (messages) fpopmsg("not_ecstate", code ? code : "");
        return 0;
    }
    return -1;
}

// The browse columns point at this row's fields and browse() is given it as the record buffer, so
// the chosen row is read from here afterwards.
EcStateFileRec g_browse_row;

int browse_state_file(char *out, int handle, int index, bool by_country)
{
    EcStateFileRec &r = g_browse_row;
    std::memset(&r, 0, sizeof r);
    // The first column is the field the browse is keyed on and also the value handed back: the
    // state for index 1, the country for index 2.
    char *first = by_country ? r.intra_country : r.state;
    char *second = by_country ? r.state : r.intra_country;
    BrFormat(1, fmsg(by_country ? "c_intra_country" : "c_state", (const char *)nullptr), 'S', 2, 0, first, 0);
    if (!by_country) {
        BrFormat(2, fmsg("c_ec_country", (const char *)nullptr), 'S', 1, 0, r.ec_country, 0);
        BrFormat(3, fmsg("c_intra_country", (const char *)nullptr), 'S', 2, 0, second, 0);
    } else {
        BrFormat(2, fmsg("c_state", (const char *)nullptr), 'S', 2, 0, second, 0);
        BrFormat(3, fmsg("c_ec_country", (const char *)nullptr), 'S', 1, 0, r.ec_country, 0);
    }
    BrFormat(4, fmsg("c_description", (const char *)nullptr), 'S', 30, 0, r.description, 0);
    BrFormat(5, fmsg("c_vat_reg_no", (const char *)nullptr), 'S', 30, 0, r.vat_reg_no, 0);
    BrTitle(fmsg("state_file", (const char *)nullptr));
    char start[3];
    std::snprintf(start, sizeof start, "%s", out);
    const int key = browse(5, handle, start, 2, index, reinterpret_cast<char *>(&r), sizeof r);
    if (key != 9) return 0;
    // Two characters and a terminator are written, so out needs at least 3 bytes. On any key but 9
    // it is left unchanged.
    std::memcpy(out, first, 2);
    out[2] = '\0';
    return -1;
}

} // namespace

extern "C" {

// Makes a seed, a browse and a check function for each entry of EC_CODE_LIST_FUNCTIONS, all
// passing their list number to the shared routines above.
#define EC_DEFINE_LIST(plural, single, which) \
    void EcSeed##plural(void) { seed_list(which); } \
    int EcBrowse##plural(char *code) { return browse_list(which, code); } \
    int EcCheck##single(const char *code) { return check_list(which, code); }
EC_CODE_LIST_FUNCTIONS(EC_DEFINE_LIST)
#undef EC_DEFINE_LIST

int EcBrowseStateFile(char *state, int handle)
{
    return browse_state_file(state, handle, 1, false);
}

int EcBrowseCountryFile(char *country, int handle)
{
    return browse_state_file(country, handle, 2, true);
}

int EcCheckStateFileState(const char *state, int messages, int require_ec)
{
    return check_state_file(state, 1, messages, require_ec, "invalid_state");
}

int EcCheckStateFileCountry(const char *country, int messages, int require_ec)
{
    return check_state_file(country, 2, messages, require_ec, "invalid_country");
}

int IsEcState(char *state)
{
    if (!state) return 0;
    // A blank state is replaced by our own in the caller's buffer, which must therefore hold
    // EC_STATE_SIZE bytes.
    if (blank(state)) std::snprintf(state, EC_STATE_SIZE, "%s", EcOurState());
    if (IsDa0370Installed())
        return blank(state) || EcCheckStateFileCountry(state, 0, 0) ? 1 : 0;
    return same_state(state, EcNonEcState()) ? 0 : 1;
}

const char *EcVatRegNumber(const char *state)
{
    char wanted[EC_STATE_SIZE];
    std::snprintf(wanted, sizeof wanted, "%.3s", state ? state : "");
    // A repeated state is answered from memory. After a reset the remembered state is empty, so a
    // first call with an empty state returns the empty number without a read.
    if (same_state(wanted, g_regno_state)) return g_regno;
    g_regno[0] = '\0';
    if (IsDa0370Installed()) {
        EcStateFileRec row;
        char key[FILE_KEY_LEN + 1];
        EcStateFileRecKey1(key, wanted);
        const int handle = FileHandle(TABLE_ECVREG, 1);
        // The number is taken only from a row that was read and is marked as an EC country. In the
        // other cases g_regno stays empty, which callers read as "no number".
        if (handle >= 0 && AReadRow(handle, 1, key, 1, 0, row) >= 0 && *Geterrcode() >= 0 &&
            (row.ec_country[0] == 'Y' || row.ec_country[0] == 'y'))
            copy(g_regno, sizeof g_regno, row.vat_reg_no);
    } else {
        char name[16];
        // The state is padded to three characters because the key is read by its exact name: "DE"
        // gives "VATREGDE" with one blank after it.
        std::snprintf(name, sizeof name, "VATREG%-*.*s", 3, 3, wanted);
        if (read_key(FileHandle(TABLE_SYSDIR, kEcSlot), name, Getsyrec(), SYSREC_SIZE, 0))
            std::snprintf(g_regno, sizeof g_regno, "%.30s", reinterpret_cast<const SysdirRec *>(Getsyrec())->key_value);
    }
    // Remembered even when no number was found, so the lookup is not repeated. The returned
    // pointer is to shared storage and changes with the next call for another state.
    copy(g_regno_state, sizeof g_regno_state, wanted);
    return g_regno;
}

int EcCheckOurState(char *state, int *field)
{
    if (!state) return 0;
    // With the state file, a state that is filled in must be there and not be marked as outside
    // the EC; the check shows its own message. *field is set only on this refusal, so the caller
    // gives it a value beforehand.
    if (IsDa0370Installed()) {
        if (!blank(state) && !EcCheckStateFileState(state, 1, 1)) {
            *field = 1;
            return 0;
        }
    } else if (!blank(EcNonEcState()) && same_state(state, EcNonEcState())) {
        // An unset NONECSTATE must not let a blank state (our own) pass
        // without our VAT number there.
        return -1;   // outside the EC no VAT number is needed
    }
    // From here a blank state stands for our own and is written back to the caller. It is accepted
    // only if a VAT registration number is on file for it.
    if (blank(state)) std::snprintf(state, EC_STATE_SIZE, "%s", EcOurState());
    if (blank(EcVatRegNumber(state))) {
        fpopmsg("no_reg_no", state);
        return 0;
    }
    return -1;
}

// Must run before the list is passed to EcWarehouseState. The key is the first two bytes of the
// row, where EcWarehouseState puts the warehouse code.
void EcWarehouseStateCacheCreate(LinkedList *list)
{
    std::memset(list, 0, sizeof *list);
    list->datasize = sizeof(EcWarehouseExtRec);
    list->kind = 'U';
    list->keycount = 1;
    list->keyoffset[0] = 0;
    list->keylength[0] = 2;
    ListCreate(list);
}

void EcWarehouseState(char *state, const char *warehouse, int handle, LinkedList *list)
{
    state[0] = '\0';
    EcWarehouseExtRec row;
    std::memset(&row, 0, sizeof row);
    char key[STKWHE_M_KEY1_LEN + 1];
    EcWarehouseExtRecKey1(key, warehouse);
    // An answer of -1 means the warehouse is already in the list. Otherwise its row is read from
    // the table and added.
    if (ListRead(list, 'D', 0, key, &row) != -1) {
        std::memset(&row, 0, sizeof row);
        std::memcpy(row.warehouse, key, 2);
        // A warehouse without a row is added too, with only its code filled in, so the next lookup
        // does not go to the table again. Its state comes out empty.
        if (!read_key(handle, key, &row, sizeof row, 0)) {
            std::memset(&row, 0, sizeof row);
            std::memcpy(row.warehouse, key, 2);
        }
        ListWrite(list, &row);
    }
    // The saved flag chooses between the row's two states: '1' takes the VAT state, anything else
    // the SSD state.
    copy(state, EC_STATE_SIZE, row.saved[0] == '1' ? row.ec_our_vat_state : row.ec_our_ssd_state);
}

// ---- VAT registration numbers ----

// Two parallel tables: a validator's name and the validator; the names end
// with an empty one.
static const char kVatValidatorNames[][21] = {"VALIDVATIT", "VALIDVATFR", ""};
static int (*const kVatValidators[])(const char *) = {ValidateVatIT, ValidateVatFR, nullptr};

// The index returned is good for both tables, which is why their rows must stay in the same order.
// An unknown name gives -1, and a null name is looked up as an empty one.
int FindVatValidator(const char *name)
{
    const std::string wanted = fieldtext::trimmed(name ? name : "");
    for (int row = 0; kVatValidatorNames[row][0]; ++row)
        if (wanted == kVatValidatorNames[row]) return row;
    return -1;
}

int ValidateVatNumber(const char *state, const char *number)
{
    char name[32];
    // State "IT" gives "VALIDVATIT". A shorter state is padded with blanks, which FindVatValidator
    // trims off again before comparing.
    std::snprintf(name, sizeof name, "VALIDVAT%-2s", state ? state : "");
    const int row = FindVatValidator(name);
    if (row < 0) {
        fpopmsg("no_function", state ? state : "");
        return 0;
    }
    // Any non-zero answer counts as valid, since the validators do not all use the same value:
    // ValidateVatIT answers 1 where other functions here answer -1.
    if (kVatValidators[row](number ? number : "") != 0) return -1;
    char failure[48];
    std::snprintf(failure, sizeof failure, "%s_failed", kVatValidatorNames[row]);
    // The message is named after the validator, such as "VALIDVATIT_failed", and is shown only if
    // it exists and has text. The answer is 0 even when nothing is shown.
    if (rt_has_message(failure) && !blank(fmsg(failure, number ? number : "", 0)))
        fpopmsg(failure, number ? number : "");
    return 0;
}

// Takes digits already doubled and adds up their digit sums: a value above 9 less 9 is the sum of
// its two digits, so 14 counts as 5. count must equal the number of int arguments that follow, as
// va_arg cannot check it.
int SumLuhnDoubles(int count, ...)
{
    va_list values;
    va_start(values, count);
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        const int value = va_arg(values, int);
        sum += value > 9 ? value - 9 : value;
    }
    va_end(values);
    return sum;
}

int ValidateVatIT(const char *number)
{
    const std::string digits = fieldtext::trimmed(number ? number : "");
    // The length test protects the array of 11 below, and the loop refuses anything that is not a
    // digit.
    if (digits.size() != 11) return 0;
    int d[11];
    for (int i = 0; i < 11; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(digits[static_cast<size_t>(i)]))) return 0;
        d[i] = digits[static_cast<size_t>(i)] - '0';
    }
    // For 12345678903 the digits taken as they are give 1+3+5+7+9 = 25. The others doubled, 4, 8,
    // 12, 16 and 0, count as 4+8+3+7+0 = 22. The total 47 ends in 7, so the check digit must be 3,
    // as it is.
    const int odd = d[0] + d[2] + d[4] + d[6] + d[8];
    const int doubled = SumLuhnDoubles(5, 2 * d[1], 2 * d[3], 2 * d[5], 2 * d[7], 2 * d[9]);
    const int t = (odd + doubled) % 10;
    // A total ending in 0 needs check digit 0; without this case 10 - t would give 10, which no
    // digit can match.
    const int check = t == 0 ? 0 : 10 - t;
    return d[10] == check ? 1 : 0;
}

int ValidateVatFR(const char *)
{
    return -1;
}

// Puts the switch, the settings, the list flags and the remembered VAT number back to their
// starting values, so that the next run asks and loads afresh.
void EcTradeResetRun(void)
{
    g_in_use = 0;
    g_asked = -1;
    std::memset(&g_settings, 0, sizeof g_settings);
    std::memset(g_list_created, 0, sizeof g_list_created);
    g_regno_state[0] = '\0';
    g_regno[0] = '\0';
}

}

namespace {
// The variable exists for its initializer, which registers EcTradeResetRun during static
// initialization. Its value is not read here.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(EcTradeResetRun);
}
