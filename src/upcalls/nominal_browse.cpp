// What nominal calls in browse, registered with nominal as the program starts.
#include "nominalupcalls.h"
#include "browse_services.h"

namespace {

const NominalBrowseCalls calls = {
    DocEnquiry,        HyphenateCode,         IsDocNumberAssigned, IsPrRefAssigned,
    LedgerDescription, NlDocCreateForJournal, NlDocCurrentCompany, NlDocHeaderRegisterAndAuthoriser,
    NlDocKey,          NlDocLineKey,          NlDocSetAmounts,     NlJournalHasProjectLines,
    NlTranFillDocLink, NlTranLinkLoad,        NlTranSetDocRefs};

const struct Register {
    Register() {
        nominal_register_browse_calls(&calls);
    }
} register_nominal_browse;

} // namespace
