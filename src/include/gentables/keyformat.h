/* The engine of the generated key formatters (keyformats.h): a formatter is a
 * list of key parts, each taken from a field of the caller's parts record. */
#ifndef KEYFORMAT_H
#define KEYFORMAT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum KeyPartKind { KEY_PART_TEXT, KEY_PART_INT, KEY_PART_SEPARATOR };
enum KeyJustify { KEY_LEFT, KEY_RIGHT };

typedef struct KeyPartPlace {
    enum KeyPartKind kind;
    int width;          /* characters of the key */
    int field_size;     /* bytes of the field: a text's characters + 1, an integer's 4 */
    size_t offset;      /* where the field lies in the parts record */
    char separator;     /* the character of a separator */
} KeyPartPlace;

typedef struct KeyFormat {
    const char *name;
    enum KeyJustify justify;
    int nparts;
    int nbuilt;         /* parts the builder writes: all but where a prefix is the key */
    const KeyPartPlace *parts;
    int length;         /* characters of the key; an integer part may take KEY_INT_ROOM more */
} KeyFormat;

/* Characters an integer part may take beyond its width (the stored key holds
 * one more); a number that needs more is refused. */
#define KEY_INT_ROOM 1

int KeyFormatBuild(const KeyFormat *format, char *key, const void *parts);
void KeyFormatSplit(const KeyFormat *format, const char *key, void *parts);

#ifdef __cplusplus
}
#endif
#endif
