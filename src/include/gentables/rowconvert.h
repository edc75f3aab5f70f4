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

/* A summary row of a record, by a summary layout: every byte of the row '0',
 * then the segments copied (texts with their NUL, the rest of their width
 * left '0'). */
void RowSummarize(const RowLayout *layout, void *row, const void *record);

/* The engine of the generated access functions of the wide tables
 * (rowlayouts.h, from tools/data/rowlayouts.txt). */
enum WideSummary { WIDE_NO_SUMMARY, WIDE_SALES_SUMMARY, WIDE_PURCHASE_SUMMARY };
enum WideOperation { WIDE_READ, WIDE_WRITE, WIDE_REWRITE, WIDE_NEXT };

typedef struct WideFamily {
    const RowLayout *layout;
    int table;
    int refund_table, journal_table;   /* non-zero: the sales choice of table */
    int ext_size;
    enum WideSummary summary;
} WideFamily;

typedef struct WideCall {
    const WideFamily *family;
    enum WideOperation operation;
    char mode;          /* read letter */
    int flag;           /* write: lock or write flag */
    int leave_out;      /* an extension file of the family's table not selected */
    const int *only;    /* non-null: only these extension files, 0-terminated */
    int summary;        /* a write that succeeded keeps the summary row */
    int choice;         /* takes the refund flag: the sales choice of table */
} WideCall;

/* ext null: by handle, no extension file. refund: the sales choice. */
int WideRead(const WideCall *call, int handle, char *key, int index, int lock, void *record, void *ext,
             int refund);
int WideStore(const WideCall *call, int handle, const void *record, const void *ext, int refund);
/* table 0: the family's (or the sales choice's) table. */
int WideNext(const WideCall *call, int table, char *key, void *record, void *ext, int refund);

#ifdef __cplusplus
}
#endif

#endif
