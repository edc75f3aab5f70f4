// Calls of the letters into work of theirs that is not built yet end the run
// naming themselves rather than pretend to work.
#include "itemletters.h"
#include "lettercharges.h"
#include "letterprint.h"
#include "korel.h"
#include "letteritems.h"
#include "letternl.h"
#include "letterpost.h"
#include "paycats.h"
#include "lettergen.h"
#include "letterdishonour.h"

extern "C" {

void CmSupplierPayCategoryPending(void)
{
    aborterr("CmSupplierPayCategoryPending is not available yet (a supplier's payment category: \"plsupp.m\" lays "
             "none out)");
}

}

extern "C" {

void CmLetterItemsAccountCurrencyPending(void)
{
    aborterr("CmLetterItemsAccountCurrencyPending is not available yet (letter items in the customer's account "
             "currency, DA0814 with DA0918)");
}

void CmLetterItemsNlDocumentPending(void)
{
    aborterr("CmLetterItemsNlDocumentPending is not available yet (nominal documents of letter items, NL documents "
             "for \"SL\" with NL_INSTAL and SLNLPOST \"YES\")");
}

}

extern "C" {

void CmSplitAccountCurrencyPending(void)
{
    aborterr("CmSplitAccountCurrencyPending is not available yet (instalments of an invoice in the customer's "
             "account currency, DA0814 with DA0918 under the euro switches)");
}

}

extern "C" {

void PrintLetterLegalPaperPending(void)
{
    aborterr("PrintLetterLegalPaperPending is not available yet (the legal-paper fields of an invoice letter, "
             "LegalPaperMode \"INVOICE\" or \"COMMERCIAL\")");
}

void PrintLetterFormattedAddressPending(void)
{
    aborterr("PrintLetterFormattedAddressPending is not available yet (the customer's formatted address on a "
             "letter, DA0954)");
}

}

extern "C" {

void ChargeInvoiceRangePending(void)
{
    aborterr("ChargeInvoiceRangePending is not available yet (charge invoice numbers from a reference-number "
             "range, DA0687)");
}

}

// -- letter generation runs
extern "C" {

void CmLettersSalesLedgerModePending(void)
{
    aborterr("CmLettersSalesLedgerModePending is not available yet (letters of a document without payment details, "
             "DA0417 off: the sales-ledger payment category's print and spool flags)");
}

void CmLettersEuroPending(void)
{
    aborterr("CmLettersEuroPending is not available yet (letters of a foreign-currency document under the euro "
             "switches DA0659 and DA0766)");
}

void ChargesToOrderLinesPending(void)
{
    aborterr("ChargesToOrderLinesPending is not available yet (a letter run's charges as sales-order lines, document "
             "kind \"FUNC1\")");
}

}

// -- letter state changes and dishonour
extern "C" {

void CmDishonourPlLetter(CmPlLetterRec *, const CmplletX *, const char *, int, const void *, const char *,
                         const char *, LinkedList *)
{
    aborterr("CmDishonourPlLetter is not available yet (the dishonour of a purchase-ledger letter: its posting is "
             "not built)");
}

void CmLetterPendingVatPending(void)
{
    aborterr("CmLetterPendingVatPending is not available yet (the pending VAT of a letter's item at a change of "
             "state, DA0370 with VAT mark 'P', or 'N' for a dishonour after honour)");
}

void CmDishonourItemDocumentPending(void)
{
    aborterr("CmDishonourItemDocumentPending is not available yet (the nominal documents of the items a dishonour "
             "raises, NL documents for \"SL\" under DA0417)");
}

void CmDishonourItemAccountCurrencyPending(void)
{
    aborterr("CmDishonourItemAccountCurrencyPending is not available yet (the items a dishonour raises in the "
             "account currency, DA0417, DA0659, DA0766, DA0814 and DA0918)");
}

}
