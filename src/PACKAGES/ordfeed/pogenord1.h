/* The order-load job: the program's one entry, "po:pogenord1". */
#ifndef POGENORD1_H
#define POGENORD1_H

#ifdef __cplusplus
extern "C" {
#endif

void pogenord1(void);

#ifdef __cplusplus
}
#endif
#endif
