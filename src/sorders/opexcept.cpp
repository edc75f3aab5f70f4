// Pick and despatch exceptions: lines whose picked quantity differs from
// what was ordered (type 1) or whose despatched quantity differs from what
// was picked (type 2), gathered in memory for the run and printed on a
// spooled report in up to three sections; and the report of the orders a
// despatch run sent without exception.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "freestock.h"
#include "korel.h"
#include "korprint.h"
#include "picking.h"
#include "pickrows.h"
#include "runstate.h"
#include "scopes.h"
#include "stallocwait.h"
#include "stkeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;
using stkeys::padded;

// Gathers differences between ordered, picked and despatched quantities in keyed lists held in
// memory, then prints them. OpCollectPickExceptions adds type 1; the despatch check adds type 2
// and counts both, and OpDespatchRun sends an order with none to the success report and prints the
// exceptions afterwards. The lists and the open success report are shared by the whole run, so the
// lists must be filled before printing and destroyed after it. A walk over a list begins with a
// restart, then reads on in key order until nothing is returned.
const char *const kNone = nullptr;
constexpr const char *kPickFormId = "35b50519-5efa-4b12-946d-12ae908aec79";
constexpr const char *kDespatchFormId = "31fbc2eb-c671-4d43-9fc2-cd764e3e1f2c";
constexpr const char *kSuccessFormId = "82debdf9-8407-43b0-988c-1b19af685d17";

// A keyed list of the run: created on first add, walked in key order.
template <class Rec>
struct KeyedList {
    // Tells a list in use from one not started or already destroyed; the existence tests and the
    // report sections look at it first.
    bool created = false;
    std::map<std::string, Rec> rows;
    // The position is kept as a key rather than an iterator, so rows can be added between two
    // reads; one whose key lies before it is not met until a restart.
    std::string at;        // the key last given by a walk
    bool walking = false;  // false: the next read is the first
    void restart() { walking = false; }
    void destroy()
    {
        created = false;
        rows.clear();
        walking = false;
    }
    // The next row after the last one given whose key begins with prefix.
    const Rec *next(const std::string &prefix = "")
    {
        // upper_bound steps past the last key given, so a row is not returned twice in a walk. The
        // prefix does not reset the position: after rows of type 2, asking for type 1 finds
        // nothing until a restart.
        auto it = walking ? rows.upper_bound(at) : rows.lower_bound(prefix);
        while (it != rows.end() && it->first.compare(0, prefix.size(), prefix) < 0) ++it;
        if (it == rows.end() || it->first.compare(0, prefix.size(), prefix) != 0) return nullptr;
        at = it->first;
        walking = true;
        return &it->second;
    }
};

// Exceptions are keyed by type digit and line key, the other three lists by a number padded to 10
// characters.
struct Lists {
    KeyedList<PickExceptionRec> exceptions;
    KeyedList<std::string> despatch;
    KeyedList<ListedOrderRec> listed;
    KeyedList<TransferListRec> transfers;
};
Lists &lists()
{
    static Lists l;
    return l;
}

struct SuccessReport {
    bool open = false;
    int channel = -1, spool = -1, count = 0;
};
SuccessReport &successes()
{
    static SuccessReport s;
    return s;
}

void reset_lists()
{
    lists() = Lists{};
    successes() = SuccessReport{};
}

[[maybe_unused]] const int registered = RegisterRunState(reset_lists);

using pickrows::line_key;
// One digit for the type, so it can serve as a one-character prefix when a type's rows are walked.
std::string exception_key(int type, const std::string &line) { return std::to_string(type % 10) + line; }

bool read_customer(const char *account, SlcustRec &row, SlcustX &x)
{
    // Puts the caller's status back on return, so a customer that is not found does not look like
    // a failure of the caller's own read.
    KeepStatus keep;
    return pickrows::read_customer(account, row, x);
}

bool read_stock(const char *warehouse, const char *product, StockRec &stock)
{
    // Cleared first because the print routines use the record without testing the result.
    std::memset(&stock, 0, sizeof stock);
    char key[DBI_KEY_SIZE];
    StockRecKey1(key, padded(warehouse, 2).c_str(), padded(product, 20).c_str());
    KeepStatus keep;
    return FileReadRow(TABLE_STOCK, 1, 'D', 1, key, 0, stock) != 0;
}

// The order line an exception names, read by its order and line.
bool read_line(const PickExceptionRec &exception, OpdetRec &line)
{
    std::memset(&line, 0, sizeof line);
    char key[DBI_KEY_SIZE];
    OpdetRecKey1(key, exception.order_no, exception.line_no);
    KeepStatus keep;
    return FileReadRow(TABLE_OPDET, 1, 'D', 1, key, 0, line) != 0;
}

// The lines of an order, each handed to each.
template <class Each>
void each_line(const char *order_no, Each each)
{
    for (const OpdetRec &line : pickrows::order_lines(order_no)) each(line);
}

int line_decimals(const OpdetRec &line)
{
    // Blank decimals mean whole units: the quantities are then compared and printed without a
    // fraction.
    const std::string d = trimmed(line.qty_decimals, 2);
    return d.empty() ? 0 : std::atoi(d.c_str());
}

// Rounding first keeps differences too small to print from becoming exceptions: at 2 decimals
// 1.001 and 1.004 agree, at 3 they differ.
bool differ(double a, double b, int decimals) { return voskround(a, decimals) != voskround(b, decimals); }

std::string number(double value, int decimals) { return fieldtext::printed("%15.*f", decimals, value); }

std::string text(const char *field, size_t width) { return trimmed(field, width); }

// One report being printed: its channel and what it has printed.
struct Report {
    // The printed count runs on across the sections: above zero it brings a new page before a
    // later section, and at zero at the end the report says there were no exceptions.
    int channel = -1, spool = -1, printed = 0;
};

void print_order_block(const PickExceptionRec &r)
{
    // The strings behind these pointers live until the end of the statement, so the pairs must be
    // given in one call; kNone ends the list.
    printfld("order", "order", text(r.order_no, 10).c_str(), "customer", text(r.customer, 8).c_str(), "address1",
             text(r.address_1, 33).c_str(), "address2", text(r.address_2, 33).c_str(), "address3",
             text(r.address_3, 33).c_str(), "address4", text(r.address_4, 33).c_str(), "address5",
             text(r.address_5, 33).c_str(), "date_entered", text(r.date_entered, 8).c_str(), "date_required",
             text(r.date_required, 8).c_str(), "region", text(r.region, 6).c_str(), "class",
             text(r.ind_class, 6).c_str(), "territory", text(r.territory, 6).c_str(), "customer_order_no",
             text(r.customer_order_no, 20).c_str(), "priority", text(r.priority, 1).c_str(), "back_order_flag",
             text(r.back_order_flag, 1).c_str(), "trans_anala", text(r.anal_a, 10).c_str(), "trans_analb",
             text(r.anal_b, 10).c_str(), "trans_analc", text(r.anal_c, 10).c_str(), kNone);
}

// Sections 1 and 2: the exceptions of one type, by order.
void print_exceptions(Report &report, int type, const char *title_id)
{
    KeyedList<PickExceptionRec> &list = lists().exceptions;
    const std::string prefix = std::to_string(type);
    // With no row of this type the section is left out, header included. The prefix test is needed
    // because lower_bound for 1 lands on a type 2 row when there is no type 1.
    if (!list.created || list.rows.lower_bound(prefix) == list.rows.end() ||
        list.rows.lower_bound(prefix)->first.compare(0, 1, prefix) != 0)
        return;
    const std::string form = type == 1 ? "exception_1" : "exception_2";
    useprint(form.c_str(), report.channel);
    if (type == 2 && report.printed > 0) printpg(report.channel);
    printfld("header", "report_title", fmsg(title_id, kNone), kNone);
    std::string order;
    list.restart();
    for (const PickExceptionRec *r = list.next(prefix); r; r = list.next(prefix)) {
        // The heading is printed when the order number changes, so an order has a single one as
        // long as its rows lie together in key order.
        if (text(r->order_no, 10) != order) {
            order = text(r->order_no, 10);
            print_order_block(*r);
        }
        StockRec stock;
        read_stock(r->warehouse, r->product, stock);
        const int d = r->qty_decimals;
        const std::string unit = text(stock.stock_unit, sizeof stock.stock_unit - 1);
        const std::string common[] = {text(r->pick_list, 6), text(r->transfer_order, 10), text(r->line_no, 4),
                                      text(r->warehouse, 2), text(r->product, 20), text(r->description, 20)};
        if (type == 1) {
            OpdetRec line;
            // Read again because the exception does not hold qty_3; the despatched quantity shown
            // is therefore the one at printing time.
            read_line(*r, line);
            printfld("line", "pick_list", common[0].c_str(), "transfer_order", common[1].c_str(), "line",
                     common[2].c_str(), "warehouse", common[3].c_str(), "product", common[4].c_str(), "description",
                     common[5].c_str(), "unit", unit.c_str(), "trans_anala", text(r->anal_a, 10).c_str(),
                     "trans_analb", text(r->anal_b, 10).c_str(), "trans_analc", text(r->anal_c, 10).c_str(),
                     "ent_order_qty", number(r->ent_order_qty, d).c_str(), "pick_qty", number(r->pick_qty, d).c_str(),
                     "desp_qty", number(line.qty_3, d).c_str(), kNone);
        } else {
            // Three allocation figures stand side by side here: the line's as it was when listed,
            // the stock record's and the queue's as they are at printing.
            const double queued = StQueueUsedQty(stkeys::stock_key(stock).c_str());
            printfld("line", "pick_list", common[0].c_str(), "transfer_order", common[1].c_str(), "line",
                     common[2].c_str(), "warehouse", common[3].c_str(), "product", common[4].c_str(), "description",
                     common[5].c_str(), "unit", unit.c_str(), "trans_anala", text(r->anal_a, 10).c_str(),
                     "trans_analb", text(r->anal_b, 10).c_str(), "trans_analc", text(r->anal_c, 10).c_str(),
                     "ent_order_qty", number(r->ent_order_qty, d).c_str(), "order_all_qty",
                     number(r->alloc_qty, d).c_str(), "stock_all_qty", number(stock.allocated_qty, d).c_str(),
                     "queue_all_qty", number(queued, d).c_str(), kNone);
        }
        ++report.printed;
    }
    endprint(form.c_str());
}

// Section 3: the listed orders with their open transfer orders and open
// stock lines.
void print_listed(Report &report)
{
    KeyedList<ListedOrderRec> &list = lists().listed;
    if (!list.created) return;
    useprint("exception_3", report.channel);
    if (report.printed > 0) printpg(report.channel);
    printfld("header", kNone);
    list.restart();
    for (const ListedOrderRec *o = list.next(); o; o = list.next()) {
        // Counted per order, so a listed order with no open transfers or lines still keeps the
        // no-exceptions text away.
        ++report.printed;
        printfld("order_line", "order_number", text(o->order_no, 10).c_str(), "customer", text(o->customer, 8).c_str(),
                 "customer_name", text(o->customer_name, 32).c_str(), "date_entered", text(o->date_entered, 8).c_str(),
                 "date_required", text(o->date_required, 8).c_str(), "territory", text(o->territory, 6).c_str(),
                 "industrial_class", text(o->ind_class, 6).c_str(), "region", text(o->region, 6).c_str(),
                 "customer_order_no", text(o->customer_order_no, 20).c_str(), kNone);
        // Its transfer orders that are not closed.
        TransferOrderRec to;
        char key[DBI_KEY_SIZE];
        // Padded to 10 characters, since the loop below compares that many to see where the
        // order's transfers end.
        const std::string order = padded(o->order_no, 10);
        TransferOrderRecKey2(key, order.c_str());
        {
            KeepStatus keep;
            // When no row answers the order number itself, MISSING lets the next read carry on
            // from there; another failure ends the scan at once.
            for (bool st = FileReadRow(TABLE_STTORD, 1, 'D', 2, key, 0, to) ||
                           (*Geterrcode() == MISSING && FileReadRow(TABLE_STTORD, 1, 'N', 2, key, 0, to));
                 st && std::strncmp(to.sales_order, order.c_str(), 10) == 0;
                 st = FileReadRow(TABLE_STTORD, 1, 'N', 2, key, 0, to))
                if (to.status[0] != 'C') OpTransferOrderList(EXC_ADD, &to, nullptr);
        }
        if (OpTransferOrderList(EXC_EXISTS, nullptr, nullptr) && !lists().transfers.rows.empty()) {
            printfld("ITO_header", "text", fmsg("ITO_header", kNone), kNone);
            TransferListRec t;
            OpTransferOrderList(EXC_RESTART, nullptr, nullptr);
            while (OpTransferOrderList(EXC_NEXT, nullptr, &t))
                printfld("ITO_line", "transfer_order", text(t.number, 10).c_str(), "warehouse",
                         text(t.warehouse, 2).c_str(), "pick_list", text(t.pick_list, 6).c_str(), kNone);
        }
        // Emptied here, or the next order would print this one's transfers again.
        OpTransferOrderList(EXC_DESTROY, nullptr, nullptr);
        // Delays the heading until a line passes the test, so an order without open stock lines
        // shows none.
        bool first = true;
        each_line(o->order_no, [&](const OpdetRec &line) {
            if (line.line_kind[0] != 'P' || line.pick_confirmed[0] == 'C') return;
            if (first) printfld("UOL_header", "text", fmsg("UOL_header", kNone), kNone);
            first = false;
            StockRec stock;
            read_stock(line.warehouse, line.product, stock);
            const int d = line_decimals(line);
            printfld("UOL_line", "line", text(line.line_no, 4).c_str(), "picklist", text(line.pick_list, 6).c_str(),
                     "warehouse", text(line.warehouse, 2).c_str(), "product", text(line.product, 20).c_str(),
                     "description", text(line.description, 20).c_str(), "unit",
                     text(stock.stock_unit, sizeof stock.stock_unit - 1).c_str(), "order_qty",
                     number(line.quantity, d).c_str(), "pick_qty", number(line.pick_qty, d).c_str(), kNone);
        });
    }
    endprint("exception_3");
}

}  // namespace

extern "C" {

// Copies what the report needs from the header, customer and line, so later changes to them do not
// alter a listed exception. The record is cleared first, and whatever is not filled stays zero.
void OpFillExceptionRec(PickExceptionRec *out, int type, const OpheadRec *h, const OpdetRec *line)
{
    PickExceptionRec &r = *out;
    std::memset(&r, 0, sizeof r);
    fieldtext::copy(r.exception_key, exception_key(type, line_key(*line)).c_str());
    fieldtext::copy(r.order_no, text(h->order_no, 10).c_str());
    fieldtext::copy(r.customer, text(h->account, 8).c_str());
    fieldtext::copy(r.address_1, text(h->del_address_1, 64).c_str());
    fieldtext::copy(r.address_2, text(h->del_address_2, 64).c_str());
    fieldtext::copy(r.address_3, text(h->del_address_3, 64).c_str());
    fieldtext::copy(r.address_4, text(h->del_address_4, 64).c_str());
    fieldtext::copy(r.address_5, text(h->del_address_5, 64).c_str());
    fieldtext::copy(r.region, text(h->region, 6).c_str());
    fieldtext::copy(r.territory, text(h->territory, 6).c_str());
    fieldtext::copy(r.ind_class, text(h->ind_class, 6).c_str());
    fieldtext::copy(r.date_entered, text(h->date_entered, 8).c_str());
    fieldtext::copy(r.date_required, text(h->required_date, 8).c_str());
    fieldtext::copy(r.customer_order_no, text(h->supp_ref, 20).c_str());
    SlcustRec customer;
    SlcustX x;
    // Without a customer record the priority and back-order flag stay empty.
    if (read_customer(h->account, customer, x)) {
        r.priority[0] = x.priority[0];
        r.back_order_flag[0] = x.back_order_flag[0];
    }
    fieldtext::copy(r.anal_a, text(line->trans_anala, 10).c_str());
    fieldtext::copy(r.anal_b, text(line->trans_analb, 10).c_str());
    fieldtext::copy(r.anal_c, text(line->trans_analc, 10).c_str());
    fieldtext::copy(r.pick_list, text(line->pick_list, 6).c_str());
    fieldtext::copy(r.transfer_order, text(line->transfer_order, 10).c_str());
    // Padded rather than trimmed; read_line later builds the line's key from it.
    fieldtext::copy(r.line_no, padded(line->line_no, 4).c_str());
    fieldtext::copy(r.warehouse, text(line->warehouse, 2).c_str());
    fieldtext::copy(r.product, text(line->product, 20).c_str());
    fieldtext::copy(r.description, text(line->description, 20).c_str());
    r.ent_order_qty = line->ent_order_qty;
    r.pick_qty = line->pick_qty;
    r.alloc_qty = line->qty_2;
    r.entered_qty = line->ent_order_qty;
    // Kept with the quantities so that the report prints them at the decimals they were compared
    // with.
    r.qty_decimals = line_decimals(*line);
}

// One entry point for the exception list: type picks the part of the list an add, a next or an
// existence test works on, while restart and destroy act on the whole. Gives 0 for nothing found
// or a missing argument, 1 for done, and -1 for an existence test that succeeds.
int OpExceptionList(int operation, int type, const OpheadRec *header, const OpdetRec *line, PickExceptionRec *out)
{
    KeyedList<PickExceptionRec> &list = lists().exceptions;
    switch (operation) {
    case EXC_ADD: {
        if (!header || !line) return 0;
        list.created = true;
        const std::string key = exception_key(type, line_key(*line));
        if (list.rows.count(key)) return 1;   // the first one listed stays
        OpFillExceptionRec(&list.rows[key], type, header, line);
        return 1;
    }
    case EXC_RESTART: list.restart(); return 1;
    case EXC_NEXT: {
        const PickExceptionRec *r = list.next(std::to_string(type % 10));
        if (!r) return 0;
        if (out) *out = *r;
        return 1;
    }
    case EXC_EXISTS: {
        if (!list.created) return 0;
        // With a line that carries an order number the question is about that line; with none, or
        // a blank one, it is whether the type has a row at all.
        if (line && !blank(line->order_no, 10)) return list.rows.count(exception_key(type, line_key(*line))) ? -1 : 0;
        const std::string prefix = std::to_string(type % 10);
        auto it = list.rows.lower_bound(prefix);
        return it != list.rows.end() && it->first.compare(0, 1, prefix) == 0 ? -1 : 0;
    }
    case EXC_DESTROY: list.destroy(); return 1;
    default: return 0;
    }
}

int OpDespatchOrderList(int operation, char *order_no)
{
    KeyedList<std::string> &list = lists().despatch;
    switch (operation) {
    case EXC_ADD:
        list.created = true;
        // emplace leaves an order already listed as it is, so an order added twice is handled
        // once.
        list.rows.emplace(padded(order_no, 10), padded(order_no, 10));
        return 1;
    case EXC_RESTART: list.restart(); return 1;
    case EXC_NEXT: {
        const std::string *r = list.next();
        if (!r) return 0;
        // Copies the terminator too: the caller's buffer needs 11 bytes for a 10-character order
        // number.
        if (order_no) std::memcpy(order_no, r->c_str(), r->size() + 1);
        return 1;
    }
    case EXC_EXISTS:
        if (!list.created) return 0;
        // No order number, or a blank one, asks whether the list was started at all, not whether
        // it has a given order.
        return !order_no || blank(order_no) || list.rows.count(padded(order_no, 10)) ? -1 : 0;
    case EXC_DESTROY: list.destroy(); return 1;
    default: return 0;
    }
}

int OpListedOrderList(int operation, const OpheadRec *h, ListedOrderRec *out)
{
    KeyedList<ListedOrderRec> &list = lists().listed;
    switch (operation) {
    case EXC_ADD: {
        if (!h) return 0;
        list.created = true;
        const std::string key = padded(h->order_no, 10);
        if (list.rows.count(key)) return 1;
        ListedOrderRec &r = list.rows[key];
        std::memset(&r, 0, sizeof r);
        fieldtext::copy(r.order_no, text(h->order_no, 10).c_str());
        fieldtext::copy(r.customer, text(h->account, 8).c_str());
        SlcustRec customer;
        SlcustX x;
        // An unknown customer leaves the name empty, and the order is still listed.
        if (read_customer(h->account, customer, x)) fieldtext::copy(r.customer_name, text(customer.name, 32).c_str());
        fieldtext::copy(r.region, text(h->region, 6).c_str());
        fieldtext::copy(r.ind_class, text(h->ind_class, 6).c_str());
        fieldtext::copy(r.territory, text(h->territory, 6).c_str());
        fieldtext::copy(r.date_entered, text(h->date_entered, 8).c_str());
        fieldtext::copy(r.date_required, text(h->required_date, 8).c_str());
        fieldtext::copy(r.customer_order_no, text(h->supp_ref, 20).c_str());
        return 1;
    }
    case EXC_RESTART: list.restart(); return 1;
    case EXC_NEXT: {
        const ListedOrderRec *r = list.next();
        if (!r) return 0;
        if (out) *out = *r;
        return 1;
    }
    case EXC_EXISTS:
        if (!list.created) return 0;
        return !h || list.rows.count(padded(h->order_no, 10)) ? -1 : 0;
    case EXC_DESTROY: list.destroy(); return 1;
    default: return 0;
    }
}

// print_listed uses this as a work list for one order at a time, which sorts the transfers by
// number and drops repeats.
int OpTransferOrderList(int operation, const TransferOrderRec *row, TransferListRec *out)
{
    KeyedList<TransferListRec> &list = lists().transfers;
    switch (operation) {
    case EXC_ADD: {
        if (!row) return 0;
        list.created = true;
        const std::string key = padded(row->number, 10);
        if (list.rows.count(key)) return 1;
        TransferListRec &r = list.rows[key];
        std::memset(&r, 0, sizeof r);
        fieldtext::copy(r.number, text(row->number, 10).c_str());
        fieldtext::copy(r.warehouse, text(row->warehouse, 2).c_str());
        fieldtext::copy(r.pick_list, text(row->pick_list, 6).c_str());
        return 1;
    }
    case EXC_RESTART: list.restart(); return 1;
    case EXC_NEXT: {
        const TransferListRec *r = list.next();
        if (!r) return 0;
        if (out) *out = *r;
        return 1;
    }
    case EXC_EXISTS:
        if (!list.created) return 0;
        return !row || list.rows.count(padded(row->number, 10)) ? -1 : 0;
    case EXC_DESTROY: list.destroy(); return 1;
    default: return 0;
    }
}

void OpCollectPickExceptions(const OpheadRec *header)
{
    each_line(header->order_no, [&](const OpdetRec &line) {
        // Ordered 10 and picked 8 is listed as type 1. Running this again for the same order keeps
        // the first record, since an add does not replace.
        if (line.line_kind[0] == 'P' && differ(line.ent_order_qty, line.pick_qty, line_decimals(line)))
            OpExceptionList(EXC_ADD, 1, header, &line, nullptr);
    });
}

// Counts exceptions, not lines: a line ordered 10, picked 8 and despatched 7 counts twice if its
// pick exception was listed earlier. Zero lets OpDespatchRun report the order as a success.
int OpCheckDespatchExceptions(const OpheadRec *header)
{
    int count = 0;
    each_line(header->order_no, [&](const OpdetRec &line) {
        if (OpExceptionList(EXC_EXISTS, 1, header, &line, nullptr)) ++count;
        if (line.line_kind[0] == 'P' && differ(line.qty_3, line.pick_qty, line_decimals(line))) {
            ++count;
            OpExceptionList(EXC_ADD, 2, header, &line, nullptr);
        }
    });
    return count;
}

// Returns the spool number of the finished report, or -1 when the spool could not be opened or
// closed. The lists stay as they are, so destroying them is left to the caller; pick chooses the
// titles and the form id, not the sections.
int OpPrintExceptionReport(int pick)
{
    AppContextScope context("op", "exceptions");
    Report report;
    const std::string title = fmsg(pick ? "pick_exceptions" : "despatch_exceptions", kNone);
    if (spoolopn(4, title.c_str(), &report.channel, &report.spool, pick ? kPickFormId : kDespatchFormId) != 0)
        return -1;
    const char *heading = pick ? "pick_title" : "desp_title";
    // The sections must run in this order, because their page breaks depend on what was printed
    // before them.
    print_exceptions(report, 1, heading);
    print_exceptions(report, 2, heading);
    print_listed(report);
    if (report.printed == 0) {
        useprint("exception_1", report.channel);
        printfld("no_exceptions", "text", fmsg("no_exceptions", kNone), kNone);
        endprint("exception_1");
    }
    const bool whole = spoolcl(report.channel, report.spool) == 0;
    return whole ? report.spool : -1;
}

// Called with a header it adds an order and returns 0; called with a null header it closes the
// report and returns the spool number. A spool that fails to open or close gives -1.
int OpPrintDespatchSuccess(const OpheadRec *h, const SlcustRec *customer)
{
    AppContextScope context("op", "exceptions");
    SuccessReport &s = successes();
    // The closing call opens the report too if no order did, so a run without successes still
    // prints one that says so.
    if (!s.open) {
        if (spoolopn(4, fmsg("despatch_successes", kNone), &s.channel, &s.spool, kSuccessFormId) != 0) return -1;
        s.open = true;
        useprint("despatch_successes", s.channel);
        printfld("header", kNone);
    }
    if (h) {
        useprint("despatch_successes", s.channel);
        printfld("detail", "sop_order", text(h->order_no, 10).c_str(), "customer", text(h->account, 8).c_str(),
                 "customer_name", customer ? text(customer->name, 32).c_str() : "", "date_entered",
                 text(h->date_entered, 8).c_str(), "date_required", text(h->required_date, 8).c_str(), "cust_order",
                 text(h->supp_ref, 20).c_str(), "region", text(h->region, 6).c_str(), "ind_class",
                 text(h->ind_class, 6).c_str(), "territory", text(h->territory, 6).c_str(), kNone);
        ++s.count;
        return 0;
    }
    if (s.count == 0) printfld("no_successes", "no_successes", fmsg("no_successes", kNone), kNone);
    endprint("despatch_successes");
    const bool whole = spoolcl(s.channel, s.spool) == 0;
    const int id = s.spool;
    s = SuccessReport{};
    return whole ? id : -1;
}

void OpDespatchRun(void)
{
    char order[11];
    OpDespatchOrderList(EXC_RESTART, nullptr);
    // The order numbers are copied out first, so the work on them cannot disturb the walk.
    std::vector<std::string> orders;
    while (OpDespatchOrderList(EXC_NEXT, order)) orders.emplace_back(order);
    for (const std::string &number : orders) {
        OpheadRec header;
        char key[DBI_KEY_SIZE];
        OpheadRecKey1(key, number.c_str());
        {
            KeepStatus keep;
            // An order whose header cannot be read is passed over: neither checked for exceptions
            // nor reported as a success.
            if (!FileReadRow(TABLE_OPHEAD, 1, 'D', 1, key, 0, header)) continue;
        }
        SlcustRec customer;
        SlcustX x;
        read_customer(header.account, customer, x);
        if (OpCheckDespatchExceptions(&header) == 0) OpPrintDespatchSuccess(&header, &customer);
    }
    // Must follow the loop, as the null header ends the success report.
    OpPrintDespatchSuccess(nullptr, nullptr);
    OpPrintExceptionReport(0);
    // Emptied after printing, so the next despatch run does not repeat these rows; the pick
    // exceptions go as well, since destroy clears both types.
    OpDespatchOrderList(EXC_DESTROY, nullptr);
    OpExceptionList(EXC_DESTROY, 0, nullptr, nullptr, nullptr);
    OpListedOrderList(EXC_DESTROY, nullptr, nullptr);
}

}
