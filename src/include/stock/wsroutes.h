/* Works route and operation tables: one access layer over the route lines
 * (kinds E, M, T; master or alternative routes, or a table the caller
 * names), the works-order operations (the own tables or handles the caller
 * supplies), the calendar patterns, and the works-scheduling file set with
 * its guard on the tables open at once. Members answer 1 found or done, 0
 * not; the status word says why. */
#ifndef WSROUTES_H
#define WSROUTES_H

#ifdef __cplusplus
extern "C" {
#endif

enum { WS_KIND_E = 0, WS_KIND_M = 1, WS_KIND_T = 2 };
enum { WS_PATTERN_HEADER = 6, WS_PATTERN_DETAIL = 7 };
#define WS_FILESET_MAX_OPEN 7

/* ---- route lines ---- */
void WsRouteAltOn(void);
void WsRouteAltOff(void);
/* The table number of the route lines of kind (0 E, 1 M, 2 T); -1 after
 * the pop-up "FileType Error". An override table named for the kind under
 * DA1046 answers -2: its handle is WsRouteOverride(kind, 3, 0). */
int  WsRouteTable(int kind);
/* Override tables: operation 1 opens the table named for the kind, 2
 * closes it, any other answers its handle (-1 closed). A kind other than
 * 0-2 ends the run ("bad_file_type"). */
int  WsRouteOverride(int kind, int operation, int open_argument);
/* Names the override table of a kind (a path; empty: none). */
void WsRouteOverrideName(int kind, const char *path);
int  WsRouteRead(int kind, char *key, int lock, void *record);
int  WsRouteFind(int kind, char *key);
int  WsRouteReadNext(int kind, char *key, int lock, void *record);
int  WsRouteFindNext(int kind, char *key);
int  WsRouteReadPrev(int kind, char *key, int lock, void *record);
int  WsRouteWrite(int kind, const void *record);
int  WsRouteRewrite(int kind, const void *record);
int  WsRouteErase(int kind);
int  WsRouteUnlock(int kind);
int  WsRouteReadM(char *key, int lock, void *record);
int  WsRouteEraseM(void);

/* ---- works-order operations ---- */
int  WsWoOpTable(int kind);
void WsWoOpUseHandles(int handle_e, int handle_m, int handle_t, int handle_combined);
void WsWoOpOwnHandles(void);
int  WsWoOpRead(int kind, char *key, int lock, void *record);
int  WsWoOpReadNext(int kind, char *key, int lock, void *record);
int  WsWoOpWrite(int kind, const void *record);
int  WsWoOpErase(int kind);
int  WsCombinedTables(void);
/* The combined works-order operation table ("wswox.m") of another company
 * in slot 2, and closed again; the table layer's answers. */
int  WsWoxOpenCompany(const char *company);
int  WsWoxClose(void);
/* A system key read once: with *done set the buffer (32 bytes) as it
 * stands; otherwise the key's value read into it (left as it was when the
 * key is missing) and *done set to -1. Answers the buffer. */
char *WsSysKeyOnce(const char *name, char *buffer, int *done);

/* ---- calendar patterns ---- */
/* -1 (the record holds it) when a header of the kind character and code is
 * on file, whatever its start date; else 0. */
int  WsPatternHeaderFind(char kind_char, const char *code, void *record);

/* The pattern tables through one selector: kind 6 the headers, 7 the
 * details; another kind shows the member's pop-up and does nothing. */
int  WsPatternTable(int kind);
int  ReadPA(int kind, char *key, int lock, void *record);
int  ReadNEXTPA(int kind, char *key, int lock, void *record);
/* Reads the previous row but always answers 0: the status word tells. */
int  ReadPREVPA(int kind, char *key, int lock, void *record);
int  WritePA(int kind, const void *record);
int  WritePANoLock(int kind, const void *record);
int  ReWritePA(int kind, const void *record);
int  WsPatternFind(int kind, char *key);
int  WsPatternFindNext(int kind, char *key);
int  WsPatternErase(int kind);
int  WsPatternUnlock(int kind);
/* The browse over pattern headers of the kind character (blank: every
 * kind) from the code: 1 when the operator took one with F9 (record holds
 * it, 82 bytes), else 0. Select is the same. */
int  WsPatternBrowse(char kind_char, const char *code, void *record);
int  WsPatternSelect(char kind_char, const char *code, void *record);

/* ---- the file set ---- */
/* op "+" opens path into *handle (when -1) counting it, "-" closes it; more
 * than seven open, a close with none open or another op end the run. */
int  WsFileCheck(const char *op, const char *name, const char *path, int open_argument, int *handle);
/* Builds the set for the directory and opens and closes each table once. */
int  WsFileSet(const char *directory);
int  WsFileSetOpenCount(void);
const char *WsFilesDir(void);
/* 1 "ESTIMATED", 2 "ACTUAL", else 0. */
int  WsCostBasis(const char *text);

#ifdef __cplusplus
}
#endif
#endif
