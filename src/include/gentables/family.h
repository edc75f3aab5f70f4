/* The engine of the generated per-table access families (families.h): each
 * generated function is one call here with its table number. Results: 1 when
 * the status word is zero or more after the operation, else 0. */
#ifndef FAMILY_H
#define FAMILY_H

#ifdef __cplusplus
extern "C" {
#endif

int FamilyHandle(int table, int mode, int slot);
int FamilyDelete(int table, int slot);
int FamilyFindKey(int table, char *key, int slot, char mode, int index);
/* every_extension: select every present extension group first (the tables
 * kept in row-key form, whose record is their x struct). */
int FamilyRead(int table, int every_extension, void *record, int lock, int slot, char mode, int index,
               char *key);
int FamilyRewrite(int table, int every_extension, const void *record, int slot);
int FamilyUnlock(int table, int slot);
int FamilyWrite(int table, int every_extension, const void *record, int slot, int flag);

/* The compact-row members: while the database keeps compact rows (Ansisql),
 * read, rewrite and write the stored row of the layout and convert; a failed
 * read leaves the record as it was. Otherwise the plain operations. */
struct RowLayout;
int FamilyRowRead(int table, const struct RowLayout *layout, void *record, int lock, int slot, char mode,
                  int index, char *key);
int FamilyRowRewrite(int table, const struct RowLayout *layout, const void *record, int slot);
int FamilyRowWrite(int table, const struct RowLayout *layout, const void *record, int slot, int flag);

/* The switched members: extension table ext moves with the base row while
 * DA0789 is installed (asked on every call); otherwise the plain operation,
 * the x struct untouched. */
int FamilySwitchedDelete(int table, int ext, int slot, const char *row_key);
int FamilySwitchedRead(int table, int ext, void *record, int lock, int slot, char mode, int index, char *key,
                       void *xstruct);
int FamilySwitchedRewrite(int table, int ext, const void *record, int slot, const void *xstruct);
int FamilySwitchedWrite(int table, int ext, const void *record, int slot, int flag, const void *xstruct);

/* The extension quartet: always through the extension operations of ext. */
int FamilyExtensionDelete(int table, int ext, int slot, const char *row_key);
int FamilyExtensionRead(int table, int ext, void *record, void *xstruct, int lock, int slot, char mode,
                        int index, char *key);
int FamilyExtensionRewrite(int table, int ext, const void *record, const void *xstruct, int slot);
int FamilyExtensionWrite(int table, int ext, const void *record, const void *xstruct, int slot, int flag);

/* The caller's record of a narrative lookup: the code, then its description. */
typedef struct NarrativeCodeRecord {
    char code[11];
    char description[61];
} NarrativeCodeRecord;

/* A narrative code of the type read as a table: -1 when CheckNarrativeCode
 * accepts it (no pop-up, a blank code looked up as any other), its
 * description then behind the code field (a NarrativeCodeRecord); 0 and
 * status -2 when not, the record untouched. Lock, slot, mode and index are
 * ignored: the lookup is direct and locks nothing. */
int FamilyNarrativeRead(const char *type, void *record, int lock, int slot, char mode, int index,
                        const char *code);

#ifdef __cplusplus
}
#endif
#endif
