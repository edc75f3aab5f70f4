// Back-to-back purchase orders: a sales order's bought lines gathered into
// one purchase order per supplier, each sales line linked to the purchase
// line that buys it, the comment lines marked for copying added to every
// order raised, and the stock items' quantities on order raised.
//
// Each supplier's order is one transaction: its number, header, lines,
// links, comment lines, buyer and stock changes are kept or dropped
// together, so a failure leaves neither an order nor a link behind and the
// lines are bought by a later run. The sales lines are locked and their
// links looked at again inside it, so that two processes buying one sales
// order never buy a line twice. Nobody is kept waiting inside it: a row held
// elsewhere rolls the order back, the wait comes after, and the order is
// tried again; messages are shown once the transaction has ended.
#include "newtopo.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "korel.h"
#include "oprecs.h"
#include "opsalesline.h"
#include "pcpocreate.h"
#include "plrecs.h"
#include "poexrate.h"
#include "pogenord1.h"
#include "porecs.h"
#include "posettings.h"
#include "predicates.h"
#include "purchase.h"
#include "scopes.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "tax_services.h"
#include "xstructs.h"

namespace {

using fieldtext::blank;
using fieldtext::copy;
using fieldtext::trimmed;
using salesline::key_of;
using salesline::stock_key_of;

constexpr const char *kProgram = "newtopo";   // the on-order diagnostics' name of this route
// Any value in this key (section "00") takes the purchase order's supplier
// reference from the sales order.
constexpr const char *kSupplierRefKey = "OPB2BSREF";

// The characters of an order number (an order line's key adds four) and of a
// supplier code: narrower than the keys of their tables, so a longer text is
// cut to them before it goes to the key builder.
constexpr int kOrderNumberChars = 10;
constexpr int kSupplierChars = 8;

char *order_key(char *key, const char *number)
{
    char order[kOrderNumberChars + 1];
    std::snprintf(order, sizeof order, "%.*s", kOrderNumberChars, number);
    return PoheadRecKey1(key, order);
}

char *supplier_key(char *key, const char *code)
{
    char supplier[kSupplierChars + 1];
    std::snprintf(supplier, sizeof supplier, "%.*s", kSupplierChars, code);
    return PlsuppRecKey1(key, supplier);
}

// A message met inside a transaction, shown once it has ended.
struct Note {
    std::string id, argument;
};

Note g_header_note;   // why B2bBuildHeader's last header was not written

void show(const std::vector<Note> &notes)
{
    for (const Note &n : notes) fpopmsg(n.id.c_str(), n.argument.c_str());
}

// A comment line's code: three characters from where a stock line keeps
// its warehouse (the dictionary's warehouse column holds only two of them).
std::string comment_code(const OpdetRec &line)
{
    const char *at = reinterpret_cast<const char *>(&line) + offsetof(OpdetRec, warehouse);
    return trimmed(at, 3);
}

bool is_bundle(const OpdetRec &line) { return std::tolower(static_cast<unsigned char>(line.line_kind[0])) == 'b'; }

bool bought_line(const OpdetRec &line, bool bundles_held)
{
    return line.line_kind[0] == 'P' || (is_bundle(line) && !bundles_held);
}

bool linked(const OpdetRec &line) { return B2bLinkExists(key_of(line).c_str(), 1) != 0; }

struct Comment {
    std::string code, text;
};

bool copied_comment(const OpdetRec &line, const char *copy_codes)
{
    if (line.line_kind[0] != 'C') return false;
    const std::string code = comment_code(line);
    return code == "dd" || IsTokenInList(copy_codes, code.c_str());
}

// The date the line builder gets: the sales line's ship date with
// OPSHIPDATE "YES", else the order's required date.
const char *line_date(const OpdetRec &line, const OpheadRec &ophead)
{
    return IsSysKeyYes("OPSHIPDATE", "00") ? line.ship_date : ophead.required_date;
}

std::string supplier_of(const OpdetRec &line) { return trimmed(line.supplier, 8); }

// The lines one supplier's order is to buy, in line order.
struct SupplierOrder {
    std::string supplier;
    std::vector<OpdetRec> lines;
};

void add_to_orders(std::vector<SupplierOrder> &orders, const OpdetRec &line)
{
    const std::string supplier = supplier_of(line);
    for (SupplierOrder &o : orders)
        if (o.supplier == supplier) {
            o.lines.push_back(line);
            return;
        }
    orders.push_back({supplier, {line}});
}

// The buyer every line of an order agrees on (an empty one agrees with any).
struct CommonBuyer {
    std::string buyer;
    bool agreed = true;

    void add(const char *code)
    {
        const std::string b = trimmed(code, 8);
        if (!agreed || b.empty()) return;
        if (buyer.empty()) buyer = b;
        else if (b != buyer) agreed = false;
    }
};

// Reads a sales line by its key with the lock; the status.
int read_sales_line_locked(const std::string &key, OpdetRec &row)
{
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    FileReadRow(TABLE_OPDET, 2, 'D', 1, k, 1, row);
    return *Geterrcode();
}

void wait_for_sales_line(const std::string &key)
{
    const LockWait wait = {TABLE_OPDET, key.c_str(), LOCK_RETRY_ON_KEY, "opdet_locked", key.c_str(), nullptr};
    OpdetRec row;
    FileWaitForRow(wait, [&] { return read_sales_line_locked(key, row); });
    KeepStatus keep;
    FileUnlock(TABLE_OPDET, 2);
}

// Locks the sales lines of an order about to be raised and keeps those no
// process has linked meanwhile, as they stand now. busy: the key of a line
// another process holds (nothing is kept then).
std::vector<OpdetRec> claim_lines(const std::vector<OpdetRec> &lines, bool bundles_held, std::string &busy)
{
    std::vector<OpdetRec> claimed;
    for (const OpdetRec &line : lines) {
        OpdetRec now;
        const std::string key = key_of(line);
        const int status = read_sales_line_locked(key, now);
        if (status == LOCKED) {
            busy = key;
            return {};
        }
        if (status < 0 || !bought_line(now, bundles_held) || supplier_of(now) != supplier_of(line)) continue;
        if (!linked(now)) claimed.push_back(now);
    }
    return claimed;
}

// What the line builders take from the sales line: its code and its key,
// whose nominal codes the purchase line takes.
struct RouteCodes {
    char ref_code[6];
    std::string so_key;
    explicit RouteCodes(const OpdetRec &line) : so_key(key_of(line)) { copy(ref_code, line.b2b_flag, 5); }
};

// A bundle's own line is bought, its components are what stock counts.
bool counted_on_order(const OpdetRec &line)
{
    return std::toupper(static_cast<unsigned char>(line.line_kind[0])) != 'B';
}

// Reads the line's stock item locked, gives its buyer, lets write build the
// purchase line (true when written; change: how much more is on order) and
// moves the item's quantity on order; a B2B_LINE_ result.
template <typename Write>
int on_stock_item(const OpdetRec &line, char *buyer_out, Write &&write)
{
    buyer_out[0] = '\0';
    StockRec stock;
    StockX stock_x;
    const int status = salesline::read_stock_locked(stock_key_of(line), stock, stock_x);
    if (status == LOCKED) return B2B_LINE_STOCK_BUSY;
    if (status < 0) return B2B_LINE_NO_STOCK;
    copy(buyer_out, 9, stock.buyer, 8);
    double change = 0.0;
    bool ok = write(stock, stock_x, change);
    if (ok && counted_on_order(line) && change != 0.0) ok = salesline::add_on_order(stock, line, change, kProgram);
    KeepStatus keep;
    dbi_unlock(FileHandle(TABLE_STOCK, 2), 0);
    return ok ? B2B_LINE_WRITTEN : B2B_LINE_FAILED;
}

// The header builder's work; the message it would show goes to note.
int build_header(const char *supplier_code, const char *required_date, PoheadRec &h, PlsuppRec &supplier,
                 const OpheadRec &ophead, int copy_address, const char *header_flag, Note &note)
{
    char number[11];
    if (!PoNextOrderNumber(number)) return 0;
    if (!B2bSupplierExists(supplier_code, &supplier)) return 2;
    if (salesline::supplier_blocked(supplier)) {
        note = {"no_pop_allowed", trimmed(supplier_code, 8)};
        return 0;
    }
    PoheadX x;
    salesline::start_header(h, x, supplier, number, required_date, header_flag);
    if (!blank(GetSysKey(kSupplierRefKey, "00"))) fieldtext::pad(h.supp_ref, ophead.supp_ref, 21);
    else fieldtext::pad(h.supp_ref, "", 21);
    fieldtext::pad(h.memo_1, "", 10);
    fieldtext::pad(h.memo_2, "", 10);
    PoApplyTransactionCodes(&h, nullptr, &supplier);
    B2bCopyDeliveryAddress(copy_address, &h, &ophead);
    fieldtext::pad(h.buyer, "", 8);
    PoSetOrderDates(&h, &x);
    if (IsDa0569Installed() && IsSysKeyYes("OPPOBACK", "00")) salesline::fill_order_type(x, number);
    if (IsDa0537Installed()) copy(x.fax, supplier.ext_text, 20);
    for (int group : {TABLE_POHDRT, TABLE_POHEADEU, TABLE_POHEADX1}) SelectExtensions(TABLE_POHEAD, group);
    if (salesline::projects_in_use()) {
        salesline::fill_project(x, ophead);
        SelectExtensions(TABLE_POHEAD, TABLE_POHDPJ);
    }
    SelectExtensions(TABLE_POHEAD, TABLE_POHEADEDI);
    if (!FileWriteX(TABLE_POHEAD, 2, -1, &h, &x, 0, sizeof h, sizeof x) || *Geterrcode() < 0) {
        note = {"po_create_error", trimmed(number, 10)};
        return 0;
    }
    return 1;
}

// The common buyer into the order's header, rewritten in the open transaction.
bool set_buyer(const char *number, const std::string &buyer)
{
    PoheadRec h;
    char key[FILE_KEY_LEN + 1];
    order_key(key, number);
    if (!FileReadRow(TABLE_POHEAD, 2, 'D', 1, key, 1, h)) return false;
    fieldtext::pad(h.buyer, buyer.c_str(), 8);
    const bool ok = FileRewriteRow(TABLE_POHEAD, 2, h) != 0;
    KeepStatus keep;
    FileUnlock(TABLE_POHEAD, 2);
    return ok;
}

// What became of one supplier's order.
enum class Outcome { kDone, kNothing, kSalesLineBusy, kStockBusy };

struct Attempt {
    Outcome outcome = Outcome::kNothing;
    std::string busy;           // the row another process holds
    std::vector<Note> notes;    // shown after the transaction
};

// How lines go onto an order: a sales order's first purchase takes each
// line's whole quantity and gives the new order the buyer its lines agree
// on; lines bought after an amendment take what is outstanding.
using LineWriter = int (*)(const char *, const char *, const OpdetRec *, const PlsuppRec *, PoheadRec *,
                           PodetRec *, char *, int *);

struct OrderWork {
    LineWriter writer;
    bool new_order;   // the buyer is merged; comments only with a line written
};

// The lines, links, comment lines and buyer of an order whose header is
// in hand; false on a failed write. a.busy: a stock row held elsewhere.
bool fill_order(PoheadRec &h, const PlsuppRec &supplier, const std::vector<OpdetRec> &lines,
                const std::vector<Comment> &comments, const OpheadRec &ophead, const OrderWork &work,
                int *group_flag, Attempt &a, int &written)
{
    CommonBuyer buyer;
    for (const OpdetRec &line : lines) {
        PodetRec po_line;
        std::memset(&po_line, 0, sizeof po_line);
        char code[9];
        char number[11];
        std::snprintf(number, sizeof number, "%-10.10s", h.order_no);
        const int r = work.writer(number, line_date(line, ophead), &line, &supplier, &h, &po_line, code, group_flag);
        if (r == B2B_LINE_STOCK_BUSY) {
            a.busy = stock_key_of(line);
            return true;
        }
        if (r == B2B_LINE_NO_STOCK) {
            a.notes.push_back({"stock_missing", stock_key_of(line)});
            continue;
        }
        if (r != B2B_LINE_WRITTEN) return false;
        buyer.add(code);
        const std::string so_key = key_of(line);
        char po_key[PODET_M_KEY1_LEN + 1];
        PodetRecKey1(po_key, po_line.order_no, po_line.line_no);
        B2bLinkWrite(so_key.c_str(), 1, so_key.c_str(), po_key, line.ship_date, "", "N");
        if (*Geterrcode() < 0) return false;
        ++written;
    }
    if (work.new_order && written == 0) return true;
    for (const Comment &c : comments)
        if (B2bWriteComment(h.order_no, c.text.c_str(), c.code.c_str()) != 0) return false;
    if (work.new_order && LoadPoSettings()->buyer_auth == 'A' && buyer.agreed && !buyer.buyer.empty())
        return set_buyer(h.order_no, buyer.buyer);
    return true;
}

// The end of an order's work: what fill_order left says what became of it.
void settle(Attempt &a, bool ok, const char *number, bool changed)
{
    if (!a.busy.empty()) a.outcome = Outcome::kStockBusy;
    else if (!ok) a.notes.push_back({"po_create_error", trimmed(number, 10)});
    else if (changed) a.outcome = Outcome::kDone;
}

// A new order of one supplier, inside the caller's transaction.
Attempt raise_order(const SupplierOrder &order, const std::vector<Comment> &comments, const OpheadRec &ophead,
                    const char *header_flag, bool bundles_held, LineWriter writer, int *group_flag)
{
    Attempt a;
    const std::vector<OpdetRec> lines = claim_lines(order.lines, bundles_held, a.busy);
    if (!a.busy.empty()) {
        a.outcome = Outcome::kSalesLineBusy;
        return a;
    }
    if (lines.empty()) return a;
    PoheadRec h;
    PlsuppRec supplier;
    Note note;
    const int built = build_header(order.supplier.c_str(), ophead.required_date, h, supplier, ophead,
                                   LoadPoSettings()->order_address, header_flag, note);
    if (built == 2) {
        for (const OpdetRec &line : lines) a.notes.push_back({"supplier_invalid", stock_key_of(line)});
        return a;
    }
    if (built != 1) {
        if (!note.id.empty()) a.notes.push_back(note);
        return a;
    }
    PoBuildOrderLines(h.order_no);
    int written = 0;
    const bool ok = fill_order(h, supplier, lines, comments, ophead, {writer, true}, group_flag, a, written);
    PoEndOrderLines();
    settle(a, ok, h.order_no, written > 0);
    return a;
}

// An order's header and supplier, the header locked in the caller's
// transaction; false with the note to show when it cannot be had now.
bool take_header(const std::string &number, PoheadRec &h, PlsuppRec &supplier, Attempt &a)
{
    char key[FILE_KEY_LEN + 1];
    order_key(key, number.c_str());
    if (!FileReadRow(TABLE_POHEAD, 2, 'D', 1, key, 1, h)) {
        a.notes.push_back({*Geterrcode() == LOCKED ? "b2b_po_locked" : "po_read_error", number});
        return false;
    }
    if (B2bSupplierExists(h.supplier, &supplier)) return true;
    a.notes.push_back({"po_read_error", number});
    return false;
}

// Lines added to an order already open, with the comment lines: inside the
// caller's transaction. Its header, held by another process, is not waited for.
Attempt extend_order(const std::string &number, const std::vector<OpdetRec> &wanted,
                     const std::vector<Comment> &comments, const OpheadRec &ophead, bool bundles_held,
                     int *group_flag)
{
    Attempt a;
    const std::vector<OpdetRec> lines = claim_lines(wanted, bundles_held, a.busy);
    if (!a.busy.empty()) {
        a.outcome = Outcome::kSalesLineBusy;
        return a;
    }
    PoheadRec h;
    PlsuppRec supplier;
    if ((lines.empty() && comments.empty()) || !take_header(number, h, supplier, a)) return a;
    PoBuildOrderLines(h.order_no);
    int written = 0;
    const bool ok = fill_order(h, supplier, lines, comments, ophead, {B2bWriteLine, false}, group_flag, a, written);
    PoEndOrderLines();
    settle(a, ok, h.order_no, written > 0 || !comments.empty());
    return a;
}

// A linked purchase-order line brought to its sales line's quantity, in
// the caller's transaction; looked at again under the header's lock, so
// that two processes amending one order move the quantity on order once.
Attempt amend_line(const OpdetRec &line, const std::string &po_key, const OpheadRec &ophead, int *group_flag)
{
    Attempt a;
    PoheadRec h;
    PlsuppRec supplier;
    PodetRec po_line;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", po_key.c_str());
    if (!take_header(po_key.substr(0, 10), h, supplier, a)) return a;
    if (!FileReadRow(TABLE_PODET, 1, 'D', 1, key, 0, po_line)) {
        a.notes.push_back({"po_read_error", po_key});
        return a;
    }
    const double wanted =
        voskround(line.quantity - line.qty_2 + po_line.qty_received, salesline::decimals_of(line.qty_decimals));
    if (!salesline::differs(wanted, po_line.qty_outstanding)) return a;
    char code[9];
    const int r = B2bWriteLine(po_key.c_str(), line_date(line, ophead), &line, &supplier, &h, &po_line, code,
                               group_flag);
    if (r == B2B_LINE_STOCK_BUSY) a.busy = stock_key_of(line);
    else if (r == B2B_LINE_NO_STOCK) a.notes.push_back({"stock_missing", stock_key_of(line)});
    settle(a, r != B2B_LINE_FAILED, h.order_no, r == B2B_LINE_WRITTEN);
    return a;
}

// Runs one order's work in a transaction of its own until it is done or
// given up: a row another process holds is waited for after rolling back,
// then the work is tried again. 1 when its changes were kept.
template <typename Work>
int in_transaction(Work &&work)
{
    for (;;) {
        TransactionScope tx;
        tx.begin();
        Attempt a = work();
        bool kept = false;
        if (a.outcome == Outcome::kDone) {
            tx.open = false;
            kept = dbi_commitx() >= 0;
            if (!kept) a.notes.push_back({"po_create_error", ""});
        }
        tx.end(false);
        if (a.outcome == Outcome::kSalesLineBusy) {
            wait_for_sales_line(a.busy);
            continue;
        }
        if (a.outcome == Outcome::kStockBusy) {
            salesline::wait_for_stock(a.busy);
            continue;
        }
        show(a.notes);
        return kept ? 1 : 0;
    }
}

using OpenOrder = B2bOpenOrder;

OpenOrder *open_order_of(std::vector<OpenOrder> &open, const std::string &supplier)
{
    for (OpenOrder &o : open)
        if (o.supplier == supplier) return &o;
    return nullptr;
}

bool on_this_route(const OpdetRec &line, const OpheadRec &ophead)
{
    const char route = B2bRouteCode(line.route_code, ophead.route_code);
    return route == 'C' || route == 'W' || route == 'P';
}

}  // namespace

extern "C" {

int IsTokenInList(const char *list, const char *token)
{
    const std::string wanted = token ? token : "";
    if (wanted.empty() || !list) return 0;
    std::string word;
    for (const char *p = list;; ++p) {
        if (*p == '\0' || *p == ' ' || *p == ',') {
            if (word == wanted) return 1;
            word.clear();
            if (*p == '\0') return 0;
        } else {
            word += *p;
        }
    }
}

char B2bRouteCode(const char *text, const char *default_code)
{
    const char *from = text && !blank(text, 1) ? text : default_code && !blank(default_code, 1) ? default_code : " ";
    return static_cast<char>(std::toupper(static_cast<unsigned char>(from[0])));
}

int B2bSupplierExists(const char *supplier_code, PlsuppRec *supplier_out)
{
    if (blank(supplier_code, 8)) return 0;
    char key[FILE_KEY_LEN + 1];
    supplier_key(key, supplier_code);
    PlsuppRec scratch;
    return FileReadRow(TABLE_PLSUPP, 1, 'D', 1, key, 0, *(supplier_out ? supplier_out : &scratch)) ? 1 : 0;
}

void B2bCopyDeliveryAddress(int copy_address, PoheadRec *pohead, const OpheadRec *ophead)
{
    PoheadRec &h = *pohead;
    const OpheadRec &o = *ophead;
    const bool from = copy_address != 0;
    char(*lines_to[])[65] = {&h.del_address_1, &h.del_address_2, &h.del_address_3, &h.del_address_4,
                             &h.del_address_5, &h.del_address_6, &h.del_text_1,    &h.del_text_2,
                             &h.del_text_3,    &h.del_text_4};
    const char *lines_from[] = {o.del_address_1, o.del_address_2, o.del_address_3, o.del_address_4, o.del_address_5,
                                o.del_address_6, o.addr_text_1,   o.addr_text_2,   o.addr_text_3,   o.addr_text_4};
    for (size_t i = 0; i < sizeof lines_to / sizeof lines_to[0]; ++i) copy(*lines_to[i], from ? lines_from[i] : "", 64);
    copy(h.del_code, from ? o.addr_code : "", 2);
}

const char *B2bLastHeaderMessage(const char **argument)
{
    if (argument) *argument = g_header_note.argument.c_str();
    return g_header_note.id.c_str();
}

int B2bBuildHeader(const char *supplier_code, const char *required_date, PoheadRec *pohead_out,
                   PlsuppRec *supplier_out, const OpheadRec *ophead, int copy_address, const char *header_flag)
{
    PlsuppRec scratch;
    g_header_note = {};
    const int built = build_header(supplier_code, required_date, *pohead_out, supplier_out ? *supplier_out : scratch,
                                   *ophead, copy_address, header_flag, g_header_note);
    if (!g_header_note.id.empty() && !dbi_holds_write_lock()) show({g_header_note});
    return built;
}

int B2bCreateLine(const char *po_number, const char *date, const OpdetRec *line, const PlsuppRec *supplier,
                  PoheadRec *pohead, PodetRec *podet_out, char *buyer_out, int *group_flag)
{
    std::memset(podet_out, 0, sizeof *podet_out);
    return on_stock_item(*line, buyer_out, [&](StockRec &stock, const StockX &stock_x, double &change) {
        const PoSettings *s = LoadPoSettings();
        // Raised from no schedule: no source conversion, discount or texts.
        CurrConversion conversion{};
        PoschedX area{};
        PoscheddRec discount{};
        PoscheddX extra{};
        const char kind[2] = {line->line_kind[0], '\0'};
        const RouteCodes codes(*line);
        if (PoCreateLine('S', po_number, date, &stock, supplier, pohead, line->unit, line->quantity,
                         line->qty_decimals, line->qty_ou, line->qty_ou_decimals, line->unit_factor,
                         line->unit_operator, s->po_dir, s->pricing, s->value_decimals, s->purchase_unit_mode,
                         s->sales_unit_mode, 0, s->nl_category, s->po_cost_type, s->st_cost_type, 0.0, 0.0, -1, "",
                         0, 0, codes.ref_code, kind, codes.so_key.c_str(), &stock_x, &conversion, &area, &discount,
                         &extra, group_flag, "") < 0)
            return false;
        *podet_out = *PoCreatedLine();
        change = line->quantity;
        return true;
    });
}

int B2bWriteLine(const char *number_or_line_key, const char *date, const OpdetRec *line, const PlsuppRec *supplier,
                 PoheadRec *pohead, PodetRec *podet_io, char *buyer_out, int *group_flag)
{
    const bool amending = std::strlen(number_or_line_key) > 10;
    const double before = amending ? podet_io->qty_outstanding : 0.0;
    return on_stock_item(*line, buyer_out, [&](StockRec &stock, const StockX &stock_x, double &change) {
        const RouteCodes codes(*line);
        const PodetRec *written =
            salesline::write_or_amend(*LoadPoSettings(), number_or_line_key, date, stock, *line, *supplier, *pohead,
                                      stock_x, codes.ref_code, codes.so_key.c_str(), group_flag);
        if (!written) return false;
        *podet_io = *written;
        change = voskround(written->qty_outstanding - before, salesline::decimals_of(line->qty_decimals));
        return true;
    });
}

int B2bWriteComment(const char *po_number, const char *text, const char *code)
{
    const bool divider = code && std::strcmp(code, "di") == 0;
    return PoWriteCommentLine(po_number, divider ? "d  " : code, text) == 0 ? 0 : -1;
}

int B2bCreateForOrder(const OpheadRec *ophead, const char *header_flag)
{
    const bool bundles_held = IsSysKeyYes("OPBCKBUNHD", "00") != 0;
    const char *copy_codes = LoadPoSettings()->doc_copy;
    popup("check_for_b2b");
    std::vector<SupplierOrder> orders;
    std::vector<Comment> comments;
    salesline::for_each_line(ophead->order_no, [&](const OpdetRec &line) {
        if (bought_line(line, bundles_held)) {
            if (!linked(line)) add_to_orders(orders, line);
        } else if (copied_comment(line, copy_codes)) {
            comments.push_back({comment_code(line), trimmed(line.comment_text, 40)});
        }
    });
    int created = 0, group_flag = 0;
    if (!orders.empty()) popup("creating_btbs");
    for (const SupplierOrder &order : orders)
        created += in_transaction([&] {
            return raise_order(order, comments, *ophead, header_flag, bundles_held, B2bCreateLine, &group_flag);
        });
    if (!orders.empty()) popdown();
    popdown();
    if (group_flag) fpopmsg("grp_accounts_present");
    return created;
}

int B2bLinkedLineOpen(const OpdetRec *line, PodetRec *podet_out, int *closed_out)
{
    *closed_out = 0;
    const std::string so_key = key_of(*line);
    const char *linked_key = B2bLinkRead(so_key.c_str(), 1);
    if (!linked_key) return 0;
    const std::string po_key(linked_key, strnlen(linked_key, 14));
    char key[FILE_KEY_LEN + 1];
    order_key(key, po_key.c_str());
    PoheadRec h;
    if (!FileReadRow(TABLE_POHEAD, 1, 'D', 1, key, 0, h)) {
        if (*Geterrcode() == MISSING) return 0;
        aborterr(fmsg("read_error", key, "poheadm", 0));
    }
    const char *newest = B2bLinkRead(po_key.c_str(), 2);
    if (h.order_status[0] == 'C' || !newest || so_key.compare(0, 14, newest, strnlen(newest, 14)) != 0) return 0;
    std::snprintf(key, sizeof key, "%s", po_key.c_str());
    if (!FileReadRow(TABLE_PODET, 1, 'D', 1, key, 0, *podet_out)) aborterr(fmsg("read_error", key, "podetm", 0));
    const char status = podet_out->line_status[0];
    if (status == '\0' || status == ' ' || status == 'I') return -1;
    *closed_out = -1;
    return 0;
}

int B2bUpdateForOrder(const OpheadRec *ophead, const char *header_flag)
{
    const bool bundles_held = IsSysKeyYes("OPBCKBUNHD", "00") != 0;
    const char *copy_codes = LoadPoSettings()->doc_copy;
    popup("check_for_b2b");
    std::vector<OpenOrder> open;
    B2bLoadOpenOrders(open, ophead->order_no);
    std::vector<std::pair<OpdetRec, std::string>> amended;   // sales line, its purchase line's key
    std::vector<SupplierOrder> added;
    std::vector<Comment> comments;
    // Comment lines go with the lines bought after them, never with lines
    // already on order: only what follows a newly bought line is copied.
    bool copying = false;
    salesline::for_each_line(ophead->order_no, [&](const OpdetRec &line) {
        if (!bought_line(line, bundles_held)) {
            if (copying && copied_comment(line, copy_codes))
                comments.push_back({comment_code(line), trimmed(line.comment_text, 40)});
            return;
        }
        copying = false;
        if (!on_this_route(line, *ophead)) return;
        PodetRec po_line;
        int closed = 0;
        if (B2bLinkedLineOpen(&line, &po_line, &closed)) {
            if (!open_order_of(open, supplier_of(line))) {
                fpopmsg("po_xref_error");
                return;
            }
            char key[PODET_M_KEY1_LEN + 1];
            amended.push_back({line, PodetRecKey1(key, po_line.order_no, po_line.line_no)});
        } else if (!closed && line.flag_b[0] == 'B') {
            add_to_orders(added, line);
            copying = true;
        }
    });
    int created = 0, group_flag = 0;
    for (const auto &change : amended)
        in_transaction([&] { return amend_line(change.first, change.second, *ophead, &group_flag); });
    for (const SupplierOrder &order : added) {
        if (OpenOrder *o = open_order_of(open, order.supplier)) {
            o->extended = true;
            in_transaction([&] {
                return extend_order(o->number, order.lines, comments, *ophead, bundles_held, &group_flag);
            });
        } else {
            created += in_transaction([&] {
                return raise_order(order, comments, *ophead, header_flag, bundles_held, B2bWriteLine, &group_flag);
            });
        }
    }
    // Every order of the sales order gets the comment lines that came with
    // the lines bought now.
    for (const OpenOrder &o : open)
        if (!o.extended && !comments.empty())
            in_transaction([&] { return extend_order(o.number, {}, comments, *ophead, bundles_held, &group_flag); });
    popdown();
    if (group_flag) fpopmsg("grp_accounts_present");
    return created;
}

void B2bPrepareOrderLines(const char *order_number, const char *ship_date)
{
    const bool ship_dates = IsSysKeyYes("OPSHIPDATE", "00") != 0;
    std::vector<std::string> keys;
    salesline::for_each_line(order_number, [&](const OpdetRec &line) { keys.push_back(key_of(line)); });
    for (const std::string &key : keys) {
        OpdetRec line;
        const LockWait wait = {TABLE_OPDET, key.c_str(), LOCK_RETRY_ON_KEY, "opdet_locked", key.c_str(), nullptr};
        if (FileWaitForRow(wait, [&] { return read_sales_line_locked(key, line); }) < 0) continue;
        const char kind = line.line_kind[0];
        if (kind == 'P' || kind == 'B' || kind == 'b') {
            if (!ship_dates) fieldtext::pad(line.ship_date, "", 8);
            else if (blank(line.ship_date, 8)) copy(line.ship_date, ship_date, 8);
            if (blank(line.supplier, 8)) {
                StockRec stock;
                char k[FILE_KEY_LEN + 1];
                std::snprintf(k, sizeof k, "%s", stock_key_of(line).c_str());
                if (FileReadRow(TABLE_STOCK, 1, 'D', 1, k, 0, stock)) copy(line.supplier, PoSupplierFromStock(&stock), 8);
            }
            FileRewriteRow(TABLE_OPDET, 2, line);
        }
        FileUnlock(TABLE_OPDET, 2);
    }
}

}  // extern "C"

int B2bLoadOpenOrders(std::vector<B2bOpenOrder> &open, const char *order_number)
{
    char order[11];
    std::snprintf(order, sizeof order, "%-10.10s", order_number);
    std::vector<OptopoRec> links;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", order);
    OptopoRec row;
    bool found = FileReadRow(TABLE_OPTOPO, 1, 'D', 1, key, 0, row) || FileReadRow(TABLE_OPTOPO, 1, 'N', 1, key, 0, row);
    for (; found && std::memcmp(row.so_key, order, 10) == 0; found = FileReadRow(TABLE_OPTOPO, 1, 'N', 1, key, 0, row))
        links.push_back(row);
    int added = 0;
    for (const OptopoRec &link : links) {
        const std::string po_key = trimmed(link.po_key, 14);
        const char *newest = po_key.empty() ? nullptr : B2bLinkRead(link.po_key, 2);
        if (!newest || std::strncmp(newest, link.so_key, 14) != 0) continue;
        PoheadRec h;
        order_key(key, link.po_key);
        if (!FileReadRow(TABLE_POHEAD, 1, 'D', 1, key, 0, h) || h.order_status[0] == 'C') continue;
        const std::string supplier = trimmed(h.supplier, 8);
        bool known = false;
        for (const B2bOpenOrder &o : open) known = known || o.supplier == supplier;
        if (known) continue;
        open.push_back({supplier, trimmed(h.order_no, 10)});
        ++added;
    }
    return added;
}
