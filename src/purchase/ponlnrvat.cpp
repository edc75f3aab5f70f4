// Non-recoverable VAT of a split line: spread over the rows, apportioned by
// hand on invoices, shown as the postings per code, and stored with the
// shares so that their parts add up to those of the whole line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "ponlsplit.h"
#include "porecs.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "vatrecs.h"
#include "xstructs.h"

namespace {

using fieldtext::blank;

// A null row counts as having no code, so loops over the list can use this as their end test.
bool has_code(const SplitLine *line) { return line && !blank(line->code); }

// The VAT code to work with: POVATCODE for a blank one.
std::string vat_code_or_default(const char *vat_code)
{
    char code[4];
    std::snprintf(code, sizeof code, "%s", vat_code ? vat_code : "");
    if (blank(code)) std::snprintf(code, sizeof code, "%.3s", GetSysKey("POVATCODE", "00"));
    return code;
}

// The VAT code's own accounts and those of its non-recoverable part.
struct VatAccounts {
    // All three stay empty when the code has no readable row. An empty debit account also switches
    // the non-recoverable posting off: postings_of_row and postings_of_share then leave debit and
    // credit at zero.
    std::string vat_account;
    std::string debit;
    std::string credit;
};

VatAccounts read_vat_accounts(const std::string &code)
{
    VatAccounts accounts;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%.3s", code.c_str());
    CevatRec row;
    CevatX x;
    std::memset(&x, 0, sizeof x);
    SelectExtensions(TABLE_CEVAT, 202);
    SelectExtensions(TABLE_CEVAT, 473);
    if (!FileReadX(TABLE_CEVAT, 1, -1, 'D', 1, key, 0, &row, &x, 0, sizeof row, sizeof x)) return accounts;
    accounts.vat_account = fieldtext::trimmed(row.vat_account, sizeof row.vat_account);
    accounts.debit = fieldtext::trimmed(x.podebit, sizeof x.podebit);
    accounts.credit = fieldtext::trimmed(x.pocredit, sizeof x.pocredit);
    return accounts;
}

// One posting view: the goods, VAT and non-recoverable debit and credit.
struct Postings {
    std::string goods_account;
    double goods = 0, vat = 0, debit = 0, credit = 0;
};

// Works the VAT out afresh from the row's net amount, except that an invoice posts the
// non-recoverable share kept in the row, which may have been apportioned by hand. With a debit
// account, an invoice row of 100.00 with a share of 5.00 gives goods 105.00, debit 5.00 and credit
// -5.00; an order row of 100.00 for which 8.00 is calculated gives goods 108.00, debit 8.00 and
// credit -8.00.
Postings postings_of_row(const SplitLine *line, const std::string &vat_code, char type,
                         const VatAccounts &accounts, int decimals)
{
    Postings p;
    char code[4];
    std::snprintf(code, sizeof code, "%s", vat_code.c_str());
    double recoverable = 0;
    const double nonrec = PoNonRecoverableVat(code, line->amount, &recoverable);
    p.goods_account = line->code;
    p.goods = line->amount + line->nonrec_vat;
    p.vat = recoverable;
    if (!accounts.debit.empty()) {
        const bool invoice = type == 'I';
        p.goods = line->amount + (invoice ? line->nonrec_vat : nonrec);
        p.debit = invoice ? line->nonrec_vat : nonrec;
        p.credit = -p.debit;
    }
    p.goods = voskround(p.goods, decimals);
    p.vat = voskround(p.vat, decimals);
    p.debit = voskround(p.debit, decimals);
    p.credit = voskround(p.credit, decimals);
    return p;
}

struct StoredShare {
    std::string code;
    double value, non_recov_vat, recovvat;
};

int collect_share(const PonlcodeRec *row, const PonlcodeX *x, void *context)
{
    static_cast<std::vector<StoredShare> *>(context)->push_back(
        {fieldtext::trimmed(row->post_code, sizeof row->post_code), row->value, x->non_recov_vat, x->recovvat});
    return 1;
}

// Takes the VAT from the stored share instead of calculating it, so neither the code nor the
// document type is needed. Debit and credit stay zero without a debit account.
Postings postings_of_share(const StoredShare &share, const VatAccounts &accounts, int decimals)
{
    Postings p;
    p.goods_account = share.code;
    p.goods = voskround(share.value + share.non_recov_vat, decimals);
    p.vat = voskround(share.recovvat, decimals);
    if (!accounts.debit.empty()) {
        p.debit = voskround(share.non_recov_vat, decimals);
        p.credit = voskround(-share.non_recov_vat, decimals);
    }
    return p;
}

void show_postings(const Postings &p, const VatAccounts &accounts, int decimals)
{
    const char *form = "vat_glcodes";
    auto amount = [&](double v) { return fieldtext::printed("%*.*f", 20, decimals, v); };
    putfield(form, "goods_account", p.goods_account.c_str());
    putfield(form, "goods_acc_value", amount(p.goods).c_str());
    putfield(form, "vat_account", accounts.vat_account.c_str());
    putfield(form, "vat_acc_value", amount(p.vat).c_str());
    putfield(form, "debit_account", accounts.debit.c_str());
    putfield(form, "debit_acc_value", amount(p.debit).c_str());
    putfield(form, "credit_account", accounts.credit.c_str());
    putfield(form, "credit_acc_value", amount(p.credit).c_str());
}

// Moves between the rows that carry a posting code; false at either end.
SplitLine *first_row(SplitLine *line)
{
    while (line && line->prev) line = line->prev;
    return line;
}

// Starts at the neighbour of the given row, which must not be null, and skips rows without a code;
// null means there is nothing further in that direction.
SplitLine *next_coded(SplitLine *line, bool forward)
{
    for (SplitLine *p = forward ? line->next : line->prev; p; p = forward ? p->next : p->prev)
        if (has_code(p)) return p;
    return nullptr;
}

// The view's keys: F1 leaves, F3 first, F6 next, F7 previous. at moves
// within count positions; the pop-ups say when there is nothing further.
int view_key()
{
    fkeys(FnKeyLegend("1", (const char *)nullptr), FnKeyLegend("f3_f6_f7_a", (const char *)nullptr));
    allowkey(1, 3, 6, 7, 0);
    return getkey(0);
}

void browse_split_rows(SplitLine *line, const std::string &vat_code, char type, const VatAccounts &accounts,
                       int decimals)
{
    SplitLine *current = line;
    for (;;) {
        show_postings(postings_of_row(current, vat_code, type, accounts, decimals), accounts, decimals);
        const int key = view_key();
        if (key == 1) return;
        if (key == 3) {
            current = first_row(current);
        } else if (key == 6 || key == 7) {
            SplitLine *moved = next_coded(current, key == 6);
            if (moved) current = moved;
            else fpopmsg(key == 6 ? "last_nl_code" : "first_nl_code");
        }
    }
}

void browse_stored_shares(const char *line_id, const VatAccounts &accounts, int decimals)
{
    std::vector<StoredShare> shares;
    PoNlEachShare(line_id, collect_share, &shares);
    if (shares.empty()) return;
    size_t at = 0;
    for (;;) {
        show_postings(postings_of_share(shares[at], accounts, decimals), accounts, decimals);
        const int key = view_key();
        if (key == 1) return;
        // The limits are tested along with the key, so F6 on the last share drops through to the
        // pop-up and at stays a valid index: with three shares it runs from 0 to 2.
        if (key == 3) at = 0;
        else if (key == 6 && at + 1 < shares.size()) ++at;
        else if (key == 7 && at > 0) --at;
        else if (key == 6) fpopmsg("last_nl_code");
        else if (key == 7) fpopmsg("first_nl_code");
    }
}

// A form of the split's screens, open while the scope lasts, in the split's
// application context.
struct SplitForm {
    // Holds the caller's application context until the destructor puts it back. The form is opened
    // after the switch to the split's context and closed before the switch back, whichever return
    // ends the scope.
    char app[APPCTX_SIZE];
    const char *form;
    explicit SplitForm(const char *name) : form(name)
    {
        saveapp(app);
        setapp("po", "line_nl_code", 0);
        openform(form);
        useform(form);
    }
    ~SplitForm()
    {
        closform(form);
        restapp(app);
    }
};

}  // namespace

extern "C" {

void PoNlSpreadNonRecVat(int calc_type, double line_value, char *vat_code, SplitLine *page_start,
                         int decimals, char type)
{
    char code[4];
    std::snprintf(code, sizeof code, "%s", vat_code ? vat_code : "");
    const double whole = PoNonRecoverableVat(code, line_value, nullptr);
    SplitLine *line = page_start;
    for (int row = 0; row < PoNlSplitScreen()->rows && line; ++row, line = line->next) {
        if (!has_code(line)) continue;
        double share = line->nonrec_vat;   // an invoice's rows keep what was apportioned
        if (type != 'I') {
            // A row's amount is a percentage or a value, depending on the split type. If the whole
            // is 20.00 on a line of 200.00, a row of 25 percent and a row of 50.00 both get 5.00.
            // A line value of zero gives zero shares in place of a division by zero.
            if (calc_type == SPLIT_BY_PERCENT) share = line->amount / 100 * whole;
            else share = line_value == 0 ? 0 : line->amount / line_value * whole;
        }
        // Rows are rounded one by one, so three equal shares of 10.00 come to 3.33 each and 9.99
        // together.
        line->nonrec_vat = voskround(share, decimals);
    }
}

double PoNlSplitNonRecVat(SplitLine *line)
{
    double total = 0;
    // Accepts a row from anywhere in the split, as it first goes back to the head. The sum ends at
    // the first row without a code, which is also where saving ends.
    for (SplitLine *p = first_row(line); has_code(p); p = p->next) total += p->nonrec_vat;
    return total;
}

double PoNlLineNonRecVat(const char *line_id)
{
    std::vector<StoredShare> shares;
    PoNlEachShare(line_id, collect_share, &shares);
    double total = 0;
    for (const StoredShare &s : shares) total += s.non_recov_vat;
    return total;
}

// Expects amounts by value, not percentages, and room for count entries in out. Entries past the
// last coded row are left untouched.
void PoNlSplitVatParts(SplitLine *head, char *vat_code, char type, int decimals, SplitVatParts *out, int count)
{
    char code[4];
    std::snprintf(code, sizeof code, "%s", vat_code ? vat_code : "");
    double total = 0, recov_sum = 0, nonrec_sum = 0;
    int n = 0;
    for (SplitLine *line = head; has_code(line) && n < count; line = line->next, ++n) {
        double nonrec, recov;
        if (type == 'I') {
            nonrec = line->nonrec_vat;
            recov = line->amount;
        } else {
            nonrec = PoNonRecoverableVat(code, line->amount, &recov);
        }
        total += line->amount;
        recov_sum += voskround(recov, decimals);
        nonrec_sum += voskround(nonrec, decimals);
        if (!has_code(line->next) && type != 'I') {
            // The last share takes what rounding the rows apart left over, so
            // that the parts add up to those of the whole line.
            double whole_recov = 0;
            // The whole is worked out from the rows' own total, which is complete once the next
            // row has no code.
            const double whole_nonrec = voskround(PoNonRecoverableVat(code, total, &whole_recov), decimals);
            whole_recov = voskround(whole_recov, decimals);
            // Three rows of 3.333 add up to 9.99 against a whole of 10.00, so the difference is
            // -0.01 and the last part becomes 3.343, stored as 3.34. A difference that rounds to
            // zero is floating-point noise and is left alone.
            if (voskround(nonrec_sum - whole_nonrec, decimals) != 0) nonrec -= nonrec_sum - whole_nonrec;
            if (voskround(recov_sum - whole_recov, decimals) != 0) recov -= recov_sum - whole_recov;
        }
        out[n].non_recov_vat = voskround(nonrec, decimals);
        out[n].recovvat = voskround(recov, decimals);
        // An invoice share is stored with its non-recoverable VAT inside, 100.00 net and 5.00
        // giving 105.00; load_share takes it off again for the screen.
        out[n].value = type == 'I' ? voskround(line->amount + out[n].non_recov_vat, decimals) : line->amount;
    }
}

void PoNlApportionScreen(SplitLine *page_start, const char *type_text, int decimals)
{
    const char *form = "apport_nonrecvat";
    SplitForm shown(form);
    // The rows of the page that carry a code, paired in order with the lines shown.
    std::vector<SplitLine *> rows;
    SplitLine *line = page_start;
    for (int n = 0; n < PoNlSplitScreen()->rows && line; ++n, line = line->next)
        if (has_code(line)) rows.push_back(line);
    std::vector<std::string> texts;
    for (SplitLine *row : rows) {
        std::string text = fieldtext::printed("%.*f", decimals, row->nonrec_vat);
        // Leaves room for typing, as the fields edit these texts in place. The vector is complete
        // before the first address is handed out, since a later push_back could move the strings.
        text.resize(24, '\0');
        texts.push_back(text);
    }
    const bool invoice = type_text && type_text[0] == 'I';
    int key;
    if (invoice) {
        const std::string picture = "N20." + std::to_string(decimals);
        AccessClear();
        for (size_t i = 0; i < texts.size(); ++i)
            AccessScreen((int)i + 1, ("nonrecvat[" + std::to_string(i + 1) + "]").c_str(), SA_NORMAL, &texts[i][0],
                         picture.c_str());
        newput();
        fkeys(FnKeyLegend("1", "9", (const char *)nullptr), "");
        allowkey(1, 9, 0);
        *Getfieldnum() = 1;
        key = texts.empty() ? getkey(0) : newget();
    } else {
        for (size_t i = 0; i < texts.size(); ++i)
            putarray(form, "nonrecvat", (int)i + 1,
                     fieldtext::printed("%*.*f", 20, decimals, rows[i]->nonrec_vat).c_str());
        fkeys(FnKeyLegend("1", (const char *)nullptr), "");
        allowkey(1, 0);
        key = getkey(0);
    }
    // The typed texts are copies, so leaving with F1 keeps the rows as they were. Documents other
    // than invoices do not allow F9 and so change nothing here.
    if (key == 9) {
        for (size_t i = 0; i < rows.size(); ++i) {
            double value = 0;
            // A text that is no number leaves the row's old share in place.
            if (numchk(texts[i].c_str(), &value, -1) == 0) rows[i]->nonrec_vat = value;
        }
    }
}

void PoNlVatGlCodes(char *vat_code, SplitLine *line, int decimals, const char *line_id, int mode)
{
    SplitForm shown("vat_glcodes");
    const std::string code = vat_code_or_default(vat_code);
    const VatAccounts accounts = read_vat_accounts(code);
    // Mode 1 shows what is stored for the line, other modes the rows in memory. For those the
    // first character of the line id is the document type, 'O' when there is no id, and without a
    // row nothing is shown.
    if (mode == 1) browse_stored_shares(line_id, accounts, decimals);
    else if (line) browse_split_rows(line, code, line_id ? line_id[0] : 'O', accounts, decimals);
}

}  // extern "C"
