// The discount display of order entry: the breaks of the discount that the
// price calculation applied to the current line, on the form "discounts",
// with the applicable break marked by pointers and the table rolled to keep it
// in view.
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "pcunits.h"
#include "prices.h"

namespace {

constexpr const char *kForm = "discounts";
constexpr int kHighestRow = 9;   // rows of the form beyond this are not used

// PrepareDiscountDisplay calls this right after opening the form; the table rows are drawn
// separately by put_row.
void put_state_fields(const DiscountDisplayState &s)
{
    putfield(kForm, "break_mess", s.break_heading);
    putfield(kForm, "perc_mess", s.value_heading);
    putfield(kForm, "disc_type_mess", s.type_desc);
    putfield(kForm, "disc_unit", s.disc_unit);
}

// The layout is read once: the rows the table has and where it starts to roll.
void read_layout(DiscountDisplayState &s)
{
    int lower = 0, upper = 0;
    arraylim(kForm, "qty_break", &lower, &upper);
    // With rows 1 to 12 on the form, upper becomes 9 and rows_shown 9. The cap has to come before
    // the fallback for roll_start, which counts back from upper and would give 7 here.
    if (upper > kHighestRow) upper = kHighestRow;
    char start[5] = "";
    getinitval(kForm, "start_roll", start, sizeof start);
    s.roll_start = std::atoi(start);
    // An empty or non-numeric start_roll comes out of atoi as 0. PrepareDiscountDisplay takes a
    // roll_start of 0 to mean that the layout has not been read yet.
    if (s.roll_start == 0) s.roll_start = upper - 2;
    s.lower_row = lower;
    s.upper_row = upper;
    s.rows_shown = upper - lower + 1;
}

// The quantity or value the breaks are compared with, in the discount's unit.
// A flags word the calculation does not make compares 0: no break applies.
double comparison_value(const DiscountDisplayState &s, const DiscountAmounts &a)
{
    double value = 0.0;
    switch (s.flags) {
    case 2: value = a.qty * a.list_lu; break;
    case 3: value = a.prev_qty * a.list_lu; break;
    case 4: value = a.qty_stock; break;
    case 5: value = a.prev_qty_stock; break;
    case 8: value = a.qty; break;
    case 9: value = a.prev_qty; break;
    case 16: value = a.qty; break;
    default: return 0.0;
    }
    // The recorded pair is divided out: a qty of 24 with factor 12 and operator "*" is compared as
    // 2. A factor of 0 gives 0.
    return ConvertUnitDivide(value, s.qty_decs, s.disc_factor, s.disc_op);
}

// Writes both the plain fields and the highlighted twins of a row whether it is marked or not, so
// a row marked by an earlier display keeps no leftover text, pointer or highlight.
void put_row(int row, const char *message, const char *qty_break, const char *discount, bool marked)
{
    const char *pointer = marked ? ">" : " ", *pointer2 = marked ? "<" : " ";
    // The marked row's texts go to the highlighted twins; the plain fields
    // show the same texts in the highlight attribute.
    putarray(kForm, marked ? "hi_message" : "message", row, message);
    putarray(kForm, marked ? "qty_break_hi" : "qty_break", row, qty_break);
    putarray(kForm, marked ? "discount_hi" : "discount", row, discount);
    putarray(kForm, marked ? "hi_qty_pointer" : "qty_pointer", row, pointer);
    putarray(kForm, marked ? "hi_qty_pointer2" : "qty_pointer2", row, pointer2);
    if (marked) {
        putarray(kForm, "message", row, message);
        putarray(kForm, "qty_break", row, qty_break);
        putarray(kForm, "discount", row, discount);
    } else {
        for (const char *twin : {"hi_message", "qty_break_hi", "discount_hi"}) putarray(kForm, twin, row, "");
        putarray(kForm, "hi_qty_pointer", row, " ");
        putarray(kForm, "hi_qty_pointer2", row, " ");
    }
    const int attribute = marked ? SA_HIGHLIGHT : SA_NORMAL;
    for (const char *plain : {"message", "qty_break", "discount"}) chattr(kForm, plain, row, attribute);
}

// Puts the caller's function key back after the wait, so the key pressed to leave this display is
// not taken for the answer to whatever the caller asked before.
void wait_for_key(int saved_fnkey)
{
    useform(kForm);
    fkeys(fmsg("f1_continue", 0), fmsg("f9_continue", 0));
    allowkey(1, 9, 0);
    WRecordSourceLocation("GETKEY", "gen/dispdisc", 487);
    getkey(1);
    allowkey(0);
    *Getfnkey() = saved_fnkey;
}

}  // namespace

extern "C" {

// Turns the break figures into finished texts in the display state, so DisplayDiscountBreaks can
// draw later without the discount record. The two headings are passed as message ids, not as
// texts.
void FillDiscountDisplayRows(DiscountDisplayState *s, char type, const double *threshold,
                             const double *value, int prices, int price_decs, const char *disc_unit,
                             const char *value_heading, const char *break_heading)
{
    const int rows = BreakRowsInUse(threshold, value);
    for (int i = 0; i < PR_BREAKS; ++i) {
        if (i < rows) {
            const double at = BreakFigure(threshold, i), figure = BreakFigure(value, i);
            std::snprintf(s->threshold_text[i], 21, "%-20.2f", at);
            // Prices are shown as they are, with price_decs decimals. Other figures have their
            // sign turned: -12.5 is shown as 12.5.
            if (prices)
                std::snprintf(s->value_text[i], 21, "%-20.*f", price_decs, figure);
            else
                std::snprintf(s->value_text[i], 21, "%-20.5g", -figure);
            s->threshold[i] = at;
        } else {
            s->threshold_text[i][0] = s->value_text[i][0] = '\0';
            s->threshold[i] = 0.0;
        }
    }
    s->rows_in_use = rows;
    char id[32];
    std::snprintf(id, sizeof id, "disc_type_mess%c", type);
    std::snprintf(s->type_desc, sizeof s->type_desc, "%s", fmsg(id, 0));
    std::snprintf(s->disc_unit, sizeof s->disc_unit, "%.6s", disc_unit);
    std::snprintf(s->value_heading, sizeof s->value_heading, "%s", fmsg(value_heading, 0));
    std::snprintf(s->break_heading, sizeof s->break_heading, "%s", fmsg(break_heading, 0));
}

// Nothing is drawn here; the call replaces what a later DisplayDiscountBreaks will show. The
// factor pair is kept because the comparison value is converted at display time.
void RecordHierarchyDiscountDisplay(const HierDiscountRec *rec, int flags, double factor,
                                    const char *oper, int qty_decs)
{
    DiscountDisplayState &s = *GetDiscountDisplayState();
    s.disc_type = rec->disc_type[0];
    s.flags = flags;
    s.qty_decs = qty_decs;
    s.disc_factor = factor;
    s.disc_op[0] = oper && oper[0] ? oper[0] : '*';
    s.disc_op[1] = '\0';
    const PriceBreaks breaks = HierDiscountBreaks(rec);
    FillDiscountDisplayRows(&s, s.disc_type, breaks.threshold, breaks.value, 0, 0, rec->disc_unit,
                            "disc_percentage", "disc_quantity_brk");
}

void ClearDiscountDisplay(void)
{
    DiscountDisplayState &s = *GetDiscountDisplayState();
    if (s.form_open) {
        closform(kForm);
        s.form_open = 0;
    }
    // Without rows PrepareDiscountDisplay refuses to display, so old breaks cannot reappear for
    // another line. The layout figures stay, as they belong to the form.
    s.rows_in_use = 0;
}

int PrepareDiscountDisplay(const DiscountAmounts *amounts, double *compare)
{
    DiscountDisplayState &s = *GetDiscountDisplayState();
    // A line without breaks also takes down the form that an earlier line left open.
    if (s.rows_in_use == 0) {
        ClearDiscountDisplay();
        return 0;
    }
    if (!s.form_open) {
        if (openform(kForm) != NOERROR) return 0;
        s.form_open = 1;
        put_state_fields(s);
    }
    if (s.roll_start == 0) read_layout(s);
    *compare = comparison_value(s, *amounts);
    return 1;
}

// Returns -1 when the breaks were drawn and 0 when there was nothing to show or the form did not
// open.
int DisplayDiscountBreaks(const DiscountAmounts *amounts, int wait)
{
    const int saved_fnkey = *Getfnkey();
    double compare = 0.0;
    if (!PrepareDiscountDisplay(amounts, &compare)) return 0;
    const DiscountDisplayState &s = *GetDiscountDisplayState();
    // The search for the applicable break relies on ascending thresholds: with breaks 10, 50 and
    // 100, a compare of 60 stops at index 1.
    const int rows = s.rows_in_use;

    // Row -1 stands for a value below the first break.
    int applicable = -1;
    while (applicable < rows - 1 && compare >= s.threshold[applicable + 1]) ++applicable;

    // Rolling needs both conditions: the applicable break would fall past the roll row, and the
    // breaks plus the two message rows do not fit the table.
    const bool rolls = applicable > s.roll_start - 2 && rows + 2 > s.rows_shown;
    for (int j = s.lower_row; j <= s.upper_row; ++j) {
        // With a value of exactly 0 no "below the first break" row is shown.
        int k = compare == 0.0 ? j - s.lower_row : j - s.lower_row - 1;
        // Normally the shift puts the applicable break on row roll_start; near the end it is
        // limited so that the maximum message lands on the last row. With table rows 1 to 5,
        // roll_start 3, 5 breaks and applicable 4, the shift is 2 instead of 3: the break stands
        // on row 4 and the message on row 5.
        if (rolls)
            k += applicable + s.rows_shown - s.roll_start > rows ? rows + 2 - s.rows_shown
                                                                  : applicable + 2 - s.roll_start;
        // Index -1 is the row for no discount and index rows the one for the maximum; anything
        // outside is blanked. Once the last break applies, both its row and the maximum row are
        // marked.
        if (k < -1 || k > rows)
            put_row(j, "", "", "", false);
        else if (k == -1)
            put_row(j, fmsg("no_discount", 0), "", "", applicable == -1);
        else if (k == rows)
            put_row(j, fmsg("max_discount", 0), "", "", k == applicable + 1);
        else
            put_row(j, "", s.threshold_text[k], s.value_text[k], k == applicable);
    }
    if (wait) wait_for_key(saved_fnkey);
    return -1;
}

int ShowLineDiscounts(const DiscountAmounts *amounts) { return DisplayDiscountBreaks(amounts, 0); }

}  // extern "C"
