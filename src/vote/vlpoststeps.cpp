// The vote ledger's own steps inside the nominal ledger's posting engine.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "coreupcalls.h"
#include "currency_services.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "intcopost.h"
#include "korel.h"
#include "korprint.h"
#include "nominal_services.h"
#include "vlpoststeps.h"

namespace {

constexpr size_t kSplitBatch = 100;   // lines handed to the split at a time

using fieldtext::blank;
using fieldtext::trimmed;

// The amount is carried over unrounded, and the rate and operator are set with it so that the row
// still explains its own base amount.
void at_rate_one(NltranRec *row, double currency_amount, double *base_amount)
{
    *base_amount = currency_amount;
    row->exchange_rate = 1.0;
    row->rate_operator[0] = '*';
}

// The code is the text before the first hyphen: "AB12-3400" gives "AB12". With no hyphen, find
// returns npos and the whole trimmed code is kept; a null line gives an empty string.
std::string cost_centre_of(const char *line)
{
    const std::string code = trimmed(line ? line : "", 16);
    return code.substr(0, code.find('-'));
}

}  // namespace

// Where the company and the nominal ledger share a base currency, and the row is in another one,
// the amount and the row's rate are left untouched, so base_amount must already be set on entry.
void VlRebaseLedgerAmount(NltranRec *row, const char *nl_base_currency, const char *company_base_currency,
                          double currency_amount, double *base_amount, const char *period, const char *year)
{
    const std::string currency = trimmed(row->currency_code, sizeof row->currency_code);
    const std::string nl_base = trimmed(nl_base_currency);
    if (currency == nl_base) return at_rate_one(row, currency_amount, base_amount);
    if (trimmed(company_base_currency) == nl_base) return;
    const std::string type = trimmed(row->currency_type, sizeof row->currency_type);
    // A blank argument is no rate either: the stored rate record is not this
    // currency's then.
    if (CeRateForPeriod(nl_base.c_str(), year, currency.c_str(), type.c_str(), period, Getsysdate(), "") != 0) {
        // A missing rate does not stop the posting: the amount goes through at 1 and a warning is
        // printed.
        at_rate_one(row, currency_amount, base_amount);
        useprint("sys_form", 0);
        printfld("warn_line", "warn_date", Getsysdate(), "warn_time", Getsystime(), "warmess",
                 fmsg("rate_warning", year, currency.c_str(), type.c_str(), 0));
        return;
    }
    // Valid only because the lookup above succeeded. The zero test works at six decimals, so
    // 0.0000004 also counts as 1.
    const PeriodRateRec *found = CurrPeriodRate();
    // A stored rate of 0 would divide by nothing: it counts as 1.
    const double rate = voskround(found->rate, 6) == 0.0 ? 1.0 : found->rate;
    // Any operator but '/' multiplies: 100.00 at 1.25 becomes 80.00 with '/' and 125.00 otherwise.
    const bool divide = found->oper[0] == '/';
    *base_amount = voskround(divide ? currency_amount / rate : currency_amount * rate,
                             CeCurrencyDecimals(-1, nl_base.c_str()));
    row->exchange_rate = rate;
    row->rate_operator[0] = divide ? '/' : '*';
}

// Returns -1 when the whole file is split and 0 on failure, with the message in error. The caller
// provides 17 bytes for home_company and 256 for error; the first non-blank line decides the home
// company.
int VlIntercoSplitFile(FILE *file, FILE *expanded, char *error, NlIntercoHandles handles, char *home_company)
{
    std::snprintf(home_company, 17, "%s", "");
    // Declared outside the loop so that one cache serves all batches.
    NlIntercoPairCache pairs;
    bool first = true;
    char line[NL_POSTING_LINE + 1];
    for (bool more = true; more;) {
        std::vector<NlPostingEntry> batch;
        // The size is tested before the read; the other way round, the line read after a full
        // batch would be lost. 250 lines go as 100, 100 and 50.
        while (batch.size() < kSplitBatch && (more = NlReadPostingLine(file, line) != 0)) {
            if (blank(line)) continue;
            if (first) NlResolvePostingCode(home_company, fieldtext::printed("%.16s", line).c_str());
            first = false;
            batch.push_back(NlPostingEntry{line, "", "", "", false, "", 0});
        }
        // Reached when the line count is an exact multiple of the batch size, or the file has no
        // lines to post.
        if (batch.empty()) break;
        // A non-zero result is the failing entry's position counted from 1, hence the subtraction
        // below.
        const int failed = NlIntercoPostings(batch, pairs, expanded, 1, home_company, handles);
        if (failed) {
            char company[17];
            NlResolvePostingCode(company, fieldtext::printed("%.16s", batch[(size_t)failed - 1].detail.c_str()).c_str());
            std::snprintf(error, 256, "%s", fmsg("interco_post_err", trimmed(home_company).c_str(), company, 0));
            return 0;
        }
    }
    return -1;
}

// Returns -1 with the pair zeroed when none is needed, -1 with it filled when one is found, and 0
// when the lookup fails.
int VlIntercoRoundingPair(NlintcoRec *pair, const char *rounding_account, NlIntercoHandles handles,
                          const char *home_company, int multi_company)
{
    std::memset(pair, 0, sizeof *pair);
    const std::string home = trimmed(home_company ? home_company : "");
    const std::string account = trimmed(rounding_account ? rounding_account : "", 16);
    if (!multi_company || account.compare(0, home.size(), home) == 0) return -1;
    std::vector<NlPostingEntry> one(1);
    one[0].detail = fieldtext::printed("%-16.16s", account.c_str());
    NlIntercoPairCache pairs;
    // With no output file, the call is made for the pair it leaves in the cache.
    if (NlIntercoPostings(one, pairs, nullptr, 0, home.c_str(), handles) != 0) return 0;
    // The other company is taken as the account's leading characters, as many as the home code
    // has: home "01" and account "025000" look up "01|02".
    const auto found = pairs.find(home + "|" + account.substr(0, home.size()));
    if (found == pairs.end() || !found->second.found) return 0;
    fieldtext::fill(pair->first_company, home.c_str());
    fieldtext::fill(pair->second_company, account.substr(0, home.size()).c_str());
    fieldtext::fill(pair->first_account, found->second.from_account.c_str());
    fieldtext::fill(pair->second_account, found->second.to_account.c_str());
    return -1;
}

// The result lives in a static buffer that the next call overwrites, so copy it if it must last.
// The default is stored first and stands unless the cost centre has its own account.
const char *VlRoundingAccount(const char *line, int cost_handle, const char *default_account)
{
    static char account[17];
    std::snprintf(account, sizeof account, "%.16s", default_account ? default_account : "");
    if (cost_handle < 0) return account;
    char key[DBI_KEY_SIZE + 1];
    NlcostRecKey1(key, cost_centre_of(line).c_str());
    NlcostRec centre;
    std::memset(&centre, 0, sizeof centre);
    if (dbi_read(cost_handle, DBI_READ_D, key, 1, 0, &centre, sizeof centre) >= 0 && !blank(centre.rounding_account))
        std::snprintf(account, sizeof account, "%s", trimmed(centre.rounding_account, 16).c_str());
    return account;
}

const NlVoteLedgerSteps *VlPostingSteps(void)
{
    // The initialisers are positional and must keep the order of the struct's members.
    static const NlVoteLedgerSteps steps = {VlRebaseLedgerAmount, VlIntercoSplitFile, VlIntercoRoundingPair,
                                            VlRoundingAccount};
    return &steps;
}
