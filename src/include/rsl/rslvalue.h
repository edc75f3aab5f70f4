/* Report values: the kinds a report value may have and the 8-byte cell that
 * holds one (a text, money and unit value through a pointer to its payload).
 * They are part of the library's services (rsl_services.h). */
#ifndef RSLVALUE_H
#define RSLVALUE_H

#include "rsl_services.h"

#endif
