// The manual apportionment screen. The rows are the split in memory; a page
// of them is shown at a time and the cursor row's amount is entered.
#include "vlmanual.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "keyformats.h"
#include "korel.h"
#include "scopes.h"

namespace {

constexpr const char *kForm = "apportion";
constexpr const char *kEnd = nullptr;

double R2(double v) { return voskround(v, 2); }

std::string money(double v) { return fieldtext::printed("%.2f", v); }

// The invoice key's pieces: batch, account and reference.
InvoiceKeyParts invoice_of(const VlWorkRow &row)
{
    InvoiceKeyParts invoice;
    InvoiceKeySplit(row.invoice_key.c_str(), &invoice);
    return invoice;
}

struct Page {
    int lower = 1, upper = 1;   // the array's lines
    size_t first = 0;           // the row on the first line
    int lines() const { return upper - lower + 1; }
};

void show_page(const std::vector<VlWorkRow> &rows, const Page &page)
{
    for (int line = 0; line < page.lines(); ++line) {
        const size_t at = page.first + (size_t)line;
        const int row = page.lower + line;
        if (at >= rows.size()) {
            for (const char *f : {"vote_account", "nom_account", "original", "maximum", "line_amount", "vat_indicator"})
                putarray(kForm, f, row, "", kEnd);
            continue;
        }
        const VlWorkRow &r = rows[at];
        putarray(kForm, "vote_account", row, r.vote.c_str(), kEnd);
        putarray(kForm, "nom_account", row, r.nominal.c_str(), kEnd);
        putarray(kForm, "original", row, money(r.initial).c_str(), kEnd);
        putarray(kForm, "maximum", row, money(r.maximum).c_str(), kEnd);
        putarray(kForm, "line_amount", row, money(r.amount).c_str(), kEnd);
        putarray(kForm, "vat_indicator", row, r.method > 0 ? std::to_string(r.method).c_str() : "", kEnd);
    }
    if (page.first < rows.size()) {
        const InvoiceKeyParts invoice = invoice_of(rows[page.first]);
        putfield(kForm, "code", invoice.part2, kEnd);
        putfield(kForm, "invoice", invoice.part3, kEnd);
    }
}

// Escape ends the screen too: the caller then posts nothing.
int ask(const char *question, const char *keys_text, int key_a, int key_b)
{
    allowkey(key_a, key_b, SK_ESCAPE, 0);
    const int key = poplist(fmsg(question, kEnd), fmsg(keys_text, kEnd), kEnd);
    allowkey(0);
    return key;
}

}  // namespace

void VlApportionRestore(std::vector<VlWorkRow> &rows)
{
    for (VlWorkRow &r : rows) r.amount = r.initial;
}

int VlApportionEdit(std::vector<VlWorkRow> &rows)
{
    Page page;
    arraylim(kForm, "vote_account", &page.lower, &page.upper);
    if (page.upper < page.lower) page.upper = page.lower;
    const double control = R2(VlWorkTotal(rows));
    int line = 0;   // the cursor's line within the page
    show_page(rows, page);
    for (int key = 0; key != 1;) {
        putfield(kForm, "user_total", money(VlWorkTotal(rows)).c_str(), kEnd);
        putfield(kForm, "control_total", money(control).c_str(), kEnd);
        const size_t at = page.first + (size_t)line;
        char buffer[32] = "";
        if (at < rows.size()) std::snprintf(buffer, sizeof buffer, "%.2f", rows[at].amount);
        fkeys(fmsg("list_13678", kEnd), "");
        AccessClear();
        const std::string field = fieldtext::printed("line_amount[%d]", page.lower + line);
        AccessScreen(1, field.c_str(), 0, buffer, "N14.2");
        newput();
        *Getfieldnum() = 1;
        allowkey(1, 3, 6, 7, 8, SK_UP, SK_DOWN, SK_ESCAPE, 0);
        WRecordSourceLocation("GETARRAY", __FILE__, __LINE__);
        key = newget();
        allowkey(0);
        if (key == SK_ESCAPE) return key;
        if (key == SK_UP) key = 7;
        if (key == SK_DOWN) key = 8;
        if (at < rows.size()) {
            const double entered = std::atof(buffer);
            if (std::fabs(entered) > std::fabs(rows[at].maximum) + 1e-9) {
                fpopmsg("greater_than", kEnd);
                putarray(kForm, "line_amount", page.lower + line, money(rows[at].amount).c_str(), kEnd);
                key = 0;
                continue;
            }
            rows[at].amount = R2(entered);
        }
        switch (key) {
        case 1:
            if (R2(VlWorkTotal(rows)) != control) {
                fpopmsg("control_total", kEnd);
                // Nobody left to correct it (a headless run whose keys are
                // spent): the changes are dropped rather than wait for ever.
                if (scr_headless() && scr_script_left() == 0) return 1;
                key = 0;
            }
            break;
        case 3:
            page.first = 0;
            line = 0;
            show_page(rows, page);
            break;
        case 6:
            if (page.first + (size_t)page.lines() < rows.size()) {
                page.first += (size_t)page.lines();
                line = 0;
                show_page(rows, page);
            } else {
                bell();
            }
            break;
        case 7:
            if (line > 0) --line;
            else bell();
            break;
        case 8:
            if (line + 1 < page.lines() && page.first + (size_t)line + 1 < rows.size()) ++line;
            else bell();
            break;
        default:
            break;
        }
    }
    // The total as it now stands beside the question (the last entry came after it was shown).
    putfield(kForm, "user_total", money(VlWorkTotal(rows)).c_str(), kEnd);
    return ask("accept_changes", "F9_or_F1", 1, 9);   // unanswered: F1, the changes dropped
}

int VlManualApportion(std::vector<VlWorkRow> &rows)
{
    AppContextScope context("vl", "vote_entry");
    int key = ask("accept_system", "F9_or_F4", 9, 4);   // unanswered: F9, the system's split
    if (key != 4) return key;
    openform(kForm);
    useform(kForm);
    key = VlApportionEdit(rows);
    if (key != 9) VlApportionRestore(rows);
    closform(kForm);
    return key;
}
