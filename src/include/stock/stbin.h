/* Stock bins: the bin-number picture and its check letter, the checks goods
 * in and out make (bin on file, issue rules), the status a movement leaves,
 * the bin maintenance screen and the bin browse, and the picture check of
 * serial numbers. Answers -1 for yes and 0 for no unless said otherwise. */
#ifndef STBIN_H
#define STBIN_H

#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define STBIN_NUMBER_LEN 10

/* The check letter of the characters from start up to (not including) end:
 * 'A' plus the weighted sum of their signed codes modulo 26. */
char StBinCheckLetter(const char *start, const char *end);
/* text (at least 11 bytes) against picture with the four markers (letter,
 * digit, letter or digit, check letter): 0 fits, 1 check letter wrong, 2 the
 * picture not matched. Outside strict mode a missing or marker check letter
 * is completed in place and trailing blanks are removed. */
int  StBinFormatCheck(const char *picture, const char *markers, char *text, int strict);
/* A serial number against its picture (markers: letter, digit); blanks may
 * stand at both kinds of position. 0 fits or no picture, 2 otherwise. */
int  StCheckPicture(const char *picture, const char *markers, const char *text);
/* The company's bin picture check with its pop-ups; -1 when the number fits. */
int  StBinCheckNumber(char *bin_number, int strict);
/* -1 when the warehouse's bin is on file (read into bin); the last key then,
 * and also after 0, tells the caller to go on (9) or reject (1). */
int  StBinCheckOnFile(int handle, const char *warehouse, char *bin_number, StkbinRec *bin);
/* The status a movement leaves (sign above 0: goods went in): -1 when it
 * changed and the bin was rewritten. */
int  StBinSetStatus(int handle, StkbinRec *bin, int sign, const char *context);
int  StBinUpdateStatus(int handle, StkbinRec *bin, int sign);
/* 0 valid; 1 bin rejected; 2 backflush rule; 3 pick control. */
int  StBinCheckIssueRules(const char *bin_number, char backflush, char pick_control, const char *warehouse,
                          int handle, StkbinRec *bin);
/* 1 when the bin is on file and fits the picture of the system keys. */
int  StBinIsValid(const char *warehouse, const char *bin_number);
/* The status word of the bin (9 characters) into buffer (at least 10 bytes). */
void StBinStatusText(char *buffer, const StkbinRec *bin);
/* Prints one bin into section of the current print form. */
void StBinPrint(const char *section, const StkbinRec *bin);
/* Status and priority as the bin's one key field. */
void StBinJoinStatus(StkbinRec *bin, char status, const char *priority);

/* The maintenance screen (mode 0: the warehouse's bins; other modes: create
 * bin_number) and the bin browse; see stbin.cpp. */
int  StBinMaintenance(const char *warehouse, int handle, int mode, const char *bin_number);
int  StBinBrowse(int handle, const char *warehouse, char *bin_number, StkbinRec *bin);

#ifdef __cplusplus
}
#endif
#endif
