/* Codes mapped through the patterns of a group-consolidation mapping group. */
#ifndef IEGCMAP_H
#define IEGCMAP_H

#ifdef __cplusplus
extern "C" {
#endif

/* What a mapping gives: the mapped code and the fields of the winning row
 * (blank fields 2, 3 and 4 take the group's defaults). */
typedef struct IeGroupMapResult {
    char code[17];
    char field_2[3];
    char field_3[3];
    char field_1[2];
    char field_5[5];
    char field_6[5];
    char field_4[18];
} IeGroupMapResult;

/* A mapping kind: its letter and its name. */
typedef struct IeMappingKindEntry {
    char letter;
    char name[24];
} IeMappingKindEntry;
/* Non-zero, and the whole entry filled in, when the entry's letter or its
 * name is one of the mapping kinds ('C' "IEPostingCodeMapping", 'P'
 * "IEPeriodMapping", 'E' "IEExpenseMapping"); else 0. */
int IeMappingKind(IeMappingKindEntry *entry);
/* The same test on a text: a kind's letter alone or its name. */
int IeMappingKindOf(const char *text);

/* The row of the key, or else the first after it, on the primary key (a
 * status below 0 when there is none). */
int NlReadAtOrAfter(int handle, char *key, void *row, int length);

/* Maps the posting code of code_record, a posting code's row ("nlmast.m",
 * its type letter in flag_1), through the rows of the group that
 * group_record names (its first four characters), read from "gcmapd.m" on detail_handle, or from the run's list
 * of those rows with GCMAPLIST "YES"; the group's header row is read on
 * header_handle. The row whose source pattern fits with the fewest
 * wildcards wins; without one the header's default code for the type.
 * Answers the mapped code, blank when the group has no header row. */
const char *IeMapGroupCode(int header_handle, int detail_handle, const char *group_record,
                           const char *code_record, IeGroupMapResult *result);

/* The run's list of mapping rows ("gcmapd.m", held with GCMAPLIST "YES"):
 * mode 1 creates it empty, 2 answers the first row whose group and source
 * pattern (20 characters, blank-padded) are at or after the key, filling the
 * list on first use, 3 destroys it. The row (93 bytes) is all zero bytes
 * when there is none. */
const char *IeGroupMapList(int mode, const char *key);

#ifdef __cplusplus
}
#endif
#endif
