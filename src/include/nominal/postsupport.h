/* Support of the posting programs. */
#ifndef NOMINAL_POSTSUPPORT_H
#define NOMINAL_POSTSUPPORT_H

#ifdef __cplusplus
extern "C" {
#endif

/* The run's protocol sample counter: 0 resets it to 0, 1 adds one, any other
 * operation only reads it; answers the counter. */
int VatProtSampleCounter(int operation);

#ifdef __cplusplus
}
#endif
#endif
