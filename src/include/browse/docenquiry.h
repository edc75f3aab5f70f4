/* The ledger document enquiry (DocEnquiry, browse_services.h): the header
 * on its general form and second pages, or the sales or purchase item
 * behind it on its two detail pages; and the bank look-ups its screens use.
 * A page waits for one key and leaves it in *Getgotkey(). */
#ifndef BROWSE_DOCENQUIRY_H
#define BROWSE_DOCENQUIRY_H

#include "browse_services.h"
#include "nlrecs.h"
#include "plrecs.h"
#include "slrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What became of the item behind a sales or purchase document. */
enum {
    DOC_ITEM_SHOWN = 1,     /* its detail pages were shown */
    DOC_ITEM_NOT_READ = 2,  /* its table did not open in the document's company, or it is missing */
    DOC_ITEM_ARCHIVED = 3,  /* the header's status "A" */
    DOC_ITEM_MERGED = 4,    /* "M" */
    DOC_ITEM_DELETED = 5    /* "D" */
};

/* The general form of a document, with its bank page (ledger 800, F6), its
 * authorisation page (ledger 806 with an authoriser, F6) and a journal's
 * free text (F8, under DA0583), until a key other than F6 leaves it. */
int DocEnquiryGeneral(const char *company, const char *number, const NldochRec *h, int state);
void DocDetailGeneralPage(const char *form, const char *company, const char *number, const NldochRec *h, int state);
void DocDetailBankPage(const char *form, const char *company, const char *number, const NldochRec *h);
void DocDetailAuthPage(const char *form, const char *company, const char *number, const NldochRec *h);

/* A cash-book bank's name, and its currency (the base one for a bank
 * without one); "" for a bank not on file. The last bank asked is held,
 * so a repeated account is not read again; CbBankForget lets it go. */
const char *CbBankName(const char *account);
const char *CbBankCurrency(const char *account);
void CbBankForget(void);

/* The item behind a sales (purchase) document, read in the document's
 * company with its extension and its customer (supplier), on pages 1 and
 * 2 of "document_detail_ar%d" ("..._ap%d"), F6 turning the page: the
 * item's state above. */
int SlItemDocEnquiry(const NldochRec *h, const char *company, const char *number);
int PlItemDocEnquiry(const NldochRec *h, const char *company, const char *number);
/* One page of an item (form given) shown until a key. */
void SlItemDetailScreen(const SlitemRec *item, const SlitemX *x, const SlcustRec *customer, const char *form,
                        const char *company, const char *number, const NldochRec *h, int page);
void PlItemDetailScreen(const PlitemRec *item, const PlitemX *x, const PlsuppRec *supplier, const char *form,
                        const char *company, const char *number, const NldochRec *h, int page);
/* An extension not marked filled ("Y") completed in memory from the item:
 * its transaction currency and amounts those of the account. */
void SlItemDocDefaults(const SlitemRec *item, SlitemX *x);
void PlItemDocDefaults(const PlitemRec *item, PlitemX *x);
/* The status of the payment letter behind an item of type "COP"; "" for
 * another type or a letter not on file (a buffer the next call overwrites). */
const char *PlLetterCopStatus(const PlitemRec *item);
/* Forget the customer and supplier the item pages hold. */
void DocItemForget(void);

#ifdef __cplusplus
}
#endif
#endif
