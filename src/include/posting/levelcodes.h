/* The level codes of a resource-ledger integration group ("rlig.m") read as
 * one string. */
#ifndef LEVELCODES_H
#define LEVELCODES_H

#include "posting_services.h"

#endif
