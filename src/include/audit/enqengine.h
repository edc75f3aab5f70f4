/* The configured enquiry engine inside: one run's tables, windows and
 * columns, the selections and key ranges of a window, and the window chain.
 * Callers outside the engine use auditenqcfg.h. */
#ifndef ENQENGINE_H
#define ENQENGINE_H

#include <deque>
#include <string>
#include <vector>

#include "auditenqcfg.h"
#include "ddict.h"
#include "enqrecs.h"

enum { ENQ_NAME = 20, ENQ_SELECTION = 78, ENQ_KEY = 120 };

/* A table used by any window of the run, described once. */
struct EnquiryTable {
    char name[ENQ_NAME + 1];
    TableDescription *desc;
    std::vector<char> row;          /* the row each read goes into */
    int unique_index;               /* number of the first unique index, -1 none */
};

/* A row of a sorted window: its sort text and its key under the table's
 * first unique index. */
struct EnquirySortEntry {
    char text[31];
    std::string key;
};

struct EnquiryWindow {
    CeenqwRec def;
    char name[ENQ_NAME + 1];
    char number_text[4];
    int number;                     /* 0: a linked window */
    int reference_limit;            /* windows numbered below it may be referred to; 0 any */
    EnquiryTable *table;
    const ColumnDescription *sort_column;
    std::vector<EnquirySortEntry> sort_list;
    int sorted;                     /* the sort list is read */
    int sort_at;                    /* its entry last read */
    std::vector<std::vector<char>> page;
    std::vector<int> page_sort_at;  /* the entry of each page row */
    int rows_per_page;
    int last_row, current_row;      /* -1: none */
    int handle;                     /* -1: closed */
    char key_number_text[2];
    int key_number;
    int unique;
    char last_direction;
    int end_reached;
    char lower_key[ENQ_KEY + 1], upper_key[ENQ_KEY + 1];
    int lower_length, upper_length;
    int lower_blank_ref, upper_blank_ref;
    int start_flag;
    char start_key[ENQ_KEY + 1];
    char position[ENQ_KEY + 1];     /* key of the row last read */
    char selection_form[ENQ_NAME + 1], list_form[ENQ_NAME + 1];
    char shown_form[ENQ_NAME + 1];  /* the list form shown: the base one or an alternative */
    int alternative, alternatives;  /* 0: the base form; forms list_form + "1".."9" found */
    int status_attribute;
    int title_attribute[2];         /* inactive, active */
    int row_attribute[2];
    int has_inputs, key_number_enterable;
    char prefix[3];
    int list_open, selection_open;  /* as EnquiryOpenForm answered */
};

struct EnquiryColumn {
    CeenqcRec def;
    char window[ENQ_NAME + 1];
    char name[ENQ_NAME + 1];
    const ColumnDescription *column;
    char field[ENQ_NAME + 1];
    int decimals;                   /* -1: not checked */
    char entry[ENQ_SELECTION + 1];
    char current[ENQ_SELECTION + 1];
    char lower[ENQ_SELECTION + 1], upper[ENQ_SELECTION + 1];
    char resolved_lower[ENQ_SELECTION + 1], resolved_upper[ENQ_SELECTION + 1];
    const ColumnDescription *lower_ref, *upper_ref;
    int order;                      /* place in the window's key order */
};

/* One RunEnquiry: the definitions loaded and the state of the chain. */
struct EnquiryRun {
    CeenqhRec header;
    TableDescription *related;
    EnquiryCall *call;
    std::deque<EnquiryTable> tables;
    std::deque<EnquiryWindow> windows;  /* in number order, linked windows first */
    std::vector<EnquiryColumn> columns;
    int first_number, last_number;
    char direction;
    int active;                     /* number of the active list window, 0 none */
    int accepted;
    int reads;
    int searching;                  /* the "searching" pop-up is up */
};

/* The program-wide selection flags of the running enquiry (mode 'S': typed
 * selections are not checked while an accept is in progress). */
struct EnquiryFlags {
    int unchecked;
    int accepting;
};
EnquiryFlags *EnquiryRunFlags();

/* ---- definitions (enqfuncs.cpp) ---- */
EnquiryWindow *EnquiryWindowNamed(EnquiryRun *run, const char *name);
EnquiryWindow *EnquiryWindowNumbered(EnquiryRun *run, int number);
/* The window's message id: prefix_id when the message file has it, else id. */
const char *EnquiryMessageId(const EnquiryWindow *w, const char *id, char *out);
/* The window's field: its selection (S) or list (D) prefix and the name. */
const char *EnquiryField(const EnquiryWindow *w, char form, const char *name, char *out);

/* Opens a form for the run: 1 opened here, 2 already open (a calling
 * enquiry's), 0 missing. Closing closes only what the run opened. */
int  EnquiryOpenForm(const char *form);
void EnquiryCloseForm(const char *form, int opened);

/* ---- selections, keys and rows (enqselect.cpp) ---- */
/* Checks a selection against the column and the windows it refers to; 1
 * when both bounds are valid. */
int  ParseSelection(EnquiryRun *run, const char *text, char *lower, char *upper, const ColumnDescription *column,
                    const ColumnDescription **lower_ref, const ColumnDescription **upper_ref, int decimals,
                    int window_limit);
/* direction 'E' stored to entry form, 'I' entry to stored form; 1 done. */
int  FormatSelection(char *target, const char *selection, int type, char direction);
int  BuildKeyRange(EnquiryRun *run, EnquiryWindow *w, char mode);
/* 1 when the page has a row. */
int  ReadFirstPage(EnquiryRun *run, EnquiryWindow *w, int rebuild, char mode);
int  ReadWindowRow(EnquiryRun *run, EnquiryWindow *w, char mode);
/* The row just read becomes page row index. */
void KeepPageRow(EnquiryWindow *w, int index);
int  RowMatchesSelection(EnquiryRun *run, EnquiryWindow *w);
/* target null: whether the column sorts; else its 30-character sort text. */
int  SortText(char *target, const char *row, const ColumnDescription *column);

/* ---- the chain (enqwindows.cpp) ---- */
int  ShowEnquiry(EnquiryRun *run);
/* Takes the "searching" pop-up down before a wait. */
void EnquiryStopSearching(EnquiryRun *run);
/* The selection dialogue of window w: non-zero when accepted with F9. */
int  EnterSelections(EnquiryRun *run, EnquiryWindow *w);
/* One key of the list stage while window visited is visited, acted on;
 * 0 ends the stage. */
int  ListWindowKey(EnquiryRun *run, EnquiryWindow *visited);
/* After the current row of changed moved: every window up to number last
 * whose selections refer to it (or to a window that does) read afresh. */
void RefreshDependentWindows(EnquiryRun *run, EnquiryWindow *changed, int last);
/* The title and active mark of a window's selection ('S') or list ('M')
 * form, active ('A') or inactive ('I'). */
void ShowWindowStatus(EnquiryWindow *w, char form, char state);

#endif
