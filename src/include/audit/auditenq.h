/* Audit enquiries over rows of the audited tables. */
#ifndef AUDITENQ_H
#define AUDITENQ_H

#ifdef __cplusplus
extern "C" {
#endif

struct TableDescription;

/* Shows a row's key head and column values on the audit row screen. */
void AuditRowEnquiry(const struct TableDescription *desc, const void *row, int flag,
                     const char *show, const char *prefix, int option, const char *extra);

#ifdef __cplusplus
}
#endif
#endif
