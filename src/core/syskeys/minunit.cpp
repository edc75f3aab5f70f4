// Rounding to the company's minimum unit of money (for customers trading in
// the base currency) and the small currency helpers around it.
#include "general.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "coreupcalls.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "oprecs.h"
#include "slrecs.h"
#include "runstate.h"
#include "syskeys.h"
#include "tables.h"

// Calls into the libraries above go through their registered tables.
using namespace core_up;

namespace {

double g_unit = -1;
int g_unit_decimals = 0;
std::string g_last_order;
std::string g_last_account;
bool g_round = false;

void fetch_unit()
{
    const char *text = GetSysKey("CEMINUNIT", "00");
    g_unit = text ? std::atof(text) : 0;
    g_unit_decimals = 0;
    const char *point = text ? std::strchr(text, '.') : nullptr;
    for (const char *c = point ? point + 1 : ""; *c >= '0' && *c <= '9'; ++c) ++g_unit_decimals;
}

// Whether the customer trades in the base currency.
bool base_currency_customer(const std::string &account)
{
    SlcustRec customer;
    std::memset(&customer, 0, sizeof customer);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", account.c_str());
    return FileRead(TABLE_SLCUST, 1, 'D', 1, key, 0, &customer, 0) &&
           fieldtext::blank(customer.currency, sizeof customer.currency);
}

void decide_for_order(const char *order)
{
    g_last_order = order;
    OpheadRec header;
    std::memset(&header, 0, sizeof header);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", order);
    if (!FileRead(TABLE_OPHEAD, 1, 'D', 1, key, 0, &header, 0)) {
        // A missing order says nothing about any customer: the decision of
        // an earlier order must not carry over to this one.
        g_round = false;
        g_last_account.clear();
        return;
    }
    const std::string account = fieldtext::trimmed(header.account, sizeof header.account);
    if (account == g_last_account) return;
    g_last_account = account;
    g_round = base_currency_customer(account);
}

} // namespace

extern "C" {

double RoundToMinimumUnit(double amount, int table, const char *key)
{
    if (g_unit < 0) fetch_unit();
    if (g_unit <= 0) return amount;
    const std::string k = fieldtext::trimmed(key);
    if (table == TABLE_OPHEAD && k != g_last_order) {
        decide_for_order(k.c_str());
    } else if (table == TABLE_SLCUST && k != g_last_account) {
        g_last_account = k;
        g_round = base_currency_customer(k);
    }
    if (!g_round) return amount;
    const double half = g_unit / 2;
    // Whole units toward zero in floating point: no 32-bit overflow for
    // large amounts.
    const double units = std::trunc((amount >= 0 ? amount + half : amount - half) / g_unit);
    return voskround(units * g_unit, g_unit_decimals);
}

namespace {
int g_customer_handle = -1;
}

int SlCustomerTable(int mode, int argument)
{
    switch (mode) {
    case 1:
        AOpen(evalpath(SlFilesDir(), "slcust.m"), nullptr, argument, 0, &g_customer_handle, 1, 0);
        break;
    case 2:
        if (g_customer_handle >= 0) dbi_close(g_customer_handle, 0);
        g_customer_handle = -1;
        break;
    case 4: g_customer_handle = argument; break;
    default: break;
    }
    return g_customer_handle;
}

void ResetMinimumUnit(void)
{
    g_unit = -1;
    g_unit_decimals = 0;
    g_last_order.clear();
    g_last_account.clear();
    g_round = false;
    g_customer_handle = -1;
}

int IsBaseCurrency(const char *code)
{
    if (fieldtext::blank(code)) return 1;
    return fieldtext::trimmed(code) == fieldtext::trimmed(GetSysKey("BASECURR", "00")) ? 1 : 0;
}

const char *CurrencyOrBase(const char *code)
{
    static char out[4];
    std::snprintf(out, sizeof out, "%-3.3s", fieldtext::blank(code) ? GetSysKey("BASECURR", "00") : code);
    return out;
}

void ApplyRateRounded(double *result, double value, char op, double rate, int decimals)
{
    // A rate never set is stored as 0 and means no conversion, as everywhere
    // rates are applied; dividing by it would give an infinite amount.
    if (rate == 0.0) rate = 1.0;
    *result = voskround(op == '*' ? value * rate : value / rate, decimals);
}

double VatRateOfCode(char *out, const char *code)
{
    double rate = 0;
    if (out) std::snprintf(out, 5, "%.4s", code ? code : "");
    if (!fieldtext::blank(code) && CeVatCodeRate(code, &rate, 0)) return rate;
    char fallback[4];
    std::snprintf(fallback, sizeof fallback, "%.3s", GetSysKey("OPVATCODE", "00"));
    return CeVatCodeRate(fallback, &rate, 0) ? rate : 0;
}

} // extern "C"

namespace {
const int registered = RegisterRunState(ResetMinimumUnit);
}
