/* The operator's notes on an audited change: the notes screen of one event
 * and the question, at the start of a batch, whether each of its rows gets
 * notes too. Neither screen may be shown while a transaction is open: the
 * table layer asks for notes before it begins the change's transaction. */
#ifndef AUDITNOTES_H
#define AUDITNOTES_H

#ifdef __cplusplus
extern "C" {
#endif

struct AuditNoteRec;
struct AuditKeyRec;
struct CeaueveRec;

/* No operator can answer a screen: an unattended run, or a headless one
 * whose scripted keys are spent. */
int AuditNoOperator(void);

/* note: column and notes type filled by the caller; the code and texts are
 * entered. event: the event row as it will be written; key: the audited
 * row's key parts; column: index in the table description, -1 for the whole
 * row. 1 when the notes were accepted, 0 when abandoned or impossible. */
int AuditNotesEntry(int file, int batch, struct AuditNoteRec *note, const struct CeaueveRec *event,
                    const struct AuditKeyRec *key, const void *newrow, const void *oldrow, int column);
/* 1 when the operator asks for notes on each row of the batch. */
int AuditSubNotes(const char *event_name, char letter, int file, const char *reference);

/* The display text of a saved value (value or previous of rec); decimals
 * may be null. out: at least 81 bytes. */
struct AuditValueRec;
char *AudColumnValueText(const char *table, const struct AuditValueRec *rec, const char *value,
                         const char *decimals, char *out);

#ifdef __cplusplus
}
#endif
#endif
