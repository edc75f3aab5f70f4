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

void CmLetterItemsAccountCurrencyPending(void)
{
    aborterr("CmLetterItemsAccountCurrencyPending is not available yet (letter items in the customer's account "
             "currency, DA0814 with DA0918)");
}

}

extern "C" {

void CmSplitAccountCurrencyPending(void)
{
    aborterr("CmSplitAccountCurrencyPending is not available yet (instalments of an invoice in the customer's "
             "account currency, DA0814 with DA0918 under the euro switches)");
}

}

