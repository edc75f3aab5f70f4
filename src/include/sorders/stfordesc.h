/* Short and long descriptions of a stock item by language ("stfdesc.m",
 * or "afdesc.m" with a non-zero table flag). */
#ifndef SORDERS_STFORDESC_H
#define SORDERS_STFORDESC_H

#include "sorders.h"

#ifdef __cplusplus
extern "C" {
#endif

/* mode 0 looks the language up: -1 found, with short_desc (21 bytes) and
 * long_desc (41 bytes) copied out when given; 0 not, both blank. Modes 1
 * (maintain) and 2 (view) run StForDescMaintain. */
int StForDescEntry(const char *warehouse, const char *product, char *language, char *short_desc, char *long_desc,
                   int mode, int table_flag);
/* The form of modes 1 and 2: -1, the last language chosen copied back.
 * Pending. */
int StForDescMaintain(const char *warehouse, const char *product, char *language, int mode, int table_flag);

#ifdef __cplusplus
}
#endif
#endif
