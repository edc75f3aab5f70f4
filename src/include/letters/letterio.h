/* Payment letters as rows: the letters file of the sales ledger ("cmletts.m"
 * while payment details are in use, DA0417, else "sllett.m") and the
 * purchase-ledger letters ("cmpllet.m"). Every call is one the libraries
 * below make, so all of it is in letters_services.h. */
#ifndef LETTERIO_H
#define LETTERIO_H

#include "letters_services.h"

#endif
