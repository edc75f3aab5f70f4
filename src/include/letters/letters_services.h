/* Services of the letters library. Payment details, payment letters and
 * bills of exchange: so far the letters as rows.
 * A library below this one calls it only through this header. */
#ifndef LETTERS_SERVICES_H
#define LETTERS_SERVICES_H

#include "letterio.h"

#endif
