// Purchase checks and lookups in the company where a supplier is kept.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "plrecs.h"
#include "commit_services.h"
#include "porecs.h"
#include "posettings.h"
#include "prrecs.h"
#include "runstate.h"
#include "syskeys.h"
#include "tables.h"

namespace {

// Holds the answer for the last company and supplier asked about, so a different pair replaces it.
// The filled flag keeps a first call with two empty names from matching the initial state.
struct DecimalsCache {
    bool filled = false;
    std::string company;
    std::string supplier;
    int result = 0;
};
DecimalsCache g_decimals;

using fieldtext::trimmed;

bool multi_company() { return IsSysKeyYes("POPLMULTI", "00") != 0; }

// "sysdir.m" of the company named, or of the working company.
int open_company_sysdir(const char *company, bool other)
{
    int h = -1;
    if (other) {
        char root[512];
        // The handle stays -1 when the company has no path; the working directory's sysdir is not
        // tried in its place.
        if (!CompanyModulePath(company, "", root)) return -1;
        AppendSlash(root);
        s_stradd(root, "sysdir.m", sizeof root);
        AOpen(root, nullptr, DBI_MODE_ENQUIRY, 0, &h, 1, 0);
    } else {
        AOpen("sysdir.m", nullptr, DBI_MODE_ENQUIRY, 0, &h, 1, 0);
    }
    return h;
}

void read_trimmed(int sysdir, const char *name, char *out, size_t size)
{
    char value[32] = "";
    t_rdsys(sysdir, name, value, 0, 1);
    std::snprintf(out, size, "%s", trimmed(value).c_str());
}

}  // namespace

extern "C" {

// The result is in a static buffer that the next call overwrites. It is padded to three
// characters, so "GB" becomes "GB ", and a blank currency gives the fallback.
const char *PickCurrencyCode(const char *fallback, const char *currency)
{
    static char code[4];
    const char *use = trimmed(currency).empty() ? fallback : currency;
    std::snprintf(code, sizeof code, "%-3.3s", use ? use : "");
    return code;
}

int IsNonStockLineKind(char kind)
{
    return kind == ' ' || kind == 'N' || kind == 'T' || kind == 'V' ? 1 : 0;
}

// The code is compared whole and in lower case; null or empty also counts as a comment warehouse.
int IsCommentWarehouseCode(const char *code)
{
    std::string c = code ? code : "";
    return c.empty() || c == "dd" || c == "dr" || c == "dx" ? 1 : 0;
}

// Opens the company's supplier file on a handle of its own and closes it before returning.
// supplier_out is written only when the supplier is found. A file that can't be opened brings up a
// message, while a supplier missing from it just returns 0.
int PlSupplierReadForCompany(const char *company, const char *supplier, PlsuppRec *supplier_out)
{
    // The last key is put back at the end, so the caller sees the value it had before, whatever
    // the calls in between did to it.
    int last_key = *Getgotkey();
    char dir[512];
    bool located = true;
    if (multi_company()) {
        char code[9];
        std::snprintf(code, sizeof code, "%.8s", company ? company : "");
        // A company without a ledger directory must not fall back on the
        // working directory: its suppliers would be taken for the company's.
        located = CompanyModulePath(code, "PLFILESDD", dir) != 0;
        if (located) AppendSlash(dir);
    } else {
        std::snprintf(dir, sizeof dir, "%s", GetSysKey("PLFILESDD", "00"));
    }
    int h = -1;
    if (located) {
        char path[402];
        s_joinstr(path, sizeof path, dir, "plsupp.m", (const char *)nullptr);
        AOpen(path, nullptr, DBI_MODE_ENQUIRY, 0, &h, 1, 0);
    }
    int found = 0;
    if (h < 0) {
        fpopmsg("no_supp_for_comp", company ? company : "", (const char *)nullptr);
    } else {
        PlsuppRec row;
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", supplier ? supplier : "");
        found = dbi_read(h, DBI_READ_D, key, 1, 0, &row, sizeof row) >= 0 ? 1 : 0;
        if (found && supplier_out) *supplier_out = row;
        dbi_close(h, 0);
    }
    *Getgotkey() = last_key;
    return found;
}

// Takes the year, rate type, base currency and period from the company's own sysdir, then looks up
// the currency's rate for them. Under dual currency the result goes to conversion_out, otherwise
// to rate_out; the other pointer is left alone.
int PqCompanyRate(const char *company, const char *currency, PeriodRateRec *rate_out,
                  CurrConversion *conversion_out)
{
    int last_key = *Getgotkey();
    bool dual = IsDa0659Installed() != 0;
    // A caller that passes the shared conversion itself needs no copy, because CurrPrepare works
    // in that very object.
    bool want_copy = dual ? conversion_out && conversion_out != CurrSharedConversion()
                          : rate_out != nullptr;
    gettime();
    bool other = multi_company();
    int sysdir = open_company_sysdir(company, other);
    // If the sysdir can't be opened these stay empty, and the lookup below still runs with them.
    char year[32] = "";
    char type[32] = "";
    char base[32] = "";
    char period[32] = "";
    if (sysdir >= 0) {
        read_trimmed(sysdir, "PLYEAR", year, sizeof year);
        read_trimmed(sysdir, "PLCURRTYPE", type, sizeof type);
        read_trimmed(sysdir, "BASECURR", base, sizeof base);
        read_trimmed(sysdir, "PLPERIOD", period, sizeof period);
        // Currency codes are three characters, so anything longer in the setting is cut off.
        base[3] = '\0';
        // Another company's handle is used only here: it is closed like ours.
        dbi_close(sysdir, 0);
    }
    const char *code = other ? company : "";
    bool found;
    if (dual) {
        found = CurrPrepare(PickCurrencyCode(base, currency), base, type, year, period,
                            Getsysdate(), code, -1, 0) == 0;
    } else {
        CeRateForPeriod(base, year, currency, type, period, Getsysdate(), code);
        found = *Geterrcode() >= 0;
    }
    // A rate that was not found clears the caller's record, so no values from an earlier call
    // remain in it.
    if (want_copy) {
        if (dual) {
            *conversion_out = found ? *CurrSharedConversion() : CurrConversion{};
        } else {
            *rate_out = found ? *CurrPeriodRate() : PeriodRateRec{};
        }
    }
    if (!found && !dual && !trimmed(currency).empty())
        fpopmsg("rate_missing", year, currency, type, (const char *)nullptr);
    *Getgotkey() = last_key;
    return found ? 1 : 0;
}

// Uses the decimals of the supplier's currency, or LOCALDEC when the supplier is not found, has no
// currency or has no rate. The fallback is cached like any other answer, so the messages of a
// failed lookup are not repeated for the same pair.
int PoSupplierCurrencyDecimals(const char *company, const char *supplier)
{
    std::string c = company ? company : "";
    std::string s = supplier ? supplier : "";
    if (g_decimals.filled && g_decimals.company == c && g_decimals.supplier == s)
        return g_decimals.result;
    PlsuppRec row;
    std::memset(&row, 0, sizeof row);
    int result;
    PeriodRateRec rate;
    // The order of the tests matters: row.currency means something only once the supplier is read,
    // and rate only once PqCompanyRate succeeds.
    if (PlSupplierReadForCompany(company, supplier, &row) && !trimmed(row.currency).empty() &&
        PqCompanyRate(company, row.currency, &rate, nullptr)) {
        // Under dual currency PqCompanyRate does not fill rate, so the run ends here before its
        // decimals could be used.
        if (IsDa0659Installed())
            aborterr("PoSupplierCurrencyDecimals: company currency decimals in dual currency"
                     " (DA0659) are not available yet");
        result = rate.decimals;
    } else {
        result = GetSysKeyInt("LOCALDEC", "00");
    }
    g_decimals.filled = true;
    g_decimals.company = c;
    g_decimals.supplier = s;
    g_decimals.result = result;
    return result;
}

}  // extern "C"

// ---- purchase users and the project settings the purchase screens check ----

namespace {


// Remembers the last code checked. Because the code is part of the match, a changed setting is
// checked afresh.
struct PriceExpiryCache {
    bool first = true;
    std::string code;
    int result = 0;
};
PriceExpiryCache g_price_expiry;

bool yes_flag(char flag) { return flag == 'y' || flag == 'Y'; }

// Any character but a blank counts as set, even 'N', unlike yes_flag, which wants a 'y' or 'Y'.
bool flag_set(const char *flag) { return !trimmed(flag).empty(); }

}  // namespace

extern "C" {

// Both outputs are optional and are written only when the user is found, so on a return of 0 they
// keep what the caller had in them.
int PoUserRead(const char *user, PouserRec *user_out, PouserX *extension_out)
{
    PouserRec row{};
    PouserX extension{};
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%-8.8s", user ? user : "");
    int found;
    if (FileExtensionsDefined(TABLE_POUSER)) {
        SelectExtensions(TABLE_POUSER, -1);
        found = FileReadX(TABLE_POUSER, 1, -1, 'D', 1, key, 0, &row, &extension, 1, sizeof row,
                          sizeof extension);
    } else {
        // No extension files defined for the table: its columns read as empty.
        found = FileRead(TABLE_POUSER, 1, 'D', 1, key, 0, &row, 0);
    }
    if (found && user_out) *user_out = row;
    if (found && extension_out) *extension_out = extension;
    return found ? 1 : 0;
}

int PoUserExists(const char *user, PouserRec *user_out) { return PoUserRead(user, user_out, nullptr); }

int PoUserMay(const char *user, char action)
{
    PouserRec row;
    PouserX extension;
    // A user who is not on file may do nothing, not even the actions granted below without a flag.
    if (!PoUserRead(user, &row, &extension)) return 0;
    switch (action) {
    case '0': return yes_flag(row.auth_flag_1[0]) ? 1 : 0;
    case '1': return yes_flag(row.auth_flag_2[0]) ? 1 : 0;
    case '3': return yes_flag(row.auth_flag_3[0]) ? 1 : 0;
    case '4': return yes_flag(row.auth_flag_4[0]) ? 1 : 0;
    case '5': return yes_flag(extension.allow_contract[0]) ? 1 : 0;
    // This action has no flag of its own: an order limit above zero grants it.
    case '2': return row.order_limit > 0 ? 1 : 0;
    case 'E':
    case 'P':
    case 'R': return 1;
    default: return 0;
    }
}

// Returns -1 for a usable code and 0 otherwise. code_out, if given, must have room for 21 bytes:
// 20 padded characters and the terminator.
int PoCheckPriceExpiryCode(char *code_out)
{
    char code[21];
    std::snprintf(code, sizeof code, "%-*.*s", 20, 20, GetSysKey("STPREXPCOD", "10"));
    if (code_out) std::memcpy(code_out, code, sizeof code);
    // An unchanged code returns its earlier result without a second message. The copy to code_out
    // comes before this test, so it is made on cached calls too.
    if (!g_price_expiry.first && g_price_expiry.code == code) return g_price_expiry.result;
    g_price_expiry.first = false;
    g_price_expiry.code = code;
    int result;
    if (trimmed(code).empty()) {
        fpopmsg("stprexpcod_empty", (const char *)nullptr);
        result = 0;
    } else {
        char record[2048] = {};
        if (PrShowExpenseDesc(record, code, 0, 0) == 1) {
            result = -1;
        } else {
            fpopmsg("stprexpcod_invalid", code, (const char *)nullptr);
            result = 0;
        }
    }
    g_price_expiry.result = result;
    return result;
}

// Returns -1 when the code exists and its header's flags form an accepted hierarchy. Each failure
// shows its own message and returns 0. Nothing is cached, so the files are read on each call.
int PoCheckBudgetCode(void)
{
    std::string code = trimmed(GetSysKey("PRBUDCODE", "00"));
    if (code.empty()) {
        fpopmsg("empty_prbud_code", (const char *)nullptr);
        return 0;
    }
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%-*.*s", 4, 4, code.c_str());
    PrbdRec budget;
    std::memset(&budget, 0, sizeof budget);
    if (!FileRead(TABLE_PRBD, 2, 'D', 1, key, 0, &budget, 0)) {
        fpopmsg("invalid_prbud_code", (const char *)nullptr);
        return 0;
    }
    char header_code[5];
    std::snprintf(header_code, sizeof header_code, "%.4s", budget.header_code);
    std::snprintf(key, sizeof key, "%-*.*s", 4, 4, header_code);
    PrbhRec header;
    std::memset(&header, 0, sizeof header);
    // A header that is not on file has no flags: it fails the first rule.
    FileRead(TABLE_PRBH, 2, 'D', 1, key, 0, &header, 0);
    // Flags 1, 8 and 9 must all be set, and at most one of 2, 3 and 4. With 1, 8, 9 and 3 set the
    // header passes; adding 2 makes middle 2 and it fails.
    bool top_missing = !flag_set(header.flag_1) || !flag_set(header.flag_8) || !flag_set(header.flag_9);
    int middle = flag_set(header.flag_2) + flag_set(header.flag_3) + flag_set(header.flag_4);
    if (top_missing || middle > 1) {
        poplist(fmsg("invalid_bud_hier", trimmed(header_code).c_str(), code.c_str(), 0),
                (const char *)nullptr);
        return 0;
    }
    return -1;
}

// Forgets both remembered answers, so the next checks read the settings and files again.
void ResetPoCheckCaches(void)
{
    g_price_expiry = PriceExpiryCache();
    g_decimals = DecimalsCache();
}

}  // extern "C"

namespace {
// Initialising this constant is what registers the reset; its value is not used.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(ResetPoCheckCaches);
}
