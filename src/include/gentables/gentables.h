/* Generated table interfaces: the per-table access families and narrative
 * lookups (families.h), the key build and split formatters
 * (keyformats.h) and the contract-billing keys and key-part extractors
 * (contractkeys.h), both generated from the dictionary. */
#ifndef GENTABLES_H
#define GENTABLES_H

#include "cashbook.h"
#include "contractkeys.h"
#include "families.h"
#include "keyformats.h"
#include "ansisql.h"
#include "nljrnread.h"

#endif
