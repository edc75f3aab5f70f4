/* Wide records and their compact stored rows: while the database keeps
 * compact rows (Ansisql), the nominal-ledger journal, the sales and purchase
 * cash tables and the project cross-reference store fewer entries of their
 * line arrays; their access functions convert so that callers always hold
 * the wide record. Layouts: rowlayouts.h, generated from tools/data. */
#ifndef ROWCONVERT_H
#define ROWCONVERT_H

#ifdef __cplusplus
extern "C" {
#endif

enum RowSegmentType { ROW_BLOCK, ROW_TEXT, ROW_CHAR, ROW_DOUBLE, ROW_INT32 };

typedef struct RowSegment {
    int row_offset, record_offset, entries, element_size;
    enum RowSegmentType type;
} RowSegment;

typedef struct RowLayout {
    int record_size, row_size;
    const RowSegment *segments;
    int segment_count;
} RowLayout;

/* to_row 1: record into row; 0: row into record. The target is cleared first;
 * texts are copied up to their NUL (at most their width), numbers as they are. */
void RowConvert(const RowLayout *layout, int to_row, void *row, void *record);
/* The same without clearing the target: the entries a row does not keep stay
 * as the target had them. */
void RowCopyKept(const RowLayout *layout, int to_row, void *row, void *record);

/* The converters of the three wide families, direction as RowConvert's. */
void NljrnRowConvert(int to_row, void *row, void *record);
void SlcashRowConvert(int to_row, void *row, void *record);
void PlcashRowConvert(int to_row, void *row, void *record);

#ifdef __cplusplus
}
#endif

#endif
