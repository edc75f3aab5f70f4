// The templates of posted documents applied to the asset register, with the
// re-analysis of capital lines to their category's account. A document is
// applied whole: its assets, templates and re-analysis posting are kept
// together or not at all, and its audit and log lines follow only then.
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "counters.h"
#include "dbihdr.h"
#include "defs.h"
#include "fa_internal.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "korprint.h"
#include "nlpost.h"
#include "nlpostfile.h"
#include "numbered.h"
#include "oprecs.h"
#include "plrecs.h"
#include "predicates.h"
#include "scopes.h"
#include "slrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// The per-line helpers below index ten-element tables or series with no range check, so a line
// number must stay within 0 to 9. Both invoice loops run up to this constant.
constexpr int kLines = 10;
constexpr size_t kTemplateCodeWidth = 10;

std::string sl_template_code(const SlinvX &x, int line)
{
    return fieldtext::trimmed(x.det_fa_tempno + kTemplateCodeWidth * line, 8);
}

// The ten codes are separate members, so they are gathered into a table to be picked by number.
// The pointer returned leads into the record itself, which must outlive its use.
const char *sl_nominal(const SlinvRec &r, int line)
{
    const char *const codes[kLines] = {r.nl_code_0, r.nl_code_1, r.nl_code_2, r.nl_code_3, r.nl_code_4,
                                       r.nl_code_5, r.nl_code_6, r.nl_code_7, r.nl_code_8, r.nl_code_9};
    return codes[line];
}
// The line's base value and its value in the invoice's currency.
double sl_base(const SlinvRec &r, int line)
{
    // The names run against the meaning here: the foreign_value members hold the base value, while
    // sl_currency takes the invoice currency's value from the plain value members.
    const double v[kLines] = {r.foreign_value_0, r.foreign_value_1, r.foreign_value_2, r.foreign_value_3,
                              r.foreign_value_4, r.foreign_value_5, r.foreign_value_6, r.foreign_value_7,
                              r.foreign_value_8, r.foreign_value_9};
    return v[line];
}
double sl_currency(const SlinvRec &r, int line)
{
    const double v[kLines] = {r.value_0, r.value_1, r.value_2, r.value_3, r.value_4,
                              r.value_5, r.value_6, r.value_7, r.value_8, r.value_9};
    return v[line];
}
const char *sl_vat_code(const SlinvRec &r, int line)
{
    const char *const v[kLines] = {r.vat_code_0, r.vat_code_1, r.vat_code_2, r.vat_code_3, r.vat_code_4,
                                   r.vat_code_5, r.vat_code_6, r.vat_code_7, r.vat_code_8, r.vat_code_9};
    return v[line];
}

// With the feature installed the rate comes from the invoice's own totals: a foreign_amount of 150
// over an amount of 100 gives 1.5. An amount of zero cannot be divided by, so the stored exchange
// rate is used then, as it is without the feature.
double invoice_rate(const SlinvRec &r)
{
    if (IsDa0659Installed() && r.amount != 0) return r.foreign_amount / r.amount;
    return r.exchange_rate;
}

// A purchase invoice's line fields: base value, value in the invoice's
// currency, three-character code; its capital lines and their templates.
double pl_base(const PlinvRec &r, int line) { return numbered::number(r, &PlinvRec::foreign_value_0, line); }
double pl_currency(const PlinvRec &r, int line) { return numbered::number(r, &PlinvRec::value_0, line); }
const char *pl_vat_code(const PlinvRec &r, int line) { return numbered::text(r, &PlinvRec::vat_code_0, line); }
const char *pl_nominal(const PlinvRec &r, int line) { return numbered::text(r, &PlinvRec::nl_code_0, line); }
// Only the flag's first character counts, in either case. The cast to unsigned char is needed
// because tolower is undefined for negative values other than EOF.
bool pl_capital(const PlinvX &x, int line) { return std::tolower(static_cast<unsigned char>(x.det_fa_flag[line][0])) == 'c'; }
// Unlike the sales extension, the codes here are reached as separate entries by line, so no offset
// is worked out.
std::string pl_template_code(const PlinvX &x, int line) { return fieldtext::trimmed(x.det_fa_tempno[line], 8); }

// Same rule as for a sales invoice, but the dividend is invoice_total: 240 over an amount of 200
// gives 1.2, and an amount of zero falls back to the stored rate.
double invoice_rate(const PlinvRec &r)
{
    if (IsDa0659Installed() && r.amount != 0) return r.invoice_total / r.amount;
    return r.exchange_rate;
}

void headings(int report_handle)
{
    gettime();
    useprint("fai_creation", report_handle);
    printfld("headings", "message", fmsg("fa_integration", Getsysdate(), Getsystime(), 0));
}

// The transfer work file of a run, removed unless posted.
struct TransferFile {
    std::string name;
    FILE *file = nullptr;
    bool made = false;   // only a file of this run's own is removed
    // The name is the prefix, a unique number and ".t", so "slfn" with number 42 gives "slfn42.t".
    // A failed open is logged with the system's reason and sets the error code to -1; the
    // document's work then stops.
    bool open(const char *prefix)
    {
        name = rmc(fieldtext::printed("%s%d.t", prefix, uniqueno()).c_str());
        file = std::fopen(name.c_str(), "w");
        made = file != nullptr;
        if (!file) {
            printlog(fmsg("fa_work_file_failed", name.c_str(), std::strerror(errno), 0));
            Seterrcode(-1);
        }
        return file != nullptr;
    }
    // The flush is tested as well as the close, since buffered lines may only fail to reach the
    // disk at this point. The pointer is cleared so that the destructor does not close the same
    // file twice. Without an open file the answer is false.
    bool close()
    {
        const bool ok = file && std::fflush(file) == 0 && std::fclose(file) == 0;
        file = nullptr;
        return ok;
    }
    // Runs on each way out of the document's work, early returns included. The file is closed
    // before it is removed, as removing an open file is not portable.
    ~TransferFile()
    {
        if (file) std::fclose(file);
        if (made) std::remove(name.c_str());
    }
};

// The re-analysis posting of a document: 1 posted, 0 refused (the posting
// names its errors on the system print form), and the work file never kept.
bool post_transfer(TransferFile &work)
{
    // The posting opens the file by name, so the lines still held in the stream's buffer must be
    // written out first.
    if (!work.close()) {
        printlog(fmsg("fa_work_file_failed", work.name.c_str(), std::strerror(errno), 0));
        return false;
    }
    // The application context is saved around the posting and put back whether it succeeded or
    // not, so that the caller's later messages and forms run under the caller's own context.
    char saved[APPCTX_SIZE];
    saveapp(saved);
    const bool posted = NlPostTransferFile(work.name.c_str(), "") == 0;
    restapp(saved);
    return posted;
}

// Applies one template by its type: the report kind of its outcome.
int apply(char type, const std::string &code, const char *document, double rate, const FaIntegrationCtx *ctx,
          const char *ledger, int print_handle)
{
    // A positive result means applied, and its value is the kind that FaPrintIntegrationLine
    // prints; zero or below is the matching failure. Kind 2 is missing here because it belongs to
    // the re-analysis lines. Only a creation takes the rate, and only disposals and adjustments
    // take the ledger. An unknown type touches nothing and yields 0.
    switch (type) {
    case 'n': return FaCreateAssetFromTemplate(code.c_str(), document, rate, ctx, print_handle) ? 1 : 0;
    case 'd': return FaDisposeAssetFromTemplate(code.c_str(), document, ctx, ledger, print_handle) ? 3 : -1;
    case 'a': return FaAdjustAssetFromTemplate(code.c_str(), document, ctx, ledger, print_handle) ? 4 : -2;
    default: return 0;
    }
}

// A test's crash (test-only, ORDFEED_TEST_KILL_FA_AFTER_TEMPLATE): the
// process ends without a word once that many templates of a document are
// applied in its open transaction.
void test_kill_point(int applied)
{
    // The invoice loops count a template before they call this, so the number is at least 1, and a
    // variable that is not a number, read as 0, matches nothing. A value of 2 ends the process
    // after the second applied template.
    const char *at = std::getenv("ORDFEED_TEST_KILL_FA_AFTER_TEMPLATE");
    if (at && std::atoi(at) == applied) raise(SIGKILL);
}

// The document's work in one transaction; what it reports and logs comes
// after, and only for what was kept.
bool whole_document(const std::function<bool()> &work)
{
    // Asked before the work starts, while the answer still describes the caller's state. Inside a
    // caller's transaction the work may yet be undone, so the held-back lines are neither written
    // nor dropped here but left to the outermost level.
    const bool outermost = dbi_in_transaction() == 0;
    const bool kept = fa::run_whole(work);
    if (outermost) kept ? fa::flush_after() : fa::drop_after();
    return kept;
}

}  // namespace

namespace {

// An invoice line's detail line: amount in the invoice's currency first,
// its base value second, the year in the from-period columns.
NlTransferDetail invoice_line(const char *account, const char *reference, const char *invoice_date,
                              const char *narrative, double amount, const char *ledger, const char *period,
                              const char *year, double base, const char *posting_date, const char *currency,
                              const char *currency_type, double rate, const char *vat_code, const char *analysis1,
                              const char *analysis2, const char *analysis3)
{
    // The braces zero the members not set below. Note the pairing: base receives the amount in the
    // invoice's currency, transaction the base value and from_period the year. Swapping them by
    // their names would post wrong figures.
    NlTransferDetail d{};
    d.code = account;
    d.reference = reference;
    d.date = invoice_date;
    d.description = narrative;
    d.base = amount;
    d.direct = "N";
    d.ledger = ledger;
    d.period = period;
    d.from_period = year;
    d.transaction = base;
    d.journal_date = posting_date;
    d.currency = currency;
    d.currency_type = currency_type;
    d.rate = rate;
    d.revalue_status = "O";
    d.rate_operator = "*";
    d.vat_code = vat_code;
    d.long_form = 1;
    d.analysis1 = analysis1;
    d.analysis2 = analysis2;
    d.analysis3 = analysis3;
    return d;
}

}  // namespace

extern "C" {

// Returns 1 when written and 0 when not, the reverse of NlWriteHeaderLine, whose success is 0. The
// invoice functions write this line once, ahead of the detail lines.
int FaPutTransferHeader(FILE *file, const char *batch, const char *headerFlag, const char *ledger)
{
    gettime();
    char text[21];   // the message's first twenty bytes, cut between characters
    fieldtext::copy(text, fmsg("summ_post", 0));
    NlTransferHeader h{};
    h.batch_reference = batch;
    h.posting_date = Getsysdate();
    h.batch_text = text;
    h.summarise = 'Y';
    // A null or empty flag becomes a space, so the header's kind is filled in either way.
    h.kind = headerFlag && headerFlag[0] ? headerFlag[0] : ' ';
    h.error_journal = 'Y';
    h.early_period = ' ';
    h.group = LedgerPostingGroup(ledger);
    h.without_link_group = 1;
    char field[32];
    return NlWriteHeaderLine(file, &h, field) == 0 ? 1 : 0;
}

// Writes one detail line, with its optional companion lines, for one invoice line. The sign
// multiplies both the currency amount and the base value. The type selects the narrative only;
// anything other than 'd' or 'a' counts as an addition. Returns 1 only if each line due was
// written.
int FaPutSlTransferLine(FILE *file, int line, const char *account, const char *reference, const void *invoice,
                        const char *period, const char *year, int sign, char type, const void *invoiceExtension)
{
    const SlinvRec inv = typedrow::record_of<SlinvRec>(invoice);
    const SlinvX x = typedrow::record_of<SlinvX>(invoiceExtension);
    const char *narrative_id = type == 'd' ? "FAI_disposals" : type == 'a' ? "FAI_adjustments" : "FAI_additions";
    char narrative[21];   // the message's first twenty bytes, cut between characters
    fieldtext::copy(narrative, fmsg(narrative_id, 0));
    // An invoice without a currency has its base value in both places. With a base value of 150, a
    // currency value of 100 and sign -1, the line carries -100 and -150; with a blank currency it
    // carries -150 twice.
    const double amount = sign * (fieldtext::blank(inv.currency) ? sl_base(inv, line) : sl_currency(inv, line));
    // The stored date is a fixed field that may fill all eight characters without a terminator,
    // hence the bounded length. Holding it in a string also keeps it alive until the detail line
    // is written.
    const std::string date = IsDa0789Installed() ? std::string(inv.eff_date, strnlen(inv.eff_date, 8)) : Getsysdate();
    const NlTransferDetail d = invoice_line(account, reference, inv.invoice_date, narrative, amount, "SI", period,
                                            year, sign * sl_base(inv, line), date.c_str(), inv.currency,
                                            SlCurrencyType(), inv.exchange_rate, sl_vat_code(inv, line),
                                            inv.analysis_1, inv.analysis_2, inv.analysis_3);
    char field[32];
    bool ok = NlWriteDetailLine(file, &d, field) == 0;
    // The companion lines follow their detail line in this order, and each is written only if the
    // one before it succeeded, so a failure stops the group at once.
    if (ok && IsDa0659Installed())
        ok = NlWriteEmuLine(file, x.exrate1, x.exrate2, x.exop1, x.exop2, 0.0, 0.0, "", "", field) == 0;
    if (ok && IsDa0838OrDa0789()) ok = NlWrite0838Line(file, "", "", field) == 0;
    return ok ? 1 : 0;
}

// The purchase counterpart of FaPutSlTransferLine. It takes no type, since capital purchase lines
// are additions, and so the narrative is fixed. The posting date comes from tran_date instead of
// eff_date when the feature is installed.
int FaPutPlTransferLine(FILE *file, int line, const char *account, const char *reference, const void *invoice,
                        const char *period, const char *year, int sign, const void *invoiceExtension)
{
    const PlinvRec inv = typedrow::record_of<PlinvRec>(invoice);
    const PlinvX x = typedrow::record_of<PlinvX>(invoiceExtension);
    // As for sales, a blank currency means the base value serves as the currency amount too.
    const double amount = sign * (fieldtext::blank(inv.currency) ? pl_base(inv, line) : pl_currency(inv, line));
    const std::string date =
        IsDa0789Installed() ? std::string(inv.tran_date, strnlen(inv.tran_date, 8)) : Getsysdate();
    const NlTransferDetail d = invoice_line(account, reference, inv.invoice_date, "FAI additions", amount, "PI",
                                            period, year, sign * pl_base(inv, line), date.c_str(), inv.currency,
                                            PlCurrencyType(), inv.exchange_rate, pl_vat_code(inv, line),
                                            inv.analysis_1, inv.analysis_2, inv.analysis_3);
    char field[32];
    bool ok = NlWriteDetailLine(file, &d, field) == 0;
    if (ok && IsDa0659Installed())
        ok = NlWriteEmuLine(file, x.exrate1, x.exrate2, x.exop1, x.exop2, 0.0, 0.0, "", "", field) == 0;
    if (ok && IsDa0838OrDa0789()) ok = NlWrite0838Line(file, "", "", field) == 0;
    return ok ? 1 : 0;
}

// Gives the category's account for a disposal, an adjustment or, for other types, an addition. The
// buffer needs 17 bytes: sixteen characters and the terminator. It returns 0 and leaves the buffer
// alone when the category cannot be read or the account is blank; no parent category is tried.
int FaCategoryAccount(const char *faDir, const char *category, char *accountOut, char type)
{
    FanlcatRec rec{};
    if (!fa::read_category(faDir, category, rec)) return 0;
    const char *account = type == 'd' ? rec.disp_account : type == 'a' ? rec.adj_account : rec.add_account;
    if (fieldtext::blank(account)) return 0;
    fieldtext::copy(accountOut, 17, account);
    return 1;
}

int FaInvoiceAccount(const char *faDir, const char *category, char *accountOut, int report)
{
    // The parent is tried only when the category was read and its account is blank: "AB12" then
    // falls back to "AB". A category that cannot be read at all goes straight to the failure
    // below.
    FanlcatRec rec{};
    bool found = fa::read_category(faDir, category, rec) != 0;
    // A blank invoice-line account is the two-character parent's.
    if (found && fieldtext::blank(rec.invoice_account))
        found = fa::read_category(faDir, fieldtext::printed("%-2.2s", category).c_str(), rec) != 0;
    if (found && !fieldtext::blank(rec.invoice_account)) {
        fieldtext::copy(accountOut, 17, rec.invoice_account);
        return 1;
    }
    // The message appears only on request, and the buffer stays as the caller left it. The context
    // is switched first so that the message is looked up under this module and not the caller's.
    if (report == 1) {
        AppContextScope app("fa", "fa_integration");
        fpopmsg("can't_find_additions", fieldtext::trimmed(category, 4).c_str());
    }
    return 0;
}

// Returns 0 for a match and -1 otherwise. A lower-case 'x' in the account stands for one character
// of any value, so posted "4120" matches "4xx0". The posted code sets the length compared: "40001"
// fails against "4000", while "40" matches it, as does an empty code.
int FaCodeMatches(const char *postedCode, const char *account)
{
    const size_t n = std::strlen(account);
    for (size_t i = 0; postedCode[i]; ++i) {
        if (i >= n) return -1;
        if (account[i] != postedCode[i] && account[i] != 'x') return -1;
    }
    return 0;
}

// Prints one outcome by kind: 1 created, 2 re-analysed, 3 disposed and 4 adjusted, with 0, -1 and
// -2 for a failed creation, disposal and adjustment. The invoice functions call it only after
// their transaction has ended, so the template is read here in the state that was kept.
int FaPrintIntegrationLine(int kind, const char *templateCode, int templateHandle, void *templateBuffer,
                           const char *reference, const char *account)
{
    AppContextScope app("fa", "fa_integration");
    std::string code = fieldtext::trimmed(templateCode, 8), category, description, asset, source;
    const std::string ref = fieldtext::printed("%-10.10s", reference ? reference : "");
    FatempRec t;
    FatempX x;
    // If the template cannot be read the line is still printed, with the code as passed and the
    // other details empty. A successful read also refreshes the caller's buffer when one is given.
    if (fa::read_template(templateHandle, templateCode, t, x, IsDa0476Installed() != 0, 1)) {
        code = fieldtext::trimmed(t.template_code, 8);
        category = fieldtext::trimmed(t.nl_category, 4);
        description = fieldtext::trimmed(t.description, 20);
        asset = fieldtext::trimmed(t.asset_no, 14);
        // Without the feature no module is taken from the extension, and the template counts as a
        // purchase one.
        source = IsDa0476Installed() ? fieldtext::trimmed(x.fat_module, 2) : "pl";
        if (templateBuffer) std::memcpy(templateBuffer, &t, sizeof t);
    }
    const bool op = source == "op";
    // Puts one space between parts, so "A" and "B" become "A B", with none before the first.
    auto join = [](std::initializer_list<std::string> parts) {
        std::string text;
        for (const auto &p : parts) text += (text.empty() ? "" : " ") + p;
        return text;
    };
    std::string first, second;
    switch (kind) {
    // The failures need two printed lines. The comma joins both assignments under the one case.
    case -2: first = fmsg("fa_adjusterr1", code.c_str(), 0), second = fmsg("fa_adjusterr2", 0); break;
    case -1: first = fmsg("fa_disperr1", code.c_str(), 0), second = fmsg("fa_disperr2", 0); break;
    case 0: first = fmsg("fa_createrr1", code.c_str(), 0), second = fmsg("fa_createrr2", 0); break;
    case 1:
        first = join({fmsg("fa_create1", asset.c_str(), description.c_str(), 0),
                      op ? fmsg("fa_create2_op", ref.c_str(), 0) : fmsg("fa_create2", ref.c_str(), 0),
                      fmsg("fa_create3", code.c_str(), category.c_str(), 0)});
        break;
    // A missing account prints as an empty text, so that no null reaches the message.
    case 2: first = join({fmsg("fa_post1", account ? account : "", 0), fmsg("fa_post2", code.c_str(), category.c_str(), 0)}); break;
    case 3:
        first = join({fmsg("fa_disp1", asset.c_str(), description.c_str(), 0),
                      op ? fmsg("fa_disp2_op", ref.c_str(), 0) : fmsg("fa_disp2", ref.c_str(), 0),
                      fmsg("fa_disp3", code.c_str(), category.c_str(), 0)});
        break;
    default:
        first = join({fmsg("fa_adjust1", asset.c_str(), description.c_str(), 0),
                      op ? fmsg("fa_adjust2_op", ref.c_str(), 0) : fmsg("fa_adjust2", ref.c_str(), 0),
                      fmsg("fa_adjust3", code.c_str(), category.c_str(), 0)});
        break;
    }
    // Templates from order processing use another block of the form as well as their own wording.
    // The second line stays empty for successes and is then not printed.
    const char *block = op ? "detail" : "fai_detail";
    printfld(block, "printline", first.c_str());
    if (!fieldtext::blank(second.c_str())) printfld(block, "printline", second.c_str());
    // Done whether or not the template was read, so a printed line leaves no template locked
    // behind it.
    dbi_unlock(templateHandle, 0);
    return 1;
}

// Reads the invoice afresh, applies the template of each line in a single transaction, and prints
// the outcomes once that has ended. Returns the number of templates applied, or 0 when the invoice
// cannot be read or the document is undone.
int FaIntegrateSlInvoice(int printHandle, int templateHandle, int reportHandle, void *invoice,
                         const FaIntegrationCtx *ctx, void *templateBuffer, const char *headerFlag,
                         const char *period, const char *year, void *invoiceExtension)
{
    AppContextScope app("sl", "invoice_entry");
    SlinvRec inv = typedrow::record_of<SlinvRec>(invoice);
    SlinvX x{};
    char key[FILE_KEY_LEN + 1];
    // Only these four fields of the caller's record matter for the lookup; the read then replaces
    // the rest.
    SlinvRecKey1(key, inv.batch_no, inv.customer, inv.invoice_no, inv.page_no);
    SelectExtensions(TABLE_SLINV, -1);
    if (!FileReadX(TABLE_SLINV, 3, -1, 'D', 1, key, 0, &inv, &x, 0, 0, 0)) return 0;
    // The caller gets the record as read, so its own later work sees the same values that are used
    // here. The extension is handed back only if a buffer was given.
    std::memcpy(invoice, &inv, sizeof inv);
    if (invoiceExtension) std::memcpy(invoiceExtension, &x, sizeof x);
    headings(reportHandle);
    const std::string batch = fieldtext::printed("%-6.6s", inv.batch_no);
    const std::string reference = fieldtext::printed("%-10.10s", inv.invoice_no);
    const double rate = invoice_rate(inv);
    struct Outcome {
        int kind;
        std::string code, account;
    };
    std::vector<Outcome> report;
    int count = 0;
    const bool kept = whole_document([&] {
        // Reset inside the work, so that running it again could not add to an earlier attempt's
        // results.
        report.clear();
        count = 0;
        // Local to the work, so the file is removed as the work ends, with or without a posting.
        TransferFile work;
        // A work file that cannot be made stops the document before anything
        // is applied: its re-analysis could not be posted.
        if (!work.open("slfn")) return false;
        if (!FaPutTransferHeader(work.file, batch.c_str(), headerFlag, "sl")) return false;
        bool posted_any = false;
        for (int line = 0; line < kLines; ++line) {
            const std::string code = sl_template_code(x, line);
            if (code.empty()) continue;
            FatempRec t;
            FatempX tx;
            if (!fa::read_template(templateHandle, code.c_str(), t, tx, true, 0)) {
                // A locked template gives up the whole document, so that it is not half applied.
                // One that cannot be read for another reason is passed over without a report
                // entry.
                if (*Geterrcode() == LOCKED) return false;
                continue;
            }
            const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(tx.fat_template_type[0])));
            const int outcome = apply(type, code, reinterpret_cast<const char *>(&inv), rate, ctx, "sl", printHandle);
            if (outcome <= 0) {
                // Only a template refused before it wrote anything leaves
                // the rest of the document to go on.
                if (!fa::refused()) return false;
                report.push_back({outcome, code, ""});
                continue;
            }
            ++count;
            report.push_back({outcome, code, ""});
            test_kill_point(count);
            // Without glPrompt the asset work stands alone and no transfer line is written.
            if (!ctx->glPrompt) continue;
            // Read again after the template was applied, so the category is the one it now holds.
            // The caller must supply room for a whole FatempRec whenever glPrompt is set.
            FaReadTemplateLocked(templateHandle, code.c_str(), templateBuffer, 0);
            const FatempRec applied = typedrow::record_of<FatempRec>(templateBuffer);
            char account[17] = "";
            // A category without a suitable account leaves the applied template in place and only
            // skips its re-analysis.
            if (!FaCategoryAccount(ctx->faDir, applied.nl_category, account, type)) continue;
            const std::string posted = fieldtext::trimmed(sl_nominal(inv, line), 16);
            const std::string wanted = fieldtext::trimmed(account);
            // The line already sits on an account the category accepts, wildcards included: posted
            // "4120" under "41xx" needs no transfer.
            if (FaCodeMatches(posted.c_str(), wanted.c_str()) == 0) continue;
            if (!FaPutSlTransferLine(work.file, line, account, reference.c_str(), &inv, period, year, 1, type, &x) ||
                !FaPutSlTransferLine(work.file, line, account, reference.c_str(), &inv, period, year, -1, type, &x))
                return false;
            // A separate entry after the template's own, so one line can print twice: first the
            // asset, then the account.
            report.push_back({2, code, wanted});
            posted_any = true;
        }
        // The re-analysis belongs to the document: a posting refused undoes it.
        if (posted_any && !post_transfer(work)) return false;
        return true;
    });
    if (!kept) {
        if (*Geterrcode() == LOCKED) printlog(fmsg("fa_document_left", batch.c_str(), reference.c_str(), 0));
        // Nothing of the document was kept: every template it reached failed.
        for (const auto &r : report) {
            // Turns each success into the failure of the same type: 1 to 0, 3 to -1 and 4 to -2,
            // while failures keep their kind. If a creation and a disposal were applied before the
            // third template proved locked, the report shows 0 and -1 and the function returns 0.
            // Re-analysis entries are left out.
            const int failed = r.kind == 1 ? 0 : r.kind == 3 ? -1 : r.kind == 4 ? -2 : r.kind;
            if (r.kind != 2) FaPrintIntegrationLine(failed, r.code.c_str(), templateHandle, templateBuffer, reference.c_str(), "");
        }
        return 0;
    }
    for (const auto &r : report)
        FaPrintIntegrationLine(r.kind, r.code.c_str(), templateHandle, templateBuffer, reference.c_str(), r.account.c_str());
    return count;
}

// The invoice is the caller's, not read again. Its capital lines are
// additions; their re-analysis goes to the category's invoice-line account
// unless PLFAPOSTNL says "NO".
int FaIntegratePlInvoice(int printHandle, int templateHandle, int reportHandle, void *invoice,
                         const FaIntegrationCtx *ctx, void *templateBuffer, const char *headerFlag,
                         const char *period, const char *year, void *invoiceExtension)
{
    AppContextScope app("pl", "invoice_entry");
    const PlinvRec inv = typedrow::record_of<PlinvRec>(invoice);
    const PlinvX x = typedrow::record_of<PlinvX>(invoiceExtension);
    headings(reportHandle);
    const std::string batch = fieldtext::printed("%-6.6s", inv.batch_no);
    const std::string reference = fieldtext::printed("%-10.10s", inv.invoice_no);
    const double rate = invoice_rate(inv);
    // Both conditions must hold. The key's value is trimmed before the comparison, which is
    // case-sensitive, so only an upper-case "NO" switches the re-analysis off.
    const bool reanalyse = ctx->glPrompt && fieldtext::trimmed(GetSysKey("PLFAPOSTNL", "00")) != "NO";
    struct Outcome {
        int kind;
        std::string code, account;
    };
    std::vector<Outcome> report;
    int count = 0;
    const bool kept = whole_document([&] {
        report.clear();
        count = 0;
        TransferFile work;
        if (!work.open("plfn")) return false;
        if (!FaPutTransferHeader(work.file, batch.c_str(), headerFlag, "pl")) return false;
        bool posted_any = false;
        for (int line = 0; line < kLines; ++line) {
            const std::string code = pl_template_code(x, line);
            // A code alone is not enough: the line must also be flagged as capital.
            if (code.empty() || !pl_capital(x, line)) continue;
            FatempRec t;
            FatempX tx;
            if (!fa::read_template(templateHandle, code.c_str(), t, tx, true, 0)) {
                // The same rule as for sales: a lock gives up the document, another failed read
                // only the line.
                if (*Geterrcode() == LOCKED) return false;
                continue;
            }
            // The template's own type is not consulted; each capital line is applied as a
            // creation.
            const int outcome = apply('n', code, reinterpret_cast<const char *>(&inv), rate, ctx, "pl", printHandle);
            if (outcome <= 0) {
                if (!fa::refused()) return false;
                report.push_back({outcome, code, ""});
                continue;
            }
            ++count;
            report.push_back({outcome, code, ""});
            test_kill_point(count);
            if (!reanalyse) continue;
            FaReadTemplateLocked(templateHandle, code.c_str(), templateBuffer, 0);
            const FatempRec applied = typedrow::record_of<FatempRec>(templateBuffer);
            char account[17] = "";
            // Unlike the sales path, a missing account is announced to the user. The asset is kept
            // and only the re-analysis of this line is skipped.
            if (!FaInvoiceAccount(ctx->faDir, applied.nl_category, account, 1)) continue;
            const std::string posted = fieldtext::trimmed(pl_nominal(inv, line), 16);
            const std::string wanted = fieldtext::trimmed(account);
            if (FaCodeMatches(posted.c_str(), wanted.c_str()) == 0) continue;
            if (!FaPutPlTransferLine(work.file, line, account, reference.c_str(), &inv, period, year, 1, &x) ||
                !FaPutPlTransferLine(work.file, line, account, reference.c_str(), &inv, period, year, -1, &x))
                return false;
            report.push_back({2, code, wanted});
            posted_any = true;
        }
        if (posted_any && !post_transfer(work)) return false;
        return true;
    });
    if (!kept) {
        if (*Geterrcode() == LOCKED) printlog(fmsg("fa_document_left", batch.c_str(), reference.c_str(), 0));
        // Creations are the only templates applied here, so each entry becomes kind 0 with no
        // mapping by type.
        for (const auto &r : report)
            if (r.kind != 2) FaPrintIntegrationLine(0, r.code.c_str(), templateHandle, templateBuffer, reference.c_str(), "");
        return 0;
    }
    for (const auto &r : report)
        FaPrintIntegrationLine(r.kind, r.code.c_str(), templateHandle, templateBuffer, reference.c_str(), r.account.c_str());
    return count;
}

// Applies the templates attached to one order line, each in its own transaction, and returns how
// many succeeded. With three templates of which the second fails, the first and third are kept and
// the result is 2.
int FaIntegrateOrderLine(int printHandle, int templateHandle, int reportHandle, const char *orderLineKey,
                         const FaIntegrationCtx *ctx, void *templateBuffer, int *firstPage)
{
    AppContextScope app("fa", "fa_integration");
    // The caller's flag is cleared once the headings are printed, so a run over many order lines
    // that passes the same flag prints them once. A null pointer prints none.
    if (firstPage && *firstPage) {
        headings(reportHandle);
        *firstPage = 0;
    }
    // The key is padded or cut to exactly 14 characters, and the same text then serves the record
    // lookup, the template list and the asset work.
    const std::string line_key = fieldtext::printed("%-14.14s", orderLineKey);
    OpdetRec line{};
    OpdetX lx{};
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, line_key.c_str());
    SelectExtensions(TABLE_OPDET, TABLE_OPDETFA);
    if (!FileReadX(TABLE_OPDET, 3, -1, 'D', 1, key, 0, &line, &lx, 0, 0, 0)) return 0;
    // The type belongs to the order line, so all its templates are applied the same way.
    const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(lx.template_type[0])));
    if (std::tolower(static_cast<unsigned char>(lx.templates_attached[0])) == 'n') return 0;
    const std::vector<std::string> codes = fa::line_templates(line_key);
    int count = 0;
    for (const auto &code : codes) {
        // Each template of the line stands on its own outcome.
        int outcome = 0;
        whole_document([&] {
            outcome = apply(type, code, line_key.c_str(), 1, ctx, "op", printHandle);
            return outcome > 0;
        });
        if (outcome > 0) ++count;
        else if (type == 'd') outcome = -1;
        else if (type == 'a') outcome = -2;
        FaPrintIntegrationLine(outcome, code.c_str(), templateHandle, templateBuffer, line_key.c_str(), "");
    }
    return count;
}

// Creates one asset for each unit of the quantity, all or none, and returns the number created.
// The line's text must begin with 'y' or 'Y', followed by one other character and then the
// eight-character template code: "y FA000012" gives "FA000012".
int FaIntegratePoInvoiceLine(int printHandle, int templateHandle, int reportHandle, const void *document,
                             double quantity, const FaIntegrationCtx *ctx, void *templateBuffer, const char *poLine,
                             int printHeadings)
{
    AppContextScope app("po", "po_invoice_posting");
    if (printHeadings) headings(reportHandle);
    if (std::tolower(static_cast<unsigned char>(poLine[0])) != 'y') return 0;
    const std::string code = fieldtext::trimmed(poLine + 2, 8);
    // A first look that stops early if the template cannot be read. The lock is released at once,
    // since the work below reads the template again for each unit.
    if (!FaReadTemplateLocked(templateHandle, code.c_str(), templateBuffer, 0)) return 0;
    dbi_unlock(templateHandle, 0);
    int count = 0;
    std::vector<std::string> invoices;
    const bool kept = whole_document([&] {
        count = 0;
        invoices.clear();
        // A fraction counts as a further unit: 2.5 runs for 0, 1 and 2 and makes three assets. A
        // quantity of zero or less makes none.
        for (int n = 0; n < quantity; ++n) {
            FatempRec t;
            FatempX tx;
            if (!fa::read_template(templateHandle, code.c_str(), t, tx, false, 1)) return false;
            // The first unit uses the number already in the template. Each later one, unless it
            // adds to an existing asset, needs a new number, stored in the template before the
            // creation, which is given only the template's code.
            if (t.add_to_existing == 0 && n > 0) {
                char number[16] = "";
                if (!FaNextTemplateAssetNumber(number)) return false;
                fieldtext::copy(t.asset_no, number);
                if (ARewriteRow(templateHandle, t) < 0) return false;
            }
            if (!FaCreateAssetFromTemplate(code.c_str(), static_cast<const char *>(document), 1, ctx, printHandle))
                return false;
            ++count;
            invoices.push_back(fieldtext::trimmed(t.invoice_no, 10));
        }
        return true;
    });
    // Nothing was kept, so one failure line stands for the whole quantity, however many units had
    // been created before the stop.
    if (!kept) {
        FaPrintIntegrationLine(0, code.c_str(), templateHandle, templateBuffer, "", "");
        return 0;
    }
    for (const auto &invoice : invoices)
        FaPrintIntegrationLine(1, code.c_str(), templateHandle, templateBuffer, invoice.c_str(), "");
    return count;
}

}  // extern "C"
