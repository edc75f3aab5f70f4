// Trade statistics rows of order lines and stock transfers, and the summaries
// of an order's EC lines.
//
// Under ISUK2001 every row carries a sequence number of its own. The number is
// drawn, ISSUMMRUN set "NO" and the row written in one transaction: a number
// is used by the row written or by nothing, and the summary run is told of new
// rows only when one exists.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "currency.h"
#include "dbihdr.h"
#include "defs.h"
#include "ecstats.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "predicates.h"
#include "ranges.h"
#include "runstate.h"
#include "scopes.h"
#include "strecs.h"
#include "sysrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"
#include "vatmove.h"
#include "oprecs.h"
#include "porecs.h"

namespace {

using fieldtext::blank;
using fieldtext::copy;

// Reads go through slot 1. Row writes and the SYSDIR handle that holds the counter locks use slot
// 2, so a lookup never goes through the handle that is about to rewrite or write.
constexpr int kReadSlot = 1;
constexpr int kWriteSlot = 2;

// -1 means not yet read from the system keys. EcExtraValueMode uses 0 the same way for
// g_extra_value, because its real answers are 1 and 2.
int g_add_serv = -1;
int g_extra_value = 0;

// Puts both cached answers back to their unread marks, so the next call reads the system keys
// again. A new cached setting in this file has to be reset here too.
void forget_run()
{
    g_add_serv = -1;
    g_extra_value = 0;
}
[[maybe_unused]] const int kRunStateKept = RegisterRunState(forget_run);

std::string key_value(const char *name)
{
    return fieldtext::stripped(GetSysKey(name, "10"));
}

// Compares at most three characters after trimming, so "AA " and "AA" are equal. Two blank states
// are also equal; callers that want blank to mean our own state run our_if_blank first.
bool same_state(const char *a, const char *b)
{
    return fieldtext::trimmed(a, 3) == fieldtext::trimmed(b, 3);
}

// IsEcState on a copy: a blank state stands for our own.
bool ec_state(const char *state)
{
    char s[EC_STATE_SIZE];
    copy(s, state ? state : "");
    return IsEcState(s) != 0;
}

std::string our_if_blank(const char *state)
{
    return blank(state) ? std::string(EcOurState()) : fieldtext::trimmed(state, 3);
}

// Looks at the first two characters only and treats a null type as empty, so any type beginning
// with "PO" counts as purchase and any beginning with "OP" as sales.
bool is_credit_type(const char *type, const char *wanted)
{
    return std::strncmp(type ? type : "", wanted, 2) == 0;
}

// What a line's item says: our state, commodity code and unit figures.
struct ItemFacts {
    std::string state, commodity;
    EcItemExtRec item{};
    bool found = false;
};

// From the line's EC row when it carries the item fields, else from the stock
// item and its warehouse, else from the service of the type's ledger.
ItemFacts item_facts(const EcLineExtRec &row, const char *type, const char *warehouse, const char *product)
{
    ItemFacts f;
    // The row supplies only state and commodity on this path: item stays zeroed and found stays
    // false. Callers must then take weight and units from the EC row, as EcRecordOrderLineStats
    // does.
    if (row.item_filled[0] == '1') {
        f.state = fieldtext::trimmed(row.ec_our_ssd_state);
        f.commodity = fieldtext::trimmed(row.commodity_code);
        return f;
    }
    // For a stocked line the state is that of the warehouse, whatever the item record says; the
    // item contributes commodity and unit figures.
    if (!blank(warehouse)) {
        char key[FILE_KEY_LEN + 1];
        StockRecKey1(key, warehouse, product ? product : "");
        f.found = EcReadItemExt(key, &f.item, nullptr, nullptr, EC_STOCK) == -1;
        EcWarehouseExtRec wh;
        EcReadWarehouseExt(warehouse, &wh);
        f.state = fieldtext::trimmed(wh.ec_our_ssd_state);
    } else {
        // With no warehouse the product alone is the key, and the item's own state is used because
        // there is no warehouse to ask.
        const int kind = is_credit_type(type, "PO") ? EC_PO_SERVICE : EC_OP_SERVICE;
        f.found = EcReadItemExt(product ? product : "", &f.item, nullptr, nullptr, kind) == -1;
        f.state = fieldtext::trimmed(f.item.ec_our_ssd_state);
    }
    f.commodity = fieldtext::trimmed(f.item.ec_commodity);
    return f;
}

bool additional_service(const char *warehouse, const std::string &commodity)
{
    // The in-use test comes first because it requires a non-empty ISADDSERV; without it, a line
    // with no commodity code would match an unset key.
    return IsEcAddServInUse() && blank(warehouse) && commodity == key_value("ISADDSERV");
}

// A value of the document's currency in base currency.
double to_base(double value, const char *currency, double rate, int base_decimals)
{
    // A blank currency means the value is already in base and is returned unrounded. Otherwise the
    // rate is units of currency per unit of base: 120 at a rate of 1.5 gives 80. The shared
    // conversion ignores rate and base_decimals.
    if (blank(currency)) return value;
    if (IsDa0659Installed()) return CurrConvert(value, CurrSharedConversion(), -1);
    return voskround(value / rate, base_decimals);
}

// The purchase-order line's EC weight and units, or the weight given.
void po_line_units(const char *po_line_key, double weight, int wdec, double *unit_weight, double *unit_units)
{
    PodeteRec po;
    if (EcReadPoLineExt(po_line_key, nullptr, nullptr, &po) == -1) {
        *unit_weight = po.weight;
        *unit_units = po.sup_units;
    } else {
        *unit_weight = voskround(weight, wdec);
        *unit_units = 0;
    }
}

// The flow-independent part of a row: movement, terms, states, item.
void fill_common(IsstatRec &r, const std::string &lead, const std::string &commodity, const char *type,
                 const EcLineExtRec &ec, const std::string &partner)
{
    // The field is fixed width: three characters of state, then twelve of commodity, both blank
    // padded. declaration_key and EcUniqueStatNumber find the commodity at offset 3, so the widths
    // must change together.
    std::snprintf(r.state_commodity, sizeof r.state_commodity, "%-3.3s%-12.12s", lead.c_str(), commodity.c_str());
    copy(r.move_type, type);
    copy(r.deliv_terms, ec.ec_delivery_terms);
    copy(r.transport_mode, ec.ec_mode_of_transp);
    copy(r.nature, ec.ec_nat_of_tranac);
    copy(r.partner_state, partner.c_str());
    r.row_mark[0] = '1';
}

// "%-3.3s%-8.8s%-12.12s" of the leading state, a day number and the commodity.
void declaration_key(char *out, const IsstatuRec &r, const char *date)
{
    char day[16];
    std::snprintf(day, sizeof day, "%08d", datchk(date));
    // 3 + 8 + 12 characters and the terminator make exactly 24, which every buffer passed as out
    // must hold. The zero-padded day number keeps keys of one state in date order.
    std::snprintf(out, 24, "%-3.3s%-8.8s%-12.12s", r.state_commodity, day, r.state_commodity + 3);
}

// Writes the row: plain, or numbered under ISUK2001 with its declaration date
// and the stock-movement mark.
int store_row(const IsstatRec &r, const char *decl_date, bool stock_movement)
{
    // Returns -1 for a written row and 0 for a failure, the convention the public writers below
    // follow as well.
    if (!IsUk2001()) return FileWrite(TABLE_ISSTAT, kWriteSlot, &r, 1) == 1 ? -1 : 0;
    IsstatuRec u;
    std::memset(&u, 0, sizeof u);
    // The plain row is laid over the front of the numbered one, so IsstatuRec must begin with the
    // same fields in the same layout as IsstatRec. The sequence number and the derived keys stay
    // zero until EcUniqueStatNumber fills them.
    std::memcpy(&u, &r, sizeof r);
    copy(u.decl_date, decl_date ? decl_date : "");
    copy(u.stock_movement, stock_movement ? "Y" : "N");
    copy(u.flag_n, "N");
    return EcWriteUniqueStat(&u);
}

// The counter key read with its lock; a key held by another process is noted
// for the wait outside the transaction.
bool read_locked_key(int handle, const char *name, SysdirRec &record)
{
    const LockWait wait = {TABLE_SYSDIR, name, LOCK_WAIT_BOUNDED, "system_key_locked", name, nullptr};
    const int status = FileWaitForRow(wait, [&] {
        char key[FILE_KEY_LEN + 1];
        SysdirRecKey1(key, name);
        return AReadRow(handle, DBI_READ_D, key, 1, 1, record);
    });
    if (status >= 0) return true;
    // Only a held lock is noted, and that is what lets EcWriteUniqueStat wait and try again. A
    // missing key is reported to the user instead, since waiting would not bring it into being.
    if (status == LOCKED) VatNoteHeld(TABLE_SYSDIR, name);
    else if (status == MISSING) fpopmsg("system_key_missing", name);
    return false;
}

// A key this transaction holds locked, read again (a rewrite goes to the
// handle's current row) and rewritten with its new value.
bool rewrite_key(int handle, const char *name, const char *value)
{
    SysdirRec record;
    char key[FILE_KEY_LEN + 1];
    SysdirRecKey1(key, name);
    if (AReadRow(handle, DBI_READ_D, key, 1, 1, record) < 0) return false;
    // The whole value is cleared before the copy so that no tail of a longer old value stays in
    // the stored record.
    std::memset(record.key_value, 0, sizeof record.key_value);
    copy(record.key_value, value);
    return ARewriteRow(handle, record, 1) >= 0;
}

// Looks the number up through key 3 of ISSTATU, the sequence number key. EcUniqueStatNumber calls
// it before it rewrites either system key.
bool sequence_on_file(const char *number)
{
    char key[FILE_KEY_LEN + 1];
    IsstatuRecKey3(key, number);
    KeepStatus keep;
    return FileFindKey(TABLE_ISSTATU, kReadSlot, 'D', 3, key) == 1;
}

// Rounds to the quantity decimals of the purchase order line. When the line has no order, is not
// found or leaves the decimals blank, STQTYDEC decides, and if that is blank too, atoi gives 0 and
// the quantity becomes a whole number.
double po_line_quantity(const PoinvdRec &line, double quantity)
{
    char key[FILE_KEY_LEN + 1];
    PodetRecKey1(key, line.order_no, line.order_line);
    PodetRec po;
    std::string decimals;
    KeepStatus keep;
    if (!blank(key) && FileRead(TABLE_PODET, kReadSlot, 'D', 1, key, 0, &po, 0) == 1)
        decimals = fieldtext::stripped(po.qty_decimals);
    if (decimals.empty()) decimals = key_value("STQTYDEC");
    return voskround(quantity, std::atoi(decimals.c_str()));
}

// Every row of a table whose key begins with prefix, in key order.
template <typename Row, typename Visit>
void for_each_row(int table, const char *prefix, Visit &&visit)
{
    // The row's leading bytes are compared with the prefix, so Row must start with its key fields
    // in key order. The walk continues from the position of the table's read slot: visit must not
    // read the same table through that slot. The prefix must not be empty, as an empty one matches
    // every row.
    char key[FILE_KEY_LEN + 1];
    copy(key, prefix);
    const size_t length = std::strlen(prefix);
    Row row;
    auto read = [&](char mode) { return FileRead(table, kReadSlot, mode, 1, key, 0, &row, 0) == 1; };
    bool found = read('D');
    // Only a missing key moves on to the next row; any other failure of the first read ends the
    // walk with nothing visited.
    if (!found && *Geterrcode() == MISSING) found = read('N');   // the prefix is no whole key
    for (; found && std::strncmp(reinterpret_cast<const char *>(&row), prefix, length) == 0; found = read('N'))
        visit(row);
}

// The caller's outputs of an order's EC lines, emptied first.
struct LineSummary {
    double largest = 0, smallest = 0;
    double *positive, *negative;
    char *largest_key, *smallest_key;

    // All four pointers must be valid, since they are written at once. Emptying the keys also
    // matters to EcAccumulateLine, which takes a blank key to mean that no line has been chosen
    // yet.
    LineSummary(double *pos, double *neg, char *large, char *small)
        : positive(pos), negative(neg), largest_key(large), smallest_key(small)
    {
        *positive = *negative = 0;
        largest_key[0] = smallest_key[0] = '\0';
    }
    // The largest and smallest amounts live only as long as this object; the caller gets just the
    // keys of those lines. Kind 0, a line that does not count, is dropped here.
    void add(int kind, const char *key, double value)
    {
        if (kind == 1 || kind == 2)
            EcAccumulateLine(kind, key, value, &largest, &smallest, positive, negative, largest_key, smallest_key);
    }
};

} // namespace

extern "C" {

// Works through the tests that rule a line out, then builds one row and hands it to store_row. A
// result of -1 means a row was written; 0 covers both a line that needs no row and a write that
// failed.
int EcRecordOrderLineStats(const char *type, double quantity, const char *warehouse, const char *product,
                           const char *order_line_key, const char *pinv_line_key, char flow, const char *reference,
                           const char *doc_date, int value_decimals, int base_decimals, double price_or_value,
                           double exchange_rate, const char *currency, const char *reference_2, char marker,
                           double weight, const char *unused, const char *decl_date, double additional_value,
                           const char *value_marker)
{
    const bool purchase = is_credit_type(type, "PO");
    if (!IsEcTradeInUse() || (purchase && marker == 'V')) return 0;
    EcLineExtRec ec;
    const bool ec_found = purchase ? EcReadLineExt(pinv_line_key, &ec, EC_PO_INV_LINE, -1, 0) == -1
                                   : EcReadLineExt(order_line_key, &ec, EC_OP_LINE, -1, 0) == -1;
    const char ind = ec.ec_stat_ind[0];
    if (ind == 'E' || ind == 'N') return 0;
    // A blank indicator alone does not stop an order line, unlike a transfer line: it is dropped
    // only when neither the line nor the system names a state of ours.
    if (blank(ec.ec_stat_ind) && blank(ec.ec_our_ssd_state) && blank(EcOurState())) return 0;

    std::string partner;
    if (purchase) {
        partner = our_if_blank(ec.ec_client_ssd_state);
    } else {
        char order[11];
        // The first ten characters of the order line key are the order number, and the client's
        // state for a sale is held on the order header, not on the line.
        std::snprintf(order, sizeof order, "%.10s", order_line_key ? order_line_key : "");
        EcHeadExtRec head;
        EcReadHeadExt(order, &head, EC_OP_HEADER, -1, 0);
        partner = our_if_blank(head.ec_client_ssd_state);
    }
    if (!ec_state(partner.c_str())) return 0;

    const ItemFacts f = item_facts(ec, type, warehouse, product);
    const int wdec = EcWeightDecimals(), udec = EcUnitsDecimals();
    double unit_weight, unit_units;
    // Both figures are per unit and are multiplied by the quantity below. The line's own EC row
    // wins; after that a sale uses its row or the given weight, and a purchase uses the item when
    // there is no order line, else the purchase order line.
    if (ec.item_filled[0] == '1') {
        unit_weight = ec.weight;
        unit_units = ec.supplementary_units;
    } else if (!purchase) {
        unit_weight = ec_found ? ec.weight : voskround(weight, wdec);
        unit_units = ec.supplementary_units;
    } else if (blank(order_line_key)) {
        unit_weight = f.item.ec_weight;
        unit_units = f.item.ec_sup_unit_scalor;
    } else {
        po_line_units(order_line_key, weight, wdec, &unit_weight, &unit_units);
    }
    // The additional service gets no row of its own. Amounts for it enter a row through
    // additional_value, which is added below only while the service is in use.
    if (additional_service(warehouse, f.commodity)) return 0;
    const std::string ours = our_if_blank(f.state.c_str());
    if (!ec_state(ours.c_str()) || same_state(ours.c_str(), partner.c_str())) return 0;

    // A zero rate is taken as 1, which keeps to_base from dividing by zero.
    const double rate = exchange_rate == 0.0 ? 1.0 : exchange_rate;
    // Sales credits are recognised by an order key beginning with "CN" and turn the value
    // negative: 100 with an additional value of 10 is stored as -110. Purchases keep a sign of 1,
    // as theirs comes from quantity and price.
    const double sign = !purchase && std::strncmp(order_line_key ? order_line_key : "", "CN", 2) == 0 ? -1.0 : 1.0;
    IsstatRec r;
    std::memset(&r, 0, sizeof r);
    fill_common(r, ours, f.commodity, type, ec, partner);
    r.flow[0] = flow;
    copy(r.reference, reference ? reference : "");
    copy(r.reference_2, reference_2 ? reference_2 : "");
    copy(r.doc_date, doc_date ? doc_date : "");
    copy(r.warehouse, warehouse ? warehouse : "");
    copy(r.product, product ? product : "");
    copy(r.currency, currency ? currency : "");
    r.value_decimals = value_decimals;
    // Weight and units are taken from the absolute quantity, so a credit shows only in the values.
    r.weight = voskround(std::fabs(quantity) * unit_weight, wdec);
    r.sup_units = voskround(std::fabs(quantity) * unit_units, udec);
    // price_or_value is a unit price for a purchase but the finished line value for a sale.
    // Multiplying a sale by its quantity would count it twice.
    double value = purchase ? voskround(quantity * price_or_value, value_decimals) : price_or_value;
    value *= sign;
    if (IsEcAddServInUse()) value += sign * additional_value;
    r.value = value;
    r.base_value = to_base(value, currency, rate, base_decimals);
    r.process_value = sign * ec.ec_process_value;
    if (purchase) r.base_process_value = ec.process_value_base;
    else if (!blank(currency)) r.base_process_value = to_base(r.process_value, currency, rate, base_decimals);
    else r.base_process_value = r.process_value;
    copy(r.gfp_warehouse, ec.goods_for_proc_wh);
    copy(r.gfp_product, ec.goods_for_proc_item);
    copy(r.country_origin, ec.country_of_origin);
    // Must come after the nature and both base values are set, because it tests the sum of those
    // values and may replace the nature.
    EcCreditNatureOfTransaction(type, &r);

    // Only a negative base value can carry the mark: a purchase gets it outright, a sale only with
    // OPCNSTOCK on and a value_marker other than "*value". The mark is stored only in the numbered
    // rows of ISUK2001.
    const bool stock_movement = r.base_value < 0 &&
                                (purchase || (is_credit_type(type, "OP") && IsSysKeyYes("OPCNSTOCK", "10") &&
                                              fieldtext::trimmed(value_marker ? value_marker : "") != "*value"));
    return store_row(r, decl_date, stock_movement);
}

// Tells the caller through despatch and movement whether the transfer crosses a border, then
// records a row if the transfer line asks for one. The return value is 0 on every path, so it says
// nothing about whether a row was written.
int EcRecordTransferStats(const char *line_key, const char *from_warehouse, const char *to_warehouse,
                          const char *product, int value_decimals, const char *reference, const char *doc_date,
                          double quantity, double value, int *despatch, int *movement, double weight)
{
    if (!IsEcTradeInUse()) return 0;
    EcWarehouseExtRec from, to;
    EcReadWarehouseExt(from_warehouse, &from);
    EcReadWarehouseExt(to_warehouse, &to);
    auto ours_or_blank = [](const char *s) { return blank(s) || same_state(s, EcOurState()); };
    auto other_ec = [](const char *s) { return ec_state(s); };
    const bool out = ours_or_blank(from.ec_our_ssd_state) && !ours_or_blank(to.ec_our_ssd_state) &&
                     other_ec(to.ec_our_ssd_state);
    const bool in = ours_or_blank(to.ec_our_ssd_state) && !ours_or_blank(from.ec_our_ssd_state) &&
                    other_ec(from.ec_our_ssd_state);
    // The flags are set before the line's indicator is looked at, so the caller learns of the
    // crossing even when no row follows. A null pointer is skipped and a flag that is already
    // nonzero is left alone.
    if (despatch && *despatch == 0 && out) *despatch = -1;
    if (movement && *movement == 0 && (out || in)) *movement = -1;

    EcLineExtRec ec;
    EcReadTransferLineExt(line_key, &ec, -1, 0);
    if (blank(ec.ec_stat_ind) || ec.ec_stat_ind[0] == 'E' || ec.ec_stat_ind[0] == 'N') return 0;
    const std::string source = our_if_blank(from.ec_our_ssd_state), dest = our_if_blank(to.ec_our_ssd_state);
    if (same_state(source.c_str(), dest.c_str()) || !ec_state(source.c_str()) || !ec_state(dest.c_str())) return 0;

    char key[FILE_KEY_LEN + 1];
    StockRecKey1(key, from_warehouse, product ? product : "");
    EcItemExtRec item;
    const bool found = EcReadItemExt(key, &item, nullptr, nullptr, EC_STOCK) == -1;
    const int wdec = EcWeightDecimals();
    const double unit_weight = found ? item.ec_weight : voskround(weight, wdec);

    // The row leads with our end of the transfer. With our state AA, a move from BB to AA is an
    // arrival led by AA with partner BB; the reverse is a despatch, again led by AA with partner
    // BB.
    const bool arrival = same_state(dest.c_str(), EcOurState());
    IsstatRec r;
    std::memset(&r, 0, sizeof r);
    fill_common(r, arrival ? dest : source, fieldtext::trimmed(item.ec_commodity), "IN", ec, arrival ? source : dest);
    r.flow[0] = arrival ? 'A' : 'D';
    copy(r.reference, reference ? reference : "");
    copy(r.doc_date, doc_date ? doc_date : "");
    copy(r.warehouse, from_warehouse ? from_warehouse : "");
    copy(r.product, product ? product : "");
    r.value_decimals = value_decimals;
    r.weight = voskround(std::fabs(quantity) * unit_weight, wdec);
    r.sup_units = voskround(std::fabs(quantity) * item.ec_sup_unit_scalor, EcUnitsDecimals());
    // A transfer has no currency of its own, so the value serves as base value without conversion.
    r.value = r.base_value = voskround(value, value_decimals);
    copy(r.country_origin, item.ec_country_origin);
    store_row(r, doc_date, true);
    return 0;
}

// Has to run inside the transaction that also writes the row, as EcWriteUniqueStat arranges;
// otherwise a number could be drawn without being used. Returns -1 when the row is numbered and 0
// when nothing may be written.
int EcUniqueStatNumber(IsstatuRec *row)
{
    const int handle = FileHandle(TABLE_SYSDIR, kWriteSlot);
    SysdirRec summary, counter;
    // The two keys are locked in this order on every call, so two processes numbering rows cannot
    // each hold the key the other needs. The locks also keep the counter from moving between this
    // read and its rewrite.
    if (!read_locked_key(handle, "ISSUMMRUN", summary) || !read_locked_key(handle, "ISUNIQUENO", counter))
        return 0;
    const std::string value = fieldtext::stripped(counter.key_value, sizeof counter.key_value - 1);
    char number[32];
    // A counter whose value is its own name means that numbers come from a reference number range.
    // Otherwise it holds the last number used: "0000000041" gives "0000000042", the precision
    // supplying the leading zeros.
    if (value != "ISUNIQUENO") {
        std::snprintf(number, sizeof number, "%-10.10ld", std::atol(value.c_str()) + 1);
    } else {
        char range[24], given[24];
        if (NextReferenceNumber("ISUNIQUENO", "", range, "is", given, row->decl_date, "", "") != 1) {
            fpopmsg("seqno_failed");
            return 0;
        }
        std::snprintf(number, sizeof number, "%-10.10s", given);
    }
    // A number on file is refused before anything moves: the counter keeps
    // its value and the summary run its flag.
    if (sequence_on_file(number)) {
        fpopmsg("seqno_duplicate", number);
        Seterrcode(DUPLICATE);
        return 0;
    }
    // A number from a range leaves the key alone, since overwriting it would lose the marker that
    // selects the range.
    if (value != "ISUNIQUENO" && !rewrite_key(handle, "ISUNIQUENO", number)) return 0;
    if (!rewrite_key(handle, "ISSUMMRUN", "NO")) return 0;
    copy(row->seq_no, number);
    // Takes the first eight characters of the commodity, skipping the three of the leading state.
    std::snprintf(row->commodity_8, sizeof row->commodity_8, "%.8s", row->state_commodity + 3);
    declaration_key(row->doc_date_key, *row, row->doc_date);
    declaration_key(row->decl_date_key, *row, row->decl_date);
    return -1;
}

// Number and row are retried as one unit: when a key is held elsewhere, the attempt ends, the wait
// takes place outside the transaction, and the next attempt reads the counter afresh.
int EcWriteUniqueStat(IsstatuRec *row)
{
    const bool written = RunWholeOrWait(
        [&] { return EcUniqueStatNumber(row) == -1 && FileWrite(TABLE_ISSTATU, kWriteSlot, row, 1) == 1; },
        [] { return VatWaitForHeld() != 0; });
    // Inside a caller's transaction the key locks must last until that transaction ends, so they
    // are released here only when none is open.
    if (dbi_in_transaction() == 0) {
        KeepStatus keep;
        dbi_unlock(FileHandle(TABLE_SYSDIR, kWriteSlot), 0);
    }
    return written ? -1 : 0;
}

// The answer is worked out once and kept until forget_run. It needs EC trade, IS_INSTAL and
// ISUK2001 all on, and a commodity code in ISADDSERV to compare with.
int IsEcAddServInUse(void)
{
    if (g_add_serv == -1)
        g_add_serv = IsEcTradeInUse() && IsSysKeyYes("IS_INSTAL", "10") && IsUk2001() && !key_value("ISADDSERV").empty()
                         ? 1
                         : 0;
    return g_add_serv;
}

int EcExtraValueMode(void)
{
    if (!g_extra_value) g_extra_value = key_value("ISEXTRAVAL") == "STATISTICAL" ? 2 : 1;
    return g_extra_value;
}

// Returns 1 for the additional service, 2 for a line between two different EC states and 0 for a
// line that does not count. A check_state of 0 skips the test of the partner's state, for a caller
// that has already made it.
int EcLineStatKind(EcLineExtRec *row, const char *type, const char *state, int check_state, const char *warehouse,
                   const char *product)
{
    const char ind = row->ec_stat_ind[0];
    if (blank(row->ec_stat_ind) || ind == 'E' || ind == 'N') return 0;
    const ItemFacts f = item_facts(*row, type, warehouse, product);
    if (additional_service(warehouse, f.commodity)) return 1;
    if ((check_state == 0 || ec_state(state)) && ec_state(f.state.c_str()) &&
        !same_state(our_if_blank(state).c_str(), our_if_blank(f.state.c_str()).c_str()))
        return 2;
    return 0;
}

// Takes off the line's share of the discount. For a value of 200 in a total of 1000 with a
// discount of 50, total / value is 5, the share is 10 and the result 190. A value of -200 gives
// -190, so a credit shrinks towards zero too.
double EcProRataValue(double value, double total, double discount)
{
    // Zero value or total would divide by zero, and with no discount there is nothing to share
    // out.
    if (value == 0.0 || total == 0.0 || discount == 0.0) return value;
    return value - std::fabs(discount) / (total / value);
}

// Kind 1 adds to the positive or negative total; kind 2 only remembers which line is largest or
// smallest. The values 50, 80, 80, -5, -20 leave the first 80 and the -20, because a tie keeps the
// earlier line.
void EcAccumulateLine(int kind, const char *line_key, double value, double *largest, double *smallest,
                      double *positive, double *negative, char *largest_key, char *smallest_key)
{
    if (kind == 1) {
        *(value >= 0 ? positive : negative) += value;
        return;
    }
    if (kind != 2) return;
    // The blank key test lets the first line in even when its value is 0, which would not exceed
    // the starting amount.
    if (value >= 0 && (blank(largest_key) || value > *largest)) {
        *largest = value;
        copy(largest_key, EC_STAT_KEY_SIZE, line_key);
    } else if (value < 0 && (blank(smallest_key) || value < *smallest)) {
        *smallest = value;
        copy(smallest_key, EC_STAT_KEY_SIZE, line_key);
    }
}

void EcSalesOrderLineTotals(const char *order_no, double total, double discount, double *positive,
                            double *negative, char *largest_key, char *smallest_key)
{
    LineSummary summary(positive, negative, largest_key, smallest_key);
    EcHeadExtRec head;
    EcReadHeadExt(order_no, &head, EC_OP_HEADER, -1, 0);
    char state[EC_STATE_SIZE];
    // IsEcState is given a writable copy, as in ec_state, and the same buffer then serves every
    // line. The state is tested once here, which is why the lines are classed with check_state 0.
    copy(state, head.ec_client_ssd_state);
    if (!IsEcState(state)) return;
    char order[OPHEAD_M_KEY1_LEN + 1];
    OpheadRecKey1(order, order_no);
    for_each_row<OpdetRec>(TABLE_OPDET, order, [&](const OpdetRec &line) {
        if (line.line_kind[0] == 'C' || line.line_kind[0] == 'b' || line.b2b_flag[0] == 'B') return;
        char line_key[EC_STAT_KEY_SIZE], warehouse[3];
        OpdetRecKey1(line_key, order, line.line_no);
        std::snprintf(warehouse, sizeof warehouse, "%.2s", line.warehouse);
        EcLineExtRec ec;
        EcReadLineExt(line_key, &ec, EC_OP_LINE, -1, 0);
        // The discount is shared over the net value only; the process value is added afterwards in
        // full.
        summary.add(EcLineStatKind(&ec, "OP", state, 0, warehouse, line.product), line_key,
                    EcProRataValue(line.net_value, total, discount) + ec.ec_process_value);
    });
}

void EcPurchaseInvoiceLineTotals(const char *invoice_key, const char *company_prefix, int value_decimals,
                                 double *positive, double *negative, char *largest_key, char *smallest_key)
{
    LineSummary summary(positive, negative, largest_key, smallest_key);
    char invoice[19];
    // Padding to the full 18 characters makes the prefix cover the whole invoice key, so a short
    // key cannot also match longer ones that begin the same way.
    std::snprintf(invoice, sizeof invoice, "%-18.18s", invoice_key ? invoice_key : "");
    for_each_row<PoinvdRec>(TABLE_POINVD, invoice, [&](const PoinvdRec &line) {
        if (line.vat_kind[0] == 'V') return;
        const char *bytes = reinterpret_cast<const char *>(&line);
        char ec_key[FILE_KEY_LEN + 1];
        // The EC key is four characters of company followed by the first 22 bytes of the row, its
        // key, padded to 24. The bytes go through strnlen because the row's key need not end in a
        // terminator there.
        std::snprintf(ec_key, sizeof ec_key, "%-4.4s%-24.24s", company_prefix ? company_prefix : "",
                      std::string(bytes, strnlen(bytes, 22)).c_str());
        EcLineExtRec ec;
        EcReadLineExt(ec_key, &ec, EC_PO_INV_LINE, -1, 0);
        const int kind = EcLineStatKind(&ec, "PO", ec.ec_client_ssd_state, -1, line.warehouse, line.product);
        // Lines that do not count leave before po_line_quantity, which saves a purchase order read
        // for each of them.
        if (kind != 1 && kind != 2) return;
        const double quantity = po_line_quantity(line, line.qty_invoiced);
        summary.add(kind, ec_key, voskround(quantity * line.unit_value, value_decimals) + ec.ec_process_value);
    });
}

// For a credit, looks for a replacement nature under a key built from the ledger and the present
// code: nature "1" on a sale reads "OPECCRED1 ". Without such a key the nature stays as it is, and
// so does that of types other than PO and OP, such as the "IN" of transfers.
void EcCreditNatureOfTransaction(const char *type, IsstatRec *row)
{
    if (!(row->base_value + row->base_process_value < 0)) return;
    if (!is_credit_type(type, "PO") && !is_credit_type(type, "OP")) return;
    char name[16];
    std::snprintf(name, sizeof name, "%sECCRED%-2.2s", is_credit_type(type, "PO") ? "PO" : "OP", row->nature);
    const std::string replacement = key_value(name);
    if (!replacement.empty()) fieldtext::pad(row->nature, replacement.c_str());
}

}
