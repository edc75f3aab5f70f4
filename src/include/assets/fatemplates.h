/* Asset templates while invoices and orders are entered: the look-up windows
 * of templates, assets and categories, the templates of invoice lines (their
 * codes on the entry form, the line check, copies kept in the caller's
 * holding table, batch deletion, the department of a nominal code), and the
 * template entry with its numbering, forms and log. */
#ifndef ASSETS_FATEMPLATES_H
#define ASSETS_FATEMPLATES_H

#include <stdint.h>

#include "fixedassets.h"

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
/* The line an invoice or order program hands to the template entry. Texts
 * are terminated unless noted. */
typedef struct FaSourceLine {
    char reserved[10];
    char batch[8];           /* a sales order: the order line number (4) */
    char invoice[12];        /* a sales order: the order number */
    char account[10];        /* customer or supplier */
    char sourceKind[4];      /* '1' purchase invoice, '3' purchase-order invoice, '8' sales invoice,
                                '9' sales order, 'a' a line holding several templates */
    double lineValue;
    char nlCategory[4];      /* not terminated: the template's category comes back here */
    char reference[12];      /* a purchase-order invoice: the order number */
    char tranDate[10];
    int32_t capitalEntered;  /* 1 when the capital cost may be entered */
    char templateType[2];    /* 'N', 'D' or 'A' */
    char alpha[10];
    char description[22];
    char depCategory[4];
    char postingFlag[2];
    double capitalCost;      /* the simple form's */
    double wdv;
    double revalued;
    double fourth;
    int32_t hasDetails;      /* the line carries template details */
    char analysis[9][12];
    char memo[5][40];
    int32_t noDatePeriod;    /* with template extensions: no date or period entered */
} FaSourceLine;
#pragma pack(pop)

/* ---- look-up windows; 1 when the operator chose with F9 ---- */
int FaBrowseTemplatesByInvoice(int handle, void *templateOut, char *codeInOut);
int FaBrowseTemplatesByAsset(int handle, void *templateOut, char *codeInOut);
int FaBrowseTemplates(int handle, void *templateOut, char *codeInOut);
int FaBrowseAppliedTemplates(int handle, void *templateOut, char *codeInOut);
int FaBrowseAssetsByKey(int handle, void *assetBuffer, char *keyInOut);
int FaBrowseAssetsBySerial(int ignored, void *rowBuffer, char *keyOut);
int FaBrowseAssetsBySystemNumber(int ignored, void *rowBuffer, char *keyOut);
int FaBrowseAssetsByContract(int ignored, void *rowBuffer, char *keyOut);
int FaBrowseNominalCategories(int handle, void *rowBuffer, char *codeInOut);
int FaBrowseDepCategories(int handle, void *rowBuffer, char *codeInOut);
/* The asset look-up menu; assetOut (642 bytes) holds the asset chosen, or is
 * cleared when it is missing. Answers the last key. */
int FaAssetLookup(int handle, void *assetOut, char *keyInOut);
const char *FaTemplateStatusText(char status);
/* "addition", "disposal" or "adjustment"; "" for another type. One static
 * buffer that the next call overwrites. */
const char *FaTemplateTypeWord(char type);
int FaReadSupplier(const char *code, void *supplierOut, const FaIntegrationCtx *ctx);
int FaReadCustomer(const char *code, void *customerOut, const FaIntegrationCtx *ctx);
int FaShowLife(const FaAssetFileSet *set, const void *templateRec, const char *form, char *textOut);
int FaShowNlCategoryDesc(const FaAssetFileSet *set, const void *templateRec, const FaIntegrationCtx *ctx,
                         const char *form);
int FaNlCategoryValid(const FaAssetFileSet *set, const void *templateRec, const FaIntegrationCtx *ctx);
int FaDeleteAssetExtension(const char *key);
/* Prints the template on a spooled report of its own; form: the screen form
 * whose "life" field is filled on the way. 1, or 0 when no spool could be
 * made. */
int FaPrintTemplate(const char *form, const void *templateRec, const void *extension, const FaIntegrationCtx *ctx,
                    const FaAssetFileSet *set);

/* ---- templates of invoice lines ---- */
void FaShowPlTemplateCodes(const char *form, const void *extension);
void FaShowSlTemplateCodes(const char *form, const void *extension);
void FaPlLineOfField(int *lineOut);
void FaSlLineOfField(int *lineOut);
int FaCheckPlLineTemplate(const FaIntegrationCtx *ctx, const char *templateCode, const char *lineNominal,
                          double *lineValue, double currencyValue, double rate, char rateOperator);
void FaSavePlTemplates(const char *faDir, int invoiceHandle, int holdingHandle, const char *invoiceKey);
void FaRestorePlTemplates(const char *faDir, const char *invoiceKey, int holdingHandle, int invoiceHandle);
void FaRefreshPlTemplateValues(const char *faDir, int invoiceHandle, int holdingHandle, const char *invoiceKey);
void FaDeletePlBatchTemplates(int invoiceHandle, void *invoice, const char *key, const char *faDir, int keyLength,
                              int mode, int holdingHandle, int invoiceHandle2);
void FaSaveSlTemplates(const char *faDir, int invoiceHandle, int holdingHandle, const char *invoiceKey);
void FaRestoreSlTemplates(const char *faDir, const char *invoiceKey, int holdingHandle, int invoiceHandle);
void FaRefreshSlTemplateValues(const char *faDir, int invoiceHandle, int holdingHandle, const char *invoiceKey);
void FaDeleteSlBatchTemplates(int invoiceHandle, void *invoice, const char *key, const char *faDir, int keyLength,
                              int mode, int holdingHandle, int invoiceHandle2);
void FaSaveTemplateByCode(const char *faDir, const char *templateCode, int holdingHandle);
void FaRestoreTemplateByCode(const char *faDir, const char *templateCode, int holdingHandle);
/* The department letters 'x' of a nominal code from the template's analysis
 * code FADEPTNO + 1; FADEPTNO outside 1..8 changes nothing. 1 changed. */
int FaDepartmentNominal(const char *templateCode, char *nominalCode);
/* textInOut: at least 2 bytes; a blank text takes the value remembered last. */
void FaRememberValue(char *textInOut, int size);
int FaDeleteTemplate(const char *templateCode, const char *faDir, int confirm);
int FaEraseTemplate(const char *templateCode, int templateHandle, int confirm);

/* ---- template entry ---- */
int FaTemplateEntry(char *templateCode, FaSourceLine *line, int enquiry);
/* 1 with codeOut ("T%05d") the next free code, the counter FATEMPLATE
 * stored; 0 when the counter is missing or held, or every code is taken. */
int FaNextTemplateNumber(char *codeOut, int templateHandle);
void FaLogTemplateSave(const void *templateRec, int existing);
void FaTemplateHeader(const FaIntegrationCtx *ctx);
void FaShowKeyLegend(const char *legend, const char *form);
int FaSamTemplateEntry(char *templateCode, FaSourceLine *line);
int FaSamTemplateForm(int templateHandle, const char *templateCode, void *templateRec, int found,
                      FaIntegrationCtx *ctx);
void FaLoadSamSettings(FaIntegrationCtx *ctx);

/* ---- the template forms' checks and shared services ---- */
/* The check of the main form: 0 acceptable, else the field to go back to.
 * workDate: the 8-character working copy of the transaction date. */
int FaFat1Check(const char *form, void *templateRec, const FaIntegrationCtx *ctx, int found,
                const FaAssetFileSet *set, void *extension, char *workDate, int hasDetails);

int FaCheckTemplateAsset(const char *form, void *templateRec, const FaAssetFileSet *set, void *assetOut,
                         void *extension);
int FaAssetOnOtherTemplate(const void *templateRec, int compare, const char *assetNumber, const char *faDir);
int FaDisposalTemplateExists(const void *templateRec, const char *assetNumber);
const char *FaTemplateApprovalText(char approved, char status);
void FaTemplateFirstPeriod(const char *depCategory, char *periodOut, const FaAssetFileSet *set,
                           const FaIntegrationCtx *ctx);
/* The period confirmation of the main form: 1 accepted, 0 left with F1. A
 * period before the current one is refused on an addition ('N'). */
int FaConfirmTemplatePeriod(void *templateRec, const FaIntegrationCtx *ctx, const char *form, char templateType);

/* ---- the full template forms ---- */
/* A show hook shows its form, runs its entry and leaves the last key set; a
 * check hook answers 0 when the form is acceptable, else the field to go
 * back to. workDate: the 8-character working copy of the date. */
typedef void (*FaShowHook)(const char *form, void *templateRec, const FaIntegrationCtx *ctx, int found,
                           const FaAssetFileSet *set, void *extension, char *workDate);
typedef int (*FaCheckHook)(const char *form, void *templateRec, const FaIntegrationCtx *ctx, int found,
                           const FaAssetFileSet *set, void *extension, char *workDate, int hasDetails);
typedef struct FaFormHook {
    char name[21];
    FaShowHook show;
    FaCheckHook check;
} FaFormHook;
/* Forms 1 to 3: "fa_fat1", "fa_fat2", "fa_disposal"; an empty name ends it. */
extern const FaFormHook FaFormHooks[];

void FaFullTemplateEntry(char *templateCode, FaSourceLine *line, int enquiry);
int FaPrepareTemplate(int *handleOut, const char *templateCode, int *foundOut, void *templateRec,
                      FaIntegrationCtx *ctx, FaAssetFileSet *set, FaSourceLine *line, void *extension);
int FaTemplateScreens(int handle, int found, FaIntegrationCtx *ctx, void *templateRec, FaAssetFileSet *set,
                      FaSourceLine *line, void *extension);
int FaSaveTemplate(const char *form, int handle, void *templateRec, int found, FaSourceLine *line, void *extension);
void FaFinishTemplate(int handle, char *codeOut, FaAssetFileSet *set, void *templateRec, FaSourceLine *line,
                      void *extension);
void FaFat1Show(const char *form, void *templateRec, const FaIntegrationCtx *ctx, int found, const FaAssetFileSet *set,
                void *extension, char *workDate);
void FaFat2Show(const char *form, void *templateRec, const FaIntegrationCtx *ctx, int found, const FaAssetFileSet *set,
                void *extension, char *workDate);
int FaFat2Check(const char *form, void *templateRec, const FaIntegrationCtx *ctx, int found, const FaAssetFileSet *set,
                void *extension, char *workDate, int hasDetails);
void FaDisposalShow(const char *form, void *templateRec, const FaIntegrationCtx *ctx, int found,
                    const FaAssetFileSet *set, void *extension, char *workDate);
int FaDisposalCheck(const char *form, void *templateRec, const FaIntegrationCtx *ctx, int found,
                    const FaAssetFileSet *set, void *extension, char *workDate, int hasDetails);
/* The look-up menu on the template's asset; the asset chosen fills the
 * template. firstLookup: cleared; on the first look-up without a choice the
 * template's asset number is cleared. */
void FaAssetLookupToTemplate(const FaAssetFileSet *set, void *assetBuffer, void *templateRec, int *firstLookup);

#ifdef __cplusplus
}
#endif
#endif
