/* Shared display helpers of the system-key layer: function-key legends, the
 * allowed-key table, formatters in rings of static buffers; years and the
 * minimum-unit rounding of amounts. */
#ifndef GENERAL_H
#define GENERAL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Legend line from message ids, list ends with a null pointer; "1".."10"
 * stand for "f1".."f10". Ring of 20 buffers of 200 bytes. */
char *FnKeyLegend(const char *item, ...);
char *FormatFixed(double value, int width, int decimals); /* ring of 20 */
char *FormatInt(int value, int width);                    /* ring of 20 */
char *CharToString(char c);                               /* ring of 20 */

/* Allowed keys 0..44 and 128; lists end with 0. */
#define ALLOWED_KEY_ENTRIES 46
void  SetAllowedKeys(int key, ...);
void  AddAllowedKeys(int key, ...);
void  ApplyAllowedKeys(void);       /* hands at most 31 marked keys to allowkey */
int  *AllowedKeyTable(void);        /* the 46 entries: -1 allowed, 0 not */

int   FourDigitYear(int year);      /* two-digit year widened by the runtime's window */

/* Amount rounded to system key CEMINUNIT for customers trading in the base
 * currency; table 44 with an order number or 18 with a customer account. */
double RoundToMinimumUnit(double amount, int table, const char *key);

#ifdef __cplusplus
}
#endif
#endif
