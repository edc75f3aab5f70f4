// Journals made from a transfer file: each detail line a journal line, the
// pages filled to the layout's line count, a journal that reaches the page
// limit continued under a new number. Everything is made in one transaction.
#include "nlcrjrn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysis.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "journalpage.h"
#include "korel.h"
#include "nljreg.h"
#include "nljrnread.h"
#include "nlpostfile.h"
#include "nlrecs.h"
#include "currency.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "xstructs.h"
#include "typedrow.h"

namespace {

// Turns a transfer file into stored journal pages. NlCreateJournalOfType loads the settings into a
// Build, opens the file and runs create inside a transaction. That reads the optional header,
// starts a journal and passes each detail line with its companions to NlJournalLineFromPosting,
// storing a page when it is full. The Build carries the current page, its extension record and the
// counters between these steps. A page must be started before lines go in, and its period and kind
// set before its first line, because the rate lookups use them.
constexpr int kSlot = 2;

// The defaults stand for a file without a header line: blank kind, no group, no link.
struct HeaderLine {
    char kind = ' ';
    char group[11] = "";
    bool linked = false;
    char company[9] = "", ledger[4] = "";
};

// One detail line with the companion lines that followed it.
struct Posting {
    char line[NL_POSTING_LINE + 1] = "";
    char emu[NL_POSTING_LINE + 1] = "";
    char purchase[NL_POSTING_LINE + 1] = "";
};

// number is the journal being filled and first_number the one reported to the caller. rec and ext
// describe the same page and are written together.
struct Build {
    NlJournalCreateSettings s;
    HeaderLine h;
    const char *type = "";
    char number[11] = "";
    std::string first_number;
    int journals = 0;
    int page = 0;            // page number within the journal
    int lines = 0;           // lines of the journal so far
    int on_page = 0;
    NlJournalPage rec;
    NljrnX ext;
};

std::string key_text(const char *name)
{
    return fieldtext::trimmed(GetSysKey(name, "00"));
}

// Where BASECURR is blank the ledgers share the nominal base currency, which makes
// NlJournalLineCurrency leave foreign amounts as the file gave them. Decimals keep their preset
// value if LOCALDEC cannot be read.
NlJournalCreateSettings read_settings()
{
    NlJournalCreateSettings s;
    s.period = key_text("NLPERIOD");
    s.year = key_text("NLYEAR");
    s.base = key_text("NLBASECURR");
    s.ledger_base = key_text("BASECURR");
    if (s.ledger_base.empty()) s.ledger_base = s.base;
    s.currency_type = key_text("NLCURRTYPE").substr(0, 2);
    char decimals[64] = "";
    if (ReadSysKey("LOCALDEC", decimals)) s.decimals = std::atoi(decimals);
    s.max_pages = NlMaxJournalPages();
    s.vat_lines = key_text("NLVATLINES") == "YES";
    return s;
}

// Cuts a value that is too long to size - 1 characters and ends it with a null.
void put(char *field, size_t size, const std::string &value) { std::snprintf(field, size, "%s", value.c_str()); }


// The next detail line and its companions; false at the end of the file.
bool next_posting(FILE *file, char *held, Posting *p)
{
    *p = Posting{};
    // held is the line the previous call read ahead. The caller must start it empty and keep it
    // between calls, or a detail line would be lost.
    if (!*held && !NlReadPostingLine(file, held)) return false;
    std::snprintf(p->line, sizeof p->line, "%s", held);
    held[0] = '\0';
    while (NlReadPostingLine(file, held)) {
        const NlLineKind kind = NlTransferLineKind(held);
        // A line that is no companion opens the next posting, so it stays in held for the next
        // call.
        if (!NlIsCompanionLine(held)) return true;
        // If a kind of companion comes twice, the later one replaces the earlier.
        if (kind == NL_LINE_EMU) std::snprintf(p->emu, sizeof p->emu, "%s", held);
        else if (kind == NL_LINE_0838) std::snprintf(p->purchase, sizeof p->purchase, "%s", held);
        held[0] = '\0';
    }
    return true;
}

HeaderLine read_header(FILE *file)
{
    HeaderLine h;
    char line[NL_POSTING_LINE + 1];
    const long start = std::ftell(file);
    NlHeaderFields fields;
    if (!NlReadPostingLine(file, line) || !NlReadHeaderLine(line, &fields)) {
        // The first line was no header, so it is a detail line already: going back lets create
        // read it again as a posting.
        std::fseek(file, start, SEEK_SET);
        return h;
    }
    h.kind = fields.kind;
    put(h.group, sizeof h.group, fields.group);
    h.linked = fields.linked != 0;
    if (h.linked) {
        put(h.company, sizeof h.company, fields.link_company);
        put(h.ledger, sizeof h.ledger, fields.link_ledger);
    }
    return h;
}

// Needs number, page and header set in the Build, as the key and defaults come from them. Clearing
// both records also resets the page's debit and credit totals.
void start_page(Build &b)
{
    NlJournalClearPage(&b.rec);
    std::memset(&b.ext, 0, sizeof b.ext);
    NlJournalPageKey(b.rec.head.journal_key, b.number, b.page);
    const char kind[2] = {b.h.kind, '\0'};
    NlJournalHeaderDefaults(&b.rec, b.s.period.c_str(), kind, b.h.group, &b.ext, b.h.linked ? 1 : 0, b.type,
                            b.h.company, b.h.ledger);
    b.on_page = 0;
}

// The page's own fields from its first line: ledger, period and date; an
// adjustment period makes the kind "A", a future header kind "N".
void page_fields_from(Build &b, const NlTransferFields &line)
{
    put(b.rec.ledger_code[0], sizeof b.rec.ledger_code[0], line.ledger);
    // Period "19" is stored as blank with kind A. For a future header with current period 11, a
    // line for period 02 gives kind N, since 11 >= 2; with current period 05 a line for period 08
    // leaves the kind as it was.
    std::string period = line.period;
    put(b.rec.journal_date2, sizeof b.rec.journal_date2, line.journal_date);
    if (period == "19") {
        period.clear();
        b.rec.journal_kind[0] = 'A';
    } else if (b.h.kind == 'F' && std::atoi(b.s.period.c_str()) >= std::atoi(period.c_str())) {
        b.rec.journal_kind[0] = 'N';
    }
    put(b.rec.head.posting_period, sizeof b.rec.head.posting_period, fieldtext::trimmed(period.c_str()));
}

// Decides by the first letter alone. Lines of these ledgers default to the ledger base currency
// and go through NlJournalLineCurrency.
bool sub_ledger(const NlTransferFields &f) { return f.ledger[0] != ' ' && std::strchr("SPCF", f.ledger[0]); }

// Kind N takes the next year and kind A the one before, on two digits: year 99 with N gives "00",
// year 00 with A gives "99".
std::string rate_year(const NlJournalPage &r, const NlJournalCreateSettings &s)
{
    int year = std::atoi(s.year.c_str());
    if (r.journal_kind[0] == 'N') year = (year + 1) % 100;
    else if (r.journal_kind[0] == 'A') year = (year + 99) % 100;
    char text[3];
    std::snprintf(text, sizeof text, "%02d", year);
    return text;
}

void line_rate(NlJournalPage &r, const NlJournalCreateSettings &s, int slot, double line_rate)
{
    const int found = CeRateForPeriod(s.base.c_str(), rate_year(r, s).c_str(), r.currency[slot], r.currency_type[slot],
                                      r.head.posting_period, r.journal_date2, "");
    // CurrPeriodRate holds what the lookup just above found, so no other lookup may come between.
    // With any other result the rate from the transfer line is used.
    if (found == 0 || found == -2) r.exchange_rate[slot] = CurrPeriodRate()->rate;
    else r.exchange_rate[slot] = line_rate;
}

void emu_rates(NljrnX &ext, int slot, const char *emu)
{
    NlEmuFields e;
    if (!NlReadEmuLine(emu, &e)) return;
    ext.txn_rate1[slot] = e.rate1;
    ext.txn_rate2[slot] = e.rate2;
    put(ext.txn_op1[slot], 2, e.op1);
    put(ext.txn_op2[slot], 2, e.op2);
    ext.rep_rate1[slot] = e.reporting_rate1;
    ext.rep_rate2[slot] = e.reporting_rate2;
    put(ext.rep_op1[slot], 2, e.reporting_op1);
    put(ext.rep_op2[slot], 2, e.reporting_op2);
}

// The two counts differ: line_count is this page alone, journal_lines the journal up to here. With
// thirty slots, page 0 stores 30 and a second page with five lines stores 30's successor total of
// 35. The amounts cover this page only.
bool store_page(Build &b)
{
    NlJournalPage &r = b.rec;
    std::snprintf(r.head.line_count, sizeof r.head.line_count, "%3d", b.on_page);
    std::snprintf(r.head.journal_lines, sizeof r.head.journal_lines, "%3d", b.lines);
    r.head.debit_total = voskround(r.head.debit_total, b.s.decimals);
    r.head.credit_total = voskround(r.head.credit_total, b.s.decimals);
    if (!NljrnWriteX(&r, &b.ext, kSlot)) {
        NlJournalTell("journal_not_written", r.head.journal_key);
        return false;
    }
    return true;
}

// Logging begins with the second journal, which first names the first one and then itself; a
// single journal logs nothing here. start_page comes last because it builds the key from the
// number and page set above.
bool new_journal(Build &b)
{
    if (NlNewJournalNumber(b.number) != 0) return false;
    if (b.journals == 1) printlog(fmsg("mult_journal_create1", b.first_number.c_str(), 0));
    if (b.journals >= 1) printlog(fmsg("mult_journal_created", b.number, 0));
    if (b.journals == 0) b.first_number = b.number;
    ++b.journals;
    b.page = 0;
    b.lines = 0;
    start_page(b);
    return true;
}

// The journals of the whole file; false when any part of them cannot be made.
bool create(Build &b, FILE *file)
{
    // Must precede new_journal, which copies the header into the first page.
    b.h = read_header(file);
    if (!new_journal(b)) return false;
    const NlJournalSlots range = NlJournalSlotRange();
    char held[NL_POSTING_LINE + 1] = "";
    Posting p;
    int slot = range.first;
    // Tells whether the current page holds lines that are not stored yet.
    bool pending = false;
    while (next_posting(file, held, &p)) {
        char field[32];   // an amount's text, or a field's name and columns
        if (NlCheckAmountFields(p.line, field, 1, "") != 0) {
            printlog(fmsg("nl_amount_overrun", 0));
            return false;
        }
        NlTransferFields fields;
        if (NlReadDetailLine(p.line, &fields, field) != 0) {
            printlog(fmsg("nl_bad_line_field", field, 0));
            return false;
        }
        // Has to run before the line is converted, because the rate lookups take period, kind and
        // date from the page.
        if (slot == range.first) page_fields_from(b, fields);
        ++b.on_page;
        ++b.lines;
        if (!NlJournalLineFromPosting(&b.rec, &b.ext, &b.s, b.number, b.page, slot, p.line, p.emu, p.purchase))
            return false;
        pending = true;
        const bool last_page = b.page + 1 >= b.s.max_pages;
        // The last allowed page closes two slots early: at slot 28 of 1 to 30, or slot 7 of 0 to
        // 9. With three pages of thirty a journal thus holds 30 + 30 + 28 = 88 lines.
        const bool journal_full = last_page && slot == range.last - 2;
        if (slot < range.last && !journal_full) {
            ++slot;
            continue;
        }
        if (!store_page(b)) return false;
        pending = false;
        // Back at the first slot, the next line also supplies the new page's ledger, period and
        // date.
        slot = range.first;
        if (journal_full) {
            if (!new_journal(b)) return false;
        } else {
            ++b.page;
            start_page(b);
        }
    }
    // A page started after the last line has nothing pending and is not written.
    return !pending || store_page(b);
}

}  // namespace

extern "C" {

// Returns 0 for success and -1 for failure, unlike the true and false of the helpers above.
int NlNewJournalNumber(char *journal_number) { return NlNextJournalNumber(journal_number, 0) ? 0 : -1; }


// The result lives in a static buffer that the next call overwrites; it is empty when the account
// cannot be read.
const char *NlMasterCurrency(const char *account)
{
    static char currency[4];
    NlmastRec master;
    char key[17];
    NlmastRecKey1(key, account);
    KeepStatus keep;
    if (!FileReadRow(TABLE_NLMAST, 1, 'D', 1, key, 0, master)) currency[0] = '\0';
    else std::snprintf(currency, sizeof currency, "%s", master.currency);
    return currency;
}

// journal_number needs room for 11 characters and receives the first journal's number. It is left
// untouched on failure, when -1 is returned. Both tables must already have handles in the slots
// tested below.
int NlCreateJournalOfType(const char *file_name, char *journal_number, const char *journal_type)
{
    NlJournalMessages messages;
    NominalAnalysisScope nominal;
    Build b;
    b.s = read_settings();
    b.type = journal_type ? journal_type : "";
    int result = -1;
    FILE *file = std::fopen(file_name, "r");
    if (file && FileHandle(TABLE_NLJRN, kSlot) >= 0 && FileHandle(TABLE_NLMAST, 1) >= 0) {
        TransactionScope tx;
        tx.begin();
        // The transaction ends with create's answer, so one failed line or page fails the whole
        // file, and the journal counts as made only if the end succeeds too.
        const bool made = tx.end(create(b, file));
        if (made) {
            std::snprintf(journal_number, 11, "%s", b.first_number.c_str());
            if (b.journals > 1) fpopmsg("mult_journals");
            result = 0;
        }
    }
    if (file) std::fclose(file);
    return result;
}

int NlCreateJournal(const char *file_name, char *journal_number)
{
    return NlCreateJournalOfType(file_name, journal_number, "");
}

int NlCreateErrorJournal(const char *file_name, char *journal_out)
{
    return NlCreateJournalOfType(file_name, journal_out, "ERR") == 0 ? 0 : -1;
}

}  // extern "C"

// Expects cleared records, since it writes only some of the fields. The period and group number
// must not be null; header kind and journal type may be.
void NlJournalHeaderDefaults(NlJournalPage *rec, const char *current_period, const char *header_kind,
                             const char *group_number, NljrnX *ext, int link_on, const char *journal_type,
                             const char *link_company, const char *link_ledger)
{
    char today[16];
    datconv(today, rt_today());
    put(rec->head.journal_date, sizeof rec->head.journal_date, today);
    // Stands until page_fields_from puts the first line's journal date here.
    put(rec->journal_date2, sizeof rec->journal_date2, today);
    std::strcpy(rec->head.hold_indicator, "H");
    put(rec->head.creation_period, sizeof rec->head.creation_period, std::string(current_period).substr(0, 2));
    put(rec->head.description, sizeof rec->head.description, std::string(fmsg("create_description", 0)).substr(0, 20));
    const char kind = header_kind ? header_kind[0] : ' ';
    // Just O and N are kept. A future header's F becomes blank, and page_fields_from may turn it
    // into N later.
    rec->journal_kind[0] = kind == 'O' || kind == 'N' ? kind : ' ';
    put(rec->group_number, sizeof rec->group_number, group_number);
    std::strcpy(rec->new_group, "N");
    // The type marks every page, linked or not: an error journal is told by it.
    put(ext->journal_type, sizeof ext->journal_type, journal_type ? journal_type : "");
    if (link_on) {
        put(ext->source_company, sizeof ext->source_company, link_company);
        put(ext->source_ledger, sizeof ext->source_ledger, link_ledger);
    }
}

// Needs the line's currency, currency type and transaction amount in place. A line in base
// currency takes its transaction amount at rate 1. When both base currencies are the same, other
// lines keep the amount and operator from the file.
void NlJournalLineCurrency(NlJournalPage *page, const NlJournalCreateSettings *settings, int slot)
{
    NlJournalPage &r = *page;
    const NlJournalCreateSettings &s = *settings;
    if (fieldtext::trimmed(r.currency[slot]) == s.base) {
        r.exchange_rate[slot] = 1.0;
        std::strcpy(r.rate_operator[slot], "*");
        r.amount[slot] = r.txn_amount[slot];
        return;
    }
    if (s.ledger_base == s.base) return;
    char today[16];
    datconv(today, rt_today());
    const int found = CeRateForPeriod(s.base.c_str(), rate_year(r, s).c_str(), r.currency[slot], r.currency_type[slot],
                                      r.head.posting_period, today, "");
    // These two results are treated as having no rate: the amount is carried over unconverted at
    // rate 1.
    if (found == -1 || found == -3) {
        r.amount[slot] = r.txn_amount[slot];
        r.exchange_rate[slot] = 1.0;
        std::strcpy(r.rate_operator[slot], "*");
        return;
    }
    const PeriodRateRec *rate = CurrPeriodRate();
    const bool divide = rate->oper[0] == '/';
    // An amount of 100 at rate 2 becomes 50 with operator "/" and 200 with any other.
    r.amount[slot] = voskround(divide ? r.txn_amount[slot] / rate->rate : r.txn_amount[slot] * rate->rate,
                               CeCurrencyDecimals(-1, r.currency[slot]));
    r.exchange_rate[slot] = rate->rate;
    std::strcpy(r.rate_operator[slot], divide ? "/" : "*");
}

// Fills one slot from a detail line and returns 1, or 0 if the line cannot be read or its analysis
// not written. The caller must not store the page after a 0. Currency and amounts are set first
// because the conversion uses them, and the totals are added after it.
int NlJournalLineFromPosting(NlJournalPage *page, NljrnX *ext, const NlJournalCreateSettings *settings,
                             const char *journal_number, int page_number, int slot, const char *line,
                             const char *emu_line, const char *purchase_line)
{
    NlJournalPage &r = *page;
    const NlJournalCreateSettings &s = *settings;
    NlTransferFields f;
    char field[32];
    if (NlReadDetailLine(line, &f, field) != 0) {
        printlog(fmsg("nl_bad_line_field", field, 0));
        return 0;
    }
    put(r.account[slot], sizeof r.account[slot], f.code);
    put(r.narrative[slot], sizeof r.narrative[slot], f.description);
    r.amount[slot] = f.base;
    r.txn_amount[slot] = f.transaction;
    r.account_amount[slot] = f.reporting;
    std::string currency = fieldtext::trimmed(f.currency);
    // Sub-ledger lines without a currency are in the ledger base currency, the others in the
    // nominal one.
    if (currency.empty()) currency = sub_ledger(f) ? s.ledger_base : s.base;
    put(r.currency[slot], sizeof r.currency[slot], currency);
    std::string type = fieldtext::trimmed(f.currency_type);
    put(r.currency_type[slot], sizeof r.currency_type[slot], type.empty() ? s.currency_type : type);
    put(r.rate_operator[slot], sizeof r.rate_operator[slot], f.rate_operator);
    put(r.rate_flag[slot], sizeof r.rate_flag[slot], f.revalue_status);
    if (s.vat_lines) {
        put(r.vat_code[slot], sizeof r.vat_code[slot], f.vat_code);
        if (!fieldtext::blank(r.vat_code[slot])) std::strcpy(ext->gorv[slot], "E");
    }
    if (emu_line && emu_line[0]) emu_rates(*ext, slot, emu_line);
    if (sub_ledger(f)) NlJournalLineCurrency(page, settings, slot);
    // Runs after the conversion, so the rate set here replaces the one NlJournalLineCurrency
    // stored.
    if (!IsDa0659Installed()) line_rate(r, s, slot, f.rate);
    NlJournalSetLineSeq(&r, page_number, slot);
    if (f.length > 180) {
        char part[5];
        NlJournalPagePart(r.head.journal_key, part);
        // The analysis is keyed by the line number within the journal, not the slot: page 1, slot
        // 1 of a thirty-line layout is 1 * 30 + 1 - 1 + 1 = 31.
        const char *key = AnalysisKey(journal_number, part, NlJournalLineNumber(page_number, slot));
        if (!WriteAnalysisCodes(key, f.analysis1, f.analysis2, f.analysis3, '2'))
            return 0;
    }
    std::strcpy(r.line_status[slot], "B");
    put(r.account_currency[slot], sizeof r.account_currency[slot], NlMasterCurrency(r.account[slot]));
    // Uses the converted amount. An amount of -40 raises the credit total by 40, so both totals
    // stay positive.
    if (r.amount[slot] > 0) r.head.debit_total += r.amount[slot];
    else r.head.credit_total -= r.amount[slot];
    Nl0838Fields invoice;
    if (purchase_line && NlRead0838Line(purchase_line, &invoice)) {
        put(ext->second_ref[slot], sizeof ext->second_ref[slot], invoice.reference);
        // The extension field named account receives the invoice date here.
        put(ext->account[slot], sizeof ext->account[slot], invoice.date);
    }
    return 1;
}

