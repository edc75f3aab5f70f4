/* The engine of the generated contract-billing keys (contractkeys.h). */
#ifndef CONTRACTKEY_H
#define CONTRACTKEY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Where a part lies in the keys of tables first..last (1-based start). */
typedef struct PartPlace {
    int first, last;
    int start, width;
} PartPlace;

enum RbKeyPartKind { RB_TEXT, RB_RAW, RB_DATE, RB_DATE_MAX, RB_SEQUENCE, RB_RUN, RB_BAND };

typedef struct RbKeyPart {
    enum RbKeyPartKind kind;
    int width;
} RbKeyPart;

typedef struct RbKeyLayout {
    const char *name;
    int nparts;
    const RbKeyPart *parts;
    int length;         /* the longest key: a raw part may be shorter */
} RbKeyLayout;

typedef struct RbKeyValue {
    const char *text;   /* text, raw, run and band parts */
    double number;      /* dates and sequences */
} RbKeyValue;

/* The part of the key for that table into field, or the table reported by
 * the caller's name and field emptied. */
char *ExtractKeyPart(const char *caller, const PartPlace *places, int count, const char *key, int table,
                     char *field, int size);
/* The key of the layout from the values into key (size bytes). A date or
 * sequence that does not fit its width, or a raw text longer than its width,
 * ends the run naming the builder and the part. */
char *RbKeyBuild(const RbKeyLayout *layout, const RbKeyValue *values, char *key, int size);

#ifdef __cplusplus
}
#endif
#endif
