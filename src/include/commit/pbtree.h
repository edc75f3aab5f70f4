/* The versioned project budget structure: a tree of links ("pblink.m"),
 * each carrying one budget line ("pbldet.m"), every record kept in states
 * that hold from a version on until their end version. Reading and moving
 * about it (pbnav.cpp), changing it (pbedit.cpp), walking it and keeping
 * every parent's amounts equal to its children's totals (pbwalk.cpp). */
#ifndef PBTREE_H
#define PBTREE_H

#include "pbrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Why the last call of the structure failed (PbStatus). */
enum {
    PB_OK = 0,
    PB_INVALID = 1,        /* no context, or the context is not valid */
    PB_NOT_FOUND = 2,
    PB_ENDED = 3,          /* found, but ended before the version asked for */
    PB_LATER_ONLY = 4,     /* present only in a later version */
    PB_WRONG_KIND = 5,
    PB_NO_MEMORY = 6,
    PB_NO_LINK_NUMBER = 7,
    PB_WRITE_FAILED = 8,
    PB_BAD_POSITION = 9,
    PB_NO_ITEM_NUMBER = 11,/* no attached-item number left (above 9999) */
    PB_LOCKED = 12,
    PB_NO_STRUCTURE = 15
};

/* Where a context stands on its node: its line, a link without a line, or
 * an item of the chain shown after or before the line. */
enum { PB_ON_LINE = 'D', PB_ON_LINK_ONLY = 'E', PB_ON_AFTER = 'A', PB_ON_BEFORE = 'B' };

/* The navigation context: one element of the tree in one version. */
typedef struct PbNode {
    char version[4];
    int latest;          /* nonzero: read in the latest version ("~~~") */
    int valid;           /* -1 visible in the version, 0 ended */
    int line_loaded;
    char position[2];    /* 'D' on the line, 'E' a link without a line, 'A'/'B' an item, "" none */
    PbLinkRec link;
    PbldetRec line;
    PbattcomRec item;    /* the item stood on, when the position is 'A' or 'B' */
} PbNode;

int PbStatus(void);
void PbSetStatus(int status);

/* ---- reading (pbnav.cpp) ---- */
/* -1 visible in version (null: the latest), else 0 with PbStatus 2, 3
 * (record still holds the ended state) or 4. Only the first nine
 * characters of id are used. */
int PbReadLink(const char *id, const char *version, PbLinkRec *record);
int PbReadLine(const char *id, const char *version, PbldetRec *record);
/* The same for item number of the id's chain ('A' or 'B'). */
int PbReadAttached(const char *id, char chain, int number, const char *version, PbattcomRec *record);
/* -1 when end_version is set and sorts below version. */
int PbEndedBefore(const char *end_version, const char *version);
/* A context on the link (no position, no line); null when not found or out
 * of memory; an ended link gives a context with valid 0. */
PbNode *PbOpenNode(const char *id, const char *version);
/* A context on the link's line (position 'D'), or with number not 0 on
 * that item of the chain (position chain); all must be visible. */
PbNode *PbOpenNodeAt(const char *id, int number, char chain, const char *version);
/* The parent's line in the latest version; PbStatus 2 at the top. */
PbNode *PbOpenParent(PbNode *node);
/* The first visible child of the node (a sub-project's in its latest
 * version); PbStatus 2 without one. */
PbNode *PbOpenChild(PbNode *node);
/* The top node of the project's structure in version (null: the latest). */
PbNode *PbOpenProjectRoot(const char *project, const char *version);
void PbCloseNode(PbNode *node);
/* Moves along the sibling ids from id ('N' next, 'P' previous) to the first
 * node whose link and line are both visible: -1 moved, 0 none (status 2).
 * Unless items are skipped, the node is entered at the end of its chain
 * that faces the move (the first 'B' item forwards, the last 'A' backwards). */
int PbMoveToNode(PbNode *node, const char *id, char direction);
/* From item number of the id's chain, along the chain ('N' or 'P') to the
 * first visible item: -1 moved (position chain), 0 none. */
int PbMoveToAttached(PbNode *node, const char *id, char chain, int number, char direction);
/* A row reads: each node's 'B' items, the node, its 'A' items; then the
 * next node. -1 moved, 0 at the end of the row (status 2). */
int PbNext(PbNode *node);
int PbPrev(PbNode *node);
int PbFirstSibling(PbNode *node);
int PbLastSibling(PbNode *node);
PbLinkRec *PbNodeLink(PbNode *node);
PbldetRec *PbNodeLine(PbNode *node);
int PbIsTopNode(PbNode *node);
char *PbNodePosition(PbNode *node);
/* The item stood on; null with PbStatus 5 on a node. */
PbattcomRec *PbNodeAttached(PbNode *node);
/* The unattached record of a type-'7' line (a static buffer); null with
 * PbStatus 5 for other lines, 2 when it is missing. */
PbunattRec *PbNodeUnattached(PbNode *node);
/* While set, moves between nodes do not enter the items' chains. */
void PbSkipAttachedOn(void);
void PbSkipAttachedOff(void);
int PbSkipAttached(void);
void PbSetSkipAttached(int flag);
/* -1 when the node (on its line) has a visible child. */
int PbHasChildren(PbNode *node);

/* The element the context stands on: its id (10 bytes) and, on an attached
 * item, its chain and number; on a node 0 and 0. */
void PbNodeRef(PbNode *node, char *id, int *number, char *chain);
/* The first of the periods of step units (unit "001" days .. "004" years)
 * that begin at start moved on by offset_qty x offset_count units, whose
 * last day is on or after day: 0 found (from, to, index of it), 1 day 0,
 * 2 start 0, 3 day before the first period, 4 periods that do not advance. */
int PbPeriodContaining(int day, int start, double step, const char *unit, double offset_qty, int offset_count,
                       int *from, int *to, int *index);

/* ---- walks, roll-up, hooks (pbwalk.cpp) ---- */
typedef int (*PbLineVisit)(PbldetRec *line, void *argument, PbNode *node);
/* depth 0: nothing; -1: no limit. 0 at the top or an ended parent, the
 * callback's non-zero answer, -1 for an invalid node or a failed read. */
int PbWalkUp(PbNode *node, int depth, PbLineVisit callback, void *argument);
int PbWalkDown(PbNode *node, int into_subprojects, int depth, PbLineVisit callback, void *argument);
/* Remembers the node's ancestors before a change: -1 done, 0 failed. With
 * mark_first the parent takes the changed line's amounts in place of its
 * own (it was a leaf until now). */
int PbSnapshotAncestors(PbNode *node, int mark_first);
void PbSnapshotClear(void);
/* Every remembered ancestor gains added's amounts and loses removed's
 * (either may be null); 0 done, -1 a line could not be rewritten. */
int PbApplyTotals(const PbldetRec *added, const PbldetRec *removed);
int PbAddTotals(const PbldetRec *line);
int PbSubtractTotals(const PbldetRec *line);
void PbCopyAmounts(PbldetRec *to, const PbldetRec *from);
void PbAddAmounts(PbldetRec *to, const PbldetRec *from);
void PbSubtractAmounts(PbldetRec *to, const PbldetRec *from);
void PbRecomputeLine(PbldetRec *line);
double PbRoundValue(double value);
int PbValueDecimals(void);
void PbProjectTotal(const PbversRec *version);
double PbProjectTotalValue(void);
void PbBlankId(char *field);
void PbBlankVersion(char *field);
typedef void (*PbLineHook)(const char *project);
typedef void (*PbReassignHook)(const char *subproject, const char *code_a, const char *code_b,
                               const char *message_id);
void PbSetLineHooks(PbLineHook line_hook, PbReassignHook reassign_hook);
/* The lines of the project's latest structure below every line that has
 * children, each with its two default codes filled from the nearest line
 * or project above that has them; the callback's non-zero answer stops the
 * walk and is returned. -1 with PbStatus 2 (no project) or 15 (no
 * project up the chain has the codes). */
typedef int (*PbLineCallback)(PbldetRec *line);
int PbWalkProjectChain(const char *project, PbLineCallback callback);
int PbWalkWithDefaults(PbNode *node, PbLineCallback callback, const char *code1, const char *code2);
typedef int (*PbHostHook1)(int);
typedef int (*PbHostHook2)(int, int, int);
typedef int (*PbHostHook3)(int);
typedef int (*PbHostHook4)(int, int);
/* The host program's hooks; four nulls leave none registered. */
void PbSetHostHooks(PbHostHook1 hook1, PbHostHook2 hook2, PbHostHook3 hook3, PbHostHook4 hook4);
int PbHostHooksSet(void);
int PbCallHostHook1(int a);
int PbCallHostHook2(int a, int b, int c);
int PbCallHostHook3(int a);
int PbCallHostHook4(int a, int b);
void PbCallLineHook(const char *project);
void PbCallReassignHook(const char *subproject, const char *code_a, const char *code_b, const char *message_id);

/* ---- changes (pbedit.cpp): -1 done, 0 failed with PbStatus ---- */
/* A new link (id from PBLASTLINK) in version, written; record receives it. */
int PbNewLink(PbLinkRec *record, const char *version);
/* The line takes the link's key, end version and status and is written; a
 * type-'7' line's unattached record (blank when null) with it under the
 * same key. */
int PbWriteLine(const PbLinkRec *link, PbldetRec *line, const PbunattRec *unattached);
/* A new node with its line (a link alone when line is null). */
PbNode *PbCreateNode(PbldetRec *line, const PbunattRec *unattached, const char *version);
/* side 'B' before the node, 'A' or 'R' after it; the context moves onto the
 * new node and its amounts reach the ancestors. 'A' and 'B' are refused
 * (status 9) where PbInsertAllowed refuses them. */
int PbInsertNode(PbNode *node, PbldetRec *line, const PbunattRec *unattached, const char *version, char side);
int PbInsertBefore(PbNode *node, PbldetRec *line, const PbunattRec *unattached, const char *version);
int PbInsertAfter(PbNode *node, PbldetRec *line, const PbunattRec *unattached, const char *version);
int PbAppendToRow(PbNode *node, PbldetRec *line, const PbunattRec *unattached, const char *version);
/* The first child of a node that has none: the node takes its amounts. */
int PbAddFirstChild(PbNode *node, PbldetRec *line, const PbunattRec *unattached, const char *version);
/* A new state of the line from version on when its figures change in a
 * later version; the difference reaches the ancestors. A type-'7' line's
 * unattached record is stored with the state in force. */
int PbUpdateLine(PbNode *node, PbldetRec *new_line, const PbunattRec *unattached, const char *version);
/* Ends the element under the context from version on: a node with its
 * descendants and items (its amounts leave the ancestors), or one item. */
int PbDeleteAtPosition(PbNode *node, const char *version);
/* The node's link and line ended at end_version with the status ("D" for
 * the node deleted, "d" for a descendant): the line's committed quantity
 * and cleared amount 0, the reassignment hook told of an ended type-'5'
 * line, its current items ended and its bookmarks removed. 1 done, 0 a row
 * held or not stored. */
int PbEndNode(PbNode *node, const char *end_version, const char *status);
/* mode 'D': -1 when a node may be inserted at side ('A' after, 'B' before)
 * of the context, 0 when the context stands on an item of the other chain
 * or the element on that side is an item of that side's chain. Other
 * modes: chain_out ("A", "B" or " ") receives the chain an item inserted
 * at that side would join. The context is left as it was. */
int PbInsertAllowed(PbNode *node, char mode, char side, char *chain_out);
/* A new item of chain ('A' shown after the line, 'B' before it) with item's
 * code, description, data and flag, at side of the context's element; the
 * context moves onto it. -1 done, 0 with PbStatus 9 (the chains would
 * cross), 12 (a row held) or 8. */
int PbInsertAttached(PbNode *node, const PbattcomRec *item, char chain, const char *version, char side);
int PbAttachBefore(PbNode *node, const PbattcomRec *item, char chain, const char *version);
int PbAttachAfter(PbNode *node, const PbattcomRec *item, char chain, const char *version);
/* The item under the context rewritten with item's fields (its key, end
 * version and status kept). */
int PbUpdateAttached(PbNode *node, const PbattcomRec *item);
/* The given pointers (null: left alone) in every state of the link. */
int PbSetLinkPointers(const char *id, const char *next, const char *previous, const char *child);
/* The parent id of first and of every link of its row. */
int PbSetRowParent(const char *parent, const char *first);
/* The row of first hung under parent. */
int PbAttachChildRow(const char *parent, const char *first);
/* A sub-project's line ('5'): the top row of the sub-project's latest
 * structure hung under the line's link. -1 done (or nothing to hang). */
int PbLinkSubProject(const PbLinkRec *link, const PbldetRec *line);
/* The reassignment hook is not called for the rest of the run. */
void PbReassignHooksOff(void);
int PbReassignHooksOn(void);

/* ---- actuals posting (pbactuals.cpp) ---- */
/* The value and quantity of a project transaction onto the project's latest
 * budget version: onto line_id when it can take them, else onto the actuals
 * line of the source's PBPOST budget code under parent_id or at the top.
 * 1 posted, 0 not (one run-log entry says why). */
int PbPostActuals(const char *project, const char *expense_code, const char *source, const char *line_id,
                  const char *parent_id, double quantity, double value);
/* The id (9) of the line the last posting went to. */
const char *PbLastPostedLine(void);
int PbIsPostableLine(const char *line_id);
int PbLineHasActivity(const PbldetRec *line);
int PbPostUnderParent(const char *parent_id, const char *top_id, PbversRec *version);
int PbInsertActualsLine(const char *code, PbNode *row, PbNode *parent, PbversRec *version);
int PbAddActuals(const char *line_id);
/* 1 added to (or made) the project's unit total, 0 failed. */
int PrAddUnitQty(const char *project, const char *unit_code, double quantity);
/* The version's top node; -1 done, 0 with PbStatus. */
int PbSetVersionTop(PbversRec *version, const char *top_id);
void PbLogPostingError(const char *message_id, const char *text);

/* ---- attached items and bookmarks (pbattach.cpp) ---- */
/* A new item at the end of the line's chain ('A' or 'B') in version: the
 * number after the highest of that id and chain (1 for the first), written
 * current with no end version into record. -1 done, 0 failed (PbStatus 11
 * when the chain has no number left, 8 when the write failed). */
int PbNewAttached(PbattcomRec *record, char chain, const char *id, const char *version);
/* The item number of an item's key (characters 11-14). */
int PbAttachedNumber(const PbattcomRec *record);
/* Erases the bookmarks of node id on item number (0: on the node itself)
 * and, for an item, on that chain. -1 done, 0 a bookmark could not be erased. */
int PbRemoveBookmarks(const char *id, int number, char chain);
/* Every current item of node id ended at end_version (status "D") with
 * its bookmarks, and the node's own bookmarks removed. -1 done, 0 failed. */
int PbEndAttachedItems(const char *id, const char *end_version);

#ifdef __cplusplus
}

/* The skip-attached flag held at a value for a scope, then restored. */
class PbSkipAttachedScope {
public:
    explicit PbSkipAttachedScope(int skip) : saved_(PbSkipAttached()) { PbSetSkipAttached(skip); }
    ~PbSkipAttachedScope() { PbSetSkipAttached(saved_); }
    PbSkipAttachedScope(const PbSkipAttachedScope &) = delete;
    PbSkipAttachedScope &operator=(const PbSkipAttachedScope &) = delete;

private:
    int saved_;
};
#endif
#endif
