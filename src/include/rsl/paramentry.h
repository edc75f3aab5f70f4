/* Report parameter entry: the normalisers of entered texts. */
#ifndef PARAMENTRY_H
#define PARAMENTRY_H

#ifdef __cplusplus
extern "C" {
#endif

/* Rewrites a date text in place as "dd/mm/yyyy" (an invalid date as day 0,
 * which is blank); text holds at least 11 bytes. */
void NormaliseDateText(char *text);

#ifdef __cplusplus
}
#endif
#endif
