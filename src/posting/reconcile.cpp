// Invoice reconciliation of both ledgers and the extra fields of an invoice.
#include "reconcile.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "currency.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kLines = 10;
constexpr size_t kInvoiceKey = 24;   // batch 6, account 8, reference 10

// Where a ledger's page keeps its ten lines: each analysis field's ten slots
// lie one after another.
struct SlPages {
    using Rec = SlinvRec;
    static constexpr int table = TABLE_SLINV;
    static constexpr const char *module = "sl";
    static constexpr size_t base0 = offsetof(SlinvRec, value_0);
    static constexpr size_t currency0 = offsetof(SlinvRec, foreign_value_0);
    static constexpr size_t type0 = offsetof(SlinvRec, goods_vat_0);
    static constexpr size_t type_step = sizeof(SlinvRec::goods_vat_0);
    // The sales key has a fourth part, left empty here; reconcile keeps just the first 24 bytes,
    // which all pages of an invoice share.
    static char *key(char *out, const char *batch, const char *account, const char *reference)
    {
        return SlinvRecKey1(out, batch, account, reference, "");
    }
};
// Offset arithmetic on the lines holds only if slot 9 lies exactly nine steps after slot 0. A
// field inserted between them stops the build here instead of shifting amounts silently.
static_assert(offsetof(SlinvRec, value_9) == SlPages::base0 + 9 * sizeof(double));
static_assert(offsetof(SlinvRec, foreign_value_9) == SlPages::currency0 + 9 * sizeof(double));
static_assert(offsetof(SlinvRec, goods_vat_9) == SlPages::type0 + 9 * SlPages::type_step);

// The purchase counterpart, with the same member names so that the templates below work on either
// ledger. Its key has no fourth part.
struct PlPages {
    using Rec = PlinvRec;
    static constexpr int table = TABLE_PLINV;
    static constexpr const char *module = "pl";
    static constexpr size_t base0 = offsetof(PlinvRec, value_0);
    static constexpr size_t currency0 = offsetof(PlinvRec, foreign_value_0);
    static constexpr size_t type0 = offsetof(PlinvRec, goods_vat_0);
    static constexpr size_t type_step = sizeof(PlinvRec::goods_vat_0);
    static char *key(char *out, const char *batch, const char *account, const char *reference)
    {
        return PlinvRecKey1(out, batch, account, reference);
    }
};
static_assert(offsetof(PlinvRec, value_9) == PlPages::base0 + 9 * sizeof(double));
static_assert(offsetof(PlinvRec, foreign_value_9) == PlPages::currency0 + 9 * sizeof(double));
static_assert(offsetof(PlinvRec, goods_vat_9) == PlPages::type0 + 9 * PlPages::type_step);

template <class Rec>
double amount_at(const Rec &page, size_t first, int line)
{
    double value;
    std::memcpy(&value, reinterpret_cast<const char *>(&page) + first + line * sizeof value, sizeof value);
    return value;
}

template <class Rec>
void set_amount_at(Rec &page, size_t first, int line, double value)
{
    std::memcpy(reinterpret_cast<char *>(&page) + first + line * sizeof value, &value, sizeof value);
}

// Reads every page of the invoice in key order (with lock when asked), the
// first by the key itself: false when a read failed other than by ending.
template <class P, class Each>
bool each_page(int handle, const std::string &invoice, int lock, Each each)
{
    typename P::Rec page{};
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, invoice.c_str());
    int mode = ModeNumber('D');
    for (int n = 0;; ++n, mode = ModeNumber('N')) {
        const int status = AReadRow(handle, mode, key, 1, lock, page);
        // A page locked elsewhere fails the walk at once, even on the first read, rather than
        // being passed over.
        if (status == LOCKED || status == FLOCKED) return false;
        if (status < 0) {
            // The continue still runs the loop's step, which switches the mode to N, so a miss on
            // the exact key is tried once more as a read of the following page.
            if (mode == ModeNumber('D')) continue;   // no page of exactly the key: the next is the first
            return status == ENDFILE || status == MISSING;
        }
        // The record begins with its key fields, so its first 24 bytes tell whether the page still
        // belongs to the invoice. A page of another invoice is the normal end of the walk.
        if (std::strncmp(reinterpret_cast<const char *>(&page), invoice.c_str(), kInvoiceKey) != 0) return true;
        // The callback can stop the walk by giving false, which counts as a failure; a failed
        // rewrite is reported this way.
        if (!each(page)) return false;
    }
}

// The line the difference goes to: the goods line of the largest base
// amount, else the largest line of another type; the first of equals.
struct Chosen {
    // A page or line of -1 means nothing was chosen. Starting size at -1 lets an amount of 0 be
    // taken, and the strict comparison keeps the first of equals: offers of -50, 50 and 20 leave
    // the -50 line chosen.
    int page = -1, line = -1;
    double size = -1;
    void offer(int p, int l, double amount)
    {
        if (std::fabs(amount) > size) {
            page = p;
            line = l;
            size = std::fabs(amount);
        }
    }
};

template <class P>
int reconcile(int handle, CurrConversion *conversion, const char *batch, const char *account,
              const char *reference, int popup, int log)
{
    AppContextScope context(P::module, "system");
    // A negative handle means the caller has none, so the ledger's own invoice table is used.
    if (handle < 0) handle = FileHandle(P::table, 4);
    char key[FILE_KEY_LEN + 1];
    const std::string invoice(P::key(key, batch, account, reference), kInvoiceKey);
    const std::string base_currency = fieldtext::trimmed(GetSysKey("BASECURR", "00"));
    const int decimals = CurrDecimalsForMode(base_currency.c_str(), -1);

    double base_sum = 0, currency_sum = 0;
    Chosen goods, other;
    goods.size = 0;   // a goods line of amount 0 is no goods line to correct
    int pages = 0;
    each_page<P>(handle, invoice, 0, [&](const typename P::Rec &page) {
        for (int l = 0; l < kLines; ++l) {
            const double base = amount_at(page, P::base0, l);
            // Rounded after each line so that binary residue does not build up over many lines and
            // pass for a difference.
            base_sum = voskround(base_sum + base, decimals);
            currency_sum += amount_at(page, P::currency0, l);
            const char type = reinterpret_cast<const char *>(&page)[P::type0 + l * P::type_step];
            (type == 'G' ? goods : other).offer(pages, l, base);
        }
        // Counts the pages from 0 while lines are offered, so a chosen page number is the page's
        // position in key order. The final count is checked against the second pass.
        ++pages;
        return true;
    });
    if (pages == 0) return 0;
    const double converted = CurrConvert(currency_sum, conversion, -1);
    // Rounding comes before the test for zero: with 2 decimals, a gap of 0.004 is no difference
    // and the invoice stays untouched.
    const double difference = voskround(converted - base_sum, decimals);
    if (difference == 0) return 0;
    const char *none = nullptr;
    const std::string what = fieldtext::trimmed(batch) + " " + fieldtext::trimmed(account) + " " +
                             fieldtext::trimmed(reference);
    if (converted == 0 && currency_sum != 0) {
        // A conversion that gives nothing would wipe the invoice's amounts.
        if (popup) fpopmsg("reconcile_failed", what.c_str(), none);
        if (log) printlog(fmsg("reconcile_failed", what.c_str(), none), none);
        return -1;
    }
    // Goods win whatever their size: a goods line of 30 takes the difference even beside another
    // line of 500.
    Chosen fix = goods.line >= 0 ? goods : other;
    // Neither has a line when all lines are goods with amount 0. The difference then goes to the
    // first line of the first page.
    if (fix.line < 0) fix.page = fix.line = 0;

    TransactionScope tx;
    tx.begin();
    int page_no = 0;
    // Reads with lock and in the same key order as the first pass, so page_no reaches the page
    // that was chosen there.
    const bool rewritten = each_page<P>(handle, invoice, 1, [&](typename P::Rec &page) {
        // The invoice total is repeated on the pages, so all of them are rewritten and not just
        // the one with the corrected line.
        page.amount = converted;
        if (page_no == fix.page)
            set_amount_at(page, P::base0, fix.line, amount_at(page, P::base0, fix.line) + difference);
        ++page_no;
        return ARewriteRow(handle, page) >= 0;
    });
    // Success needs the same number of pages as in the first pass. If a page came or went in
    // between, the chosen position and the sums no longer fit, and the end is asked for as a
    // failure.
    if (!tx.end(rewritten && page_no == pages)) {
        if (popup) fpopmsg("reconcile_failed", what.c_str(), none);
        if (log) printlog(fmsg("reconcile_failed", what.c_str(), none), none);
        return -1;
    }
    // Told only once the pages are stored: one note a page rewritten.
    auto text = [&](double v) { return fieldtext::stripped(fieldtext::printed("%.*f", decimals, v).c_str()); };
    const std::string b = fieldtext::trimmed(batch), a = fieldtext::trimmed(account), r = fieldtext::trimmed(reference),
                      p = std::to_string(fix.page + 1), l = std::to_string(fix.line + 1), d = text(difference),
                      s = text(base_sum), c = text(converted);
    for (int n = 0; n < pages && (popup || log); ++n) {
        // The order is fixed by the message: batch, account, reference, page, line, difference,
        // old base sum, converted total.
        const char *args[] = {b.c_str(), a.c_str(), r.c_str(), p.c_str(), l.c_str(), d.c_str(), s.c_str(), c.c_str()};
        if (popup) fpopmsg("reconcile_invoice", args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], none);
        if (log)
            printlog(fmsg("reconcile_invoice", args[0], args[1], args[2], args[3], args[4], args[5], args[6], args[7], none),
                     none);
    }
    return 1;
}

// ---- extra fields ----

constexpr int kExtras = 5;

// The screen works on its own buffers; the caller's row changes on F9 only.
struct ExtraBuffers {
    // Each text buffer is one longer than its screen picture, for the terminator: 31 for S30, 11
    // for S10, 2 for S1. Change the two together.
    char payment_ref[31] = "", received[9] = "";
    char desc[kExtras][31] = {}, anal[kExtras][11] = {}, flag[kExtras][2] = {}, date[kExtras][9] = {};
    double num[kExtras] = {};
};

// The rows hold numbered single fields, not arrays. Collecting their addresses lets one loop copy
// all five sets, for either ledger's row type.
template <class Row>
void load(ExtraBuffers &b, const Row &r)
{
    fieldtext::copy(b.payment_ref, r.payment_ref);
    fieldtext::copy(b.received, r.received_date);
    const char *desc[] = {r.extra_desc01, r.extra_desc02, r.extra_desc03, r.extra_desc04, r.extra_desc05};
    const char *anal[] = {r.extra_anal01, r.extra_anal02, r.extra_anal03, r.extra_anal04, r.extra_anal05};
    const char *flag[] = {r.extra_flag01, r.extra_flag02, r.extra_flag03, r.extra_flag04, r.extra_flag05};
    const char *date[] = {r.extra_date01, r.extra_date02, r.extra_date03, r.extra_date04, r.extra_date05};
    const double num[] = {r.extra_num01, r.extra_num02, r.extra_num03, r.extra_num04, r.extra_num05};
    for (int i = 0; i < kExtras; ++i) {
        fieldtext::copy(b.desc[i], desc[i]);
        fieldtext::copy(b.anal[i], anal[i]);
        fieldtext::copy(b.flag[i], flag[i]);
        fieldtext::copy(b.date[i], date[i]);
        b.num[i] = num[i];
    }
}

// The way back from load; the two must cover the same fields, or an edit would be lost.
template <class Row>
void store(const ExtraBuffers &b, Row &r)
{
    fieldtext::copy(r.payment_ref, b.payment_ref);
    fieldtext::copy(r.received_date, b.received);
    char *desc[] = {r.extra_desc01, r.extra_desc02, r.extra_desc03, r.extra_desc04, r.extra_desc05};
    char *anal[] = {r.extra_anal01, r.extra_anal02, r.extra_anal03, r.extra_anal04, r.extra_anal05};
    char *flag[] = {r.extra_flag01, r.extra_flag02, r.extra_flag03, r.extra_flag04, r.extra_flag05};
    char *date[] = {r.extra_date01, r.extra_date02, r.extra_date03, r.extra_date04, r.extra_date05};
    for (int i = 0; i < kExtras; ++i) {
        // The pointer array has lost the field sizes, so the size of the first field stands for
        // all five of its kind.
        fieldtext::copy(desc[i], sizeof r.extra_desc01, b.desc[i]);
        fieldtext::copy(anal[i], sizeof r.extra_anal01, b.anal[i]);
        fieldtext::copy(flag[i], sizeof r.extra_flag01, b.flag[i]);
        fieldtext::copy(date[i], sizeof r.extra_date01, b.date[i]);
    }
    r.extra_num01 = b.num[0];
    r.extra_num02 = b.num[1];
    r.extra_num03 = b.num[2];
    r.extra_num04 = b.num[3];
    r.extra_num05 = b.num[4];
}

// Prompt names take a plain number, field names two digits: index 0 gives desc_prompt_1 here and
// extra_desc01 from the function below.
std::string numbered(const char *name, int i) { return name + std::to_string(i + 1); }
std::string extra(const char *name, int i) { return fieldtext::printed("%s%02d", name, i + 1); }

// Shows the form, lets the buffers be edited or just viewed, and gives the key that ended it, 1 or
// 9. The caller's row is not touched here; the caller decides from the key whether to store.
int extra_fields(const char *module, ExtraBuffers &b, int decimals, bool display_only, bool edit_payment_ref,
                 bool dates)
{
    constexpr const char *kForm = "extra_header";
    AppContextScope context(module, "extra_fields");
    openform(kForm);
    useform(kForm);
    const char *none = nullptr;
    for (const char *prompt : {"desc_prompt_", "anal_prompt_", "flag_prompt_", "num_prompt_", "date_prompt_"})
        for (int i = 0; i < kExtras; ++i) {
            // The form's prompt field and the message with its text go by the same name.
            const std::string name = numbered(prompt, i);
            putfield(kForm, name.c_str(), fmsg(name.c_str(), none), none);
        }
    const int shown = display_only ? SA_CAPTION : 0;
    // With 2 decimals the picture is N20.2; a negative count is taken as 0.
    const std::string number_picture = "N20." + std::to_string(decimals < 0 ? 0 : decimals);
    AccessClear();
    int item = 0;
    // The payment reference is item 1 even when it is a mere caption. That is why the entry starts
    // at item 2 when it cannot be edited.
    AccessScreen(++item, "payment_reference", edit_payment_ref ? shown : SA_CAPTION, b.payment_ref, "S30");
    // Items are numbered as they are added, so leaving out the dates moves the following ones up
    // without a gap.
    if (dates) AccessScreen(++item, "invoice_rec_date", shown, b.received, "D");
    for (int i = 0; i < kExtras; ++i) AccessScreen(++item, extra("extra_desc", i).c_str(), shown, b.desc[i], "S30");
    for (int i = 0; i < kExtras; ++i) AccessScreen(++item, extra("extra_anal", i).c_str(), shown, b.anal[i], "S10");
    for (int i = 0; i < kExtras; ++i) AccessScreen(++item, extra("extra_flag", i).c_str(), shown, b.flag[i], "S1");
    for (int i = 0; i < kExtras; ++i)
        AccessScreenNumber(++item, extra("extra_num", i).c_str(), shown, &b.num[i], number_picture.c_str());
    if (dates)
        for (int i = 0; i < kExtras; ++i) AccessScreen(++item, extra("extra_date", i).c_str(), shown, b.date[i], "D");
    newput();
    setkeys(9, 1, 0);
    int key;
    *Getfieldnum() = edit_payment_ref ? 1 : 2;
    do {
        WRecordSourceLocation(display_only ? "GETKEY" : "GET", __FILE__, __LINE__);
        // Display mode just waits for a key, while edit mode runs the field entry. Keys other than
        // 1 and 9 go round again.
        key = display_only ? getkey(0) : newget();
    } while (key != 1 && key != 9);
    allowkey(0);
    closform(kForm);
    return key;
}

} // namespace

extern "C" {

int SlReconcileInvoice(int handle, CurrConversion *conversion, const char *batch, const char *account,
                       const char *reference, int popup, int log)
{
    return reconcile<SlPages>(handle, conversion, batch, account, reference, popup, log);
}

int PlReconcileInvoice(int handle, CurrConversion *conversion, const char *batch, const char *account,
                       const char *reference, int popup, int log)
{
    return reconcile<PlPages>(handle, conversion, batch, account, reference, popup, log);
}

// The sales screen shows the dates, and its payment reference can be edited unless display_only is
// set. The two unnamed parameters are ignored. The row must not be null, as it is read before the
// screen opens.
int SlExtraFieldsScreen(SlExtraFieldsRec *row, int, int, int decimals, int display_only)
{
    ExtraBuffers b;
    load(b, *row);
    const int key = extra_fields("sl", b, decimals, display_only != 0, true, true);
    if (key == 9 && !display_only) store(b, *row);
    return key;
}

int PlExtraFieldsScreen(PlExtraFieldsRec *row, int, int, int decimals, int no_dates, int display_only)
{
    ExtraBuffers b;
    load(b, *row);
    // When this setting is yes, the payment reference is shown but cannot be changed.
    const bool payment_ref_fixed = IsSysKeyYes("PLPAYREF", "00") != 0;
    const int key = extra_fields("pl", b, decimals, display_only != 0, !payment_ref_fixed, !no_dates);
    // All fields are copied back, including dates that were not shown; those keep their values
    // because load filled the buffers from the same row. In display mode key 9 stores nothing.
    if (key == 9 && !display_only) store(b, *row);
    return key;
}

} // extern "C"
