/* Audit enquiries over rows of any table: the row window, the row's history
 * of audit events, the event window with the values saved with an event, and
 * the printed audit report. The screens run in application "au", context
 * "tables", in the paged list window. */
#ifndef AUDITENQ_H
#define AUDITENQ_H

#include "auditkeys.h"
#include "aurecs.h"
#include "linkedlist.h"

#ifdef __cplusplus
extern "C" {
#endif

struct TableDescription;
struct LinkBrowState;

/* One line of a row's column list: a column and its value's text. */
typedef struct AuditRowColumn {
    char column[21];
    char value[81];
} AuditRowColumn;

/* One line of an event's column list. */
typedef struct AuditColumnValue {
    char column[21];
    char value[81];
    char previous[81];
    char changed[2];           /* "*" when the value changed */
    AuditNoteRec *notes;       /* allocated, or null */
} AuditColumnValue;

/* One event as the enquiry shows it. */
typedef struct AuditEventView {
    char captions[AUDIT_KEY_PARTS][21];
    AuditKeyRec key;
    CeaueveRec event;
    char time_text[41];
    AuditNoteRec note;         /* the event's own note ("ALL"); zeros when none */
} AuditEventView;

/* head: 0 no row head, 1 shown and closed at the end, 2 shown and left.
 * history "Y" offers the row's history. decimals: places of floating values,
 * empty for the runtime's own form. */
void AuditRowEnquiry(const struct TableDescription *desc, const void *row, int head,
                     const char *history, const char *comment, int ignored, const char *decimals);
void AuditRowEnquiryByName(const char *table_name, const void *row);
/* table: catalogue number of the audited table, -1 when not auditable.
 * current "Y": the row in its present state joins the list when it exists. */
void AuditRowHistory(const struct TableDescription *desc, int table, const char *keytext, int head,
                     const char *current, int ignored, const char *decimals);
void AuditEventEnquiry(int table, const CeaueveRec *event, int ignored1, int ignored2,
                       const char *decimals);
/* Whether the row exists; unless check_only, its row window (or the pop-up
 * "no_current_row" for message 1, else "no_data_found"). */
int  ReadRowAndEnquire(const struct TableDescription *desc, int index, const char *key, int head,
                       const char *history, const char *decimals, int message, int check_only);

void ShowRowHead(const struct TableDescription *desc, const AuditKeyRec *key, const char *comment);
/* The event's head on the form "Aaudit_event" of the enquiry's context
 * ("au"/"tables"; closed, opened again and used): the table, the row's key when the event belongs to its history,
 * the event's fields and its own note. */
void ShowEventHead(const struct TableDescription *desc, AuditEventView *view);
/* Numbered print fields of the key values, "<prefix>key_column_value<n>";
 * answers the next field number. */
int  PutKeyColumnFields(AuditKeyRec *key, int field, const char *prefix,
                        const struct KeyDescription *primary, int ignored, int convert_dates);
/* The same values put straight into a form's fields. */
void ShowKeyColumnValues(const char *form, AuditKeyRec *key, const char *prefix,
                         const struct KeyDescription *primary, int convert_dates);
/* A key part as shown: a date part (type 8) by its date text, made from the
 * part first when convert_dates is set; any other part as it is. */
const char *AuditKeyPartText(AuditKeyRec *key, const struct KeyDescription *primary, int part, int convert_dates);
void ShowAuditNotesFields(const char *form, const AuditNoteRec *note, const char *prefix);
/* Reads the note's code and texts; answers the key that ended the entry. */
int  GetAuditNotesFields(const char *form, int first, int mode, AuditNoteRec *note);
int  PutNotesFields(const AuditNoteRec *note, int field, const char *prefix);

/* What an event letter is shown as (static buffer). */
const char *AuditEventText(const CeaueveRec *event);
/* The event belongs to a row's history. */
int  IsShownEvent(const CeaueveRec *event);
/* 'S' single, 'P' super (heads a group), 'B' sub (one of a group). */
char AuditEventGroup(const CeaueveRec *event);
/* Rows of the table may be shown to the user: the user can open the table
 * and its access rights let its rows through. */
int  AuditTableRowsVisible(const struct TableDescription *desc);

/* Builds the event view and its column list (AuditColumnValue records keyed
 * by column name); popups -1 shows why it cannot. Non-zero when built. The
 * caller frees the notes (AuditFreeColumnNotes) and destroys the list. */
int  AuditBuildEventView(int table, const CeaueveRec *event, AuditEventView *view, LinkedList *columns,
                         const char *decimals, int popups);
void AuditFreeColumnNotes(LinkedList *columns);
/* The row column list: AuditRowColumn records of every non-key column. */
void AuditRowColumns(const struct TableDescription *desc, const void *row, const char *decimals,
                     LinkedList *list);

/* The page size toggle of the enquiry windows: "Abig_x" and "Ax" alternate. */
void AuditTogglePageSize(struct LinkBrowState *window);

#ifdef __cplusplus
}
#endif
#endif
