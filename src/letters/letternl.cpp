// The nominal side of a letter's change of state: the transfer file of one
// change, and the posting list of a batch of changes.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "calendar.h"
#include "counters.h"
#include "currency_services.h"
#include "cwin.h"
#include "defs.h"
#include "docheader.h"
#include "docledger.h"
#include "fieldtext.h"
#include "general.h"
#include "korel.h"
#include "letternl.h"
#include "nlpost.h"
#include "nlpostfile.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "typedrow.h"
#include "vatmove.h"
#include "xstructs.h"

namespace {

// Carries the summary document number from CmListLetterChange, which stores it when a list gets
// its first entry, to CmPostLetterPostingList, which reads it back. There is one slot for the
// whole process, so a posting list has to be posted before the next one is begun, or the later
// number replaces the earlier.
char g_summary_document[16];

bool doc_keys(const char *ledger) { return IsNlDocumentKeyOn(ledger) != 0; }

// Blank text gives an empty string, a year of one or two characters goes through FourDigitYear,
// and a longer one keeps its number. The results are compared as text in write_header, so they
// need the same width: "2025" > "2024" holds as text just as it does as numbers.
std::string four_digit_year(const char *year)
{
    const std::string text = fieldtext::trimmed(year);
    if (text.empty()) return "";
    const int number = std::atoi(text.c_str());
    return fieldtext::printed("%4d", text.size() <= 2 ? FourDigitYear(number) : number);
}

// The callers fill this before write_header. The pending-VAT transfer leaves posting_year empty
// and sets back_period instead; the others give both years and leave back_period false.
struct Header {
    const char *period_message;   // "sl_period" or "pl_period"
    std::string ledger_period;
    std::string posting_year, nominal_year;
    std::string reference;
    bool links = false;
    const char *source_ledger;    // "814" or "808"
    bool back_period = false;     // a period before the nominal ledger's current one
};

// The line struct borrows its texts from h and from period_text, so both must stay alive until
// NlWriteHeaderLine returns. A zero from that call means the line was written.
bool write_header(FILE *file, const Header &h)
{
    // An empty posting year never counts as later, although the nominal year may be known. With
    // posting year "2025" and nominal year "2024" the header's kind becomes 'N'; with equal years
    // and no back period it stays blank.
    const bool later_year = !h.posting_year.empty() && h.posting_year > h.nominal_year;
    char period_text[21];   // the message's first twenty bytes, cut between characters
    fieldtext::copy(period_text, fmsg(h.period_message, h.ledger_period.c_str(), 0));
    NlTransferHeader line{};
    line.batch_reference = "";
    line.posting_date = Getsysdate();
    line.batch_text = period_text;
    line.summarise = 'N';
    line.kind = later_year || h.back_period ? 'N' : ' ';
    line.error_journal = 'Y';
    line.early_period = ' ';
    line.group = h.reference.c_str();
    line.linked = h.links;
    line.link_company = Get_wdname();
    line.link_ledger = h.source_ledger;
    char field[32];
    return NlWriteHeaderLine(file, &line, field) == 0;
}

// ledger has no default, so whoever builds a Detail must set it before write_detail. The rate of 1
// stands for callers that set none, as in the pending-VAT transfer.
struct Detail {
    std::string account, reference, date, narrative;
    double base = 0, currency_amount = 0;
    const char *ledger;            // "SL" or "PL"
    std::string period;
    std::string posting_date, currency, currency_type;
    double rate = 1;
};

// When IsDa0659Installed says yes, the detail line carries a zero rate and no operator, and a
// second line follows with the rates of the shared conversion. That conversion must therefore be
// set before the call. pending_vat_transfer and CmPostLetterPostingList set it themselves;
// CmLetterNlLines and CmPlLetterNlLines write whatever it holds on entry.
bool write_detail(FILE *file, const Detail &d)
{
    const bool euro = IsDa0659Installed() != 0;
    NlTransferDetail line{};
    line.code = d.account.c_str();
    line.reference = d.reference.c_str();
    line.date = d.date.c_str();
    line.description = d.narrative.c_str();
    line.base = d.base;
    line.direct = "Y";
    line.ledger = d.ledger;
    line.period = d.period.c_str();
    line.from_period = NlPeriod();
    line.transaction = d.currency_amount;
    line.journal_date = d.posting_date.c_str();
    line.currency = d.currency.c_str();
    line.currency_type = d.currency_type.c_str();
    line.rate = euro ? 0.0 : d.rate;
    line.revalue_status = "O";
    line.rate_operator = euro ? "" : "*";
    char field[32];
    bool ok = NlWriteDetailLine(file, &line, field) == 0;
    // The conversion line belongs directly behind its detail, so it is written here and not by the
    // callers, and it is skipped when the detail itself failed.
    if (ok && euro) {
        const CurrConversion *c = CurrSharedConversion();
        ok = NlWriteEmuLine(file, c->exchange_rate1, c->exchange_rate2, c->operator1, c->operator2, 0.0, 0.0, "", "",
                            field) == 0;
    }
    return ok;
}

// The single flag is turned into a one-character string because NlWriteLinkLine takes text.
// Callers write this straight after the detail it belongs to.
bool write_link(FILE *file, const char *document, const char *line, const char *type, const char *form, char flag)
{
    const char flag_text[2] = {flag, '\0'};
    static const char *const blank_references[5] = {"", "", "", "", ""};
    char field[32];
    return NlWriteLinkLine(file, document, line, type, form, blank_references, flag_text, field) == 0;
}

// A work file in the company directory, named as the posting engines take it.
struct NominalWorkFile {
    std::string name;
    FILE *file = nullptr;
    // A failed open does not throw: file stays null and the error code is set to -1, so each user
    // tests file before writing.
    explicit NominalWorkFile(std::string n) : name(std::move(n))
    {
        file = std::fopen(rmc(name.c_str()), "w");
        Seterrcode(file ? NOERROR : -1);
    }
    // Buffered text may fail to reach the disk as late as the flush or the close, so both results
    // count. The pointer is cleared so that discard and the destructor do not close the file
    // again. A file that was never opened gives false.
    bool close()
    {
        const bool ok = file && std::fflush(file) == 0 && std::fclose(file) == 0;
        file = nullptr;
        return ok;
    }
    // Closes before removing, and also works after close(), when just the removal is left to do.
    void discard()
    {
        if (file) std::fclose(file);
        file = nullptr;
        std::remove(rmc(name.c_str()));
    }
    // Closes a file still open but does not remove it; a file that must not stay behind has to go
    // through discard first.
    ~NominalWorkFile()
    {
        if (file) std::fclose(file);
    }
};

// Posts a written file; a refused posting leaves no file behind, since the
// change that wrote it is undone whole and writes it again when rerun.
bool post_nominal(NominalWorkFile &work)
{
    // The engine opens the file by its path, so everything must be flushed and closed first, or it
    // could read a truncated file.
    if (!work.close()) {
        // The message is logged before discard because the calls in there may overwrite errno.
        printlog(fmsg("letter_file_not_written", work.name.c_str(), std::strerror(errno), 0));
        work.discard();
        Seterrcode(-1);
        return false;
    }
    // The application context is saved before the engine runs and put back whether or not the
    // posting succeeded.
    char saved[APPCTX_SIZE];
    saveapp(saved);
    popup("posting_to_nl");
    // The posting engine takes the file where it lies, not in the company.
    const std::string path = rmc(work.name.c_str());
    const bool posted = NlPostTransferFile(path.c_str(), "") == 0;
    restapp(saved);
    SysDirTable(1, DBI_MODE_UPDATE);
    popdown();
    if (!posted) work.discard();
    return posted;
}

// Returns a message key, not the text; the caller passes it through fmsg. Case matters: 'D' is the
// dishonour and 'd' the discount. A state without a message gives null, which
// CmPostLetterPostingList turns into an empty narrative.
const char *narrative_of_state(char state)
{
    switch (state) {
    case 'A': return "nl_letter_accepted";
    case 'D': return "nl_letter_dishonour";
    case 'H': return "nl_letter_honoured";
    case 'L': return "nl_letter_loan";
    case 'P': return "nl_letter_presented";
    case 'U': return "nl_letter_unaccepted";
    case 'd': return "nl_letter_discount";
    default: return nullptr;
    }
}

// The document links of a change's lines: whether they are written, and
// the document, its line, type, form and the per-line flags.
struct AuditLinks {
    // The pointers are borrowed from the caller. flags is indexed by audit line, so with a
    // document that is not blank it needs LETTER_AUDIT_LINES characters; null is accepted and
    // means a blank flag on every link.
    bool wanted;
    const char *document, *line, *type, *form, *flags;
};

// One detail (and its link line) for every audit line with an account, each
// from the shared fields of the change; currency_of(n, base) gives line n's
// currency amount.
template <class CurrencyOf>
bool write_audit_details(FILE *file, const LetterAuditRec &audit, Detail shared, const AuditLinks &links,
                         CurrencyOf currency_of)
{
    // LetterAuditAccount takes a row it may hand out for writing, so the const audit row is copied
    // first.
    LetterAuditRec row = audit;
    const int decimals = CurrDecimals("");
    const bool documented = links.document && !fieldtext::blank(links.document);
    for (int n = 0; n < LETTER_AUDIT_LINES; ++n) {
        const char *account = LetterAuditAccount(&row, n);
        // A blank account skips the line but n still counts it, which keeps flags and currency
        // amounts aligned with the audit row. With accounts 1 and 3 filled and 2 blank, two
        // details are written, using entries 0 and 2 of those arrays.
        if (fieldtext::blank(account)) continue;
        Detail d = shared;
        d.account = fieldtext::trimmed(account);
        d.base = voskround(LetterAuditAmount(&row, n), decimals);
        // The callback gets the rounded base, so a currency amount that takes its sign from the
        // base agrees with the figure actually written.
        d.currency_amount = currency_of(n, d.base);
        if (!write_detail(file, d)) return false;
        // Link lines follow the wanted switch, not the document: with links on and a blank
        // document the line is still written, with a blank flag.
        if (links.wanted && !write_link(file, links.document, links.line, links.type, links.form,
                                        documented && links.flags ? links.flags[n] : ' '))
            return false;
    }
    return true;
}

// Builds a fixed-width key of 30 characters: state 1, currency 3, batch reference 10, account 16,
// each padded or cut. State 'A', "EUR", "B12" and "4000" give "AEURB12", seven blanks, "4000" and
// twelve blanks. The widths must match the leading fields of LetterPostingEntry, since add_entry
// copies the key over them. A zero state becomes a blank because a zero byte would end the key
// early.
std::string list_key(char state, const char *currency, const char *batch_reference, const char *account)
{
    return fieldtext::printed("%c%-3.3s%-10.10s%-16.16s", state ? state : ' ', currency ? currency : "",
                              batch_reference ? batch_reference : "", account ? account : "");
}

// Sums changes with the same key into one entry: 100 followed by 50 on the same state, currency,
// batch and account leaves a single entry of 150. Opposite signs net off, and an entry that
// reaches zero stays in the list.
void add_entry(LinkedList *list, const std::string &key, double base, double currency_amount)
{
    LetterPostingEntry entry{};
    char k[LETTER_POSTING_KEY + 1];
    fieldtext::copy(k, key.c_str());
    if (ListRead(list, 'D', 0, k, &entry)) {
        entry.base_amount += base;
        entry.currency_amount += currency_amount;
        ListRewrite(list, &entry);
        return;
    }
    // One copy fills state, currency, batch reference and account together, because the key lies
    // at the start of the entry. Those fields end up blank-padded without their own terminators,
    // which is why readers trim them by sizeof.
    std::memcpy(&entry, key.data(), LETTER_POSTING_KEY);
    entry.terminator = '\0';
    entry.base_amount = base;
    entry.currency_amount = currency_amount;
    ListWrite(list, &entry);
}

// What differs between the ledgers' pending-VAT transfers.
struct PendingVatLedger {
    // The two functions below fill this for sales and purchase, so that pending_vat_transfer needs
    // no test of the ledger. next_line returns nonzero when it has supplied a document number and
    // line for the item.
    const char *file_pattern, *period_message, *ledger, *source_ledger;
    const char *ledger_period, *currency_type;
    bool dishonour_dated;     // a dishonour's lines take the transfer's date, not the line date
    int (*next_line)(const char *item_key, char *number_out, char *line_out, const char *date);
};

PendingVatLedger sales_pending_vat()
{
    return {"sl%d.t", "sl_period", "SL", "814", SlPeriod(), SlCurrencyType(), true, SlItemDocNextLine};
}

PendingVatLedger purchase_pending_vat()
{
    return {"pl%d.t", "pl_period", "PL", "808", PlPeriod(), PlCurrencyType(), false, PlItemDocNextLine};
}

// The VAT a change of state moves out of pending: for each code of the list
// its first account minus and its second plus (a dishonour the other way
// round), one transfer file written and posted at once.
int pending_vat_transfer(const PendingVatLedger &l, char state, LinkedList *list, const char *period,
                         const char *date, const char *header_reference, const char *line_reference,
                         const char *line_date, const char *item_key)
{
    // Every return below puts this saved context back, the failures included; a new exit must do
    // the same.
    char saved[APPCTX_SIZE];
    saveapp(saved);
    const std::string narrative = fieldtext::trimmed(fmsg("pend_vat_transfer", 0), LETTER_NARRATIVE);
    const std::string posting_period =
        fieldtext::blank(period) ? fieldtext::trimmed(l.ledger_period) : fieldtext::trimmed(period);
    gettime();
    const std::string posting_date = fieldtext::blank(date) ? std::string(Getsysdate()) : fieldtext::trimmed(date);
    NominalWorkFile work(fieldtext::printed(l.file_pattern, uniqueno()));
    if (!work.file) {
        printlog(fmsg("letter_file_not_written", work.name.c_str(), std::strerror(errno), 0));
        restapp(saved);
        return 0;
    }
    char document[NL_DOC_NUMBER + 1] = "", line[8] = "", type[4] = "", form[4] = "";
    // next_line is called only when document keys are on for the ledger. The one result drives
    // both the header's linked mark and the link line after each detail, so the two cannot
    // disagree.
    const bool links = doc_keys(l.ledger) && l.next_line(item_key, document, line, posting_date.c_str());
    if (links) DocTypeForKind(l.source_ledger, state, type, form);
    Seterrcode(NOERROR);
    Header h;
    h.period_message = l.period_message;
    h.ledger_period = posting_period;
    h.nominal_year = four_digit_year(NlYear());
    h.reference = fieldtext::trimmed(header_reference);
    h.links = links;
    h.source_ledger = l.source_ledger;
    // This compares text, so it follows the calendar order just when both periods have the same
    // width: "02" comes before "11", but "2" would not.
    h.back_period = posting_period < fieldtext::trimmed(NlPeriod());
    bool ok = write_header(work.file, h);
    // Has to precede the details, because write_detail copies the shared conversion into the file
    // and might otherwise pick up rates left by earlier work.
    if (IsDa0659Installed()) CmLetterIdentityConversion();
    const double sign = state == 'D' ? -1 : 1;
    VatMoveEntry entry{};
    // 'F' reads the first entry and 'N' each following one. An empty or null list leaves a file
    // with just the header, and that file still goes to posting.
    for (int mode = 'F'; ok && list && ListRead(list, (char)mode, 0, nullptr, &entry); mode = 'N') {
        Detail d;
        d.reference = fieldtext::trimmed(line_reference);
        d.date = state == 'D' && l.dishonour_dated ? posting_date : fieldtext::trimmed(line_date);
        d.narrative = narrative;
        d.ledger = l.ledger;
        d.period = posting_period;
        d.posting_date = posting_date;
        d.currency = fieldtext::trimmed(entry.currency, sizeof entry.currency);
        d.currency_type = fieldtext::trimmed(l.currency_type);
        const char *accounts[2] = {entry.first_account, entry.second_account};
        for (int side = 0; ok && side < 2; ++side) {
            // For an entry of 20 the first account gets -20 and the second +20; for state 'D' the
            // sign turns them into +20 and -20. The two sides thus cancel in base and in currency
            // amount.
            const double direction = (side == 0 ? -1 : 1) * sign;
            d.account = fieldtext::trimmed(accounts[side], sizeof entry.first_account);
            d.base = direction * entry.base;
            d.currency_amount = direction * entry.amount;
            ok = write_detail(work.file, d) && (!links || write_link(work.file, document, line, type, form, ' '));
        }
    }
    if (!ok) {
        printlog(fmsg("letter_file_not_written", work.name.c_str(), std::strerror(errno), 0));
        work.discard();
        restapp(saved);
        Seterrcode(-1);
        return 0;
    }
    const bool posted = post_nominal(work);
    restapp(saved);
    return posted ? 1 : 0;
}

} // namespace

extern "C" {

// Sets the shared conversion to a first step of times one and an empty second step. It changes
// state used across the program and does not restore it, so a caller that needs other rates must
// prepare them again afterwards.
void CmLetterIdentityConversion(void)
{
    CurrConversion *conv = CurrSharedConversion();
    conv->exchange_rate1 = 1;
    fieldtext::copy(conv->operator1, "*");
    conv->exchange_rate2 = 0;
    fieldtext::copy(conv->operator2, "");
}

char *LetterAuditAccount(LetterAuditRec *row, int line)
{
    char *const accounts[LETTER_AUDIT_LINES] = {row->account_1, row->account_2, row->account_3,
                                                row->account_4, row->account_5, row->account_6,
                                                row->account_7, row->account_8, row->account_9};
    return accounts[line];
}

// The row is packed: its amounts are copied in and out by offset.
static size_t letter_audit_amount_offset(int line)
{
    // The order must match the accounts in LetterAuditAccount, since the same line number pairs an
    // account with its amount.
    static const size_t offsets[LETTER_AUDIT_LINES] = {
        offsetof(LetterAuditRec, amount_1), offsetof(LetterAuditRec, amount_2), offsetof(LetterAuditRec, amount_3),
        offsetof(LetterAuditRec, amount_4), offsetof(LetterAuditRec, amount_5), offsetof(LetterAuditRec, amount_6),
        offsetof(LetterAuditRec, amount_7), offsetof(LetterAuditRec, amount_8), offsetof(LetterAuditRec, amount_9)};
    return offsets[line];
}

double LetterAuditAmount(const LetterAuditRec *row, int line)
{
    return typedrow::amount_at(*row, letter_audit_amount_offset(line));
}

void SetLetterAuditAmount(LetterAuditRec *row, int line, double value)
{
    typedrow::set_amount_at(*row, letter_audit_amount_offset(line), value);
}

// Writes the header and details to a file the caller has opened, and neither closes nor posts it.
// The letter's own VAT period, date and year win, with the sales ledger's period, today's date and
// the ledger's year standing in for blank ones. The letter is changed on the way: its posting
// group and a zero exchange rate may be filled in, and the caller sees both.
int CmLetterNlLines(FILE *file, const LetterAuditRec *audit, LetterRec *letter, const char *narrative, char state,
                    const double *currency_amounts, const char *document, const char *line, const char *type,
                    const char *form, const char *link_flags)
{
    Header h;
    h.period_message = "sl_period";
    h.ledger_period = fieldtext::trimmed(SlPeriod());
    h.nominal_year = four_digit_year(NlYear());
    const std::string period =
        fieldtext::blank(letter->vat_period) ? h.ledger_period : fieldtext::trimmed(letter->vat_period);
    const std::string posting_date =
        fieldtext::blank(letter->vat_date) ? std::string(Getsysdate()) : fieldtext::trimmed(letter->vat_date);
    h.posting_year = fieldtext::blank(letter->vat_year) ? four_digit_year(SlYear()) : four_digit_year(letter->vat_year);
    // The group is renewed when blank, and also without the IsDa0417Installed option unless the
    // letter's state is 'U' or 'A'. This test reads the state held in the letter, while the date
    // below goes by the state parameter.
    if (fieldtext::blank(letter->posting_group) || (!IsDa0417Installed() && LetterState(letter) != 'U' &&
                                                    LetterState(letter) != 'A'))
        fieldtext::copy(letter->posting_group, LedgerPostingGroup(""));
    h.reference = fieldtext::trimmed(letter->posting_group);
    h.links = doc_keys("SL");
    h.source_ledger = "814";
    if (!write_header(file, h)) return 0;
    // A zero rate would wipe out any amount multiplied by it, so it becomes 1, in the letter as
    // well as in the details.
    if (letter->exchange_rate == 0) letter->exchange_rate = 1;
    Detail d;
    d.reference = fieldtext::trimmed(letter->letter_no);
    d.date = state == 'D' || state == 'I' ? posting_date : fieldtext::trimmed(letter->invoice_date);
    d.narrative = narrative ? narrative : "";
    d.ledger = "SL";
    d.period = period;
    d.posting_date = posting_date;
    d.currency = fieldtext::trimmed(letter->currency);
    d.currency_type = fieldtext::trimmed(SlCurrencyType());
    d.rate = letter->exchange_rate;
    const AuditLinks links = {h.links, document, line, type, form, link_flags};
    // Currency amounts are taken by audit line with the sign the caller gave them; without an
    // array each detail gets zero.
    return write_audit_details(file, *audit, d, links,
                               [&](int n, double) { return currency_amounts ? currency_amounts[n] : 0; })
               ? 1
               : 0;
}

// Opens, fills and posts one file, returning 1 when the posting succeeds. A write failure removes
// the file before the error code is set to -1; a failed open has already set that code in the
// constructor.
int CmWriteLetterNlFile(const LetterAuditRec *audit, LetterRec *letter, const char *narrative, char state,
                        const double *currency_amounts, const char *document, const char *line, const char *type,
                        const char *form, const char *link_flags)
{
    NominalWorkFile work(fieldtext::printed("sl%d.t", uniqueno()));
    if (!work.file) {
        printlog(fmsg("letter_file_not_written", work.name.c_str(), std::strerror(errno), 0));
        return 0;
    }
    if (!CmLetterNlLines(work.file, audit, letter, narrative, state, currency_amounts, document, line, type, form,
                         link_flags)) {
        printlog(fmsg("letter_file_not_written", work.name.c_str(), std::strerror(errno), 0));
        work.discard();
        Seterrcode(-1);
        return 0;
    }
    return post_nominal(work) ? 1 : 0;
}

// The blank document keeps write_audit_details from reading the flags, so every link line, if the
// ledger has document keys on, carries a blank one.
int CmWriteLetterNlFileNoDocument(const LetterAuditRec *audit, LetterRec *letter, const char *narrative, char state,
                                  const double *currency_amounts)
{
    return CmWriteLetterNlFile(audit, letter, narrative, state, currency_amounts, "", "", "", "", "          ");
}

// The purchase letter's own VAT date, period and year fix its posting:
// analysis_2 to analysis_4 are the ones copied from its purchase item.
int CmPlLetterNlLines(FILE *file, const LetterAuditRec *audit, const PlLetterRec *letter, const char *narrative,
                      const char *document, const char *line, const char *type, const char *form,
                      const char *link_flags)
{
    // Unlike the sales side, the letter is const: a zero exchange rate is replaced in the detail
    // alone and the posting group is used as it stands.
    Header h;
    h.period_message = "pl_period";
    h.ledger_period = fieldtext::trimmed(PlPeriod());
    h.nominal_year = four_digit_year(NlYear());
    const std::string period =
        fieldtext::blank(letter->analysis_3) ? h.ledger_period : fieldtext::trimmed(letter->analysis_3);
    const std::string posting_date =
        fieldtext::blank(letter->analysis_2) ? std::string(Getsysdate()) : fieldtext::trimmed(letter->analysis_2);
    h.posting_year =
        fieldtext::blank(letter->analysis_4) ? four_digit_year(PlYear()) : four_digit_year(letter->analysis_4);
    h.reference = fieldtext::trimmed(letter->posting_group);
    h.links = doc_keys("PL");
    h.source_ledger = "808";
    if (!write_header(file, h)) return 0;
    Detail d;
    d.reference = fieldtext::trimmed(letter->letter_no);
    d.date = fieldtext::trimmed(letter->invoice_date);
    d.narrative = narrative ? narrative : "";
    d.ledger = "PL";
    d.period = period;
    d.posting_date = posting_date;
    d.currency = fieldtext::trimmed(letter->currency);
    d.currency_type = fieldtext::trimmed(PlCurrencyType());
    d.rate = letter->exchange_rate == 0 ? 1 : letter->exchange_rate;
    const AuditLinks links = {h.links, document, line, type, form, link_flags};
    const double value = letter->currency_value;
    // Each detail carries the letter's whole currency value, not a share, with the sign of its
    // base: for a value of 50, a base of -120 gives -50 and a base of 120 gives 50. A zero base
    // counts as positive.
    return write_audit_details(file, *audit, d, links, [&](int, double base) { return base < 0 ? -value : value; })
               ? 1
               : 0;
}

int CmWritePlLetterNlFile(const LetterAuditRec *audit, const PlLetterRec *letter, const char *narrative,
                          const char *document, const char *line, const char *type, const char *form,
                          const char *link_flags)
{
    NominalWorkFile work(fieldtext::printed("pl%d.t", uniqueno()));
    if (!work.file) {
        printlog(fmsg("letter_file_not_written", work.name.c_str(), std::strerror(errno), 0));
        return 0;
    }
    if (!CmPlLetterNlLines(work.file, audit, letter, narrative, document, line, type, form, link_flags)) {
        printlog(fmsg("letter_file_not_written", work.name.c_str(), std::strerror(errno), 0));
        work.discard();
        Seterrcode(-1);
        return 0;
    }
    return post_nominal(work) ? 1 : 0;
}

void CmCreatePendingVatList(LinkedList *list)
{
    *list = LinkedList{};
    VatMoveListInit(list);
}

int CmPendingVatTransfer(char state, LinkedList *list, const char *period, const char *date,
                         const char *header_reference, const char *line_reference, const char *line_date,
                         const char *item_key)
{
    return pending_vat_transfer(sales_pending_vat(), state, list, period, date, header_reference, line_reference,
                                line_date, item_key);
}

int CmPlPendingVatTransfer(char state, LinkedList *list, const char *period, const char *date,
                           const char *header_reference, const char *line_reference, const char *line_date,
                           const char *item_key)
{
    return pending_vat_transfer(purchase_pending_vat(), state, list, period, date, header_reference, line_reference,
                                line_date, item_key);
}

void CmCreateLetterPostingList(LinkedList *list)
{
    // Clears the list header without releasing entries, so this is for a list that holds none. The
    // key settings must be in place before ListCreate.
    std::memset(list, 0, sizeof *list);
    list->datasize = sizeof(LetterPostingEntry);
    list->kind = 'U';
    list->keycount = 1;
    // Offset zero goes with add_entry, which copies the key over the start of the entry.
    list->keyoffset[0] = 0;
    list->keylength[0] = LETTER_POSTING_KEY;
    ListCreate(list);
}

// Lists one change as two balancing entries: for a base of 100, account1 gets +100 and account2
// -100, and the currency amount is split likewise. ledger 'R' or 'P' allows a summary document for
// sales or purchase; any other value lists without one.
void CmListLetterChange(LinkedList *list, char state, const char *batch_reference, const char *account1,
                        const char *account2, double base_amount, const char *currency, double currency_amount,
                        char ledger)
{
    // An empty list marks the start of a batch, so one summary document serves all its changes.
    if (list->count == 0) {
        char number[NL_DOC_NUMBER + 1] = "";
        const bool sales = ledger == 'R' && doc_keys("SL");
        const bool purchase = ledger == 'P' && doc_keys("PL");
        if ((sales || purchase) && NlDocNextNumber("", number)) {
            const std::string reference = fieldtext::trimmed(batch_reference);
            const int made = sales ? SlDocCreateSummary("801", number, "025", reference.c_str())
                                   : PlDocCreateSummary("801", number, "025", reference.c_str());
            // A document that could not be created leaves no number, and the batch is then posted
            // without links.
            if (!made) number[0] = '\0';
        } else {
            number[0] = '\0';
        }
        // Stored even when blank, so that a number from an earlier batch is not picked up by this
        // one.
        CmLetterSummaryDocument(number, 'S');
    }
    add_entry(list, list_key(state, currency, batch_reference, account1), base_amount, currency_amount);
    add_entry(list, list_key(state, currency, batch_reference, account2), -base_amount, -currency_amount);
}

void CmListLetterChangeNoDocument(LinkedList *list, char state, const char *batch_reference, const char *account1,
                                  const char *account2, double base_amount, const char *currency,
                                  double currency_amount)
{
    CmListLetterChange(list, state, batch_reference, account1, account2, base_amount, currency, currency_amount, ' ');
}

// Any ledger other than 'R' is posted as purchase, and it should be the one the list was built
// with, since the document number comes from there. Returns 1 for a successful posting and also
// for an empty or null list, where no file is made; 0 means the file could not be opened or
// written, or the posting was refused.
int CmPostLetterPostingList(char ledger, LinkedList *list, const char *header_reference, const char *date)
{
    const bool sales = ledger == 'R';
    const char *ledger_code = sales ? "SL" : "PL";
    char document[16];
    CmLetterSummaryDocument(document, 'G');
    const bool links = doc_keys(ledger_code) && !fieldtext::blank(document);
    const std::string posting_date = fieldtext::blank(date) ? std::string(Getsysdate()) : fieldtext::trimmed(date);
    char period[8] = "", year[8] = "";
    // Period and year come from the posting date. If they stay blank, the ledger's current period
    // is used and the empty year keeps the header from being marked as a later year.
    CalendarPeriodOfDate(posting_date.c_str(), period, year);
    const std::string ledger_period = fieldtext::trimmed(sales ? SlPeriod() : PlPeriod());
    const std::string posting_period = fieldtext::blank(period) ? ledger_period : fieldtext::trimmed(period);
    double total = 0;
    int written = 0;
    std::unique_ptr<NominalWorkFile> work;
    std::string name = fieldtext::printed(sales ? "sl%06d.t" : "pl%06d.t", uniqueno());
    LetterPostingEntry entry{};
    bool ok = true;
    for (int mode = 'F'; ok && list && ListRead(list, (char)mode, 0, nullptr, &entry); mode = 'N') {
        // The file and its header wait for the first entry, so an empty list leaves nothing on
        // disk.
        if (!work) {
            work = std::make_unique<NominalWorkFile>(name);
            if (!work->file) {
                printlog(fmsg("letter_file_not_written", name.c_str(), std::strerror(errno), 0));
                return 0;
            }
            Header h;
            h.period_message = sales ? "sl_period" : "pl_period";
            h.ledger_period = ledger_period;
            h.posting_year = fieldtext::blank(year) ? "" : four_digit_year(year);
            h.nominal_year = four_digit_year(NlYear());
            h.reference = fieldtext::trimmed(header_reference);
            h.links = links;
            h.source_ledger = sales ? "814" : "808";
            ok = write_header(work->file, h);
        }
        const std::string currency = fieldtext::trimmed(entry.currency, sizeof entry.currency);
        const char *message = narrative_of_state(entry.state);
        const std::string narrative = message ? fieldtext::trimmed(fmsg(message, 0), LETTER_NARRATIVE) : "";
        // Entries may differ in currency, so the shared conversion is set anew for each one before
        // its detail is written. Without all three options, or with a blank currency, the identity
        // conversion takes over where write_detail will need it.
        if (IsDa0417Installed() && IsDa0659Installed() && IsDa0766Installed() && !currency.empty()) {
            char y2[3];
            std::snprintf(y2, sizeof y2, "%.2s", year);
            CurrPrepare(currency.c_str(), BaseCurrency(), sales ? SlCurrencyType() : PlCurrencyType(), y2,
                        posting_period.c_str(), posting_date.c_str(), "", -1, -1);
        } else if (IsDa0659Installed()) {
            CmLetterIdentityConversion();
        }
        Detail d;
        d.account = fieldtext::trimmed(entry.account, sizeof entry.account);
        d.reference = fieldtext::trimmed(entry.batch_reference, sizeof entry.batch_reference);
        d.date = posting_date;
        d.narrative = narrative;
        d.base = entry.base_amount;
        d.currency_amount = entry.currency_amount;
        d.ledger = ledger_code;
        d.period = posting_period;
        d.posting_date = posting_date;
        d.currency = currency;
        d.currency_type = fieldtext::trimmed(sales ? SlCurrencyType() : PlCurrencyType());
        d.rate = 1;
        ok = ok && write_detail(work->file, d);
        if (ok && links) {
            char type[4] = "", form[4] = "";
            DocTypeForKind(sales ? "814" : "808", entry.state, type, form);
            // Every entry links to the same line of the batch's one summary document.
            ok = write_link(work->file, document, "0001", type, form, ' ');
        }
        // Each change was listed as a plus and a minus, so the positive entries alone give the
        // batch's turnover: +100 and -100 make a total of 100, where adding both would give zero.
        if (entry.base_amount > 0) total += entry.base_amount;
        ++written;
    }
    if (!work) return 1;
    if (!ok) {
        printlog(fmsg("letter_file_not_written", name.c_str(), std::strerror(errno), 0));
        work->discard();
        Seterrcode(-1);
        return 0;
    }
    // The totals are set after the whole file has been written and before it is posted, so a write
    // failure leaves the document's totals untouched. Both totals get the same figure because the
    // entries balance.
    if (links) {
        const double rounded = voskround(total, LocalDecimals());
        NlDocSetTotals(document, rounded, rounded);
    }
    return written > 0 && post_nominal(*work) ? 1 : 0;
}

// Mode 'S' stores the text, with null stored as blank; any other mode reads it out. Reading copies
// the full 16 bytes whatever the number's length, so the buffer must hold at least that many; a
// null buffer is ignored.
void CmLetterSummaryDocument(char *buffer, char mode)
{
    if (mode == 'S') fieldtext::copy(g_summary_document, buffer ? buffer : "");
    else if (buffer) std::memcpy(buffer, g_summary_document, sizeof g_summary_document);
}

} // extern "C"
