/* Services of the gentables library. Generated table interfaces: key formatters, contract-billing keys and key-part extractors.
 * A library below this one calls it only through this header. */
#ifndef GENTABLES_SERVICES_H
#define GENTABLES_SERVICES_H

#include "gentables.h"

#endif
