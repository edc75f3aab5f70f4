/* Code structures: segment lengths such as "4-4-2" and codes laid out by them. */
#ifndef CODESTRUCT_H
#define CODESTRUCT_H

#include "sorders_services.h"

#endif
