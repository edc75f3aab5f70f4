/* The level codes of a resource-ledger integration group ("rlig.m") read as
 * one string. */
#ifndef LEVELCODES_H
#define LEVELCODES_H

#include "rlrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { RL_LEVEL_CODES = 9 };

/* The group's nine one-character level codes in the order 1, 2, 3, 4, 9, 5,
 * 6, 7, 8, a blank field as a blank: RL_LEVEL_CODES characters and a NUL
 * into text_out. */
void JoinLevelCodes(const RligRec *group, char *text_out);

#ifdef __cplusplus
}
#endif
#endif
