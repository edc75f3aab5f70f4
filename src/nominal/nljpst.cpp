// The journal posting: a held journal's lines checked, revalued and split
// into net and VAT postings in a transfer file, the file posted, every page
// archived and the journal's after-posting action taken, in one transaction.
#include "codestruct.h"
#include "nljpst.h"
#include "prjournal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "analysis.h"
#include "nominalupcalls.h"
#include "calendar.h"
#include "counters.h"
#include "currency.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "cerecs.h"
#include "korel.h"
#include "nlgeneral.h"
#include "nljreg.h"
#include "nljwork.h"
#include "nluactfns.h"
#include "intcopost.h"
#include "nljrnread.h"
#include "nlrevjrn.h"
#include "nlpost.h"
#include "nlpostfile.h"
#include "nlrecs.h"
#include "predicates.h"
#include "prpost.h"
#include "ponlcom.h"
#include "scopes.h"
#include "sorders_services.h"
#include "syskeys.h"
#include "tables.h"
#include "vat.h"
#include "vatjnlprot.h"
#include "vatreg.h"
#include "vatrecs.h"
#include "postcodes.h"
#include "typedrow.h"

struct NlJournalErrors {
    std::vector<NlJournalError> rows;
};

namespace {

constexpr int kSlot = 2;

struct Settings {
    std::string base, period, year, vat_rounding = "NONE";
    int decimals = 2, cc_length = 0, ac_length = 0;
    bool vat_lines = false, non_recoverable = false, effective_dates = false;
};

// Printed width of a code structure key (segments and their separators); 0
// when it is blank.
int structure_width(const char *key)
{
    int segments[8] = {0};
    const int count = ParseCodeStructure(GetSysKeyText(key), segments);
    return count > 0 ? CodeStructureWidth(segments, count) : 0;
}

Settings read_settings(const char *current_period, const char *current_year)
{
    Settings s;
    s.base = fieldtext::trimmed(GetSysKey("NLBASECURR", "00"));
    s.period = current_period;
    s.year = current_year;
    char decimals[64] = "";
    if (ReadSysKey("LOCALDEC", decimals)) s.decimals = std::atoi(decimals);
    s.vat_lines = IsSysKeyYes("NLVATLINES", "00") != 0;
    s.non_recoverable = IsDa0370Installed() != 0;
    if (s.non_recoverable) {
        const std::string method = fieldtext::trimmed(GetSysKey("CEVATROUND", "00"));
        if (method == "BASE" || method == "TRANSACTION") s.vat_rounding = method;
    }
    s.effective_dates = IsDa0789Installed() || IsSysKeyYes("NLEFFDATE", "00");
    s.cc_length = structure_width("NLCCSTR");
    s.ac_length = structure_width("NLACSTR");
    return s;
}

std::string number_of(const NlJournalPage &page) { return std::string(page.head.journal_key, 10); }

// Every page of the journal read with its lock; false when a page is held by
// another process or cannot be read.
bool load_pages(const char *journal_number, std::vector<NlJournalPage> &pages)
{
    char key[16];
    NlJournalPageKey(key, journal_number, 0);
    NlJournalPage page;
    for (char mode = 'D'; NljrnRead(&page, 1, kSlot, mode, 1, key); mode = 'N') {
        if (std::strncmp(page.head.journal_key, journal_number, 10) != 0) break;
        pages.push_back(page);
    }
    return !pages.empty() && (*Geterrcode() >= 0 || *Geterrcode() == ENDFILE || *Geterrcode() == MISSING);
}

// The page again, with its extension when one is given.
bool rewrite_page(const NlJournalPage &page, const NljrnX *ext = nullptr)
{
    char key[16];
    std::snprintf(key, sizeof key, "%s", page.head.journal_key);
    NlJournalPage current;
    if (!NljrnRead(&current, 1, kSlot, 'D', 1, key)) return false;
    return (ext ? NljrnRewriteX(&page, ext, kSlot) : NljrnRewrite(&page, kSlot)) != 0;
}

bool read_master(const char *account, NlmastRec *master)
{
    char key[17];
    NlmastRecKey1(key, account);
    return FileReadRow(TABLE_NLMAST, 1, 'D', 1, key, 0, *master) != 0;
}

bool is_posting_code(const char *account)
{
    char key[FILE_KEY_LEN + 1];
    NlCodeLineKey(key, account, 1);
    NlcodeRec code;
    return std::strlen(fieldtext::trimmed(account).c_str()) <= 10 && FileReadRow(TABLE_NLCODE, 1, 'D', 1, key, 0, code);
}

std::string two_digits(int value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02d", ((value % 100) + 100) % 100);
    return text;
}

// ---- inter-company lines ----

// The pair of a journal line in another company than the journal's: the
// inter-company account in the journal's company ("from") and in the line's
// ("to"), with the account amounts each takes.
struct IntercoLine {
    std::string from_account, to_account;
    std::string from_currency, to_currency;
    double from_amount = 0, to_amount = 0;
};

// The inter-company accounts of two companies, in either order of the pair.
bool intercompany_pair(const std::string &journal_company, const std::string &line_company, IntercoLine &line)
{
    for (int order = 0; order < 2; ++order) {
        const std::string &first = order ? line_company : journal_company;
        const std::string &second = order ? journal_company : line_company;
        char key[40];
        NlintcoRecKey1(key, first.c_str(), second.c_str());
        NlintcoRec row;
        KeepStatus keep;
        if (!FileReadRow(TABLE_NLINTCO, 3, 'D', 1, key, 0, row)) continue;
        line.from_account = fieldtext::trimmed(order ? row.second_account : row.first_account);
        line.to_account = fieldtext::trimmed(order ? row.first_account : row.second_account);
        return true;
    }
    return false;
}

std::string company_of(const char *code)
{
    char company[17];
    NlResolvePostingCode(company, code);
    return fieldtext::trimmed(company);
}

// Inter-company mode: a journal of several companies under NLMULTI "YES",
// unless it carries a group number already (and is no 'R' or 'S' copy).
bool intercompany_mode(const NlJournalPage &first)
{
    const char letter = first.head.journal_key[0];
    if (!fieldtext::blank(first.group_number) && letter != 'R' && letter != 'S') return false;
    const char flag = first.interco_flag[0];
    return IsSysKeyYes("NLMULTI", "00") && flag != '\0' && flag != ' ' && flag != 'N';
}

long line_id(size_t page, int slot) { return (long)page * 100 + slot; }

// ---- the check ----

// The project codes of a journal page ("prjx.m"); none when it has no row.
PrjxPage project_codes(const NlJournalPage &page)
{
    PrjxPage codes;
    std::memset(&codes, 0, sizeof codes);
    char key[FILE_KEY_LEN + 1];
    PrJournalExtKey(number_of(page).c_str(), NlJournalPageOfKey(page.head.journal_key), key);
    KeepStatus keep;
    if (!FileReadRow(TABLE_PRJX, kSlot, 'D', 1, key, 0, codes.row)) std::memset(&codes, 0, sizeof codes);
    return codes;
}

// Under project links (DA1170) the lines' project posting sequences are
// taken by the check, unless accruals of the journal will post its lines.
bool takes_project_sequences(const NlJournalPage &first)
{
    if (!IsNlPrDa1170InUse()) return false;
    return !(IsDa1218Installed() && IsSysKeyYes("PR_INSTAL", "00") && PrAccrualExists(number_of(first).c_str()));
}

// How a journal is linked: under ledger documents (DA1169) a journal of a
// type names its document, made at its posting when it has none; under
// project links (DA1170) a journal with project lines links each posting to
// the project transaction it becomes.
struct Links {
    bool project_lines = false, document = false, linked = false, with_source = false;
};

Links journal_links(const char *journal_number, const NljrnX &first)
{
    Links l;
    const bool documents = IsNlDa1169InUse() != 0, projects = IsNlPrDa1170InUse() != 0;
    if (documents || projects) l.project_lines = nominal_up::NlJournalHasProjectLines(journal_number, kSlot) != 0;
    const std::string type = fieldtext::trimmed(first.journal_type);
    l.with_source = documents && !type.empty();
    l.document = l.with_source && type != "ERR" && fieldtext::blank(first.h_document_number);
    l.linked = l.with_source || (projects && l.project_lines);
    return l;
}

struct Check {
    const Settings &s;
    NlJournalErrors *errors;
    std::map<long, IntercoLine> *interco = nullptr;   // set in inter-company mode
    std::vector<NljrnX> *exts = nullptr;
    bool project_sequences = false, sequence_failed = false;
    std::string journal_company = "";
    int count = 0;
    double sum = 0;
    double debit = 0, credit = 0;   // the first page's totals as revalued

    void error(const NlJournalPage &page, int page_number, int slot, int number)
    {
        NlJournalPostError(errors, &page, page_number, slot, number);
        ++count;
    }

    // A foreign line's base amount again from its transaction amount at the
    // period's rate: false when there is no rate. Under dual currencies the
    // conversion's legs go with the line and its own rate is cleared.
    bool revalue(NlJournalPage &page, NljrnX &ext, int slot)
    {
        if (fieldtext::blank(page.currency[slot])) std::snprintf(page.currency[slot], 4, "%s", s.base.c_str());
        char period[3], year[3];
        NlJournalPeriodYear(s.year.c_str(), s.period.c_str(), &page, period, year);
        double base = 0;
        if (IsDa0659Installed()) {
            if (CurrPrepare(s.base.c_str(), page.currency[slot], page.currency_type[slot], year, period,
                            page.journal_date2, "", 0, 0) != 0)
                return false;
            CurrConversion *conversion = CurrSharedConversion();
            base = voskround(CurrConvert(page.txn_amount[slot], conversion, -1), s.decimals);
            ext.txn_rate1[slot] = conversion->exchange_rate1;
            ext.txn_rate2[slot] = conversion->exchange_rate2;
            std::snprintf(ext.txn_op1[slot], sizeof ext.txn_op1[slot], "%.1s", conversion->operator1);
            std::snprintf(ext.txn_op2[slot], sizeof ext.txn_op2[slot], "%.1s", conversion->operator2);
            page.exchange_rate[slot] = 0;
            std::memset(page.rate_operator[slot], 0, sizeof page.rate_operator[slot]);
        } else {
            const int found = CeRateForPeriod(s.base.c_str(), year, page.currency[slot], page.currency_type[slot],
                                              period, page.journal_date2, "");
            if (found == -1 || found == -3) return false;
            const PeriodRateRec *rate = CurrPeriodRate();
            const bool divide = rate->oper[0] == '/';
            page.exchange_rate[slot] = rate->rate;
            std::snprintf(page.rate_operator[slot], 2, "%s", divide ? "/" : "*");
            const double txn = page.txn_amount[slot];
            base = voskround(divide ? txn / rate->rate : txn * rate->rate, s.decimals);
        }
        (page.amount[slot] > 0 ? debit : credit) -= std::fabs(page.amount[slot]);
        page.amount[slot] = base;
        (page.amount[slot] > 0 ? debit : credit) += std::fabs(page.amount[slot]);
        return true;
    }

    bool account_amount(NlJournalPage &page, int slot)
    {
        char period[3], year[3], currency[4] = "";
        NlJournalPeriodYear(s.year.c_str(), s.period.c_str(), &page, period, year);
        double out = 0;
        if (NlConvertPostingAmount(&out, page.txn_amount[slot], page.amount[slot], page.currency[slot],
                                   page.account[slot], year, page.currency_type[slot], period, page.journal_date2,
                                   currency) != 0)
            return false;
        page.account_amount[slot] = out;
        return true;
    }

    int vat_code(const NlJournalPage &page, int slot)
    {
        CevatRec vat;
        CevatX x;
        std::memset(&vat, 0, sizeof vat);
        std::memset(&x, 0, sizeof x);
        if (!CeValidateVatCode(page.vat_code[slot], &vat, VAT_SILENT, 0, "", &x)) return NLJ_VAT_CODE_MISSING;
        NlmastRec master;
        if (!read_master(vat.vat_account, &master)) return NLJ_VAT_ACCOUNT_INVALID;
        return 0;
    }

    // The line's first error (0 none), its account's currency taken. A
    // posting code stands for its targets, which the posting spreads it over.
    int line(NlJournalPage &page, NljrnX &ext, int slot)
    {
        NlmastRec master;
        if (read_master(page.account[slot], &master)) {
            if (master.post_type[0] != 'Y') return NLJ_NOT_FOR_POSTING;
            std::snprintf(page.account_currency[slot], 4, "%s", master.currency);
            if (const int part = NlJournalCheckAccount(page.account[slot], s.cc_length, s.ac_length)) return part;
        } else if (!is_posting_code(page.account[slot])) {
            return NLJ_ACCOUNT_INVALID;
        }
        const char status = page.line_status[slot][0];
        if (status != 'B' && status != 'T' && !interco && !revalue(page, ext, slot)) return NLJ_NO_RATE;
        sum += page.amount[slot];
        if (status != 'B' && status != 'R' && page.rate_flag[slot][0] != 'X') {
            if (!account_amount(page, slot)) return NLJ_NO_ACCOUNT_AMOUNT;
            if (IsDa0659Installed()) NlJournalEmuRepRates(&page, &ext, page.account_currency[slot], slot);
        }
        if (!fieldtext::blank(page.vat_code[slot])) return vat_code(page, slot);
        return 0;
    }

    // A line of another company: the pair of inter-company accounts that
    // balances it, each account on file, each amount converted.
    int intercompany(const NlJournalPage &page, size_t p, int slot)
    {
        const std::string company = company_of(page.account[slot]);
        if (company == journal_company) return 0;
        IntercoLine pair;
        if (!intercompany_pair(journal_company, company, pair)) return NLJ_NO_INTERCO_PAIR;
        NlmastRec from, to;
        if (!read_master(pair.from_account.c_str(), &from) || !read_master(pair.to_account.c_str(), &to))
            return NLJ_INTERCO_ACCOUNT_INVALID;
        pair.from_currency = fieldtext::trimmed(from.currency);
        pair.to_currency = fieldtext::trimmed(to.currency);
        if (!converted(page, slot, pair.from_account, page.amount[slot], page.txn_amount[slot], &pair.from_amount))
            return NLJ_INTERCO_FROM_AMOUNT;
        if (!converted(page, slot, pair.to_account, -page.amount[slot], -page.txn_amount[slot], &pair.to_amount))
            return NLJ_INTERCO_TO_AMOUNT;
        (*interco)[line_id(p, slot)] = pair;
        return 0;
    }

    bool converted(const NlJournalPage &page, int slot, const std::string &account, double base, double txn,
                   double *out)
    {
        char period[3], year[3], currency[4] = "";
        NlJournalPeriodYear(s.year.c_str(), s.period.c_str(), &page, period, year);
        return NlConvertPostingAmount(out, txn, base, page.currency[slot], account.c_str(), year,
                                      page.currency_type[slot], period, page.journal_date2, currency) == 0;
    }

    // A project line's posting sequence and expense group into its slot of
    // the page's work row; one failure is the journal's error, once.
    int project_sequence(const NlJournalPage &page, const NljrnX &ext, const PrjxPage &codes, int slot,
                         NlJournalWorkRow &row)
    {
        if (sequence_failed || !NlprojKeepLine(&page, &ext, &codes, slot)) return 0;
        char group[11] = "", number[11] = "";
        if (!PrPostingSeqAndGroup(codes.expense_code[slot], group, number, 0)) {
            sequence_failed = true;
            return NLJ_PROJECT_SEQUENCE;
        }
        std::snprintf(row.slot[slot].expense_group, sizeof row.slot[slot].expense_group, "%s", group);
        std::snprintf(row.slot[slot].sequence, sizeof row.slot[slot].sequence, "%s", number);
        return 0;
    }

    // With NLPRREMAP "YES" each project line must map again for the period
    // the journal posts into; the first that does not is the one error.
    bool remap_fails(const std::vector<NlJournalPage> &pages)
    {
        char period[3], year[3];
        NlJournalPeriodYear(s.year.c_str(), s.period.c_str(), &pages[0], period, year);
        int page = 0, slot = 0;
        if (NlJournalProjectRemapCheck(pages.data(), (int)pages.size(), period, year, &page, &slot) == 0) return false;
        error(pages[(size_t)page], page, slot, NLJ_PROJECT_REMAP);
        return true;
    }

    void journal(std::vector<NlJournalPage> &pages)
    {
        const NlJournalSlots range = NlJournalSlotRange();
        debit = pages[0].head.debit_total;
        credit = pages[0].head.credit_total;
        if (interco) journal_company = company_of(pages[0].account[range.first]);
        if (IsSysKeyYes("PR_INSTAL", "00") && IsSysKeyYes("NLPRREMAP", "00") && remap_fails(pages)) return;
        for (size_t p = 0; p < pages.size(); ++p) {
            const PrjxPage codes = project_sequences ? project_codes(pages[p]) : PrjxPage();
            NlJournalWorkRow row;
            std::memset(&row, 0, sizeof row);
            std::snprintf(row.page_key, sizeof row.page_key, "%s", pages[p].head.journal_key);
            for (int slot = range.first; slot <= range.last; ++slot) {
                if (NlJournalLineSkipped(&pages[p], slot)) continue;
                int number = line(pages[p], (*exts)[p], slot);
                if (!number && interco) number = intercompany(pages[p], p, slot);
                if (!number && project_sequences) number = project_sequence(pages[p], (*exts)[p], codes, slot, row);
                if (number) error(pages[p], (int)p, slot, number);
            }
            if (project_sequences && !NlJournalWorkPut(&row)) error(pages[p], (int)p, -1, NLJ_PROJECT_SEQUENCE);
        }
        if (count == 0 && voskround(sum, s.decimals) != 0) error(pages[0], 0, -1, NLJ_UNBALANCED);
        pages[0].head.debit_total = debit;
        pages[0].head.credit_total = credit;
    }
};

// ---- the transfer file ----

struct Amounts {
    double base, transaction, account;
};

struct Writer {
    const Settings &s;
    FILE *file;
    const char *posting_date;
    std::string number, source_ledger, period;
    bool ok = true;
    bool linked = false, project_columns = false;

    void move(const NlJournalPage &page, const NljrnX &ext, int page_number, int slot, const char *account,
              const Amounts &a, const char *direct, const char *mark)
    {
        char part[5], c1[11], c2[11], c3[11];
        NlJournalPagePart(page.head.journal_key, part);
        ReadAnalysisCodes(AnalysisKey(number.c_str(), part, NlJournalLineNumber(page_number, slot)), c1, c2, c3);
        NlTransferDetail d;
        std::memset(&d, 0, sizeof d);
        d.code = account;
        d.reference = number.c_str();
        d.date = posting_date;
        const std::string narrative =
            fieldtext::blank(page.narrative[slot]) ? page.head.description : page.narrative[slot];
        d.description = narrative.c_str();
        d.base = a.base;
        d.indicator = mark;
        d.direct = direct;
        d.ledger = source_ledger.c_str();
        d.period = period.c_str();
        d.from_period = s.period.c_str();
        d.transaction = a.transaction;
        d.reporting = a.account;
        d.journal_date = posting_date;
        d.currency = page.currency[slot];
        d.currency_type = page.currency_type[slot];
        d.rate = page.exchange_rate[slot];
        d.revalue_status = page.rate_flag[slot];
        d.rate_operator = page.rate_operator[slot];
        d.vat_code = page.vat_code[slot];
        d.long_form = 1;
        d.analysis1 = c1;
        d.analysis2 = c2;
        d.analysis3 = c3;
        // Under dual currencies the line's rates travel in its EMU line.
        const bool dual = IsDa0659Installed() != 0;
        if (dual) {
            d.rate = 0;
            d.rate_operator = " ";
        }
        char field[32];
        if (NlWriteDetailLine(file, &d, field) != 0) ok = false;
        if (dual && ok &&
            NlWriteEmuLine(file, ext.txn_rate1[slot], ext.txn_rate2[slot], ext.txn_op1[slot], ext.txn_op2[slot],
                           ext.rep_rate1[slot], ext.rep_rate2[slot], ext.rep_op1[slot], ext.rep_op2[slot], field) != 0)
            ok = false;
        const bool project = project_columns && std::strcmp(mark, "V") != 0;
        if (linked && ok && NlJournalLinkLine(file, &page, &ext, page_number, slot, project ? 1 : 0) != 0) ok = false;
    }
};

std::string source_ledger_of(const NlJournalPage &page)
{
    const char first = page.head.journal_key[0];
    if (!fieldtext::blank(page.group_number)) {
        if (first == 'R' || first == 'S' || fieldtext::blank(page.ledger_code[0])) return "NJ";
        return std::string(page.ledger_code[0], 2);
    }
    if (fieldtext::blank(page.origin_text[1])) return "NJ";
    return std::string(page.origin_text[1], 2);
}

std::string posting_period(const Settings &s, const NlJournalPage &page)
{
    switch (page.journal_kind[0]) {
    case 'A': return "19";
    case 'B': return "20";
    case 'O': return "00";
    default: break;
    }
    const std::string own = fieldtext::trimmed(page.head.posting_period);
    return own.empty() ? s.period : own;
}

int currency_decimals(const char *currency, int fallback)
{
    if (fieldtext::blank(currency)) return fallback;
    return CeCurrencyDecimals(-1, currency);
}

// The VAT of a gross line in each of its three currencies, and what is left.
struct VatSplit {
    Amounts vat, net;
};

// Transaction units to one base unit, as the rounding rule converts: the
// line's own rate, 1 for a base line, else what its amounts give.
double vat_conversion_rate(const Settings &s, const NlJournalPage &page, int slot)
{
    double rate = page.exchange_rate[slot];
    char op = page.rate_operator[slot][0];
    if (voskround(rate, 6) == 0) {
        if (fieldtext::blank(page.currency[slot]) || fieldtext::trimmed(page.currency[slot]) == s.base) return 1.0;
        if (page.txn_amount[slot] == 0) return 1.0;
        rate = page.amount[slot] / page.txn_amount[slot];
        op = '*';
    }
    return op == '*' ? 1.0 / rate : rate;
}

// A revenue posting code under DA1233 carries its VAT on the line itself.
bool carries_its_vat(const NlJournalPage &page, int slot)
{
    return IsDa1233WithDa0370() && NlCheckPostingCodeKind(page.account[slot], "R", 0, 0) != 0;
}

VatSplit split_vat(const Settings &s, const NlJournalPage &page, int slot, const CevatRec &vat, const CevatX &x)
{
    const double amounts[3] = {page.amount[slot], page.txn_amount[slot], page.account_amount[slot]};
    const int decimals[3] = {s.decimals, currency_decimals(page.currency[slot], s.decimals),
                             currency_decimals(page.account_currency[slot], s.decimals)};
    double vats[3], nets[3];
    for (int i = 0; i < 3; ++i) {
        // Only the recoverable share of a debit's VAT is VAT; the rest stays
        // on the line's own account.
        const double factor = s.non_recoverable && amounts[i] > 0 ? (100.0 - x.non_recov_rate) / 100.0 : 1.0;
        vats[i] = amounts[i] * vat.rate / (100.0 + vat.rate) * factor;
    }
    if (carries_its_vat(page, slot)) {
        vats[0] = voskround(page.vat_amount[slot], decimals[0]);
        for (int i = 1; i < 3; ++i) vats[i] = amounts[0] == 0 ? 0 : amounts[i] * vats[0] / amounts[0];
    }
    CerruleRec rule;
    std::memset(&rule, 0, sizeof rule);
    if (s.non_recoverable && VatCodeRoundRule(page.vat_code[slot], &rule, 0)) {
        VatApplyRoundRule(&vats[1], &vats[0], rule.round_rule, vat_conversion_rate(s, page, slot), decimals[0],
                          decimals[1], s.vat_rounding.c_str(), page.currency[slot]);
        const bool own_ratio = !fieldtext::blank(page.account_currency[slot]) && amounts[2] != 0;
        vats[2] = voskround(vats[0] / (own_ratio ? amounts[0] / amounts[2] : 1.0), decimals[2]);
    } else {
        for (int i = 0; i < 3; ++i) vats[i] = voskround(vats[i], decimals[i]);
    }
    for (int i = 0; i < 3; ++i) nets[i] = voskround(amounts[i] - vats[i], decimals[i]);
    return VatSplit{{vats[0], vats[1], vats[2]}, {nets[0], nets[1], nets[2]}};
}

bool gross_line(const Settings &s, const NlJournalPage &page, const NljrnX &ext, int slot)
{
    if (fieldtext::blank(page.vat_code[slot])) return false;
    if (page.origin_text[0][0] == 'R') return false;
    return !s.vat_lines || fieldtext::blank(ext.gorv[slot]);
}

void write_lines(Writer &w, std::vector<NlJournalPage> &pages, const std::vector<NljrnX> &exts)
{
    const NlJournalSlots range = NlJournalSlotRange();
    for (size_t p = 0; p < pages.size(); ++p) {
        NlJournalPage &page = pages[p];
        w.period = posting_period(w.s, page);
        const int last = std::min(range.last, range.first + std::atoi(page.head.line_count) - 1);
        for (int slot = range.first; slot <= last; ++slot) {
            if (NlJournalLineSkipped(&page, slot)) continue;
            const Amounts whole{page.amount[slot], page.txn_amount[slot], page.account_amount[slot]};
            if (!gross_line(w.s, page, exts[p], slot)) {
                if (exts[p].gorv[slot][0] == 'V') page.vat_amount[slot] = page.amount[slot];
                w.move(page, exts[p], (int)p, slot, page.account[slot], whole, "Y", exts[p].gorv[slot]);
                continue;
            }
            CevatRec vat;
            CevatX x;
            std::memset(&vat, 0, sizeof vat);
            std::memset(&x, 0, sizeof x);
            CeValidateVatCode(page.vat_code[slot], &vat, VAT_SILENT, 0, "", &x);
            const VatSplit split = split_vat(w.s, page, slot, vat, x);
            page.vat_amount[slot] = split.vat.base;
            w.move(page, exts[p], (int)p, slot, page.account[slot], split.net, "Y", "G");
            w.move(page, exts[p], (int)p, slot, vat.vat_account, split.vat, "N", "V");
        }
    }
}

// ---- inter-company pages ----

bool erase_page(const NlJournalPage &page);

// The pairs of a journal's lines of other companies become pages of the
// journal ("I" on hold), so that it shows and archives what it posted. They
// are assembled in the work tables while the check runs through the lines
// and join the journal after its last page once it is known to post.
struct IntercoPages {
    NlJournalPage first;
    NljrnX first_ext;
    int base = -1, ext1 = -1;
    NlJournalPage page;
    NljrnX ext;
    int stored = 0, on_page = 0, lines = 0;
    bool ok = true;
};

void clear_interco_page(IntercoPages &ic)
{
    const NlJournalPage &j = ic.first;
    NlJournalPage &page = ic.page;
    NlJournalClearPage(&page);
    NlJournalPageKey(page.head.journal_key, number_of(j).c_str(), ic.stored + 1);
    std::memcpy(page.head.journal_date, j.head.journal_date, sizeof page.head.journal_date);
    std::memcpy(page.head.description, j.head.description, sizeof page.head.description);
    std::memcpy(page.head.posting_period, j.head.posting_period, sizeof page.head.posting_period);
    std::memcpy(page.head.creation_period, j.head.creation_period, sizeof page.head.creation_period);
    std::memcpy(page.head.expiry_date, j.head.expiry_date, sizeof page.head.expiry_date);
    std::memcpy(page.journal_kind, j.journal_kind, sizeof page.journal_kind);
    std::memcpy(page.journal_date2, j.journal_date2, sizeof page.journal_date2);
    std::memcpy(page.ledger_code, j.ledger_code, sizeof page.ledger_code);
    std::memcpy(page.origin_text, j.origin_text, sizeof page.origin_text);
    std::memcpy(page.group_number, j.group_number, sizeof page.group_number);
    if (fieldtext::blank(page.ledger_code[0])) std::snprintf(page.ledger_code[0], sizeof page.ledger_code[0], "NJ");
    std::strcpy(page.head.hold_indicator, "I");
    // The page is packed: its rates are set through an aligned copy.
    double rates[sizeof page.exchange_rate / sizeof(double)];
    std::fill(std::begin(rates), std::end(rates), 1.0);
    static_assert(sizeof rates == sizeof page.exchange_rate);
    std::memcpy(&page.exchange_rate, rates, sizeof rates);
    std::memset(&ic.ext, 0, sizeof ic.ext);
    if (IsNlDa1169InUse()) {
        const NljrnX &from = ic.first_ext;
        NljrnX &to = ic.ext;
        std::memcpy(to.journal_type, from.journal_type, sizeof to.journal_type);
        std::memcpy(to.orig_journal, from.orig_journal, sizeof to.orig_journal);
        std::memcpy(to.source_company, from.source_company, sizeof to.source_company);
        std::memcpy(to.source_ledger, from.source_ledger, sizeof to.source_ledger);
        std::memcpy(to.h_document_number, from.h_document_number, sizeof to.h_document_number);
        std::memcpy(to.h_document_suffix, from.h_document_suffix, sizeof to.h_document_suffix);
        std::memcpy(to.h_transaction_type, from.h_transaction_type, sizeof to.h_transaction_type);
        std::memcpy(to.h_transaction_code, from.h_transaction_code, sizeof to.h_transaction_code);
        std::memcpy(to.h_project_status, from.h_project_status, sizeof to.h_project_status);
    }
    ic.on_page = 0;
}

void store_interco_page(IntercoPages &ic)
{
    if (ic.on_page == 0) return;
    std::snprintf(ic.page.head.line_count, sizeof ic.page.head.line_count, "%3d", ic.on_page);
    if (!NlJournalWorkWrite(ic.base, ic.ext1, &ic.page, &ic.ext)) ic.ok = false;
    ++ic.stored;
    clear_interco_page(ic);
}

// One side of a pair: the foreign line's currency, rates and flags on the
// inter-company account, with the amounts of that side.
void add_interco_line(IntercoPages &ic, const NlJournalPage &page, const NljrnX &ext, int slot,
                      const std::string &account, const std::string &currency, const char *message, double sign,
                      double account_amount)
{
    const NlJournalSlots range = NlJournalSlotRange();
    if (ic.on_page == range.count) store_interco_page(ic);
    const int to = range.first + ic.on_page++;
    NlJournalPage &p = ic.page;
    fieldtext::copy(p.account[to], account.c_str());
    fieldtext::copy(p.account_currency[to], currency.c_str());
    fieldtext::copy(p.narrative[to], std::string(fmsg(message, 0)).substr(0, 20).c_str());
    std::memcpy(p.currency[to], page.currency[slot], sizeof p.currency[to]);
    std::memcpy(p.currency_type[to], page.currency_type[slot], sizeof p.currency_type[to]);
    std::memcpy(p.line_status[to], page.line_status[slot], sizeof p.line_status[to]);
    std::memcpy(p.line_flag[to], page.line_flag[slot], sizeof p.line_flag[to]);
    std::memcpy(p.rate_flag[to], page.rate_flag[slot], sizeof p.rate_flag[to]);
    if (IsDa0659Installed()) {
        // Under dual currencies the rates travel as the line's legs.
        p.exchange_rate[to] = 0;
        ic.ext.txn_rate1[to] = ext.txn_rate1[slot];
        ic.ext.txn_rate2[to] = ext.txn_rate2[slot];
        ic.ext.rep_rate1[to] = ext.rep_rate1[slot];
        ic.ext.rep_rate2[to] = ext.rep_rate2[slot];
        std::memcpy(ic.ext.txn_op1[to], ext.txn_op1[slot], sizeof ic.ext.txn_op1[to]);
        std::memcpy(ic.ext.txn_op2[to], ext.txn_op2[slot], sizeof ic.ext.txn_op2[to]);
        std::memcpy(ic.ext.rep_op1[to], ext.rep_op1[slot], sizeof ic.ext.rep_op1[to]);
        std::memcpy(ic.ext.rep_op2[to], ext.rep_op2[slot], sizeof ic.ext.rep_op2[to]);
    } else {
        std::memcpy(p.rate_operator[to], page.rate_operator[slot], sizeof p.rate_operator[to]);
        p.exchange_rate[to] = page.exchange_rate[slot];
    }
    p.amount[to] = sign * page.amount[slot];
    p.txn_amount[to] = sign * page.txn_amount[slot];
    p.account_amount[to] = account_amount;
    (p.amount[to] > 0 ? p.head.debit_total : p.head.credit_total) += std::fabs(p.amount[to]);
    ++ic.lines;
}

// The stored pages numbered on from the journal's last page, each line
// given its sequence, written into the journal with their extensions;
// the journal's first page counts the lines they added.
bool write_interco_to_journal(IntercoPages &ic, std::vector<NlJournalPage> &pages, std::vector<NljrnX> &exts)
{
    store_interco_page(ic);
    if (!ic.ok) return false;
    const std::string number = number_of(pages[0]);
    const NlJournalSlots range = NlJournalSlotRange();
    int page_number = NlJournalPageOfKey(pages.back().head.journal_key);
    NlJournalPage page;
    NljrnX ext;
    NlJournalWorkFind(ic.base, ic.ext1, "");
    while (NlJournalWorkReadNext(ic.base, ic.ext1, &page, &ext)) {
        if (NlJournalPageKey(page.head.journal_key, number.c_str(), ++page_number) != 0) return false;
        for (int slot = range.first; slot <= range.last; ++slot)
            if (!NlJournalLineSkipped(&page, slot)) NlJournalSetLineSeq(&page, page_number, slot);
        if (!NljrnWriteX(&page, &ext, kSlot)) return false;
        pages.push_back(page);
        exts.push_back(ext);
    }
    // Kept on the first page as the pages are rewritten after the posting.
    std::snprintf(pages[0].head.journal_lines, sizeof pages[0].head.journal_lines, "%3d", ic.lines);
    pages[0].interco_lines = ic.lines;
    return true;
}

bool add_interco_pages(std::vector<NlJournalPage> &pages, std::vector<NljrnX> &exts,
                       const std::map<long, IntercoLine> &interco)
{
    IntercoPages ic;
    ic.first = pages[0];
    ic.first_ext = exts[0];
    if (!NlJournalWorkCreate(&ic.base, &ic.ext1)) return false;
    clear_interco_page(ic);
    // The check's pairs come in the order of the lines.
    for (const auto &[id, pair] : interco) {
        const size_t p = (size_t)(id / 100);
        const int slot = (int)(id % 100);
        add_interco_line(ic, pages[p], exts[p], slot, pair.from_account, pair.from_currency, "from_intercompany", 1.0,
                         pair.from_amount);
        add_interco_line(ic, pages[p], exts[p], slot, pair.to_account, pair.to_currency, "to_intercompany", -1.0,
                         pair.to_amount);
    }
    const bool written = write_interco_to_journal(ic, pages, exts);
    NlJournalWorkClose(ic.base, ic.ext1);
    NlJournalWorkDrop();
    return written;
}

// The pages an earlier posting of the journal added are made again from
// its lines: a standing journal keeps none of them, nor does one whose
// posting failed where nothing was rolled back.
void drop_interco_pages(std::vector<NlJournalPage> &pages, std::vector<NljrnX> &exts)
{
    for (size_t p = pages.size(); p-- > 1;)
        if (pages[p].head.hold_indicator[0] == 'I' && erase_page(pages[p])) {
            pages.erase(pages.begin() + (long)p);
            exts.erase(exts.begin() + (long)p);
        }
}

std::string group_number(const NlJournalPage &first)
{
    const std::string own = fieldtext::trimmed(first.group_number);
    if (std::atol(own.c_str()) > 0 && first.head.journal_key[0] != 'S') return own;
    if (first.new_group[0] == 'Y') {
        char next[16] = "";
        if (!NextSysKeyNumber("NLGGROUPNO", next, 10)) return "";
        return next;
    }
    return fieldtext::trimmed(LedgerPostingGroup("nl"));
}

bool write_header(FILE *file, const NlJournalPage &first, const NljrnX &ext, const std::string &group,
                  const char *summarise, const char *posting_date, const Links &links)
{
    NlTransferHeader h;
    std::memset(&h, 0, sizeof h);
    const std::string number = number_of(first);
    h.batch_reference = number.c_str();
    h.posting_date = posting_date;
    const std::string text = std::string(fmsg("summ_desc", 0)).substr(0, 20);
    h.batch_text = text.c_str();
    h.summarise = summarise && *summarise ? *summarise : 'N';
    h.kind = first.journal_kind[0] ? first.journal_kind[0] : ' ';
    h.error_journal = 'N';
    h.early_period = ' ';
    h.group = group.c_str();
    h.linked = links.linked ? 1 : 0;
    const std::string company = links.with_source ? fieldtext::trimmed(ext.source_company) : "";
    const std::string ledger = links.with_source ? fieldtext::trimmed(ext.source_ledger) : "";
    h.link_company = company.c_str();
    h.link_ledger = ledger.c_str();
    char field[32];
    return NlWriteHeaderLine(file, &h, field) == 0;
}

NljrnX extension_of(const NlJournalPage &page);

std::vector<NljrnX> extensions_of(const std::vector<NlJournalPage> &pages)
{
    std::vector<NljrnX> exts;
    for (const NlJournalPage &page : pages) exts.push_back(extension_of(page));
    return exts;
}

// The pages as the check left them, in the posting group.
bool rewrite_pages(std::vector<NlJournalPage> &pages, std::vector<NljrnX> &exts, const std::string &group)
{
    // Under dual currencies the lines' rates as the check set them stay with
    // the pages.
    const bool dual = IsDa0659Installed() != 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        NlJournalPage &page = pages[p];
        fieldtext::pad(page.group_number, group.c_str());
        if (!rewrite_page(page, dual ? &exts[p] : nullptr)) return false;
    }
    return true;
}

// The journal's document made (its header and the marks on its records, in
// the posting's transaction) from the journal as checked; the pages'
// extensions read again with the marks.
bool make_document(const char *journal_number, std::vector<NlJournalPage> &pages, std::vector<NljrnX> &exts,
                   const std::string &group, const Links &links)
{
    if (!rewrite_pages(pages, exts, group)) return false;
    if (!nominal_up::NlDocCreateForJournal(journal_number, kSlot, links.project_lines ? 1 : 0, 1)) return false;
    exts = extensions_of(pages);
    return true;
}

int post_journal(const char *journal_number, FILE *file, const Settings &s, const char *summarise,
                 NlJournalErrors *errors, const char *posting_date)
{
    std::vector<NlJournalPage> pages;
    if (!load_pages(journal_number, pages)) {
        if (*Geterrcode() != LOCKED) NlJournalTell("error_reading_jrn", journal_number);
        return -2;
    }
    const std::string group = group_number(pages[0]);
    if (group.empty()) return -2;
    std::vector<NljrnX> exts = extensions_of(pages);
    const Links links = journal_links(journal_number, exts[0]);
    std::map<long, IntercoLine> interco;
    Check check{s, errors, intercompany_mode(pages[0]) ? &interco : nullptr, &exts, takes_project_sequences(pages[0])};
    if (check.project_sequences && NlJournalWorkRecreate() < 0) return -2;
    if (check.interco) drop_interco_pages(pages, exts);
    check.journal(pages);
    if (check.count > 0) return write_header(file, pages[0], exts[0], group, summarise, posting_date, links) ? -1 : -2;
    if (!interco.empty() && !add_interco_pages(pages, exts, interco)) return -2;
    // A counter held elsewhere leaves the status word LOCKED: the posting is
    // tried again once its transaction is gone.
    if (links.document && !make_document(journal_number, pages, exts, group, links)) return -2;
    if (!write_header(file, pages[0], exts[0], group, summarise, posting_date, links)) return -2;
    Writer w{s, file, posting_date, number_of(pages[0]), source_ledger_of(pages[0]), "", true};
    w.linked = links.linked;
    w.project_columns = check.project_sequences;
    write_lines(w, pages, exts);
    if (!w.ok) return -2;
    return rewrite_pages(pages, exts, group) ? 0 : -2;
}

// ---- audit copies of the extension ----

// "nljaudx.m": the page key, then the extension record as the journal held it.
#pragma pack(push, 1)
struct AuditExtRow {
    char key[16];
    NljrnX ext;
};
#pragma pack(pop)
static_assert(sizeof(AuditExtRow) == sizeof(NljaudxRec), "audit extension row");

// The journal's extension file ext_table as its rows hold it: its columns
// moved out of ext into row (direction 'O', the page's key with them) or
// back into ext ('I'). False when the journal has no such file.
bool move_group(int ext_table, const NlJournalPage &page, NljrnX &ext, char *row, char direction)
{
    FXContext *fx = Fxi(TABLE_NLJRN);
    for (int g = 0; fx && g < fx->ngroups; ++g)
        if (fx->groups[g].table == ext_table) {
            FXMoveGroup(fx, &fx->groups[g], direction, &page.head, &ext, row);
            return true;
        }
    return false;
}

// The copy of the journal's extension file ext_table kept in audit_table.
template <typename Row>
bool write_group_copy(int ext_table, int audit_table, const NlJournalPage &page, const NljrnX &ext)
{
    Row row;
    std::memset(&row, 0, sizeof row);
    NljrnX copy = ext;
    if (!move_group(ext_table, page, copy, reinterpret_cast<char *>(&row), 'O')) return false;
    char key[16];
    std::snprintf(key, sizeof key, "%s", page.head.journal_key);
    return FileWrite(audit_table, kSlot, &row, 0) != 0;
}

template <typename Row>
int read_group_copy(int ext_table, int audit_table, const char *page_key, NljrnX *ext)
{
    Row row;
    char key[16];
    std::snprintf(key, sizeof key, "%s", page_key);
    KeepStatus keep;
    if (!FileRead(audit_table, 3, 'D', 1, key, 0, &row, 0)) return 0;
    NlJournalPage page;
    NlJournalClearPage(&page);
    std::snprintf(page.head.journal_key, sizeof page.head.journal_key, "%s", page_key);
    return move_group(ext_table, page, *ext, reinterpret_cast<char *>(&row), 'I') ? 1 : 0;
}

// Who posted the page, and when, beside its extension (DA0594); the
// posting date alone under DA1245.
bool write_audit_ext(const NlJournalPage &page, const NljrnX &ext)
{
    const bool authorisers = IsDa0594Installed() != 0;
    if (!authorisers && !IsDa1245Installed()) return true;
    AuditExtRow row;
    std::memset(&row, 0, sizeof row);
    std::snprintf(row.key, sizeof row.key, "%s", page.head.journal_key);
    if (authorisers) {
        row.ext = ext;
        const char *user = ch_getuser();
        std::snprintf(row.ext.poster, sizeof row.ext.poster, "%.8s", user);
        std::snprintf(row.ext.poster_name, sizeof row.ext.poster_name, "%.30s", NlUserName(user));
    }
    std::snprintf(row.ext.post_date, sizeof row.ext.post_date, "%.8s", Getsysdate());
    return FileWrite(TABLE_NLJAUDX, kSlot, &row, 0) != 0;
}

bool write_audit_copies(const NlJournalPage &page, const NljrnX &ext)
{
    if (!write_audit_ext(page, ext)) return false;
    if ((IsNlDa1169InUse() || IsNlPrDa1170InUse()) && !NlJournalAuditLink(&page, &ext)) return false;
    if (IsSysKeyYes("NLVATLINES", "00") && !write_group_copy<Nljaudx2Rec>(TABLE_NLJRNGV, TABLE_NLJAUDX2, page, ext))
        return false;
    return true;
}

// The archive's rows through the journal's wide record, its copies' as
// they are stored; row holds the widest.
union ArchiveRow {
    NlJournalPage page;
    AuditExtRow ext;
    char key[16];
};

// The first key of a journal's rows in an archive table: its number, the
// rest blank.
char *archive_key(char *key, int table, const char *number)
{
    switch (table) {
    case TABLE_NLJAUD: return NljaudRecKey1(key, number);
    case TABLE_NLJAUDX: return NljaudxRecKey1(key, number);
    case TABLE_NLJAUDX2: return Nljaudx2RecKey1(key, number);
    default: return NljaudlkRecKey1(key, number);
    }
}

bool read_archive_row(int table, char mode, char *key, int lock, ArchiveRow &row)
{
    if (table == TABLE_NLJAUD) return NljaudRead(&row.page, lock, kSlot, mode, 1, key) != 0;
    return FileRead(table, kSlot, mode, 1, key, lock, &row, 0) != 0;
}

// Every row of the archive table whose key begins with the journal number.
bool erase_archived_rows(int table, const std::string &number)
{
    std::vector<std::string> keys;
    char key[FILE_KEY_LEN + 1];
    archive_key(key, table, number.substr(0, 10).c_str());
    ArchiveRow row;
    {
        KeepStatus keep;
        // The rows' keys are longer than the number: the first is the one after it.
        for (bool found = read_archive_row(table, 'D', key, 0, row) || read_archive_row(table, 'N', key, 0, row);
             found && std::strncmp(row.key, number.c_str(), 10) == 0; found = read_archive_row(table, 'N', key, 0, row))
            keys.emplace_back(row.key, strnlen(row.key, sizeof row.key - 1));
    }
    for (const std::string &k : keys) {
        std::snprintf(key, sizeof key, "%s", k.c_str());
        if (!read_archive_row(table, 'D', key, 1, row) || !FileErase(table, kSlot)) return false;
    }
    return true;
}

// A standing journal's archive holds its latest posting alone: what the
// posting before left there, pages and copies, makes way for this one's in
// its transaction, so that a journal of fewer pages now leaves none of the
// old ones behind and its reversal takes back this posting only.
bool clear_archived_posting(const std::string &number)
{
    for (int table : {TABLE_NLJAUD, TABLE_NLJAUDX, TABLE_NLJAUDX2, TABLE_NLJAUDLK})
        if (!erase_archived_rows(table, number)) return false;
    return true;
}

NljrnX extension_of(const NlJournalPage &page)
{
    NljrnX ext;
    std::memset(&ext, 0, sizeof ext);
    NlJournalPage scratch;
    char key[16];
    std::snprintf(key, sizeof key, "%s", page.head.journal_key);
    KeepStatus keep;
    NljrnReadX(&scratch, &ext, 0, 3, 'D', 1, key);
    return ext;
}

// ---- after posting ----

}  // namespace

// The calendar answers -1 found, 0 not: a date the calendar does not place
// stays as it is.
int NlJournalNextPeriodDate(char *date)
{
    char period[8] = "", year[8] = "", next_period[8] = "", next_year[8] = "";
    if (CalendarPeriodOfDate(date, period, year) == 0) return 0;
    if (CalendarNextPeriod(period, year, next_year, next_period) == 0) return 0;
    char start[16] = "";
    if (CalendarPeriodStartDate(next_period, next_year, start) == 0) return 0;
    fieldtext::copy(date, 10, start);
    return 1;
}

// The page's project codes go with its standing or reversing copy, so that
// posting the copy reaches the same projects.
int NlJournalCopyProjectExt(const NlJournalPage *page, const char *copy_key)
{
    PrjxPage codes = project_codes(*page);
    if (codes.page_key[0] == '\0') return 1;
    PrJournalExtKey(copy_key, NlJournalPageOfKey(copy_key), codes.page_key);
    return PrEnsureJournalExt(&codes) != 0 ? 1 : 0;
}

int NlJournalProjectExtRewrite(const NlJournalPage *page, const PrjxPage *codes)
{
    char key[FILE_KEY_LEN + 1];
    PrJournalExtKey(number_of(*page).c_str(), NlJournalPageOfKey(page->head.journal_key), key);
    PrjxPage current;
    if (!FileReadRow(TABLE_PRJX, kSlot, 'D', 1, key, 1, current.row)) return 0;
    PrjxPage changed = *codes;
    std::memcpy(changed.page_key, current.page_key, sizeof changed.page_key);   // the page's own row only
    return FileRewriteRow(TABLE_PRJX, kSlot, changed.row) ? 1 : 0;
}

int NlJournalCopyNarratives(const char *journal_number, const char *new_number)
{
    return !IsDa0583Installed() || NlCopyJournalTexts(journal_number, new_number) ? 1 : 0;
}

int NlJournalProjectRemapCheck(const NlJournalPage *pages, int page_count, const char *period, const char *year,
                               int *failed_page, int *failed_slot)
{
    const std::string when = std::string(year) + period;
    const NlJournalSlots range = NlJournalSlotRange();
    for (int p = 0; p < page_count; ++p) {
        const PrjxPage codes = project_codes(pages[p]);
        for (int slot = range.first; slot <= range.last; ++slot) {
            if (NlJournalLineSkipped(&pages[p], slot) || fieldtext::blank(codes.project[slot]) ||
                fieldtext::blank(codes.expense_code[slot]))
                continue;
            char mapped[17] = "";
            if (PrValidateProjectExpense(codes.project[slot], codes.expense_code[slot], mapped, 0, 0, when.c_str(),
                                         nullptr) > 0)
                continue;
            *failed_page = p;
            *failed_slot = slot;
            return -1;
        }
    }
    return 0;
}

namespace {

// ---- copy numbers ----

// A number is free for a copy when no journal and no archived posting has it.
bool copy_number_free(const std::string &candidate, const std::string &original)
{
    if (candidate == original) return false;
    char key[16];
    NlJournalPageKey(key, candidate.c_str(), 0);
    KeepStatus keep;
    NlJournalPage page;
    char again[16];
    std::memcpy(again, key, sizeof again);
    return !NljrnRead(&page, 0, kSlot, 'D', 1, key) && !NljaudRead(&page, 0, kSlot, 'D', 1, again);
}

// The copy a journal's posting leaves, by its original and prefix, so that
// its later pages and rows go to the copy its first page made.
struct CopyMade {
    std::string original, copy;
    char prefix = ' ';
};
CopyMade g_copy;

// The copy's number: the prefix and the nine characters that tell the
// journal apart: the first nine of a number whose tenth is blank (the
// counter's), else the last nine (the first of those is most often a
// copy's prefix). A number some journal or posting has already would make
// two copies one: the last three characters then become a letter and two
// digits (never a counter's) counting on until one is free. The first page
// decides; the other pages of the posting follow it. "" when none is free.
std::string copy_number(const std::string &number, char prefix, int page_number)
{
    if (page_number > 0 && g_copy.original == number && g_copy.prefix == prefix) return g_copy.copy;
    const std::string own = number[9] == ' ' ? number.substr(0, 9) : number.substr(1, 9);
    std::string copy = fieldtext::printed("%c%s", prefix, own.c_str());
    for (int k = 0; !copy_number_free(copy, number); ++k) {
        if (k == 26 * 100) return "";
        copy = fieldtext::printed("%c%.6s%c%02d", prefix, own.c_str(), 'A' + k / 100, k % 100);
    }
    g_copy = CopyMade{number, copy, prefix};
    return copy;
}

// The standing ("S") or reversing ("R") copy a "REC" or "REV" journal leaves,
// with the page's extension, under the copy's number.
bool write_copy(const NlJournalPage &page, const NljrnX &ext, char prefix, const std::string &copy_number,
                bool effective_dates)
{
    NlJournalPage copy = page;
    NljrnX copy_ext = ext;
    if (prefix == 'S' && IsNlDocumentKeyOn("NL")) NlJournalDocReset(&copy_ext, number_of(page).c_str());
    if (NlJournalPageKey(copy.head.journal_key, copy_number.c_str(), NlJournalPageOfKey(page.head.journal_key)) != 0)
        return false;
    std::memset(copy.head.action_indicator, 0, sizeof copy.head.action_indicator);
    std::memset(copy.head.hold_indicator, 0, sizeof copy.head.hold_indicator);
    if (effective_dates) NlJournalNextPeriodDate(copy.head.journal_date);
    if (prefix == 'R')
        for (int slot = 0; slot < NL_JOURNAL_SLOTS; ++slot) {
            copy.amount[slot] = -copy.amount[slot];
            copy.txn_amount[slot] = -copy.txn_amount[slot];
            copy.account_amount[slot] = -copy.account_amount[slot];
            copy.vat_amount[slot] = -copy.vat_amount[slot];
        }
    if (IsSysKeyYes("PR_INSTAL", "00") && !NlJournalCopyProjectExt(&page, copy.head.journal_key)) return false;
    char key[16];
    std::snprintf(key, sizeof key, "%s", copy.head.journal_key);
    NlJournalPage existing;
    if (NljrnRead(&existing, 1, kSlot, 'D', 1, key)) return NljrnRewriteX(&copy, &copy_ext, kSlot) != 0;
    return NljrnWriteX(&copy, &copy_ext, kSlot) != 0;
}

// A standing journal stays to be posted again: its next posting makes a
// document of its own rather than adding to this one's.
bool release_document(const NlJournalPage &page, NljrnX &ext)
{
    if (!IsNlDa1169InUse() || fieldtext::blank(ext.h_document_number)) return true;
    std::memset(ext.h_document_number, 0, sizeof ext.h_document_number);
    std::memset(ext.h_document_suffix, 0, sizeof ext.h_document_suffix);
    return rewrite_page(page, &ext);
}

bool has_group(int ext_table)
{
    const FXContext *fx = Fxi(TABLE_NLJRN);
    for (int g = 0; fx && g < fx->ngroups; ++g)
        if (fx->groups[g].table == ext_table && fx->groups[g].present) return true;
    return false;
}

// The inter-company transfer sequences a posted page carried go: a standing
// journal posts afresh, and its copies start without them.
bool clear_transfer_sequences(const NlJournalPage &page, NljrnX &ext)
{
    if (!has_group(TABLE_NLJRNIE)) return true;
    std::memset(ext.orig_trans_seqno, 0, sizeof ext.orig_trans_seqno);
    std::memset(ext.to_trans_seqno, 0, sizeof ext.to_trans_seqno);
    return rewrite_page(page, &ext);
}

// The analysis codes move to the copy a "REC" or "REV" journal leaves, and
// its texts are copied there (DA0583).
bool copy_journal_rows(const std::string &number, const std::string &copy)
{
    if (!NlJournalRenameRows(number.c_str(), copy.c_str())) return false;
    return NlJournalCopyNarratives(number.c_str(), copy.c_str()) != 0;
}

bool erase_page(const NlJournalPage &page)
{
    char key[16];
    std::snprintf(key, sizeof key, "%s", page.head.journal_key);
    NlJournalPage current;
    return NljrnRead(&current, 1, kSlot, 'D', 1, key) && FileEraseX(TABLE_NLJRN, kSlot, -1, key, 1);
}

bool wait_for_held()
{
    SleepSeconds(1);
    return true;
}

// The posting file in the company's work directory (WORKDD, under the
// company when it is not a full path).
std::string work_dir()
{
    std::string dir = fieldtext::trimmed(GetSysKey("WORKDD", "00"));
    if (dir.empty() || dir[0] != '/') dir = std::string(Get_wdname()) + "/" + dir;
    return dir;
}

std::string work_file_name(const char *kind)
{
    char name[1024];
    std::snprintf(name, sizeof name, "%s%s%d.t", work_dir().c_str(), kind, uniqueno());
    return name;
}

// The VAT register lines of the posted journal, under its register and in
// the year its kind posts to: 'A' the year before, 'N' the year after.
bool post_vat_protocol(const std::string &protocol, const NlJournalPage &first)
{
    const int shift = first.journal_kind[0] == 'A' ? -1 : first.journal_kind[0] == 'N' ? 1 : 0;
    const std::string year = two_digits(std::atoi(fieldtext::trimmed(GetSysKey("NLYEAR", "00")).c_str()) + shift);
    const NljrnX ext = extension_of(first);
    const int date_order = IsDa0370Installed() && IsSysKeyYes("VATPROTSEQ", "00") ? 1 : 0;
    return CbVatProtocolPost(protocol.c_str(), year.c_str(), IsSysKeyYes("NLMULTI", "00") ? 1 : 0, -1,
                             fieldtext::trimmed(ext.vat_register).c_str(), date_order) == 0;
}

// The whole posting of a held journal; false leaves nothing of it.
bool post_held(const char *journal_number, NlJournalErrors *errors, bool *held)
{
    const std::string name = work_file_name("nlp"), protocol = work_file_name("nlv");
    FILE *file = std::fopen(name.c_str(), "w");
    if (!file) return false;
    char period[8], year[8], summarise[8];
    std::snprintf(period, sizeof period, "%s", fieldtext::trimmed(GetSysKey("NLPERIOD", "00")).c_str());
    std::snprintf(year, sizeof year, "%s", fieldtext::trimmed(GetSysKey("NLYEAR", "00")).c_str());
    std::snprintf(summarise, sizeof summarise, "%s", IsSysKeyYes("NLJRNSUMM", "00") ? "Y" : "N");
    gettime();   // today's date, not the one the run last asked for (blank at its start)
    const int written = NlPostJournal(journal_number, file, period, summarise, year, errors, Getsysdate());
    *held = written == -2 && *Geterrcode() == LOCKED;
    bool ok = written == 0 && CbVatProtocolExtract(name.c_str(), protocol.c_str()) != 0 &&
              NlPostTransferFile(name.c_str(), journal_number) == 0;
    std::remove(name.c_str());
    // A journal with accruals leaves its project lines to them (1); none to
    // post is -1; only 0 is a failed posting, which takes the journal's with it.
    if (ok && IsSysKeyYes("PR_INSTAL", "00"))
        ok = NlProjectPostings(journal_number, work_dir().c_str(), period, year, 0, nullptr) != 0;
    std::vector<NlJournalPage> pages;
    if (ok && !load_pages(journal_number, pages)) ok = false;
    if (ok && !post_vat_protocol(protocol, pages[0])) ok = false;
    std::remove(protocol.c_str());
    for (const NlJournalPage &page : pages)
        if (ok && NlJournalAudit(&page) != 0) ok = false;
    NlJournalWorkTable('D');
    return ok;
}

}  // namespace

extern "C" {

NlJournalErrors *NlJournalErrorsNew(void) { return new NlJournalErrors; }
void NlJournalErrorsFree(NlJournalErrors *errors) { delete errors; }
int NlJournalErrorCount(const NlJournalErrors *errors) { return (int)errors->rows.size(); }
const NlJournalError *NlJournalErrorAt(const NlJournalErrors *errors, int index) { return &errors->rows[(size_t)index]; }

void NlJournalPostError(NlJournalErrors *errors, const NlJournalPage *page, int page_number, int slot, int error)
{
    NlJournalError e;
    std::memset(&e, 0, sizeof e);
    const int line = slot < 0 ? 0 : NlJournalLineNumber(page_number, slot);
    char journal[11];
    fieldtext::pad(journal, page->head.journal_key);
    fieldtext::copy(e.key, fieldtext::printed("%s%05d", journal, line).c_str());
    std::snprintf(e.period, sizeof e.period, "%.2s", page->head.posting_period);
    std::snprintf(e.kind, sizeof e.kind, "%.2s", page->journal_kind);
    e.error = error;
    if (slot >= 0) {
        fieldtext::copy(e.account, page->account[slot]);
        fieldtext::copy(e.vat_code, page->vat_code[slot]);
        fieldtext::copy(e.account_currency, page->account_currency[slot]);
        std::snprintf(e.currency, sizeof e.currency, "%s", page->currency[slot]);
        std::snprintf(e.currency_type, sizeof e.currency_type, "%s", page->currency_type[slot]);
        e.base = page->amount[slot];
        e.transaction = page->txn_amount[slot];
        e.account_amount = page->account_amount[slot];
        if (IsSysKeyYes("PR_INSTAL", "00")) {
            const PrjxPage codes = project_codes(*page);
            std::snprintf(e.project, sizeof e.project, "%s", codes.project[slot]);
            std::snprintf(e.expense, sizeof e.expense, "%s", codes.expense_code[slot]);
        }
    }
    errors->rows.push_back(e);
}

int NlJournalCheckAccount(const char *code, int cc_length, int ac_length)
{
    if (cc_length <= 0) return 0;
    const std::string text = code ? code : "";
    char key[17];
    NlcostRecKey1(key, text.substr(0, std::min(text.size(), (size_t)cc_length)).c_str());
    KeepStatus keep;
    NlcostRec centre;
    if (!FileReadRow(TABLE_NLCOST, 3, 'D', 1, key, 0, centre)) return NLJ_COST_CENTRE_MISSING;
    if (centre.suspended[0] == 'Y') return NLJ_COST_CENTRE_CLOSED;
    const size_t from = (size_t)cc_length + 1;
    NlaccRecKey1(key, text.size() > from ? text.substr(from, (size_t)ac_length).c_str() : "");
    NlaccRec part;
    if (!FileReadRow(TABLE_NLACC, 3, 'D', 1, key, 0, part)) return NLJ_ACCOUNT_PART_MISSING;
    if (part.suspended[0] == 'Y') return NLJ_ACCOUNT_PART_CLOSED;
    return 0;
}

void NlJournalPeriodYear(const char *current_year, const char *current_period, const NlJournalPage *page,
                         char *period, char *year)
{
    const int this_year = std::atoi(current_year);
    std::string p = fieldtext::trimmed(page->head.posting_period);
    if (p.empty()) p = current_period;
    std::string y = two_digits(this_year);
    switch (page->journal_kind[0]) {
    case 'A': p = "19"; y = two_digits(this_year - 1); break;
    case 'O': p = "00"; break;
    case ' ': case '\0': break;
    default: y = two_digits(this_year + 1); break;
    }
    std::snprintf(period, 3, "%02d", std::atoi(p.c_str()));
    std::snprintf(year, 3, "%s", y.c_str());
}

int NlPostJournal(const char *journal_number, FILE *transfer, const char *current_period, const char *summarise,
                  const char *current_year, NlJournalErrors *errors, const char *posting_date)
{
    NlJournalMessages messages;
    NominalAnalysisScope nominal;
    char number[11];
    std::snprintf(number, sizeof number, "%-10.10s", journal_number);
    const Settings s = read_settings(current_period, current_year);
    const int result = post_journal(number, transfer, s, summarise, errors, posting_date);
    std::fclose(transfer);
    return result;
}

int NlJournalLinkLine(FILE *file, const NlJournalPage *page, const NljrnX *ext, int page_number, int slot,
                      int project_columns)
{
    // The page's own document fields stand for every line's where it has them.
    const auto header_or = [](const char *header, const char *line) { return fieldtext::blank(header) ? line : header; };
    char document[16], suffix[5];
    if (!fieldtext::blank(ext->h_document_number)) {
        std::snprintf(document, sizeof document, "%.15s", ext->h_document_number);
        std::snprintf(suffix, sizeof suffix, "%.4s", ext->h_document_suffix);
    } else {
        std::snprintf(document, sizeof document, "%.15s", ext->document_num_suff[slot]);
        const size_t length = std::strlen(ext->document_num_suff[slot]);
        std::snprintf(suffix, sizeof suffix, "%.4s", length > 15 ? ext->document_num_suff[slot] + 15 : "");
    }
    char group[11] = "", sequence[11] = "";
    const char *previous = "", *original = "", *status = "";
    if (project_columns) {
        const std::string number = number_of(*page);
        NlJournalWorkLineCodes(number.c_str(), NlJournalLineNumber(page_number, slot), group, sequence);
        if (fieldtext::trimmed(ext->prev_pr_sequence[slot]) != "PREV") previous = ext->prev_pr_sequence[slot];
        original = ext->orig_pr_sequence[slot];
        status = header_or(ext->h_project_status, ext->project_status[slot]);
    }
    const char *const references[5] = {group, sequence, previous, original, status};
    char field[32];
    return NlWriteLinkLine(file, document, suffix, header_or(ext->h_transaction_type, ext->transaction_type[slot]),
                           header_or(ext->h_transaction_code, ext->transaction_code[slot]), references,
                           ext->posting_type[slot], field);
}

void NlJournalEmuRepRates(const NlJournalPage *page, NljrnX *ext, const char *account_currency, int slot)
{
    const std::string base = fieldtext::trimmed(GetSysKey("NLBASECURR", "00"));
    const auto or_base = [&](const char *currency) {
        return fieldtext::blank(currency) ? base : fieldtext::trimmed(currency);
    };
    if (or_base(page->currency[slot]) != or_base(account_currency)) {
        const CurrConversion *conversion = CurrSharedConversion();
        ext->rep_rate1[slot] = conversion->exchange_rate1;
        ext->rep_rate2[slot] = conversion->exchange_rate2;
        std::snprintf(ext->rep_op1[slot], sizeof ext->rep_op1[slot], "%.1s", conversion->operator1);
        std::snprintf(ext->rep_op2[slot], sizeof ext->rep_op2[slot], "%.1s", conversion->operator2);
        return;
    }
    ext->rep_rate1[slot] = ext->txn_rate1[slot];
    ext->rep_rate2[slot] = ext->txn_rate2[slot];
    std::memcpy(ext->rep_op1[slot], ext->txn_op1[slot], sizeof ext->rep_op1[slot]);
    std::memcpy(ext->rep_op2[slot], ext->txn_op2[slot], sizeof ext->rep_op2[slot]);
}

int NlJournalAuditExtRead(const char *page_key, NljrnX *ext)
{
    AuditExtRow row;
    char key[16];
    std::snprintf(key, sizeof key, "%s", page_key);
    KeepStatus keep;
    if (!FileRead(TABLE_NLJAUDX, 3, 'D', 1, key, 0, &row, 0)) return 0;
    *ext = row.ext;
    return 1;
}

int NlJournalAuditMarksRead(const char *page_key, NljrnX *ext)
{
    return read_group_copy<Nljaudx2Rec>(TABLE_NLJRNGV, TABLE_NLJAUDX2, page_key, ext);
}

int NlJournalAuditLinkRead(const char *page_key, NljrnX *ext)
{
    return read_group_copy<NljaudlkRec>(TABLE_NLJRNLK, TABLE_NLJAUDLK, page_key, ext);
}

int NlJournalAudit(const NlJournalPage *page)
{
    NominalAnalysisScope nominal;
    const std::string number = number_of(*page);
    // The pages come in key order: the first page starts the posting.
    if (number[0] == 'S' && NlJournalPageOfKey(page->head.journal_key) == 0 && !clear_archived_posting(number))
        return -1;
    NlJournalPage posted = *page;
    std::strcpy(posted.head.hold_indicator, "P");
    if (!NljaudWrite(&posted, kSlot)) return -1;
    NljrnX ext = extension_of(*page);
    if (!write_audit_copies(posted, ext)) return -1;
    if (IsSysKeyYes("PR_INSTAL", "00") && !clear_transfer_sequences(*page, ext)) return -1;
    if (!NlRegisterJournal(number.c_str(), 'P')) return -1;
    const std::string action = fieldtext::trimmed(page->head.action_indicator);
    const bool effective_dates = IsDa0789Installed() || IsSysKeyYes("NLEFFDATE", "00");
    // A standing journal's inter-company pages are made again at its next posting.
    if (number[0] != 'S' || page->head.hold_indicator[0] == 'I') {
        if (!erase_page(*page)) return -1;
        if (action.empty() && NlJournalPageOfKey(page->head.journal_key) == 0 && !NlDeleteJournalAnalysis(number.c_str()))
            return -1;
    } else if (!release_document(*page, ext)) {
        return -1;
    } else if (action.empty() && effective_dates) {
        NlJournalPage standing = *page;
        std::memset(standing.head.hold_indicator, 0, sizeof standing.head.hold_indicator);
        NlJournalNextPeriodDate(standing.head.journal_date);
        if (!rewrite_page(standing)) return -1;
    }
    if (action != "REC" && action != "REV") return 0;
    const char prefix = action == "REC" ? 'S' : 'R';
    const int page_number = NlJournalPageOfKey(page->head.journal_key);
    const std::string copy = copy_number(number, prefix, page_number);
    if (copy.empty()) {
        printlog("journal", number.c_str(), "not posted: no free number for its copy");
        return -1;
    }
    if (!write_copy(*page, ext, prefix, copy, effective_dates)) return -1;
    if (page_number == 0 && !copy_journal_rows(number, copy)) return -1;
    return 0;
}

int NlJournalAuditLink(const NlJournalPage *page, const NljrnX *ext)
{
    return write_group_copy<NljaudlkRec>(TABLE_NLJRNLK, TABLE_NLJAUDLK, *page, *ext) ? 1 : 0;
}

void NlJournalDocReset(NljrnX *ext, const char *journal)
{
    fieldtext::copy(ext->orig_journal, fieldtext::trimmed(journal).c_str());
    std::memset(ext->h_document_number, 0, sizeof ext->h_document_number);
    std::memset(ext->h_document_suffix, 0, sizeof ext->h_document_suffix);
}

int NlPostHeldJournal(const char *journal_number, NlJournalErrors *errors)
{
    NlJournalMessages messages;
    // A number given without its trailing blanks names the same journal:
    // every step below takes it blank-padded to the key's width. One longer
    // than that names none.
    char number[11];
    if (std::strlen(journal_number) > sizeof number - 1) {
        printlog("journal", journal_number, "not posted: longer than a journal number");
        return 0;
    }
    fieldtext::pad(number, journal_number);
    bool held = false;
    int tries = 0;
    const bool posted = RunWholeOrWait(
        [&] {
            errors->rows.clear();
            return post_held(number, errors, &held);
        },
        [&] { return held && ++tries < FileLockWaitLimit() && wait_for_held(); });
    if (!posted && errors->rows.empty()) printlog("journal", number, "not posted (see the lines above)");
    return posted ? -1 : 0;
}

}  // extern "C"
