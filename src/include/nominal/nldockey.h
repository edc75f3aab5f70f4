/* The key of a document line of the nominal ledger: company 8, document
 * number 15, line 4. The enquiries read it; the browse library makes it. */
#ifndef NOMINAL_NLDOCKEY_H
#define NOMINAL_NLDOCKEY_H

#define NL_DOC_KEY 27

#endif
