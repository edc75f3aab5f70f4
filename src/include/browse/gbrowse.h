/* General browse windows over codes, and the hyphenated form of a code. */
#ifndef GBROWSE_H
#define GBROWSE_H

#ifdef __cplusplus
extern "C" {
#endif

/* The code rewritten with one hyphen between segments: hyphens and blanks
 * removed, then cut into the segment lengths. type "S": lengths is a text
 * such as "4-4-2"; any other type: lengths is a list of at most five ints, a
 * 0 ending it sooner. result may be the code itself (at least 50 bytes).
 * Answers 1 when the code had characters beyond the last segment (dropped). */
int  HyphenateCode(char *result, char *code, const void *lengths, const char *type);
/* The next length of a "4-4-2" mask text, 0 at its end; restart non-zero
 * starts at the beginning of mask. */
int  NextSegmentLength(const char *mask, int restart);
/* Removes every hyphen and every blank, in place. */
void StripHyphensAndBlanks(char *text);

/* Browse windows: the exit key in *Getfnkey() (9 chosen); the choice in the
 * row (short codes, first 10 characters) or the code. */
int  BrowseShortCodes(int handle, char *row, int no_filter);
int  JcJobBrowse(int handle, char *code);
int  JcExpRevCodeBrowse(int handle, char *code, const char *kind);
/* The customer window of "slcust.m": 1 when one was chosen (code, 12 bytes,
 * and row, 1759 bytes, hold it). */
int  SlCustomerBrowse(int handle, char *code, const char *title, int order, int mode, const char *company,
                      int other_company, int ec, int multi_select, char *row);
/* A shipper picked among the suppliers and general addresses into code
 * (its address into address); -1 picked, 0 not. */
int  ShipPickAddress(char *code, void *address);

/* The short country code of a general address ("ceaddr.m"); kind 0. */
const char *CeAddressCountryCode(int kind, const char *address_code);

#ifdef __cplusplus
}
#endif
#endif
