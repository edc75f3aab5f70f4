// The discount display state as the price calculation leaves it for order
// entry: a hierarchy discount recorded, or nothing to show.
#include <cstdio>

#include "cwin.h"
#include "korel.h"
#include "prices.h"

// Fills the shared discount display state with text ready for the form.
// RecordHierarchyDiscountDisplay sets the type, flags and factor first and then has
// DisplayDiscountBreaks format the rows, while ClearDiscountDisplay closes an open form and leaves
// no rows in use.
void DisplayDiscountBreaks(DiscountDisplayState *s, char type, const double *threshold,
                           const double *value, int prices, int price_decs, const char *disc_unit,
                           const char *value_heading, const char *break_heading)
{
    const int rows = BreakRowsInUse(threshold, value);
    for (int i = 0; i < PR_BREAKS; ++i) {
        if (i < rows) {
            std::snprintf(s->threshold_text[i], 21, "%-20.2f", threshold[i]);
            if (prices)
                std::snprintf(s->value_text[i], 21, "%-20.*f", price_decs, value[i]);
            else
                std::snprintf(s->value_text[i], 21, "%-20.5g", -value[i]);
            s->threshold[i] = threshold[i];
        } else {
            // Rows past the last one in use are blanked so that nothing stays from an earlier,
            // longer discount.
            s->threshold_text[i][0] = s->value_text[i][0] = '\0';
            s->threshold[i] = 0.0;
        }
    }
    s->rows_in_use = rows;
    char id[32];
    // The type letter selects the message, so type 'A' reads "disc_type_messA".
    std::snprintf(id, sizeof id, "disc_type_mess%c", type);
    std::snprintf(s->type_desc, sizeof s->type_desc, "%s", fmsg(id, 0));
    std::snprintf(s->disc_unit, sizeof s->disc_unit, "%.6s", disc_unit);
    std::snprintf(s->value_heading, sizeof s->value_heading, "%s", fmsg(value_heading, 0));
    std::snprintf(s->break_heading, sizeof s->break_heading, "%s", fmsg(break_heading, 0));
}

void RecordHierarchyDiscountDisplay(const HierDiscountRec *rec, int flags, double factor,
                                    const char *oper, int qty_decs)
{
    DiscountDisplayState &s = *GetDiscountDisplayState();
    s.disc_type = rec->disc_type[0];
    s.flags = flags;
    s.qty_decs = qty_decs;
    s.disc_factor = factor;
    // A missing or empty operator counts as multiplication.
    s.disc_op[0] = oper && oper[0] ? oper[0] : '*';
    s.disc_op[1] = '\0';
    DisplayDiscountBreaks(&s, s.disc_type, rec->threshold, rec->percent, 0, 0, rec->disc_unit,
                          "disc_percentage", "disc_quantity_brk");
}

void ClearDiscountDisplay(void)
{
    DiscountDisplayState &s = *GetDiscountDisplayState();
    // Resetting form_open keeps a second call from closing the form again.
    if (s.form_open) {
        closform("discounts");
        s.form_open = 0;
    }
    s.rows_in_use = 0;
}
