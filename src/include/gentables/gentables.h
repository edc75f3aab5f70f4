/* Generated table interfaces: key-part extractors of the contract-billing
 * tables. Each answers its part in a static field of its own, unchanged from
 * the key; a table it does not know is reported and answers "". */
#ifndef GENTABLES_H
#define GENTABLES_H

#ifdef __cplusplus
extern "C" {
#endif

char *ExtractContract(const char *key, int table);
char *ExtractCoverageGroup(const char *key, int table);

#ifdef __cplusplus
}
#endif
#endif
