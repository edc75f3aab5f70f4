// The payment terms grid of a document: its terms in memory, shown a page at
// a time, each page checked before the grid moves on or saves, and saved on
// F9 by replacing the document's terms, all of them or none.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "korel.h"
#include "lettertables.h"
#include "paycats.h"
#include "paydetails.h"
#include "paytermsgrid.h"
#include "predicates.h"
#include "scopes.h"

namespace {

// Ends the argument lists of putarray and fpopmsg. It is typed as a pointer because a bare 0 in a
// variadic call is passed as an int.
constexpr const char *kEnd = nullptr;

std::string text(const char *s) { return s ? fieldtext::trimmed(s) : std::string(); }
bool filled(const char *s) { return !fieldtext::stripped(s).empty(); }
// Blank or non-numeric text gives 0, so the checks on amounts and percentages treat an empty cell
// as zero.
double number(const char *s) { return std::atof(fieldtext::stripped(s).c_str()); }

using Row = TermsPageRow;

// Shared by the extern "C" functions below through g_grid. GetPaymentTerms resets it,
// ValidateTermsPage fills the nodes page by page, and save writes them out.
struct Grid {
    int file = 0;
    std::string document;
    PayDetailsRec details{};
    // Stays ' ' unless cm is set. 'D' enters terms as month and day; 'A' accepts only blank or
    // zero terms.
    char type = ' ';
    // warned limits the change warning to once per run of the grid, whatever number of pages is
    // visited.
    bool warn = false, warned = false;
    // The number of filled terms that F9 demands. Without cm, 0 switches that check off.
    int terms_count = 0;
    bool cm = false;
    int rows = 10;
    // May hold empty nodes added to fill out a page, so its size is not the number of terms;
    // CountFilledTerms gives that.
    std::vector<PayTermRec> nodes;
};

// The terms of the grid being edited, one node per term, kept for the
// grid's run: its pages are input, checked and saved from here.
Grid g_grid;

PayTermRec empty_node(size_t number)
{
    PayTermRec t{};
    // The modulo keeps the number to three digits: 7 becomes "007".
    fieldtext::copy(t.term_no, fieldtext::printed("%03d", (int)number % 1000).c_str());
    return t;
}

// The fields of a row in input order.
std::vector<const char *> row_fields(const Grid &g)
{
    // The order here fixes the item numbers that declare hands out and field_item computes, so a
    // change of order moves both together.
    if (!g.cm) return {"terms", "apport"};
    if (g.type == 'D') return {"month", "day", "apport", "amount", "balance_ind", "payment_type", "status_ind"};
    return {"terms", "apport", "amount", "balance_ind", "payment_type", "status_ind"};
}

// Items count from 1 across the rows. With the seven fields of type 'D', "amount" (index 3) in row
// index 1 is 1 * 7 + 3 + 1 = 11. An unknown name gives the row's first item.
int field_item(const Grid &g, int row, const char *name)
{
    const std::vector<const char *> fields = row_fields(g);
    for (size_t f = 0; f < fields.size(); ++f)
        if (std::strcmp(fields[f], name) == 0) return row * (int)fields.size() + (int)f + 1;
    return row * (int)fields.size() + 1;
}

void fill_row(const Grid &g, const PayTermRec &t, Row &r)
{
    r = Row{};
    fieldtext::copy(r.term_no, t.term_no);
    const std::string terms = text(t.terms);
    if (g.cm && g.type == 'D') {
        if (!terms.empty()) {
            // Month and day share one number, month * 32 + day: 67 splits into month 2 (67 / 32)
            // and day 3 (67 % 32).
            const int v = std::atoi(terms.c_str());
            fieldtext::copy(r.month, fieldtext::printed("%-2d", (v / 32) % 100).c_str());
            fieldtext::copy(r.day, fieldtext::printed("%-2d", v % 32).c_str());
        }
    } else {
        fieldtext::copy(r.terms, terms.c_str());
    }
    // Zero is left blank rather than shown as 0.00, because row_empty and the one-type checks go
    // by whether a cell is filled.
    if (t.apport > 0) std::snprintf(r.apport, sizeof r.apport, "%6.2f", t.apport);
    if (g.cm) {
        if (t.amount > 0) std::snprintf(r.amount, sizeof r.amount, "%15.2f", t.amount);
        fieldtext::copy(r.balance, t.balance_ind[0] == 'B' ? "B" : "");
        fieldtext::copy(r.pay_type, text(t.payment_type).c_str());
        fieldtext::copy(r.status, text(t.status_ind).c_str());
    }
}

// Hands the buffers inside rows to the screen. Typed input is later read from those same buffers,
// so the vector must not be resized while the page is in use.
void declare(const Grid &g, std::vector<Row> &rows)
{
    AccessClear();
    int item = 1;
    for (int i = 0; i < g.rows; ++i) {
        Row &r = rows[(size_t)i];
        std::string n = "[";
        n.append(std::to_string(i + 1)).append("]");
        // The term number is only displayed; it takes no item number, which keeps the items in
        // step with row_fields.
        putarray(nullptr, "term_no", i + 1, r.term_no, kEnd);
        for (const char *f : row_fields(g)) {
            const std::string field = f + n;
            if (!std::strcmp(f, "month")) AccessScreen(item++, field.c_str(), 0, r.month, "N2");
            else if (!std::strcmp(f, "day")) AccessScreen(item++, field.c_str(), 0, r.day, "N2");
            else if (!std::strcmp(f, "terms")) AccessScreen(item++, field.c_str(), 0, r.terms, "N3");
            else if (!std::strcmp(f, "apport")) AccessScreen(item++, field.c_str(), 0, r.apport, g.cm ? "N6.2" : "N20.2");
            else if (!std::strcmp(f, "amount")) AccessScreen(item++, field.c_str(), 0, r.amount, "N20.2");
            else if (!std::strcmp(f, "balance_ind")) AccessScreen(item++, field.c_str(), 0, r.balance, "S1");
            else if (!std::strcmp(f, "payment_type")) AccessScreen(item++, field.c_str(), 0, r.pay_type, "S4");
            else AccessScreen(item++, field.c_str(), 0, r.status, "S1");
        }
    }
    newput();
}

bool terms_present(const Grid &g, const Row &r)
{
    return g.cm && g.type == 'D' ? filled(r.month) && filled(r.day) : filled(r.terms);
}

// Payment type and status are not looked at: a row holding only those still counts as empty.
bool row_empty(const Grid &g, const Row &r)
{
    if (g.cm && g.type == 'D')
        return !filled(r.month) && !filled(r.day) && !filled(r.apport) && !filled(r.amount) && !filled(r.balance);
    if (g.cm) return !filled(r.terms) && !filled(r.apport) && !filled(r.amount) && !filled(r.balance);
    return !filled(r.terms) && !filled(r.apport);
}

// The check of one page: true accepted; false with the message shown and
// *field the item to restart at.
bool validate_page(Grid &g, std::vector<Row> &rows, size_t first, int key, int *field)
{
    // Set by the first empty row. A filled row after it is refused, so with rows 1 and 3 filled
    // the check fails at row 3.
    bool gap = false;
    const auto fail = [&](int row, const char *name, const char *message, const char *arg = nullptr) {
        fpopmsg(message, arg ? arg : "", kEnd);
        *field = field_item(g, row, name);
        return false;
    };
    const char *first_field = row_fields(g)[0];
    for (int s = 0; s < g.rows; ++s) {
        Row &r = rows[(size_t)s];
        const bool empty = row_empty(g, r);
        const double apport = number(r.apport), amount = number(r.amount);
        const bool bal = filled(r.balance);
        if (empty) {
            gap = true;
        } else {
            // Type 'A' may leave its terms blank here; a blank beside a percentage becomes "0"
            // further down.
            if (g.cm && g.type != 'D' && !filled(r.terms) && g.type != 'A') return fail(s, first_field, "missing_entries");
            if (g.cm && g.type == 'D' && (!filled(r.month) || !filled(r.day)))
                return fail(s, first_field, "missing_entries");
            // With cm a filled row carries exactly one of percentage, amount or balance indicator:
            // this line refuses none, the next three refuse a mix.
            if (g.cm && !filled(r.apport) && !filled(r.amount) && !bal) return fail(s, first_field, "missing_entries");
            if (g.cm && apport > 0 && (amount > 0 || bal)) return fail(s, first_field, "one_type_only");
            if (amount > 0 && (apport > 0 || bal)) return fail(s, first_field, "one_type_only");
            if (bal && (amount > 0 || apport > 0)) return fail(s, first_field, "one_type_only");
            if (g.cm && g.type == 'A' && filled(r.terms) && std::atoi(r.terms) != 0)
                return fail(s, first_field, "invalid_A");
            if (!g.cm && (!filled(r.terms) || !filled(r.apport))) return fail(s, first_field, "uneven_entries");
            if (gap) return fail(s, first_field, "blanks_in_input");
        }
        // Must come before terms_present and the copy to the node: blank terms would make the row
        // count as absent, and CountFilledTerms and save pass over it.
        if (!(g.cm && g.type == 'D') && !filled(r.terms) && filled(r.apport)) fieldtext::copy(r.terms, "0");
        if (g.cm && g.type == 'D') {
            // These limits also keep the packed value reversible: a day up to 31 fits below the
            // factor 32, and month 30 with day 31 gives 991, still three characters.
            if (filled(r.month) && (std::atoi(r.month) < 0 || std::atoi(r.month) > 30)) return fail(s, "month", "bad_month");
            if (filled(r.day) && (std::atoi(r.day) < 0 || std::atoi(r.day) > 31)) return fail(s, "day", "bad_day");
        } else if (filled(r.terms) && std::atoi(r.terms) < 0) {
            return fail(s, "terms", "invalid_term");
        }
        if (apport < 0 || apport > 100) return fail(s, "apport", "invalid_apport");
        const bool present = terms_present(g, r);
        if (g.cm) {
            const std::string type = text(r.pay_type);
            if (present && type.empty()) return fail(s, "payment_type", "pay_type_empty");
            // A row without terms but with a payment type skips the look-up and still has its
            // ledger checked.
            if (present || !type.empty()) {
                CmPayTypeRec row{};
                if (present && !ReadPaymentType(type.c_str(), 0, &row))
                    return fail(s, "payment_type", "pay_type_invalid", type.c_str());
                if (!type.empty() && !PaymentTypeLedgerOk(type.c_str(), "R"))
                    return fail(s, "payment_type", "invalid_term_ledger", "R");
            }
            if (present && bal && std::toupper(static_cast<unsigned char>(r.balance[0])) != 'B')
                return fail(s, "balance_ind", "invalid_bal_ind");
        }
        // The balance must be the last term. Within the page the next row is examined; on the last
        // row, nodes beyond the page refuse it: with first 0, 5 rows and 7 nodes, 0 + 5 < 7 fails.
        if (g.cm && bal && std::toupper(static_cast<unsigned char>(r.balance[0])) == 'B') {
            const bool last = s + 1 == g.rows;
            const bool next_filled =
                !last && (g.type == 'D' ? filled(rows[(size_t)s + 1].month) || filled(rows[(size_t)s + 1].day)
                                        : filled(rows[(size_t)s + 1].terms));
            if (next_filled || (last && first + (size_t)g.rows < g.nodes.size()))
                return fail(s, "balance_ind", "bal_not_last_term");
        }
        if (g.cm && present) {
            // Lower case is accepted here, and the node receives the upper-case letter.
            const char st = (char)std::toupper(static_cast<unsigned char>(r.status[0]));
            if (st != 'A' && st != 'U') return fail(s, "status_ind", "invalid_status");
        }
        // The row passes: into its node.
        PayTermRec &t = g.nodes[first + (size_t)s];
        // Each row is stored as soon as it passes, so a failure further down leaves the earlier
        // rows already updated in memory. The index is in range because ValidateTermsPage extends
        // the nodes first.
        t.apport = apport;
        if (g.cm && g.type == 'D') {
            // Packs what fill_row unpacks: month 2 and day 3 are stored as 2 * 32 + 3 = 67. An
            // empty row clears its node's terms, which drops the term when saving.
            if (filled(r.month) || filled(r.day))
                fieldtext::copy(t.terms, fieldtext::printed("%-3d", std::atoi(r.month) * 32 + std::atoi(r.day)).c_str());
            else
                t.terms[0] = '\0';
        } else {
            fieldtext::copy(t.terms, fieldtext::stripped(r.terms).c_str());
        }
        if (g.cm) {
            t.amount = amount;
            t.balance_ind[0] = (char)std::toupper(static_cast<unsigned char>(r.balance[0]));
            t.balance_ind[1] = '\0';
            fieldtext::copy(t.payment_type, text(r.pay_type).c_str());
            t.status_ind[0] = (char)std::toupper(static_cast<unsigned char>(r.status[0]));
            t.status_ind[1] = '\0';
        }
    }
    // Moving forward needs every row of the page filled; otherwise the terms of the next page
    // would follow a gap.
    if (key == 6 && gap) return fail(0, first_field, "page_not_full");
    // The count and the total span all pages, so they are checked only when saving.
    if (key != 9) return true;
    if (g.cm || g.terms_count != 0) {
        if (CountFilledTerms(g.nodes.data(), (int)g.nodes.size()) != g.terms_count) {
            const std::string count = std::to_string(g.terms_count);
            return fail(0, first_field, "wrong_number_terms", count.c_str());
        }
    }
    const double total = TotalApportionment(g.nodes.data(), (int)g.nodes.size(), g.cm ? 1 : 0);
    if (g.cm) {
        if (total == -1) return fail(0, first_field, "use_one_bal_ind");
        // Passes -2, where a balance or several amounts make a sum of percentages meaningless, and
        // 0, as when a single amount stands alone.
        if (total <= 0) return true;
    }
    // 33.33 + 33.33 + 33.34 passes; three times 33.33 gives 99.99 and is refused with the total
    // shown.
    if (voskround(total, 2) != 100.0) {
        const std::string shown = fieldtext::stripped(fieldtext::printed("%20.2f", total).c_str());
        return fail(0, first_field, "total_apport", shown.c_str());
    }
    return true;
}

bool save(Grid &g)
{
    // The document's terms are replaced whole: a failed write keeps the
    // terms it had.
    TransactionScope tx;
    tx.begin();
    // The two calls report success differently: the delete by 0, the write by a non-zero result.
    // The loop stops at the first failed write.
    bool ok = DeleteDocumentTerms(g.file, g.document.c_str()) == 0;
    for (size_t i = 0; ok && i < g.nodes.size(); ++i) {
        // Nodes added to fill a page, or cleared by the user, have no terms and are not written.
        if (fieldtext::blank(g.nodes[i].terms)) continue;
        ok = PayDetWrite(g.file, g.document.c_str(), &g.details, &g.nodes[i]) != 0;
    }
    // The result of ending the transaction is what the caller gets, so a failure at this point
    // also counts as not saved.
    return tx.end(ok);
}

} // namespace

extern "C" {

int CountFilledTerms(const PayTermRec *nodes, int count)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (!fieldtext::blank(nodes[i].terms)) ++n;
    return n;
}

// Returns the sum of the percentages, or with payment_details a negative code: -1 for more than
// one balance, -2 for one balance or more than one amount. Callers must test for these before
// using the sum.
double TotalApportionment(const PayTermRec *nodes, int count, int payment_details)
{
    double total = 0;
    int balances = 0, amounts = 0;
    for (int i = 0; i < count; ++i) {
        // Each percentage is rounded before adding, so fractions beyond two decimals cannot build
        // up in the total.
        total += voskround(nodes[i].apport, 2);
        if (nodes[i].balance_ind[0] == 'B') ++balances;
        if (nodes[i].amount > 0) ++amounts;
    }
    if (payment_details) {
        if (balances > 1) return -1;
        if (balances == 1 || amounts > 1) return -2;
    }
    return total;
}

// Returns -1 when the page is accepted and 0 when not. Works on g_grid, and rows must hold at
// least g_grid.rows entries.
int ValidateTermsPage(TermsPageRow *rows, int *field, int first, int key)
{
    // A page beyond the terms loaded takes empty terms of its own.
    first = std::max(first, 0);
    while (g_grid.nodes.size() < (size_t)first + (size_t)g_grid.rows)
        g_grid.nodes.push_back(empty_node(g_grid.nodes.size() + 1));
    // The rows' payment types are read through the table's shared handle.
    const LetterHandleOpen types(PaymentTypeHandle, DBI_MODE_ENQUIRY);
    std::vector<Row> page(rows, rows + g_grid.rows);
    int restart = 1;
    const bool accepted = validate_page(g_grid, page, (size_t)first, key, &restart);
    // Copied back even after a refusal, so terms filled in as "0" show up when the page is
    // displayed again.
    std::copy(page.begin(), page.end(), rows);
    if (field) *field = restart;
    return accepted ? -1 : 0;
}

// Runs one page and returns the index of the first node of the page to show next; the key that
// ended it is left in *Getgotkey().
int InputPaymentTerms(int first, int *page_offset, char terms_type, int warn, int number_of_terms)
{
    Grid &g = g_grid;
    g.type = g.cm ? terms_type : ' ';
    g.warn = warn != 0;
    g.terms_count = number_of_terms;
    const char *form = g.cm ? "pay_dets_417" : "payment_details";
    const LetterHandleOpen types(PaymentTypeHandle, DBI_MODE_ENQUIRY);
    size_t start = (size_t)std::max(first, 0);
    std::vector<Row> rows((size_t)g.rows), copies((size_t)g.rows);
    for (int i = 0; i < g.rows; ++i) {
        if (start + (size_t)i >= g.nodes.size()) g.nodes.push_back(empty_node(g.nodes.size() + 1));
        fill_row(g, g.nodes[start + (size_t)i], rows[(size_t)i]);
    }
    // A snapshot from before input, compared at the end to see whether the user changed anything.
    copies = rows;
    declare(g, rows);
    *Getfieldnum() = 1;
    int key = 0;
    for (;;) {
        if (g.cm) setkeys(1, 2, 3, 6, 9, 0);
        else setkeys(1, 3, 6, 9, 0);
        WRecordSourceLocation("VALIDGET", __FILE__, __LINE__);
        key = newget();
        allowkey(0);
        // Leaves without validating, so what was typed on this page does not reach the nodes.
        if (key == 1) break;
        if (key == 2 && g.cm) {
            const int item = *Getfieldnum();
            const std::vector<const char *> fields = row_fields(g);
            const int per_row = (int)fields.size();
            // The reverse of field_item: item 11 with seven fields per row is row 10 / 7 = 1,
            // field 10 % 7 = 3, "amount".
            const int row = (item - 1) / per_row;
            if (row < g.rows && !std::strcmp(fields[(size_t)((item - 1) % per_row)], "payment_type")) {
                char type[5];
                fieldtext::copy(type, rows[(size_t)row].pay_type);
                if (ChoosePaymentType(PaymentTypeHandle(LETTER_HANDLE_GET, 0), type, nullptr))
                    fieldtext::copy(rows[(size_t)row].pay_type, text(type).c_str());
                useform(form);
                newput();
            }
            continue;
        }
        if (key != 3 && key != 6 && key != 9) continue;
        int field = 1;
        // On refusal the page is put up again with the cursor on the item the check returned.
        if (ValidateTermsPage(rows.data(), &field, (int)start, key)) break;
        useform(form);
        newput();
        *Getfieldnum() = field;
    }
    if (g.warn && !g.warned) {
        for (int i = 0; i < g.rows; ++i) {
            const Row &a = rows[(size_t)i], &b = copies[(size_t)i];
            // The comparison stops at the first row without terms. Changes to payment type or
            // status alone raise no warning.
            if (g.type == 'D' ? !filled(a.month) : !filled(a.terms)) break;
            if (std::strcmp(a.month, b.month) || std::strcmp(a.day, b.day) || std::strcmp(a.terms, b.terms) ||
                std::strcmp(a.apport, b.apport) || std::strcmp(a.amount, b.amount) ||
                std::strcmp(a.balance, b.balance)) {
                fpopmsg("consol_warning", kEnd);
                g.warned = true;
                break;
            }
        }
    }
    // Key 6 goes one page on and key 3 back to the first page; 1 and 9 stay, since the caller's
    // loop ends on them.
    if (key == 6) start += (size_t)g.rows;
    else if (key == 3) start = 0;
    if (page_offset) *page_offset = (int)(start / (size_t)g.rows);
    *Getgotkey() = key;
    return (int)start;
}

// Returns 1 when saved, 0 when not. Needs the nodes still in g_grid, so it must run before
// FreeTermsList; null details keep those already held.
int SavePaymentTerms(int file, const char *document, const PayDetailsRec *details)
{
    Grid &g = g_grid;
    g.file = file;
    g.document = text(document);
    if (details) g.details = *details;
    return save(g) ? 1 : 0;
}

void FreeTermsList(void)
{
    // clear alone keeps the vector's capacity; shrink_to_fit asks for the memory back.
    g_grid.nodes.clear();
    g_grid.nodes.shrink_to_fit();
}

// Returns the key that ended the grid: 9 means the terms were saved, 1 that they were left as they
// were.
int GetPaymentTerms(int file, const char *document, const PayDetailsRec *details, char terms_type, int warn,
                    int number_of_terms)
{
    Grid &g = g_grid;
    // Drops everything from an earlier run, including its nodes and the warned flag, so it has to
    // precede the assignments below.
    g = Grid{};
    g.file = file;
    g.document = text(document);
    if (details) g.details = *details;
    g.cm = IsDa0417Installed() != 0;
    g.type = g.cm ? terms_type : ' ';
    g.warn = warn != 0;
    g.terms_count = number_of_terms;
    g.rows = g.cm ? 5 : 10;
    const AppContextScope context("cm", "payment_terms");

    // The terms as they are: a document whose terms lack the first is left
    // alone rather than have its other terms replaced by an empty grid.
    PayTermRec t{};
    if (PayDetFindTerm(file, 'D', g.document.c_str(), "001", 0, &t)) {
        g.nodes.push_back(t);
        for (;;) {
            // Each row after the one read last.
            const std::string after = text(g.nodes.back().term_no);
            if (!PayDetFindTerm(file, 'N', g.document.c_str(), after.c_str(), 0, &t)) break;
            // Ends the loop unless the term number has risen, so a row returned twice cannot keep
            // it running. Text order matches numeric order for three-digit numbers.
            if (text(t.term_no) <= after) break;
            g.nodes.push_back(t);
        }
    } else {
        PayDetailsRec found{};
        if (DocumentHasTerms(file, g.document.c_str(), &found)) {
            fpopmsg("terms_without_first", g.document.c_str(), kEnd);
            FreeTermsList();
            *Getgotkey() = 1;
            return 1;
        }
        g.nodes.push_back(empty_node(1));
    }
    // Clears any status left by the look-ups, because the message after a failed save shows
    // *Geterrcode().
    Seterrcode(NOERROR);

    const char *form = g.cm ? "pay_dets_417" : "payment_details";
    openform(form);
    useform(form);
    int first = 0, page = 0, key = 0;
    do {
        first = InputPaymentTerms(first, &page, terms_type, warn, number_of_terms);
        key = *Getgotkey();
    } while (key != 1 && key != 9);
    closform(form);
    if (key == 9 && !SavePaymentTerms(file, document, details)) {
        fpopmsg("terms_not_saved", g.document.c_str(), std::to_string(*Geterrcode()).c_str(), kEnd);
        // A failed save is reported as key 1, so the caller does not take the terms as stored.
        key = 1;
    }
    FreeTermsList();
    *Getgotkey() = key;
    return key;
}

} // extern "C"
