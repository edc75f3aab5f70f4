// Order cost sources: the warehouse a movement leaves (its currency and
// company, checked against the multi-currency and multi-company switches),
// its look-up record of transfer prices and the price lists that record
// names. The last warehouse read is kept for the next call.
#include "ordcost.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "hiergen.h"
#include "korel.h"
#include "runstate.h"
#include "oprates.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vatreg.h"

namespace {

const char *const kNone = nullptr;
constexpr int kSlot = 3;

// One warehouse is kept, and only after it passed its checks, so a repeat of the same code skips
// the read and the checks alike. ext holds the columns as OpReadWarehouse adjusted them, not as
// stored.
struct KeptWarehouse {
    bool valid = false;
    std::string code;
    StkwhRec row{};
    StkwhX ext{};
} g_warehouse;

OpCosContext g_cos;
// The warehouse, reference and date of the last preparation, and whether it
// failed (set at the start, so the first call prepares).
struct Prepared {
    std::string warehouse, reference, date;
    bool failed = true;
} g_prepared;
std::string g_cos_from;   // the currency the rate was prepared from

bool yes(const char *name) { return IsSysKeyYes(name, "00") != 0; }

std::string current_company()
{
    char company[16] = "";
    VatWorkingCompany(company);
    return fieldtext::trimmed(company);
}

// Fixed widths of 3, 20, 2 and 8, with null parts as blanks: 33 characters whose first 23 are list
// and product, the stretch OpListDatedPrice walks.
std::string list_key(const char *list, const char *product, const char *qualifier, const char *band)
{
    return fieldtext::printed("%-3.3s%-20.20s%-2.2s%-8.8s", list ? list : "", product ? product : "",
                              qualifier ? qualifier : "", band ? band : "");
}

// A row whose two sequence characters are blank or zero is the standing price: the dated search
// steps over it and OpListPrice falls back on it.
bool undated(const OplistRow &row)
{
    return (row.sequence[0] == ' ' || row.sequence[0] == 0) && (row.sequence[1] == ' ' || row.sequence[1] == 0);
}

}  // namespace

extern "C" {

// Returns -1 with the warehouse kept and its extension columns copied out, 0 when a check failed
// and OpRetryPrompt did not ask for another try. Each retry reads the row afresh, so a correction
// made meanwhile is seen.
int OpReadWarehouse(const char *warehouse, StkwhX *ext_out, int mode, char *message_out)
{
    const std::string code = fieldtext::trimmed(warehouse ? warehouse : "", 2);
    if (!(g_warehouse.valid && g_warehouse.code == code)) {
        g_warehouse = KeptWarehouse{};
        for (;;) {
            char key[FILE_KEY_LEN + 1];
            StkwhRecKey1(key, code.c_str());
            StkwhX x{};
            StkwhRec row{};
            std::string message;
            {
                KeepStatus keep;
                SelectExtensions(TABLE_STKWH, TABLE_STKWHMT);
                if (!FileReadX(TABLE_STKWH, kSlot, -1, 'D', 1, key, 0, &row, &x, 0, sizeof row, sizeof x))
                    message = fmsg("warehouse_missing", code.c_str(), kNone);
            }
            if (message.empty()) {
                // With the multi-company switch off the company is blanked and the mark set to C,
                // so OpWarehouseCostContext sees no other company and asks for no look-up record.
                if (!yes("STMULTCOMP")) {
                    fieldtext::copy(x.company, "");
                    fieldtext::copy(x.central_local, "C");
                }
                // A blank currency then means the base currency to OpWarehouseCostContext and
                // OPStockHistoryCOS.
                if (!yes("STMULTCURR")) fieldtext::copy(x.currency, "");
                const char company_mode = x.central_local[0];
                // Any company may use a warehouse marked C in either case; another mark needs its
                // company to be the current one. A blank currency is refused only with the
                // multi-currency switch on, since the line above blanks it otherwise.
                if (yes("STMULTCOMP") && company_mode != 'C' && company_mode != 'c' &&
                    fieldtext::trimmed(x.company) != current_company())
                    message = fmsg("no_access_warehouse", code.c_str(), kNone);
                else if (yes("STMULTCURR") && fieldtext::blank(x.currency))
                    message = fmsg("currency_blank", code.c_str(), kNone);
            }
            if (message.empty()) {
                g_warehouse.valid = true;
                g_warehouse.code = code;
                g_warehouse.row = row;
                g_warehouse.ext = x;
                break;
            }
            if (OpRetryPrompt(message.c_str(), mode, message_out) != -1) return 0;
        }
    }
    if (ext_out) *ext_out = g_warehouse.ext;
    return -1;
}

// One row of the list is enough. The key holds just the list's three characters, and when no row
// has exactly that key the next one in order is taken.
int OpPriceListExists(const char *company, const char *list)
{
    KeepStatus keep;
    const int handle = OpenCompanyTableOp(company, "oplist.m", 0);
    if (handle < 0) return 0;
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, fieldtext::printed("%-3.3s", list ? list : "").c_str());
    OplistRow row;
    int status = AReadRow(handle, DBI_READ_D, key, 1, 0, row);
    if (status == MISSING) status = AReadRow(handle, DBI_READ_N, key, 1, 0, row);
    // The next row may already belong to a later list, so its first three characters decide.
    const bool found = status >= 0 && std::strncmp(row.price_list, fieldtext::printed("%-3.3s", list).c_str(), 3) == 0;
    dbi_close(handle, 0);
    return found ? -1 : 0;
}

// With OPTRCOST off this succeeds at once with out zeroed, so -1 alone does not mean a record was
// read. Otherwise out is filled only after the row has passed its checks.
int OpWarehouseLookup(const char *warehouse, OpwhlupRec *out, int mode, char *message_out)
{
    if (out) std::memset(out, 0, sizeof *out);
    if (!yes("OPTRCOST")) return -1;
    const std::string code = fieldtext::trimmed(warehouse ? warehouse : "", 2);
    for (;;) {
        char key[FILE_KEY_LEN + 1];
        OpwhlupRecKey1(key, code.c_str());
        OpwhlupRec row{};
        std::string message;
        bool read;
        {
            KeepStatus keep;
            read = FileReadRow(TABLE_OPWHLUP, kSlot, 'D', 1, key, 0, row) != 0;
        }
        if (!read) {
            message = fmsg("wh_look_up_missing", code.c_str(), kNone);
        } else {
            const std::string company = fieldtext::trimmed(row.company);
            const char *list = !fieldtext::blank(row.list_2) ? row.list_2 : row.list_1;
            if (!fieldtext::blank(list) && !OpPriceListExists(company.c_str(), list))
                message = fmsg("price_list_missing", fieldtext::trimmed(list).c_str(), code.c_str(), kNone);
        }
        if (message.empty()) {
            if (out) *out = row;
            return -1;
        }
        if (OpRetryPrompt(message.c_str(), mode, message_out) != -1) return 0;
    }
}

// Looks for the first row of the product and band whose dates take in the day; -1 with its price,
// or 0 with price and row_out untouched. day is a number as datchk gives it.
int OpListDatedPrice(int handle, const char *list, const char *product, const char *band, int day, double *price,
                     OplistRow *row_out)
{
    const std::string start = list_key(list, product, "  ", band);
    const std::string prefix = start.substr(0, 23);
    const std::string wanted_band = fieldtext::printed("%-8.8s", band ? band : "");
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, start.c_str());
    OplistRow row;
    KeepStatus keep;
    int status = AReadRow(handle, DBI_READ_D, key, 1, 0, row);
    // The exact read only finds the place: after a miss or a hit alike the walk goes on with the
    // next row. Another error skips the loop and ends as not found.
    if (status == MISSING) status = AReadRow(handle, DBI_READ_N, key, 1, 0, row);
    else if (status >= 0) status = AReadRow(handle, DBI_READ_N, key, 1, 0, row);
    for (; status >= 0 && std::strncmp(key, prefix.c_str(), prefix.size()) == 0;
         status = AReadRow(handle, DBI_READ_N, key, 1, 0, row)) {
        // Both sides are padded to eight characters, so an empty band matches just the rows
        // without one.
        if (undated(row) || fieldtext::printed("%-8.8s", std::string(row.customer, 8).c_str()) != wanted_band) continue;
        // Both end dates count: a row from day 100 to day 200 serves day 100 and day 200, not 201.
        // A valid_from that gives 0 or less rules the row out.
        const int first = datchk(row.valid_from), last = datchk(row.valid_to);
        if (first > 0 && first <= day && last >= day) {
            *price = row.price;
            if (row_out) *row_out = row;
            return -1;
        }
    }
    return 0;
}

// A dated price comes before the undated one. A unit that differs from the stock unit is only
// reported, and only with prompt -1; the price is still given.
int OpListPrice(int handle, const char *list, const char *product, const char *band, int day, double *price,
                const char *stock_unit, int prompt)
{
    OplistRow row{};
    bool found = OpListDatedPrice(handle, list, product, band, day, price, &row) != 0;
    if (!found) {
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, list_key(list, product, "  ", band).c_str());
        KeepStatus keep;
        if (AReadRow(handle, DBI_READ_D, key, 1, 0, row) >= 0) {
            *price = row.price;
            found = true;
        }
    }
    if (!found) return 0;
    const std::string unit = fieldtext::trimmed(row.price_unit), own = fieldtext::trimmed(stock_unit ? stock_unit : "");
    if (prompt == -1 && unit != own) {
        // The pop-up can change the last key read, so both codes are put back afterwards and the
        // caller sees its own.
        const int got = *Getgotkey(), fn = *Getfnkey();
        const std::string title = fmsg("different_unit", kNone);
        const std::string product_line = fmsg("product_unit", fieldtext::trimmed(product).c_str(), own.c_str(), kNone);
        const std::string list_line = fmsg("price_list_unit", fieldtext::trimmed(list).c_str(), unit.c_str(), kNone);
        epoplist(title.c_str(), product_line.c_str(), list_line.c_str(), fmsg("press_return", kNone), kNone);
        *Getgotkey() = got;
        *Getfnkey() = fn;
    }
    return -1;
}

// Returns the transfer price from the look-up record's lists, or 0 when none is found. A listed
// price of 0 looks the same to the caller, and OPStockHistoryCOS then turns to the uplift.
double OpTransferListPrice(const OpwhlupRec *lookup, const StockRec *stock, const char *date, int prompt)
{
    if (fieldtext::blank(lookup->list_1) && fieldtext::blank(lookup->list_2)) return 0;
    const int handle = OpenCompanyTableOp(fieldtext::trimmed(lookup->company).c_str(), "oplist.m", 0);
    if (handle < 0) return 0;
    const std::string product = fieldtext::trimmed(stock->product, sizeof stock->product);
    const std::string unit = fieldtext::trimmed(stock->stock_unit, sizeof stock->stock_unit);
    int day = date ? datchk(date) : -1;
    if (day <= 0) {
        gettime();
        day = datchk(Getsysdate());
    }
    // With a blank band the banded tries would repeat the unbanded ones, so they are left out.
    const bool band = !fieldtext::blank(lookup->band);
    double price = 0;
    bool found = false;
    struct Try {
        const char *list;
        const char *band;
        bool when;
    } tries[] = {
        {lookup->list_2, lookup->band, band && !fieldtext::blank(lookup->list_2)},
        {lookup->list_2, "", !fieldtext::blank(lookup->list_2)},
        {lookup->list_1, lookup->band, band && !fieldtext::blank(lookup->list_1)},
        {lookup->list_1, "", !fieldtext::blank(lookup->list_1)},
    };
    // The first hit ends the search, even at a price of 0: list_2 with the band, list_2 without,
    // then list_1 in the same way.
    for (const Try &t : tries)
        if (t.when && (found = OpListPrice(handle, t.list, product.c_str(), t.band, day, &price, unit.c_str(), prompt)))
            break;
    dbi_close(handle, 0);
    return found ? price : 0;
}

int OpCostKeysConflict(void)
{
    if (!yes("OPAMENDCST") || !yes("OPTRCOST")) return 0;
    fpopmsg("both_cost_keys_yes", kNone);
    return -1;
}

// Takes the first filled date of the three, in the order listed, and today if all are blank. The
// result lies in a static buffer that the next call overwrites, so a caller must copy what it
// keeps.
const char *OpOrderCostDate(const OpheadRec *header)
{
    static char date[10];
    for (const char *d : {header->status7_date, header->cost_date, header->required_date})
        if (!fieldtext::blank(d, 8)) {
            // The date fields may fill all eight characters without a closing zero, so the length
            // is bounded before the copy.
            fieldtext::copy(date, std::string(d, strnlen(d, 8)).c_str());
            return date;
        }
    gettime();
    fieldtext::copy(date, Getsysdate());
    return date;
}

// Works in a fixed order: warehouse, currency, rate, look-up record. It returns 0 at the first
// step that fails, and outputs filled by earlier steps keep their values; -1 means all were done.
int OpWarehouseCostContext(const char *warehouse, const char *base, const char *document, PeriodRateRec *rate_out,
                           const char *year, const char *type, const char *period, const char *date,
                           OpwhlupRec *lookup_out, StkwhX *ext_out, char *currency_out, int mode,
                           char *message_out, CurrConversion *conversion_out)
{
    StkwhX x{};
    if (!OpReadWarehouse(warehouse, &x, mode, message_out)) return 0;
    if (ext_out) *ext_out = x;
    std::string currency = fieldtext::trimmed(x.currency);
    if (currency.empty()) currency = fieldtext::trimmed(base ? base : "");
    if (currency_out) fieldtext::copy(currency_out, 4, currency.c_str());
    const bool pl = SysKeyIs("OPCOSTSRC", "00", "PL") != 0;
    const std::string y = fieldtext::printed("%-2.2s", pl ? GetSysKey("PLYEAR", "00") : (year ? year : ""));
    const std::string t = fieldtext::printed("%-2.2s", pl ? GetSysKey("PLCURRTYPE", "00") : (type ? type : ""));
    const std::string p = fieldtext::printed("%-2.2s", pl ? GetSysKey("PLPERIOD", "00") : (period ? period : ""));
    // Only one of the two is filled: conversion_out under DA0659, rate_out otherwise.
    if (IsDa0659Installed()) {
        CurrConversion conversion{};
        if (!OpPrepareConversion(currency.c_str(), base, document, &conversion, y.c_str(), t.c_str(), p.c_str(), date,
                                 mode, message_out))
            return 0;
        if (conversion_out) *conversion_out = conversion;
    } else {
        PeriodRateRec rate{};
        if (!OpPreparePeriodRate(currency.c_str(), base, document, &rate, y.c_str(), t.c_str(), p.c_str(), date, mode,
                                 message_out))
            return 0;
        if (rate_out) *rate_out = rate;
    }
    const std::string company = fieldtext::trimmed(x.company);
    // Transfer prices matter only for a warehouse of another company; for the rest lookup_out is
    // left untouched.
    if (!company.empty() && company != current_company()) {
        OpwhlupRec lookup{};
        if (!OpWarehouseLookup(warehouse, &lookup, mode, message_out)) return 0;
        if (lookup_out) *lookup_out = lookup;
    }
    return -1;
}

OpCosContext *OpCosContextBlock(void) { return &g_cos; }

// Fills the block that OpCosContextBlock hands out. The rate is prepared again only when the
// warehouse, reference or date has changed or the last preparation failed; the cost part is worked
// out at each call, from the given cost, the list price or the uplift percentage in that order.
void OPStockHistoryCOS(const char *reference, const char *warehouse, const char *currency, const OpwhlupRec *lookup,
                       const StockRec *stock, const char *date, const char *doc_currency, int cost_given,
                       double cost)
{
    const std::string base = fieldtext::stripped(GetSysKey("BASECURR", "00"));
    g_cos.set = -1;
    g_cos.list_cost = g_cos.uplift_pct = 0;
    g_cos.cost_given = cost_given ? -1 : 0;
    g_cos.given_cost = cost_given ? cost : 0;
    fieldtext::copy(g_cos.company, current_company().c_str());
    fieldtext::copy(g_cos.base_currency, fieldtext::printed("%-3.3s", base.c_str()).c_str());
    fieldtext::copy(g_cos.doc_currency, fieldtext::printed("%-3.3s", doc_currency ? doc_currency : "").c_str());
    const std::string wh = fieldtext::trimmed(warehouse ? warehouse : "", 2);
    const std::string ref = fieldtext::trimmed(reference ? reference : "");
    const std::string day = fieldtext::trimmed(date ? date : "");
    std::string from = fieldtext::trimmed(currency ? currency : "");
    if (g_prepared.failed || g_prepared.warehouse != wh || g_prepared.reference != ref || g_prepared.date != day) {
        if (from.empty()) {
            StkwhX x{};
            // Mode 0 keeps this silent: a warehouse that cannot be read, or has no currency, is
            // costed in the base currency.
            from = OpReadWarehouse(wh.c_str(), &x, 0, nullptr) ? fieldtext::trimmed(x.currency) : "";
            if (from.empty()) from = base;
        }
        const bool pl = SysKeyIs("OPCOSTSRC", "00", "PL") != 0;
        const std::string year = fieldtext::printed("%-2.2s", GetSysKey(pl ? "PLYEAR" : "SLYEAR", "00"));
        const std::string type = fieldtext::printed("%-2.2s", GetSysKey(pl ? "PLCURRTYPE" : "SLCURRTYPE", "00"));
        const std::string period = fieldtext::printed("%-2.2s", GetSysKey(pl ? "PLPERIOD" : "SLPERIOD", "00"));
        bool ok;
        if (IsDa0659Installed()) {
            CurrConversion *conversion = OpCosConversion();
            std::memset(conversion, 0, sizeof *conversion);
            ok = OpPrepareConversion(from.c_str(), base.c_str(), base.c_str(), conversion, year.c_str(), type.c_str(),
                                     period.c_str(), day.c_str(), 0, nullptr) != 0;
            // Without a rate the work goes on at 1 "*". The failure is recorded in g_prepared, so
            // the next call tries again even for the same document.
            if (!ok) {
                conversion->exchange_rate1 = 1.0;
                fieldtext::copy(conversion->operator1, "*");
                fieldtext::copy(conversion->source_currency, from.c_str());
                conversion->source_decimals = std::atoi(GetSysKey("LOCALDEC", "00"));
            }
            g_cos.conversion = *conversion;
        } else {
            PeriodRateRec *rate = OpCosPeriodRate();
            ok = OpPreparePeriodRate(from.c_str(), base.c_str(), base.c_str(), rate, year.c_str(), type.c_str(),
                                     period.c_str(), day.c_str(), 0, nullptr) != 0;
            if (!ok) {
                rate->rate = 1.0;
                fieldtext::copy(rate->oper, "*");
                rate->decimals = std::atoi(GetSysKey("LOCALDEC", "00"));
            }
        }
        g_prepared = Prepared{wh, ref, day, !ok};
        g_cos_from = from;
    }
    const PeriodRateRec *rate = OpCosPeriodRate();
    g_cos.rate = rate->rate;
    fieldtext::copy(g_cos.rate_op, rate->oper);
    g_cos.decimals = IsDa0659Installed() ? CurrDecimals(g_cos_from.c_str()) : rate->decimals;
    if (cost_given || !yes("OPTRCOST")) return;
    if (!lookup) {
        epoplist("WARNING - opcfuncs, OPStockHistoryCOS", "null pointer to opwhluprec passed", kNone);
        return;
    }
    if (stock) g_cos.list_cost = OpTransferListPrice(lookup, stock, date, 0);
    if (g_cos.list_cost == 0) g_cos.uplift_pct = lookup->uplift_pct;
}

// 1 when the first 14 characters of the two keys differ; a row that cannot be read answers 0, the
// same as equal keys.
int OpLineHistoryDiffers(const char *key)
{
    char k[FILE_KEY_LEN + 1];
    OpdethRecKey1(k, key);
    OpdethRec row;
    KeepStatus keep;
    if (!FileReadRow(TABLE_OPDETH, kSlot, 'D', 1, k, 0, row)) return 0;
    return std::strncmp(row.line_key, row.history_key, 14) != 0 ? 1 : 0;
}

}

namespace {
void reset_state()
{
    g_warehouse = KeptWarehouse{};
    g_cos = OpCosContext{};
    // A fresh Prepared has failed set, which makes the next OPStockHistoryCOS prepare a rate.
    g_prepared = Prepared{};
    g_cos_from.clear();
}
[[maybe_unused]] const int kRunStateKept = RegisterRunState(reset_state);
}  // namespace
