// Record-lock wait notice, the registry of in-memory transfer files, keyed
// list helpers and the two process-wide list pointers.
#include <cstdio>
#include <cstring>
#include <string>

#include "batched.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "listreg.h"
#include "predicates.h"
#include "runstate.h"
#include "syskeys.h"

namespace {

constexpr int kWaitSeconds = 3;

// Keeps repeated waits on one lock to a single pop-up. It stays set until LockWaitNotice is called
// with an error code other than LOCKED.
bool g_lock_notice_shown = false;

enum class Caching { Undecided, On, Off };

// The three arrays run in parallel: one slot index picks the tag, the name and the list. Only
// pointers are held, so clearing a slot does not destroy its list.
struct Registry {
    Caching state = Caching::Undecided;
    int tags[LISTREG_SLOTS] = {};
    char names[LISTREG_SLOTS][LISTREG_NAME] = {};
    LinkedList *lists[LISTREG_SLOTS] = {};
};

Registry g_registry;
void *g_pointers[2] = {nullptr, nullptr};

void reset_run()
{
    g_lock_notice_shown = false;
    g_registry = Registry{};
    g_pointers[0] = g_pointers[1] = nullptr;
}
const int registered = RegisterRunState(reset_run);

// The choice is made on the first call and then holds until reset_run puts the state back to
// Undecided, even if the system key or the transaction mode changes meanwhile.
bool caching_on()
{
    if (g_registry.state == Caching::Undecided) {
        const bool on = IsSysKeyYes("CONLINKEDL", "00") && IsDiscreteTransactionOn();
        // The wipe comes before the state is set, because a fresh Registry carries Undecided and
        // would undo the choice.
        g_registry = Registry{};
        g_registry.state = on ? Caching::On : Caching::Off;
    }
    return g_registry.state == Caching::On;
}

// Names match with trailing blanks ignored.
std::string slot_name(const char *name) { return fieldtext::trimmed(name ? name : ""); }

int find_slot(int mode, int by_name, int tag, const std::string &name)
{
    return FindOrFreeSlot(mode, by_name, g_registry.tags, g_registry.names, name.c_str(), tag);
}

void free_slot(int slot)
{
    g_registry.tags[slot] = 0;
    g_registry.names[slot][0] = '\0';
    g_registry.lists[slot] = nullptr;
}

// An entry that already exists wins: its list comes back and the one passed in is neither created
// nor stored. Callers must therefore go on with the returned pointer.
LinkedList *register_list(int by_name, int tag, LinkedList *list, const std::string &name, int *active)
{
    // The array needs a byte for the terminator. A name cut to fit would no longer match the full
    // name on a later lookup.
    if (name.size() >= LISTREG_NAME) {
        popup("list_name_too_long", name.c_str());
        *active = 0;
        return nullptr;
    }
    const int found = find_slot(1, by_name, tag, name);
    if (found >= 0 && found < LISTREG_SLOTS) return g_registry.lists[found];
    if (found < 1000) {
        popup(fmsg("list_registry_full", name.c_str(), static_cast<const char *>(nullptr)));
        *active = 0;
        return nullptr;
    }
    // A free slot is reported as 1000 plus its index, so 1003 means slot 3 is free while a plain 3
    // means a match in slot 3.
    const int slot = found - 1000;
    list->datasize = LISTREG_LINE;
    list->keycount = 0;
    ListCreate(list);
    g_registry.tags[slot] = tag;
    std::snprintf(g_registry.names[slot], LISTREG_NAME, "%s", name.c_str());
    g_registry.lists[slot] = list;
    return list;
}

} // namespace

extern "C" {

void LockWaitNotice(int table, const char *key)
{
    if (*Geterrcode() == LOCKED) {
        if (!g_lock_notice_shown) {
            const std::string caption = fmsg(FileMsgId(table, "key"), static_cast<const char *>(nullptr));
            popup(fmsg("popup_lock_found", caption.c_str(), key ? key : "", static_cast<const char *>(nullptr)));
            g_lock_notice_shown = true;
        }
        // Waiting here would keep everyone else from the database too.
        if (!dbi_holds_write_lock()) FileLockPause(kWaitSeconds);
        return;
    }
    if (g_lock_notice_shown) {
        popup(fmsg("popup_lock_released", static_cast<const char *>(nullptr)));
        g_lock_notice_shown = false;
    }
}

// A null return alone does not tell what happened: *active is 0 when caching is off, a
// registration was refused or a lookup found nothing, but stays 1 after a forget.
LinkedList *ConLinkedListCache(int type, int by_name, int tag, LinkedList *list, const char *name, int *active)
{
    int ignored = 0;
    if (!active) active = &ignored;
    *active = caching_on() ? 1 : 0;
    if (!*active) return nullptr;
    const std::string wanted = slot_name(name);
    if (type == LISTREG_REGISTER) return register_list(by_name, tag, list, wanted, active);
    const int slot = find_slot(0, by_name, tag, wanted);
    if (type == LISTREG_FORGET) {
        if (slot >= 0) free_slot(slot);
        // The list destroyed is the caller's argument; the pointer in the slot was merely cleared.
        if (list && list->created == LIST_CREATED) ListDestroy(list);
        return nullptr;
    }
    if (slot < 0) {
        *active = 0;
        return nullptr;
    }
    if (by_name) g_registry.tags[slot] = tag;
    return g_registry.lists[slot];
}

// The key is the type character followed by the code, so 'A' and "12" look for "A12". On a miss
// the record is zeroed and begins with that key, ready to be filled in; it must have room for
// LIST_FIND_RECORD bytes.
int ListFindOrClear(char type, const char *code, char *record, LinkedList *list)
{
    char key[LIST_FIND_RECORD];
    std::snprintf(key, sizeof key, "%c%s", type, code ? code : "");
    if (ListRead(list, 'D', 0, key, record)) return 0;
    std::memset(record, 0, LIST_FIND_RECORD);
    std::memcpy(record, key, std::strlen(key));
    return 1;
}

// Types 0 and 3 store a pointer, 1 and 4 fetch the matching one, and other types hand the argument
// back.
void *KeepListPointer(void *pointer, int type)
{
    switch (type) {
    case 0: g_pointers[0] = pointer; break;
    case 1: return g_pointers[0];
    case 3: g_pointers[1] = pointer; break;
    case 4: return g_pointers[1];
    default: break;
    }
    return pointer;
}

long PassSecondArg(long, long b, long, long) { return b; }

} // extern "C"
