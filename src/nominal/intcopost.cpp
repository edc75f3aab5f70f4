// Inter-company postings: a batch of one company may post to accounts of
// others, and each company must still balance. A line posted to company L in
// a batch of company J gets a "from" line of the same amount on J's
// inter-company account and a "to" line of the opposite amount on L's.
#include "intcopost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "codestruct.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "iegcmap.h"
#include "korel.h"
#include "nlpostfile.h"
#include "nlrecs.h"
#include "sorders_services.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using fieldtext::trimmed;

constexpr size_t kPairCache = 100;
constexpr int kTargets = 10;

std::string column(const std::string &line, int from, int width)
{
    std::string padded = line;
    if (padded.size() < (size_t)(from - 1 + width)) padded.resize((size_t)(from - 1 + width), ' ');
    return padded.substr((size_t)from - 1, (size_t)width);
}

std::string from_column(const std::string &line, int from)
{
    return line.size() >= (size_t)from ? line.substr((size_t)from - 1) : std::string();
}

double amount(const std::string &line, int from) { return std::atof(column(line, from, 20).c_str()); }

int company_width()
{
    int segments[5] = {0};
    ParseCodeStructure(GetSysKeyText("NLCCSTR"), segments);
    return segments[0] > 0 ? segments[0] : 16;
}

std::string company_of(const std::string &code, int width) { return trimmed(column(code, 1, width).c_str()); }

int open_table(int table)
{
    std::string path = std::string(FilePrefix(table)) + FileName(table);
    return dbi_open(path.c_str(), DBI_MODE_ENQUIRY, 0, 1);
}

using Pair = NlIntercoPair;

std::string account_currency(int master_handle, const std::string &account)
{
    NlmastRec row;
    char key[DBI_KEY_SIZE + 1];
    NlmastRecKey1(key, account.c_str());
    if (master_handle < 0 || dbi_read(master_handle, DBI_READ_D, key, 1, 0, &row, sizeof row) < 0) return "";
    return trimmed(row.currency);
}

Pair read_pair(int handle, int master_handle, const std::string &batch, const std::string &line)
{
    Pair p;
    NlintcoRec row;
    char key[DBI_KEY_SIZE + 1];
    NlintcoRecKey1(key, batch.c_str(), line.c_str());
    if (dbi_read(handle, DBI_READ_D, key, 1, 0, &row, sizeof row) >= 0) {
        p = {true, trimmed(row.first_account), trimmed(row.second_account), "", ""};
    } else {
        NlintcoRecKey1(key, line.c_str(), batch.c_str());
        if (dbi_read(handle, DBI_READ_D, key, 1, 0, &row, sizeof row) >= 0)
            p = {true, trimmed(row.second_account), trimmed(row.first_account), "", ""};
    }
    if (!p.found) return p;
    p.from_currency = account_currency(master_handle, p.from_account);
    p.to_currency = account_currency(master_handle, p.to_account);
    return p;
}

// An inter-company account of a paired line kept in the other line's
// currency takes the other line's amount: the "from" side as the line
// posts, so negated, the "to" side as it is.
void take_paired_amount(std::string &line, const NlPostingEntry &e, const std::string &account_currency, int sign)
{
    const std::string currency = trimmed(column(e.detail, 148, 3).c_str());
    if (!e.paired || account_currency.empty() || account_currency == currency ||
        account_currency != trimmed(e.paired_currency.c_str()))
        return;
    if (line.size() < 139) line.resize(139, ' ');
    line.replace(119, 20, fieldtext::printed("%20.5f", sign * e.paired_amount));
}

void write_entry(FILE *out, const NlPostingEntry &e)
{
    std::fprintf(out, "%s\n", e.detail.c_str());
    if (!e.emu.empty()) std::fprintf(out, "%s\n", e.emu.c_str());
    if (!e.line0838.empty()) std::fprintf(out, "%s\n", e.line0838.c_str());
    if (!e.link.empty()) std::fprintf(out, "%-81.81s\n", e.link.c_str());
}

void write_pair_lines(FILE *out, const NlPostingEntry &e, const Pair &pair)
{
    NlPostingEntry from = e, to = e;
    const std::string &d = e.detail;
    from.detail = fieldtext::printed("%-16.16s%18.18s%-20.20s%s", pair.from_account.c_str(), column(d, 17, 18).c_str(),
                                     fmsg("from_intercompany", 0), from_column(d, 55).c_str());
    to.detail = fieldtext::printed("%-16.16s%18.18s%-20.20s%-20.5f%25.25s%20.5f%20.5f%s", pair.to_account.c_str(),
                                   column(d, 17, 18).c_str(), fmsg("to_intercompany", 0), -amount(d, 55),
                                   column(d, 75, 25).c_str(), -amount(d, 100), -amount(d, 120),
                                   from_column(d, 140).c_str());
    take_paired_amount(from.detail, e, pair.from_currency, -1);
    take_paired_amount(to.detail, e, pair.to_currency, 1);
    write_entry(out, from);
    write_entry(out, to);
}

struct Run {
    NlIntercoHandles h;
    bool opened[3] = {false, false, false};
};

void open_missing(Run &run)
{
    int *handles[3] = {&run.h.intco, &run.h.master, &run.h.codes};
    const int tables[3] = {TABLE_NLINTCO, TABLE_NLMAST, TABLE_NLCODE};
    for (int i = 0; i < 3; ++i)
        if (*handles[i] < 0) {
            *handles[i] = open_table(tables[i]);
            run.opened[i] = *handles[i] >= 0;
        }
}

void close_opened(Run &run)
{
    int handles[3] = {run.h.intco, run.h.master, run.h.codes};
    for (int i = 0; i < 3; ++i)
        if (run.opened[i]) dbi_close(handles[i], 0);
}

// A pair is the same whichever of its companies posts: both orientations
// are kept once one is read.
std::string cache_key(const std::string &batch, const std::string &line) { return batch + "|" + line; }

Pair cached_pair(NlIntercoPairCache &cache, const NlIntercoHandles &h, const std::string &batch,
                 const std::string &line)
{
    const auto hit = cache.find(cache_key(batch, line));
    if (hit != cache.end()) return hit->second;
    const Pair pair = read_pair(h.intco, h.master, batch, line);
    if (cache.size() + 2 <= kPairCache) {
        cache[cache_key(batch, line)] = pair;
        Pair other = pair;
        std::swap(other.from_account, other.to_account);
        std::swap(other.from_currency, other.to_currency);
        cache[cache_key(line, batch)] = other;
    }
    return pair;
}

}  // namespace

int NlExpandShortCode(std::vector<NlPostingEntry> &entries, size_t at, int codes_handle)
{
    NlPostingEntry e = entries[at];
    std::string short_code = column(e.detail, 1, 10);
    if (trimmed(short_code.c_str()).empty() || codes_handle < 0) return 0;
    std::vector<std::pair<std::string, double>> targets;
    char key[DBI_KEY_SIZE + 1];
    std::snprintf(key, sizeof key, "%s", short_code.c_str());
    NlcodeRec row;
    for (int found = NlReadAtOrAfter(codes_handle, key, &row, sizeof row); found >= 0;
         found = dbi_read(codes_handle, DBI_READ_N, key, 1, 0, &row, sizeof row)) {
        if (std::strncmp(row.short_code, short_code.c_str(), 10) != 0) break;
        const char *accounts[kTargets] = {row.account_0, row.account_1, row.account_2, row.account_3, row.account_4,
                                          row.account_5, row.account_6, row.account_7, row.account_8, row.account_9};
        const double percents[kTargets] = {row.percent_0, row.percent_1, row.percent_2, row.percent_3, row.percent_4,
                                           row.percent_5, row.percent_6, row.percent_7, row.percent_8, row.percent_9};
        for (int i = 0; i < kTargets; ++i)
            if (!fieldtext::blank(accounts[i])) targets.emplace_back(trimmed(accounts[i]), percents[i]);
    }
    if (targets.empty()) return 0;
    const double base = amount(e.detail, 55), txn = amount(e.detail, 100);
    double base_left = base, txn_left = txn;
    std::vector<NlPostingEntry> lines;
    for (size_t i = 0; i < targets.size(); ++i) {
        bool last = i + 1 == targets.size();
        double b = last ? base_left : targets[i].second / 100.0 * base;
        double t = last ? txn_left : targets[i].second / 100.0 * txn;
        base_left -= b;
        txn_left -= t;
        NlPostingEntry line = e;
        line.detail = fieldtext::printed("%-16.16s%s%-20.5f%s%20.5f%20.5f%s", targets[i].first.c_str(),
                                         column(e.detail, 17, 38).c_str(), b, column(e.detail, 75, 25).c_str(), t,
                                         0.0, from_column(e.detail, 140).c_str());
        lines.push_back(line);
    }
    entries.erase(entries.begin() + (long)at);
    entries.insert(entries.begin() + (long)at, lines.begin(), lines.end());
    return -1;
}

int NlIntercoPostings(std::vector<NlPostingEntry> &entries, NlIntercoPairCache &cache, FILE *out, int write,
                      const char *batch_company, NlIntercoHandles handles)
{
    Run run;
    run.h = handles;
    open_missing(run);
    const int width = company_width();
    // A spread line carries a target account; the walk goes on after it.
    for (size_t i = 0; i < entries.size(); ++i) NlExpandShortCode(entries, i, run.h.codes);
    int result = 0;
    for (size_t i = 0; i < entries.size() && result == 0; ++i)
        if (NlIntercoLinePair(entries[i], run.h, batch_company, out, width, write, cache) == 0) result = (int)i + 1;
    close_opened(run);
    return result;
}

int NlIntercoPostingsEx(std::vector<NlPostingEntry> &entries, FILE *out, int write, const char *batch_company,
                        NlIntercoHandles handles)
{
    NlIntercoPairCache cache;
    return NlIntercoPostings(entries, cache, out, write, batch_company, handles);
}

int NlIntercoLinePair(const NlPostingEntry &entry, NlIntercoHandles handles, const char *batch_company, FILE *out,
                      int cc_length, int write, NlIntercoPairCache &cache)
{
    if (write) write_entry(out, entry);
    const std::string batch = trimmed(batch_company ? batch_company : "");
    const std::string company = company_of(entry.detail, cc_length);
    if (company == batch) return -1;
    Run run;
    run.h = handles;
    open_missing(run);
    const Pair pair = cached_pair(cache, run.h, batch, company);
    close_opened(run);
    if (!pair.found) return 0;
    if (write) NlWriteIntercoPair(out, entry, pair, batch_company, cc_length);
    return 1;
}

void NlWriteIntercoPair(FILE *out, const NlPostingEntry &entry, const NlIntercoPair &pair, const char *batch_company,
                        int cc_length)
{
    if (company_of(entry.detail, cc_length) == trimmed(batch_company ? batch_company : "")) return;
    write_pair_lines(out, entry, pair);
}

namespace {

bool companion(const char *line)
{
    return IsEmuLine(line) || IsLinkLine(line) || std::strncmp(line, "0838", 4) == 0;
}

void attach(NlPostingEntry &e, const char *line)
{
    if (IsEmuLine(line)) e.emu = line;
    else if (IsLinkLine(line)) e.link = line;
    else e.line0838 = line;
}

// The posting company: of the last line when its ledger is not a nominal
// one, else of the first nominal-ledger line.
std::string batch_company(const std::vector<NlPostingEntry> &entries, int width)
{
    if (entries.empty()) return "";
    const std::string &last = entries.back().detail;
    if (column(last, 94, 1) != "N") return company_of(last, width);
    for (const NlPostingEntry &e : entries)
        if (column(e.detail, 94, 1) == "N") return company_of(e.detail, width);
    return "";
}

std::string ledger_of(const NlPostingEntry &e) { return column(e.detail, 94, 2); }

// A file of exactly two detail lines, the first two cash-book lines if
// either is one: each line gets the other's currency and transaction
// amount (blank and zero from a line of another ledger). A cash-book line
// further on leaves the file unpaired.
void pair_cash_book_lines(std::vector<NlPostingEntry> &entries)
{
    for (size_t i = 2; i < entries.size(); ++i)
        if (ledger_of(entries[i]) == "CB") return;
    if (entries.size() != 2) return;
    for (size_t i = 0; i < 2; ++i) {
        const NlPostingEntry &other = entries[1 - i];
        const bool cash_book = ledger_of(other) == "CB";
        entries[i].paired = true;
        entries[i].paired_currency = cash_book ? column(other.detail, 148, 3) : "";
        entries[i].paired_amount = cash_book ? amount(other.detail, 100) : 0;
    }
}

}  // namespace

extern "C" {

void NlResolvePostingCode(char *result, const char *code)
{
    std::vector<NlPostingEntry> one(1);
    one[0].detail = fieldtext::printed("%-16.16s", code ? code : "");
    int codes = open_table(TABLE_NLCODE);
    NlExpandShortCode(one, 0, codes);
    if (codes >= 0) dbi_close(codes, 0);
    fieldtext::copy(result, 17, company_of(one[0].detail, company_width()).c_str());
}

const char *NlMultiCompanyPrepass(FILE *file, const char *copy_name)
{
    static std::string error;
    std::vector<NlPostingEntry> entries;
    char line[NL_POSTING_LINE + 1];
    while (NlReadPostingLine(file, line)) {
        if (fieldtext::blank(line)) continue;
        if (companion(line) && !entries.empty()) attach(entries.back(), line);
        else entries.push_back(NlPostingEntry{line, "", "", "", false, "", 0});
    }
    FILE *out = std::fopen(copy_name, "w");
    if (!out) {
        error = fmsg("posting_file_missing", copy_name, 0);
        return error.c_str();
    }
    pair_cash_book_lines(entries);
    int width = company_width();
    std::string batch = batch_company(entries, width);
    int failed = NlIntercoPostingsEx(entries, out, 1, batch.c_str(), NlIntercoHandles{});
    bool written = std::fflush(out) == 0 && !std::ferror(out);
    std::fclose(out);
    if (failed) {
        error = fmsg("interco_err_cos", batch.c_str(), company_of(entries[(size_t)failed - 1].detail, width).c_str(), 0);
        return error.c_str();
    }
    if (!written) {
        error = fmsg("posting_file_missing", copy_name, 0);
        return error.c_str();
    }
    return nullptr;
}

}  // extern "C"
