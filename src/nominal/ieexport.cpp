// The inter-company side of an authorised journal: a transaction header and
// the journal's header and lines in the staging tables, all written in one
// transaction with the number the journal keeps, so that the transfer never
// finds a transaction without its lines nor a journal that points nowhere.
#include "ieexport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis.h"
#include "cerecs.h"
#include "counters.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "iecolmap.h"
#include "iegcmap.h"
#include "journalpage.h"
#include "korel.h"
#include "nljreg.h"
#include "nljrnread.h"
#include "postsupport.h"
#include "predicates.h"
#include "prjournal.h"
#include "prpost.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "xstructs.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

constexpr int kJournalSlot = 4;
constexpr int kOwnSlot = 4;
constexpr int kNumberAttempts = 20;   // transaction numbers tried past used ones
constexpr int kKeyAttempts = 1000;    // line keys tried past used ones
constexpr int kRunAttempts = 5;       // whole runs after a held row or a busy database
// Also the width of a journal number's buffer here, and of each half of a line key.
constexpr int kTransactionWidth = 10;

// Takes the field as an array, so a pointer does not fit this template and the column's size is
// not lost.
template <size_t N>
void put(char (&field)[N], const std::string &value)
{
    fieldtext::copy(field, value.c_str());
}
// A null value becomes an empty field.
template <size_t N>
void put(char (&field)[N], const char *value)
{
    fieldtext::copy(field, value ? value : "");
}

// A failure of the run: its message, shown once the transaction is over, and
// whether another process held what it needed (then the run is tried again).
struct Failure {
    std::string id, argument;
    bool held = false;
};

// Must be asked straight after the call that failed, because the status is shared and a later file
// call may change it.
bool held_status()
{
    int status = *Geterrcode();
    return status == LOCKED || status == FLOCKED;
}

struct Journal {
    std::string number;
    NlJournalPage page;   // page 0
    NljrnX ext;
    char status = ' ';
};

bool read_first_page(const std::string &number, Journal *j, int lock)
{
    char key[DBI_KEY_SIZE + 1];
    NlJournalPageKey(key, number.c_str(), 0);
    // Cleared before the read, so that fields the read does not fill are blank.
    std::memset(&j->ext, 0, sizeof j->ext);
    if (!NljrnReadX(&j->page, &j->ext, lock, kJournalSlot, 'D', 1, key)) return false;
    j->number = number;
    j->status = j->ext.ie_status[0];
    return true;
}

// The journal's pages after page 0, each with its extension.
bool read_page(const std::string &number, int page_number, NlJournalPage *page, NljrnX *ext)
{
    char key[DBI_KEY_SIZE + 1];
    // A page number that cannot be made into a key ends the journal's pages just as a missing page
    // does.
    if (NlJournalPageKey(key, number.c_str(), page_number) != 0) return false;
    std::memset(ext, 0, sizeof *ext);
    return NljrnReadX(page, ext, 0, kJournalSlot, 'D', 1, key) != 0;
}

// Writes a new row; a row already there under the key is refused (status
// DUPLICATE), any other failure too.
bool write_new(int file, const void *row) { return FileWrite(file, kOwnSlot, row, 0) != 0; }

// ---- the transaction header ----

// The running number of the line keys: the transaction they were last made
// for, and the last number given.
std::string g_line_key_number;
// IeLineKey raises it for each key and starts again at 1 when the transaction number changes.
int g_line_key_counter = 0;

// Sets the companies of the next leg. From A01 to B02 through clearing company C03, the source
// writes current A01, destination C03 and reference B02; the clearing company then writes current
// C03 with B02 as destination and reference. For 'T' the original target is the current source.
// Other statuses leave the fields blank.
void fill_route(const Journal &j, IeauhdrRec *h)
{
    const NljrnX &x = j.ext;
    const bool clearing = !blank(x.iec_co);
    switch (j.status) {
    case 'S':
        put(h->curr_source_co, x.orig_source_co);
        put(h->final_dest_co, clearing ? x.iec_co : x.orig_target_co);
        put(h->iec_ref_co, clearing ? x.orig_target_co : "");
        break;
    case 'C':
        put(h->curr_source_co, x.iec_co);
        put(h->final_dest_co, x.orig_target_co);
        put(h->iec_ref_co, x.orig_target_co);
        break;
    case 'T':
        put(h->curr_source_co, x.orig_target_co);
        put(h->iec_ref_co, x.orig_source_co);
        put(h->final_dest_co, clearing ? std::string(x.iec_co) : trimmed(x.approver, 3));
        break;
    default:
        break;
    }
}

// Every status other than 'S' and 'T' counts as on its way.
char route_status_of(char status) { return status == 'S' ? 'S' : status == 'T' ? 'T' : 'E'; }

void fill_header(const Journal &j, const std::string &type, const std::string &number, IeauhdrRec *h)
{
    // Cleared on each call, as the caller fills the same header again for every number it tries.
    std::memset(h, 0, sizeof *h);
    const NljrnX &x = j.ext;
    put(h->trans_seqno, number);
    put(h->trans_type, type);
    put(h->trans_key, j.number.substr(0, 10));
    put(h->orig_create_date, Getsysdate());
    put(h->orig_source_co, x.orig_source_co);
    put(h->mapping_co, x.mapping_co);
    put(h->mapped_indicator, "N");
    put(h->period_map, x.period_map);
    put(h->account_map, x.account_map);
    h->trans_status[0] = 'M';
    h->route_status[0] = route_status_of(j.status);
    put(h->trans_type_2, type);
    put(h->create_date, Getsysdate());
    // A journal starting here with no original number makes this transaction the original. Later
    // legs carry the first number on.
    put(h->orig_trans_seqno, j.status == 'S' && blank(x.orig_trans_seqno) ? number : std::string(x.orig_trans_seqno));
    put(h->short_name, x.short_name);
    put(h->expense_map, x.expense_map);
    fill_route(j, h);
}

// The header under the next free transaction number.
bool IeWriteTransactionHeader(const Journal &j, IeauhdrRec *h, Failure *f)
{
    const char *table = IsDa0582Installed() ? "ie_glp_header" : "ie_glj_header";
    char type[4];
    // The type depends on the staging table in use, which changes with the extended functions.
    if (!IeTransactionTypeCode(table, type)) {
        *f = {"cant_find_tran_type", table};
        return false;
    }
    for (int attempt = 0; attempt < kNumberAttempts; ++attempt) {
        char number[kTransactionWidth + 1];
        if (!IeNextTransactionNumber(number)) {
            *f = {"ie_seqnum_error", "IESEQNUM", held_status()};
            return false;
        }
        fill_header(j, type, number, h);
        if (write_new(TABLE_IEAUHDR, h)) {
            // A transaction's lines are numbered from 1 even where a number
            // comes round again (another company, a run rolled back).
            g_line_key_number.clear();
            return true;
        }
        // Only a number already used is worth another attempt; any other failure would come back
        // with the next number.
        if (*Geterrcode() != DUPLICATE) break;
    }
    *f = {"ie_update_error", trimmed(h->trans_seqno), held_status()};
    return false;
}

// ---- the journal's header and lines ----

char route_kind(const Journal &j)
{
    const NljrnX &x = j.ext;
    // Without a clearing company the kind is 'T', or 'P' when a phantom company is given and the
    // journal did not start here. With one it is 'C' at the source and 'R' elsewhere.
    if (blank(x.iec_co)) return !blank(x.approver, 3) && j.status != 'S' ? 'P' : 'T';
    return j.status == 'S' ? 'C' : 'R';
}

// A journal without a period of its own goes to the ledger's current one.
std::string posting_period(const NlJournalPage &page)
{
    std::string period = trimmed(page.head.posting_period);
    return period.empty() ? trimmed(GetSysKey("NLPERIOD", "00")) : period;
}

// The five lines of a journal's or a line's text ("NL001" row of the
// general texts) into a staging row of the extended functions, where texts
// are kept and the row exists.
template <typename Row>
void put_texts(const std::string &text_key, Row *row)
{
    // Without both functions, or without a text row, the text columns keep the blanks set by the
    // caller.
    if (!IsDa0582Installed() || !IsDa0583Installed()) return;
    CegtextRow text;
    char key[DBI_KEY_SIZE + 1];
    CegtextRowKey1(key, text_key.c_str());
    if (!FileReadRow(TABLE_CEGTEXT, kOwnSlot, 'D', 1, key, 0, text)) return;
    put(row->text_1, text.text_1);
    put(row->text_2, text.text_2);
    put(row->text_3, text.text_3);
    put(row->text_4, text.text_4);
    put(row->text_5, text.text_5);
}

std::string journal_text_key(const std::string &number)
{
    char key[CEGTEXT_M_KEY1_LEN + 1];
    return NlJournalTextKey(key, number.c_str(), "");
}

// A line's text by its number alone, the page part blank.
std::string line_text_key(const std::string &number, int line)
{
    char key[CEGTEXT_M_KEY1_LEN + 1];
    return NlJournalLineTextKey(key, number.c_str(), "", fieldtext::printed("%4d", line).c_str());
}

// Shared by the plain and the extended header table. The function is compiled for both row types,
// so each column named here must exist in both.
template <typename Header>
void fill_journal_header(const Journal &j, const IeauhdrRec &h, Header *row)
{
    std::memset(row, 0, sizeof *row);
    const NljrnX &x = j.ext;
    const NlJournalPage &p = j.page;
    const char kind = route_kind(j);
    const bool at_source = j.status == 'S';
    put(row->trans_seqno, h.trans_seqno);
    put(row->trans_key, h.trans_key);
    row->route_kind[0] = kind;
    put(row->short_name, x.short_name);
    put(row->target_co, x.orig_target_co);
    put(row->clearing_co, x.iec_co);
    std::memcpy(row->source_co, x.orig_source_co, sizeof row->source_co);
    // The same rule as in fill_header, so that the staging row and the transaction header carry
    // the same original number.
    std::string orig_seqno = at_source && blank(x.orig_trans_seqno) ? trimmed(h.trans_seqno) : trimmed(x.orig_trans_seqno);
    fieldtext::fill(row->orig_trans_seqno, orig_seqno.c_str());
    put(row->original_journal, at_source && blank(x.original_journal) ? j.number : std::string(x.original_journal));
    put(row->description, p.head.description);
    // Only "COM" is passed on; any other indicator becomes blank.
    put(row->action_indicator, trimmed(p.head.action_indicator) == "COM" ? "COM" : "");
    put(row->journal_kind, p.journal_kind);
    put(row->nl_year, trimmed(GetSysKey("NLYEAR", "00")));
    put(row->base_currency, NlBaseCurrency());
    put(row->posting_period, posting_period(p));
    put(row->ledger_code_1, p.ledger_code[0]);
    put(row->ledger_code_2, p.ledger_code[1]);
    put(row->ledger_code_3, p.ledger_code[2]);
    put(row->journal_date, p.head.journal_date);
    put(row->group_number, p.group_number);
    put(row->new_group, p.new_group);
    row->reserved_int = p.reserved_int;
    put(row->vat_register, x.vat_register);
    put(row->iec_short_name, x.iec_short_name);
    // The period in which the row is made is always the current one, while the posting period may
    // be the journal's own.
    put(row->create_period, trimmed(GetSysKey("NLPERIOD", "00")));
    put(row->post_period, posting_period(p));
    put(row->phantom_ind, x.approval_ind);
    // The days apply only to a journal that starts here and goes through a clearing company.
    row->approval_days = kind == 'C' ? x.approval_days : 0;
    put(row->phantom_co, trimmed(x.approver, 3));
    put(row->target_tsn, blank(x.target_tsn) ? x.short_name : x.target_tsn);
    put_texts(journal_text_key(j.number), row);
}

// The project and expense codes of a page's lines, where journals carry
// them (blank where the page has none).
PrjxPage project_codes(const std::string &number, int page_number)
{
    PrjxPage codes;
    std::memset(&codes, 0, sizeof codes);
    if (!IsDa0582Installed() || !IsSysKeyYes("PR_INSTAL", "00")) return codes;
    char key[DBI_KEY_SIZE + 1];
    PrJournalExtKey(number.c_str(), page_number, key);
    // Cleared again after a failed read, so that nothing left in the buffer is taken for codes.
    if (!FileReadRow(TABLE_PRJX, kOwnSlot, 'D', 1, key, 0, codes.row)) std::memset(&codes, 0, sizeof codes);
    return codes;
}

// One slot of the page becomes one staging row. The arrays are indexed by slot directly, so it
// must lie within the range that NlJournalSlotRange gives.
template <typename Line>
void fill_line(const Journal &j, const NlJournalPage &p, const NljrnX &x, const PrjxPage &codes, int page_number,
               int slot, const char *key, Line *row)
{
    std::memset(row, 0, sizeof *row);
    const std::string base = NlBaseCurrency();
    // Blank at this point: write_line puts the real key in just before writing.
    put(row->line_key, key);
    put(row->journal_no, j.number.substr(0, 10));
    fieldtext::fill(row->account, p.account[slot]);
    row->amount = p.amount[slot];
    put(row->vat_code, p.vat_code[slot]);
    fieldtext::fill(row->narrative, p.narrative[slot]);
    // A line without a currency is in the base currency, and the staging row says so explicitly.
    // The account currency below follows the same rule.
    put(row->currency, blank(p.currency[slot]) ? base.c_str() : p.currency[slot]);
    put(row->currency_type, p.currency_type[slot]);
    put(row->line_status, p.line_status[slot]);
    put(row->rate_flag, p.rate_flag[slot]);
    row->txn_amount = p.txn_amount[slot];
    row->exchange_rate = p.exchange_rate[slot];
    row->account_amount = p.account_amount[slot];
    put(row->account_currency, blank(p.account_currency[slot]) ? base.c_str() : p.account_currency[slot]);
    // Decided when the program runs, not when it is compiled, so both line types need these
    // columns although the plain table leaves them blank.
    if (IsDa0582Installed()) {
        put(row->project, codes.project[slot]);
        put(row->target_project, x.target_project[slot]);
        put(row->expense, codes.expense_code[slot]);
        char part[5], c1[12], c2[12], c3[12];
        NlJournalPagePart(p.head.journal_key, part);
        ReadAnalysisCodes(AnalysisKey(j.number.c_str(), part, NlJournalLineNumber(page_number, slot)), c1, c2, c3);
        put(row->analysis_1, c1);
        put(row->analysis_2, c2);
        put(row->analysis_3, c3);
        put_texts(line_text_key(j.number, NlJournalLineNumber(page_number, slot)), row);
    }
}

// Writes a line under the next key of its transaction that is free.
template <typename Line>
bool write_line(int file, const IeauhdrRec &h, Line *row, Failure *f)
{
    // Each attempt takes a fresh key, since IeLineKey moves its counter on at every call. A
    // duplicate therefore leaves a gap in the numbering, and any other error ends the attempts.
    for (int attempt = 0; attempt < kKeyAttempts; ++attempt) {
        put(row->line_key, IeLineKey(&h));
        if (write_new(file, row)) return true;
        if (*Geterrcode() != DUPLICATE) break;
    }
    *f = {"ie_update_error", trimmed(h.trans_seqno), held_status()};
    return false;
}

template <typename Header, typename Line>
bool write_journal(const Journal &j, const IeauhdrRec &h, int header_file, int line_file, Failure *f)
{
    Header header;
    fill_journal_header(j, h, &header);
    if (!write_new(header_file, &header)) {
        *f = {"ie_gljhead_exists", trimmed(h.trans_seqno), held_status()};
        return false;
    }
    const NlJournalSlots slots = NlJournalSlotRange();
    // Working copies, because read_page overwrites them with each further page.
    NlJournalPage page = j.page;
    NljrnX ext = j.ext;
    // Page 0 is already in memory and is not read again. Later pages follow in order until one
    // cannot be read.
    for (int page_number = 0; page_number == 0 || read_page(j.number, page_number, &page, &ext); ++page_number) {
        const PrjxPage codes = project_codes(j.number, page_number);
        for (int slot = slots.first; slot <= slots.last; ++slot) {
            // Lines carrying an inter-company indicator stay behind, and so do those the ledger
            // skips.
            if (!blank(ext.ie_indicator[slot]) || NlJournalLineSkipped(&page, slot)) continue;
            Line line;
            fill_line(j, page, ext, codes, page_number, slot, "", &line);
            if (!write_line(line_file, h, &line, f)) return false;
        }
    }
    return true;
}

// The transfer tables' keys: a header by its transaction number, the lines
// from the number on.
char *transfer_key(char *key, const IegljhdRec &, const char *number) { return IegljhdRecKey1(key, number); }
// The record argument is never looked at; its type alone picks the key function for the templates
// below.
char *transfer_key(char *key, const IeglphdRec &, const char *number) { return IeglphdRecKey1(key, number); }
char *transfer_key(char *key, const IegljdtRec &, const char *number) { return IegljdtRecKey1(key, number); }
char *transfer_key(char *key, const IeglpdtRec &, const char *number) { return IeglpdtRecKey1(key, number); }

// A clearing company sends on what it received: the received header and
// lines again under its own transaction and journal.
template <typename Header, typename Line>
bool forward_journal(const Journal &j, const IeauhdrRec &h, int header_file, int line_file, Failure *f)
{
    const std::string from = trimmed(j.ext.from_trans_seqno);
    Header header;
    char key[DBI_KEY_SIZE + 1];
    transfer_key(key, header, from.c_str());
    if (!FileRead(header_file, kOwnSlot, 'D', 1, key, 0, &header, 0)) {
        *f = {"ie_gljhead_missing", from, held_status()};
        return false;
    }
    // Only the fields set here change. The companies, periods and texts go on as they were
    // received.
    put(header.trans_seqno, h.trans_seqno);
    put(header.trans_key, h.trans_key);
    header.route_kind[0] = 'T';
    put(header.reserved_121, "");
    if (!write_new(header_file, &header)) {
        *f = {"ie_gljhead_exists", trimmed(h.trans_seqno), held_status()};
        return false;
    }
    // The lines are gathered before any is written, because the new ones go through the same file
    // and slot and would mix with the sequential read.
    std::vector<Line> received;
    Line line;
    const int handle = FileHandle(line_file, kOwnSlot);
    transfer_key(key, line, from.c_str());   // the lines of the transaction and after
    for (int found = NlReadAtOrAfter(handle, key, &line, sizeof line); found >= 0;
         found = dbi_read(handle, DBI_READ_N, key, 1, 0, &line, sizeof line)) {
        // The first ten characters of a line key are its transaction number, so the first
        // different number ends the set.
        if (trimmed(line.line_key, kTransactionWidth) != from) break;
        received.push_back(line);
    }
    for (Line &r : received) {
        put(r.journal_no, j.number.substr(0, 10));
        put(r.reserved_49, "");
        if (!write_line(line_file, h, &r, f)) return false;
    }
    return true;
}

// Page 0 records the transaction's number.
bool record_number(const Journal &j, const IeauhdrRec &h, Failure *f)
{
    // The first read took no lock, so the page is read again with one. The number is then put into
    // the page as it stands now, not into the older copy.
    Journal locked;
    if (!read_first_page(j.number, &locked, 1)) {
        *f = {"file_row_locked", j.number, true};
        return false;
    }
    put(locked.ext.to_trans_seqno, h.trans_seqno);
    // Only the source journal receives its original number here; on later legs it is left as it
    // is.
    if (j.status == 'S') put(locked.ext.orig_trans_seqno, h.orig_trans_seqno);
    if (!NljrnRewriteX(&locked.page, &locked.ext, kJournalSlot)) {
        *f = {"ie_update_error", trimmed(h.trans_seqno), held_status()};
        return false;
    }
    return true;
}

// The header comes first because its number is needed by all the later rows, and the journal
// points to it last. The caller must have a transaction open, so that a failure part way can undo
// the rows already written.
bool update_transaction(const Journal &j, Failure *f)
{
    IeauhdrRec h;
    if (!IeWriteTransactionHeader(j, &h, f)) return false;
    const bool extended = IsDa0582Installed();
    // A clearing company passes on what it received; every other status builds the rows from the
    // journal itself.
    if (j.status == 'C') {
        if (extended ? !forward_journal<IeglphdRec, IeglpdtRec>(j, h, TABLE_IEGLPHD, TABLE_IEGLPDT, f)
                     : !forward_journal<IegljhdRec, IegljdtRec>(j, h, TABLE_IEGLJHD, TABLE_IEGLJDT, f))
            return false;
    } else if (extended ? !write_journal<IeglphdRec, IeglpdtRec>(j, h, TABLE_IEGLPHD, TABLE_IEGLPDT, f)
                        : !write_journal<IegljhdRec, IegljdtRec>(j, h, TABLE_IEGLJHD, TABLE_IEGLJDT, f)) {
        return false;
    }
    return record_number(j, h, f);
}

// ---- numbers of journals the transfer creates ----

constexpr int kJournalNumberWidth = 9;

// One number from the first counter that gives one: the inter-company
// journals' sequence, the company's, then the ledger's.
bool take_journal_number(int company, bool ie_journal, char *value)
{
    // Each counter is tried only when the one before gives nothing, and the first is for
    // inter-company journals alone.
    if (ie_journal && NextSysKeySequence("NLLASTJNIE", "NLFORMJNIE", value, kJournalNumberWidth)) return true;
    char sequence[16], picture[16];
    // The company makes two digits of the key: company 5 uses "NLLASTJN05", and so does 105.
    std::snprintf(sequence, sizeof sequence, "NLLASTJN%02d", company % 100);
    std::snprintf(picture, sizeof picture, "NLFORMJN%02d", company % 100);
    if (NextSysKeySequence(sequence, picture, value, kJournalNumberWidth)) return true;
    return NextSysKeyNumber("NLLASTJRN", value, kJournalNumberWidth) != 0;
}

// A number counts as used if either a first page or a register entry exists, as one may be there
// without the other.
bool journal_number_used(const char *number)
{
    NlJournalPage page;
    char key[DBI_KEY_SIZE + 1];
    NlJournalPageKey(key, number, 0);
    return NljrnRead(&page, 0, kJournalSlot, 'D', 1, key) || NlJournalRegistered(number);
}

// A free number registered, in one transaction with the counters it took.
bool next_journal_number(char *number_out, int company, bool ie_journal, bool as_group)
{
    TransactionScope tx;
    tx.begin();
    // A used number is passed over and the counter moves on. After twenty such numbers the search
    // gives up, so a counter far behind the journals needs more than one call.
    for (int attempt = 0; attempt < kNumberAttempts; ++attempt) {
        char value[32] = "";
        if (!take_journal_number(company, ie_journal, value)) return false;
        std::snprintf(number_out, kTransactionWidth + 1, "%s", trimmed(value).c_str());
        if (journal_number_used(number_out)) continue;
        // Registered before the transaction ends, so a number is not handed out without its
        // register entry.
        if (!NlRegisterJournal(number_out, as_group ? 'G' : 'U')) return false;
        return tx.end(true);
    }
    return false;
}

void tell(const Failure &f)
{
    NlJournalMessages context("system");
    fpopmsg(f.id.c_str(), f.argument.c_str());
}

}  // namespace

extern "C" {

// Returns -1 with ten digits, so 123 becomes "0000000123", or 0 with an empty text. Equal length
// keeps the keys in number order; a number of more than ten digits is refused.
int IeNextTransactionNumber(char *number_out)
{
    number_out[0] = '\0';
    char value[32] = "";
    if (!NextSysKeyNumber("IESEQNUM", value, sizeof value - 1)) return 0;
    std::string number = trimmed(value);
    if (number.empty() || number.size() > (size_t)kTransactionWidth) return 0;
    std::snprintf(number_out, kTransactionWidth + 1, "%s%s", std::string(kTransactionWidth - number.size(), '0').c_str(),
                  number.c_str());
    return -1;
}

// Ten characters of transaction number and ten of counter: the second line of 0000000123 is
// "00000001230000000002". The result is in a static buffer, so copy it before the next call. Each
// call uses up a number.
const char *IeLineKey(const IeauhdrRec *header)
{
    static char key[kTransactionWidth * 2 + 1];
    std::string &last = g_line_key_number;
    int &counter = g_line_key_counter;
    std::string number = trimmed(header->trans_seqno, kTransactionWidth);
    // Compared with the number of the previous call, so switching between two transactions starts
    // the count at 1 each time.
    counter = number == last ? counter + 1 : 1;
    last = number;
    char part[kTransactionWidth + 1];
    fieldtext::pad(part, number.c_str());
    static_assert(IEGLJDT_M_KEY1_LEN == IEGLPDT_M_KEY1_LEN && IEGLJDT_M_KEY1_LEN == kTransactionWidth * 2,
                  "both line tables keyed by transaction and counter");
    // The counter is zero-filled to its width in the line key's one column.
    return IegljdtRecKey1(key, fieldtext::printed("%s%.*d", part, kTransactionWidth, counter).c_str());
}

// Kind 'A' gives the year before, blank and 'O' the same year, and the others the year after: "05"
// with 'A' gives "04". The static buffer is overwritten by the next call.
const char *IePostingYear(const char *journal_kind, const char *nl_year)
{
    static char year[3];
    const char kind = journal_kind && journal_kind[0] ? journal_kind[0] : ' ';
    int value = std::atoi(trimmed(nl_year ? nl_year : "").c_str()) % 100;
    if (kind == 'A') value = WrapAdd100(value, -1);
    else if (kind != ' ' && kind != 'O') value = WrapAdd100(value, 1);
    std::snprintf(year, sizeof year, "%02d", value);
    return year;
}

int IeUpdateTransaction(const char *journal_number, int slot)
{
    (void)slot;
    const std::string number = trimmed(journal_number ? journal_number : "", kTransactionWidth);
    gettime();
    Failure failure;
    for (int attempt = 0; attempt < kRunAttempts; ++attempt) {
        // Read again on each attempt, since the process that held the row may have changed the
        // journal.
        Journal j;
        if (!read_first_page(number, &j, 0)) {
            tell({"journal_access_err", number});
            return 0;
        }
        // Cleared so that the reason for an earlier attempt is not reported for this one.
        failure = Failure{};
        TransactionScope tx;
        tx.begin();
        const bool ok = tx.end(update_transaction(j, &failure));
        if (ok) return 1;
        // Another attempt makes sense only when something was held by another process. If a
        // transaction is still open here it belongs to the caller, and the work cannot be repeated
        // on its own.
        if (!failure.held || dbi_in_transaction() != 0) break;
        sleep(1);
    }
    // Shown only now because the pop-up waits for the user, and no rows should stay locked
    // meanwhile.
    tell(failure);
    return 0;
}

int IeNextJournalNumber(char *number_out, int company_number, int ie_journal_flag, int register_as_group,
                        int journal_slot, int register_slot)
{
    (void)journal_slot;
    (void)register_slot;
    number_out[0] = '\0';
    // The counters' own pop-ups would wait inside the transaction: a
    // missing counter is passed over quietly and the failure told after.
    const int messages = SysKeyMessagesMode(0, 0);
    SysKeyMessagesMode(1, 0);
    const bool taken = next_journal_number(number_out, company_number, ie_journal_flag != 0, register_as_group != 0);
    // Put back whether or not a number was found, so the caller's own setting is not lost.
    SysKeyMessagesMode(1, messages);
    if (taken) return 1;
    // The search may have left a number that turned out to be used, so the buffer is emptied
    // again.
    number_out[0] = '\0';
    tell({"ie_journal_number_error", "NLLASTJRN"});
    return 0;
}

// The same number padded to ten characters for use as a field. On failure the caller gets ten
// blanks and not an empty text.
int IeNextJournalNumberText(char *number_out, int company_number, int ie_journal_flag, int register_as_group,
                            int journal_slot, int register_slot)
{
    char number[kTransactionWidth + 1];
    const int taken =
        IeNextJournalNumber(number, company_number, ie_journal_flag, register_as_group, journal_slot, register_slot);
    std::snprintf(number_out, kTransactionWidth + 1, "%-10.10s", taken ? number : "");
    return taken;
}

}  // extern "C"
