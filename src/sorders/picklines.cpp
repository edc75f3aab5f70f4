// The lines of a pick list or of one transfer order gathered into the
// sort-group and picking-detail work tables in the pick list's sort order,
// broken down by the bins of their allocations where the sort or the bin
// ranges ask for it; and the pick-list browse.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "generic.h"
#include "korel.h"
#include "opgen.h"
#include "picking.h"
#include "pickrows.h"
#include "scopes.h"
#include "stallocwait.h"
#include "stkeys.h"
#include "tables.h"
#include "transfer.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;
using stkeys::padded;

const char *const kNone = nullptr;

std::string text(const char *field, size_t width) { return trimmed(field, width); }
using pickrows::line_key;

// Each bound is trimmed at its own width before the compare, so padding in a stored field does not
// affect the result. The value must come in already trimmed.
bool in_range(const char *from, size_t from_width, const char *to, size_t to_width, const std::string &value)
{
    return InTextRange(text(from, from_width).c_str(), text(to, to_width).c_str(), value.c_str()) != 0;
}

// A blank date and a date for which datchk gives zero or less both become 0, so the date range
// test sees one single value for "no usable date".
int day_of(const char *date, size_t width)
{
    const std::string d = text(date, width);
    if (d.empty()) return 0;
    const int day = datchk(d.c_str());
    return day > 0 ? day : 0;
}

// Only the return value of the call counts here; the mode buffer is there because the call needs
// one, and its text is dropped.
bool stock_transfer_mode()
{
    char mode[40] = "";
    KeepStatus keep;
    return OpAiStockTransferMode(mode) != 0;
}

bool read_customer(const char *account, SlcustX &x)
{
    SlcustRec row;
    KeepStatus keep;
    return pickrows::read_customer(account, row, x);
}

// The sort group of the values and the line's item: quantities added, the
// row made when new.
void add_to_group(const char *const values[5], const OpdetRec &line, const char *letters, double allocated,
                  double to_pick, double confirmed)
{
    // Without a work table the quantities are dropped silently; the callers get no sign of it.
    const int handle = SortGroupTable(PICK_WORK_CURRENT);
    if (handle < 0) return;
    SortGroupRow row;
    char key[DBI_KEY_SIZE];
    SortGroupKey(key, values, padded(line.warehouse, 2).c_str(), padded(line.product, 20).c_str(), letters);
    KeepStatus keep;
    // The key holds the sort values, warehouse, product and letters, so lines that agree on all of
    // these share one row. Two calls with 4 and 6 allocated for the same key leave one row with
    // 10. A failed exact read means the group is new, and the row is built below.
    if (AReadRow(handle, DBI_READ_D, key, 1, 0, row) >= 0) {
        row.allocated += allocated;
        row.to_pick += to_pick;
        row.confirmed += confirmed;
        ARewriteRow(handle, row, 0);
        return;
    }
    std::memset(&row, 0, sizeof row);
    fieldtext::copy(row.group_key, key);
    row.allocated = allocated;
    row.to_pick = to_pick;
    row.confirmed = confirmed;
    AWriteRow(handle, row, 0);
}

// Records which line, and which bin, stands behind a sort group. The row is given no quantities,
// so a repeat of the same key and bin is left out rather than added up.
void add_detail(const char *const values[5], const OpdetRec &line, const OpheadRec &header, const SlcustX &customer,
                const char *letters, const char *bin, int from_bins)
{
    const int handle = PickDetailTable(PICK_WORK_CURRENT);
    if (handle < 0) return;
    PickDetailRow row;
    std::memset(&row, 0, sizeof row);
    PickDetailKey(row.detail_key, values, padded(line.warehouse, 2).c_str(), padded(line.product, 20).c_str(),
                  customer.priority, header.order_no, header.date_entered, line_key(line).c_str(), letters);
    fieldtext::copy(row.bin, text(bin, 10).c_str());
    row.from_bins = from_bins;
    // The key and the bin must both be set before this test, as it searches the table for that
    // pair.
    if (!PickDetailIsNew(&row, row.bin)) return;
    KeepStatus keep;
    AWriteRow(handle, row, 0);
}

// Without options every line is taken. Otherwise 'B' takes both kinds, 'Y' the confirmed lines and
// 'N' the unconfirmed ones; any other letter, a zero byte included, takes none.
bool take_line(const OpdetRec &line, const PickOptions *options)
{
    if (!options) return true;
    const char which = options->lines[0];
    const bool confirmed = line.pick_confirmed[0] == 'C';
    return which == 'B' || (which == 'Y' && confirmed) || (which == 'N' && !confirmed);
}

// The lines of an order, each handed to each.
template <class Each>
void each_line(const char *order_no, Each each)
{
    for (const OpdetRec &line : pickrows::order_lines(order_no)) each(line);
}

// The browse callback receives nothing but the row, so the filter in force is passed to it through
// this variable. PickListBrowse sets it before the callback is registered, and browse_keep calls
// it without a null test.
PickListFilterFn g_browse_filter = nullptr;
int browse_keep(const char *row)
{
    return g_browse_filter(reinterpret_cast<const TransferPickListRec *>(row)) ? 1 : 0;
}

}  // namespace

extern "C" {

// Returns -1 for a match and 0 otherwise, so callers test for nonzero. The customer and header may
// be zeroed rows; their values then go into the range tests as blanks.
int OrderMatchesPickList(const TransferPickListRec *p, const SlcustX *x, const OpheadRec *h)
{
    const bool ok =
        in_range(p->branch_from, 20, p->branch_to, 20, text(x->branch, 20)) &&
        in_range(p->route_from, 10, p->route_to, 10, text(x->route, 10)) &&
        in_range(p->priority_from, 1, p->priority_to, 1, text(x->priority, 1)) &&
        in_range(p->territory_from, 6, p->territory_to, 6, text(h->territory, 6)) &&
        in_range(p->class_from, 6, p->class_to, 6, text(h->ind_class, 6)) &&
        in_range(p->region_from, 6, p->region_to, 6, text(h->region, 6)) &&
        IntInRange(day_of(p->required_from, 8), day_of(p->required_to, 8), day_of(h->required_date, 8)) &&
        in_range(p->order_from, 10, p->order_to, 10, text(h->order_no, 10));
    return ok ? -1 : 0;
}

// A null bin is tested as one whose number and analysis fields are all blank, so the ranges
// themselves decide whether stock without a bin qualifies. Null options accept every bin.
int BinMatchesRanges(const PickOptions *o, const StkbinRec *bin)
{
    if (!o) return -1;
    const bool ok = in_range(o->anala_from, 10, o->anala_to, 10, bin ? text(bin->anal_a, 10) : "") &&
                    in_range(o->analb_from, 10, o->analb_to, 10, bin ? text(bin->anal_b, 10) : "") &&
                    in_range(o->analc_from, 10, o->analc_to, 10, bin ? text(bin->anal_c, 10) : "") &&
                    in_range(o->bin_from, 10, o->bin_to, 10, bin ? text(bin->bin_number, 10) : "");
    return ok ? -1 : 0;
}

int NeedsBinBreakdown(const char *letters, const PickOptions *o)
{
    // Only the first five letters count, and one from J to M is enough: with "AK" the loop returns
    // at the second letter. Null letters skip the loop and leave the decision to the ranges.
    for (int i = 0; letters && i < 5 && letters[i]; ++i)
        if (letters[i] >= 'J' && letters[i] <= 'M') return 1;
    if (!o) return 0;
    const char *ranges[] = {o->anala_from, o->anala_to, o->analb_from, o->analb_to,
                            o->analc_from, o->analc_to, o->bin_from,   o->bin_to};
    // One filled bound is enough, since a range with a single end still has to be tested bin by
    // bin.
    for (const char *r : ranges)
        if (!blank(r, 10)) return 1;
    return 0;
}

// Returns 0 when a row with this key and bin exists and -1 when it is new or there is no table.
// Several rows may share a key and differ in bin, so the walk starts at the key and goes on
// through its rows until the key changes.
int PickDetailIsNew(const PickDetailRow *row, const char *bin)
{
    const int handle = PickDetailTable(PICK_WORK_CURRENT);
    if (handle < 0) return -1;
    const std::string wanted = text(bin, 10);
    int answer = -1;
    stkeys::each_row_from<PickDetailRow>(handle, 1, std::string(row->detail_key), [&](const PickDetailRow &r) {
        if (std::strcmp(r.detail_key, row->detail_key) != 0) return false;
        if (text(r.bin, 10) == wanted) {
            answer = 0;
            return false;
        }
        return true;
    });
    return answer;
}

// Adds one order line to the work tables. With a breakdown, the allocations go in bin by bin first
// and what they leave over follows without a bin; otherwise the whole line goes in at once. A
// nonzero flag suppresses the detail rows per bin and asks for one without a bin, whatever the
// mode; with a zero flag, details are written only in stock transfer mode.
void AddLineToPickWork(const OpdetRec *given, const SlcustX *customer, const OpheadRec *header, const char *letters,
                       const PickOptions *options, int flag)
{
    // The caller's row supplies the key and the starting values; the line is then read again by
    // that key, so that the quantities and confirmation used below come from the table.
    OpdetRec line = *given;
    {
        char key[DBI_KEY_SIZE];
        fieldtext::copy(key, line_key(*given).c_str());
        KeepStatus keep;
        FileReadRow(TABLE_OPDET, 3, 'D', 1, key, 0, line);
    }
    // Needed only for the number of decimals used when the allocated total is compared with the
    // line quantity.
    StockRec stock;
    std::memset(&stock, 0, sizeof stock);
    {
        char key[DBI_KEY_SIZE];
        StockRecKey1(key, padded(line.warehouse, 2).c_str(), padded(line.product, 20).c_str());
        KeepStatus keep;
        FileReadRow(TABLE_STOCK, 1, 'D', 1, key, 0, stock);
    }
    const int qd = stwait::quantity_decimals(stock);
    const bool confirmed = line.pick_confirmed[0] == 'C';
    const bool transfer_mode = stock_transfer_mode();
    const bool breakdown = NeedsBinBreakdown(letters, options) != 0;
    double total = 0;
    bool matched = false;
    if (breakdown) {
        const std::string ref = pickrows::order_ref(line);
        std::vector<StallocRec> allocations;
        // The allocations are gathered completely before they are worked on, so this walk has
        // ended when the loop below starts reading other tables and writing work rows.
        stkeys::each_row_from<StallocRec>(FileHandle(TABLE_STALLOC, 3), 2, ref, [&](const StallocRec &a) {
            allocations.push_back(a);
            return true;
        });
        for (const StallocRec &a : allocations) {
            StqueRec layer;
            char key[DBI_KEY_SIZE];
            StqueRecKey1(key, padded(a.warehouse, 2).c_str(), padded(a.product, 20).c_str(),
                         padded(a.sequence_number, 6).c_str());
            {
                KeepStatus keep;
                // An allocation without its layer is passed over before the total is raised, so
                // its quantity stays in the rest of the line.
                if (!FileReadRow(TABLE_STQUE, 1, 'D', 1, key, 0, layer)) continue;
            }
            StkbinRec bin;
            std::memset(&bin, 0, sizeof bin);
            char bkey[DBI_KEY_SIZE];
            StkbinRecKey1(bkey, padded(line.warehouse, 2).c_str(), padded(layer.bin, 10).c_str());
            {
                KeepStatus keep;
                // When the bin has no record of its own, the layer's bin number stands in with
                // blank analysis fields, so the number can still be sorted on and tested against
                // the ranges.
                if (!FileReadRow(TABLE_STKBIN, 1, 'D', 1, bkey, 0, bin)) {
                    std::memset(&bin, 0, sizeof bin);
                    fieldtext::copy(bin.bin_number, text(layer.bin, 10).c_str());
                }
            }
            // The total grows before the range test on purpose: stock allocated in an excluded bin
            // must not come back as unallocated. For a line of 10 with 4 in an accepted bin and 3
            // in an excluded one, the total is 7 and the rest is 3, not 6.
            total += a.qty_allocated;
            if (!BinMatchesRanges(options, &bin)) continue;
            matched = true;
            char values[5][21];
            SortFieldValues(letters, customer, header, &line, &bin, values);
            const char *v[5] = {values[0], values[1], values[2], values[3], values[4]};
            add_to_group(v, line, letters, a.qty_allocated, a.qty_allocated, confirmed ? a.qty_allocated : 0);
            if (!flag && transfer_mode) add_detail(v, line, *header, *customer, letters, layer.bin, 1);
        }
        // Nothing is left once the allocations cover the line and at least one was accepted. Both
        // sides are rounded to the item's decimals, so a sum of 9.9999999 against 10 counts as
        // covered at two decimals instead of leaving a tiny rest.
        if (matched && voskround(total, qd) >= voskround(line.qty_2, qd)) return;
        StkbinRec none;
        std::memset(&none, 0, sizeof none);
        // The rest lies in no bin, so it is tested as a blank one and dropped when the ranges
        // refuse that.
        if (!BinMatchesRanges(options, &none)) return;
    }
    char values[5][21];
    SortFieldValues(letters, customer, header, &line, nullptr, values);
    const char *v[5] = {values[0], values[1], values[2], values[3], values[4]};
    // Without a breakdown the total is 0 and the rest is the full line quantity.
    const double rest = line.qty_2 - total;
    // The quantity to pick is held at zero or above. With 7 already spread over bins, a pick_qty
    // of 9 leaves 2 to pick, while a pick_qty of 6 leaves 0 rather than -1.
    const double pick = line.pick_qty > total ? line.pick_qty - total : 0;
    add_to_group(v, line, letters, rest, pick, confirmed ? rest : 0);
    if (flag || transfer_mode) add_detail(v, line, *header, *customer, letters, "", 0);
}

// Returns the number of lines handed to AddLineToPickWork, which may be more than the rows
// written, as lines can share a group or be dropped by the bin ranges. A missing transfer order
// and one outside the pick list's ranges both give 0.
int CollectTransferOrderLines(const char *transfer_key, const char *letters, const TransferPickListRec *pick_list,
                              const PickOptions *options, int flag)
{
    TransferOrderRec to;
    {
        char key[DBI_KEY_SIZE];
        fieldtext::copy(key, transfer_key);
        KeepStatus keep;
        if (!FileReadRow(TABLE_STTORD, 1, 'D', 1, key, 0, to)) return 0;
    }
    const std::string number = text(to.number, 10);
    OpheadRec header;
    std::memset(&header, 0, sizeof header);
    SlcustX x;
    std::memset(&x, 0, sizeof x);
    {
        char key[DBI_KEY_SIZE];
        OpheadRecKey1(key, padded(to.sales_order, 10).c_str());
        KeepStatus keep;
        // A missing sales order or customer is logged but does not stop the work; the customer is
        // looked up only when the header was found.
        if (!FileReadRow(TABLE_OPHEAD, 1, 'D', 1, key, 0, header)) {
            std::memset(&header, 0, sizeof header);
            printlog(fmsg("to_sop_not_found", number.c_str(), text(to.sales_order, 10).c_str(), kNone), kNone);
        } else if (!read_customer(header.account, x)) {
            printlog(fmsg("to_cust_not_found", number.c_str(), text(header.account, 8).c_str(), kNone), kNone);
        }
    }
    if (pick_list && !OrderMatchesPickList(pick_list, &x, &header)) return 0;
    int count = 0;
    each_line(to.sales_order, [&](const OpdetRec &line) {
        // The sales order can hold lines of other transfer orders, so each line must carry this
        // order's number.
        if (text(line.transfer_order, 10) != number || !take_line(line, options)) return;
        AddLineToPickWork(&line, &x, &header, letters, options, flag);
        ++count;
    });
    return count;
}

// Returns the number of lines taken, or, when there are none, -1 if PickBranchDone answers -1 for
// the list and 0 otherwise; the operator gets a different message in each case.
int CollectPickListLines(const TransferPickListRec *pick_list, int with_confirmed)
{
    const std::string list = text(pick_list->pick_list, 6);
    // The pick list comes from the operator: it reaches the clause escaped.
    const std::string where =
        "rtrim(pick_list) = '" + std::string(DBStringToSQL(list.c_str(), 0)) + "' and status = '6'";
    std::vector<OpheadRec> headers;
    const int handle = FileHandle(TABLE_OPHEAD, 3);
    if (handle >= 0) {
        KeepStatus keep;
        DBFilter(handle, where.c_str());
        OpheadRec h;
        char key[DBI_KEY_SIZE] = "";
        for (int st = AReadRow(handle, DBI_READ_F, key, 1, 0, h); st >= 0; st = AReadRow(handle, DBI_READ_N, key, 1, 0, h))
            if (text(h.pick_list, 6) == list && h.status[0] == '6') headers.push_back(h);
        DBFilter(handle, "");
    }
    // The zeroed bin ranges count as blank, so on this path the pick list's sort letters alone
    // decide whether lines are broken down by bin.
    PickOptions options;
    std::memset(&options, 0, sizeof options);
    options.lines[0] = with_confirmed ? 'B' : 'N';
    int count = 0;
    for (const OpheadRec &h : headers) {
        SlcustX x;
        if (!read_customer(h.account, x))
            printlog(fmsg("sop_cust_not_found", text(h.order_no, 10).c_str(), text(h.account, 8).c_str(), kNone), kNone);
        if (!OrderMatchesPickList(pick_list, &x, &h)) continue;
        each_line(h.order_no, [&](const OpdetRec &line) {
            // Lines that belong to a transfer order are left out here, and the line must name this
            // list itself: its order being on the list is not enough.
            if (line.line_kind[0] != 'P' || !blank(line.transfer_order, 10) || text(line.pick_list, 6) != list) return;
            // This test keeps the confirmed lines out, as take_line is not called on this path.
            if (!with_confirmed && line.pick_confirmed[0] == 'C') return;
            AddLineToPickWork(&line, &x, &h, pick_list->sort_letters, &options, -1);
            ++count;
        });
    }
    if (count > 0) return count;
    if (PickBranchDone(text(pick_list->warehouse, 2).c_str(), list.c_str()) == -1) {
        fpopmsg("empty_plist", kNone);
        printlog(fmsg("empty_plist_conf", list.c_str(), kNone), kNone);
        return -1;
    }
    fpopmsg("no_records", kNone);
    return 0;
}

// Lets the operator choose a pick list. Null warehouse, statuses, start value and filter are all
// accepted, and either output may be null when the caller does not want it.
int PickListBrowse(const char *warehouse, const char *statuses, char *pick_list, TransferPickListRec *chosen,
                   PickListFilterFn filter)
{
    PickListSetFilter(warehouse ? warehouse : "", statuses ? statuses : "");
    const int handle = FileHandle(TABLE_STTOPL, 1);
    if (handle < 0) return 0;
    // The browse keeps the fields' addresses: the row outlives the call.
    static TransferPickListRec row;
    std::memset(&row, 0, sizeof row);
    BrFormat(1, fmsg("picklist", kNone), 'S', 6, 0, row.pick_list, 0);
    BrFormat(2, fmsg("user", kNone), 'S', 10, 0, row.user_name, 0);
    BrFormat(3, fmsg("date_created", kNone), 'S', 8, 0, row.date_created, 0);
    BrFormat(4, fmsg("time_created", kNone), 'S', 8, 0, row.time_created, 0);
    g_browse_filter = filter ? filter : PickListRowFilter;
    BrSelrec(browse_keep, 0);
    const std::string start = text(pick_list ? pick_list : "", 6);
    const int key = browse(4, handle, start.c_str(), 6, 2, reinterpret_cast<char *>(&row), sizeof row);
    // Any return other than 9 counts as no choice: the result is 0 and the caller's buffers stay
    // as they were.
    if (key != 9) return 0;
    // The caller's buffer must hold at least 7 bytes, six characters and the terminator.
    if (pick_list) fieldtext::copy(pick_list, 7, text(row.pick_list, 6).c_str());
    // The caller gets a copy, since the static row is cleared and reused by the next browse.
    if (chosen) *chosen = row;
    return 1;
}

}
