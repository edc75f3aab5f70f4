/* One call that ends all table work of a program at once, after a failure or
 * at the end of a batch: the registered close callbacks, then every table the
 * runtime has open. No handle given out before it stays valid. */
#ifndef CLOSEALL_H
#define CLOSEALL_H

#ifdef __cplusplus
extern "C" {
#endif

#define CLOSEALL_SLOTS 16

typedef void (*CloseAllCallback)(void);

/* Puts the callback in the first free slot: its number (0..15), or -1 when
 * all sixteen are taken. */
int CloseAllAdd(CloseAllCallback callback);
/* Calls each registered callback once, in slot order, empties the table and
 * closes every open table; the close's status word is the answer. */
int CloseAll(void);

#ifdef __cplusplus
}
#endif
#endif
