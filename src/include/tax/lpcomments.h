/* The lists printed below the lines of a fiscal document: the standard
 * comments of its lines (or of the document) poured into lines of a width,
 * and the classification codes of its items with their numbers of packs;
 * and the joining of list entries into single text lines. */
#ifndef LPCOMMENTS_H
#define LPCOMMENTS_H

#include "linkedlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Comment-line list records (299 bytes; key 1 the comment code, object text
 * and line number, key 2 the running number). */
typedef struct LpCommentLine {
    char key[31];          /* "%-6.6s%-22.22s%02d" */
    char number[4];        /* "%03d" */
    char object[23];
    char text[241];
} LpCommentLine;

/* Classification list records (80 bytes; key 1 the code, key 2 the running
 * number). */
typedef struct LpClassCount {
    char code[11];
    char number[4];
    char description[61];
    int packs;
} LpClassCount;

/* Customer-text list records (25 bytes, key the running number): the
 * texts of the customer's letters for the document (their due date, value
 * and number in the series), or the order's default text. */
#pragma pack(push, 1)
typedef struct LpCustomerText {
    char number[4];        /* "%03d" */
    char text[9];
    double amount;
    char series[4];
} LpCustomerText;
#pragma pack(pop)

/* Appends text to line (at most width characters) as far as it fits,
 * cutting after the last break character that leaves a fitting piece; the
 * rest (what did not fit, from the break character on) goes to rest. A
 * piece too long for an empty line fills it with asterisks and is dropped.
 * -1 when something was added, 0 when the line was full already (rest is
 * then the whole text). line holds at least width + 1 bytes, rest at least
 * as many as text, so that no part of the text is lost. */
int LpFitWords(char *line, const char *text, char *rest, const char *breaks, int width);

/* The standard comment's text lines poured into lines of width under the
 * object text; -1 added (or listed before), 0 when the code is not on file.
 * counter: the list's running number. */
int LpAddCommentLines(const char *code, LinkedList *list, int *counter, int width, const char *object);
/* packs more of a classification code (a narrative code of type "019");
 * 0 when the code is not one. */
int LpAddClassCount(const char *code, LinkedList *list, int *counter, int packs);

/* The letters ("sllett.m") of the customer's document (key: customer 8 and
 * document 10 characters) into the list, or one entry of default_text when
 * there are none. counter: the list's running number. */
void LpAddCustomerTexts(const char *key, LinkedList *list, int *counter, const char *default_text);

/* Creates the three lists (the caller destroys them) and fills them from
 * the sales order and its lines. */
void LpBuildDocumentLists(const char *order, LinkedList *comments, LinkedList *classes, LinkedList *customer_texts,
                          int width);

/* The classification codes with their packs ("%d") into first, the codes
 * alone into second; each stops at the first entry that no longer fits
 * (241 characters, 242-byte buffers). */
void LpClassLines(char *first, char *second, LinkedList *classes);
/* The texts of the customer-text list joined the same way into line. */
void LpCustomerTextLine(char *line, LinkedList *customer_texts);

#ifdef __cplusplus
}
#endif
#endif
