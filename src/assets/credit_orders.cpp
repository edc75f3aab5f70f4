// The value of a customer's outstanding sales orders: one statement over the
// order headers and lines, grouped by order, credit orders ("CN...")
// counting against the total.
#include <cstdlib>
#include <cstring>
#include <string>

#include "credit.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

struct StatusList {
    bool built = false;
    std::string text;
};
// Both caches last until forget runs, so a changed setting or order shows up in them only after a
// reset or, for the totals, a fresh query.
StatusList g_statuses;

struct OrderCache {
    bool valid = false;
    char first[9] = "", second[9] = "";
    double value = 0, vat = 0;
};
OrderCache g_orders;

void forget()
{
    g_statuses = StatusList{};
    g_orders = OrderCache{};
}
const int registered = RegisterRunState(forget);

// Builds the quoted list for the SQL "in" clause. Statuses 1 to 7 count unless OPCRSTATEX names
// them: "1,3" leaves '2', '4', '5', '6', '7'.
const std::string &status_list()
{
    if (g_statuses.built) return g_statuses.text;
    // Indexed by the status digit itself; place 0 is there only to make that work.
    bool counted[8] = {false, true, true, true, true, true, true, true};
    const std::string excluded = credit::key("OPCRSTATEX");
    // The digits stand at every other character, one separator between them.
    for (size_t at = 0; at < excluded.size(); at += 2) {
        const int digit = excluded[at] - '0';
        if (digit >= 1 && digit <= 7) counted[digit] = false;
    }
    std::string list;
    for (int s = 1; s <= 7; ++s)
        if (counted[s]) list += (list.empty() ? "'" : ", '") + std::to_string(s) + "'";
    // An empty list would make "in ( )", which is not valid SQL, so a setting that excludes all
    // seven statuses ends up counting all seven.
    if (list.empty()) list = "'1', '2', '3', '4', '5', '6', '7'";
    g_statuses = {true, list};
    return g_statuses.text;
}

const char *abort_message(int status) { return status == -2 ? "sql_syntax_error" : "sql_unknown"; }

}  // namespace

extern "C" {

// The accounts are bound parameters (the first, then the second when given);
// the statuses are digits of our own.
int BuildOrderTotalSql(char *buffer, int size, const char *first, const char *second)
{
    (void)first;
    // Decides whether the statement has a second placeholder. PrepareOrderTotalSql binds a second
    // value under the same condition, and the two must stay in step.
    const bool by_customer = second && *second;
    // The header's discount_value stands outside the sum, so it counts once per order and not once
    // per line. Lines of 100 and 50 with a discount_value of -10 give 140, or -140 when the order
    // number begins with CN.
    std::string sql =
        "select a.order_no, \t\t\tcase when a.order_no like 'CN%' then \t\t\t -(sum( b.net_value ) + a.discount_value) "
        "\t\t\telse \t\t\t sum( b.net_value ) + a.discount_value \t\t\tend, \t\t\tcase when a.order_no like 'CN%' then "
        "\t\t\t -sum( b.vat_amount ) \t\t\telse \t\t\t sum( b.vat_amount) \t\t\tend \t\t\tfrom op_header a, op_line b "
        "\t\t\twhere rtrim(a.doc_account_s) = ? \t\t\t";
    if (by_customer) sql += "and rtrim(a.account) = ? \t\t\t";
    sql += "and a.status in ( " + status_list() +
           " ) \t\t\tand rtrim(a.order_no) = rtrim(b.order_no) \t\t\tgroup by a.order_no, a.discount_value";
    // The text must leave room for its terminator; one that does not fit is refused with -1 rather
    // than cut, since a cut statement could still run with a condition lost.
    if (!buffer || size <= 0 || sql.size() >= size_t(size)) return -1;
    fieldtext::copy(buffer, size, sql.c_str());
    return 0;
}

// Allocates, prepares, binds and executes the order totals of the first
// account (and, when given, only the orders the second placed on it); each
// row lands in order (12 bytes), value and vat. Any failure ends the run.
void PrepareOrderTotalSql(DBStmt *stmt, const char *first, const char *second, char *order, double *value,
                          double *vat, int *indicators)
{
    TableDescription *header = db_describe("op_header", 0);
    if (!header) aborterr(fmsg("bad_dbtable_name", "op_header", 0));
    const ColumnDescription *number = db_findcol(header, "order_no");
    const ColumnDescription *amount = db_findcol(header, "discount_value");
    if (!number || !amount) aborterr(fmsg("sql_bad_column", 0));
    char sql[2048];
    if (BuildOrderTotalSql(sql, sizeof sql, first, second) != 0) aborterr(fmsg("sql_syntax_error", 0));
    AbortOnSqlError(DBAllocStmt(stmt));
    int status = DBPrepare(*stmt, sql, 0);
    if (status != 0) aborterr(fmsg(abort_message(status), 0));
    // Eight characters and a terminator each. These buffers are local, which suffices because the
    // statement is executed before the function returns.
    char first_text[9], second_text[9];
    fieldtext::copy(first_text, first ? first : "");
    fieldtext::copy(second_text, second ? second : "");
    if (DBBindParam(*stmt, 1, 1, first_text, (int)std::strlen(first_text)) != 0 ||
        (second_text[0] && DBBindParam(*stmt, 2, 1, second_text, (int)std::strlen(second_text)) != 0))
        aborterr(fmsg("sql_bad_column", 0));
    const RtColumnLayout order_col = {number->name, number->type, number->width, 0, 0};
    // Value and VAT are computed columns without a dictionary entry of their own, so both borrow
    // the layout of discount_value.
    const RtColumnLayout amount_col = {amount->name, amount->type, amount->width, 0, 0};
    // The fetches write through these pointers later, so the caller's variables must live until
    // the last fetch.
    if (DBBindCol(*stmt, 1, DBI_BIND_RECORD, &order_col, order, &indicators[0]) != 0 ||
        DBBindCol(*stmt, 2, DBI_BIND_RECORD, &amount_col, value, &indicators[1]) != 0 ||
        DBBindCol(*stmt, 3, DBI_BIND_RECORD, &amount_col, vat, &indicators[2]) != 0)
        aborterr(fmsg("sql_bad_column", 0));
    status = DBExecute(*stmt);
    if (status != 0) aborterr(fmsg(abort_message(status), 0));
    db_undescribe(header);
}

}  // extern "C"

namespace {

// The order totals of the statement account (and, when given, only the
// orders the customer placed on it).
void query_totals(const std::string &first, const std::string &second, double &value, double &vat)
{
    DBStmt stmt = 0;
    char order[12] = "";
    double row_value = 0, row_vat = 0;
    int indicators[3] = {0, 0, 0};
    PrepareOrderTotalSql(&stmt, first.c_str(), second.c_str(), order, &row_value, &row_vat, indicators);
    for (;;) {
        // Cleared before each fetch so that a column the fetch leaves untouched cannot repeat the
        // previous order's amount.
        row_value = row_vat = 0;
        const int fetched = DBFetchResults(stmt);
        // A result of 1 ends the rows and 0 brings one; anything else frees the statement and ends
        // the run, so a partial sum is not returned.
        if (fetched == 1) break;
        if (fetched != 0) {
            DBFreeResults(stmt);
            aborterr(fmsg("sql_unknown", 0));
        }
        // A negative indicator marks a null column, which adds nothing.
        if (indicators[1] >= 0) value += row_value;
        if (indicators[2] >= 0) vat += row_vat;
    }
    DBFreeResults(stmt);
}

}  // namespace

extern "C" {

void OrderStatusList(char *buffer, int size)
{
    if (buffer && size > 0) fieldtext::copy(buffer, size, status_list().c_str());
}

void OrderTotalsCached(const char *first, const char *second, double *value, double *vat, int use_cache)
{
    const std::string a = trimmed(first ? first : ""), b = trimmed(second ? second : "");
    // One pair of accounts is held. A hit needs use_cache to be exactly 1 and both trimmed codes
    // to match in the same order; any other call queries again and replaces the pair.
    if (use_cache == 1 && g_orders.valid && a == g_orders.first && b == g_orders.second) {
        *value = g_orders.value;
        *vat = g_orders.vat;
        return;
    }
    // Marked invalid until the new codes and amounts are all stored, so a half-filled entry cannot
    // be taken for a hit.
    g_orders.valid = false;
    double sum = 0, sum_vat = 0;
    query_totals(a, b, sum, sum_vat);
    *value += sum;
    *vat += sum_vat;
    fieldtext::copy(g_orders.first, a.c_str());
    fieldtext::copy(g_orders.second, b.c_str());
    g_orders.value = *value;
    g_orders.vat = *vat;
    g_orders.valid = true;
}

// The customer must be on file, or the run ends. The return value includes VAT only when flag is
// set and OPCRVATBAL is on, while total, when given, follows the setting alone.
double OutstandingOrderTotal(const char *customer, int flag, double *total, int use_cache)
{
    SlcustRec rec;
    SlcustX ext;
    {
        KeepStatus keep;
        if (!credit::read_customer(customer ? customer : "", rec, ext, false))
            aborterr("OutstandingOrderTotal: Unable to read customer record");
    }
    std::string first = trimmed(rec.account, sizeof rec.account), second;
    const std::string statement = trimmed(rec.statement_account);
    // Orders are selected by statement account, so when customer C1 has statement account S1, the
    // search becomes S1 narrowed to the orders C1 placed. Without the setting, or with no other
    // account named, the customer's own code is the only condition.
    if (credit::yes("OPSTATORD") && !statement.empty() && statement != first) {
        second = first;
        first = statement;
    }
    double value = 0, vat = 0;
    OrderTotalsCached(first.c_str(), second.c_str(), &value, &vat, use_cache);
    // With value 100, VAT 20 and the setting on, total receives 120, and the function returns 120
    // with flag or 100 without it.
    const double with_vat = credit::yes("OPCRVATBAL") ? value + vat : value;
    if (total) *total = with_vat;
    return flag ? with_vat : value;
}

}  // extern "C"
