/* The keyed in-memory list: fixed-size records held in memory, ordered by up to
 * six keys that are fields of the record. The creator supplies a zero-filled
 * control block, sets record size, kind, key count and the key offsets and
 * lengths, calls ListCreate, and calls ListDestroy when done.
 *
 * Results: -1 when done (true), 0 when no record was reached, a duplicate was
 * refused, or (with TEST_LINKEDLIST set) an error was shown. Without
 * TEST_LINKEDLIST any refusal ends the run through aborterr. */
#ifndef LINKEDLIST_H
#define LINKEDLIST_H

#ifdef __cplusplus
extern "C" {
#endif

#define LIST_MAX_KEYS 6
#define LIST_MAX_DATA 100000   /* largest record size */
#define LIST_MAX_KEYLEN 200    /* longest key */
#define LIST_CREATED 22157     /* created marker while the list exists */

typedef struct ListNode ListNode;  /* one per record, owned by the list */

typedef struct LinkedList {
    /* set by the creator */
    int datasize;                      /* bytes per record, 1..LIST_MAX_DATA */
    char kind;                         /* 'D' equal first keys allowed, 'U' unique */
    int keycount;                      /* 0..6; 0 means one unkeyed key */
    int keyoffset[LIST_MAX_KEYS];
    int keylength[LIST_MAX_KEYS];      /* 0 = unkeyed: order of writing */
    /* kept by the list */
    int count;                         /* records held */
    int created;                       /* LIST_CREATED while created */
    int curkey;                        /* key of the last read/write/move, -1 none */
    ListNode *first[LIST_MAX_KEYS];
    ListNode *prev[LIST_MAX_KEYS];     /* position per key: the node last reached */
    ListNode *curr[LIST_MAX_KEYS];     /* and its neighbours, or the two nodes */
    ListNode *next[LIST_MAX_KEYS];     /* between which the position lies */
    ListNode *last[LIST_MAX_KEYS];
    /* index of each chain, so keyed writes and reads need no walk */
    ListNode *root[LIST_MAX_KEYS];
    int disorder[LIST_MAX_KEYS];       /* neighbours out of key order (after rewrites) */
    ListNode *exposed;                 /* records handed out by ListCurrentData */
} LinkedList;

int   ListCreate(LinkedList *list);
/* Creates a list of unique records keyed on their first keylength bytes. */
int   ListCreateUnique(LinkedList *list, int datasize, int keylength);
int   ListClear(LinkedList *list);
int   ListDestroy(LinkedList *list);

int   ListWrite(LinkedList *list, const void *record);
int   ListAdd(LinkedList *list, const void *record);
int   ListTryWrite(LinkedList *list, const void *record);   /* duplicate: 0, quietly */
int   ListWriteAt(LinkedList *list, int n, const void *record);
int   ListInsertAt(LinkedList *list, int n, const void *record);

/* mode: 'D' direct (key = search key), 'F', 'L', 'N', 'P'. For other modes than
 * 'D' a non-null key buffer (keylength + 1 bytes) receives the key reached. */
int   ListRead(LinkedList *list, int mode, int keyno, char *key, void *record);
int   ListReadRec(LinkedList *list, int mode, void *record);
int   ListReadNth(LinkedList *list, int n, int keyno, char *key, void *record);
int   ListReadNthRec(LinkedList *list, int n, void *record);

/* Act on the current record of the current key. ListRewrite keeps the record
 * where it is in every order, also when its key fields change. */
int   ListRewrite(LinkedList *list, const void *record);
int   ListErase(LinkedList *list);
int   ListMove(LinkedList *list, int mode);                 /* 'F' front, 'L' end */
void *ListCurrentData(LinkedList *list);                    /* null when none */

/* The one refusal path: "linked list error : <text> (data size n)". */
int   ListError(LinkedList *list, const char *text);

#ifdef __cplusplus
}
#endif
#endif
