// VAT, excise and fiscal-document taxes, registered with core as the program starts.
#include "coreupcalls.h"
#include "ectrade.h"
#include "excise.h"
#include "legalpap.h"
#include "taxbasis.h"
#include "vat.h"

namespace {

const CoreTaxCalls calls = {
    AusTaxOnBasis, CeExciseCodeRate, CeExciseTaxAmount, CeReadExciseCode, CeVatCodeRate,
    IsEcTradeInUse, LpCalcTaxAmount, LpReadRec,
};

const struct Register {
    Register() { core_register_tax_calls(&calls); }
} register_tax;

} // namespace
