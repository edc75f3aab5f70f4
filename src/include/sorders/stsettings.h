/* Stock settings: the process-wide block of stock control settings read from
 * system keys, with the stock movement work area behind it; the stock lock
 * left by a failed stock check; the nominal accounts of the stock movement
 * types. */
#ifndef STSETTINGS_H
#define STSETTINGS_H

#include "sorders_services.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ST_DIR_TEXT 32        /* a data directory: 31 characters */
#define ST_COST_ELEMENTS 4     /* material, overhead, labour, subcontract */
#define ST_AI_ERRORS 10

/* The receipt in hand: what its callers give the new layers' extension rows. */
typedef struct StReceiptExt {
    char pallet_number[21];
    char status_code[11];
    char stock_held_flag[2];
    char held_reason_code[11];
    char txntime[11];
} StReceiptExt;

/* The layer a transfer issued from, for the age of the receiving layer. */
typedef struct StTransferSource {
    int  set;
    char sequence_number[7];
    char txntime[11];
    char date_received[9];
} StTransferSource;

/* An unattended caller ("ai"): its problems as codes, and where it records
 * the layers it made. */
typedef struct StAiContext {
    int  errors[ST_AI_ERRORS];   /* 0: free */
    int  once;                   /* code 8 or 9 recorded */
    int  record_batches;
    char batch_file[32];
    char batch_dir[ST_DIR_TEXT];
    char batch_suffix[7];
} StAiContext;

/* The ledger document a movement's nominal lines belong to: each line is
 * followed by a LINK line, and the document's totals follow the lines. */
typedef struct StDocumentLink {
    int  linked;
    char document[16];
    char type[5];
    char code_1[4];
    char code_2[4];
    char references[5][11];
} StDocumentLink;

/* The current stock movement of the stock routines. Reset by each load
 * except audit_reason and audit_order. */
typedef struct StMovementArea {
    /* the order or works line the movement serves: its project and the
     * expense accounts and references of each cost element */
    char line_accounts[ST_COST_ELEMENTS][23];
    char line_refs[ST_COST_ELEMENTS][19];
    char reference[21];
    double quantity;
    double value;
    double value_labour;
    double value_overhead;
    double value_subcontract;
    double cost_adjustment;     /* taken off the history's unit cost under LEGALPAPER */
    int  currency_values;       /* history rows carry currency values */
    char project_posting[5][22];
    StReceiptExt receipt;
    StTransferSource transfer_source;
    StAiContext ai;
    int  line_count;
    int  po_batch_select;       /* 0 when POBATCHSEL is YES, else -1 */
    char expiry_control;        /* 'Y' when STEXPIRY is YES, else 'N' */
    char sc_dir[ST_DIR_TEXT];
    char current_project[21];   /* the line's project */
    int  alloc_table_slot;      /* -1: not open */
    int  layer_info_slot;
    char audit_reason[41];
    char audit_order[15];
    StDocumentLink link;
} StMovementArea;

typedef struct StockSettings {
    int  qty_decimals;
    char qty_decimals_char;
    char stock_dir[ST_DIR_TEXT];
    char bom_dir[ST_DIR_TEXT];
    char order_dir[ST_DIR_TEXT];
    int  value_decimals;
    char value_decimals_char;
    char queue_method;          /* 'L', 'F', or '\0': stock not kept in layers */
    char batch_info;            /* 'Y' or 'N' */
    char inspection;            /* 'N', 'W', 'F' */
    char cost_type;             /* 'S', 'C', 'E' */
    char weighted_average;      /* 'Y' or 'N' */
    int  stock_period;
    char bom_reject_cost;
    char bin_control[2];        /* 'N'/'W'/'F', then 'C' or '\0' */
    char bin_format[11];
    char bin_chars[4];          /* unterminated */
    char serial_chars[2];       /* unterminated */
    double alloc_cost[4];
    int  weighted_cost_mode;    /* 1, 2 or 0 */
    int  run_mode;
    int  second_stock_set;      /* issues, layers and history use the SCFILESDD tables */
    StMovementArea movement;
} StockSettings;

/* The raw values of the keys as StLoadStockSettings read them. */
typedef struct StockSettingTexts {
    char qty_decimals[32];      /* STQTYDEC */
    char value_decimals[32];    /* STVALDEC */
    char stock_dir[32];         /* STFILESDD */
    char bom_dir[32];           /* BMFILESDD */
    char order_dir[32];         /* OPFILESDD */
    char queue_method[32];      /* STLIFOFIFO */
    char batch_info[32];        /* STBATINFO */
    char inspection[32];        /* STINSPECT */
    char cost_type[32];         /* STCOSTTYPE */
    char weighted_average[32];  /* STWTAVCOST */
    char bom_reject_cost[32];   /* BMREJCOST */
    char bin_control[32];       /* first word of STBINCTRL */
    char bin_format[32];        /* STBINFMT */
    char bin_chars[32];         /* STBINCHAR, blank without STBINFMT */
    char serial_chars[32];      /* STSNCHAR */
} StockSettingTexts;

/* The block, empty until the first load. */
StockSettings *StockSettingsBlock(void);
/* Reads and checks the stock settings (a wrong one ends the run naming its
 * keys), offers to clear a stock lock left by a failed stock check, fills
 * the block and resets its movement area. texts may be null. */
void StLoadStockSettings(int ignored, StockSettingTexts *texts);
/* The system key holding the nominal account of a stock account type: " "
 * for a blank type, null for a type that has none. */
const char *StNlAccountKeyName(char type);
/* The nominal accounts of the movement types that post (STNLMOVTYP), each a
 * complete code of NLCODESTR; does nothing unless the ledger is installed. */
void StCheckNlAccounts(void);
/* Ends the run when the key's value is not a complete code of segments. */
void StCheckNlAccountKey(const char *name, const int *segments);

#ifdef __cplusplus
}
#endif
#endif
