// Purchase orders for sales-order lines bought one line per order: each
// bought line gets a purchase order of its own with the stock item's
// supplier, the order cross-reference records which, and the stock item's
// quantity on order follows what is ordered.
//
// Each line's purchase order, its stock change and its cross-reference are
// one transaction: a failure leaves none of them. Nobody is kept waiting
// inside it: a stock row held elsewhere rolls the line back, the wait comes
// after, and the line is tried again; messages are shown once it has ended.
#include "opgenpo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "korel.h"
#include "opsalesline.h"
#include "oprecs.h"
#include "pcpocreate.h"
#include "plrecs.h"
#include "poexrate.h"
#include "pogenord1.h"
#include "ponl.h"
#include "porecs.h"
#include "posettings.h"
#include "predicates.h"
#include "purchase.h"
#include "scopes.h"
#include "sorders.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "ectrade.h"
#include "xstructs.h"

namespace {

using fieldtext::blank;
using fieldtext::copy;
using fieldtext::trimmed;
using salesline::add_on_order;
using salesline::decimals_of;
using salesline::differs;
using salesline::outstanding;
using salesline::read_stock_locked;
using salesline::stock_key_of;
using salesline::wait_for_stock;

// Ten characters and a terminator. create_order fills it from the number allocator and
// OpPoAmendLine from the first ten characters of the line key; both routes hand out its address,
// so a caller that needs the number later must copy it. A failed creation empties it.
char g_number[11];   // the purchase order of the last line created or amended

// What became of one sales line; a message is shown after the transaction.
enum class Outcome { kDone, kStockBusy, kNoNumber, kStockMissing, kNoSupplier, kBlocked, kFailed };

// The outcome starts as kFailed, so a path that returns without naming a reason counts as a
// failure and is never taken for a finished order.
struct Attempt {
    Outcome outcome = Outcome::kFailed;
    std::string argument;   // the message's argument
};

// Meant to run after the rollback, since a message can wait on the user while locks would be held.
// kStockBusy has no message because the caller waits and tries again; kFailed ends silently here.
void show_outcome(const Attempt &a)
{
    switch (a.outcome) {
    case Outcome::kNoNumber: fpopmsg("pop_numbers_used"); break;
    case Outcome::kStockMissing: fpopmsg("stock_missing", a.argument.c_str()); break;
    case Outcome::kNoSupplier: fpopmsg("supplier_invalid", a.argument.c_str()); break;
    case Outcome::kBlocked: fpopmsg("no_pop_allowed", a.argument.c_str()); break;
    default: break;
    }
}

// Fills the optional header extensions and selects the matching extension tables. It has to run
// before the FileWriteX in build_header, which writes x with the header.
void fill_route_extension(PoheadX &x, const PlsuppRec &supplier, const OpheadRec &ophead, const char *number)
{
    const bool projects = salesline::projects_in_use();
    const bool types = IsDa0569Installed() != 0;
    const bool fax = IsDa0537Installed() != 0;
    // Two conditions must both hold: OPPOBACK is yes, and at least one of the three features is in
    // use. Otherwise x stays as start_header left it and no extension table is selected here.
    if (!IsSysKeyYes("OPPOBACK", "00") || !(types || fax || projects)) return;
    if (types) salesline::fill_order_type(x, number);
    if (fax) copy(x.fax, supplier.ext_text, 20);
    if (types || fax)
        for (int group : {TABLE_POHEADEU, TABLE_POHDRT, TABLE_POHEADX1}) SelectExtensions(TABLE_POHEAD, group);
    if (projects) {
        salesline::fill_project(x, ophead);
        SelectExtensions(TABLE_POHEAD, TABLE_POHDPJ);
    }
}

// The sales order's five delivery lines, or none at all.
void fill_delivery(PoheadRec &h, const OpheadRec &ophead, bool from_order)
{
    // Pointers to whole 65-byte arrays, so a header field of another size would not compile; the
    // copy below is limited to 64 characters for that reason.
    char(*to[])[65] = {&h.del_address_1, &h.del_address_2, &h.del_address_3,
                       &h.del_address_4, &h.del_address_5, &h.del_address_6};
    // The sales order supplies five lines, so the sixth entry is an empty text that clears
    // del_address_6. When from_order is false all six are cleared, which also removes anything
    // start_header may have put there.
    const char *from[] = {ophead.del_address_1, ophead.del_address_2, ophead.del_address_3,
                          ophead.del_address_4, ophead.del_address_5, ""};
    for (int i = 0; i < 6; ++i) copy(*to[i], from_order ? from[i] : "", 64);
}

// The header builder of this route. 1 written (kept locked), 0 no supplier,
// -1 a blocked supplier or a failed write (attempt says which).
int build_header(const char *number, const char *required_date, const StockRec &stock, PlsuppRec &supplier,
                 const OpheadRec &ophead, PoheadRec &h, const char *header_flag, Attempt &attempt)
{
    // Zero is kept apart from -1 because create_order turns it into kNoSupplier, with the stock
    // key already in attempt.argument as the message's argument.
    if (!OpPoSupplierForStock(&stock, &supplier)) return 0;
    if (salesline::supplier_blocked(supplier)) {
        attempt.outcome = Outcome::kBlocked;
        // Replaces the stock key that create_order put there, because the message for a blocked
        // supplier names the supplier.
        attempt.argument = trimmed(supplier.supplier, 8);
        return -1;
    }
    const PoSettings *settings = LoadOpPoSettings();
    PoheadX x;
    salesline::start_header(h, x, supplier, number, required_date, header_flag);
    // An empty text printed to a width gives blanks: twenty spaces here, ten in each memo. The
    // fields are thus blank-filled, not empty strings.
    std::snprintf(h.supp_ref, sizeof h.supp_ref, "%20s", "");
    std::snprintf(h.memo_1, sizeof h.memo_1, "%10s", "");
    std::snprintf(h.memo_2, sizeof h.memo_2, "%10s", "");
    PoApplyTransactionCodes(&h, nullptr, &supplier);
    fill_delivery(h, ophead, settings->order_address != 0);
    // The stock item's buyer is used only under setting 'A'; under any other value the field
    // becomes eight blanks, replacing whatever was filled in earlier.
    if (settings->buyer_auth == 'A') copy(h.buyer, stock.buyer, 8);
    else std::snprintf(h.buyer, sizeof h.buyer, "%8s", "");
    PoSetOrderDates(&h, &x);
    fill_route_extension(x, supplier, ophead, number);
    SelectExtensions(TABLE_POHEAD, TABLE_POHEADEDI);
    // Both the result and the status word have to be good. A failure sets no outcome, so the
    // attempt keeps kFailed and the caller rolls back.
    if (!FileWriteX(TABLE_POHEAD, 2, -1, &h, &x, 0, sizeof h, sizeof x) || *Geterrcode() < 0) return -1;
    if (IsEcTradeInUse()) EcPoHeaderScreen(h.order_no, 1);
    return 1;
}

// The purchase-order line of a sales line through the engine's twin.
const PodetRec *write_line(const char *number_or_line_key, const char *required_date, StockRec &stock,
                           const OpdetRec &line, const PlsuppRec &supplier, PoheadRec &header,
                           const StockX &stock_x, int *group_flag)
{
    // The first argument chooses the action: create_order passes the ten-character order number to
    // add a line, OpPoAmendLine passes a line key to amend one. Null means that nothing usable was
    // written.
    const PodetRec *written = salesline::write_or_amend(*LoadOpPoSettings(), number_or_line_key, required_date,
                                                        stock, line, supplier, header, stock_x, "     ", "",
                                                        group_flag);
    // With this feature on, the sales line's price reference is stored in an extension row of its
    // own, keyed by the purchase order. It belongs to the caller's transaction like the line
    // itself.
    if (written && IsPrDa0558InUse()) {
        const std::string key = salesline::key_of(line);
        const char *reference = OpDetPriceRef(key.c_str());
        char share[40];
        // The key is always 29 characters: "O", the order number padded to 22, then six zeros (1 +
        // 22 + 6). The %.29s below stores exactly that length.
        std::snprintf(share, sizeof share, "O%-22.22s000000", written->order_no);
        PonlextRec row;
        std::memset(&row, 0, sizeof row);
        char k[FILE_KEY_LEN + 1];
        // The read gets a copy of the key, so share stays as built for storing in the row.
        std::snprintf(k, sizeof k, "%s", share);
        // The row is looked up first because an amended order may already have one: a found row is
        // rewritten with its other fields kept, a new one starts from the zeroed record.
        const bool found = FileReadRow(TABLE_PONLEXT, 2, 'D', 1, k, 1, row) != 0;
        std::snprintf(row.nl_key, sizeof row.nl_key, "%.29s", share);
        std::snprintf(row.project, sizeof row.project, "%.20s", reference ? reference : "");
        // A missing reference is stored as an empty project, so rewriting also clears an old
        // reference.
        const bool stored = found ? FileRewriteRow(TABLE_PONLEXT, 2, row) : FileWriteRow(TABLE_PONLEXT, 2, row, 0);
        KeepStatus keep;
        FileUnlock(TABLE_PONLEXT, 2);
        // Returning null makes the caller treat the whole line as failed, so a purchase-order line
        // is not committed without its reference row.
        if (!stored) return nullptr;
    }
    return written;
}

// One purchase order for one sales line, inside the caller's transaction.
Attempt create_order(const OpdetRec &line, const char *required_date, const char *header_flag,
                     const OpheadRec &ophead, int *group_flag)
{
    Attempt attempt;
    // The number is taken inside the transaction and before the stock row is read, so each retry
    // after a busy stock row asks for a number again.
    if (!OpPoNextOrderNumber(g_number)) {
        attempt.outcome = Outcome::kNoNumber;
        return attempt;
    }
    const std::string stock_key = stock_key_of(line);
    StockRec stock;
    StockX stock_x;
    const int status = read_stock_locked(stock_key, stock, stock_x);
    // Set before the status is tested, because three outcomes use it: the wait for a busy row, the
    // message for missing stock and the message for a missing supplier.
    attempt.argument = stock_key;
    // Tested before the general negative check, so that a row held elsewhere is retried instead of
    // being reported as missing.
    if (status == LOCKED) {
        attempt.outcome = Outcome::kStockBusy;
        return attempt;
    }
    if (status < 0) {
        attempt.outcome = Outcome::kStockMissing;
        return attempt;
    }
    PlsuppRec supplier;
    PoheadRec header;
    const int built = build_header(g_number, required_date, stock, supplier, ophead, header, header_flag, attempt);
    if (built == 0) attempt.outcome = Outcome::kNoSupplier;
    if (built != 1) return attempt;
    const PodetRec *po_line = write_line(g_number, required_date, stock, line, supplier, header, stock_x, group_flag);
    // Quantity on order rises by what is still to supply: with quantity 10 and qty_2 4 it rises by
    // 6. kDone needs both the line and the stock rewrite; if the line failed, the stock is not
    // touched.
    if (po_line && add_on_order(stock, line, outstanding(line), "optopo")) attempt.outcome = Outcome::kDone;
    return attempt;
}

bool bought_for_order(const OpdetRec &line) { return line.line_kind[0] == 'P'; }

// An open purchase-order line of the sales line through its cross-reference.
bool linked_line_open(const OpdetRec &line, PodetRec &po_line)
{
    return OpPoLinkedLineOpen(&line, &po_line) != 0;
}

// The popup is closed only if the walk opened it, and before the message appears. group_flag is
// gathered over all lines, so the user sees that message at most once per walk.
void end_walk(bool shown, int group_flag)
{
    if (shown) popdown();
    if (group_flag) fpopmsg("grp_accounts_present");
}

}  // namespace

extern "C" {

// Setting 'P' takes supplier_1 and 'L' takes supplier_2. Any other setting leaves the code blank
// and answers 0, as does a stock item whose chosen field is blank or a supplier file that does not
// open.
int OpPoSupplierForStock(const StockRec *stock, PlsuppRec *supplier_out)
{
    const char select = LoadOpPoSettings()->supp_select[0];
    char code[9] = "";
    if (select == 'P') copy(code, stock->supplier_1, 8);
    else if (select == 'L') copy(code, stock->supplier_2, 8);
    if (blank(code)) return 0;
    int handle = -1;
    const std::string path = salesline::path_in("PLFILESDD", "plsupp.m");
    if (AOpen(path.c_str(), nullptr, DBI_MODE_ENQUIRY, 0, &handle, 1, 0) < 0 || handle < 0) return 0;
    char key[FILE_KEY_LEN + 1];
    PlsuppRecKey1(key, code);
    PlsuppRec scratch;
    // The row goes to a scratch record when the caller only asks whether the supplier exists, as
    // OpPoStockHasSupplier does.
    const bool found = AReadRow(handle, DBI_READ_D, key, 1, 0, *(supplier_out ? supplier_out : &scratch)) >= 0;
    KeepStatus keep;
    dbi_close(handle, 0);
    return found ? 1 : 0;
}

int OpPoStockHasSupplier(const StockRec *stock) { return OpPoSupplierForStock(stock, nullptr); }

// One line with qty_2 or qty_3 above zero is enough. The walk has no early stop, so the remaining
// lines are still read after a hit.
int OpPoLinesInProgress(const char *order_number)
{
    int answer = 0;
    salesline::for_each_line(order_number, [&](const OpdetRec &line) {
        if (bought_for_order(line) && (line.qty_2 > 0 || line.qty_3 > 0)) answer = 1;
    });
    return answer;
}

int OpPoLinkedLineOpen(const OpdetRec *line, PodetRec *po_line_out)
{
    const std::string key = salesline::key_of(*line);
    const char *number = OpXrefFind(LoadOpPoSettings()->op_dir, 1, key.c_str());
    // A cross-reference can exist with a blank number, as OpPoCreateOrder writes one for a line it
    // could not buy; that counts as not linked.
    if (!number || blank(number)) return 0;
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%-10.10s", number);
    PoheadRec header;
    if (!FileReadRow(TABLE_POHEAD, 1, 'D', 1, k, 0, header)) {
        // A purchase order no longer on file only means that there is no open line. Any other read
        // error goes to aborterr, because treating it as "not open" could lead to buying the line
        // twice.
        if (*Geterrcode() == MISSING) return 0;
        aborterr(fmsg("read_error", k, "poheadm", 0));
    }
    if (header.order_status[0] == 'C') return 0;
    // Orders of this route hold one line, so the line number is fixed at 1. Number "PO1234" gives
    // "PO1234", four blanks and "   1": 14 characters.
    std::snprintf(k, sizeof k, "%-10.10s%4d", number, 1);
    if (!FileReadRow(TABLE_PODET, 1, 'D', 1, k, 0, *po_line_out)) aborterr(fmsg("read_error", k, "podetm", 0));
    const char status = po_line_out->line_status[0];
    // An empty, blank or 'I' status counts as open. The record has been copied to the caller in
    // either case, so only the result tells whether it may be amended.
    return status == '\0' || status == ' ' || status == 'I' ? -1 : 0;
}

const char *OpPoCreateOrder(const OpdetRec *sales_line, const OpheadRec *ophead, const char *header_flag,
                            int *group_flag)
{
    const OpdetRec &line = *sales_line;
    const char *dir = LoadOpPoSettings()->op_dir;
    // Each pass is a transaction of its own. Only a busy stock row leads to another pass; every
    // other outcome returns.
    for (;;) {
        Attempt attempt;
        TransactionScope tx;
        tx.begin();
        attempt = create_order(line, ophead->required_date, header_flag, *ophead, group_flag);
        if (attempt.outcome == Outcome::kDone) {
            // Written before the commit, so that the purchase order and the link to it appear
            // together. A failed link or a failed commit turns the outcome into kFailed.
            OpXrefWrite(dir, &line, g_number);
            if (*Geterrcode() >= 0 && tx.end(true)) return g_number;
            attempt.outcome = Outcome::kFailed;
        }
        // The rollback comes before the wait and before the message, so neither is reached with
        // this transaction's locks held.
        tx.end(false);
        if (attempt.outcome == Outcome::kStockBusy) {
            wait_for_stock(attempt.argument);
            continue;
        }
        show_outcome(attempt);
        g_number[0] = '\0';
        // Written after the rollback, so this record of an unbought line survives although the
        // order itself was dropped.
        OpXrefWrite(dir, &line, "");
        return nullptr;
    }
}

int OpPoCreateForOrder(const OpheadRec *ophead, const char *header_flag)
{
    int created = 0, group_flag = 0;
    bool shown = false;
    const char *dir = LoadOpPoSettings()->op_dir;
    salesline::for_each_line(ophead->order_no, [&](const OpdetRec &line) {
        // Lines with no positive quantity, or with anything already in qty_2, are left alone.
        if (!bought_for_order(line) || !(line.quantity > 0) || line.qty_2 != 0) return;
        if (OpXrefExists(dir, 1, salesline::key_of(line).c_str())) return;
        // Opened at the first line that is really to be bought, so an order with nothing to buy
        // shows no popup.
        if (!shown) popup("creating_btbs");
        shown = true;
        created += OpPoCreateOrder(&line, ophead, header_flag, &group_flag) ? 1 : 0;
    });
    end_walk(shown, group_flag);
    return created;
}

const char *OpPoAmendLine(const char *line_key, const char *stock_key_text, const char *required_date,
                          const OpdetRec *line, int *group_flag)
{
    // The line key begins with the order number: its first ten characters select the header here,
    // and all 14 select the line below.
    std::snprintf(g_number, sizeof g_number, "%-10.10s", line_key);
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", g_number);
    PoheadRec header;
    PlsuppRec supplier;
    PodetRec po_line;
    if (!FileReadRow(TABLE_POHEAD, 1, 'D', 1, k, 0, header)) return nullptr;
    std::snprintf(k, sizeof k, "%-8.8s", header.supplier);
    if (!FileReadRow(TABLE_PLSUPP, 1, 'D', 1, k, 0, supplier)) return nullptr;
    std::snprintf(k, sizeof k, "%.14s", line_key);
    if (!FileReadRow(TABLE_PODET, 1, 'D', 1, k, 0, po_line)) return nullptr;
    // Read before the amendment, as the stock row must later move by the difference and not by the
    // full quantity.
    const double before = po_line.qty_outstanding;
    const std::string stock_key = stock_key_text ? stock_key_text : stock_key_of(*line);
    for (;;) {
        TransactionScope tx;
        tx.begin();
        StockRec stock;
        StockX stock_x;
        const int status = read_stock_locked(stock_key, stock, stock_x);
        if (status == LOCKED) {
            tx.end(false);
            wait_for_stock(stock_key);
            continue;
        }
        if (status < 0) {
            tx.end(false);
            fpopmsg("stock_missing", stock_key.c_str());
            return nullptr;
        }
        const PodetRec *amended = write_line(line_key, required_date, stock, *line, supplier, header, stock_x,
                                             group_flag);
        // An amendment from 10 to 7 gives -3 and lowers the quantity on order; one from 7 to 10
        // raises it by 3. A failed amendment gives 0, and ok is then false, so the stock is not
        // rewritten.
        const double change = amended ? voskround(amended->qty_outstanding - before, decimals_of(line->qty_decimals)) : 0;
        const bool ok = amended && add_on_order(stock, *line, change, "optopo");
        // One call ends the transaction either way; the number is answered only if the end
        // succeeds with ok true.
        return tx.end(ok) ? g_number : nullptr;
    }
}

int OpPoUpdateForOrder(const OpheadRec *ophead, const char *header_flag)
{
    int created = 0, group_flag = 0;
    bool shown = false;
    salesline::for_each_line(ophead->order_no, [&](const OpdetRec &line) {
        if (!bought_for_order(line)) return;
        if (!shown) popup("creating_btbs");
        shown = true;
        PodetRec po_line;
        if (linked_line_open(line, po_line)) {
            const double wanted = voskround(line.quantity - line.qty_2 + po_line.qty_received,
                                            decimals_of(line.qty_decimals));
            // Lines whose quantity already agrees, within the tolerance of differs, are skipped,
            // so an unchanged order causes no stock or purchase-order writes.
            if (differs(wanted, po_line.qty_outstanding)) {
                char key[PODET_M_KEY1_LEN + 1];
                OpPoAmendLine(PodetRecKey1(key, po_line.order_no, po_line.line_no), stock_key_of(line).c_str(),
                              ophead->required_date, &line, &group_flag);
            }
        } else if (line.flag_b[0] == 'B') {
            // Reached whenever no open linked line was found, which includes a link whose purchase
            // order is closed. flag_b alone then decides whether a new order is raised.
            created += OpPoCreateOrder(&line, ophead, header_flag, &group_flag) ? 1 : 0;
        }
    });
    end_walk(shown, group_flag);
    return created;
}

}  // extern "C"
