/* The free text and the dispute of a posted nominal transaction line or a
 * journal, kept in one row of the general texts. */
#ifndef NLTEXT_H
#define NLTEXT_H

#ifdef __cplusplus
extern "C" {
#endif

/* key: "%-6.6s%-10.10s%-30.30s" (type, reference, item); index 1 reads by
 * the key, 2 by the second key. Mode 1 creates or amends, any other views.
 * 1 when the row was saved (or deleted), 0 otherwise. */
int NlTransactionTextEntry(const char *key, int index, int mode);
int NlDisputeEntry(const char *key, int index, const char *module, const char *name, int mode);

#ifdef __cplusplus
}
#endif
#endif
