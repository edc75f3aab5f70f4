// Analysis codes of journal lines, one row a line in "nlanal.m".
#include "analysis.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "cerecs.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "narrative.h"
#include "plrecs.h"
#include "porecs.h"
#include "predicates.h"
#include "runstate.h"
#include "slrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

// The analysis tables are read, rewritten, erased and unlocked in this one slot. A rewrite or
// erase acts on the row read there before it, so the steps must not be split over slots.
constexpr int kSlot = 2;
// The one buffer behind AnalysisKey: each call overwrites the key returned by the call before.
char g_key[NL_ANALYSIS_KEY + 1];

// The three ledgers' tables and the columns of a document's two key parts.
struct Ledger {
    int table;
    const char *part1, *part2;
};
// The order is the ledger number held in g_ledger: 0 nominal, 1 sales, 2 purchase. Code elsewhere
// tests these numbers directly, so the entries cannot be reordered alone.
constexpr Ledger kLedgers[3] = {
    {TABLE_NLANAL, "journal", "page_no"}, {TABLE_SLANAL, "customer", "invoice"}, {TABLE_PLANAL, "supplier", "invoice"}};
// The current ledger, which decides the table that codes are read from and written to.
// AnalysisFileHandle changes it lastingly, PurchaseLedgerScope for a block.
int g_ledger = 0;

void forget_ledger() { g_ledger = 0; }
// The variable exists only so that the registration runs during static initialisation; its value
// is not used.
const int registered = RegisterRunState(forget_ledger);

// Rows of all three tables pass through NlanalRec, so a change to one record's layout has to be
// made in the other two as well.
static_assert(sizeof(SlanalRec) == sizeof(NlanalRec) && sizeof(PlanalRec) == sizeof(NlanalRec),
              "one analysis row for every ledger");

int current_table() { return kLedgers[g_ledger].table; }

// "column = '...'" of a value blank-padded to the key part's width, quoted
// safely.
std::string part_condition(const char *column, const char *value)
{
    char padded[11];
    // The format both pads and cuts: "AB" gets eight blanks behind it, and a value longer than ten
    // characters loses the rest.
    std::snprintf(padded, sizeof padded, "%-10.10s", value ? value : "");
    return std::string(column) + " = '" + DBStringToSQL(padded, 10) + "'";
}

// The first code of several that its narrative type refuses (from 1), or 0.
// A type given as null is not checked.
int first_refused(const char *const *types, const char *const *codes, int count, int popup)
{
    // A null code is checked as an empty one. The search stops at the first refusal, so later
    // codes are not checked in that call; if only the third is refused the result is 3.
    for (int i = 0; i < count; ++i)
        if (types[i] && !CheckNarrativeCode(types[i], codes[i] ? codes[i] : "", popup, 1)) return i + 1;
    return 0;
}

// The checks of three codes use the first three types, the checks of six use them all.
const char *const kFormTypes[6] = {"052", "053", "054", "055", "056", "057"};
const char *const kSalesTypes[3] = {"011", "012", "013"};
const char *const kNominalTypes[3] = {"082", "083", "084"};

// The nominal ledger's types of the codes it checks (null for the others).
void nominal_types(const char *types[3])
{
    int checked[3];
    NlAnalysisSettings(checked);
    // A null type has two effects: first_refused passes the code unchecked, and browse_code
    // answers that there is nothing to browse.
    for (int i = 0; i < 3; ++i) types[i] = checked[i] ? kNominalTypes[i] : nullptr;
}

// The types the current ledger's codes are browsed and checked by.
void ledger_types(const char *types[3])
{
    // The nominal ledger's types depend on the system settings, while the sales and purchase types
    // are fixed.
    if (g_ledger == 0) return nominal_types(types);
    for (int i = 0; i < 3; ++i) types[i] = g_ledger == 1 ? kSalesTypes[i] : kFormTypes[i];
}

// Gives -1 when a code was chosen, else 0 with the code left as it was. The code's buffer must
// hold 11 bytes.
int browse_code(const char *type, char *code)
{
    if (!type) {
        fpopmsg("no_browse_specd");
        return 0;
    }
    char chosen[NARRATIVE_CODE_LEN + 1];
    // The lookup works on a copy of its own size; only a chosen code is trimmed, cut to ten
    // characters and written back.
    std::snprintf(chosen, sizeof chosen, "%s", code);
    if (!NarrativeCodeLookup(type, chosen, nullptr)) return 0;
    std::snprintf(code, 11, "%s", fieldtext::trimmed(chosen).c_str());
    return -1;
}

// Whether forms have a field, asked once per form and field.
std::map<std::string, int> g_on_form;

void forget_forms() { g_on_form.clear(); }
const int forms_registered = RegisterRunState(forget_forms);

// The answer is kept for the run, so a field's presence is asked of the form library once and then
// served from the map.
int on_form(const char *form, const char *field)
{
    // The newline keeps form and field apart: without it, form "ab" with field "c" would share an
    // entry with form "a" and field "bc".
    const std::string key = std::string(form ? form : "") + "\n" + field;
    auto it = g_on_form.find(key);
    // Any answer of fieldenq other than 1 is stored as absent.
    if (it == g_on_form.end()) it = g_on_form.emplace(key, fieldenq(form, field) == 1 ? 1 : 0).first;
    return it->second;
}

const char *const kGlFields[3] = {"gl_analysis1", "gl_analysis2", "gl_analysis3"};
const char *const kEditFields[3] = {"analysis1", "analysis2", "analysis3"};

// The exact length matters because the key is later copied by a fixed count. The empty key that
// AnalysisKey gives for a line number out of range fails here, so a read yields blank codes and a
// write is refused.
bool usable(const char *key) { return key && std::strlen(key) == NL_ANALYSIS_KEY; }

// Cuts to ten characters and terminates, so each output buffer needs 11 bytes.
void code_out(char *out, const char *code) { std::snprintf(out, 11, "%s", code); }

void fill_row(NlanalRec *row, const char *key, const char *code1, const char *code2, const char *code3)
{
    std::memset(row, 0, sizeof *row);
    // The copy starts at the journal column and runs on over the other key columns, which must
    // therefore stay adjacent and in key order. In the sales and purchase tables the same bytes
    // hold the account and the invoice.
    std::memcpy(row->journal, key, NL_ANALYSIS_KEY);
    fieldtext::pad(row->code1, code1);
    fieldtext::pad(row->code2, code2);
    fieldtext::pad(row->code3, code3);
}

// "journal = '...'" of a number, blank-padded to the column's width as the
// rows keep it, quoted safely.
std::string journal_condition(const char *journal_number)
{
    char padded[11];
    fieldtext::pad(padded, journal_number);
    return std::string("journal = '") + DBStringToSQL(padded, 10) + "'";
}

// ---- the codes of purchase-invoice lines ----

constexpr int kInvoiceSlot = 2;   // the slot opened for update
// Leaves off the four characters of the line number at the end of the key.
constexpr size_t kInvoiceKeyPrefix = POINVD_M_KEY1_LEN - 4;   // supplier and invoice
// A line's codes kept in its extension: "%-10.10s %-10.10s %-10.10s".
constexpr size_t kCodeStride = 11;

// The purchase ledger's table current while it lives.
struct PurchaseLedgerScope {
    // Initialised before the constructor's body runs, so it holds the caller's ledger and not the
    // 2 set there.
    int saved = g_ledger;
    PurchaseLedgerScope() { g_ledger = 2; }
    // Restores the ledger on each way out of the block, early returns included.
    ~PurchaseLedgerScope() { g_ledger = saved; }
    // A copy would restore the ledger a second time, at the end of its own life.
    PurchaseLedgerScope(const PurchaseLedgerScope &) = delete;
    PurchaseLedgerScope &operator=(const PurchaseLedgerScope &) = delete;
};

// The key is built with an empty line number and cut before it, leaving the part that all lines of
// the invoice share.
std::string invoice_prefix(const char *supplier, const char *invoice)
{
    char key[FILE_KEY_LEN + 1];
    PoinvdRecKey1(key, supplier ? supplier : "", invoice ? invoice : "", "");
    return std::string(key, kInvoiceKeyPrefix);
}

// The keys of an invoice's lines, in line order.
std::vector<std::string> invoice_line_keys(const char *supplier, const char *invoice)
{
    const std::string prefix = invoice_prefix(supplier, invoice);
    // The keys are collected before any line is changed, because the later reads and rewrites use
    // the same slot and would move the position this walk depends on.
    std::vector<std::string> keys;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", prefix.c_str());
    // Places the file at the bare prefix; the reads for the next row then begin with the invoice's
    // first line.
    FileFindKey(TABLE_POINVD, kInvoiceSlot, 'D', 1, key);
    PoinvdRec line;
    // The comparison runs from the supplier field on into the invoice number, so the two must stay
    // adjacent in the record. The first row of another invoice ends the walk.
    while (FileReadRow(TABLE_POINVD, kInvoiceSlot, 'N', 1, key, 0, line) &&
           std::string(line.supplier, kInvoiceKeyPrefix) == prefix) {
        char own[FILE_KEY_LEN + 1];
        // The key is built from the fields by their widths, since they need not carry a
        // terminator.
        keys.emplace_back(PoinvdRecKey1(own, std::string(line.supplier, sizeof line.supplier).c_str(),
                                        std::string(line.invoice_no, sizeof line.invoice_no).c_str(),
                                        std::string(line.invoice_line, sizeof line.invoice_line).c_str()));
    }
    return keys;
}

// A line read with its analysis extension, locked for its rewrite.
bool read_invoice_line(const std::string &line_key, PoinvdRec &line, PoinvdX &x)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", line_key.c_str());
    // Cleared first, as the caller passes it uninitialised and the read may not fill all of it.
    std::memset(&x, 0, sizeof x);
    // Selected before the read and again before the rewrite, so that both work with the same
    // extension table.
    SelectExtensions(TABLE_POINVD, TABLE_POINVDX1);
    return FileReadX(TABLE_POINVD, kInvoiceSlot, -1, 'D', 1, key, 1, &line, &x, 0, sizeof line, sizeof x) != 0;
}

bool rewrite_invoice_line(const PoinvdRec &line, const PoinvdX &x)
{
    SelectExtensions(TABLE_POINVD, TABLE_POINVDX1);
    // The result is taken before the unlock, which runs whether or not the rewrite succeeded.
    const bool stored = FileRewriteX(TABLE_POINVD, kInvoiceSlot, -1, &line, &x, nullptr, sizeof line, sizeof x) != 0;
    FileUnlock(TABLE_POINVD, kInvoiceSlot);
    return stored;
}

// The analysis row's key of an invoice line: supplier, invoice, line number.
const char *line_analysis_key(const PoinvdRec &line)
{
    // The number is right-justified in its field; atoi skips the leading blanks, and AnalysisKey
    // lays it out again in four characters. The key returned lies in the shared buffer, so it must
    // be used before the next one is built.
    const std::string number(line.invoice_line, sizeof line.invoice_line);
    return AnalysisKey(std::string(line.supplier, sizeof line.supplier).c_str(),
                       std::string(line.invoice_no, sizeof line.invoice_no).c_str(), std::atoi(number.c_str()));
}

// Each code is padded to ten characters and the three are joined by single blanks, 32 characters
// in all. Codes "A", "" and "B" put the A at offset 0 and the B at offset 22, where codes_from
// looks for them.
void codes_into(PoinvdX &x, const char *code1, const char *code2, const char *code3)
{
    std::string joined;
    for (const char *code : {code1, code2, code3}) {
        char padded[11];
        fieldtext::pad(padded, code);
        if (!joined.empty()) joined += ' ';
        joined += padded;
    }
    fieldtext::pad(x.analysis, joined.c_str());
}

void codes_from(const PoinvdX &x, char codes[3][11])
{
    char padded[sizeof x.analysis];
    // Padding to 32 characters lets the fixed offsets 0, 11 and 22 be read even from a short or
    // empty extension, which gives three blank codes.
    std::snprintf(padded, sizeof padded, "%-32.32s", x.analysis);
    for (size_t i = 0; i < 3; ++i) {
        std::memcpy(codes[i], padded + i * kCodeStride, 10);
        codes[i][10] = '\0';
    }
}

// Every line of the invoice read, changed by change (false: leave it as it
// was) and rewritten; false when a line could not be.
template <typename Change>
bool change_invoice_lines(const char *supplier, const char *invoice, Change change)
{
    // With the setting off nothing is read, and the actions built on this report failure.
    if (!IsPlInvoiceAbcAnalysis()) return false;
    for (const std::string &key : invoice_line_keys(supplier, invoice)) {
        PoinvdRec line;
        PoinvdX x;
        // The walk ends at the first line that cannot be read or rewritten; lines handled before
        // it keep their changes.
        if (!read_invoice_line(key, line, x)) return false;
        if (!change(line, x)) {
            // The line was read under lock, so leaving it unchanged still requires the unlock that
            // a rewrite would have done.
            FileUnlock(TABLE_POINVD, kInvoiceSlot);
            continue;
        }
        if (!rewrite_invoice_line(line, x)) return false;
    }
    return true;
}

}  // namespace

namespace {

// Copies the codes from the purchase analysis table into the lines' extensions. A line without an
// analysis row gets blank codes, replacing what its extension held. The ledger scope is needed
// because ReadAnalysisCodes reads the current ledger's table.
int load_invoice_codes(const char *supplier, const char *invoice)
{
    PurchaseLedgerScope purchase;
    return change_invoice_lines(supplier, invoice, [](PoinvdRec &line, PoinvdX &x) {
               char c1[11], c2[11], c3[11];
               ReadAnalysisCodes(line_analysis_key(line), c1, c2, c3);
               codes_into(x, c1, c2, c3);
               return true;
           })
               ? -1
               : 0;
}

int save_invoice_codes(const char *supplier, const char *invoice)
{
    PurchaseLedgerScope purchase;
    // Kept apart from the walk's own result: a failed write of one line's codes does not stop the
    // others, but the whole save then reports 0.
    bool stored = true;
    const bool walked = change_invoice_lines(supplier, invoice, [&stored](PoinvdRec &line, PoinvdX &x) {
        char codes[3][11];
        codes_from(x, codes);
        // The mark left by clear_invoice_line in the first code. It is not a code to be stored: it
        // has the analysis row erased and the extension blanked.
        const bool cleared = std::strncmp(codes[0], ANALYSIS_CLEARED, std::strlen(ANALYSIS_CLEARED)) == 0;
        const bool any = !cleared && !(fieldtext::blank(codes[0]) && fieldtext::blank(codes[1]) &&
                                       fieldtext::blank(codes[2]));
        // Blank or cleared codes erase the row instead of storing an empty one; WriteAnalysisCodes
        // accepts that the row may not exist.
        if (!WriteAnalysisCodes(line_analysis_key(line), codes[0], codes[1], codes[2], any ? '2' : '3'))
            stored = false;
        // Only a cleared line has its extension changed; for the others false releases the line as
        // it was.
        if (!cleared) return false;
        // Removes the mark, so that a later save sees plain blank codes.
        codes_into(x, "", "", "");
        return true;
    });
    return walked && stored ? -1 : 0;
}

// Only marks the line; its analysis row stays until the next save. The analysis table is not
// touched, so no ledger scope is needed. The result is -1 even when no line has the number.
int clear_invoice_line(const char *supplier, const char *invoice, int line_no)
{
    return change_invoice_lines(supplier, invoice, [line_no](PoinvdRec &line, PoinvdX &x) {
               const std::string number(line.invoice_line, sizeof line.invoice_line);
               if (std::atoi(number.c_str()) != line_no) return false;
               codes_into(x, ANALYSIS_CLEARED, "", "");
               return true;
           })
               ? -1
               : 0;
}

}  // namespace

extern "C" {

const char *AnalysisKey(const char *part1, const char *part2, int line)
{
    // The number has four characters in the key. One outside 0 to 9999 gives an empty key, which
    // the reading and writing functions refuse.
    if (line < 0 || line > 9999) {
        g_key[0] = '\0';
        return g_key;
    }
    // The three ledgers' analysis tables share one key layout; the line
    // number is right-justified in its part.
    static_assert(NLANAL_M_KEY1_LEN == SLANAL_M_KEY1_LEN && NLANAL_M_KEY1_LEN == PLANAL_M_KEY1_LEN &&
                  NLANAL_M_KEY1_LEN == NL_ANALYSIS_KEY, "one analysis key layout");
    char number[5];
    std::snprintf(number, sizeof number, "%4d", line);
    return NlanalRecKey1(g_key, part1, part2, number);
}

// Reads from the current ledger's table. The three codes are set in each case, blank when the key
// is unusable or the row cannot be read, so callers may use them without testing the result.
int ReadAnalysisCodes(const char *key, char *code1, char *code2, char *code3)
{
    NlanalRec row;
    char k[NL_ANALYSIS_KEY + 1] = "";
    if (usable(key)) std::memcpy(k, key, sizeof k);
    if (!usable(key) || !FileReadRow(current_table(), kSlot, 'D', 1, k, 0, row)) {
        code_out(code1, "");
        code_out(code2, "");
        code_out(code3, "");
        return 0;
    }
    code_out(code1, row.code1);
    code_out(code2, row.code2);
    code_out(code3, row.code3);
    return 1;
}

// Mode '2' stores the codes, adding or rewriting as the table requires, and '3' erases the row;
// success is -1. The table is the current ledger's, taken once so that all steps address the same
// one.
int WriteAnalysisCodes(const char *key, const char *code1, const char *code2, const char *code3, int mode)
{
    if (!usable(key)) return 0;
    char k[NL_ANALYSIS_KEY + 1];
    std::memcpy(k, key, sizeof k);
    const int table = current_table();
    NlanalRec old;
    const bool found = FileReadRow(table, kSlot, 'D', 1, k, 1, old) != 0;
    // Only a missing row allows the work to go on. After any other read error it is not known
    // whether the row exists, so nothing is written.
    if (!found && *Geterrcode() != MISSING) return 0;
    // Erasing a row that does not exist counts as success, which lets callers clear blank lines
    // without looking first.
    if (mode == '3') return !found || FileErase(table, kSlot) ? -1 : 0;
    if (mode != '2') return 0;
    NlanalRec row;
    fill_row(&row, key, code1, code2, code3);
    const int stored = found ? FileRewriteRow(table, kSlot, row) : FileWriteRow(table, kSlot, row);
    // Only a row that was found had been locked by the read; a newly added one needs no unlock.
    if (found) FileUnlock(table, kSlot);
    return stored ? -1 : 0;
}

// Works on the nominal table whatever the current ledger is, and removes the rows of all the
// journal's pages and lines.
int NlDeleteJournalAnalysis(const char *journal_number)
{
    const int handle = FileHandle(TABLE_NLANAL, kSlot);
    if (handle < 0) return 0;
    return DBDelete(handle, journal_condition(journal_number).c_str()) >= 0 ? -1 : 0;
}

int NlJournalRenameRows(const char *journal_number, const char *new_number)
{
    const int handle = FileHandle(TABLE_NLANAL, kSlot);
    if (handle < 0) return 0;
    // The text "journal = '...'" has the same form as an assignment, so one helper supplies both
    // the new value and the condition.
    const std::string set = journal_condition(new_number);
    return DBUpdate(handle, 0, set.c_str(), journal_condition(journal_number).c_str()) >= 0 ? -1 : 0;
}

int AnalysisFileHandle(const char *ledger, int mode, int arg)
{
    (void)arg;
    // The first letter chooses the ledger: 's' sales, 'p' purchase, any other text nominal. Null
    // or empty text keeps the current one. The change outlasts the call in each mode, including a
    // close or the query by 99.
    if (ledger && *ledger) g_ledger = *ledger == 's' ? 1 : *ledger == 'p' ? 2 : 0;
    if (mode == 99) return g_ledger;
    if (mode == 2) {
        FileClose(current_table(), kSlot);
        return -1;
    }
    return FileHandle(current_table(), kSlot);
}

// Both key parts must match, so this removes one invoice's rows, or one page of a journal in the
// nominal ledger. The caller has to select the ledger first.
int DeleteAnalysisRows(const char *part1, const char *part2)
{
    const Ledger &l = kLedgers[g_ledger];
    const int handle = FileHandle(l.table, kSlot);
    if (handle < 0) return 0;
    const std::string condition = part_condition(l.part1, part1) + " AND " + part_condition(l.part2, part2);
    return DBDelete(handle, condition.c_str()) >= 0 ? -1 : 0;
}

int DeleteOrphanSalesAnalysis(void)
{
    const int analysis = FileHandle(TABLE_SLANAL, kSlot);
    // The item file is opened only to learn its table name for the subquery; without that name
    // nothing is deleted.
    const int items = FileHandle(TABLE_SLITEM, 3);
    const char *item_table = items < 0 ? nullptr : DBTableNamefd(items);
    if (analysis < 0 || !item_table) return 0;
    // Key parts are blank-padded to ten, the item's own fields to theirs.
    const std::string orphaned = std::string("NOT EXISTS (SELECT 1 FROM ") + item_table +
                                 " items WHERE rtrim(items.account) = rtrim(customer) AND rtrim(items.item_ref) = "
                                 "rtrim(invoice))";
    return DBDelete(analysis, orphaned.c_str()) >= 0 ? -1 : 0;
}

int AnalysisFieldsValidate(const char *codes[3], int popup) { return first_refused(kFormTypes, codes, 3, popup); }

int AnalysisSalesValidate(const char *codes[3], int popup) { return first_refused(kSalesTypes, codes, 3, popup); }

int AnalysisPurchaseValidate(const char *codes[3], int its_009, int popup)
{
    // With its_009 set, all three codes are checked against the one type instead of a type for
    // each position.
    const char *const all_009[3] = {"009", "009", "009"};
    return first_refused(its_009 ? all_009 : kFormTypes, codes, 3, popup);
}

int AnalysisSixCodesValidate(const char *codes[6], int popup) { return first_refused(kFormTypes, codes, 6, popup); }

// A code whose setting is off has a null type and passes with any value.
int NlAnalysisCodesValidate(const char *codes[3], int popup)
{
    const char *types[3];
    nominal_types(types);
    return first_refused(types, codes, 3, popup);
}

int NlAnalysisSettings(int checked[3])
{
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        char key[16];
        // Gives NLANALCOA, NLANALCOB and NLANALCOC for the three codes; the result is how many of
        // them are on.
        std::snprintf(key, sizeof key, "NLANALCO%c", 'A' + i);
        checked[i] = IsSysKeyYes(key, "00") ? 1 : 0;
        count += checked[i];
    }
    return count;
}

// A position outside 1 to 3 gives 0 silently, while one whose setting is off shows the message of
// browse_code.
int NlAnalysisCodesBrowse(int which, char *code)
{
    const char *types[3];
    nominal_types(types);
    return which >= 1 && which <= 3 ? browse_code(types[which - 1], code) : 0;
}

int AnalysisSixCodesBrowse(int which, char *code)
{
    return which >= 1 && which <= 6 ? browse_code(kFormTypes[which - 1], code) : 0;
}

// The field's place among the three names selects the type of the same place. An unknown or null
// name only sounds the bell.
int AnalysisFieldBrowse(const char *field, char *code)
{
    for (int i = 0; i < 3; ++i)
        if (field && std::strcmp(field, kGlFields[i]) == 0) return browse_code(kFormTypes[i], code);
    bell();
    return 0;
}

// 'L' brings the stored codes into the invoice's lines, 'S' stores them back and 'C' marks one
// line for clearing at the next 'S'. The line number matters only to 'C'.
int AnalysisInvoiceLines(char action, const char *supplier, const char *invoice, int line_no)
{
    switch (action) {
    case 'L': return load_invoice_codes(supplier, invoice);
    case 'S': return save_invoice_codes(supplier, invoice);
    case 'C': return clear_invoice_line(supplier, invoice, line_no);
    default: return 0;
    }
}

int IsGlAnalysis1OnForm(const char *form) { return on_form(form, kGlFields[0]); }
int IsGlAnalysis2OnForm(const char *form) { return on_form(form, kGlFields[1]); }
int IsGlAnalysis3OnForm(const char *form) { return on_form(form, kGlFields[2]); }
int IsGlAnalysisOnForm(const char *form)
{
    return IsGlAnalysis1OnForm(form) || IsGlAnalysis2OnForm(form) || IsGlAnalysis3OnForm(form) ? 1 : 0;
}

void AnalysisFieldsPut(const char *form, const AnalysisLines *lines, int line)
{
    // Lines count from 1 as on the form, while the array counts from 0; the check keeps the index
    // below within it.
    if (line < 1 || line > ANALYSIS_LINES) return;
    for (int i = 0; i < 3; ++i)
        if (on_form(form, kGlFields[i])) putarray(form, kGlFields[i], line, lines->code[line - 1][i]);
}

void AnalysisFieldsShow(const char *form, const AnalysisLines *lines)
{
    for (int line = 1; line <= ANALYSIS_LINES; ++line) AnalysisFieldsPut(form, lines, line);
}

// The result is -1 in each case, since a line without a row simply loads blank. The rows come from
// the current ledger, which the caller selects beforehand.
int AnalysisListLoad(const char *part1, const char *part2, AnalysisLines *lines)
{
    std::memset(lines, 0, sizeof *lines);
    for (int line = 1; line <= ANALYSIS_LINES; ++line) {
        char (&codes)[3][11] = lines->code[line - 1];
        ReadAnalysisCodes(AnalysisKey(part1, part2, line), codes[0], codes[1], codes[2]);
    }
    return -1;
}

int AnalysisListSave(const char *part1, const char *part2, const AnalysisLines *lines)
{
    for (int line = 1; line <= ANALYSIS_LINES; ++line) {
        const char (&codes)[3][11] = lines->code[line - 1];
        // A line whose three codes are blank has its row erased, so clearing a line on the form
        // also clears the table. At the first failure the save ends with the earlier lines already
        // stored.
        const bool any = !fieldtext::blank(codes[0]) || !fieldtext::blank(codes[1]) || !fieldtext::blank(codes[2]);
        if (!WriteAnalysisCodes(AnalysisKey(part1, part2, line), codes[0], codes[1], codes[2], any ? '2' : '3'))
            return 0;
    }
    return -1;
}

// Direction 'O' copies the kept codes out and 'I' takes new ones in; success is 1 here, not -1.
int AnalysisListCopy(AnalysisLines *lines, int line, char direction, char codes[3][11])
{
    if (line < 1 || line > ANALYSIS_LINES || (direction != 'I' && direction != 'O')) return 0;
    char(&kept)[3][11] = lines->code[line - 1];
    if (direction == 'O') {
        std::memcpy(codes, kept, sizeof kept);
        return 1;
    }
    // All three codes must end within their 11 bytes before any is taken, so a refused call leaves
    // the kept line untouched.
    for (int i = 0; i < 3; ++i)
        if (std::memchr(codes[i], '\0', sizeof codes[i]) == nullptr) return 0;
    std::memcpy(kept, codes, sizeof kept);
    return 1;
}

int AnalysisCodesEdit(AnalysisLines *lines)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("ce", "analysis_codes", 0);
    // The user edits a copy; the caller's lines change only when the codes are accepted.
    AnalysisLines edited = *lines;
    openform("main");
    for (int line = 1; line <= ANALYSIS_LINES; ++line) {
        char number[8];
        std::snprintf(number, sizeof number, "%4d", line);
        putarray("main", "line", line, number);
    }
    const char *types[3];
    // The types follow the ledger current at the start and serve both the browse and the final
    // check.
    ledger_types(types);
    *Getfieldnum() = 1;
    int key = 0, accepted = 0;
    while (!accepted) {
        AccessClear();
        for (int line = 0; line < ANALYSIS_LINES; ++line)
            for (int i = 0; i < 3; ++i) {
                char field[32];
                std::snprintf(field, sizeof field, "%s[%d]", kEditFields[i], line + 1);
                // Fields are numbered across each line: the third code of the second line is 1 * 3
                // + 2 + 1 = 6. The browse below reverses this, 5 / 3 = 1 and 5 % 3 = 2, so both
                // must change together.
                AccessScreen(line * 3 + i + 1, field, 0, edited.code[line][i], "U10");
            }
        allowkey(1, 2, 9, 0);
        key = newget();
        // Leaves with accepted still 0, so the edits are dropped.
        if (key == 1) break;
        const int item = *Getfieldnum() - 1;
        if (key == 2) {
            // The result is not needed: an abandoned browse leaves the code as it was, and the
            // next turn declares the fields again with the current values.
            browse_code(types[item % 3], edited.code[item / 3][item % 3]);
            continue;
        }
        if (key != 9) continue;
        // Assumes success until a line is refused; the first refusal ends the check and the
        // editing goes on.
        accepted = -1;
        for (int line = 0; line < ANALYSIS_LINES && accepted; ++line) {
            const char *codes[3] = {edited.code[line][0], edited.code[line][1], edited.code[line][2]};
            // The position from 1 to 3 gives the field number directly, so the cursor returns to
            // the refused code.
            if (const int wrong = first_refused(types, codes, 3, 1)) {
                *Getfieldnum() = line * 3 + wrong;
                accepted = 0;
            }
        }
    }
    allowkey(0);
    closform("main");
    restapp(app);
    if (accepted) *lines = edited;
    return accepted;
}

}  // extern "C"
