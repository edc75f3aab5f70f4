/* Configurable enquiries: screen dialogues over tables defined as data
 * ("ceenqh.m" header, "ceenqw.m" windows, "ceenqc.m" columns), run by name
 * from the linked rows of a table, from another enquiry or as a pick list. */
#ifndef AUDITENQCFG_H
#define AUDITENQCFG_H

#ifdef __cplusplus
extern "C" {
#endif

/* How a caller runs an enquiry: zeroed, then filled. */
typedef struct EnquiryCall {
    const char *name;
    const void *caller_row;        /* source of the "P." cross-references */
    const char *caller_table;      /* checked against the related table */
    char mode;                     /* 'E' run; 'S' run without checking typed selections on accept;
                                    * 'T' load and check only */
    int lock;                      /* read the header with a lock while loading */
    int wait;                      /* 1 "enq_please_wait", 2 "searching" while loading */
    const char *start_table;       /* windows on it start at the values given (accept mode) */
    void *result_row;              /* receives the row accepted */
    char *value1;                  /* 79 bytes: start value in, chosen value out */
    const char *start_column1;     /* column value 1 positions */
    const char *result_column1;    /* column copied into value 1; null: the row's key */
    char *value2;                  /* 79 bytes or null */
    const char *column2;           /* column of value 2, start and result */
    int quiet;                     /* no "no_records" when a start finds nothing */
} EnquiryCall;

/* Non-zero when enquiries are configured for the table. */
int HasConfiguredEnquiries(const char *table_name);
/* Browse of the enquiries: those whose related table is the filter (any when
 * null), those without one only when unrelated is set, never exclude. name
 * (21 bytes) gives the start and takes the choice: 1 when one was chosen. */
int PickEnquiry(char *name, const char *title, const char *table_filter, int unrelated, const char *exclude);
/* 0 on any failure; mode 'T': non-zero when the definitions load and check;
 * after a run 1 when no start table was given or a row was accepted. */
int RunEnquiry(EnquiryCall *call);
/* The definition error pop-up; answers 0. */
int EnquiryError(const char *enquiry, const char *window, const char *column, const char *text);

#ifdef __cplusplus
}
#endif
#endif
