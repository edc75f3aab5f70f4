// The asset templates of invoice lines while invoices are entered: the codes
// on the entry form, the line under the cursor, the purchase line's check
// against its template, copies kept in the caller's holding table so that an
// abandoned entry can put them back, the deletion of a batch's templates and
// the department of a nominal code.
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fa_internal.h"
#include "fatemplates.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "plrecs.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "slrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Lines are numbered 0 to 9 in this code, while form rows run from 1 to 10. The value 10 doubles
// as the answer "no line" in line_of_field.
constexpr int kLines = 10;
// Length of the key that opens an invoice record. walk_invoices cuts these bytes off the front of
// the record, so the key must stay the first thing in it.
constexpr size_t kInvoiceKey = 24;
constexpr int kAnalysisCodes = 9;

#pragma pack(push, 1)
// Rows of the holding table the invoice-entry program owns: a key, then the
// template (and, for sales invoices, its extension).
struct PlHoldRow {
    // The key must come first and be 34 bytes long: it is the key the holding table is searched
    // by, and the whole struct is written out as the stored row.
    char key[34];
    FatempRec tpl;
};
// Same key layout as the purchase row, with the extension behind the template, so a sales restore
// can put back both halves together.
struct SlHoldRow {
    char key[34];
    FatempRec tpl;
    FatempX x;
};
#pragma pack(pop)
// sizeof goes to ARead and AWrite as the row length, so any change in FatempRec, FatempX or the
// packing must stop the build here. The sums are 34 + 500 = 534 and 534 + 116 = 650.
static_assert(sizeof(PlHoldRow) == 534, "purchase holding row");
static_assert(sizeof(SlHoldRow) == 650, "sales holding row");

// One value for the whole process, shared by all callers of FaRememberValue. It lasts until
// another text replaces it or forget_remembered clears it.
std::string remembered_value;
void forget_remembered() { remembered_value.clear(); }
// The variable exists for its initialiser, which hands forget_remembered to the run state during
// static initialisation.
const int g_registered = RegisterRunState(forget_remembered);

template <typename Row>
void set_hold_key(Row &row, const std::string &text)
{
    // Clears the whole field first, so that the bytes after a short text are zero and not
    // leftovers.
    std::memset(row.key, 0, sizeof row.key);
    fieldtext::copy(row.key, sizeof row.key, text.c_str());
}

std::string line_hold_key(const std::string &invoice_key, int line)
{
    return fieldtext::printed("%-28s%4d", invoice_key.c_str(), line);
}

// Key of a copy kept by template code: "temp", then the code padded to eight, 12 characters in
// all. It belongs to no invoice line, so restore_templates does not look for it;
// FaRestoreTemplateByCode does.
std::string code_hold_key(const char *code) { return fieldtext::printed("%-4s%-8s", "temp", fieldtext::trimmed(code, 8).c_str()); }

template <typename Row>
bool read_hold(int holding, const std::string &key_text, Row &row)
{
    // A negative handle means there is no holding table, which counts as "no copy kept".
    if (holding < 0) return false;
    char key[sizeof row.key + 1];
    fieldtext::copy(key, sizeof key, key_text.c_str());
    KeepStatus keep;
    return ARead(holding, 1, key, 1, 0, &row, sizeof row) >= 0;
}

template <typename Row>
bool write_hold(int holding, const Row &row)
{
    return AWrite(holding, &row, sizeof row, 0) >= 0;
}

// Line i of ten amounts that lie one after another from first.
double nth(const double &first, int i)
{
    // The amounts are separate members of the record, so the value is copied out by byte offset: i
    // = 3 reads the eight bytes at offset 24. The parameter has to be a reference, because its
    // address is the start of the run; i must stay within 0 to 9.
    double v;
    std::memcpy(&v, reinterpret_cast<const char *>(&first) + sizeof(double) * i, sizeof v);
    return v;
}

// The purchase and sales invoices with their fixed-asset extension, seen the
// same way: the key, the posting indicator, and per line the flag and code.
struct PlSide {
    using Rec = PlinvRec;
    using X = PlinvX;
    // The function templates below reach an invoice through these members alone, so PlSide and
    // SlSide must offer the same names with the same meaning.
    static constexpr int file = TABLE_PLINV;
    static constexpr int ext = TABLE_PLPIFAX;
    static char flag(const X &x, int i) { return x.det_fa_flag[i][0]; }
    static std::string code(const X &x, int i) { return fieldtext::trimmed(x.det_fa_tempno[i], 8); }
    static double value(const Rec &r, int i) { return nth(r.foreign_value_0, i); }   // the base value
    static char posting(const Rec &r) { return r.posting_ind[0]; }
};
struct SlSide {
    using Rec = SlinvRec;
    using X = SlinvX;
    static constexpr int file = TABLE_SLINV;
    static constexpr int ext = TABLE_SLINVFA;
    static char flag(const X &x, int i) { return x.det_fa_flag[2 * i]; }
    static std::string code(const X &x, int i) { return fieldtext::trimmed(x.det_fa_tempno + 10 * i, 8); }
    static double value(const Rec &r, int i) { return nth(r.value_0, i); }   // the currency value
    static char posting(const Rec &r) { return r.posting_ind[0]; }
};

// Walks the invoices from start while the first width characters of their
// key equal start's; visit gets each invoice with its extension.
template <typename Side, typename Visit>
void walk_invoices(int handle, const char *start, size_t width, Visit visit)
{
    // Takes at most width characters, so start may be a fixed-width field without a terminator. A
    // null start becomes an empty key.
    const std::string from(start ? start : "", start ? strnlen(start, width) : 0);
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, from.c_str());
    typename Side::Rec inv{};
    typename Side::X x{};
    auto read = [&](char mode) {
        // Selected again before each read, because visit may select the template extension in
        // between, as put_back_with_extension does.
        SelectExtensions(Side::file, Side::ext);
        return FileReadX(Side::file, -1, handle, mode, 1, key, 0, &inv, &x, 0, 0, 0) != 0;
    };
    // The first read positions at the start key and the following ones step forward in key order,
    // so the invoices sharing the prefix come one after another.
    for (bool more = fa::read_first_at(read); more; more = read('N')) {
        const std::string own(reinterpret_cast<const char *>(&inv), kInvoiceKey);
        // The first invoice with another prefix ends the walk; nothing behind it in key order can
        // match again.
        if (!fieldtext::same_padded(own.substr(0, width).c_str(), from.c_str(), width)) return;
        visit(own, inv, x);
        // Continues from the invoice just visited, whatever the visit itself read or wrote.
        fieldtext::copy(key, own.c_str());
    }
}

// Reads the template row by its code without the extension. With lock 1 the row is held for a
// following rewrite; with 0 it is just looked at.
bool read_template_plain(int handle, const std::string &code, FatempRec &rec, int lock)
{
    char key[FATEMP_M_KEY1_LEN + 1];
    FatempRecKey1(key, code.c_str());
    return AReadRow(handle, 1, key, 1, lock, rec) >= 0;
}

bool open_templates(fa::Table &templates, const char *faDir, int report)
{
    return FaTemplateFileOpen(&templates.handle, 1, faDir, report) != 0;
}

// The template written back over its row, or written new when it is gone.
bool put_back(int handle, const FatempRec &copy)
{
    // The content read here is thrown away. The read tells whether the row still exists, and locks
    // it as the current row that ARewriteRow replaces.
    FatempRec current{};
    if (read_template_plain(handle, fieldtext::trimmed(copy.template_code, 8), current, 1))
        return ARewriteRow(handle, copy) >= 0;
    return AWriteRow(handle, copy) >= 0;
}

bool put_back_with_extension(int handle, const FatempRec &copy, const FatempX &x)
{
    // As in put_back, the rows read serve to find and lock the template; what gets stored is the
    // copy and its extension x.
    FatempRec current{};
    FatempX cx{};
    const std::string code = fieldtext::trimmed(copy.template_code, 8);
    if (fa::read_template(handle, code.c_str(), current, cx, true, 1)) {
        // The extended write goes by the selected extension, so the selection is made directly
        // before it on both paths.
        SelectExtensions(TABLE_FATEMP, TABLE_FATEMPA);
        return FileRewriteX(TABLE_FATEMP, -1, handle, &copy, &x, nullptr, 0, 0) != 0;
    }
    SelectExtensions(TABLE_FATEMP, TABLE_FATEMPA);
    return FileWriteX(TABLE_FATEMP, -1, handle, &copy, &x, 0, 0, 0) != 0;
}

// Keeps a copy of each template the invoice's lines name, under the invoice key and line number.
// Lines without a code and codes without a readable template are passed over.
template <typename Side>
void save_templates(const char *faDir, int invoiceHandle, int holding, const char *invoiceKey)
{
    fa::Table templates;
    if (!open_templates(templates, faDir, 1)) return;
    walk_invoices<Side>(invoiceHandle, invoiceKey, kInvoiceKey, [&](const std::string &own, auto &, auto &x) {
        for (int i = 0; i < kLines; ++i) {
            const std::string code = Side::code(x, i);
            if (code.empty()) continue;
            const std::string hold_key = line_hold_key(own, i);
            if constexpr (std::is_same_v<Side, PlSide>) {
                PlHoldRow row{};
                FatempX unused{};
                if (!fa::read_template(templates.handle, code.c_str(), row.tpl, unused, false, 0)) continue;
                PlHoldRow existing{};
                // The first copy wins. A second save during the same entry would otherwise replace
                // the original template with one already changed, and a restore could no longer go
                // back to the start.
                if (read_hold(holding, hold_key, existing)) continue;
                set_hold_key(row, hold_key);
                write_hold(holding, row);
            } else {
                SlHoldRow row{};
                if (!fa::read_template(templates.handle, code.c_str(), row.tpl, row.x, true, 1)) continue;
                // The template was read with a lock, but a copy is all that is needed, so the lock
                // goes before the holding table is touched.
                dbi_unlock(templates.handle, 0);
                SlHoldRow existing{};
                if (read_hold(holding, hold_key, existing)) continue;
                set_hold_key(row, hold_key);
                write_hold(holding, row);
            }
        }
    });
}

// A test's crash (test-only, ORDFEED_TEST_KILL_FA_AFTER_RESTORE): the
// process ends without a word once that many templates of an invoice are put
// back in its open transaction.
void test_kill_point(int restored)
{
    // The count starts at 1, so a value of 3 ends the process after the third template, while text
    // that is not a number gives 0 and matches nothing.
    const char *at = std::getenv("ORDFEED_TEST_KILL_FA_AFTER_RESTORE");
    if (at && std::atoi(at) == restored) raise(SIGKILL);
}

// width: how much of invoiceKey the invoices share (the whole invoice key,
// or the batch range a deletion walked).
template <typename Side>
void restore_templates(const char *faDir, const char *invoiceKey, int holding, int invoiceHandle,
                       size_t width = kInvoiceKey)
{
    fa::Table templates;
    if (!open_templates(templates, faDir, 1)) return;
    walk_invoices<Side>(invoiceHandle, invoiceKey, width, [&](const std::string &own, auto &, auto &x) {
        // One transaction per invoice, not per walk: a failure in one invoice does not undo those
        // restored before it.
        TransactionScope tx;   // an invoice's templates are put back whole
        tx.begin();
        bool ok = true;
        int restored = 0;
        for (int i = 0; i < kLines; ++i) {
            // Flag 'c' marks the lines whose template is put back; lines with another flag keep
            // theirs as it is.
            if (Side::flag(x, i) != 'c') continue;
            const std::string hold_key = line_hold_key(own, i);
            if constexpr (std::is_same_v<Side, PlSide>) {
                PlHoldRow row{};
                // A line without a kept copy is no failure. It is skipped and leaves ok as it was.
                if (!read_hold(holding, hold_key, row)) continue;
                // The put-back stands before "&& ok" so that it still runs after an earlier line
                // has failed. Turned round, the first failure would skip the rest.
                ok = put_back(templates.handle, row.tpl) && ok;
            } else {
                SlHoldRow row{};
                if (!read_hold(holding, hold_key, row)) continue;
                ok = put_back_with_extension(templates.handle, row.tpl, row.x) && ok;
            }
            test_kill_point(++restored);
        }
        // One failed line makes ok false, and the transaction is then ended as failed for the
        // whole invoice.
        tx.end(ok);
    });
}

// Carries line values from the invoice into the templates, after an invoice was changed. The side
// decides which amount counts: the base value for purchases, the currency value for sales.
template <typename Side>
void refresh_values(const char *faDir, int invoiceHandle, int holding, const char *invoiceKey)
{
    fa::Table templates;
    if (!open_templates(templates, faDir, 1)) return;
    walk_invoices<Side>(invoiceHandle, invoiceKey, kInvoiceKey, [&](const std::string &, auto &inv, auto &x) {
        for (int i = 0; i < kLines; ++i) {
            const std::string code = Side::code(x, i);
            if (code.empty()) continue;
            FatempRec t{};
            if (read_template_plain(templates.handle, code, t, 1)) {
                // The row is rewritten just when the amounts differ: a cost of 500 against a line
                // of 450 becomes 450, while equal amounts cause no write.
                if (t.capital_cost != Side::value(inv, i)) {
                    t.capital_cost = Side::value(inv, i);
                    ARewriteRow(templates.handle, t);
                }
                // Releases the lock from the read above, whether or not the row was rewritten.
                dbi_unlock(templates.handle, 0);
            } else if (holding >= 0) {
                // The template could not be read, so the copy kept under its code is put back, if
                // there is one. Copies kept per invoice line are not consulted here.
                FaRestoreTemplateByCode(faDir, code.c_str(), holding);
            }
        }
    });
}

template <typename Side>
void delete_batch_templates(int invoiceHandle, void *invoice, const char *key, const char *faDir, int keyLength,
                            int mode, int holding, int invoiceHandle2)
{
    // A keyLength shorter than the invoice key selects a whole batch. A negative length is taken
    // as 0, since the conversion to size_t would turn it into a huge number.
    const size_t width = keyLength > 0 ? static_cast<size_t>(keyLength) : 0;
    walk_invoices<Side>(invoiceHandle, key, width, [&](const std::string &, auto &inv, auto &x) {
        // The caller's buffer follows the walk and is filled before the posting test, so it ends
        // up holding the last invoice visited, even one whose templates were left alone. It must
        // have room for a full invoice record.
        if (invoice) std::memcpy(invoice, &inv, sizeof inv);
        // Templates are deleted just for invoices whose posting indicator is N or n; any other
        // value leaves them in place.
        if (std::toupper(static_cast<unsigned char>(Side::posting(inv))) != 'N') return;
        // A template already gone is passed over: deleting again is harmless,
        // so the invoice's deletions are kept together and a rerun finishes them.
        TransactionScope tx;
        tx.begin();
        for (int i = 0; i < kLines; ++i) {
            const std::string code = Side::code(x, i);
            // Mode 0 takes each line that names a template. Any other mode takes the lines flagged
            // 'y', so a line flagged 'c' is left for the restore below.
            const bool chosen = mode == 0 ? !code.empty() : Side::flag(x, i) == 'y';
            // The 0 for confirm keeps FaEraseTemplate from asking the operator about each
            // template.
            if (chosen && !code.empty()) FaDeleteTemplate(code.c_str(), faDir, 0);
        }
        tx.end(true);
    });
    // The kept copies go back over the range just walked: compared on a whole
    // invoice key, a batch key would match no invoice and restore nothing.
    if (holding >= 0 && mode == -1) restore_templates<Side>(faDir, key, holding, invoiceHandle2, width);
}

void show_codes(const char *form, const std::string (&codes)[kLines])
{
    // Form rows count from 1, so code i goes to row i + 1.
    for (int i = 0; i < kLines; ++i) putarray(form, "fa_tempno", i + 1, codes[i].c_str());
}

int line_of_field(std::initializer_list<const char *> arrays)
{
    const int current = *Getfieldnum();
    for (const char *array : arrays)
        for (int row = 1; row <= kLines; ++row)
            if (getfieldno(array, row) == current && current != 0) return row - 1;
    return kLines;
}

// A template the line changed that could not be stored: the line is not
// taken as checked.
int not_written(const FatempRec &t)
{
    // Returns 0 so that a caller can report the failure and reject the line in one assignment.
    fpopmsg("fa_template_not_written", fieldtext::trimmed(t.template_code, 8).c_str(), ErrcodeName(*Geterrcode()));
    return 0;
}

// A pick list the operator answers with F9 (yes) or another key.
int ask(const char *text, const char *legend)
{
    // The legend is optional and is cleared again after the answer. The key itself is returned,
    // and callers take 9 alone as yes.
    if (legend) fkeys(fmsg(legend, 0), "");
    allowkey(1, 9, 0);
    const int key = poplist(text);
    if (legend) fkeys("", "");
    return key;
}

}  // namespace

extern "C" {

void FaShowPlTemplateCodes(const char *form, const void *extension)
{
    const PlinvX x = typedrow::record_of<PlinvX>(extension);
    std::string codes[kLines];
    for (int i = 0; i < kLines; ++i) codes[i] = PlSide::code(x, i);
    show_codes(form, codes);
}

void FaShowSlTemplateCodes(const char *form, const void *extension)
{
    const SlinvX x = typedrow::record_of<SlinvX>(extension);
    std::string codes[kLines];
    for (int i = 0; i < kLines; ++i) codes[i] = SlSide::code(x, i);
    show_codes(form, codes);
}

// Sets the zero-based line of the field under the cursor, or 10 when the cursor is on none of
// these columns.
void FaPlLineOfField(int *lineOut)
{
    *lineOut = line_of_field({"nl_code", "vat_code", "amount", "gorv", "project_code", "expense_code"});
}

// As for purchases, with the extra sales column goods_vat.
void FaSlLineOfField(int *lineOut)
{
    *lineOut = line_of_field({"nl_code", "vat_code", "amount", "gorv", "goods_vat", "expense_code", "project_code"});
}

// Checks a purchase line against its template: first the nominal code against the category's
// invoice account, then the value. Returns 1 when the line is accepted and 0 when it is not.
// lineValue works both ways, since the operator may choose the template's cost for the line.
int FaCheckPlLineTemplate(const FaIntegrationCtx *ctx, const char *templateCode, const char *lineNominal,
                          double *lineValue, double currencyValue, double rate, char rateOperator)
{
    AppContextScope app("fa", "fa_integration");
    fa::Table templates;
    if (!open_templates(templates, ctx->faDir, 1)) return 0;
    FatempRec t{};
    FatempX unused{};
    // Read with a lock, which is held while the operator answers, so that the later rewrite acts
    // on the row that was checked.
    if (!fa::read_template(templates.handle, templateCode, t, unused, false, 1)) {
        // A row locked by another user gets no message from here; other read errors do.
        if (*Geterrcode() != LOCKED)
            fpopmsg("read_err_temp", fieldtext::trimmed(templateCode, 8).c_str());
        return 0;
    }
    const std::string code = fieldtext::trimmed(t.template_code, 8);
    const std::string nominal = fieldtext::trimmed(lineNominal ? lineNominal : "");
    FanlcatRec category{};
    bool found = fa::read_category(ctx->faDir, t.nl_category, category) != 0;
    // Refers to category and not to a copy of it, so the same test serves again after the parent
    // category has been read into it. FaCodeMatches answers 0 for a match.
    auto matches = [&] {
        return FaCodeMatches(nominal.c_str(), fieldtext::trimmed(category.invoice_account, 16).c_str()) == 0;
    };
    if (found && !matches()) {
        // The parent category is the first two characters of the code: AB12 falls back to AB. It
        // is tried when the full category exists but its account does not match.
        const std::string parent = fieldtext::printed("%-2.2s", t.nl_category);
        found = fa::read_category(ctx->faDir, parent.c_str(), category) != 0;
    }
    int result = 1;
    if (!(found && matches())) {
        const std::string account = found ? fieldtext::trimmed(category.invoice_account, 16) : "";
        const char *text = fmsg("fa_glcode_match", code.c_str(), nominal.c_str(), account.c_str(), 0);
        // With glPrompt set the operator may accept the mismatch with F9. Without it the message
        // is shown and the line is rejected.
        if (ctx->glPrompt) {
            result = ask(text, "F9F1_confirm") == 9 ? 1 : 0;
        } else {
            poplist(text);
            result = 0;
        }
    }
    // A line the operator rejected leaves its template as it was.
    if (result == 1) {
        // With the interface on, the template takes the line's values without a question.
        // Otherwise a difference is put to the operator.
        if (IsPlInvoiceFaInterface()) {
            t.capital_cost = *lineValue;
            t.line_value = currencyValue;
            // The kind must be taken before the signs are dropped below: a line of -250 is stored
            // as kind C with a cost of 250, a line of 250 as kind I.
            fieldtext::copy(t.line_kind, t.capital_cost < 0 ? "C" : "I");
            t.capital_cost = std::fabs(t.capital_cost);
            t.line_value = std::fabs(t.line_value);
            if (rate != t.insure) {
                // A multiplying rate is stored as its reciprocal when that feature is installed:
                // 1.25 becomes 0.8. A rate of 0 is stored as it is, since it has no reciprocal.
                t.insure = (IsDa0659Installed() && rateOperator == '*' && rate != 0) ? voskround(1 / rate, 10) : rate;
            }
            if (ARewriteRow(templates.handle, t) < 0) result = not_written(t);
        } else if (*lineValue != t.capital_cost) {
            // F9 takes the line's value into the template; any other key sets the line back to the
            // template's cost. A value of zero or less does not reach the template even when
            // accepted.
            const int key = ask(fmsg("fa_value_wrong", code.c_str(), 0), "F9accept_F1reject");
            if (key != 9) {
                *lineValue = t.capital_cost;
            } else if (*lineValue <= 0) {
                fpopmsg("invalid_ccost");
            } else {
                t.capital_cost = *lineValue;
                if (ARewriteRow(templates.handle, t) < 0) result = not_written(t);
            }
        }
    }
    // All paths after the successful read come through here, so the template's lock is released
    // whatever the outcome.
    dbi_unlock(templates.handle, 0);
    return result;
}

void FaSavePlTemplates(const char *faDir, int invoiceHandle, int holdingHandle, const char *invoiceKey)
{
    save_templates<PlSide>(faDir, invoiceHandle, holdingHandle, invoiceKey);
}

// The order of arguments differs from the save: here the key comes before the two handles, and the
// holding handle before the invoice handle. The default width limits the walk to one whole invoice
// key.
void FaRestorePlTemplates(const char *faDir, const char *invoiceKey, int holdingHandle, int invoiceHandle)
{
    restore_templates<PlSide>(faDir, invoiceKey, holdingHandle, invoiceHandle);
}

void FaRefreshPlTemplateValues(const char *faDir, int invoiceHandle, int holdingHandle, const char *invoiceKey)
{
    refresh_values<PlSide>(faDir, invoiceHandle, holdingHandle, invoiceKey);
}

// key and keyLength together name the range of invoices. invoiceHandle serves the deletion and
// invoiceHandle2 the restore that mode -1 adds when there is a holding table.
void FaDeletePlBatchTemplates(int invoiceHandle, void *invoice, const char *key, const char *faDir, int keyLength,
                              int mode, int holdingHandle, int invoiceHandle2)
{
    delete_batch_templates<PlSide>(invoiceHandle, invoice, key, faDir, keyLength, mode, holdingHandle, invoiceHandle2);
}

void FaSaveSlTemplates(const char *faDir, int invoiceHandle, int holdingHandle, const char *invoiceKey)
{
    save_templates<SlSide>(faDir, invoiceHandle, holdingHandle, invoiceKey);
}

// Unlike the purchase side, this puts back the template's extension together with the template.
void FaRestoreSlTemplates(const char *faDir, const char *invoiceKey, int holdingHandle, int invoiceHandle)
{
    restore_templates<SlSide>(faDir, invoiceKey, holdingHandle, invoiceHandle);
}

void FaRefreshSlTemplateValues(const char *faDir, int invoiceHandle, int holdingHandle, const char *invoiceKey)
{
    refresh_values<SlSide>(faDir, invoiceHandle, holdingHandle, invoiceKey);
}

void FaDeleteSlBatchTemplates(int invoiceHandle, void *invoice, const char *key, const char *faDir, int keyLength,
                              int mode, int holdingHandle, int invoiceHandle2)
{
    delete_batch_templates<SlSide>(invoiceHandle, invoice, key, faDir, keyLength, mode, holdingHandle, invoiceHandle2);
}

// Keeps one template under its code alone, for use without an invoice line. The row has the
// purchase layout, so the extension is not kept, and an existing copy is left as it is.
void FaSaveTemplateByCode(const char *faDir, const char *templateCode, int holdingHandle)
{
    fa::Table templates;
    if (!open_templates(templates, faDir, 1)) return;
    PlHoldRow row{};
    FatempX unused{};
    if (!fa::read_template(templates.handle, templateCode, row.tpl, unused, false, 0)) return;
    const std::string key = code_hold_key(templateCode);
    PlHoldRow existing{};
    if (read_hold(holdingHandle, key, existing)) return;
    set_hold_key(row, key);
    write_hold(holdingHandle, row);
}

void FaRestoreTemplateByCode(const char *faDir, const char *templateCode, int holdingHandle)
{
    PlHoldRow row{};
    // The copy is looked for first, so the template file is not opened when there is nothing to
    // put back.
    if (!read_hold(holdingHandle, code_hold_key(templateCode), row)) return;
    fa::Table templates;
    if (!open_templates(templates, faDir, 1)) return;
    put_back(templates.handle, row.tpl);
}

// Fills the x places of nominalCode, in place, with the department found in the template. Returns
// 1 once the template was read, even if no x was there to fill, and 0 when the key is off, out of
// range or the template cannot be read.
int FaDepartmentNominal(const char *templateCode, char *nominalCode)
{
    const int n = std::atoi(GetSysKey("FADEPTNO", "10"));
    if (n <= 0) return 0;
    // The template holds nine analysis codes: FADEPTNO takes code n + 1, so
    // only 1 to 8 name one of them.
    if (n >= kAnalysisCodes) {
        AppContextScope app("fa", "fa_integration");
        printlog(fmsg("fadeptno_out_of_range", std::to_string(n).c_str(), 0));
        return 0;
    }
    fa::Table templates;
    if (!open_templates(templates, GetSysKey("FAFILESDD", "10"), 0)) return 0;
    FatempRec t{};
    if (!read_template_plain(templates.handle, fieldtext::trimmed(templateCode, 8), t, 0)) return 0;
    // The array counts from 0, so n = 3 picks anal_4. The one size used below relies on all nine
    // fields being equally wide.
    const char *codes[kAnalysisCodes] = {t.anal_1, t.anal_2, t.anal_3, t.anal_4, t.anal_5,
                                         t.anal_6, t.anal_7, t.anal_8, t.anal_9};
    const std::string department = fieldtext::trimmed(codes[n], sizeof t.anal_1);
    size_t next = 0;
    // Each lower-case x takes the next department character: 4xx0 with department 12 becomes 4120.
    // A shorter department leaves the remaining x in place, and surplus characters are dropped.
    for (char *p = nominalCode; *p && next < department.size(); ++p)
        if (*p == 'x') *p = department[next++];
    return 1;
}

void FaRememberValue(char *textInOut, int size)
{
    // A text with content is remembered; a blank one is filled with the last remembered text, up
    // to size. With nothing remembered it receives an empty text.
    if (!fieldtext::blank(textInOut)) {
        remembered_value = textInOut;
        return;
    }
    fieldtext::copy(textInOut, static_cast<size_t>(size), remembered_value.c_str());
}

int FaDeleteTemplate(const char *templateCode, const char *faDir, int confirm)
{
    AppContextScope app("fa", "fa_integration");
    // A blank code is refused before the template file is opened.
    if (fieldtext::blank(templateCode ? templateCode : "")) {
        fpopmsg("fa_no_delete");
        return 0;
    }
    fa::Table templates;
    if (!open_templates(templates, faDir, 1)) return 0;
    return FaEraseTemplate(templateCode, templates.handle, confirm);
}

// Erases one template through a handle the caller already has open. Returns 1 when it is gone and
// 0 when it could not be read, the operator declined or the erase failed.
int FaEraseTemplate(const char *templateCode, int templateHandle, int confirm)
{
    AppContextScope app("fa", "fa_integration");
    const bool with_extension = IsDa0476Installed() != 0;
    FatempRec t{};
    FatempX x{};
    // The lock is needed for the erase, and the read makes this the current row, which AErase
    // below removes without being given a key.
    if (!fa::read_template(templateHandle, templateCode, t, x, with_extension, 1)) {
        if (*Geterrcode() != LOCKED)
            fpopmsg("read_err_temp", fieldtext::trimmed(templateCode, 8).c_str());
        return 0;
    }
    // Only confirm -1 asks the operator. A refusal has to give the lock back before leaving.
    if (confirm == -1 && !AConfirmErase(templateHandle, 0, 0)) {
        dbi_unlock(templateHandle, 0);
        return 0;
    }
    bool erased;
    // With the feature installed the template and its extension row go together, found again by
    // key; without it just the template row is erased.
    if (with_extension) {
        char key[FATEMP_M_KEY1_LEN + 1];
        FatempRecKey1(key, templateCode);
        SelectExtensions(TABLE_FATEMP, TABLE_FATEMPA);
        erased = FileEraseX(TABLE_FATEMP, -1, templateHandle, key, 1) != 0;
    } else {
        erased = AErase(templateHandle) >= 0;
    }
    return erased ? 1 : 0;
}

}  // extern "C"
