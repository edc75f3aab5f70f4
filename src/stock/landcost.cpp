// Landed costs of a purchase receipt. The rows of one receipt's elements
// are written in the receipt's own transaction with its other legs, so a
// receipt keeps all its landed costs or none; each element gives two rows
// that sum to zero.
#include "landcost.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "stengine.h"
#include "stmove.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

constexpr const char *kNone = nullptr;
constexpr const char *kForm = "actual_costs";

// The one context of the run, shared by all callers: StLandedCostContext hands out its address,
// the posting functions read it directly, and the record, compute and entry functions work on
// whichever context they are given.
LandedCostContext g_context{};

// The contents are replaced in place, so a pointer taken earlier from StLandedCostContext stays
// valid and sees the emptied context.
void forget() { g_context = LandedCostContext{}; }
// The constant exists so that the registration runs while the program's statics are initialised;
// its value is not read.
[[maybe_unused]] const int kRegistered = RegisterRunState(forget);

// The element number counts from zero and is not checked, so e must be 0 to 3, as in the loops
// over LC_ELEMENTS.
double amount_of(const StlcdefRec &d, int e)
{
    const double amounts[] = {d.amount_1, d.amount_2, d.amount_3, d.amount_4};
    return amounts[e];
}
// The pointer returned leads into the definition itself, so it must not outlive d or be kept
// across a reload of the definition.
const char *percent_of(const StlcdefRec &d, int e)
{
    const char *flags[] = {d.percent_1, d.percent_2, d.percent_3, d.percent_4};
    return flags[e];
}
const char *base_of(const StlcdefRec &d, int e)
{
    const char *bases[] = {d.base_1, d.base_2, d.base_3, d.base_4};
    return bases[e];
}
// Elements below LC_ELEMENTS take their account from the definition; later ones take it from the
// context's own array, which starts again at zero. So e = LC_ELEMENTS reads first_accounts[0], and
// e = LC_ELEMENTS + 5 reads first_accounts[5].
std::string first_account(const LandedCostContext &c, int e)
{
    if (e >= LC_ELEMENTS) return trimmed(c.first_accounts[e - LC_ELEMENTS]);
    const char *a[] = {c.definition.first_account_1, c.definition.first_account_2, c.definition.first_account_3,
                       c.definition.first_account_4};
    return trimmed(a[e]);
}
// The split must match first_account: post_pairs takes both accounts by the same element number,
// and a different split would pair the wrong ones.
std::string second_account(const LandedCostContext &c, int e)
{
    if (e >= LC_ELEMENTS) return trimmed(c.second_accounts[e - LC_ELEMENTS]);
    const char *a[] = {c.definition.second_account_1, c.definition.second_account_2, c.definition.second_account_3,
                       c.definition.second_account_4};
    return trimmed(a[e]);
}

// One line in the kind of row the installation posts: a project movement
// row, a ledger row, or a nominal movement row.
bool post_line(StMovementPosting *posting, const StockRec *stock, char movement, const std::string &account,
               double amount)
{
    // The caller's posting is the work area: each line overwrites its account, cut to 16 bytes,
    // and its amount, so afterwards it holds the values of the last line.
    fieldtext::copy(posting->account, account.substr(0, 16).c_str());
    posting->amount = amount;
    // The order of the tests decides: project posting wins over the ledger, and the nominal
    // movement row is what remains when neither applies. One call writes one kind of row.
    if (IsBmProjectPosting()) {
        StprtrRec row;
        StMovementInit(movement, posting, &row);
        return StMovementWrite(&row) != 0;
    }
    if (IsDa0403OrStandardCost()) {
        StgltrRec row;
        StgltrBuild(&row, posting, StNlMovementLetter(movement, "po", 0), "", stock);
        return StgltrWrite(&row) != 0;
    }
    return StWriteNlMovementRow(posting) != 0;
}

// The pairs of rows of the elements' amounts; elements whose amount is zero
// at nine decimals post nothing.
bool post_pairs(StMovementPosting *posting, const StockRec *stock, const double *amounts, int count)
{
    // The first line that fails ends the run with the earlier lines already written, so the caller
    // must abandon its transaction to keep the pairs whole.
    for (int e = 0; e < count; ++e) {
        const double cost = amounts[e];
        // Rounding is for this test only. A cost of 0.0000000004 is skipped, while a cost that
        // passes is posted as it stands, unrounded.
        if (voskround(cost, 9) == 0) continue;
        // A cost of 12.50 gives 12.50 on the first account and -12.50 on the second.
        if (!post_line(posting, stock, 'G', first_account(g_context, e), cost)) return false;
        if (!post_line(posting, stock, 'G', second_account(g_context, e), -cost)) return false;
    }
    return true;
}

// The texts both records share, in their common leading layout.
template <class Rec>
void fill_texts(Rec &r, const LandedCostTexts &t)
{
    // A null text becomes an empty one; without this the std::string built from t.fourth below
    // would be constructed from null.
    auto text = [](const char *s) { return s ? s : ""; };
    fieldtext::copy(r.first_text, text(t.first));
    fieldtext::copy(r.second_text, text(t.second));
    fieldtext::copy(r.third_text, text(t.third));
    // Without an order these four fields keep the zero bytes the callers put in the row
    // beforehand.
    if (t.order) {
        fieldtext::copy(r.order_ref, t.order->order_no);
        fieldtext::copy(r.trans_code_1, t.order->trans_code_1);
        fieldtext::copy(r.trans_code_2, t.order->trans_code_2);
        fieldtext::copy(r.trans_code_3, t.order->trans_code_3);
    }
    // The fourth text is stored in two parts: "AB123" gives the prefix "AB" and the text "123".
    // With two characters or fewer the text is empty and all of it goes to the prefix.
    const std::string fourth = text(t.fourth);
    fieldtext::copy(r.fourth_text, fourth.size() > 2 ? fourth.c_str() + 2 : "");
    fieldtext::copy(r.fourth_prefix, fourth.substr(0, 2).c_str());
    fieldtext::copy(r.fifth_text, text(t.fifth));
    fieldtext::copy(r.sixth_text, text(t.sixth));
}

}  // namespace

extern "C" {

// An inactive context counts as success with nothing written, so 0 means only that the write
// itself failed.
int StLandedCostRecord(int handle, const LandedCostTexts *texts, double value, const char *numeric_text,
                       const LandedCostContext *c)
{
    if (!c->active) return 1;
    StlcrecRec r;
    std::memset(&r, 0, sizeof r);
    fill_texts(r, *texts);
    // These tables of pointers lose the size of the fields, so the copies below must be told it:
    // 17 bytes, 16 characters and the terminator.
    char *first[] = {r.first_account_1, r.first_account_2, r.first_account_3, r.first_account_4};
    char *second[] = {r.second_account_1, r.second_account_2, r.second_account_3, r.second_account_4};
    // The row is packed: its amounts are written by offset.
    const size_t costs[] = {offsetof(StlcrecRec, cost_1), offsetof(StlcrecRec, cost_2), offsetof(StlcrecRec, cost_3),
                            offsetof(StlcrecRec, cost_4)};
    for (int e = 0; e < LC_ELEMENTS; ++e) {
        fieldtext::copy(first[e], 17, first_account(*c, e).c_str());
        fieldtext::copy(second[e], 17, second_account(*c, e).c_str());
        typedrow::set_amount_at(r, costs[e], c->costs[e]);
    }
    r.value = value;
    double number = 0;
    // Text that numchk refuses is recorded as 0, the same as a null text, and does not stop the
    // record.
    if (numeric_text && numchk(numeric_text, &number, 9) != 0) number = 0;
    r.number = number;
    return AWriteRow(handle, r, 1) >= 0 ? 1 : 0;
}

// The ten-element form of the record: it keeps two amounts for each element, second and posted,
// and their totals. As with the four-element form, an inactive context returns 1 without a row.
int StLandedCostRecord10(int handle, const LandedCostTexts *texts, double value, double second_value,
                         const LandedCostContext *c)
{
    if (!c->active) return 1;
    Stlcrec10Rec r;
    std::memset(&r, 0, sizeof r);
    fill_texts(r, *texts);
    char *first[] = {r.first_account_1, r.first_account_2, r.first_account_3, r.first_account_4,
                     r.first_account_5, r.first_account_6, r.first_account_7, r.first_account_8,
                     r.first_account_9, r.first_account_10};
    char *second[] = {r.second_account_1, r.second_account_2, r.second_account_3, r.second_account_4,
                      r.second_account_5, r.second_account_6, r.second_account_7, r.second_account_8,
                      r.second_account_9, r.second_account_10};
    // The entries of all four tables must stand in element order, because one index picks the
    // accounts and both amounts.
    const size_t seconds[] = {offsetof(Stlcrec10Rec, second_1), offsetof(Stlcrec10Rec, second_2),
                              offsetof(Stlcrec10Rec, second_3), offsetof(Stlcrec10Rec, second_4),
                              offsetof(Stlcrec10Rec, second_5), offsetof(Stlcrec10Rec, second_6),
                              offsetof(Stlcrec10Rec, second_7), offsetof(Stlcrec10Rec, second_8),
                              offsetof(Stlcrec10Rec, second_9), offsetof(Stlcrec10Rec, second_10)};
    const size_t posted[] = {offsetof(Stlcrec10Rec, posted_1), offsetof(Stlcrec10Rec, posted_2),
                             offsetof(Stlcrec10Rec, posted_3), offsetof(Stlcrec10Rec, posted_4),
                             offsetof(Stlcrec10Rec, posted_5), offsetof(Stlcrec10Rec, posted_6),
                             offsetof(Stlcrec10Rec, posted_7), offsetof(Stlcrec10Rec, posted_8),
                             offsetof(Stlcrec10Rec, posted_9), offsetof(Stlcrec10Rec, posted_10)};
    double second_total = 0, posted_total = 0;
    for (int e = 0; e < LC_ELEMENTS_10; ++e) {
        fieldtext::copy(first[e], 17, first_account(*c, e).c_str());
        fieldtext::copy(second[e], 17, second_account(*c, e).c_str());
        typedrow::set_amount_at(r, seconds[e], c->second[e]);
        typedrow::set_amount_at(r, posted[e], c->posted[e]);
        second_total += c->second[e];
        posted_total += c->posted[e];
    }
    r.value = value;
    r.second_value = second_value;
    r.second_total = second_total;
    // Only the posted amounts go on top of the value: 100 with posted amounts of 10 and 2.5 gives
    // 112.5. The second amounts are totalled apart.
    r.value_total = value + posted_total;
    return AWriteRow(handle, r, 1) >= 0 ? 1 : 0;
}


LandedCostContext *StLandedCostContext(void) { return &g_context; }

void StLandedCostContextReset(void) { forget(); }

// Elements are worked out in ascending order and written straight into c->costs, so a percentage
// can build on an element before it.
void StLandedCostCompute(LandedCostContext *c, double goods_value)
{
    for (int e = 0; e < LC_ELEMENTS; ++e) {
        // Without a Y the definition's amount is the cost itself, and neither the goods value nor
        // the base pattern matters.
        const char flag = percent_of(c->definition, e)[0];
        if (flag != 'Y' && flag != 'y') {
            c->costs[e] = voskround(amount_of(c->definition, e), c->decimals);
            continue;
        }
        const char *pattern = base_of(c->definition, e);
        double base = 0;
        if (fieldtext::blank(pattern)) {
            base = goods_value;
        } else {
            // A pattern may name an element computed later: it adds what
            // that element holds at this moment.
            for (int i = 0; i < 4 && pattern[i]; ++i) {
                // Each character adds its part, so a repeated one counts twice, and characters not
                // listed add nothing.
                switch (pattern[i]) {
                case '1': base += c->costs[0]; break;
                case '2': base += c->costs[1]; break;
                case '3': base += c->costs[2]; break;
                case 'V': base += goods_value; break;
                default: break;
                }
            }
        }
        // With goods of 200, a first cost of 10, the pattern "V1" and an amount of 5, the base is
        // 210 and the cost 10.50.
        c->costs[e] = voskround(amount_of(c->definition, e) / 100.0 * base, c->decimals);
    }
}

// Returns 0 with the context untouched when the handle is negative or the definition cannot be
// read, otherwise -1. A mode other than CALC and READ, or a null one, just reloads the definition.
int StLandedCostCalc(int handle, LandedCostContext *c, double goods_value, const char *mode)
{
    char key[FILE_KEY_LEN + 1];
    StlcdefRecKey1(key, trimmed(c->definition.def_key).c_str());
    StlcdefRec row;
    if (handle < 0 || AReadRow(handle, DBI_READ_D, key, 1, 0, row) < 0) return 0;
    // The definition goes in before either mode runs, since both take accounts, flags and amounts
    // from the context.
    c->definition = row;
    const std::string m = mode ? mode : "";
    if (m == "CALC") StLandedCostCompute(c, goods_value);
    else if (m == "READ") StLandedCostEntry(c);
    return -1;
}

void StLandedCostEntry(LandedCostContext *c)
{
    AppContextScope scope("st", "landed_costs");
    if (openform(kForm) != NOERROR) return;
    useform(kForm);
    putfield(kForm, "fkeys", fmsg("actual_cost_options", kNone), kNone);
    const std::string picture = fieldtext::printed("N20.%d", c->decimals);
    // Only elements with a first account are offered for entry; when there are none, the form
    // closes at once and the costs stay as they were.
    int used = 0;
    for (int e = 0; e < LC_ELEMENTS; ++e)
        if (!first_account(*c, e).empty()) ++used;
    if (used == 0) {
        closform(kForm);
        return;
    }
    char texts[LC_ELEMENTS][21] = {};
    static const char *const names[] = {"act_cost_1", "act_cost_2", "act_cost_3", "act_cost_4"};
    *Getfieldnum() = 1;
    int key = 0;
    // Any return from newget other than key 1 or 9 sets the fields up again over the same text
    // buffers.
    while (key != 1 && key != 9) {
        AccessClear();
        int n = 0;
        // Fields are numbered without gaps, but names and texts keep the element's own place: if
        // only elements 0 and 2 have accounts, they become fields 1 and 2 and fill texts[0] and
        // texts[2].
        for (int e = 0; e < LC_ELEMENTS; ++e)
            if (!first_account(*c, e).empty()) AccessScreen(++n, names[e], 0, texts[e], picture.c_str());
        newput();
        allowkey(1, 9, 0);
        WRecordSourceLocation("GET", "landcost", __LINE__);
        key = newget();
    }
    allowkey(0);
    // Key 9 replaces the costs of all the elements, including those not shown; key 1 leaves every
    // cost alone.
    if (key == 9) {
        for (int e = 0; e < LC_ELEMENTS; ++e) {
            double value = 0;
            numchk(texts[e], &value, 9);
            c->costs[e] = voskround(value, c->decimals);
        }
    }
    closform(kForm);
}

// A null value is allowed and means nothing is to be deducted. Otherwise *value is reduced before
// the rows are written, so it has already changed when 0 is returned.
int StLandedCostPost(StMovementPosting *posting, StockSettings *settings, const StockRec *stock, double *value)
{
    if (g_context.ten_elements) {
        if (value && (IsSysKeyYes("POLANDEXCL", "00") || settings->weighted_cost_mode != 2))
            for (double a : g_context.posted) *value -= voskround(a, g_context.decimals);
        return StLandedCostPost10(posting, settings, stock);
    }
    if (!g_context.active) return 1;
    // Each cost is rounded before it is taken off: 112.50 with costs of 10 and 2.50 leaves 100.
    // The settings are read only when the system key does not already decide.
    if (value && (IsSysKeyYes("POLANDEXCL", "00") || settings->weighted_cost_mode != 2))
        for (double a : g_context.costs) *value -= voskround(a, g_context.decimals);
    return post_pairs(posting, stock, g_context.costs, LC_ELEMENTS) ? 1 : 0;
}

// Posts the posted amounts of the shared context, not the second ones; it leaves the caller's
// value alone, as StLandedCostPost has dealt with that before coming here.
int StLandedCostPost10(StMovementPosting *posting, StockSettings *, const StockRec *stock)
{
    return post_pairs(posting, stock, g_context.posted, LC_ELEMENTS_10) ? 1 : 0;
}

}
