// Reversal of a posted journal: the reversing journal built from the
// archived pages or from the posted transactions, registered with the pair
// marked, in one transaction; posted at once when asked and balanced.
#include "keyformats.h"
#include "nlrevjrn.h"
#include "prjournal.h"
#include "prpost.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis.h"
#include "nominalupcalls.h"
#include "calendar.h"
#include "cwin.h"
#include "cerecs.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "fxrecs.h"
#include "korel.h"
#include "korprint.h"
#include "currency.h"
#include "nlcrjrn.h"
#include "nljpst.h"
#include "nljreg.h"
#include "nljrnread.h"
#include "nlenquiry.h"
#include "nlrecs.h"
#include "nluactfns.h"
#include "postsupport.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Rows are written through this slot, while the archive, the transactions and the old journal's
// texts are scanned through slot 3.
constexpr int kSlot = 2;

std::string key_text(const char *name) { return fieldtext::trimmed(GetSysKey(name, "00")); }

// An unreadable LOCALDEC gives 2 decimals, but a value that is present and does not start with a
// number gives 0, since atoi finds no digits.
int local_decimals()
{
    char value[64] = "";
    return ReadSysKey("LOCALDEC", value) ? std::atoi(value) : 2;
}

// A blank currency field means no currency was recorded on the line, so the caller's decimals
// apply and no currency lookup is made.
int decimals_of(const char *currency, int fallback)
{
    return fieldtext::blank(currency) ? fallback : CeCurrencyDecimals(-1, currency);
}

// Rounds before turning the sign, so 12.5 at two decimals becomes -12.50. A zero amount stays
// equal to zero and so fails a test for being above it.
double negated(double amount, int decimals) { return -voskround(amount, decimals); }

// Compares exactly ten characters, so a shorter number must come padded with blanks; an unpadded
// one would differ from the key at its terminator.
bool same_number(const char *key, const std::string &number) { return std::strncmp(key, number.c_str(), 10) == 0; }

// The page's project codes keyed for the new journal's page.
void key_codes(NlReversalPage &rp, const char *number, int page_number)
{
    // Only the key is replaced; codes already read into the row stay. Clearing the whole key field
    // first leaves no tail of a longer key behind, and has_codes is what makes write_page store
    // the row.
    char key[FILE_KEY_LEN + 1];
    PrJournalExtKey(number, page_number, key);
    std::memset(rp.codes.page_key, 0, sizeof rp.codes.page_key);
    fieldtext::copy(rp.codes.page_key, key);
    rp.has_codes = true;
}

NljrnX blank_ext()
{
    NljrnX ext;
    std::memset(&ext, 0, sizeof ext);
    return ext;
}

// Cuts the value to the field less one byte, so the field ends in a terminator, and takes a null
// value as empty text. N comes from the array itself, so a pointer cannot be passed by mistake.
template <size_t N>
void put(char (&field)[N], const char *value)
{
    std::snprintf(field, N, "%.*s", (int)(N - 1), value ? value : "");
}

// Gives back the untouched default document when document keys are off for NL or the number is not
// an assigned reference; callers test found or live with the defaults. The company is cut to 8
// characters and the number to 15.
NlReversalDocument read_document(const char *company, const char *number)
{
    NlReversalDocument doc;
    if (!IsNlDocumentKeyOn("NL") || !nominal_up::IsPrRefAssigned(number)) return doc;
    char company_text[9], number_text[16];
    std::snprintf(company_text, sizeof company_text, "%s", fieldtext::trimmed(company).c_str());
    std::snprintf(number_text, sizeof number_text, "%s", fieldtext::trimmed(number).c_str());
    doc.found = nominal_up::NlDocHeaderRegisterAndAuthoriser(company_text, number_text, doc.vat_register, doc.authoriser) != 0;
    return doc;
}

// The last component of the working directory serves as the company: /data/c01 gives c01, and a
// name without a slash is taken whole.
std::string working_company()
{
    const std::string dir = Get_wdname();
    const size_t slash = dir.find_last_of('/');
    return slash == std::string::npos ? dir : dir.substr(slash + 1);
}

// Reads page 0 by key, then goes on to the next rows until the journal number changes. When the
// first read fails the list is empty, which sends build_reversal to the posted transactions
// instead.
std::vector<NlJournalPage> audit_pages(const std::string &number)
{
    std::vector<NlJournalPage> pages;
    char key[16];
    NlJournalPageKey(key, number.c_str(), 0);
    NlJournalPage page;
    for (char mode = 'D'; NljaudRead(&page, 0, 3, mode, 1, key) && same_number(page.head.journal_key, number);
         mode = 'N')
        pages.push_back(page);
    return pages;
}

// Reads by the second key of the transaction table, the one NltranRecKey2 builds from the journal
// number, and fills the row and its extension together.
bool read_transaction(char mode, char *key, NltranRec &t, NltranX &x)
{
    return FileReadX(TABLE_NLTRAN, 3, -1, mode, 2, key, 0, &t, &x, 1, 0, sizeof x) != 0;
}

// A standing journal's transactions are those of every posting of it; its
// archive holds the latest, whose group names the transactions to take back.
std::string latest_posting_group(const std::string &number, const std::vector<NlJournalPage> &audited)
{
    // An empty result means no filter: in_group then accepts each transaction of the number. That
    // holds for numbers not starting with S and for those with nothing archived.
    if (number[0] != 'S' || audited.empty()) return "";
    return fieldtext::trimmed(audited[0].group_number);
}

bool in_group(const NltranRec &t, const std::string &group)
{
    return group.empty() || fieldtext::trimmed(t.transaction_group, sizeof t.transaction_group) == group;
}

// Builds the pages in memory from the transactions of the old number and hands them over only when
// complete. With analysis on, though, the codes are already written line by line on the way, so
// the caller must run this inside the transaction.
bool from_transactions(const std::string &old_number, const std::string &new_number, const std::string &group,
                       std::vector<NlReversalPage> &out)
{
    NlReversalJournal build;
    std::snprintf(build.new_number, sizeof build.new_number, "%s", new_number.c_str());
    build.decimals = local_decimals();
    build.analysis = NlReverseAnalysisOn() != 0;
    build.vat_lines = IsSysKeyYes("NLVATLINES", "00") != 0;
    char key[FILE_KEY_LEN + 1];
    NltranRecKey2(key, old_number.c_str());
    NltranRec t;
    NltranX x;
    std::memset(&x, 0, sizeof x);
    int lines = 0;
    // The index keeps more than the reference after it: the first row of
    // the reference is the next one after the reference alone.
    bool found = read_transaction('D', key, t, x) || read_transaction('N', key, t, x);
    for (; found && same_number(t.transaction, old_number); found = read_transaction('N', key, t, x))
        if (in_group(t, group) && !NlReverseTransactionLine(&build, &t, &x, ++lines)) return false;
    // No transaction accepted means nothing to reverse. Refusing here also lets
    // from_transactions_written take the front page without a check.
    if (build.pages.empty()) return false;
    // One page already carries the full totals. Only when the lines overflow the slots of a page
    // do the earlier pages hold partial sums that need correcting.
    if (lines > build.range.last - build.range.first + 1) NlSpreadJournalTotals(&build.pages);
    out = build.pages;
    return true;
}

// The old page's project codes, when it has any, go to the page reversing it.
void carry_project_codes(NlReversalPage &rp, const std::string &old_number, const char *old_key,
                         const std::string &new_number)
{
    // The codes keep their page number, as page n of the old journal is reversed by page n of the
    // new one. When the old page has no row, has_codes stays as it was and no codes are written.
    const int page = NlJournalPageOfKey(old_key);
    char key[FILE_KEY_LEN + 1];
    PrJournalExtKey(old_number.c_str(), page, key);
    KeepStatus keep;
    if (FileReadRow(TABLE_PRJX, kSlot, 'D', 1, key, 0, rp.codes.row)) key_codes(rp, new_number.c_str(), page);
}

// Writes the page before its codes, and the codes only when has_codes is set. They are copied
// first because PrEnsureJournalExt takes a row it may change, while the page here is const.
bool write_page(const NlReversalPage &rp)
{
    if (!NljrnWriteX(&rp.page, &rp.ext, kSlot)) return false;
    PrjxPage codes = rp.codes;
    return !rp.has_codes || PrEnsureJournalExt(&codes);
}

// Each archived page reversed and written; the first page back in *first.
bool from_audit(const std::vector<NlJournalPage> &audited, const std::string &old_number,
                const std::string &new_number, NlJournalPage *first)
{
    for (const NlJournalPage &old : audited) {
        NlReversalPage rp{NlJournalPage(), blank_ext()};
        NlReverseAuditPage(&rp.page, &old, new_number.c_str());
        if (IsSysKeyYes("PR_INSTAL", "00")) carry_project_codes(rp, old_number, old.head.journal_key, new_number);
        // A failure part way leaves the earlier pages written; the transaction around
        // build_reversal is what takes them back.
        if (!NlWriteReversalPage(&rp, old.head.journal_key, old_number.c_str())) return false;
        // Compares addresses, not contents, so just the first element of the list matches. Its
        // header gives build_reversal the totals for the balance test.
        if (&old == &audited.front()) *first = rp.page;
    }
    return true;
}

// No page row is written until all the lines have been turned into pages, since the totals on the
// first page are known only after the last line.
bool from_transactions_written(const std::string &old_number, const std::string &new_number,
                               const std::vector<NlJournalPage> &audited, NlJournalPage *first)
{
    std::vector<NlReversalPage> pages;
    if (!from_transactions(old_number, new_number, latest_posting_group(old_number, audited), pages)) return false;
    for (const NlReversalPage &rp : pages)
        if (!write_page(rp)) return false;
    *first = pages.front().page;
    return true;
}

// The reversing journal and its marks; false leaves nothing of it.
bool build_reversal(const std::string &old_number, std::string &new_number, bool *balanced)
{
    // Runs within the transaction of NlReverseJournal. Any false return makes that call report the
    // reversal as not made, so each step must pass its failure on.
    char number[11] = "";
    if (!NlNextJournalNumber(number, 0)) return false;
    new_number = number;
    popup("creating_journal");
    NlJournalPage first;
    NlJournalClearPage(&first);
    const std::vector<NlJournalPage> audited = audit_pages(old_number);
    // The archive is the source when it has pages and analysis is off. With NLREVANAL on the
    // transactions are used even for an archived journal, because the analysis codes to carry over
    // are read from them.
    const bool made = !audited.empty() && !NlReverseAnalysisOn()
                          ? from_audit(audited, old_number, new_number, &first)
                          : from_transactions_written(old_number, new_number, audited, &first);
    // Closed before the result is tested, so the progress window goes away on failure too.
    popdown();
    if (!made || !NlJournalCopyNarratives(old_number.c_str(), new_number.c_str())) return false;
    *balanced = first.head.debit_total == first.head.credit_total;
    // The marks live in the register's extension, kept under DA1176 only.
    if (IsDa1176Installed() && !NlMarkJournalReversal(new_number.c_str(), 'R', old_number.c_str())) return false;
    // Stands after the last step that can fail here, so a reversal given up earlier in this
    // function prints no log.
    NlPrintReversalLog(old_number.c_str(), new_number.c_str());
    return true;
}

// An inter-company import or export journal, a revaluation journal and
// one with a project accrual are taken back by their own programs.
bool reversible(const char *number)
{
    NlJournalPage page;
    char key[16];
    NlJournalPageKey(key, number, 0);
    // A journal without an archived page skips the inter-company and revaluation tests; only the
    // project accrual test below can then refuse it.
    bool archived;
    {
        KeepStatus keep;
        archived = NljaudRead(&page, 0, 3, 'D', 1, key) && same_number(page.head.journal_key, number);
    }
    if (archived) {
        NljrnX ext;
        std::memset(&ext, 0, sizeof ext);
        if (IsSysKeyYes("IE_INSTAL", "00") && NlJournalAuditExtRead(number, &ext) && !fieldtext::blank(ext.ie_status))
            return false;
        char text[11];
        std::snprintf(text, sizeof text, "%.10s", number);
        // A revaluation journal is known by its description alone: the message is built again for
        // this number, cut to the length the header field can hold, and compared trimmed.
        // Rewording revalued_head_desc would therefore stop older revaluation journals from being
        // recognised.
        const std::string revalued = std::string(fmsg("revalued_head_desc", text, 0)).substr(0, sizeof page.head.description - 1);
        if (fieldtext::trimmed(page.head.description) == fieldtext::trimmed(revalued.c_str())) return false;
    }
    if (IsDa1218Installed() && IsSysKeyYes("PR_INSTAL", "00") && PrAccrualExists(number)) return false;
    return true;
}

}  // namespace

extern "C" {

// On is -1, not 1, so callers should test against zero.
int NlReverseAnalysisOn(void) { return IsSysKeyYes("NLREVANAL", "00") ? -1 : 0; }

// The text lives in a static buffer that the next call overwrites, so copy it to keep it. A key
// ending in /002 gives 002, one without a slash gives empty text, and anything past seven
// characters is cut.
const char *NlJournalPageSuffix(const char *key)
{
    static char suffix[8];
    const char *slash = std::strchr(key, '/');
    std::snprintf(suffix, sizeof suffix, "%s", slash ? slash + 1 : "");
    return suffix;
}

// Both ways of building a page call this after clearing it. It sets the date, description, hold
// state and period; the lines copy its description as their narrative, so it has to run before
// they are filled.
void NlReversalHeader(NlJournalPage *page, const char *old_number, const char *old_period, const char *kind_text)
{
    const std::string period = key_text("NLPERIOD"), year = key_text("NLYEAR");
    char today[16], now_period[8] = "", now_year[8] = "", date[16] = "";
    datconv(today, rt_today());
    CalendarPeriodOfDate(today, now_period, now_year);
    // Today is the journal date when it falls in the current nominal period. Otherwise the end
    // date of that period is used: with NLPERIOD 06 and today already in 07, the journal is dated
    // the last day of 06. If that date cannot be found, today stands in.
    if (fieldtext::trimmed(now_period) == period && fieldtext::trimmed(now_year) == year)
        std::snprintf(date, sizeof date, "%s", today);
    else if (CalendarPeriodEndDate(period.c_str(), year.c_str(), date, key_text("FINPERCAL").c_str(), -1) != 0)
        std::snprintf(date, sizeof date, "%s", today);
    std::snprintf(page->head.journal_date, sizeof page->head.journal_date, "%.8s", date);
    std::snprintf(page->journal_date2, sizeof page->journal_date2, "%.8s", date);
    // Only the first ten characters count, so a caller may pass a whole page key, as
    // NlReverseAuditPage does.
    char number[11];
    std::snprintf(number, sizeof number, "%.10s", old_number);
    std::snprintf(page->head.description, sizeof page->head.description, "%.20s", fmsg("reverse_txt", number, 0));
    // The journal is created on hold, and NlPostReversalJournal later posts it as a held journal;
    // if posting is not asked for or fails, it stays there in this state.
    std::strcpy(page->head.hold_indicator, "H");
    page->origin_text[0][0] = 'R';
    // The new journal has not been posted, so it must not inherit a posting period or an expiry
    // date.
    std::memset(page->head.posting_period, 0, sizeof page->head.posting_period);
    std::memset(page->head.expiry_date, 0, sizeof page->head.expiry_date);
    // Either sign is enough: a page of kind O, or an old posting period of 00. The reversal then
    // gets kind O as well; otherwise the kind is a blank.
    const bool opening = fieldtext::trimmed(kind_text) == "O" || fieldtext::trimmed(old_period) == "00";
    std::snprintf(page->journal_kind, sizeof page->journal_kind, "%s", opening ? "O" : " ");
    std::snprintf(page->head.creation_period, sizeof page->head.creation_period, "%.2s", period.c_str());
    std::strcpy(page->new_group, "N");
}

// Empties the line slots across the range the installation uses. The header, its totals and the
// line fields not named here keep their values.
void NlClearJournalLines(NlJournalPage *page)
{
    const NlJournalSlots range = NlJournalSlotRange();
    for (int slot = range.first; slot <= range.last; ++slot) {
        std::memset(page->account[slot], 0, sizeof page->account[slot]);
        page->amount[slot] = page->vat_amount[slot] = page->txn_amount[slot] = page->account_amount[slot] = 0;
        page->exchange_rate[slot] = 0;
        std::memset(page->vat_code[slot], 0, sizeof page->vat_code[slot]);
        std::memset(page->narrative[slot], 0, sizeof page->narrative[slot]);
        std::memset(page->currency[slot], 0, sizeof page->currency[slot]);
        std::memset(page->account_currency[slot], 0, sizeof page->account_currency[slot]);
        std::memset(page->line_status[slot], 0, sizeof page->line_status[slot]);
    }
}

// Answers 1 only for a register extension row with status R; a missing row counts as not reversed.
// The answer thus rests on the marks that build_reversal sets when DA1176 is installed.
int NlJournalReversed(const char *journal_number)
{
    char key[NLJREGRV_M_KEY1_LEN + 1];
    NljregRecKey1(key, journal_number);   // the register's key keys its extension rows
    NljregrvRec row;
    KeepStatus keep;
    return FileReadRow(TABLE_NLJREGRV, 3, 'D', 1, key, 0, row) && row.reversed_status[0] == 'R' ? 1 : 0;
}

// Returns 0 when nothing was made, 1 when the request was met, and 2 when posting was asked for
// but the journal is left unposted. new_number needs room for 11 bytes and is empty on a return of
// 0.
int NlReverseJournal(const char *old_number, int post, int force, char *new_number)
{
    NlJournalMessages context("transaction_enquiry");
    NominalAnalysisScope nominal;
    char old[11];
    // Padded to the full ten characters, since same_number and the text keys compare that many.
    std::snprintf(old, sizeof old, "%-10.10s", old_number);
    new_number[0] = '\0';
    // A journal reversed once would have its postings taken back twice.
    if (NlJournalReversed(old) && !force) {
        fpopmsg("already_reversed", old);
        return 0;
    }
    std::string made;
    bool balanced = false;
    // The build stands or falls as a whole. The number drawn may already be in made when it fails,
    // so it is passed to the caller only after success.
    const bool built = RunWholeOrWait([&] { return build_reversal(old, made, &balanced); }, [] { return false; });
    if (!built) {
        fpopmsg("reversal_not_made", old);
        return 0;
    }
    std::snprintf(new_number, 11, "%s", made.c_str());
    // Posting comes after the build has been completed, so a failed posting leaves the reversing
    // journal in place. An unbalanced one is not offered for posting at all.
    if (post && balanced && NlPostReversalJournal(made.c_str())) {
        fpopmsg("rev_posted", made.c_str(), old);
        return 1;
    }
    // Reached when posting was not asked for, when the journal does not balance and when posting
    // failed; the form names the journal the user still has to deal with.
    NlShowReversalResult(made.c_str(), old, balanced ? 1 : 0);
    return post ? 2 : 1;
}

int NlCheckJournalReversible(const char *journal_number)
{
    NlJournalMessages context("transaction_enquiry");
    char number[11];
    fieldtext::pad(number, journal_number);
    // The verdict goes through NlEnquiryReversalAllowed: a journal that must not be reversed here
    // is reported with a first argument of 1, and the call with 0 supplies the value returned.
    if (!reversible(number)) NlEnquiryReversalAllowed(1, 0);
    return NlEnquiryReversalAllowed(0, 0);
}

int NlCopyJournalTexts(const char *old_number, const char *new_number)
{
    char prefix[17], key[48];
    // The 16 characters shared by all texts of the journal: NL001 padded to six, then the number
    // padded to ten. The scan below ends at the first row that differs in them.
    std::snprintf(prefix, sizeof prefix, "%-6.6s%-10.10s", "NL001", old_number);
    std::snprintf(key, sizeof key, "%s", prefix);
    std::vector<CegtextRow> rows;
    CegtextRow row;
    {
        KeepStatus keep;
        // The prefix is shorter than a full text key, so when no row matches it directly the next
        // one in key order is taken. All rows are collected before the first write, which keeps
        // the writes from disturbing the scan.
        bool found = FileReadRow(TABLE_CEGTEXT, 3, 'D', 1, key, 0, row) || FileReadRow(TABLE_CEGTEXT, 3, 'N', 1, key, 0, row);
        for (; found && std::strncmp(row.key_text, prefix, 16) == 0; found = FileReadRow(TABLE_CEGTEXT, 3, 'N', 1, key, 0, row))
            rows.push_back(row);
    }
    for (CegtextRow &text : rows) {
        NlTextKeyParts old_key{};
        NlTextKeySplit(text.key_text, &old_key);
        // Parts three to five tell the texts of one journal apart. Joined again under the new
        // number, they give each copy the same place it had in the old journal.
        const std::string item = std::string(old_key.part3) + old_key.part4 + old_key.part5;
        NlJournalTextKey(text.key_text, new_number, item.c_str());
        // A standing journal copied again finds its texts there already.
        char at[48];
        std::snprintf(at, sizeof at, "%s", text.key_text);
        CegtextRow there;
        // The row found is read into a separate buffer, so text still holds the copied contents
        // when it is rewritten over the existing one.
        const bool exists = FileReadRow(TABLE_CEGTEXT, kSlot, 'D', 1, at, 1, there) != 0;
        // The first failed write ends the copy with 0. Rows written before it are not removed
        // here, so the caller has to undo them.
        if (!(exists ? FileRewrite(TABLE_CEGTEXT, kSlot, &text) : FileWrite(TABLE_CEGTEXT, kSlot, &text, 0))) return 0;
    }
    return 1;
}

int NlReverseJournalMenu(const char *old_number, int force)
{
    NlJournalMessages context("transaction_enquiry");
    char old[11];
    std::snprintf(old, sizeof old, "%-10.10s", old_number);
    // Without force a reversed journal is refused outright; with it the user may go on by
    // confirming with key 9. Any other key leaves.
    if (NlJournalReversed(old)) {
        if (!force) {
            fpopmsg("already_reversed", old);
            return 0;
        }
        allowkey(1, 9, 0);
        epoplist(fmsg("already_reversed", old, 0), fmsg("reverse_again", 0));
        if (*Getgotkey() != 9) return 0;
    }
    char texts[3][33];
    const char *entries[3];
    // The menu texts come from the messages option1 to option3, padded or cut to 32 characters.
    // The texts array must outlive the choose call, as entries only points into it.
    for (int i = 0; i < 3; ++i) {
        const std::string id = "option" + std::to_string(i + 1);
        std::snprintf(texts[i], sizeof texts[i], "%-32.32s", fmsg(id.c_str(), 0));
        entries[i] = texts[i];
    }
    openform("reverse");
    allowkey(1, 9, 0);
    const int chosen = choose("option", entries, 0, 2, 0);
    const bool selected = *Getgotkey() == 9;
    closform("reverse");
    allowkey(0);
    // Entries count from 0: 0 makes the reversal, 1 makes and posts it, 2 leaves. Leaving the menu
    // without key 9 counts as no choice, whatever entry is highlighted.
    if (!selected || chosen < 0 || chosen == 2) return 0;
    char made[11];
    // Force is passed as 1 because the question about an earlier reversal has been settled above;
    // otherwise a confirmed second reversal would be refused.
    return NlReverseJournal(old, chosen == 1 ? -1 : 0, 1, made);
}

}  // extern "C"

// The authoriser is the first one found of three: the old journal's archived page 0, the
// document's, then the NLDEFAUTH key. Either pointer may be null, which skips its source; the
// archive path passes the number, the transaction path the document.
void NlSetJournalAuthoriser(NljrnX *ext, const char *old_number, const NlReversalDocument *doc)
{
    // Starts blank, so a null number or a failed read gives an empty authoriser and the search
    // moves on.
    NljrnX old = blank_ext();
    if (old_number) {
        char key[16];
        NlJournalPageKey(key, old_number, 0);
        NlJournalAuditExtRead(key, &old);
    }
    std::string authoriser = fieldtext::trimmed(old.authoriser);
    if (authoriser.empty() && doc) authoriser = fieldtext::trimmed(doc->authoriser);
    if (authoriser.empty()) authoriser = key_text("NLDEFAUTH");
    put(ext->authoriser, authoriser.c_str());
    put(ext->authoriser_name, NlUserName(authoriser.c_str()));
    const char *user = ch_getuser();
    put(ext->creator, user);
    put(ext->creator_name, NlUserName(user));
    put(ext->create_date, Getsysdate());
    // A register is copied only when the old journal has one, so a value the caller set before is
    // not blanked.
    if (IsDa0370Installed() && !fieldtext::blank(old.vat_register)) put(ext->vat_register, old.vat_register);
}

// Derives the rates from the page's amounts, so these must be filled in first. Both amounts carry
// the reversed sign and it cancels out: -150.00 over -120.00 gives 1.25 with operator *.
void NlSetReversalRates(const NlJournalPage *page, NljrnX *ext)
{
    const NlJournalSlots range = NlJournalSlotRange();
    for (int slot = range.first; slot <= range.last; ++slot) {
        ext->txn_rate1[slot] = ext->txn_rate2[slot] = ext->rep_rate1[slot] = ext->rep_rate2[slot] = 0;
        put(ext->txn_op1[slot], "");
        put(ext->txn_op2[slot], "");
        put(ext->rep_op1[slot], "");
        put(ext->rep_op2[slot], "");
        // A zero amount would be a division by zero; such a slot keeps rate 0 and an empty
        // operator.
        if (page->txn_amount[slot] != 0) {
            ext->txn_rate1[slot] = voskround(page->amount[slot] / page->txn_amount[slot], 9);
            put(ext->txn_op1[slot], "*");
        }
        if (page->account_amount[slot] != 0) {
            ext->rep_rate1[slot] = voskround(page->amount[slot] / page->account_amount[slot], 9);
            put(ext->rep_op1[slot], "*");
        }
    }
}

// Marks the page as a reversal and ties it to the old journal. The number is cut to ten
// characters, and the company is taken from the working directory rather than from the old
// journal.
void NlSetReversalDocumentLink(NljrnX *ext, const char *old_number)
{
    put(ext->journal_type, "REV");
    char old[11];
    std::snprintf(old, sizeof old, "%-10.10s", old_number);
    put(ext->orig_journal, old);
    put(ext->source_company, working_company().c_str());
    put(ext->source_ledger, "806");
    put(ext->h_transaction_type, "JRN");
    put(ext->h_transaction_code, "062");
    put(ext->h_project_status, "");
}

// Turns one archived page into the matching page of the new journal, slot by slot and without
// writing it. The page is cleared first, so anything not set below stays as NlJournalClearPage
// leaves it.
void NlReverseAuditPage(NlJournalPage *page, const NlJournalPage *old, const char *new_number)
{
    const int decimals = local_decimals();
    NlJournalClearPage(page);
    char number[11];
    fieldtext::pad(number, new_number);
    // The old page part is taken right-justified in its four characters.
    NlJournalKeyParts old_key{};
    NlJournalKeySplit(old->head.journal_key, &old_key);
    NljrnRecKey1(page->head.journal_key,
                 fieldtext::printed("%s%4.4s", number, (std::string(old_key.part2) + old_key.part3).c_str()).c_str());
    NlReversalHeader(page, old->head.journal_key, old->head.posting_period, old->journal_kind);
    page->head.debit_total = old->head.debit_total;
    page->head.credit_total = old->head.credit_total;
    std::memcpy(page->head.line_count, old->head.line_count, sizeof page->head.line_count);
    std::memcpy(page->head.journal_lines, old->head.journal_lines, sizeof page->head.journal_lines);
    page->interco_lines = old->interco_lines;
    const NlJournalSlots range = NlJournalSlotRange();
    for (int slot = range.first; slot <= range.last; ++slot) {
        std::memcpy(page->account[slot], old->account[slot], sizeof page->account[slot]);
        std::memcpy(page->vat_code[slot], old->vat_code[slot], sizeof page->vat_code[slot]);
        // Copies as many bytes as the narrative holds, so the description field must be at least
        // that long if either size is ever changed.
        std::memcpy(page->narrative[slot], page->head.description, sizeof page->narrative[slot]);
        // Each amount is rounded to the decimals of its own currency: the base amount to the local
        // ones, the other two to those of the line's currencies, falling back on the local ones
        // when blank. The VAT amount only changes sign.
        page->amount[slot] = negated(old->amount[slot], decimals);
        page->vat_amount[slot] = -old->vat_amount[slot];
        page->txn_amount[slot] = negated(old->txn_amount[slot], decimals_of(old->currency[slot], decimals));
        page->account_amount[slot] =
            negated(old->account_amount[slot], decimals_of(old->account_currency[slot], decimals));
        page->exchange_rate[slot] = old->exchange_rate[slot];
        std::memcpy(page->account_currency[slot], old->account_currency[slot], sizeof page->account_currency[slot]);
        std::memcpy(page->currency[slot], old->currency[slot], sizeof page->currency[slot]);
        std::memcpy(page->currency_type[slot], old->currency_type[slot], sizeof page->currency_type[slot]);
        std::memcpy(page->line_flag[slot], old->line_flag[slot], sizeof page->line_flag[slot]);
        std::memcpy(page->rate_operator[slot], old->rate_operator[slot], sizeof page->rate_operator[slot]);
        std::memcpy(page->rate_flag[slot], old->rate_flag[slot], sizeof page->rate_flag[slot]);
        std::strcpy(page->line_status[slot], "B");
    }
    std::memcpy(page->line_seq, old->line_seq, sizeof page->line_seq);
    std::memcpy(page->origin_text, old->origin_text, sizeof page->origin_text);
    std::memcpy(page->interco_flag, old->interco_flag, sizeof page->interco_flag);
    std::memcpy(page->new_group, old->new_group, sizeof page->new_group);
    page->reserved_int = old->reserved_int;
}

// Fills the extension of a reversed archive page and writes both. The VAT register is set in
// rising order of precedence: blanks, then the old journal's, then that of the linked document, so
// the order of these steps matters.
int NlWriteReversalPage(NlReversalPage *rp, const char *audit_key, const char *old_number)
{
    NljrnX &ext = rp->ext;
    if (IsDa0370Installed()) put(ext.vat_register, "   ");
    if (IsDa0594Installed()) NlSetJournalAuthoriser(&ext, old_number, nullptr);
    if (IsDa0659Installed()) NlSetReversalRates(&rp->page, &ext);
    NljrnX marks = blank_ext();
    // Read by the key of this very page, because the G and V marks belong to its slots; the
    // authoriser above comes from page 0 for the whole journal.
    if (IsSysKeyYes("NLVATLINES", "00") && NlJournalAuditMarksRead(audit_key, &marks))
        std::memcpy(ext.gorv, marks.gorv, sizeof ext.gorv);
    if (IsNlDocumentKeyOn("NL")) {
        NlSetReversalDocumentLink(&ext, old_number);
        NljrnX link = blank_ext();
        if (IsDa0370Installed() && NlJournalAuditLinkRead(audit_key, &link)) {
            const NlReversalDocument doc = read_document(link.source_company, link.h_document_number);
            if (doc.found) put(ext.vat_register, doc.vat_register);
        }
    }
    return write_page(*rp) ? 1 : 0;
}

namespace {

// A new page of the reversing journal, its header from the transaction and
// from the document of its first line; the totals run on over the pages, so
// the last page holds the journal's.
void start_reversal_page(NlReversalJournal &j, const NltranRec &t)
{
    NlReversalPage rp{NlJournalPage(), blank_ext()};
    NlJournalClearPage(&rp.page);
    // The page is not yet in the list, so the present size is its number: the first page gets 0.
    NlJournalPageKey(rp.page.head.journal_key, j.new_number, (int)j.pages.size());
    char number[11], period[3], year[3];
    std::snprintf(number, sizeof number, "%.10s", t.transaction);
    std::snprintf(period, sizeof period, "%.2s", t.tran_period);
    std::snprintf(year, sizeof year, "%.2s", t.tran_year);
    NlReversalHeader(&rp.page, number, period, year);
    // Starting from the previous page's totals makes them run on: with 500 of debits on page 0, a
    // debit of 300 on page 1 brings its total to 800.
    if (!j.pages.empty()) {
        rp.page.head.debit_total = j.pages.back().page.head.debit_total;
        rp.page.head.credit_total = j.pages.back().page.head.credit_total;
    }
    if (IsDa0370Installed()) put(rp.ext.vat_register, j.doc.vat_register);
    if (IsDa0594Installed()) NlSetJournalAuthoriser(&rp.ext, nullptr, &j.doc);
    if (IsNlDocumentKeyOn("NL")) NlSetReversalDocumentLink(&rp.ext, number);
    j.pages.push_back(rp);
    // The slot goes back to the first of the range, which makes the overflow test in
    // NlReverseTransactionLine false again.
    j.slot = j.range.first;
}

void reversal_project_codes(NlReversalJournal &j, const NltranX &x)
{
    NlReversalPage &rp = j.pages.back();
    // The codes row is keyed at the first coded line of the page, and later lines fill in their
    // own slots. Here the page is already in the list, hence the size less one.
    if (!rp.has_codes) key_codes(rp, j.new_number, (int)j.pages.size() - 1);
    std::snprintf(rp.codes.project[j.slot], sizeof rp.codes.project[j.slot], "%.20s", x.project_code);
    std::snprintf(rp.codes.expense_code[j.slot], sizeof rp.codes.expense_code[j.slot], "%.20s", x.expense_code);
}

// The line's fields of the extension, from the transaction's own.
void reversal_line_ext(NlReversalJournal &j, const NltranRec &t, const NltranX &x)
{
    NljrnX &ext = j.pages.back().ext;
    const int slot = j.slot;
    // The posted rates are taken over as they are, where the archive path works them out from the
    // amounts. They need no change of sign, as the amounts on both sides are reversed.
    if (IsDa0659Installed()) {
        ext.txn_rate1[slot] = x.txn_rate1;
        ext.txn_rate2[slot] = x.txn_rate2;
        ext.rep_rate1[slot] = x.rep_rate1;
        ext.rep_rate2[slot] = x.rep_rate2;
        put(ext.txn_op1[slot], x.txn_op1);
        put(ext.txn_op2[slot], x.txn_op2);
        put(ext.rep_op1[slot], x.rep_op1);
        put(ext.rep_op2[slot], x.rep_op2);
    }
    const char mark = t.line_indicator[0];
    // Only G and V are carried, and only with NLVATLINES on; any other indicator leaves the mark
    // empty.
    put(ext.gorv[slot], j.vat_lines && (mark == 'G' || mark == 'V') ? std::string(1, mark).c_str() : "");
    if ((IsNlDocumentKeyOn("NL") || IsNlPrDa1170InUse()) && !fieldtext::blank(x.project_code))
        reversal_project_codes(j, x);
}

}  // namespace

// Adds one transaction, with its signs turned, as the next line of the journal being built. Lines
// must come numbered from 1 without gaps, and a return of 0 makes from_transactions give up the
// whole build.
int NlReverseTransactionLine(NlReversalJournal *journal, const NltranRec *t, const NltranX *x, int line_number)
{
    NlReversalJournal &j = *journal;
    // The first transaction's link key names the document. It is read before a page is started,
    // because start_reversal_page takes the VAT register and the authoriser from it.
    if (line_number == 1) {
        NlDocKeyParts doc{};
        NlDocKeySplit(x->link_key, &doc);
        j.doc = read_document(doc.part1, doc.part2);
    }
    if (j.pages.empty() || j.slot > j.range.last) start_reversal_page(j, *t);
    // Taken after a page may have been added, since growing the list can move the pages and leave
    // an earlier reference dangling.
    NlJournalPage &page = j.pages.back().page;
    const int page_number = (int)j.pages.size() - 1;
    const int slot = j.slot;
    fieldtext::copy(page.head.line_count, fieldtext::printed("%3d", slot - j.range.first + 1).c_str());
    fieldtext::copy(page.head.journal_lines, fieldtext::printed("%3d", line_number).c_str());
    page.interco_lines = line_number;
    NlJournalSetLineSeq(&page, page_number, slot);
    std::snprintf(page.account[slot], sizeof page.account[slot], "%.16s", t->posting_code);
    // An account without a currency of its own falls back on the NLFORCURR key. This has to be
    // settled before the account amount is rounded by that currency's decimals.
    std::string currency = NlMasterCurrency(page.account[slot]);
    if (fieldtext::trimmed(currency.c_str()).empty()) currency = key_text("NLFORCURR");
    std::snprintf(page.account_currency[slot], sizeof page.account_currency[slot], "%s", currency.c_str());
    std::memcpy(page.narrative[slot], page.head.description, sizeof page.narrative[slot]);
    std::snprintf(page.currency[slot], sizeof page.currency[slot], "%.3s", t->currency_code);
    page.amount[slot] = negated(t->base_amount, j.decimals);
    page.txn_amount[slot] = negated(t->transaction_amount, decimals_of(page.currency[slot], j.decimals));
    page.account_amount[slot] = negated(t->reporting_amount, decimals_of(page.account_currency[slot], j.decimals));
    // The sides follow the reversed sign, and both totals grow as positive figures: a posted 100
    // becomes -100 and adds 100 to the credits, a posted -100 adds 100 to the debits. A zero line
    // goes to the credit side and changes nothing.
    if (page.amount[slot] > 0) page.head.debit_total = voskround(page.head.debit_total + page.amount[slot], j.decimals);
    else page.head.credit_total = voskround(page.head.credit_total - page.amount[slot], j.decimals);
    page.exchange_rate[slot] = t->exchange_rate;
    std::snprintf(page.vat_code[slot], sizeof page.vat_code[slot], "%.3s", t->vat_code);
    std::snprintf(page.currency_type[slot], sizeof page.currency_type[slot], "%.2s", t->currency_type);
    std::strcpy(page.rate_operator[slot], "*");
    std::snprintf(page.rate_flag[slot], sizeof page.rate_flag[slot], "%.1s", t->revalue_status);
    std::strcpy(page.line_status[slot], "B");
    reversal_line_ext(j, *t, *x);
    // Must be worked out before the slot moves on, or the analysis codes would be filed under the
    // following line.
    const int line = NlJournalLineNumber(page_number, slot);
    ++j.slot;
    if (!j.analysis) return 1;
    char part[5], c1[11], c2[11], c3[11];
    NlJournalPagePart(page.head.journal_key, part);
    std::snprintf(c1, sizeof c1, "%.10s", t->analysis1);
    std::snprintf(c2, sizeof c2, "%.10s", t->analysis2);
    std::snprintf(c3, sizeof c3, "%.10s", t->analysis3);
    return WriteAnalysisCodes(AnalysisKey(j.new_number, part, line), c1, c2, c3, '2') != 0 ? 1 : 0;
}

void NlSpreadJournalTotals(std::vector<NlReversalPage> *pages)
{
    if (pages->empty()) return;
    // A copy, because the loop also writes to the last page. That page holds the journal's running
    // totals, so 500 on page 0 and 800 on the last become 800 on both; line_count stays each
    // page's own.
    const NlJournalPage last = pages->back().page;
    for (NlReversalPage &rp : *pages) {
        rp.page.head.debit_total = last.head.debit_total;
        rp.page.head.credit_total = last.head.credit_total;
        std::memcpy(rp.page.head.journal_lines, last.head.journal_lines, sizeof rp.page.head.journal_lines);
        rp.page.interco_lines = last.interco_lines;
    }
}

void NlPrintReversalLog(const char *old_number, const char *new_number)
{
    sysopen();
    useprint("rev_log", 0);
    printfld("rev_log", "o_jrnno", old_number, "n_jrnno", new_number, "user", ch_getuser(), "time", Getsystime(),
             "date", Getsysdate());
    sysclose();
}

// Waits for a key before closing the form, so it needs a user at the screen. An unbalanced journal
// gets its warning on top of the form.
void NlShowReversalResult(const char *new_number, const char *old_number, int balanced)
{
    openform("reversed_journal");
    putfield("reversed_journal", "new_journal", new_number);
    putfield("reversed_journal", "old_journal", old_number);
    if (!balanced) fpopmsg("does_not_balance", new_number);
    allowkey(1, 9, 0);
    getkey(0);
    closform("reversed_journal");
}

// Returns -1 when posted and 0 when not. The error list is freed either way and its details are
// not shown, only a message with the journal number; NlReverseJournal then shows the result form
// and returns 2.
int NlPostReversalJournal(const char *new_number)
{
    NlJournalErrors *errors = NlJournalErrorsNew();
    const bool posted = NlPostHeldJournal(new_number, errors) != 0;
    NlJournalErrorsFree(errors);
    if (!posted) fpopmsg("posting_failed", new_number);
    return posted ? -1 : 0;
}
