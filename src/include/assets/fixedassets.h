/* The fixed-asset integration: the settings of a run, the template and asset
 * tables, asset numbers, assets made, disposed of and adjusted from templates,
 * the templates of posted documents applied to the register with their
 * nominal re-analysis, the checks made before a posting run, and the asset
 * enquiry of the capital-allowance module. */
#ifndef ASSETS_FIXEDASSETS_H
#define ASSETS_FIXEDASSETS_H

#include <stdio.h>

#include "assets_services.h"

#ifdef __cplusplus
extern "C" {
#endif


/* The asset master, the depreciation and the nominal categories (the last
 * opened only with the nominal ledger). */
typedef struct FaAssetFileSet {
    int asset;
    int depCategory;
    int nlCategory;
} FaAssetFileSet;

/* ---- the context and the tables ---- */
int FaAbortIntegration(const char *formName);
int FaAssetFileOpen(int *handleOut, int variant, const char *faDir, int report);
int FaOpenAssetFiles(FaAssetFileSet *set, const FaIntegrationCtx *ctx);
int FaCloseAssetFiles(FaAssetFileSet *set);
/* The 500-byte template of the code with its lock. A held template is waited
 * for ("template_locked") a second at a time; unattended, or inside a
 * transaction that holds the write lock, the wait gives up (status LOCKED). */
int FaReadTemplateLocked(int handle, const char *templateCode, void *buffer, int report);
int FaNextTemplate(int handle, char *codeOut, void *templateRec, void *extension);
int FaWriteTemplate(int handle, const void *templateRec);
int FaReadTemplateAsset(const void *templateRec, const FaAssetFileSet *set, void *assetOut);
int FaReadAsset(const char *key, void *assetOut, const FaAssetFileSet *set);
int FaReadDepCategory(const char *key, void *categoryOut, const FaAssetFileSet *set);

/* ---- asset numbers ---- */
int FaNextAssetNumber(char *numberOut, const void *templateRec, const FaIntegrationCtx *ctx);
int FaPeekAssetNumber(char *numberOut);
int FaNextTemplateAssetNumber(char *numberOut);
int FaNextSubAssetNumber(const char *parentKey, char *subNumberOut, const FaIntegrationCtx *ctx);
/* 1 with "PP/YY" in periodOut; 0 (periodOut untouched) when the category is
 * missing or FAPERIODS is not positive or the year would pass 99. */
int FaFirstDepPeriod(const char *depCategoryCode, char *periodOut, const FaIntegrationCtx *ctx);

/* ---- assets from templates ---- */
int FaCreateAssetFromTemplate(const char *templateCode, const char *document, double rate,
                              const FaIntegrationCtx *ctx, int printHandle);
int FaDisposeAssetFromTemplate(const char *templateCode, const char *document, const FaIntegrationCtx *ctx,
                               const char *ledger, int printHandle);
int FaAdjustAssetFromTemplate(const char *templateCode, const char *document, const FaIntegrationCtx *ctx,
                              const char *ledger, int printHandle);
/* changeText: three 50-byte texts (caption, old, new) for kind 'a', else null. */
void FaLogAssetEvent(int printHandle, const void *asset, const char *templateCode, const char *document,
                     char kind, const char *sourceLedger, const char *changeText);

/* ---- posted documents ---- */
int FaIntegrateOrderLine(int printHandle, int templateHandle, int reportHandle, const char *orderLineKey,
                         const FaIntegrationCtx *ctx, void *templateBuffer, int *firstPage);
/* poLine: the line's asset flag at poLine[0] ('y' an asset line) and its
 * template code from poLine[2] (the purchase-order invoice line extension). */
int FaIntegratePoInvoiceLine(int printHandle, int templateHandle, int reportHandle, const void *document,
                             double quantity, const FaIntegrationCtx *ctx, void *templateBuffer,
                             const char *poLine, int printHeadings);
int FaPrintIntegrationLine(int kind, const char *templateCode, int templateHandle, void *templateBuffer,
                           const char *reference, const char *account);
int FaPutTransferHeader(FILE *file, const char *batch, const char *headerFlag, const char *ledger);

/* ---- nominal re-analysis ---- */
int FaCategoryAccount(const char *faDir, const char *category, char *accountOut, char type);
int FaInvoiceAccount(const char *faDir, const char *category, char *accountOut, int report);
int FaCodeMatches(const char *postedCode, const char *account);
/* One detail line (with its companion lines) for invoice line 0..9: 1
 * written, 0 the file refused it. */
int FaPutSlTransferLine(FILE *file, int line, const char *account, const char *reference, const void *invoice,
                        const char *period, const char *year, int sign, char type, const void *invoiceExtension);
int FaPutPlTransferLine(FILE *file, int line, const char *account, const char *reference, const void *invoice,
                        const char *period, const char *year, int sign, const void *invoiceExtension);

/* ---- checks before a posting run ---- */
int FaCheckSlTemplate(int templateHandle, int assetHandle, const void *invoice, void *templateBuffer,
                      const char *templateCode);
int FaCheckOrderTemplates(const char *orderNumber, const FaIntegrationCtx *ctx);
int FaCheckOrderTemplate(int templateHandle, int assetHandle, const char *orderLine, void *templateBuffer,
                         const char *templateCode);

/* ---- the asset enquiry of the capital-allowance module ---- */
int FaAssetEnquiry(int assetHandle, char *keyBuffer);
int FaBrowseByAssetNumber(int handle, char *keyBuffer);
int FaBrowseByAlpha(int handle, char *recordBuffer);
int CcaCategoryBrowse(int handle, char *keyBuffer);
int IsCcaInstalled(void);

/* ---- purchase invoices: the integration of one invoice, the checks of a
 * run's templates and whether its invoices carry any ---- */
int FaIntegratePlInvoice(int printHandle, int templateHandle, int reportHandle, void *invoice,
                         const FaIntegrationCtx *ctx, void *templateBuffer, const char *headerFlag,
                         const char *period, const char *year, void *invoiceExtension);
int FaCheckPlTemplate(int templateHandle, int assetHandle, const void *invoice, void *templateBuffer,
                      const char *templateCode);
int FaCheckPlTemplates(int invoiceHandle, void *invoice, int allBatches, const char *invoiceKey,
                       const char *batch, int mode, const FaIntegrationCtx *ctx, int byInvoice);
int FaPlBatchHasTemplates(int invoiceHandle, void *invoice, int allBatches, const char *invoiceKey,
                          const char *batch, int mode, int byInvoice);

#ifdef __cplusplus
}
#endif
#endif
