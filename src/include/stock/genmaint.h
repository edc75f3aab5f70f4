/* The generic record maintenance driver: a filled maintenance context's
 * screen and table, then key entry and record entry, record after record,
 * until the operator leaves. */
#ifndef GENMAINT_H
#define GENMAINT_H

#include "genmnt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 always. arg goes unchanged to the context's callbacks. */
int GenMaintain(GenMntContext *ctx, void *arg);

#ifdef __cplusplus
}
#endif
#endif
