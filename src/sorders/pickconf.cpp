// Allocation and confirmation by pick list. Each order or transfer order is
// one transaction: its lines, their allocation rows and stock rows, the
// customer's order total, the comment lines of cut quantities. A kill part
// way leaves the document as it was and confirmed lines are passed over, so
// a rerun finishes the run. A row another process holds rolls the document
// back and is waited for outside the transaction; the pop-ups, log lines,
// exception rows and listed exceptions of a document appear only once it is
// kept.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "legalpap.h"
#include "linetax.h"
#include "opgen.h"
#include "pcunits.h"
#include "picking.h"
#include "pickrows.h"
#include "recordkinds.h"
#include "scopes.h"
#include "sorders.h"
#include "stallocent.h"
#include "stalloc.h"
#include "stallocwait.h"
#include "stkeys.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "transfer.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;
using stkeys::padded;

// Reads that take a lock, and the rewrites, go through slot 2; the unlocked reads of table rows
// use slot 1.
constexpr int kSlot = 2;
const char *const kNone = nullptr;

using Step = PickStep;

struct Notice {
    std::string id, a, b, c;
};

}  // namespace

// One document's attempt: what it held, and what is shown once it is kept.
struct PickConfirmDoc {
    // The row another process holds, noted before a retry and handed to stwait::wait_for once the
    // attempt is over.
    stwait::Held held;
    std::string failed;
    // False once a line or the document fails. It does not undo anything: that takes a false
    // answer from the work.
    bool ok = true;
    bool reduced = false;
    std::vector<Notice> notices;
    std::vector<std::string> log;
    std::vector<std::pair<OpheadRec, OpdetRec>> exceptions;
    std::vector<ConfirmExceptionRow> rows;

    void notice(const char *id, const std::string &a = "", const std::string &b = "", const std::string &c = "")
    {
        notices.push_back({id, a, b, c});
    }
};

namespace {

using Doc = PickConfirmDoc;

struct Customer {
    SlcustRec row;
    SlcustX x;
};

double rounded(double v, int decimals) { return voskround(v, decimals); }

using pickrows::line_key;
using pickrows::order_ref;

// A test kills the run here, after the first line of a document is written.
void kill_point()
{
    // Does nothing unless the variable is set and not empty. SIGKILL cannot be caught, so no
    // cleanup runs, as in a real kill.
    if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_CONFIRM"); at && *at) raise(SIGKILL);
}

bool read_customer(const char *account, Customer &c, int slot, int lock)
{
    return pickrows::read_customer(account, c.row, c.x, slot, lock);
}

// The keys of the order's lines.
std::vector<std::string> order_line_keys(const std::string &order)
{
    // The keys are gathered before any line is worked on, so the comment lines written along the
    // way are not visited.
    std::vector<std::string> keys;
    for (const OpdetRec &line : pickrows::order_lines(order.c_str())) keys.push_back(line_key(line));
    return keys;
}

// The line with its extension columns, locked; retry when another process
// holds it.
Step read_line(Doc &doc, const std::string &key, OpdetRec &line, OpdetX &x, bool &found)
{
    char k[DBI_KEY_SIZE];
    fieldtext::copy(k, key.c_str());
    std::memset(&x, 0, sizeof x);
    SelectExtensions(TABLE_OPDET, -1);
    found = FileReadX(TABLE_OPDET, kSlot, -1, 'D', 1, k, 1, &line, &x, 0, sizeof line, sizeof x) != 0;
    if (!found && *Geterrcode() == LOCKED) {
        stwait::note_held(doc.held, TABLE_OPDET, key, "orderline_locked");
        return Step::retry;
    }
    return Step::done;
}

// On false the reason is in doc.failed; callers turn it into a retry, which rolls the document
// back.
bool rewrite_line(Doc &doc, const OpdetRec &line, const OpdetX &x)
{
    SelectExtensions(TABLE_OPDET, -1);
    if (FileRewriteX(TABLE_OPDET, kSlot, -1, &line, &x, nullptr, sizeof line, sizeof x)) return true;
    stwait::refused(doc.failed, "opdet.m", *Geterrcode());
    return false;
}

// OPMULTUNIT: -1 SELL, 1 MULTIPLE or YES, else 0.
int multiple_unit_mode()
{
    KeepStatus keep;
    const std::string v = trimmed(GetSysKey("OPMULTUNIT", "00"));
    return v == "SELL" ? -1 : (v == "MULTIPLE" || v == "YES") ? 1 : 0;
}

// The pack of the line's unit from the stock row's unit conversion; 1 when
// the line's unit is the stock unit or does not convert.
double pack_size(const OpdetRec &line, const StockRec &stock, int multiple, int decimals)
{
    if (multiple == 0) return 1;
    char unit[8], decimals_text[2] = "", oper[2] = "*";
    fieldtext::copy(unit, trimmed(line.unit, 6).c_str());
    double factor = 1;
    KeepStatus keep;
    if (!ConvertUnitQtyChecked(line.product, &stock, unit, decimals_text, 1, oper, &factor, multiple, decimals, 0,
                               nullptr, nullptr, 0, 0))
        return 1;
    return factor > 0 ? factor : 1;
}

// After a nested allocation call: its transaction failed (a held row, a busy
// database), so this document's is lost with it.
bool lost() { return dbi_txn_failure() != NOERROR; }

// Step 3 of a line: the allocation brought to the picked quantity.
Step allocate_stock(Doc &doc, OpdetRec &line, const OpheadRec &header, StockRec &stock, int qd, bool confirm)
{
    const std::string stock_key = stkeys::stock_key(stock);
    char key[DBI_KEY_SIZE];
    fieldtext::copy(key, stock_key.c_str());
    // The caller read this row without a lock; it is read again under one so that the change to
    // allocated_qty starts from the current figure.
    if (!FileReadRow(TABLE_STOCK, kSlot, 'D', 1, key, 1, stock)) {
        if (*Geterrcode() == LOCKED) {
            stwait::note_held(doc.held, TABLE_STOCK, stock_key, "stock_locked");
            return Step::retry;
        }
        doc.notice("cant_find_stock", trimmed(stock_key.c_str()));
        return Step::failed;
    }
    const std::string ref = order_ref(line);
    double current = AllocatedQuantity(ref.c_str());
    const double pack = pack_size(line, stock, multiple_unit_mode(), qd);
    const std::string required = trimmed(header.required_date, 8);

    // More is allocated than was picked. Holding 12 with 6 picked and a pack of 6, the target is 6
    // and 6 are released.
    if (rounded(current, qd) > rounded(line.pick_qty, qd)) {
        double target = line.pick_qty;
        IsPackMultiple(&target, pack);
        const double release = current - target;
        if (rounded(release, qd) > 0)
            StDeallocateAuto(ref.c_str(), "op", &stock, 0, release, required.c_str(), "", -1, -1);
        // A nested call that lost the transaction makes its own result worthless, so this test
        // follows each allocation or release before anything is built on it.
        if (lost()) return Step::retry;
        current = line.pick_qty;
    }
    double added = 0;   // allocated by this call, given back when the line is refused
    if (rounded(current, qd) < rounded(line.pick_qty, qd)) {
        double need = line.pick_qty - current;
        IsPackMultiple(&need, pack);
        // A need smaller than one pack comes to nothing here and is left to the shortage test
        // below.
        if (rounded(need, qd) > 0) {
            char project[22];
            fieldtext::copy(project, OpDetPriceRef(line_key(line).c_str()));
            double got = StAllocateAuto(ref.c_str(), "op", &stock, 0, need, required.c_str(), "", -1, -1, project);
            if (lost()) return Step::retry;
            // A part pack is not kept: with a pack of 6, 12 needed and 10 got, 4 go back and 6
            // count.
            if (rounded(got, qd) < rounded(need, qd)) {
                double whole = got;
                IsPackMultiple(&whole, pack);
                if (rounded(got - whole, qd) > 0)
                    StDeallocateAuto(ref.c_str(), "op", &stock, 0, got - whole, required.c_str(), "", -1, -1);
                if (lost()) return Step::retry;
                got = whole;
            }
            current += got;
            added = got;
        }
    }
    // Still short. An allocation run gives back what this call added and reports the line; a
    // confirmation goes on with the smaller quantity, which AllocateOrderLine may then handle as a
    // cut.
    if (rounded(current, qd) < rounded(line.pick_qty, qd)) {
        if (!confirm) {
            // The line stays as it was: so does what it holds.
            if (rounded(added, qd) > 0)
                StDeallocateAuto(ref.c_str(), "op", &stock, 0, added, required.c_str(), "", -1, -1);
            if (lost()) return Step::retry;
            doc.notice("cant_allocate", trimmed(stock_key.c_str()), trimmed(line.order_no, 10),
                       trimmed(line.line_no, 4));
            FileUnlock(TABLE_STOCK, kSlot);
            return Step::failed;
        }
        line.pick_qty = rounded(current, qd);
    }
    // The item's allocated total follows what the confirmed line now holds,
    // more or less than before.
    if (confirm && rounded(line.pick_qty, qd) != rounded(line.qty_2, qd)) {
        // qty_2 still holds the quantity from before the confirmation. With 50 allocated and qty_2
        // at 10, a pick of 7 gives 50 - (10 - 7) = 47 and a pick of 12 gives 52.
        stock.allocated_qty = rounded(stock.allocated_qty - (line.qty_2 - line.pick_qty), qd);
        if (!FileRewriteRow(TABLE_STOCK, kSlot, stock)) {
            stwait::refused(doc.failed, "stock.m", *Geterrcode());
            return Step::retry;
        }
    }
    FileUnlock(TABLE_STOCK, kSlot);
    return Step::done;
}

}  // namespace

// Adds a comment line at the end of the order saying which quantity was cut, and queues a log line
// in doc.log. Flag D picks the texts about the ordered quantity, other flags those about the
// allocated one. On false the reason is in doc.failed and the caller rolls the document back.
bool AddQuantityReducedComment(PickConfirmDoc &doc, const OpdetRec &line, char flag, const std::string &old_qty,
                               const std::string &new_qty, const StockRec &stock)
{
    const std::string order = padded(line.order_no, 10);
    int last = std::atoi(trimmed(line.line_no, 4).c_str());
    {
        OpdetRec next;
        char key[DBI_KEY_SIZE];
        fieldtext::copy(key, line_key(line).c_str());
        KeepStatus keep;
        // Walks from the cut line to the end of the order and keeps the highest line number met.
        while (FileReadRow(TABLE_OPDET, 1, 'N', 1, key, 0, next) && std::strncmp(next.order_no, order.c_str(), 10) == 0)
            last = std::max(last, std::atoi(trimmed(next.line_no, 4).c_str()));
    }
    const std::string number = fieldtext::printed("%4d", last + 1);
    // Line numbers take four characters: 12 is written as two blanks and 12, and 9999 + 1 would
    // need five, so the order can take no further line.
    if (number.size() > 4) {
        doc.failed = "opdet.m (" + trimmed(order.c_str()) + ": no line number left)";
        return false;
    }
    OpdetRec comment;
    std::memset(&comment, 0, sizeof comment);
    fieldtext::fill(comment.order_no, order.c_str());
    fieldtext::copy(comment.line_no, number.c_str());
    // sales_work takes only lines of kind P, so a later run passes this line over.
    comment.line_kind[0] = 'C';
    {
        KeepStatus keep;
        fieldtext::fill(comment.warehouse, trimmed(GetSysKey("OPNOSTTYPE", "00")).c_str());
    }
    comment.flag_b[0] = 'C';
    const std::string description = trimmed(stock.description, sizeof stock.description - 1);
    const std::string product = trimmed(line.product, 20), warehouse = trimmed(line.warehouse, 2);
    const char *id = flag == 'D' ? "ord_qty_reduced" : "all_qty_reduced";
    const std::string text = fmsg(id, description.c_str(), product.c_str(), old_qty.c_str(), warehouse.c_str(), kNone);
    fieldtext::pad(comment.comment_text, text.c_str());
    if (!FileWriteRow(TABLE_OPDET, kSlot, comment, 1)) {
        stwait::refused(doc.failed, "opdet.m", *Geterrcode());
        return false;
    }
    if (flag == 'D')
        doc.log.emplace_back(fmsg("l_ord_qty_reduced", trimmed(order.c_str()).c_str(), trimmed(line.line_no, 4).c_str(),
                                  old_qty.c_str(), new_qty.c_str(), kNone));
    else
        doc.log.emplace_back(
            fmsg("l_all_qty_reduced", trimmed(order.c_str()).c_str(), trimmed(line.line_no, 4).c_str(), kNone));
    return true;
}

// Only collects the row; publish writes it once the document is kept. qty_before comes from
// ent_order_qty, so AllocateOrderLine must have set that before calling this.
void WriteConfirmException(PickConfirmDoc &doc, const OpheadRec &header, const OpdetRec &line,
                           const SlcustRec &customer, const SlcustX &customer_x, const StockRec &stock, int decimals)
{
    ConfirmExceptionRow r;
    std::memset(&r, 0, sizeof r);
    fieldtext::fill(r.warehouse, padded(line.warehouse, 2).c_str());
    fieldtext::fill(r.product, padded(line.product, 20).c_str());
    fieldtext::pad(r.line_key, line_key(line).c_str());
    fieldtext::copy(r.description, trimmed(line.description, 20).c_str());
    fieldtext::copy(r.qty_before, fieldtext::printed("%20.*f", decimals, line.ent_order_qty).c_str());
    fieldtext::copy(r.qty_confirmed, fieldtext::printed("%20.*f", decimals, line.pick_qty).c_str());
    fieldtext::copy(r.stock_unit, trimmed(stock.stock_unit, 10).c_str());
    fieldtext::copy(r.customer, trimmed(customer.account, 8).c_str());
    fieldtext::copy(r.customer_name, trimmed(customer.name, 32).c_str());
    r.order_cut[0] = customer_x.back_order_flag[0];
    fieldtext::copy(r.date_required, trimmed(header.required_date, 8).c_str());
    fieldtext::copy(r.transfer_order, trimmed(line.transfer_order, 10).c_str());
    doc.rows.push_back(r);
}

// Brings one line's allocation to its picked quantity and, when confirm is set, marks the line
// confirmed and settles any difference. done means the line is finished, failed that it is
// reported and the rest of the document may go on, retry that the whole document must be rolled
// back. The caller holds the line's lock.
PickStep AllocateOrderLine(PickConfirmDoc &doc, OpdetRec &line, OpdetX &x, OpdetlRec &line_fiscal,
                           const OpheadRec &header, OpheadlRec &order_fiscal, SlcustRec &customer,
                           SlcustX &customer_x, const ConfirmDetails *details, bool confirm)
{
    StockRec stock;
    char key[DBI_KEY_SIZE];
    StockRecKey1(key, padded(line.warehouse, 2).c_str(), padded(line.product, 20).c_str());
    const std::string stock_key = key;
    // An unlocked read, for the decimals, unit and description; allocate_stock takes the lock when
    // it needs the row.
    if (!FileReadRow(TABLE_STOCK, 1, 'D', 1, key, 0, stock)) {
        Seterrcode(NOERROR);
        doc.notice("cant_find_stock", trimmed(stock_key.c_str()));
        return Step::failed;
    }
    const int qd = stwait::quantity_decimals(stock);
    std::string method;
    {
        KeepStatus keep;
        method = trimmed(GetSysKey("STLIFOFIFO", "00"));
    }
    // With any other method no allocation is touched and the line goes straight on to the
    // confirmation.
    if (method == "LIFO" || method == "FIFO") {
        const Step s = allocate_stock(doc, line, header, stock, qd, confirm);
        if (s != Step::done) return s;
    }
    if (!confirm) return Step::done;

    // Keeps the quantity from before the confirmation, as qty_2 is overwritten further down.
    // WriteConfirmException and the test for exceptions read it.
    line.ent_order_qty = line.qty_2;
    // The mark that makes a rerun pass the line over.
    line.pick_confirmed[0] = 'C';
    fieldtext::copy(line.conf_user, ch_getuser());
    fieldtext::copy(line.conf_date, Getsysdate());
    if (details) {
        fieldtext::copy(line.conf_detail_1, details->detail_1);
        fieldtext::copy(line.conf_detail_2, details->detail_2);
        fieldtext::copy(line.conf_detail_3, details->detail_3);
        fieldtext::copy(line.conf_detail_4, details->detail_4);
        fieldtext::copy(line.conf_detail_5, details->detail_5);
    }
    // A difference either way counts. Header and line are copied as they stand now, before a cut
    // changes the line's quantities and value.
    if (line.line_kind[0] == 'P' && rounded(line.ent_order_qty, qd) != rounded(line.pick_qty, qd))
        doc.exceptions.emplace_back(header, line);

    if (rounded(line.qty_2, qd) == rounded(line.pick_qty, qd)) return rewrite_line(doc, line, x) ? Step::done : Step::retry;
    if (rounded(line.pick_qty, qd) > rounded(line.qty_2, qd)) {
        // Picked more than it held, all of it allocated: nothing was cut.
        const int cd = std::atoi(trimmed(line.qty_ou_decimals, 2).c_str());
        line.qty_2 = line.pick_qty;
        line.qty_ou_2 = DivideByUnitFactor(line.pick_qty, cd, line.unit_factor, line.unit_operator);
        // B marks a line still short of its order: 12 picked of 20 gives B, 12 of 12 a blank.
        line.flag_b[0] = line.quantity > line.pick_qty ? 'B' : ' ';
        return rewrite_line(doc, line, x) ? Step::done : Step::retry;
    }

    // Cut down to what was picked.
    const int cd = std::atoi(trimmed(line.qty_ou_decimals, 2).c_str());
    // Formatted before ReduceLineQuantity overwrites qty_ou; the comment line quotes it.
    const std::string old_qty = fieldtext::printed("%.*f", cd, line.qty_ou);
    const char flag = customer_x.back_order_flag[0];
    Customer locked;
    double old_value = 0;
    // Only flag D lowers the order's value, so only then is the customer row locked and its
    // order_total changed.
    if (flag == 'D') {
        if (!read_customer(customer.account, locked, kSlot, 1)) {
            if (*Geterrcode() == LOCKED) {
                stwait::note_held(doc.held, TABLE_SLCUST, trimmed(customer.account, 8), "customer_locked");
                return Step::retry;
            }
            doc.notice("cant_find_customer", trimmed(customer.account, 8));
            return Step::failed;
        }
        old_value = line.net_value;
    }
    // Rewrites the line itself and reports only through the error code, hence the test after it.
    ReduceLineQuantity(&order_fiscal, &line, &x, &line_fiscal, line.pick_qty, flag, customer.currency);
    if (*Geterrcode() < 0) {
        stwait::refused(doc.failed, "opdet.m", *Geterrcode());
        return Step::retry;
    }
    if (flag == 'D') {
        // Takes off just the difference: a net value going from 100 to 70 lowers order_total by
        // 30.
        locked.row.order_total -= old_value - line.net_value;
        SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTSC);
        if (!FileRewriteX(TABLE_SLCUST, kSlot, -1, &locked.row, &locked.x, nullptr, sizeof locked.row,
                          sizeof locked.x)) {
            stwait::refused(doc.failed, "slcust.m", *Geterrcode());
            return Step::retry;
        }
        FileUnlock(TABLE_SLCUST, kSlot);
        // The caller's copy follows the row, so later lines of the document see the new total.
        customer = locked.row;
        customer_x = locked.x;
    }
    const std::string new_qty = fieldtext::printed("%.*f", cd, line.qty_ou);
    if (!AddQuantityReducedComment(doc, line, flag, old_qty, new_qty, stock)) return Step::retry;
    doc.reduced = true;
    WriteConfirmException(doc, header, line, customer, customer_x, stock, qd);
    return Step::done;
}

namespace {

struct Source {
    OpheadRec header;
    OpheadlRec fiscal;
    Customer customer;
};

// The order, its fiscal record and its customer; false after the pop-up.
bool read_source(Doc &doc, const char *order_no, Source &s)
{
    std::memset(&s, 0, sizeof s);
    char key[DBI_KEY_SIZE];
    OpheadRecKey1(key, order_no);
    if (!FileReadRow(TABLE_OPHEAD, 1, 'D', 1, key, 0, s.header)) {
        // The miss becomes a notice, so the error code is cleared; the callers then end the
        // document with ok false but without a rollback.
        Seterrcode(NOERROR);
        doc.notice("cant_find_order", trimmed(order_no, 10));
        return false;
    }
    char fkey[DBI_KEY_SIZE];
    fieldtext::copy(fkey, padded(s.header.order_no, 10).c_str());
    {
        // The result is not tested: s was zeroed above, and the order goes on without a fiscal
        // record.
        KeepStatus keep;
        LpReadRec(1, 0, fkey, 0, &s.fiscal, LP_OP_HEADER);
    }
    if (!read_customer(s.header.account, s.customer, 1, 0)) {
        Seterrcode(NOERROR);
        doc.notice("cant_find_customer", trimmed(s.header.account, 8));
        return false;
    }
    return true;
}

// The sort group of the line: missing, excluded ("y") or to allocate.
enum class Group { missing, excluded, take };
// Builds the group key from the pick list's sort letters and the line's own values and looks it up
// in the current work table. Without a pick list the letters are empty.
Group sort_group(Doc &doc, const OpdetRec &line, const Source &s, const TransferPickListRec *pick_list)
{
    char values[5][21];
    SortFieldValues(pick_list ? pick_list->sort_letters : "", &s.customer.x, &s.header, &line, nullptr, values);
    const char *v[5] = {values[0], values[1], values[2], values[3], values[4]};
    char key[DBI_KEY_SIZE];
    SortGroupKey(key, v, padded(line.warehouse, 2).c_str(), padded(line.product, 20).c_str(),
                 pick_list ? pick_list->sort_letters : "");
    const int handle = SortGroupTable(PICK_WORK_CURRENT);
    SortGroupRow row;
    KeepStatus keep;
    // No table and no row both mean that the line belongs to no listed group, which fails the
    // line.
    if (handle < 0 || AReadRow(handle, DBI_READ_D, key, 1, 0, row) < 0) {
        doc.notice("no_pick_list_detail", trimmed(key));
        return Group::missing;
    }
    return row.excluded[0] == 'y' ? Group::excluded : Group::take;
}

// One line of a document: read under its lock, its group checked, then
// allocated and confirmed.
Step line_work(Doc &doc, const std::string &key, Source &s, const TransferPickListRec *pick_list, bool use_group,
               bool sales_mode, const ConfirmDetails *details, bool confirm)
{
    OpdetRec line;
    OpdetX x;
    bool found = false;
    if (read_line(doc, key, line, x, found) == Step::retry) return Step::retry;
    if (!found) {
        Seterrcode(NOERROR);
        doc.notice("cant_find_orderline", trimmed(key.substr(0, 10).c_str()), trimmed(key.substr(10).c_str()));
        return Step::failed;
    }
    struct Unlock {
        ~Unlock() { FileUnlock(TABLE_OPDET, kSlot); }
    } unlock;
    // Tested again under the lock, since another process may have confirmed the line after the
    // caller's peek.
    if (line.pick_confirmed[0] == 'C') return Step::done;
    if (use_group) {
        // In sales mode the group is looked up as if the line had no transfer order and no
        // confirmation mark; the copy keeps the real line unchanged.
        OpdetRec grouped = line;
        if (sales_mode) {
            std::memset(grouped.transfer_order, 0, sizeof grouped.transfer_order);
            grouped.pick_confirmed[0] = '\0';
        }
        const Group g = sort_group(doc, grouped, s, pick_list);
        if (g == Group::missing) return Step::failed;
        // An excluded line is left alone and does not fail the document.
        if (g == Group::excluded) return Step::done;
    }
    OpdetlRec fiscal;
    std::memset(&fiscal, 0, sizeof fiscal);
    {
        char fkey[DBI_KEY_SIZE];
        fieldtext::copy(fkey, key.c_str());
        KeepStatus keep;
        LpReadRec(1, 0, fkey, 0, &fiscal, LP_OP_LINE);
    }
    const Step step =
        AllocateOrderLine(doc, line, x, fiscal, s.header, s.fiscal, s.customer.row, s.customer.x, details, confirm);
    if (step == Step::done) kill_point();
    return step;
}

// The lines of a transfer order (false: roll back and wait).
bool transfer_work(Doc &doc, const TransferOrderRec &to, bool given, const TransferPickListRec *pick_list,
                   const ConfirmDetails *details)
{
    gettime();
    Source s;
    // Returning true with ok false ends the document without a rollback and lets the notice be
    // shown; a false answer is for rows worth waiting for.
    if (!read_source(doc, to.sales_order, s)) {
        doc.ok = false;
        return true;
    }
    TransferPickListRec own;
    // Without a given list the one named on the transfer order is read, and the document fails if
    // it is missing.
    if (!given || !pick_list) {
        char key[DBI_KEY_SIZE];
        TransferPickListRecKey1(key, padded(to.warehouse, 2).c_str(), padded(to.pick_list, 6).c_str());
        if (!FileReadRow(TABLE_STTOPL, 1, 'D', 1, key, 0, own)) {
            Seterrcode(NOERROR);
            doc.notice("pick_list_missing", trimmed(to.pick_list, 6));
            doc.ok = false;
            return true;
        }
        pick_list = &own;
    }
    const std::string number = trimmed(to.number, 10);
    for (const std::string &key : order_line_keys(padded(to.sales_order, 10))) {
        OpdetRec peek;
        char k[DBI_KEY_SIZE];
        fieldtext::copy(k, key.c_str());
        // A look without a lock, to pass over lines that are gone, confirmed or on another
        // transfer order; line_work reads the line again under its lock.
        if (!FileReadRow(TABLE_OPDET, 1, 'D', 1, k, 0, peek)) continue;
        if (trimmed(peek.transfer_order, 10) != number || peek.pick_confirmed[0] == 'C') continue;
        // given serves twice: with a given pick list the line's group is checked and the line
        // confirmed, without one it is only allocated.
        const Step step = line_work(doc, key, s, pick_list, given, false, details, given);
        // The first held row ends the attempt, since the whole document is rolled back; a failed
        // line lets the next ones go on.
        if (step == Step::retry) return false;
        if (step == Step::failed) doc.ok = false;
    }
    Seterrcode(NOERROR);
    return true;
}

// The order's own stock lines, on no transfer order.
bool sales_work(Doc &doc, const OpheadRec &header, const TransferPickListRec *pick_list,
                const ConfirmDetails *details)
{
    gettime();
    Source s;
    if (!read_source(doc, header.order_no, s)) {
        doc.ok = false;
        return true;
    }
    s.header = header;
    for (const std::string &key : order_line_keys(padded(header.order_no, 10))) {
        OpdetRec peek;
        char k[DBI_KEY_SIZE];
        fieldtext::copy(k, key.c_str());
        if (!FileReadRow(TABLE_OPDET, 1, 'D', 1, k, 0, peek)) continue;
        if (peek.line_kind[0] != 'P' || peek.pick_confirmed[0] == 'C' || !blank(peek.transfer_order, 10)) continue;
        const Step step = line_work(doc, key, s, pick_list, true, true, details, true);
        if (step == Step::retry) return false;
        if (step == Step::failed) doc.ok = false;
    }
    Seterrcode(NOERROR);
    return true;
}

// What a kept document leaves to be seen: its exceptions listed and
// written, its log lines and pop-ups.
void publish(const Doc &doc)
{
    for (const auto &e : doc.exceptions) OpExceptionList(EXC_ADD, 1, &e.first, &e.second, nullptr);
    const int table = ConfirmExceptionTable(PICK_WORK_CURRENT);
    for (const ConfirmExceptionRow &r : doc.rows)
        if (table >= 0) AWriteRow(table, r, 0);
    for (const std::string &line : doc.log) printlog(line.c_str(), kNone);
}

void show(const Doc &doc)
{
    for (const Notice &n : doc.notices)
        fpopmsg(n.id.c_str(), n.a.c_str(), n.b.c_str(), n.c.c_str(), kNone);
}

// The work of one document kept whole; the result as the document's own.
template <class Work>
bool run_document(Doc &doc, Work &&work)
{
    // Lives outside the attempts, so wait_for can count across them.
    int busy_tries = 0;
    const bool kept = RunWholeOrWait(
        [&] {
            // Each attempt starts empty; otherwise notices, rows and log lines of a rolled-back
            // attempt would show twice.
            doc = Doc{};
            // A work that ends well is still not kept when a nested call has failed the
            // transaction.
            return work() && dbi_txn_failure() == NOERROR;
        },
        [&] { return stwait::wait_for(doc.held, busy_tries, doc.failed); });
    if (kept) publish(doc);
    // Pop-ups wait until the transaction has ended, so the document is not held open while someone
    // reads them.
    show(doc);
    if (!kept && !doc.failed.empty()) fpopmsg("allocation_failed", doc.failed.c_str(), kNone);
    if (!kept) doc.ok = false;
    // False covers a kept document with a failed line as well as one rolled back.
    return doc.ok;
}

void load_settings()
{
    KeepStatus keep;
    StLoadStockSettings(0, nullptr);
}

// The allocation-order table's numbers, in its order.
std::vector<std::string> listed_numbers()
{
    std::vector<std::string> out;
    const int handle = AllocOrderTable(PICK_WORK_CURRENT);
    if (handle < 0) return out;
    AllocOrderRow row;
    char key[DBI_KEY_SIZE] = "";
    KeepStatus keep;
    for (int st = AReadRow(handle, DBI_READ_F, key, 1, 0, row); st >= 0;
         st = AReadRow(handle, DBI_READ_N, key, 1, 0, row))
        out.push_back(trimmed(row.number, 10));
    return out;
}

}  // namespace

extern "C" {

double AllocatedQuantity(const char *order_ref) { return StSumAllocations(order_ref); }

// Cuts the line to quantity. Flag D lowers the order itself: 10 ordered and 6 picked becomes an
// order for 6, with value and tax worked out anew. Other flags leave the 10 and the value alone
// and mark the line B. The outcome is left in the error code, as nothing is returned.
void ReduceLineQuantity(const OpheadlRec *order_fiscal, OpdetRec *line, OpdetX *x, OpdetlRec *line_fiscal,
                        double quantity, char flag, const char *currency)
{
    const int cd = std::atoi(trimmed(line->qty_ou_decimals, 2).c_str());
    line->qty_2 = quantity;
    line->qty_ou_2 = DivideByUnitFactor(quantity, cd, line->unit_factor, line->unit_operator);
    if (flag == 'D') {
        OpCurrencyContext context;
        std::memset(&context, 0, sizeof context);
        OpSetDocCurrency(&context, trimmed(currency, 3).c_str());
        line->quantity = quantity;
        line->qty_ou = line->qty_ou_2;
        line->flag_b[0] = ' ';
        // A copy, since the parameter is const and the call takes a pointer it could write
        // through; a null record becomes a zeroed one.
        OpheadlRec header_fiscal = order_fiscal ? *order_fiscal : OpheadlRec{};
        OpCalcLineValueAndTax(&line->net_value, line->qty_ou, line->net_price, line, context.decimals, line_fiscal,
                              &header_fiscal, x);
    } else {
        line->flag_b[0] = line->quantity > quantity ? 'B' : ' ';
    }
    SelectExtensions(TABLE_OPDET, -1);
    // A failure that left no error code gets one, or the caller would take the cut as written.
    if (!FileRewriteX(TABLE_OPDET, kSlot, -1, line, x, nullptr, sizeof *line, sizeof *x) && *Geterrcode() >= 0)
        Seterrcode(ERROR);
}

// One transfer order as one document; 1 when it is kept with no line failed. reduced is set to -1
// after a cut and otherwise left alone, so the caller must preset it. Without a given pick list
// the lines are allocated but not confirmed.
int AllocateTransferOrder(const TransferOrderRec *transfer, int pick_list_given, int *reduced,
                          const TransferPickListRec *pick_list, const ConfirmDetails *details)
{
    load_settings();
    Doc doc;
    const bool ok = run_document(doc, [&] { return transfer_work(doc, *transfer, pick_list_given != 0, pick_list, details); });
    if (doc.reduced && reduced) *reduced = -1;
    return ok ? 1 : 0;
}

// As for a transfer order, but the lines are always confirmed, and only those of kind P on no
// transfer order are taken.
int AllocateSalesOrder(const OpheadRec *header, int *reduced, const TransferPickListRec *pick_list,
                       const ConfirmDetails *details)
{
    load_settings();
    Doc doc;
    const bool ok = run_document(doc, [&] { return sales_work(doc, *header, pick_list, details); });
    if (doc.reduced && reduced) *reduced = -1;
    return ok ? 1 : 0;
}

// Each listed number is a document of its own, a sales order in sales mode and otherwise a
// transfer order of the warehouse. One that fails does not stop the rest, but the result is then
// 0.
int AllocateByAllocOrder(const char *warehouse, int pick_list_given, const TransferPickListRec *pick_list,
                         const ConfirmDetails *details, int sales_mode)
{
    load_settings();
    bool all = true;
    for (const std::string &number : listed_numbers()) {
        Doc doc;
        bool ok;
        if (sales_mode) {
            ok = run_document(doc, [&] {
                OpheadRec header;
                char key[DBI_KEY_SIZE];
                OpheadRecKey1(key, number.c_str());
                // Locked for the whole attempt, so the header handed to sales_work cannot change
                // under it.
                if (!FileReadRow(TABLE_OPHEAD, kSlot, 'D', 1, key, 1, header)) {
                    if (*Geterrcode() == LOCKED) {
                        stwait::note_held(doc.held, TABLE_OPHEAD, padded(number.c_str(), 10), "order_locked");
                        return false;
                    }
                    Seterrcode(NOERROR);
                    doc.notice("cant_find_order", number);
                    doc.ok = false;
                    return true;
                }
                const bool done = sales_work(doc, header, pick_list, details);
                FileUnlock(TABLE_OPHEAD, kSlot);
                return done;
            });
        } else {
            ok = run_document(doc, [&] {
                TransferOrderRec to;
                char key[DBI_KEY_SIZE];
                TransferOrderRecKey1(key, "S", padded(warehouse, 2).c_str(), number.c_str());
                // Locked like the order above; a held row sends the document back to wait, a
                // missing one is reported and passed over.
                if (!FileReadRow(TABLE_STTORD, kSlot, 'D', 1, key, 1, to)) {
                    if (*Geterrcode() == LOCKED) {
                        stwait::note_held(doc.held, TABLE_STTORD, key, "to_locked");
                        return false;
                    }
                    Seterrcode(NOERROR);
                    doc.notice("to_missing", number);
                    doc.ok = false;
                    return true;
                }
                const bool done = transfer_work(doc, to, pick_list_given != 0, pick_list, details);
                FileUnlock(TABLE_STTORD, kSlot);
                return done;
            });
        }
        if (!ok) all = false;
    }
    return all ? 1 : 0;
}

}
