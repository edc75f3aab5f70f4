/* The VAT code browse of the posting screens. */
#ifndef POSTING_VATBROWSE_H
#define POSTING_VATBROWSE_H

#include "posting_services.h"

#endif
