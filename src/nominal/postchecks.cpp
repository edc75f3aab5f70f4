// Checks of the posting routine: the reporting-currency balance, the
// dual-currency rates of a transaction, and the rate records and display
// formats of currencies against the nominal base currency.
//
// The currency record keeps the reporting rounding account of a currency in
// its further text and the tolerance of the reporting balance in its
// further amount.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "cerecords.h"
#include "currency.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "keyformats.h"
#include "korel.h"
#include "linkedlist.h"
#include "postchecks.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {


using fieldtext::blank;
using fieldtext::trimmed;

// Answers the posting routine's questions about currencies, rounding accounts and intercompany
// pairs from the currency, master, cost and intercompany tables. Amounts are first added up in a
// list created by NlReptListCreate, one entry per company and currency, and NlReptRoundAccount
// then finds the account and tolerance for a currency. Rate lookups go through
// NlCurrencyRateRecord, which picks the old or new tables by IsDa0848Active and hands back one
// record layout either way. The base currency, read afresh from the NLBASECURR key, stands in
// wherever a currency is blank. Results differ by function: some give -1 for success, others 1 or
// a handle.
std::string base_currency() { return trimmed(GetSysKey("NLBASECURR", "00"), 3); }

// The company part of a code: up to its first '-'.
std::string company_of(const char *code)
{
    // A code without a '-' comes back whole, because find then gives npos: "01-1000" gives "01",
    // and "1000" gives "1000".
    const std::string text = trimmed(code, 16);
    return text.substr(0, text.find('-'));
}

bool read_master(const char *code, NlmastRec *master)
{
    // Cleared before the read, since the outcome is reported through the return value alone.
    std::memset(master, 0, sizeof *master);
    char key[FILE_KEY_LEN + 1];
    NlmastRecKey1(key, code);
    return FileReadRow(TABLE_NLMAST, 1, 'D', 1, key, 0, *master) == 1;
}

// One pair of rates and their operators (each operator a 2-byte field); the
// rates of the packed extension record need not be aligned.
void set_pair(void *rate1_out, void *rate2_out, char *op1_out, char *op2_out, double rate1, double rate2,
              const char *op1, const char *op2)
{
    // Copied as bytes because the targets may lie at addresses a double cannot be stored to
    // directly.
    std::memcpy(rate1_out, &rate1, sizeof rate1);
    std::memcpy(rate2_out, &rate2, sizeof rate2);
    // A size of 2 leaves room for one operator character and its terminator; a null operator is
    // stored as an empty string.
    std::snprintf(op1_out, 2, "%.1s", op1 ? op1 : "");
    std::snprintf(op2_out, 2, "%.1s", op2 ? op2 : "");
}

// A row of the old currency table on its second key (currency first).
bool read_currency_row(char mode, const char *currency, CencurRow *row)
{
    char key[FILE_KEY_LEN + 1];
    CencurRowKey2(key, currency, "", "", "");
    return FileReadRow(TABLE_CENCUR, 1, mode, 2, key, 0, *row) == 1;
}

bool same3(const char *a, const char *b) { return fieldtext::same_padded(a, b, 3); }

// A currency's own record, or a currency type's, in the old layout whichever
// tables are in use.
bool currency_record(const char *currency, CencurRow *record)
{
    // Cut to three characters and terminated here, so callers may pass a currency field that is
    // longer or blank-padded.
    char code[4];
    std::snprintf(code, sizeof code, "%.3s", currency);
    if (IsDa0848Active()) return CeBaseCurrencyRec(-1, code, record) == 1;
    return read_currency_row('D', code, record);
}

bool type_record(const char *type, CencurRow *record)
{
    if (IsDa0848Active()) return CeCurrencyTypeRec(-1, type, record) == 1;
    char key[FILE_KEY_LEN + 1];
    CencurRowKey3(key, type, "", "", "");
    return FileReadRow(TABLE_CENCUR, 1, 'D', 3, key, 0, *record) == 1;
}

// The old tables: the currency's own row for the base currency, else the
// row of its pair with the base currency, found by reading on through the
// currency's rows.
bool old_rate_record(const char *currency, const std::string &base, CencurRow *record)
{
    // The first read finds the currency's first row; the 'N' reads below carry on from that
    // position, so no other read of this table slot may come between them.
    if (!read_currency_row('D', currency, record)) return false;
    if (same3(currency, base.c_str())) {
        // The base currency converts to itself, so whatever operator its row holds is replaced by
        // multiplication.
        std::snprintf(record->currconv, sizeof record->currconv, "*");
        return true;
    }
    // The search ends without a result at the end of the table or at the first row whose second
    // currency differs. By then the record holds a row that does not belong to the pair, which is
    // why the caller clears it on failure.
    while (!same3(record->first_currency, base.c_str()))
        if (!read_currency_row('N', currency, record) || !same3(record->second_currency, currency))
            return false;
    return true;
}

// Converts the new table's row into the old layout. The operator belongs to the pair and is not
// taken from the row: it is looked up for base and currency, and stays "*" for the base currency
// itself or when no pair can be loaded.
bool new_rate_record(const char *currency, const std::string &base, CencurRow *record)
{
    CecucodRec row;
    std::memset(&row, 0, sizeof row);
    char key[FILE_KEY_LEN + 1];
    CecucodRecKey1(key, currency);
    if (FileReadRow(TABLE_CECUCOD, 1, 'D', 1, key, 0, row) != 1) return false;
    CeCurrencyFromCode(record, &row);
    const char *oper = "*";
    if (!same3(currency, base.c_str()) && LoadCurrPair(base.c_str(), currency)) oper = CurrPairOperatorText(base.c_str(), currency);
    std::snprintf(record->currconv, sizeof record->currconv, "%.1s", oper);
    return true;
}

}  // namespace

extern "C" {

int NlReptListCreate(struct LinkedList *list)
{
    // The single key lies at offset 0, so the key has to remain the first member of NlReptEntry.
    // This must run before NlReptListAdd is given the list.
    list->datasize = sizeof(NlReptEntry);
    list->kind = 'U';
    list->keycount = 1;
    list->keyoffset[0] = 0;
    list->keylength[0] = NL_REPT_KEY;
    return ListCreate(list);
}

int NlReptListAdd(double amount, const NlmastRec *master, struct LinkedList *list, int multi_company)
{
    // Adds the amount to the entry of its company and currency, or starts one. Amounts of 100.00
    // and then -40.00 under the same key leave a single entry of 60.00. Without multi_company the
    // company part is blank, so the accounts of a currency share one entry whatever their company.
    NlReptEntry entry;
    std::memset(&entry, 0, sizeof entry);
    std::string currency = trimmed(master->currency, 3);
    // A blank currency on the account means the base currency; filling it in keeps such accounts
    // in the same entry as those that name the base currency.
    if (currency.empty()) currency = base_currency();
    static_assert(NLREPTKEY_LEN == NL_REPT_KEY, "the list key: company, then currency");
    NlReptKeyParts parts{};
    fieldtext::copy(parts.part1, multi_company ? company_of(master->post_code).c_str() : "");
    fieldtext::copy(parts.part2, currency.c_str());
    NlReptKeyBuild(entry.key, &parts);
    NlReptEntry found;
    char key[NL_REPT_KEY + 1];
    std::memcpy(key, entry.key, sizeof key);
    // The key is passed as a separate copy, so entry.key stays intact for the write below when
    // nothing is found.
    if (ListRead(list, 'D', 0, key, &found)) {
        found.amount += amount;
        return ListRewrite(list, &found);
    }
    entry.amount = amount;
    return ListWrite(list, &entry);
}

int NlReptRoundAccount(const char *currency, char *error_out, char *account_out, char *tolerance_out,
                       const char *company, int multi_company)
{
    // All three outputs are emptied first, so after a failure only error_out holds text. It must
    // have room for 256 bytes, account_out for 17 and tolerance_out for 11.
    error_out[0] = account_out[0] = tolerance_out[0] = '\0';
    char code[4];
    std::snprintf(code, sizeof code, "%.3s", currency ? currency : "");
    CencurRow record;
    if (blank(code) || !currency_record(code, &record)) {
        std::snprintf(error_out, 256, "%s", fmsg("invalid_currcode", code, 0));
        return 0;
    }
    std::string account = trimmed(record.further_text, 16);
    const std::string own = trimmed(company ? company : "", 16);
    // In a multi-company ledger the account's own company part gives way to the one passed in:
    // "01-9999" with company "02" becomes "02-9999". An account without a '-' is replaced entirely
    // by the company.
    if (multi_company && !own.empty()) {
        const size_t dash = account.find('-');
        account = own + (dash == std::string::npos ? std::string() : account.substr(dash));
    }
    NlmastRec master;
    // The length is tested again because a longer company part can push the code past 16
    // characters. The account must exist and be kept in the currency asked for, a blank account
    // currency counting as the base.
    if (account.empty() || account.size() > 16 || !read_master(account.c_str(), &master) ||
        !same3(blank(master.currency) ? base_currency().c_str() : master.currency, code)) {
        std::snprintf(error_out, 256, "%s", fmsg("invalid_rept_rnd", account.c_str(), code, 0));
        return 0;
    }
    std::snprintf(account_out, 17, "%s", account.c_str());
    // Fixed width with six decimals: 0.05 is written as "  0.050000", ten characters plus the
    // terminator.
    std::snprintf(tolerance_out, 11, "%10.6f", record.further_amount);
    return -1;
}

void NlEmuSetBaseRates(NltranX *x, double rate1, double rate2, const char *op1, const char *op2)
{
    // The rates are reached by byte offset from the start of the record, which avoids forming a
    // double pointer to a field that may be unaligned.
    char *at = reinterpret_cast<char *>(x);
    set_pair(at + offsetof(NltranX, txn_rate1), at + offsetof(NltranX, txn_rate2), x->txn_op1, x->txn_op2, rate1,
             rate2, op1, op2);
}

void NlEmuSetReptRates(NltranX *x, double rate1, double rate2, const char *op1, const char *op2)
{
    char *at = reinterpret_cast<char *>(x);
    set_pair(at + offsetof(NltranX, rep_rate1), at + offsetof(NltranX, rep_rate2), x->rep_op1, x->rep_op2, rate1,
             rate2, op1, op2);
}

int NlCurrencyRateRecord(char *currency, CencurRow *record)
{
    // Returns 1 with the rate record, or 0 with the record cleared. A blank currency is
    // overwritten in the caller's buffer with the base code, so that buffer must be writable and
    // hold 4 bytes.
    const std::string base = base_currency();
    if (blank(currency)) std::snprintf(currency, 4, "%s", base.c_str());
    std::memset(record, 0, sizeof *record);
    const bool found = IsDa0848Active() ? new_rate_record(currency, base, record) : old_rate_record(currency, base, record);
    if (!found) {
        // Cleared again because a search that fails can leave the row of another currency behind.
        std::memset(record, 0, sizeof *record);
        return 0;
    }
    // The base currency is set as first currency whichever table the record came from. Three
    // padded characters are copied without a terminator.
    char first[4];
    std::snprintf(first, sizeof first, "%-3.3s", base.c_str());
    std::memcpy(record->first_currency, first, 3);
    return 1;
}

void NlCurrencyDisplayFormat(const char *currency, const char *currency_type, double amount, NlCurrencyDisplay *out)
{
    std::memset(out, 0, sizeof *out);
    char code[4];
    std::snprintf(code, sizeof code, "%.3s", currency ? currency : "");
    CencurRow record;
    // The result is not tested: a currency that is not found leaves a cleared record, giving 0
    // decimals and an empty operator.
    NlCurrencyRateRecord(code, &record);
    out->decimals = record.decimals;
    // With 2 decimals this builds "%20.2f"; the doubled percent sign leaves one in the resulting
    // format. The input format for the same currency is "N20.2".
    std::snprintf(out->print_format, sizeof out->print_format, "%%20.%1df", out->decimals);
    std::snprintf(out->input_format, sizeof out->input_format, "N20.%d", out->decimals);
    std::snprintf(out->operator_text, sizeof out->operator_text, "%.1s", record.currconv);
    CencurRow type;
    // The type text stays empty when no type is given or its record cannot be read.
    if (!blank(currency_type) && type_record(currency_type, &type))
        std::snprintf(out->type_text, sizeof out->type_text, "%s", trimmed(type.type_description, 31).c_str());
    out->amount = amount;
}

int NlVoteLedgerSysDir(int mode, char *company_out)
{
    // Returns an open handle on the sysdir.m of the directory named by VLFILESDD, which the caller
    // has to close, or -1. company_out needs 9 bytes.
    std::snprintf(company_out, 9, "%s", "");
    int own = dbi_open("sysdir.m", DBI_MODE_ENQUIRY, 0, 1);
    if (own < 0) return -1;
    char directory[256] = "", company[32] = "";
    // Presence is tested before the text is fetched, so a key that does not exist can be told from
    // one that is blank.
    const bool has_directory = SysdirRowValue(own, "VLFILESDD") != nullptr;
    if (has_directory) SysdirKeyText(own, "VLFILESDD", directory, sizeof directory);
    if (SysdirRowValue(own, "VLCOMPANY")) SysdirKeyText(own, "VLCOMPANY", company, sizeof company);
    dbi_close(own, 0);
    // Filled in before the directory is judged, so the caller gets the company, padded to eight
    // characters, even when -1 follows.
    std::snprintf(company_out, 9, "%-8.8s", trimmed(company).c_str());
    if (!has_directory || blank(directory)) return -1;
    const int handle = dbi_open(evalpath(trimmed(directory).c_str(), "sysdir.m"), mode, 0, 1);
    return handle >= 0 ? handle : -1;
}

const char *NlCompanyRoundingAccount(const char *last_detail, int cost_handle, const char *default_account)
{
    // The result lives in a static buffer that the next call overwrites, so a caller that needs it
    // longer must copy it.
    static char account[17];
    fieldtext::pad(account, default_account);
    if (cost_handle < 0) return account;
    char key[DBI_KEY_SIZE + 1];
    NlcostRecKey1(key, company_of(last_detail ? last_detail : "").c_str());
    NlcostRec centre;
    std::memset(&centre, 0, sizeof centre);
    // The cost record of the company in last_detail overrides the default only when it can be read
    // and names a rounding account.
    if (dbi_read(cost_handle, DBI_READ_D, key, 1, 0, &centre, sizeof centre) >= 0 && !blank(centre.rounding_account))
        fieldtext::pad(account, trimmed(centre.rounding_account, 16).c_str());
    return account;
}

int NlRoundingInterco(NlintcoRec *pair_out, const char *account, const char *posting_company, int multi_company)
{
    // Returns -1 when posting can go ahead and 0 when the two companies have no pair. A cleared
    // pair_out together with -1 means that no intercompany posting is needed, so callers have to
    // look at both.
    std::memset(pair_out, 0, sizeof *pair_out);
    const std::string company = trimmed(posting_company), own = trimmed(account);
    if (!multi_company || own.compare(0, company.size(), company) == 0) return -1;
    const std::string other = company_of(account);
    char key[FILE_KEY_LEN + 1];
    NlintcoRecKey1(key, company.c_str(), other.c_str());
    if (FileRead(TABLE_NLINTCO, 1, 'D', 1, key, 0, pair_out, 0) == 1) return -1;
    // Kept the other way round: the accounts change places with the companies.
    NlintcoRecKey1(key, other.c_str(), company.c_str());
    NlintcoRec reverse;
    if (FileReadRow(TABLE_NLINTCO, 1, 'D', 1, key, 0, reverse) != 1) {
        std::memset(pair_out, 0, sizeof *pair_out);
        return 0;
    }
    *pair_out = reverse;
    // Copied from the separate reverse record, so no field is overwritten before it has been read.
    // A row kept as company 02, then 01, comes out as 01, then 02, each with its own account.
    std::memcpy(pair_out->first_company, reverse.second_company, sizeof pair_out->first_company);
    std::memcpy(pair_out->second_company, reverse.first_company, sizeof pair_out->second_company);
    std::memcpy(pair_out->first_account, reverse.second_account, sizeof pair_out->first_account);
    std::memcpy(pair_out->second_account, reverse.first_account, sizeof pair_out->second_account);
    return -1;
}

}  // extern "C"
