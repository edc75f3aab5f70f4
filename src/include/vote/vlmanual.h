/* The manual apportionment screen: the rows of a split (vlapportion.h) on
 * the form "apportion", each amount changed within the row's maximum while
 * the total stays the control total, kept or dropped at the end. */
#ifndef VL_MANUAL_H
#define VL_MANUAL_H

#include <vector>

#include "vlapportion.h"

/* Asks whether to keep the system's split (F9) or change it (F4); after a
 * change the rows keep the new amounts only when F9 ends the second
 * question, else every row gets its initial amount back. The last key;
 * SK_ESCAPE (the rows as they were) when the user left the screen with
 * Escape. */
int VlManualApportion(std::vector<VlWorkRow> &rows);

/* The edit loop over the open form; the key that ended the question after
 * it (F9 keep, F1 drop), or SK_ESCAPE. */
int VlApportionEdit(std::vector<VlWorkRow> &rows);

/* Every row's amount back to its initial amount. */
void VlApportionRestore(std::vector<VlWorkRow> &rows);

#endif
