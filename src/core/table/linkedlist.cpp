// The keyed in-memory list. Every key keeps a doubly linked chain (constant
// time 'F', 'L', 'N', 'P', erase and move) and, over the same nodes, a treap
// in chain order with subtree sizes: n-th reads and writes at a place take
// logarithmic time, and while a keyed chain is in key order so do keyed writes
// and 'D' reads. ListRewrite (or a write through ListCurrentData) may change
// key fields without moving the record; each node remembers whether it sorts
// after its successor, and a chain with any such pair is searched by walking
// it from the front, which is the defining behaviour of the list. A record
// handed out by ListCurrentData may be changed through the pointer at any time
// until it is erased, so such records are looked at again before every search.
#include "linkedlist.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "cwin.h"
#include "korel.h"

// One record and its links for all keys at once. A node sits in the chain and the treap of each of
// the list's keys, so a link array is always indexed by the key number, and neighbours under one
// key need not be neighbours under another.
struct ListNode {
    ListNode *prev[LIST_MAX_KEYS];
    ListNode *next[LIST_MAX_KEYS];
    char *data;
    // index over chain k
    ListNode *left[LIST_MAX_KEYS];
    ListNode *right[LIST_MAX_KEYS];
    ListNode *up[LIST_MAX_KEYS];
    // Number of nodes in the subtree under key k, this node included. Ranks and n-th reads are
    // computed from it, so each change of left or right must be followed by pull().
    int size[LIST_MAX_KEYS];
    // One random value serves the treaps of all keys. merge() keeps the higher priority nearer the
    // root, which keeps the expected depth logarithmic even when records arrive in sorted order.
    std::uint32_t priority;
    // One bit per key in an unsigned char, so LIST_MAX_KEYS cannot go above 8 unless this type is
    // widened.
    unsigned char after_next;  // bit k: key k sorts after the next node's key k
    bool handed_out;           // on the list's chain of records given by ListCurrentData
    ListNode *out_prev, *out_next;
};

namespace {

using KeyText = char[LIST_MAX_KEYLEN + 1];

bool test_mode() { return std::getenv("TEST_LINKEDLIST") != nullptr; }

std::uint32_t next_priority()
{
    // The generator is shared by all lists, and its fixed seed makes the same sequence of writes
    // build the same trees on each run.
    static std::minstd_rand gen(0x5eed1u);
    return static_cast<std::uint32_t>(gen());
}

bool keyed(const LinkedList *l, int k) { return l->keylength[k] > 0; }

// Key k of a record: at most keylength characters, ending at an earlier NUL.
void key_of(const LinkedList *l, const char *record, int k, char *out)
{
    const char *src = record + l->keyoffset[k];
    // strnlen stops at the field width because a key that fills its field has no terminating NUL;
    // out therefore needs room for keylength + 1 characters.
    std::size_t n = strnlen(src, static_cast<std::size_t>(l->keylength[k]));
    std::memcpy(out, src, n);
    out[n] = '\0';
}

// Cuts a caller's key to the key length, as key_of does for a record, so that a longer search text
// still compares equal to a stored key. A null key is searched as an empty one.
void search_key(const LinkedList *l, const char *key, int k, char *out)
{
    if (key == nullptr) {
        out[0] = '\0';
        return;
    }
    std::size_t n = strnlen(key, static_cast<std::size_t>(l->keylength[k]));
    std::memcpy(out, key, n);
    out[n] = '\0';
}

int compare_node(const LinkedList *l, const ListNode *node, int k, const char *key)
{
    KeyText mine;
    key_of(l, node->data, k, mine);
    return _scomp(mine, key);
}

// ---- order index ----

int size_of(const ListNode *t, int k) { return t ? t->size[k] : 0; }

// Restores what t must hold after its children changed: its own size and the children's up links.
// It does not touch t's own up link, which is left to the parent's pull() or, for a root, to
// set_root().
void pull(ListNode *t, int k)
{
    t->size[k] = 1 + size_of(t->left[k], k) + size_of(t->right[k], k);
    if (t->left[k]) t->left[k]->up[k] = t;
    if (t->right[k]) t->right[k]->up[k] = t;
}

// The first n nodes of t go to a, the rest to b.
void split(ListNode *t, int n, int k, ListNode *&a, ListNode *&b)
{
    if (t == nullptr) {
        a = b = nullptr;
        return;
    }
    int left = size_of(t->left[k], k);
    if (left < n) {
        // The first argument is taken by value, so t->right[k] may also receive the result. The
        // left subtree and t itself use up left + 1 of the n nodes: with n = 5 and left = 3, one
        // more node is taken from the right subtree.
        split(t->right[k], n - left - 1, k, t->right[k], b);
        pull(t, k);
        a = t;
    } else {
        split(t->left[k], n, k, a, t->left[k]);
        pull(t, k);
        b = t;
    }
}

// Joins two trees so that all of a comes before all of b in chain order; no keys are compared, so
// this also holds on a chain that is out of key order.
ListNode *merge(ListNode *a, ListNode *b, int k)
{
    if (a == nullptr) return b;
    if (b == nullptr) return a;
    if (a->priority > b->priority) {
        a->right[k] = merge(a->right[k], b, k);
        pull(a, k);
        return a;
    }
    b->left[k] = merge(a, b->left[k], k);
    pull(b, k);
    return b;
}

// A tree that comes out of split() may still have an old up link at its top. rank_of() climbs
// until up is null, so each new root has to be stored through here.
void set_root(LinkedList *l, int k, ListNode *root)
{
    l->root[k] = root;
    if (root) root->up[k] = nullptr;
}

// Position of a node in chain k, counted from 1.
int rank_of(const ListNode *node, int k)
{
    int r = size_of(node->left[k], k) + 1;
    // On the climb, arriving from a right child means that the parent and its whole left subtree
    // come earlier in the chain, so they are added; arriving from a left child adds nothing.
    for (const ListNode *t = node; t->up[k]; t = t->up[k])
        if (t == t->up[k]->right[k]) r += size_of(t->up[k]->left[k], k) + 1;
    return r;
}

// Finds the n-th node by subtree sizes, counted from 1. It gives null when n is below 1 or above
// the chain length, and write_at() relies on that: count + 1 yields null, which link_before()
// takes as the end.
ListNode *nth_node(const LinkedList *l, int k, int n)
{
    ListNode *t = l->root[k];
    while (t) {
        int left = size_of(t->left[k], k);
        if (n <= left) {
            t = t->left[k];
        } else if (n == left + 1) {
            return t;
        } else {
            n -= left + 1;
            t = t->right[k];
        }
    }
    return nullptr;
}

void index_insert(LinkedList *l, int k, ListNode *node, int before_count)
{
    node->left[k] = node->right[k] = nullptr;
    node->size[k] = 1;
    ListNode *a, *b;
    // With before_count = 2 on a chain A B C D, a becomes A B and b becomes C D; merging node in
    // between makes it the third.
    split(l->root[k], before_count, k, a, b);
    set_root(l, k, merge(merge(a, node, k), b, k));
}

void index_remove(LinkedList *l, int k, ListNode *node)
{
    ListNode *a, *mid, *b;
    // rank_of() must run while the tree is whole, since it needs the up links and sizes. For a
    // node of rank 3, a takes the first two nodes, the second split isolates the node in mid, and
    // a and b are joined without it.
    split(l->root[k], rank_of(node, k) - 1, k, a, mid);
    split(mid, 1, k, mid, b);
    set_root(l, k, merge(a, b, k));
    node->left[k] = node->right[k] = node->up[k] = nullptr;
}

// First node whose key is above (or_equal) / not below (!or_equal) the key;
// valid only on a chain in key order.
ListNode *bound_in_order(const LinkedList *l, int k, const char *key, bool or_equal)
{
    ListNode *found = nullptr;
    for (ListNode *t = l->root[k]; t;) {
        int s = compare_node(l, t, k, key);
        // Equal keys are passed over when or_equal is set. On A C C E, searching C gives E with
        // or_equal, the place for a new record, and the first C without it, the record a 'D' read
        // returns.
        if (s < 0 || (or_equal && s == 0)) {
            t = t->right[k];
        } else {
            found = t;
            t = t->left[k];
        }
    }
    return found;
}

// ---- key order bookkeeping ----

void refresh_order_bit(LinkedList *l, ListNode *node, int k)
{
    // Callers pass a neighbour without testing it, so a null node is accepted here. Keys of length
    // 0 have no order and never count as disorder.
    if (node == nullptr || !keyed(l, k)) return;
    unsigned char bit = static_cast<unsigned char>(1u << k);
    bool was = (node->after_next & bit) != 0;
    bool now = false;
    if (node->next[k]) {
        KeyText mine, theirs;
        key_of(l, node->data, k, mine);
        key_of(l, node->next[k]->data, k, theirs);
        // Equal neighbours are in order; the last node has no successor and its bit is off. The
        // chain A C B sets the bit on C alone.
        now = _scomp(mine, theirs) > 0;
    }
    if (was == now) return;
    node->after_next ^= bit;
    // disorder[k] equals the number of nodes whose bit k is set. Zero is what permits the tree
    // searches by key, so bit and counter must change together.
    l->disorder[k] += now ? 1 : -1;
}

// Drops a node's own share of disorder before it leaves the chain; otherwise the counter would
// stay above zero after the node is gone and the chain would be walked for good.
void clear_order_bit(LinkedList *l, ListNode *node, int k)
{
    unsigned char bit = static_cast<unsigned char>(1u << k);
    if (node->after_next & bit) {
        node->after_next &= static_cast<unsigned char>(~bit);
        l->disorder[k]--;
    }
}

// A changed record takes part in two pairs per chain, with its predecessor and with its successor.
// The first pair's bit is kept on the predecessor, so both nodes are refreshed.
void refresh_node_order(LinkedList *l, ListNode *node)
{
    for (int k = 0; k < l->keycount; k++) {
        refresh_order_bit(l, node->prev[k], k);
        refresh_order_bit(l, node, k);
    }
}

// Records handed out by ListCurrentData may have been changed in place since
// the last search.
void settle_exposed(LinkedList *l)
{
    // Nodes stay on this chain after the check because the caller's pointer still works. Each
    // keyed write and 'D' read thus costs time in proportion to the number of records handed out
    // and not yet erased.
    for (ListNode *t = l->exposed; t; t = t->out_next) refresh_node_order(l, t);
}

void hand_out(LinkedList *l, ListNode *node)
{
    // A node already on the chain must not be linked a second time, which would overwrite its out
    // links and cut off other nodes.
    if (node->handed_out) return;
    node->handed_out = true;
    node->out_prev = nullptr;
    node->out_next = l->exposed;
    if (l->exposed) l->exposed->out_prev = node;
    l->exposed = node;
}

// Must run before the node is freed, or settle_exposed() would follow a link into released memory.
// Nodes that were never handed out are left alone.
void withdraw(LinkedList *l, ListNode *node)
{
    if (!node->handed_out) return;
    if (node->out_prev) node->out_prev->out_next = node->out_next;
    else l->exposed = node->out_next;
    if (node->out_next) node->out_next->out_prev = node->out_prev;
    node->handed_out = false;
}

// ---- chains ----

void set_position(LinkedList *l, int k, ListNode *node)
{
    // While curr[k] is set, prev[k] and next[k] are its neighbours. They are stored separately so
    // that they can outlive curr, which is null after an erase or a missed 'D' read.
    l->curr[k] = node;
    l->prev[k] = node->prev[k];
    l->next[k] = node->next[k];
}

// Links node into chain k before `before` (null: at the end).
void link_before(LinkedList *l, int k, ListNode *node, ListNode *before)
{
    // The number of nodes ahead of the new one is taken before any link changes: the rank of
    // `before` less one, or the whole chain length for an append.
    int before_count = before ? rank_of(before, k) - 1 : size_of(l->root[k], k);
    ListNode *after = before ? before->prev[k] : l->last[k];
    node->prev[k] = after;
    node->next[k] = before;
    if (after) after->next[k] = node; else l->first[k] = node;
    if (before) before->prev[k] = node; else l->last[k] = node;
    index_insert(l, k, node, before_count);
    // The insertion replaces the pair (after, before) by two new pairs, so the bits of `after` and
    // of node are set again; the pair starting at `before` is unchanged.
    refresh_order_bit(l, after, k);
    refresh_order_bit(l, node, k);
}

void unlink(LinkedList *l, int k, ListNode *node)
{
    ListNode *p = node->prev[k];
    ListNode *n = node->next[k];
    // The bit is cleared first, while it still belongs to this chain. The predecessor is refreshed
    // further down, once it points to its new successor.
    clear_order_bit(l, node, k);
    if (p) p->next[k] = n; else l->first[k] = n;
    if (n) n->prev[k] = p; else l->last[k] = p;
    index_remove(l, k, node);
    refresh_order_bit(l, p, k);
    node->prev[k] = node->next[k] = nullptr;
}

struct Place {
    ListNode *before;  // null: at the end
    bool duplicate;
};

// Where a record with this key goes along chain k: after every record whose
// key is less than or equal to it; in a unique list an equal first key met on
// the way is a duplicate.
Place place_for_key(const LinkedList *l, int k, const char *key)
{
    // Uniqueness concerns key 0 alone, in any list whose kind is not 'D'; the other keys accept
    // equal values.
    bool unique_check = k == 0 && l->kind != 'D';
    if (l->disorder[k] == 0) {
        ListNode *above = bound_in_order(l, k, key, true);
        // In an ordered chain equal keys stand directly before the first greater one, so looking
        // at that single neighbour is enough to find a duplicate.
        ListNode *below = above ? above->prev[k] : l->last[k];
        bool dup = unique_check && below && compare_node(l, below, k, key) == 0;
        return {above, dup};
    }
    // The walk ends at the first greater key, even if an equal one follows. On the chain A D B, a
    // new B is placed before D and is not reported as a duplicate.
    for (ListNode *t = l->first[k]; t; t = t->next[k]) {
        int s = compare_node(l, t, k, key);
        if (unique_check && s == 0) return {t, true};
        if (s > 0) return {t, false};
    }
    return {nullptr, false};
}

// 'D' search along chain k: the first node with an equal key, or the node
// with a greater key that came first, or neither.
struct Found {
    ListNode *equal;
    ListNode *greater;
};

Found find_key(const LinkedList *l, int k, const char *key)
{
    if (l->disorder[k] == 0) {
        ListNode *t = bound_in_order(l, k, key, false);
        if (t && compare_node(l, t, k, key) == 0) return {t, nullptr};
        return {nullptr, t};
    }
    // Here too a greater key ends the search: on A D B, looking for B stops at D and reports a
    // miss with D as the greater node.
    for (ListNode *t = l->first[k]; t; t = t->next[k]) {
        int s = compare_node(l, t, k, key);
        if (s == 0) return {t, nullptr};
        if (s > 0) return {nullptr, t};
    }
    return {nullptr, nullptr};
}

ListNode *new_node(const LinkedList *l, const void *record)
{
    // Zeroed memory matters: the order bits and handed_out must start off, since
    // refresh_order_bit() and hand_out() act on their previous value.
    auto *node = static_cast<ListNode *>(std::calloc(1, sizeof(ListNode)));
    if (node == nullptr) return nullptr;
    node->data = static_cast<char *>(std::malloc(static_cast<std::size_t>(l->datasize)));
    if (node->data == nullptr) {
        std::free(node);
        return nullptr;
    }
    std::memcpy(node->data, record, static_cast<std::size_t>(l->datasize));
    node->priority = next_priority();
    return node;
}

void free_node(ListNode *node)
{
    std::free(node->data);
    std::free(node);
}

void reset_chains(LinkedList *l)
{
    for (int k = 0; k < LIST_MAX_KEYS; k++) {
        l->first[k] = l->last[k] = nullptr;
        l->prev[k] = l->curr[k] = l->next[k] = nullptr;
        l->root[k] = nullptr;
        l->disorder[k] = 0;
    }
    l->exposed = nullptr;
}

int create_list(LinkedList *l)
{
    if (l->created == LIST_CREATED) return ListError(l, "create : list exists");
    l->count = 0;
    l->curkey = -1;
    // A definition without keys becomes one key of length 0. Such a list still has chain 0, which
    // keeps the records in the order of writing and positioning.
    if (l->keycount == 0) {
        l->keycount = 1;
        l->keylength[0] = 0;
    }
    if (l->datasize < 1 || l->datasize > LIST_MAX_DATA)
        return ListError(l, "create : invalid data size");
    if (l->keycount < 0 || l->keycount > LIST_MAX_KEYS ||
        (l->keylength[0] > 0 && l->kind != 'D' && l->kind != 'U'))
        return ListError(l, "create : invalid keys");
    for (int k = 0; k < l->keycount; k++) {
        int len = l->keylength[k];
        if (len < 0 || len > LIST_MAX_KEYLEN) return ListError(l, "create : invalid key length");
        // The key field must lie wholly inside the record: with a data size of 20, offset 12 and
        // length 8 just fit, while length 9 is refused.
        if (len > 0 && (l->keyoffset[k] < 0 || l->keyoffset[k] + len > l->datasize))
            return ListError(l, "create : invalid key");
    }
    reset_chains(l);
    l->created = LIST_CREATED;
    return -1;
}

void free_all(LinkedList *l)
{
    // Every node is in chain 0, so walking that chain frees each one exactly once. The successor
    // is read before the node is released.
    ListNode *t = l->first[0];
    while (t) {
        ListNode *n = t->next[0];
        free_node(t);
        t = n;
    }
    reset_chains(l);
    l->count = 0;
}

bool created(const LinkedList *l) { return l->created == LIST_CREATED; }

int write_keyed(LinkedList *l, const void *record, bool quiet_duplicate)
{
    if (!created(l)) return ListError(l, "write : list not created");
    // Records changed through a pointer must be accounted for before disorder is consulted; a
    // stale zero would send place_for_key() down a tree that is not sorted.
    settle_exposed(l);
    // All places are found before anything is linked, so a duplicate or failed allocation leaves
    // the list and its positions as they were. A key of length 0 keeps a null place, meaning the
    // end of its chain.
    Place place[LIST_MAX_KEYS] = {};
    for (int k = 0; k < l->keycount; k++) {
        if (!keyed(l, k)) continue;
        KeyText key;
        key_of(l, static_cast<const char *>(record), k, key);
        place[k] = place_for_key(l, k, key);
        if (place[k].duplicate)
            return quiet_duplicate ? 0 : ListError(l, "write : duplicate record");
    }
    ListNode *node = new_node(l, record);
    if (node == nullptr) return ListError(l, "write : out of memory");
    l->count++;
    for (int k = 0; k < l->keycount; k++) {
        link_before(l, k, node, place[k].before);
        set_position(l, k, node);
    }
    // The new record is now current under every key, so ListErase, ListRewrite and ListCurrentData
    // act on it.
    l->curkey = l->keycount - 1;
    return -1;
}

bool indexed(const LinkedList *l) { return l->keycount > 1 || keyed(l, 0); }

int write_at(LinkedList *l, int n, const void *record, bool strict)
{
    if (!created(l)) return ListError(l, "write : list not created");
    if (indexed(l)) return ListError(l, "write : list is indexed");
    int place = 1;
    // Numbers outside 1 to count + 1 are pulled to the nearest valid place. With 3 records, 10
    // becomes 4 and 0 becomes 1; a strict write refuses both, otherwise the record is stored and 0
    // is returned to tell of the adjustment.
    if (n > 1 && l->count > 0) place = n <= l->count + 1 ? n : l->count + 1;
    if (place != n && strict) return ListError(l, "write : invalid number");
    ListNode *node = new_node(l, record);
    if (node == nullptr) return ListError(l, "write : out of memory");
    l->count++;
    link_before(l, 0, node, nth_node(l, 0, place));
    set_position(l, 0, node);
    l->curkey = 0;
    return place == n ? -1 : 0;
}

bool valid_key(LinkedList *l, int keyno) { return keyno >= 0 && keyno < l->keycount; }

using Links = ListNode *(ListNode::*)[LIST_MAX_KEYS];

// One move along key k. Going on is the same walk forward and back, with
// the links the other way round: behind and ahead are the position's
// previous and next node going forward, its next and previous going back.
ListNode *move_along(int k, ListNode *&behind, ListNode *&curr, ListNode *&ahead, Links back,
                     Links on, ListNode *start)
{
    if (curr) {
        // Moving off the end leaves curr null and behind on the last node, so a further move the
        // same way finds nothing ahead and stays there, while a move the other way returns to that
        // last node.
        behind = curr;
        curr = ahead;
        if (curr) ahead = (curr->*on)[k];
    } else if (behind) {
        // No current node but one behind: the position lies in a gap, as after an erase or a
        // missed search, and the move lands on the node ahead.
        if (ahead) {
            curr = ahead;
            behind = (curr->*back)[k];
            ahead = (curr->*on)[k];
        }
    } else {
        // Nothing behind means that the position was never set or lies before the first node in
        // this direction, so the walk begins at that end.
        curr = start;
        ahead = curr ? (curr->*on)[k] : nullptr;
    }
    return curr;
}

// Moves the position along key k by the mode; the node reached or null.
ListNode *step(LinkedList *l, int k, char mode)
{
    if (mode == 'N')
        return move_along(k, l->prev[k], l->curr[k], l->next[k], &ListNode::prev, &ListNode::next,
                          l->first[k]);
    return move_along(k, l->next[k], l->curr[k], l->prev[k], &ListNode::next, &ListNode::prev,
                      l->last[k]);
}

int copy_out(LinkedList *l, int k, ListNode *node, char *key, void *record)
{
    if (record) std::memcpy(record, node->data, static_cast<std::size_t>(l->datasize));
    // The key is written only for keys with a length, and the caller's buffer needs keylength + 1
    // characters.
    if (key && keyed(l, k)) key_of(l, node->data, k, key);
    l->curkey = k;
    return -1;
}

void report_key_change(LinkedList *l, int k)
{
    char text[120];
    std::snprintf(text, sizeof text, "linked list warning : rewrite changes key %d (data size %d)",
                  k, l->datasize);
    pop_a("%s", text);
}

} // namespace

extern "C" {

// Common failure path: outside test mode the message goes to aborterr(), in test mode it is shown
// by pop_a(). The 0 returned is passed on by callers as their own failure result, success being
// -1.
int ListError(LinkedList *list, const char *text)
{
    char message[120];
    std::snprintf(message, sizeof message, "linked list error : %.30s (data size %d)", text,
                  list->datasize);
    if (!test_mode()) aborterr(message);
    pop_a("%s", message);
    return 0;
}

int ListCreate(LinkedList *list) { return create_list(list); }

int ListClear(LinkedList *list)
{
    if (!created(list)) return ListError(list, "clear : list not created");
    free_all(list);
    // The mark is taken off because create_list() refuses a list that is already created. Sizes
    // and key definitions stay, so the emptied list is rebuilt with the same layout.
    list->created = 0;
    return create_list(list);
}

int ListDestroy(LinkedList *list)
{
    // Destroying a list that is not created is no error; it just returns 0.
    if (!created(list)) return 0;
    free_all(list);
    list->curkey = -1;
    list->created = 0;
    return -1;
}

int ListWrite(LinkedList *list, const void *record) { return write_keyed(list, record, false); }
int ListAdd(LinkedList *list, const void *record) { return write_keyed(list, record, false); }
int ListTryWrite(LinkedList *list, const void *record) { return write_keyed(list, record, true); }

int ListWriteAt(LinkedList *list, int n, const void *record) { return write_at(list, n, record, true); }
int ListInsertAt(LinkedList *list, int n, const void *record) { return write_at(list, n, record, false); }

int ListCreateUnique(LinkedList *list, int datasize, int keylength)
{
    std::memset(list, 0, sizeof *list);
    list->datasize = datasize;
    list->kind = 'U';
    list->keycount = 1;
    list->keylength[0] = keylength;
    return ListCreate(list);
}

int ListRead(LinkedList *list, int mode, int keyno, char *key, void *record)
{
    if (!created(list)) return ListError(list, "read : list not created");
    if (!valid_key(list, keyno)) return ListError(list, "read : invalid key no.");
    char letter = static_cast<char>(mode & 0xff);
    int k = keyno;
    ListNode *reached = nullptr;
    switch (letter) {
    case 'F':
    case 'L':
        reached = letter == 'F' ? list->first[k] : list->last[k];
        list->curr[k] = reached;
        list->prev[k] = reached ? reached->prev[k] : nullptr;
        list->next[k] = reached ? reached->next[k] : nullptr;
        break;
    case 'D': {
        if (!keyed(list, k)) return ListError(list, "read : invalid mode");
        settle_exposed(list);
        KeyText wanted;
        search_key(list, key, k, wanted);
        Found f = find_key(list, k, wanted);
        if (f.equal) {
            reached = f.equal;
            set_position(list, k, reached);
        } else {
            // A miss leaves the position in the gap where the key would be. Searching C in A B D
            // sets prev to B and next to D, so 'N' then reads D and 'P' reads B.
            list->curr[k] = nullptr;
            list->prev[k] = f.greater ? f.greater->prev[k] : list->last[k];
            list->next[k] = f.greater;
        }
        if (reached == nullptr) return 0;
        // For 'D' the key argument is input, so the record alone is copied back and copy_out(),
        // which would write to key, is not used.
        if (record) std::memcpy(record, reached->data, static_cast<std::size_t>(list->datasize));
        list->curkey = k;
        return -1;
    }
    case 'N':
    case 'P':
        reached = step(list, k, letter);
        break;
    default:
        return ListError(list, "read : invalid mode");
    }
    if (reached == nullptr) return 0;
    return copy_out(list, k, reached, key, record);
}

int ListReadRec(LinkedList *list, int mode, void *record)
{
    return ListRead(list, mode, 0, nullptr, record);
}

int ListReadNth(LinkedList *list, int n, int keyno, char *key, void *record)
{
    if (!created(list)) return ListError(list, "read : list not created");
    if (!valid_key(list, keyno)) return ListError(list, "read : invalid key no.");
    // A number out of range is an ordinary miss: it returns 0 and leaves the position untouched.
    if (n < 1 || n > list->count) return 0;
    ListNode *node = nth_node(list, keyno, n);
    set_position(list, keyno, node);
    return copy_out(list, keyno, node, key, record);
}

int ListReadNthRec(LinkedList *list, int n, void *record)
{
    return ListReadNth(list, n, 0, nullptr, record);
}

int ListRewrite(LinkedList *list, const void *record)
{
    if (!created(list)) return ListError(list, "rewrite : list not created");
    if (list->curkey < 0 || list->curr[list->curkey] == nullptr)
        return ListError(list, "rewrite : no current link");
    ListNode *node = list->curr[list->curkey];
    // Key changes are permitted; test mode merely reports them. The comparison has to come before
    // the copy, while the old keys are still in the node.
    if (test_mode()) {
        for (int k = 0; k < list->keycount; k++) {
            if (!keyed(list, k)) continue;
            KeyText before, after;
            key_of(list, node->data, k, before);
            key_of(list, static_cast<const char *>(record), k, after);
            if (_scomp(before, after) != 0) report_key_change(list, k);
        }
    }
    // memmove allows for overlap, since the caller may pass the very pointer it got from
    // ListCurrentData.
    std::memmove(node->data, record, static_cast<std::size_t>(list->datasize));
    refresh_node_order(list, node);
    return -1;
}

int ListErase(LinkedList *list)
{
    if (!created(list)) return ListError(list, "erase : list not created");
    if (list->curkey < 0 || list->curr[list->curkey] == nullptr)
        return ListError(list, "erase : no current link");
    ListNode *node = list->curr[list->curkey];
    for (int k = 0; k < list->keycount; k++) {
        // Positions are repaired before unlink(), which clears the node's links. Erasing B from A
        // B C leaves curr null between A and C, so 'N' reads C next. Each key is checked, as other
        // positions may have the node as current or neighbour.
        if (list->curr[k] == node) list->curr[k] = nullptr;
        if (list->prev[k] == node) list->prev[k] = node->prev[k];
        if (list->next[k] == node) list->next[k] = node->next[k];
        unlink(list, k, node);
    }
    withdraw(list, node);
    free_node(node);
    list->count--;
    return -1;
}

int ListMove(LinkedList *list, int mode)
{
    if (!created(list)) return ListError(list, "move : list not created");
    if (indexed(list)) return ListError(list, "move : list is indexed");
    ListNode *node = list->curr[0];
    if (node == nullptr) return ListError(list, "move : no current link");
    char letter = static_cast<char>(mode & 0xff);
    if (letter != 'F' && letter != 'L') return ListError(list, "move : invalid mode");
    unlink(list, 0, node);
    // first[0] is read after the unlink, so moving the first record to the front does not make it
    // its own successor. If it was the only record, first[0] is null and it is linked at the end
    // of the empty chain.
    link_before(list, 0, node, letter == 'F' ? list->first[0] : nullptr);
    set_position(list, 0, node);
    list->curkey = 0;
    return -1;
}

void *ListCurrentData(LinkedList *list)
{
    if (!created(list) || list->curkey < 0) return nullptr;
    ListNode *node = list->curr[list->curkey];
    if (node == nullptr) return nullptr;
    // Registration comes before the pointer is given away, so each later keyed write or 'D' read
    // checks this record's order again. The pointer is into the list's own storage and ends with
    // the record's erasure, or with ListClear or ListDestroy.
    hand_out(list, node);
    return node->data;
}

} // extern "C"
