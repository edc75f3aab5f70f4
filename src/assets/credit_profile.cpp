// A customer's credit position in one record: its open items' balance and
// VAT, the overdue total, open credit notes, the age analysis, the first open
// invoices, the latest invoice and payment, and its unposted invoices.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "credit.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "general.h"
#include "korel.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

// The item scan and the invoice scan both read through this slot. A row filter is set on the
// slot's handle, not on one read, so a scan that sets one takes it off before it returns.
constexpr int kSlot = 1;

// The last profile built, for one customer at a time. The account inside the profile serves as the
// key, so no separate code is stored; the flag must be tested first, because before the first
// build the account is blank.
struct Kept {
    bool valid = false;
    CreditProfile profile{};
};
Kept g_kept;

void forget() { g_kept.valid = false; }
// Initialising this constant is what registers forget, during static initialisation; its value is
// not read here.
const int registered = RegisterRunState(forget);

// Compares three characters only, so doc_type needs no terminator.
bool is_kind(const SlitemRec &item, const char *kind) { return std::strncmp(item.doc_type, kind, 3) == 0; }
bool is_open(const SlitemRec &item) { return item.status[0] == 'O'; }

// The field may fill its whole width without a terminator, so the string is built from the field's
// size before it is trimmed. The result can then be compared with a trimmed customer code.
std::string account_of(const SlitemRec &item) { return trimmed(std::string(item.account, sizeof item.account).c_str()); }

struct Item {
    SlitemRec rec;
    // 0 for a blank date or one that datchk does not turn into a positive day, which puts such
    // items ahead of the dated ones.
    long day;   // of the item date: the scan's order
};

// The item filter of the customer's credit scan.
std::string item_filter(const std::string &code, bool open_only)
{
    // The column is trimmed because callers pass a trimmed code. Code C1 with open_only gives:
    // rtrim(account) = 'C1' and status = 'O'. LastInvoiceAndCash appends a further condition to
    // this text, so it must stay a plain list joined by "and".
    std::string where = "rtrim(account) = '" + credit::sql_code(code.c_str()) + "'";
    if (open_only) where += " and status = 'O'";
    return where;
}

// The customer's items that the filter lets through and keep takes, in
// item-date order (the order of the same date as the item key).
std::vector<Item> items_by_date(const std::string &code, const std::string &where,
                                const std::function<bool(const SlitemRec &)> &keep)
{
    std::vector<Item> items;
    for (const SlitemRec &rec : credit::account_items(
             code,
             [&](int handle) {
                 // A filter that is refused ends the run; going on would give totals from an
                 // unfiltered read.
                 if (DBFilter(handle, where.c_str()) < 0) aborterr(fmsg("syntax_error", 0));
             },
             keep)) {
        const std::string date = trimmed(rec.item_date, sizeof rec.item_date);
        items.push_back({rec, date.empty() ? 0 : std::max(0, datchk(date.c_str()))});
    }
    // The sort must be stable: items arrive in key order, and those of one date keep it. A caller
    // that takes the last item of a kind therefore gets the one with the highest key on the latest
    // date.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.day < b.day; });
    return items;
}

// Reads the invoice table from its first row to its last under a customer filter and adds up the
// ten amounts of each invoice whose posting_ind is n or N. It touches only the two unposted totals
// of the profile.
void unposted_invoices(const std::string &code, CreditProfile &p)
{
    // Set before the handle is tested, so without an invoice table both totals are 0.
    p.unposted_total = p.unposted_v_total = 0;
    const int handle = FileHandle(TABLE_SLINV, kSlot);
    if (handle < 0) return;
    const std::string filter = "rtrim(customer) = '" + credit::sql_code(code.c_str()) + "'";
    if (DBFilter(handle, filter.c_str()) < 0) aborterr(fmsg("syntax_error", 0));
    char k[FILE_KEY_LEN + 1] = "";
    SlinvRec inv;
    for (char mode = 'F'; FileReadRow(TABLE_SLINV, kSlot, mode, 1, k, 0, inv); mode = 'N') {
        // The customer is compared again on the row itself, so the totals do not rest on the
        // filter alone.
        if (trimmed(inv.customer, sizeof inv.customer) != code) continue;
        if (inv.posting_ind[0] != 'n' && inv.posting_ind[0] != 'N') continue;
        const double amounts[10] = {inv.foreign_value_0, inv.foreign_value_1, inv.foreign_value_2, inv.foreign_value_3,
                                    inv.foreign_value_4, inv.foreign_value_5, inv.foreign_value_6, inv.foreign_value_7,
                                    inv.foreign_value_8, inv.foreign_value_9};
        const char types[10] = {inv.goods_vat_0[0], inv.goods_vat_1[0], inv.goods_vat_2[0], inv.goods_vat_3[0],
                                inv.goods_vat_4[0], inv.goods_vat_5[0], inv.goods_vat_6[0], inv.goods_vat_7[0],
                                inv.goods_vat_8[0], inv.goods_vat_9[0]};
        for (int i = 0; i < 10; ++i) {
            p.unposted_total += amounts[i];
            // A V amount is counted in both totals: amounts of 100 and 20, the second of type V,
            // add 120 to unposted_total and 20 to unposted_v_total.
            if (types[i] == 'V') p.unposted_v_total += amounts[i];
        }
    }
    KeepStatus keep;
    DBFilter(handle, "");
}

const char *abort_message(int status) { return status == -2 ? "sql_syntax_error" : "sql_unknown"; }

}  // namespace

namespace credit {

// Positions on the account's first possible key and reads forward until a higher account appears.
// The SQL filter is applied only when the handle is a database table, while keep is asked for each
// row of the account, so a condition that must hold for either kind of handle belongs in keep.
// Without a handle the list is empty.
std::vector<SlitemRec> account_items(const std::string &code, const std::function<void(int handle)> &filter,
                                     const std::function<bool(const SlitemRec &)> &keep)
{
    std::vector<SlitemRec> items;
    const int handle = FileHandle(TABLE_SLITEM, kSlot);
    if (handle < 0) return items;
    const bool filtered = DBIsTablefd(handle) != 0;
    if (filtered) filter(handle);
    char k[FILE_KEY_LEN + 1];
    // With an empty item reference the key sorts before the account's real items. The direct read
    // will usually miss, and the next-row reads then carry on from that position.
    SlitemRecKey1(k, code.c_str(), "");
    SlitemRec rec;
    bool found = FileReadRow(TABLE_SLITEM, kSlot, 'D', 1, k, 0, rec) != 0;
    for (;;) {
        // A row found by the direct read is used on the first pass without reading again; clearing
        // found afterwards makes later passes fetch the next row.
        if (!found && !FileReadRow(TABLE_SLITEM, kSlot, 'N', 1, k, 0, rec)) break;
        found = false;
        const std::string account = account_of(rec);
        // Rows come in ascending account order, so the first higher account ends the scan. A lower
        // one is merely skipped by the next test.
        if (account > code) break;
        if (account == code && keep(rec)) items.push_back(rec);
    }
    if (filtered) {
        KeepStatus keep_status;
        DBFilter(handle, "");
    }
    return items;
}

}  // namespace credit

extern "C" {

// Gives the index into the profile's age array: 0 for not yet due, then bands of 30 days, and 4
// for more than 90. Days 1 and 30 give 1, 31 gives 2, 90 gives 3 and 91 gives 4. Subtracting 1
// before the division keeps day 30 in the first band.
int CreditAgeBucket(long days_past)
{
    if (days_past <= 0) return 0;
    if (days_past > 90) return 4;
    return static_cast<int>((days_past - 1) / 30 + 1);
}

// The item extension rows are keyed by the item's own key: the customer in
// its first 8 characters, the item number after them. The customer is a bound
// parameter. No column holds an item's order customer, so a statement for
// one is refused (-1) rather than written over every item of the customer;
// -1 too when the statement does not fit the buffer.
int BuildUnallocatedSql(char *buffer, int size, const char *customer, const char *order_customer)
{
    (void)customer;
    if (IsDa1308Installed() && order_customer && !trimmed(order_customer).empty()) return -1;
    // A sum over no rows is null, so coalesce turns it into 0; an aggregate without grouping still
    // returns one row, so a customer without matches can be fetched like any other.
    const std::string sql =
        "select coalesce(sum( b.unall_amount ), 0), coalesce(sum( b.unall_curr_amount ), 0) \t\t\tfrom sl_item a, "
        "sl_invoice_ext b \t\t\twhere rtrim(a.account) = ? \t\t\tand rtrim(substr(b.invoice_key, 1, 8)) = "
        "rtrim(a.account) \t\t\tand rtrim(substr(b.invoice_key, 9)) = rtrim(a.item_ref) \t\t\t";
    // The terminator needs a place too: a statement of exactly size characters is refused.
    if (!buffer || size <= 0 || sql.size() >= size_t(size)) return -1;
    fieldtext::copy(buffer, size, sql.c_str());
    return 0;
}

// Allocates, prepares, binds and executes the statement; any failure ends
// the run.
void PrepareUnallocatedSql(DBStmt *stmt, const char *customer, const char *order_customer, double *unallocated,
                           double *unallocated_currency)
{
    // The column types and widths come from the dictionary, so both columns must be known before
    // the statement is built.
    TableDescription *items = db_describe("sl_item", 0);
    if (!items) aborterr(fmsg("bad_dbtable_name", "sl_item", 0));
    TableDescription *extensions = db_describe("sl_invoice_ext", 0);
    const ColumnDescription *home = extensions ? db_findcol(extensions, "unall_amount") : nullptr;
    const ColumnDescription *own = extensions ? db_findcol(extensions, "unall_curr_amount") : nullptr;
    if (!home || !own) aborterr(fmsg("sql_bad_column", 0));
    char sql[1024];
    if (BuildUnallocatedSql(sql, sizeof sql, customer, order_customer) != 0) aborterr(fmsg("sql_syntax_error", 0));
    AbortOnSqlError(DBAllocStmt(stmt));
    int status = DBPrepare(*stmt, sql, 0);
    if (status != 0) aborterr(fmsg(abort_message(status), 0));
    char code[9];
    fieldtext::copy(code, trimmed(customer ? customer : "").c_str());
    const RtColumnLayout home_col = {home->name, home->type, home->width, 0, 0};
    const RtColumnLayout own_col = {own->name, own->type, own->width, 0, 0};
    // The result addresses belong to the caller and must still exist when the row is fetched. The
    // code buffer is local, which is why the statement is executed before this function returns.
    if (DBBindParam(*stmt, 1, 1, code, (int)std::strlen(code)) != 0 ||
        DBBindCol(*stmt, 1, DBI_BIND_RECORD, &home_col, unallocated, nullptr) != 0 ||
        DBBindCol(*stmt, 2, DBI_BIND_RECORD, &own_col, unallocated_currency, nullptr) != 0)
        aborterr(fmsg("sql_bad_column", 0));
    status = DBExecute(*stmt);
    if (status != 0) aborterr(fmsg(abort_message(status), 0));
    // home and own point into this description, so it is released after the bindings and the
    // execution.
    db_undescribe(extensions);
    db_undescribe(items);
}

// Runs the statement and fetches its single row into the caller's two doubles. Failures end the
// run, so the only return value is 1.
int UnallocatedTotals(const char *customer, const char *order_customer, double *unallocated,
                      double *unallocated_currency)
{
    *unallocated = *unallocated_currency = 0;
    DBStmt stmt = 0;
    PrepareUnallocatedSql(&stmt, customer, order_customer, unallocated, unallocated_currency);
    const int fetched = DBFetchResults(stmt);
    DBFreeResults(stmt);
    if (fetched != 0) aborterr(fmsg("sql_unknown", 0));
    return 1;
}

// The filter is the credit scan's; the latest of the items it lets through of
// each kind, in item-date order. The filter is cleared: its answer.
int LastInvoiceAndCash(int handle, const char *filter, const char *customer, CreditProfile *profile)
{
    const std::string code = trimmed(customer ? customer : "");
    // The filter must hold a condition, since this text begins with "and".
    const std::string where = std::string(filter ? filter : "") + " and doc_type in ('CSH', 'INV')";
    const std::vector<Item> items =
        items_by_date(code, where, [](const SlitemRec &r) { return is_kind(r, "INV") || is_kind(r, "CSH"); });
    bool invoice = false, cash = false;
    // Walks back from the latest item and stops once one of each kind is found. A kind that does
    // not occur leaves its profile fields as they were.
    for (auto it = items.rbegin(); it != items.rend() && !(invoice && cash); ++it) {
        if (!invoice && is_kind(it->rec, "INV")) {
            invoice = true;
            profile->last_invoice_amount = it->rec.doc_value;
            fieldtext::copy(profile->last_invoice_date, trimmed(it->rec.item_date, sizeof it->rec.item_date).c_str());
        } else if (!cash && is_kind(it->rec, "CSH")) {
            cash = true;
            profile->last_cash_amount = it->rec.doc_value;
            fieldtext::copy(profile->last_cash_date, trimmed(it->rec.item_date, sizeof it->rec.item_date).c_str());
        }
    }
    return handle >= 0 ? DBFilter(handle, "") : 0;
}

// Builds the profile in one pass over the items in date order, then adds the unallocated total,
// the latest documents and the unposted invoices. It stores the result for later calls even when
// use_cache is not 1; that argument only decides whether the kept profile may answer this call.
void CustomerCreditProfile(const char *customer, CreditProfile *profile, int use_cache, int all_items,
                           int last_documents)
{
    const std::string code = trimmed(customer ? customer : "");
    if (use_cache == 1 && g_kept.valid &&
        trimmed(g_kept.profile.customer.account, sizeof g_kept.profile.customer.account) == code) {
        *profile = g_kept.profile;
        return;
    }
    CreditProfile &p = *profile;
    // The totals and counts below are added to, so they must start at zero.
    std::memset(&p, 0, sizeof p);
    if (!credit::read_customer(code.c_str(), p.customer, p.extension, true)) {
        // A customer that cannot be read also drops the kept profile.
        g_kept.valid = false;
        return;
    }
    int credit_days = credit::key_int("SLCREDDAYS");
    // An override of 0 counts as set; only a negative one leaves the SLCREDDAYS value in force.
    if (CreditDaysOverride() >= 0) credit_days = CreditDaysOverride();
    const long today = credit::today();
    const bool da0417 = IsDa0417Installed() != 0, da0799 = IsDa0799Installed() != 0, da1046 = IsDa1046Installed() != 0;
    // With both installed, closed items are scanned as well, so the SQL filter and the keep test
    // are loosened together.
    const bool both = da0417 && da0799;
    const bool invoice_date = credit::key("SLCRCHECK") == "I";
    const char risk = p.extension.cop_credit_check[0];

    const std::string filter = item_filter(code, !both);
    const std::vector<Item> items =
        items_by_date(code, filter, [&](const SlitemRec &r) { return both || is_open(r); });
    for (const Item &entry : items) {
        const SlitemRec &item = entry.rec;
        const bool cop = is_kind(item, "COP"), open = is_open(item);
        double amount = 0, share = 0;
        if (both && cop) {
            amount = CreditRiskAmount(&item, 'B');
        } else if (open) {
            amount = item.outstanding;
            // The VAT share follows the unpaid part: 60 outstanding of 240 with a vat_base of 40
            // gives 10. The test on doc_value prevents a division by zero.
            if (item.outstanding != 0 && item.doc_value != 0) share = item.outstanding / item.doc_value * item.vat_base;
        }
        ++p.item_count;
        p.items_total += amount;
        p.vat_share += share;
        if (is_kind(item, "CSH")) p.cash_total += amount;
        // The scan runs in date order, so the list holds the oldest open invoices; once it is
        // full, further ones still count in the totals.
        if (open && is_kind(item, "INV") && p.open_invoice_count < CREDIT_OPEN_INVOICES) {
            CreditOpenInvoice &listed = p.open_invoices[p.open_invoice_count++];
            fieldtext::copy(listed.item, trimmed(item.item_ref).c_str());
            fieldtext::copy(listed.date,
                            trimmed(invoice_date ? item.item_date : item.due_date, sizeof item.item_date).c_str(), 10);
            listed.outstanding = item.outstanding;
        }
        const std::string due = trimmed(item.due_date, sizeof item.due_date);
        const long due_day = due.empty() ? 0 : datchk(due.c_str());
        // A missing or invalid due date is treated as not yet due and falls in bucket 0. An item
        // due 45 days ago goes to bucket 2.
        p.age[CreditAgeBucket(due_day > 0 ? today - due_day : 0)] += amount;
        if (both && last_documents) {
            // Later items overwrite earlier ones, so the latest of each kind remains. This
            // replaces the LastInvoiceAndCash call, which is made only when both is false.
            if (is_kind(item, "INV")) {
                p.last_invoice_amount = amount;
                fieldtext::copy(p.last_invoice_date, trimmed(item.item_date, sizeof item.item_date).c_str());
            } else if (is_kind(item, "CSH")) {
                p.last_cash_amount = amount;
                fieldtext::copy(p.last_cash_date, trimmed(item.item_date, sizeof item.item_date).c_str());
            }
        }

        // Items refused here already count in the item total, age analysis and invoice list; what
        // follows concerns the balance, credit notes and overdue total.
        if (!SlItemCountsForCredit(all_items, &item)) continue;
        bool tested = true;
        if (!cop) {
            if (open) {
                p.balance += item.outstanding;
                p.open_item_vat += item.vat_base;
            }
        } else if (!open && !da0799) {
            continue;
        } else if (da0799) {
            const double risk_amount = CreditRiskAmount(&item, risk);
            p.balance += risk_amount;
            // An item without a risk amount is also kept out of the overdue test.
            tested = risk_amount != 0;
        } else if (da0417) {
            if ((risk == 'y' || risk == 'c') && item.doc_value < 0) {
                // doc_value is negative here, so subtracting raises the balance: -50 adds 50.
                p.balance -= item.doc_value;
                p.open_item_vat -= item.vat_base;
            } else if ((risk == 'y' || risk == 'd') && item.outstanding > 0) {
                p.balance += item.outstanding;
                p.open_item_vat += item.vat_base;
            }
        } else if (open) {
            p.balance += item.outstanding;
            p.open_item_vat += item.vat_base;
        }
        if (open && is_kind(item, "CRN")) p.open_credit_notes += item.outstanding;
        if (tested && (is_kind(item, "INV") || (cop && da0417))) {
            const long day = credit::test_day(item, invoice_date);
            // The comparison is strict: with today 1000 and 30 credit days, day 969 is overdue and
            // day 970 is not. A day of 0 or less is left out.
            if (day > 0 && day < today - credit_days) {
                p.overdue_total += item.outstanding;
                if (da1046) {
                    long d = day;
                    char reference[11];
                    fieldtext::copy(reference, item.item_ref);
                    KeepLowestRef(2, &d, reference);
                }
            }
        }
    }
    double unallocated = 0;
    // Only the second sum goes into the profile; the first is received in a local because the
    // function fills both.
    UnallocatedTotals(code.c_str(), "", &unallocated, &p.unallocated_curr_total);
    if (!both && last_documents) LastInvoiceAndCash(FileHandle(TABLE_SLITEM, kSlot), filter.c_str(), code.c_str(), &p);
    unposted_invoices(code, p);
    g_kept.profile = p;
    g_kept.valid = true;
}

}  // extern "C"
