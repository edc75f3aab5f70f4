/* Services of the tax library. VAT codes, VAT registers and rounding rules,
 * fiscal documents and EC trade statistics.
 * A library below this one calls it only through this header. */
#ifndef TAX_SERVICES_H
#define TAX_SERVICES_H

#include "vat.h"
#include "legalpap.h"
#include "ectrade.h"
#include "ecinvoice.h"
#include "ecstats.h"
#include "ecscreens.h"
#include "ecbrowse.h"
#include "ecline.h"
#include "excise.h"
#include "vatreg.h"
#include "taxdocs.h"
#include "vatcalc.h"
#include "vatanalysis.h"
#include "vatmove.h"
#include "vatjnlprot.h"
#include "taxbasis.h"
#include "linetax.h"
#include "lpchecks.h"
#include "lptaxes.h"
#include "lpcomments.h"
#include "useexcise.h"
#include "taxreport.h"

#endif
