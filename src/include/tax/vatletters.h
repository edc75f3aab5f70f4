/* Payment letters and the pending VAT of the documents they pay. */
#ifndef VATLETTERS_H
#define VATLETTERS_H

#ifdef __cplusplus
#include <string>

/* True when every payment letter the item's cross-references name (other
 * than except_letter, when given) is honoured or dishonoured; a letter not
 * on file does not count. Sales items name their letters by "COP" rows,
 * purchase items by "INV" rows. */
bool VatLettersOfItemSettled(bool sales, const std::string &account, const std::string &document,
                             const std::string &except_letter);
#endif
#endif
