/* Services of the assets library (fixed assets and credit control): what the
 * libraries below it call.
 * A library below this one calls it only through this header; the rest of
 * the library is in its own headers, which include this one. */
#ifndef ASSETS_SERVICES_H
#define ASSETS_SERVICES_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- credit control, called by the sales invoice posting ---- */
/* The customer's credit check with every item counted and the run's credit
 * days: standard mode 0 within limits, 1 over the credit limit, 2 overdue
 * items, -1 a limit of -1, 99 customer missing; credit-control mode (DA1308)
 * the sum of 1 held, 2 over the limit, 4 overdue. balance (may be null)
 * receives the customer's balance as counted. */
int SumCurrPostDefault(const char *customer, const char *statement_customer, double value, double *balance,
                       double already_counted, const char *order_status);

/* ---- fixed assets, called by the sales invoice posting ---- */
/* The fixed-asset settings of one run, filled by FaLoadIntegrationKeys and
 * read-only after. The "-1 when YES" switches follow the system keys FARDG,
 * NL_INSTAL, FATAKEON, FANUMBERS and FAHISTORY; glPrompt (FAIGLENT) is 1. */
typedef struct FaIntegrationCtx {
    int fardg;
    int nlInstalled;
    int takeOn;
    int autoNumbers;
    int history;
    int valueDecimals;      /* FAVALDEC */
    int periodsPerYear;     /* FAPERIODS */
    int glPrompt;           /* 1 when FAIGLENT is YES: posting runs re-analyse */
    double periodNumber;    /* FAPERIOD's period */
    double periodYear;      /* FAPERIOD's year */
    char spare[32];
    char valueFormat[10];   /* "%20.<FAVALDEC>f" */
    char valuePicture[10];  /* "N20.<FAVALDEC>" */
    char faDir[32];
    char workDir[32];
    char plDir[32];
    char plInvoiceFa[32];
    char analysisTitles[9][32];   /* each its first 12 characters and a blank */
    char depCategory[32];
    char nlCategory[32];
    char lastRun[32];
    char status[32];        /* "NOMA" stops every integration run */
    char period[12];        /* PP/YY */
    char periodKey[12];     /* YY/PP, the period of history keys */
    char slDir[32];
    char opDir[32];
    char slInvoiceFa[32];
} FaIntegrationCtx;

/* The run's settings; whether a ledger's invoices are integrated; the
 * template table's handle, opened and let go. */
int FaLoadIntegrationKeys(FaIntegrationCtx *ctx);
int FaIntegrationEnabled(const FaIntegrationCtx *ctx, const char *ledger);
int FaTemplateFileOpen(int *handleOut, int variant, const char *faDir, int report);
int FaCloseHandle(int *handleHolder);
/* The templates of one posted invoice page applied to the register: the
 * number of templates applied. */
int FaIntegrateSlInvoice(int printHandle, int templateHandle, int reportHandle, void *invoice,
                         const FaIntegrationCtx *ctx, void *templateBuffer, const char *headerFlag,
                         const char *period, const char *year, void *invoiceExtension);
/* Before a run: the templates of the unposted invoices of the batch (or of
 * the one invoice) checked and brought up to date, 1 when all are good; and
 * whether any of them names a template. */
int FaUpdateSlTemplate(int invoiceHandle, void *invoice, int byInvoice, const char *startKey,
                       const FaIntegrationCtx *ctx);
int FaScanIntegrationRows(int invoiceHandle, void *invoice, int byInvoice, const char *startKey);

#ifdef __cplusplus
}
#endif
#endif
