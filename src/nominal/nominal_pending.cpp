// Nominal-ledger services not built yet: reaching one ends the run and
// names it.
#include <string>

#include "korel.h"
#include "nlgeneral.h"
#include "nljpst.h"
#include "nljrnauth.h"
#include "iedetails.h"
#include "nlpost.h"
#include "nlrevjrn.h"

extern "C" {

}  // extern "C"
