/* Shared display helpers of the system-key layer: function-key legends, the
 * allowed-key table, formatters in rings of static buffers; years and the
 * minimum-unit rounding of amounts; cheque dates and check digits, entry
 * checks, the vote-ledger suspense mapping. */
#ifndef GENERAL_H
#define GENERAL_H

#include "recnames.h"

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

char *StripHyphens(const char *text);   /* static buffer of 100 bytes */
char *RemoveSpaces(const char *text);   /* static buffer of 32 bytes */
/* first: the text before the first separator; second: after the last one.
 * -1 when a separator occurs, else 0. */
int   SplitAtChar(const char *text, char *first, char *second, char separator);
/* mode 0 keeps code as pending, 1 makes the pending code current; answers
 * the current code (up to 3 characters). */
const char *SavedCode(const char *code, int mode);
void  DateWithMonthName(char *out, const char *date);  /* "dd <month> yy" */
void  DateToYearFirst(char *out, const char *date);    /* "yyyymmdd" */

/* ---- years, periods and dates ---- */
int   FourDigitYear(int year);      /* two-digit year widened by the runtime's window */
/* Year-periods "YYPP" in four-digit-year order; blank a sorts first, blank b last. */
int   CompareYearPeriods(const char *a, const char *b);
int   CompareDates(const char *a, const char *b);      /* -1, 0, 1 by day number */
int   WrapAdd100(int a, int b);                        /* (a + b) mod 100, never negative */
int   DayOfWeek(const char *date);                     /* 0 Sunday .. 6 */
const char *YearPeriodKey(const char *yypp);           /* "YYYYPP", static buffer */

/* ---- cheque languages (table 1025 "cheqlan.m") ---- */
int   FindChequeLanguage(const char *code, int missing, int blank_allowed);
const char *ChequeLanguageDescription(const char *code);   /* static, 41 bytes */
int   ChequeLanguageBrowse(char *code, char *record);
void  ChequeLanguageDescField(char *field, const char *row);

/* ---- layout of an amount in words over the lines of a field ---- */
#define TEXT_LINE_SIZE 101
/* Up to two tests on a part of the amount, the offset of its divisor and a
 * text (the entry's words; for the remainder the connector said after them). */
typedef struct TextLimitStep {
    char op1[2], op2[2];
    int operand1, operand2;
    int offset;
    char text[51];
} TextLimitStep;
typedef struct TextLimitRec {
    int key;
    char multiplier[2];       /* "Y": the quotient by the key is spoken first */
    TextLimitStep quotient;   /* its tests holding keep the quotient unspoken */
    TextLimitStep remainder;  /* its tests holding let the connector be said */
    struct TextLimitRec *next;
} TextLimitRec;
void  ParseTextLimit(TextLimitRec *rule, const LanguageRow *row);
TextLimitRec *InsertTextLimitSorted(TextLimitRec *rule, TextLimitRec *head);
void  FitTextInLimits(const char *word, int end_index, const int *limits,
                      char lines[][TEXT_LINE_SIZE], int *current);

/* ---- cheques ---- */
/* The CHEQDATE layout in force into out (32 bytes): -1 when the stored one is
 * valid (or blank), 0 when it was replaced by "dd/mm/yy"; mode 1 ends the run
 * on an invalid layout at the first call. Kept for the run. */
int   ChequeDateFormat(char *out, int mode);
const char *FormatChequeDate(const char *date);     /* static, 32 bytes */
/* The ten lines of an amount in words in the language of the currency's
 * row in "cencur.m" of directory; all empty unless CHEQLANG is YES. */
void  ChequeAmountWords(char lines[][TEXT_LINE_SIZE], const char *currency,
                        const char *directory, char *amount, const char *form);
/* Digits weighted 7 3 1 7 3 1 from the left, sum mod 10; a number of more
 * than six digits is weighted on its first six. */
int   CheckDigit731(int number);

/* ---- entry checks: any text, read in place ---- */
/* messages -1 shows the refusal's pop-up. */
int   IsValidBatchNo(const char *batch, int messages);   /* 1 letters, digits, '_' */
int   IsValidIban(const char *iban, int messages);       /* 1 when no blank inside */
int   IsDatabaseUsable(const char *name, int messages);  /* -1 blank or ending in '!' */
void  AbortOnSqlError(int status);                       /* 0 returns; else ends the run */
/* Asks until B or I is entered: -1 batch posting, 0 item posting. Ends the
 * run when nobody can answer an invalid entry. */
int   CbPostingMethodScreen(const char *date, const char *period, const char *year);

/* ---- standard screens and logs ---- */
/* Sets the context, draws the standard header with the title (unless
 * no_header) and opens the form "main"; its status in the status word. */
void  OpenMainScreen(const char *application, const char *form_set, int no_header, const char *title);
/* The header block (module, program, date, time, user, device) and the
 * lines given, up to a null pointer, on the system log. */
void  WriteSysLogHeader(const char *first, ...);
void  LogFieldChange(const char *a, const char *b, const char *c);   /* "field_change" line */
/* With TEMPFILESLOG "YES" (asked once a run) appends a line to <log_name>.txt
 * in the master data path; the status word -1 when it cannot be written. */
void  LogTempFileAction(const char *action, const char *file, const char *log_name);
/* The effective date of a transfer line of type "001" (characters 26-28) on
 * the system log, with its item (15-24) and batch (1-6). */
void  PrintEffDateLine(const char *line, const char *date);
int   IsFieldOnForm(const char *form, const char *field);   /* 1 when the form has it */
/* Hooks around the creation of a new record: the context stays as it is. */
void  OpenNewRecordMessage(void);
void  CloseNewRecordMessage(void);
/* The five batch types (invoices, cash, journals, refunds, registered
 * invoices) as items of the form "main"'s array "type"; out (2 bytes) the
 * chosen item's number as text, the exit key as the menu left it. */
void  BatchTypeMenu(char *out);
/* Browse of the interest lists of handle (150-byte rows beginning with the
 * 3-character code, index 12) from code on; F9 puts the chosen code in code
 * (4 bytes). */
void  InterestListBrowse(char *code, int handle);

/* ---- minimum unit and currency helpers ---- */
/* Amount rounded to system key CEMINUNIT for customers trading in the base
 * currency; table 44 with an order number or 18 with a customer account. */
double RoundToMinimumUnit(double amount, int table, const char *key);
int   IsBaseCurrency(const char *code);                  /* 1 blank or BASECURR */
const char *CurrencyOrBase(const char *code);           /* static, 4 bytes */
void  ApplyRateRounded(double *result, double value, char op, double rate, int decimals);
/* The code's VAT rate, else that of OPVATCODE's first three characters;
 * out (5 bytes) receives the code passed in. */
double VatRateOfCode(char *out, const char *code);
/* The shared handle of the customer table ("slcust.m" of SLFILESDD): mode 1
 * opens it (argument: the open mode), 2 closes it, 4 takes the argument as
 * the handle. Answers the handle, -1 when closed. */
int   SlCustomerTable(int mode, int argument);

/* ---- lists on a caller's handle (rows keyed by a 3-character code) ---- */
int   ListHasRows(const char *code, int handle);            /* -1 when it has a row */
/* -1 when the list's first row is now locked by this handle; else 0 with
 * the pop-up "not_exclusive", or the end of the run when fatal. */
int   CheckListExclusive(const char *code, int handle, int fatal);
/* Reads of the handle on index kept from "from" up to "to"; a blank bound,
 * or a "to" of the highest characters, sets no filter. Answers 0. */
int   SetReadFilters(int handle, int index, const char *from, const char *to);
/* The extension groups of a table one by one: mode 'F' (or another table)
 * starts at the first, 'N' goes on. The group's extension table, 0 for one
 * absent or kept inside the row, -1 past the last, for a table without
 * extension files or not open as a table in slot 1, or another mode. */
int   NextExtensionTable(char mode, int table);

/* ---- ledger rows ---- */
/* Adds the account's invoices ("INV") and credit notes ("CRN"), each rounded
 * to decimals, to the totals as they stand; rows of status "C" are left out.
 * handle: a ledger item table (443-byte rows keyed from the account). */
void  SumInvoicesAndCredits(const char *account, int handle, double *invoices, double *credits, int decimals);
/* -1 when a short code of the document's analysis rows (340 bytes, handle)
 * is a group code, with the pop-up "short_is_g" when messages is set. */
int   CheckAnalysisShortCodes(int handle, const char *context, const char *document, int messages);
int   IsGroupShortCode(const char *context, const char *code, int flag);   /* no group codes: 0 */
/* Reads the latest version of a "plreghst.m" row (versions '0', '1', ... at
 * the key's 25th place) with its extension groups through handle into
 * record (1393 bytes) and xstruct (PlreghstX): 0 not found, 1 found, 2 found
 * at the highest version character. A key without versions is read as is. */
int   PlRegisterLatestVersion(const char *key, void *record, void *xstruct, int handle);
/* Option number of the invoice's document group ("SL": sales, else purchase):
 * 1 on, 0 off, -1 when the invoice's extension row or group link is missing. */
int   IsInvoiceGroupOptionOn(const char *ledger, const char *invoice_key, int option);

/* ---- invoice authorisers (purchase-order users, "pouser.m" slot 3) ---- */
int   IsPoAuthLedger(const char *ledger);   /* -1 for "po" or with PO_INSTAL YES */
/* -1 accepted (always outside the purchase-order ledgers or without
 * validation), 0 refused with its pop-up unless quiet. */
int   CheckAuthoriser(const char *ledger, const char *code, double amount, int validation_on, int quiet);
/* Browse of the users from code on; with a mask (bits 0..5 for the six
 * authorisation flags) only users with a selected flag 'Y'. 1 and the
 * chosen code (8 characters) on F9, else 0. */
int   BrowseAuthorisers(char *code, int mask);
int   BrowseAllAuthorisers(char *code);
/* The "authoriser_details" window: code (11 bytes) and date sent (9 bytes)
 * in and out. mode 0 asks first; otherwise the code is checked first and, in
 * mode 2, only checked. -1 when the code was accepted; F1 puts the incoming
 * code and date back and answers 0. */
int   ValidateAuthoriser(const char *ledger, char *code, char *date_sent, double amount, int quiet, int mode,
                         int mask);
int   ValidateAuthoriserAll(const char *ledger, char *code, char *date_sent, double amount, int quiet, int mode);
/* Erases the purchase-invoice hold row of the key when there is one ("poinvha.m",
 * slot 4). Answers 1. */
int   ErasePoInvoiceHold(const char *key);

/* ---- sales invoice batches ("slinv.m") ---- */
/* Prints the batch's invoices read through handle on a spooled report;
 * amounts in the base decimals, foreign ones in their currency's decimals
 * read through currency_handle ("cencur.m"). */
void  SlInvBatchPrint(int handle, int currency_handle, const char *batch, int base_decimals);

/* ---- vote-ledger suspense mapping ---- */
/* 3 nothing to report; 2 with message_id (16 bytes) "no_map_susp" or
 * "no_code_susp" when the mapping or the mapped account is missing. */
int   NlSuspenseAccount(const char *account, char *message_id);
int   NlLastSuspenseAnswer(void);   /* the last answer of the run, 3 before any */

#ifdef __cplusplus
}
#endif
#endif
