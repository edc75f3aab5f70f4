// Small services of sales-order processing.
#include "opgen.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "legalpap.h"
#include "oprecs.h"
#include "porecs.h"
#include "recordkinds.h"
#include "predicates.h"
#include "runstate.h"
#include "sorecs.h"
#include "strecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"
#include "xstructs.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

// Reads that only look go through slot 1. OpDeleteZeroLines rereads and erases a line through slot
// 2, and both calls must name the same slot.
constexpr int kReadSlot = 1;
constexpr int kUpdateSlot = 2;
// Bytes of the buffer a line-order row is read into; only its first 14 characters, order number
// and line number, are used.
constexpr int kLineOrderRow = 56;

// Pads or cuts to exactly ten characters, so "123" gets seven trailing blanks. The ten-character
// comparisons that end a walk over an order's lines rely on this width. Null gives ten blanks.
std::string padded_order(const char *order_no) { return fieldtext::printed("%-10.10s", order_no ? order_no : ""); }

// ---- document currency ----

void build_formats(OpCurrencyContext *c)
{
    // The doubled percent sign leaves one in the result: with 2 decimals the formats become
    // "%20.2f" and "N20.2".
    std::snprintf(c->display_format, sizeof c->display_format, "%%20.%df", c->decimals);
    std::snprintf(c->entry_format, sizeof c->entry_format, "N20.%d", c->decimals);
}

// Both formats are derived from the decimals, so a change of decimals goes through here to keep
// the three in step.
void set_decimals(OpCurrencyContext *c, int decimals)
{
    c->decimals = decimals;
    build_formats(c);
}

// Needs both the key value FORBIDDEN and one of the two entry programs; any other program carries
// on without a rate.
bool entry_forbids_missing_rate()
{
    if (trimmed(GetSysKey("OPWARNCURR", "00")) != "FORBIDDEN") return false;
    const std::string app = trimmed(Getc_appid());
    return app == "order_entry" || app == "invoice_entry";
}

// The keys start as empty strings, so callers get terminated text even when sysdir.m can't be
// opened.
struct LedgerKeys {
    char year[PL_KEY_SIZE] = "", type[PL_KEY_SIZE] = "", base[PL_KEY_SIZE] = "", period[PL_KEY_SIZE] = "";
};

LedgerKeys ledger_keys()
{
    LedgerKeys k;
    int handle = -1;
    AOpen("sysdir.m", nullptr, DBI_MODE_ENQUIRY, 0, &handle, 1, 0);
    if (handle < 0) return k;
    PlYearCurrencyPeriod(handle, k.year, k.type, k.base, k.period);
    dbi_close(handle, 0);
    return k;
}

// With show_and_blank the user sees the message and the currency is cleared, so the context
// doesn't go on naming a currency that has no rate. Without it the currency stays as set.
void rate_missing(OpCurrencyContext *c, const LedgerKeys &k, bool show_and_blank)
{
    if (entry_forbids_missing_rate()) aborterr(fmsg("rate_missing", k.year, c->currency, k.type, 0));
    if (!show_and_blank) return;
    fpopmsg("rate_missing", k.year, c->currency, k.type);
    std::memset(c->currency, 0, sizeof c->currency);
}

// ---- the value of an order's lines ----

struct BundleStatement {
    DBStmt stmt = 0;
    bool prepared = false;
    std::string table;
    char order[11] = "";
    double sum = 0;
    int indicator = 0;
};
// The prepared statement holds the addresses of order, sum and indicator, so this object must stay
// in place while the statement lives. Callers fill order and read sum here rather than binding
// anew.
BundleStatement g_bundle;

// Runs before each new prepare, at finish and when kept values are forgotten; the prepared flag
// makes a repeated call do nothing to the handle. Clearing the flag makes the next OpBundleValue
// prepare again.
void free_bundle_statement()
{
    if (g_bundle.prepared) DBFreeResults(g_bundle.stmt);
    g_bundle.prepared = false;
    g_bundle.table.clear();
}

void prepare_bundle_statement(const TableDescription *desc)
{
    static bool registered = false;
    // The statement may be prepared many times, but the finish hook must be registered only once.
    if (!registered) {
        onfinish(1, free_bundle_statement);
        registered = true;
    }
    // The previous statement must go before its handle is overwritten by the allocation below.
    free_bundle_statement();
    AbortOnSqlError(DBAllocStmt(&g_bundle.stmt));
    // Set as soon as the handle exists, before the steps that can fail, so that
    // free_bundle_statement knows there is something to release.
    g_bundle.prepared = true;
    g_bundle.table = desc->name;
    // The line value is the column net_value; bundle components are 'b'.
    const std::string sql = fieldtext::printed(
        "select sum (net_value) from %s \t\twhere order_no=? and line_kind not in ('C', 'b') and %s <> 'B'",
        desc->name, DBBuiltInFD(7, "b2b_flag", 1));
    AbortOnSqlError(DBPrepare(g_bundle.stmt, sql.c_str(), 0));
    if (DBBindParam(g_bundle.stmt, 1, 1, g_bundle.order, 10) != 0) aborterr(fmsg("sql_syntax_error", 0));
    // The sum is bound with the name, type and width of the net_value column itself, taken from
    // the table's description.
    const ColumnDescription *val = db_findcol(desc, "net_value");
    if (!val) aborterr(fmsg("sql_bad_column", 0));
    RtColumnLayout layout = {val->name, val->type, val->width, 0, 0};
    if (DBBindCol(g_bundle.stmt, 1, DBI_BIND_RECORD, &layout, &g_bundle.sum, &g_bundle.indicator) != 0)
        aborterr(fmsg("sql_bad_column", 0));
}

// ---- purchasing users ----

bool pouser_flags(PouserX &ext)
{
    char key[FILE_KEY_LEN + 1];
    PouserRecKey1(key, ch_getuser());
    PouserRec row;
    std::memset(&ext, 0, sizeof ext);
    SelectExtensions(TABLE_POUSER, -1);
    return FileReadX(TABLE_POUSER, kReadSlot, -1, 'D', 1, key, 0, &row, &ext, 0, sizeof row, sizeof ext) != 0;
}

// The user's rows of a restriction table carry value.
template <class Rec>
bool user_row_exists(int table, char *(*key_of)(char *, const char *, const char *), const char *value)
{
    char key[FILE_KEY_LEN + 1];
    // A null value is looked up as an empty one.
    key_of(key, ch_getuser(), value ? value : "");
    Rec row;
    return FileReadRow(table, kReadSlot, 'D', 1, key, 0, row) != 0;
}

// ---- kept values ----

struct AiTransfer {
    // -1 means not worked out yet; 0 and 1 are remembered answers.
    int answer = -1;
    char text[32] = "";
};
AiTransfer g_ai;
char g_layer_filter[41] = "";
struct PickContext {
    int number = 0;
    char text1[24] = "";
    char text2[24] = "";
};
PickContext g_pick;

// Puts each kept value back to its starting state, so the next use reads the system keys and
// prepares the statement afresh.
void forget_kept_values()
{
    g_ai = AiTransfer{};
    g_layer_filter[0] = '\0';
    g_pick = PickContext{};
    free_bundle_statement();
}

// A headless run whose keys are used up can press no F9: it would ask for
// ever.
bool no_keys_left() { return scr_headless() && scr_script_left() == 0; }

// ---- deleting in one transaction ----

// Runs erase inside a transaction of its own: committed when it succeeds,
// rolled back (nothing erased) when it does not.
template <class Erase>
bool all_or_nothing(Erase erase)
{
    // If no transaction could be started, erase isn't called at all.
    if (dbi_beginx() < 0) return false;
    if (!erase()) {
        dbi_abortx();
        return false;
    }
    // A failed commit is reported as failure too, even though erase succeeded.
    return dbi_commitx() >= 0;
}

// Only gathers the keys; the erasing comes later, so the walk through the table isn't disturbed by
// rows vanishing under it.
std::vector<std::string> zero_stock_lines(const std::string &order)
{
    std::vector<std::string> keys;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", order.c_str());
    OpdetRec line;
    // The order number alone may match no row exactly, so the read falls back to the next row
    // after it.
    bool found = FileReadRow(TABLE_OPDET, kReadSlot, 'D', 1, key, 0, line) ||
                 FileReadRow(TABLE_OPDET, kReadSlot, 'N', 1, key, 0, line);
    for (; found && std::strncmp(line.order_no, order.c_str(), 10) == 0;
         found = FileReadRow(TABLE_OPDET, kReadSlot, 'N', 1, key, 0, line)) {
        // Order "123" with line "0010" gives the 14-character key "123", seven blanks, "0010".
        // Lines of other kinds or with a quantity are left out.
        if (line.line_kind[0] == 'P' && line.quantity == 0)
            keys.push_back(fieldtext::printed("%-10.10s%-4.4s", order.c_str(), line.line_no));
    }
    return keys;
}

// ---- an order's lines in turn ----

bool line_order_wanted(int order_handle)
{
    return order_handle >= 0 && (IsDa0514Installed() || IsDa0619Installed());
}

// The next row of the order in the line-order table (index 2): its line key.
bool next_line_key(int order_handle, const std::string &order, bool first, char *line_key)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", order.c_str());
    char row[kLineOrderRow];
    const bool found = (first && ARead(order_handle, DBI_READ_D, key, 2, 0, row, sizeof row) >= 0) ||
                       ARead(order_handle, DBI_READ_N, key, 2, 0, row, sizeof row) >= 0;
    if (!found || std::strncmp(row, order.c_str(), 10) != 0) return false;
    // The first 14 characters, ten of order number and four of line number, form the key with
    // which the line itself is then read.
    std::snprintf(line_key, FILE_KEY_LEN + 1, "%.14s", row);
    return true;
}

bool read_line(int line_handle, char mode, char *key, OpdetRec *line, OpdetX *ext)
{
    SelectExtensions(TABLE_OPDET, -1);
    return FileReadX(TABLE_OPDET, -1, line_handle, mode, 1, key, 0, line, ext, 0, sizeof *line, sizeof *ext) != 0;
}

}  // namespace

extern "C" {

// Hands out one line per call and returns 0 at the end. The caller sets *first for the first call;
// it is cleared here, so a plain loop moves on. The key is rebuilt from the order number each
// time, so progress rests on the position the handles keep: don't use them for other reads between
// calls. The outputs are written only when a line is found.
int OpNextOrderLine(int line_handle, int order_handle, const char *order_no, OpdetRec *line_out, OpdetX *ext_out,
                    OpdetlRec *fiscal_out, int *first)
{
    const std::string order = padded_order(order_no);
    // Must be taken before *first is cleared on the next line.
    const bool starting = first && *first;
    if (first) *first = 0;
    OpdetRec line;
    OpdetX ext;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", order.c_str());
    bool found;
    if (line_order_wanted(order_handle)) {
        found = next_line_key(order_handle, order, starting, key) && read_line(line_handle, 'D', key, &line, &ext);
    } else {
        found = (starting && read_line(line_handle, 'D', key, &line, &ext)) ||
                read_line(line_handle, 'N', key, &line, &ext);
        found = found && std::strncmp(line.order_no, order.c_str(), 10) == 0;
    }
    if (!found) return 0;
    // Zeroed because the result of LpReadRec isn't checked; the caller never receives leftover
    // memory.
    OpdetlRec fiscal{};
    char fiscal_key[FILE_KEY_LEN + 1];
    std::snprintf(fiscal_key, sizeof fiscal_key, "%.10s%.4s", line.order_no, line.line_no);
    LpReadRec(1, 0, fiscal_key, 0, &fiscal, LP_OP_LINE);
    *line_out = line;
    if (ext_out) *ext_out = ext;
    if (fiscal_out) *fiscal_out = fiscal;
    return 1;
}

void OpSetDocCurrency(OpCurrencyContext *context, const char *currency)
{
    // The defaults go in first, so a blank currency or a missing rate leaves usable decimals and
    // formats.
    set_decimals(context, context->default_decimals);
    fieldtext::copy(context->currency, currency ? currency : "");
    if (blank(context->currency)) return;
    const LedgerKeys keys = ledger_keys();
    gettime();
    if (IsDa0659Installed()) {
        char base[4];
        fieldtext::copy(base, keys.base);
        if (CurrPrepare(base, context->currency, keys.type, keys.year, keys.period, Getsysdate(), "", 0, 0) == 0) {
            // Copied out of the shared conversion, so the context keeps its own values when
            // another currency is prepared later.
            context->conversion = *CurrSharedConversion();
            set_decimals(context, CurrDecimals(context->currency));
        } else {
            // Here a missing rate neither shows a message nor clears the currency, unlike the
            // period-rate path below.
            rate_missing(context, keys, false);
        }
        return;
    }
    const int found = CeRateForPeriod(keys.base, keys.year, context->currency, keys.type, keys.period,
                                      Getsysdate(), "");
    // Callers can read the lookup's result as the error code, including -2, which is accepted
    // below just like 0.
    Seterrcode(found);
    if (found == 0 || found == -2) set_decimals(context, CurrPeriodRate()->decimals);
    else rate_missing(context, keys, true);
}

// Returns the number of lines erased, 0 when none qualified, or -1 when a step failed and the
// whole set was rolled back.
int OpDeleteZeroLines(const char *order_no)
{
    const std::vector<std::string> keys = zero_stock_lines(padded_order(order_no));
    const bool done = all_or_nothing([&] {
        for (const std::string &k : keys) {
            char key[FILE_KEY_LEN + 1];
            std::snprintf(key, sizeof key, "%s", k.c_str());
            OpdetRec line;
            // Each line is read again through the update slot before the erase; one that can't be
            // read any more undoes the earlier erases as well.
            if (!FileReadRow(TABLE_OPDET, kUpdateSlot, 'D', 1, key, 1, line)) return false;
            SelectExtensions(TABLE_OPDET, -1);
            if (!FileEraseX(TABLE_OPDET, kUpdateSlot, -1, key, 1)) return false;
        }
        return true;
    });
    return done ? static_cast<int>(keys.size()) : -1;
}

void OpLineConvertPrices(OpdetRec *line, int decimals)
{
    // A factor of 0 or 1 means there is nothing to convert, so the amounts are copied as they
    // stand.
    if (line->unit_factor == 0 || line->unit_factor == 1) {
        line->price_multiplier = line->net_price;
        line->list_price_lu = line->list_price;
        line->discount_lu = line->discount;
        line->conv_amount_d = line->cost_value;
        return;
    }
    // The operator is a single character; the conversion gets it as a terminated string.
    const char oper[2] = {line->unit_operator[0], '\0'};
    auto convert = [&](double amount) { return ToStockUnit(amount, decimals, line->unit_factor, oper); };
    line->price_multiplier = convert(line->net_price);
    line->list_price_lu = convert(line->list_price);
    line->conv_amount_d = convert(line->cost_value);
    // The discount is converted only if there is a list price, it differs from the net price and
    // disc_kind isn't blank. List 100 and net 90 with a kind set converts it; list 100 and net 100
    // copies it unchanged.
    const bool own_c = line->list_price != 0 && line->list_price != line->net_price && !blank(line->disc_kind, 1);
    line->discount_lu = own_c ? convert(line->discount) : line->discount;
}

void OpBundleValue(const char *order_no, int line_handle, double *value)
{
    // A handle that belongs to a file selects that file's table; otherwise the standard order
    // lines are summed.
    const int file = line_handle >= 0 && HandleFile(line_handle) >= 0 ? HandleFile(line_handle) : TABLE_OPDET;
    const TableDescription *desc = FileDbt(file);
    if (!desc) aborterr(fmsg("bad_dbtable_name", "op_line", 0));
    // Calls for the same table reuse the prepared statement; a different table name forces a new
    // one.
    if (!g_bundle.prepared || g_bundle.table != desc->name) prepare_bundle_statement(desc);
    std::snprintf(g_bundle.order, sizeof g_bundle.order, "%s", padded_order(order_no).c_str());
    g_bundle.sum = 0;
    g_bundle.indicator = 0;
    AbortOnSqlError(DBExecute(g_bundle.stmt));
    const int fetched = DBFetchResults(g_bundle.stmt);
    // 0 means a row came and 1 that none did. An order without matching lines gives a null sum,
    // seen as a negative indicator, and its value is 0.
    if (fetched != 0 && fetched != 1) AbortOnSqlError(fetched);
    *value = fetched == 0 && g_bundle.indicator >= 0 ? g_bundle.sum : 0;
}

// Returns -1 for allowed and 0 for refused, whereas PoUserGroupsAllow uses 1 and 0. A user without
// a record, or whose check flag isn't 'y', is unrestricted.
int PoUserLocationAllows(const char *location)
{
    PouserX ext;
    if (!pouser_flags(ext) || ext.location_check[0] != 'y') return -1;
    return user_row_exists<PouserlocRec>(TABLE_POUSERLOC, PouserlocRecKey1, location) ? -1 : 0;
}

int PoUserGroupsAllow(const char *group1, const char *group2, const char *group3)
{
    const char *groups[] = {group1, group2, group3};
    bool all_blank = true;
    for (const char *g : groups) all_blank = all_blank && blank(g ? g : "");
    // With no group given there is nothing to restrict, and the user's record needn't be read.
    if (all_blank) return 1;
    PouserX ext;
    if (!pouser_flags(ext) || ext.prod_grp_check[0] != 'y') return 1;
    // One permitted group is enough; blank groups are passed over.
    for (const char *g : groups)
        if (g && !blank(g) && user_row_exists<PouserpgRec>(TABLE_POUSERPG, PouserpgRecKey1, g)) return 1;
    return 0;
}

double StItemVolume(const StockRec *stock, int stock_handle, const char *warehouse, const char *product)
{
    StockRec row;
    // A row supplied by the caller saves the read, and warehouse and product are then ignored.
    if (!stock) {
        char key[FILE_KEY_LEN + 1];
        StockRecKey1(key, warehouse, product);
        const bool found = stock_handle >= 0 ? AReadRow(stock_handle, DBI_READ_D, key, 1, 0, row) >= 0
                                             : FileReadRow(TABLE_STOCK, kReadSlot, 'D', 1, key, 0, row) != 0;
        // An unknown item gives 0, which callers can't tell from an item with a zero measure.
        if (!found) return 0;
        stock = &row;
    }
    return stock->measure_1 * stock->measure_2 * stock->measure_3;
}

int OpCreditCheckWanted(char answer, char selection, char status)
{
    if (!IsOpPartRelInUse()) return answer == 'y' ? 1 : 0;
    // Selection '1' wants the check whatever the status, '2' wants it unless the status is '4',
    // and anything else, such as '3', doesn't.
    return selection == '1' || (selection == '2' && status != '4') ? 1 : 0;
}

int OpCreditCheckAnswerValid(char answer, char selection)
{
    if (!IsOpPartRelInUse()) {
        if (answer == 'y' || answer == 'n') return 1;
        poplist(fmsg("cr_check_mesg1", 0), fmsg("cr_check_mesg2", 0), fmsg("press_return", 0));
        return 0;
    }
    // '3' is a valid choice here although OpCreditCheckWanted answers it with no check.
    if (selection >= '1' && selection <= '3') return 1;
    fpopmsg("invalid_select");
    return 0;
}

void OpStampUser(OpheadX *extension)
{
    std::memset(extension->hold_reason, 0, sizeof extension->hold_reason);
    std::memset(extension->release_mask, 0, sizeof extension->release_mask);
    fieldtext::pad(extension->carriage_crn, "");
    fieldtext::copy(extension->entered_by, ch_getuser());
}

int OpAiStockTransferMode(char *text)
{
    // The system keys are read once and the answer kept until forget_kept_values resets it.
    if (g_ai.answer < 0) {
        fieldtext::copy(g_ai.text, trimmed(GetSysKey("ATSTKTRAN", "00")).c_str());
        const std::string mode = g_ai.text;
        g_ai.answer = trimmed(GetSysKey("AI_INSTAL", "00")) == "YES" &&
                              trimmed(GetSysKey("STCOSTTYPE", "00")) == "STANDARD" &&
                              (mode == "ASK" || mode == "YES")
                          ? 1
                          : 0;
    }
    // The caller's buffer must hold 32 bytes. The text is handed over even when the answer is 0,
    // so a mode of "NO" still comes back as "NO".
    if (text) std::snprintf(text, sizeof g_ai.text, "%s", g_ai.text);
    return g_ai.answer;
}

// Setting a null text empties the filter; for reading it back the caller's buffer must hold 41
// bytes.
void OpAllocLayerFilter(int operation, char *text)
{
    if (operation == OP_KEEP_SET) fieldtext::copy(g_layer_filter, text ? text : "");
    else if (operation == OP_KEEP_CLEAR) g_layer_filter[0] = '\0';
    else if (operation == OP_KEEP_GET && text) std::snprintf(text, sizeof g_layer_filter, "%s", g_layer_filter);
}

// Returns 1 when the rows are deleted or the module isn't installed, and 0 when the file can't be
// opened. A failed delete ends in aborterr.
int SoDeleteOrderDetailExt(const char *order_no)
{
    if (trimmed(GetSysKey("SO_INSTAL", "00")) != "YES") return 1;
    int handle = -1;
    AOpen(evalpath(GetSysKey("SOFILESDD", "00"), "sosdetx.m"), nullptr, DBI_MODE_UPDATE, 0, &handle, 1, 0);
    if (handle < 0) {
        fpopmsg("sosdetx_missing");
        return 0;
    }
    // The order number reaches the SQL quoted and escaped, never as it came.
    const std::string condition =
        fieldtext::printed("order_number = '%s'", DBStringToSQL(padded_order(order_no).c_str(), 10));
    const bool done = all_or_nothing([&] { return DBDelete(handle, condition.c_str()) >= 0; });
    // Closed before the outcome is looked at, so the handle is released on the failure path too.
    dbi_close(handle, 0);
    if (!done) aborterr(fmsg("delete_failed", "sosdetx.m", 0));
    return 1;
}

void OpFolioAccount(char *account, char type, const OpheadRec *header)
{
    // The header's own account is the default and stands unless a filled-in alternative is found
    // below. The buffer needs nine bytes, eight characters and the terminator.
    std::snprintf(account, 9, "%.8s", header->account);
    if (trimmed(GetSysKey("OPFOLIOPNT", "00")) != "YES" || type == ' ' || type == '\0') return;
    const char *other = type == 'S' ? header->doc_account_s
                      : type == 'I' ? header->doc_account_i
                      : type == 'G' ? header->doc_account_g
                                    : nullptr;
    if (other && !blank(other)) std::snprintf(account, 9, "%.8s", other);
}

void OpAskMovementDate(char *date)
{
    // Asking switches the application context to the system's, so the caller's is saved here and
    // restored at the end, even if the form didn't open.
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("sy", "system", 0);
    // If the form can't be opened, the date stays as the caller passed it.
    if (openform("movement_date") >= 0) {
        do {
            fkeys(fmsg("f9_accept", 0), "");
            putfield("movement_date", "move_date_prompt", fmsg("move_date_pr", 0));
            WRecordSourceLocation("GETFIELD", "gen/opgen", 1306);
            getfield("move_date", "D8", date);
        } while (*Getfnkey() != 9 && !no_keys_left());
        closform("movement_date");
    }
    restapp(saved);
}

// "DELDATE" proposes today's date and asks, any other non-empty setting proposes the given date
// and asks, and an empty setting takes the given date without asking.
void OpDespatchMovementDate(char *date_out, const char *date)
{
    const std::string mode = trimmed(GetSysKey("OPSTDELDAT", "00"), 8);
    if (mode == "DELDATE") {
        gettime();
        std::snprintf(date_out, 9, "%s", Getsysdate());
    } else {
        std::snprintf(date_out, 9, "%s", date ? date : "");
    }
    if (!mode.empty()) OpAskMovementDate(date_out);
}

// Operation 2 stores and 1 hands back; other values do nothing. Null arguments are stored as 0 or
// empty text and skipped when handing back. Each text buffer must hold 24 bytes.
void OpKeepPickContext(int operation, int *number, char *text1, char *text2)
{
    if (operation == 2) {
        g_pick.number = number ? *number : 0;
        std::snprintf(g_pick.text1, sizeof g_pick.text1, "%.23s", text1 ? text1 : "");
        std::snprintf(g_pick.text2, sizeof g_pick.text2, "%.23s", text2 ? text2 : "");
    } else if (operation == 1) {
        if (number) *number = g_pick.number;
        if (text1) std::snprintf(text1, sizeof g_pick.text1, "%s", g_pick.text1);
        if (text2) std::snprintf(text2, sizeof g_pick.text2, "%s", g_pick.text2);
    }
}

}  // extern "C"

namespace {
// Registers the reset while static objects are initialised, so no caller has to; the constant
// exists only to make that call happen.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(forget_kept_values);
}
