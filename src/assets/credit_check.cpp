// The customer credit check of an order or invoice: the account's exposure
// against its credit limit, overdue items under the credit-days rule.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "credit.h"
#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filex.h"
#include "korel.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

// Decides whether a customer's account can take a further value by setting its balance, and where
// configured its outstanding orders, against the credit limit. SlCreditCheck drives it: it reads
// the statement or own account, converts the limit, totals the items or takes the totals of
// CustomerCreditProfile, then applies the overdue and limit tests. The credit days, the earliest
// overdue reference and the excluded codes live in file-wide variables that outlast a call and are
// reset by forget.
constexpr int kSlot = 1;   // enquiry slot: the check never writes

// Stays -1 until a check has run; SlCreditCheck stores its argument here before any of its
// returns.
int g_credit_days = -1;

struct LowestRef {
    long day = 0;
    char reference[11] = "";
};
LowestRef g_lowest;

struct ExclusionCodes {
    int count = -1;   // -1: not read yet this run
    char codes[10][3] = {};
};
ExclusionCodes g_exclusions;

void forget()
{
    g_credit_days = -1;
    g_lowest = LowestRef{};
    g_exclusions = ExclusionCodes{};
}
const int registered = RegisterRunState(forget);

// The shared conversion record as the caller left it, put back whatever way
// the check returns.
struct KeepConversion {
    CurrConversion saved = *CurrSharedConversion();
    ~KeepConversion() { *CurrSharedConversion() = saved; }
};

bool is_kind(const SlitemRec &item, const char *kind) { return std::strncmp(item.doc_type, kind, 3) == 0; }
bool is_open(const SlitemRec &item) { return item.status[0] == 'O'; }

}  // namespace

namespace credit {

std::string key(const char *name) { return trimmed(GetSysKey(name, "00")); }
bool yes(const char *name) { return IsSysKeyYes(name, "00") != 0; }
int key_int(const char *name) { return std::atoi(key(name).c_str()); }

// Both records are zeroed first, so with extensions off the extension fields read as binary zero
// and match none of the status or risk letters tested later. The two extension tables are selected
// before the read that fills them.
bool read_customer(const char *code, SlcustRec &rec, SlcustX &ext, bool extensions)
{
    std::memset(&rec, 0, sizeof rec);
    std::memset(&ext, 0, sizeof ext);
    char k[FILE_KEY_LEN + 1];
    SlcustRecKey1(k, code);
    if (!extensions) return FileReadRow(TABLE_SLCUST, kSlot, 'D', 1, k, 0, rec) != 0;
    SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTC);
    SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTCK2);
    return FileReadX(TABLE_SLCUST, kSlot, -1, 'D', 1, k, 0, &rec, &ext, 0, sizeof rec, sizeof ext) != 0;
}

long today()
{
    gettime();
    return datchk(Getsysdate());
}

// The day an item is tested on for the credit-days rule; 0 for an item
// without that date, which is never taken as overdue.
long test_day(const SlitemRec &item, bool invoice_date)
{
    const std::string date = trimmed(invoice_date ? item.item_date : item.due_date, sizeof item.item_date);
    if (date.empty()) return 0;
    const long day = datchk(date.c_str());
    return day > 0 ? day : 0;
}

// The customer code made safe for a quoted SQL text (at most 8 characters).
std::string sql_code(const char *code)
{
    char raw[9];
    fieldtext::copy(raw, code ? code : "", 8);
    return DBStringToSQL(trimmed(raw).c_str(), 8);
}

}  // namespace credit

extern "C" {

int CreditDaysOverride(void) { return g_credit_days; }

// Mode 0 clears the kept reference, 1 hands it out and 2 offers a candidate that replaces it only
// when its day is earlier; on equal days the first one stays. In mode 1 the reference buffer needs
// 11 bytes.
void KeepLowestRef(int mode, long *day, char *reference)
{
    switch (mode) {
    case 0:
        g_lowest = LowestRef{};
        break;
    case 1:
        if (day) *day = g_lowest.day;
        if (reference) fieldtext::copy(reference, sizeof g_lowest.reference, g_lowest.reference);
        break;
    case 2:
        if (day && (g_lowest.day == 0 || *day < g_lowest.day)) {
            g_lowest.day = *day;
            fieldtext::copy(g_lowest.reference, reference ? reference : "");
        }
        break;
    default:
        break;
    }
}

double CreditLimitToCustomerCurrency(double limit, const char *currency)
{
    const std::string code = trimmed(currency ? currency : "");
    if (code.empty()) return limit;
    gettime();
    const std::string base = credit::key("BASECURR"), type = credit::key("SLCURRTYPE"),
                      year = credit::key("SLYEAR"), period = credit::key("SLPERIOD");
    if (IsDa0659Installed() && CurrPrepare(base.c_str(), code.c_str(), type.c_str(), year.c_str(), period.c_str(),
                                           Getsysdate(), "", -1, -1) == 0)
        return voskround(CurrConvertBack(limit, CurrSharedConversion(), -1), CurrDecimals(code.c_str()));
    const int found = CeRateForPeriod(base.c_str(), year.c_str(), code.c_str(), type.c_str(), period.c_str(),
                                      Getsysdate(), "");
    Seterrcode(found);
    if (found != 0) {
        fpopmsg("rate_missing", year.c_str(), code.c_str(), type.c_str());
        return limit;
    }
    PeriodRateRec *rate = CurrPeriodRate();
    // A rate of 0 is taken as 1, which also avoids a division by zero. The limit goes from base
    // currency to the customer's, so at a rate of 1.25 a limit of 1000 becomes 1250 under '/' and
    // 800 otherwise.
    if (rate->rate == 0) rate->rate = 1;
    const double converted = rate->oper[0] == '/' ? limit * rate->rate : limit / rate->rate;
    return voskround(converted, rate->decimals);
}

// Returns -1 for an item that counts and 0 for one whose doc_group is among the excluded codes.
// The codes are read once and kept until forget; a non-zero all_items or a missing extension row
// makes the item count.
int SlItemCountsForCredit(int all_items, const SlitemRec *item)
{
    if (all_items) return -1;
    if (g_exclusions.count < 0) {
        // Two-character codes with one separator between them.
        const std::string codes = credit::key("ATDISPCDES");
        g_exclusions.count = 0;
        // Steps of 3 skip the separator: "AA,BB" gives AA at 0 and BB at 3. A blank code ends the
        // list, and codes after the tenth are ignored.
        for (size_t at = 0; at < codes.size() && g_exclusions.count < 10; at += 3) {
            const std::string code = trimmed(codes.substr(at, 2).c_str());
            if (code.empty()) break;
            fieldtext::copy(g_exclusions.codes[g_exclusions.count++], code.c_str());
        }
    }
    if (g_exclusions.count == 0 || !item) return -1;
    char k[FILE_KEY_LEN + 1];
    char account[9], reference[11];
    fieldtext::copy(account, sizeof account, item->account, sizeof item->account);
    fieldtext::copy(reference, item->item_ref);
    // The extension row is keyed by the item's own key.
    char item_key[FILE_KEY_LEN + 1];
    SlitemRecKey1(item_key, account, reference);
    SlinvxRecKey1(k, item_key);
    SlinvxRec ext;
    KeepStatus keep;
    if (!FileReadRow(TABLE_SLINVX, kSlot, 'D', 1, k, 0, ext)) return -1;
    const std::string code = trimmed(ext.doc_group, sizeof ext.doc_group);
    for (int i = 0; i < g_exclusions.count; ++i)
        if (code == g_exclusions.codes[i]) return 0;
    return -1;
}

void SlItemCreditFilter(int handle, const char *customer)
{
    std::string filter = "status = 'O' AND rtrim(account) = '" + credit::sql_code(customer) + "'";
    if (IsDa0799Installed()) filter += " AND doc_type <> 'COP'";
    if (DBFilter(handle, filter.c_str()) < 0) aborterr(fmsg("syntax_error", 0));
}

// Without DA1308 the result is one code: 0 passed, 1 over the limit, 2 an overdue item, -1 a limit
// of -1. With DA1308 it is a sum of bits: 1 for status S or C, 2 over the limit, 4 overdue. Either
// way 99 means that no customer row was read.
int SlCreditCheck(const char *customer, const char *statement_customer, double value, double *balance_out,
                  double already_counted, int all_items, int credit_days, const char *order_status)
{
    KeepConversion keep_conversion;
    g_credit_days = credit_days;
    double balance = 0, vat_total = 0, overdue = 0, credit_notes = 0, unposted = 0, unposted_v = 0;
    if (balance_out) *balance_out = 0;
    const bool control = IsDa1308Installed() != 0;
    int result = 0;

    const std::string own = trimmed(customer ? customer : ""), statement = trimmed(statement_customer ? statement_customer : "");
    const bool by_statement = credit::yes("OPSTATORD") && !statement.empty();
    const std::string limit_ccy = credit::key("SLCREDCCY");
    const bool convert_limit = limit_ccy.empty() || limit_ccy == "LOCAL";

    const bool extensions = IsDa0417Installed() || control;
    SlcustRec account;
    SlcustX ext;
    bool read = credit::read_customer(by_statement ? statement.c_str() : own.c_str(), account, ext, extensions);
    bool is_statement = by_statement;
    if (!read && by_statement) {
        fpopmsg("no_stat_cust", statement.c_str());
        is_statement = false;
        read = credit::read_customer(own.c_str(), account, ext, extensions);
    }
    if (!read) {
        fpopmsg("no_customer", own.c_str());
        return 99;
    }
    const std::string code = trimmed(account.account, sizeof account.account);
    const char status = ext.credit_check_status[0];

    if (control) {
        // The customer's own status is looked at first: with S or C there, a statement account
        // with U no longer ends the check, and bit 1 is kept. Otherwise U returns 0 before any
        // totals are made.
        if (is_statement && !own.empty() && own != code) {
            SlcustRec mine;
            SlcustX mine_ext;
            KeepStatus keep;
            if (credit::read_customer(own.c_str(), mine, mine_ext, true) &&
                (mine_ext.credit_check_status[0] == 'S' || mine_ext.credit_check_status[0] == 'C'))
                result |= 1;
            else if (status == 'U')
                return 0;
        } else if (status == 'U') {
            return 0;
        }
        if (status == 'S' || status == 'C') result |= 1;
    }

    double limit = account.credit_limit;
    const std::string currency = trimmed(account.currency, sizeof account.currency);
    // Zero and negative limits are left unconverted: -1 and -2 are markers tested further down,
    // and the limit tests apply only above 0.
    if (convert_limit && limit > 0) limit = CreditLimitToCustomerCurrency(limit, currency.c_str());

    const double orders_value = account.order_total - already_counted;
    if (IsDa1046Installed()) KeepLowestRef(0, nullptr, nullptr);

    if (control) {
        CreditProfile profile;
        CustomerCreditProfile(code.c_str(), &profile, 0, all_items, 0);
        balance = profile.balance;
        vat_total = profile.open_item_vat;
        overdue = profile.overdue_total;
        credit_notes = profile.open_credit_notes;
        unposted = profile.unposted_total;
        unposted_v = profile.unposted_v_total;
    } else if (limit != -2) {
        const bool da0417 = IsDa0417Installed() != 0, da0799 = IsDa0799Installed() != 0;
        const bool da1046 = IsDa1046Installed() != 0, opslcred = credit::yes("OPSLCRED");
        const bool invoice_date = credit::key("SLCRCHECK").rfind('I', 0) == 0;
        const char risk = ext.cop_credit_check[0];
        // An item is overdue when its day is before this one: with today as day 1000 and 30 credit
        // days the cutoff is 970, so day 969 is overdue and 970 is not.
        const long cutoff = credit::today() - credit::key_int("SLCREDDAYS");
        bool filtered = false;
        // Once the callback has set the filter, the last function applies the same conditions to a
        // row; if the callback has not run, it accepts any row and the loop below does the sorting
        // out.
        const auto items = credit::account_items(
            code,
            [&](int handle) {
                SlItemCreditFilter(handle, code.c_str());
                filtered = true;
            },
            [&](const SlitemRec &item) { return !filtered || (is_open(item) && !(da0799 && is_kind(item, "COP"))); });
        for (const SlitemRec &item : items) {
            const bool cop = is_kind(item, "COP");
            if (!is_open(item) && !(cop && da0799)) continue;
            // Under DA0417 without DA0799 the account's risk letter picks the COP items: n leaves
            // out all of them, c those with a positive doc_value, d those with a negative
            // outstanding amount.
            if (cop && da0417 && !da0799 &&
                (risk == 'n' || (risk == 'c' && item.doc_value > 0) || (risk == 'd' && item.outstanding < 0)))
                continue;
            if (!SlItemCountsForCredit(all_items, &item)) continue;
            const auto ordinary = [&] {
                // Takes out the VAT share of what is still open: outstanding 60 of a value of 120
                // with vat_base 20 removes 10, so the balance grows by 50. An item value of 0
                // cannot be divided by, so that item is added whole.
                if (opslcred && item.value != 0) balance -= item.outstanding / item.value * item.vat_base;
                balance += item.outstanding;
                vat_total += item.vat_base;
            };
            if (da0799 && cop) {
                const double risk_amount = CreditRiskAmount(&item, risk);
                balance += risk_amount;
                if (risk_amount == 0) continue;
                balance += item.outstanding;
                vat_total += item.vat_base;
            } else if (da0417 && cop && (risk == 'y' || risk == 'c') && item.doc_value < 0) {
                balance -= item.doc_value;
                vat_total -= item.vat_base;
            } else {
                ordinary();
            }
            if (is_open(item) && is_kind(item, "CRN")) credit_notes += item.outstanding;
            if (is_kind(item, "INV") || (cop && da0417)) {
                const long day = credit::test_day(item, invoice_date);
                if (day > 0 && day < cutoff) {
                    overdue += item.outstanding;
                    if (da1046) {
                        long d = day;
                        char reference[11];
                        fieldtext::copy(reference, item.item_ref);
                        KeepLowestRef(2, &d, reference);
                    }
                    // Provisional: later steps may clear it when credit notes cover the overdue
                    // sum, or replace it with 1 when the limit is passed.
                    result = 2;
                }
            }
        }
    }

    if (!control) {
        if (limit == -2) return 0;
        if (limit == -1) {
            if (balance_out) *balance_out = balance;
            return -1;
        }
    }

    if (control) {
        if (credit::yes("SLCREDOVER")) {
            double due = overdue;
            if (credit::yes("SLCREDCRN")) due += credit_notes;
            // Credit notes are added with their own sign, so overdue 100 and credit notes of -100
            // give 0 and leave bit 4 unset. Rounding to 6 decimals keeps floating-point residue
            // from counting as debt.
            if (voskround(due, 6) > 0) result |= 4;
        }
    } else if (credit::yes("SLCREDCRN") && voskround(credit_notes + overdue, 6) <= 0) {
        result = 0;
    }

    if (!credit::yes("OPOUTORD")) {
        // Reaching the limit exactly is allowed: with a limit of 1000 and a balance of 900, a
        // value of 100 passes and 100.01 does not.
        if (limit > 0 && balance + value > limit) {
            if (control)
                result |= 2;
            else
                result = 1;
        }
    } else if (!control) {
        if (limit > 0 && balance + value + orders_value > limit) result = 1;
    } else {
        const std::string status_text = trimmed(order_status ? order_status : "");
        const bool counted = !status_text.empty() && credit::key("OPCRSTATEX").find(status_text) != std::string::npos;
        const double order_part = counted ? value : 0;
        double orders = 0;
        const double orders_total = OutstandingOrderTotal(code.c_str(), -1, &orders, 0);
        gettime();
        // The currencies are passed in the opposite order to CreditLimitToCustomerCurrency, so
        // CurrConvert here brings the VAT total into the account's currency. If preparing fails,
        // the total is used as it stands.
        if (CurrPrepare(currency.c_str(), credit::key("BASECURR").c_str(), credit::key("SLCURRTYPE").c_str(),
                        credit::key("SLYEAR").c_str(), credit::key("SLPERIOD").c_str(), Getsysdate(), "", 0, 0) == 0)
            vat_total = CurrConvert(vat_total, CurrSharedConversion(), -1);
        // With a counted value of 200, balance 700, orders 300, nothing unposted and a VAT
        // allowance of 150, the exposure is 1050 and passes a limit of 1000; with OPCRVATBAL set
        // the allowance is 0 and the exposure 1200.
        const double vat_allowance = credit::yes("OPCRVATBAL") ? 0 : vat_total + unposted_v;
        if (limit > 0 && order_part + balance + orders_total + unposted - vat_allowance > limit) result |= 2;
    }
    if (balance_out) *balance_out = balance;
    return result;
}

// Runs the check with credit_days 0 and all_items -1, which makes SlItemCountsForCredit accept
// items without looking at the excluded codes.
int SumCurrPostDefault(const char *customer, const char *statement_customer, double value, double *balance,
                       double already_counted, const char *order_status)
{
    return SlCreditCheck(customer, statement_customer, value, balance, already_counted, -1, 0, order_status);
}

}  // extern "C"
