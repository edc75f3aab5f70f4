// Scopes that undo on the way out: the status word, an open transaction.
#ifndef GEN_SCOPES_H
#define GEN_SCOPES_H

#include "dbihdr.h"
#include "defs.h"
#include "korel.h"

// Restores the status word when it goes out of scope, for work the caller
// must not see in it (a look-up on the side, a message, a commit).
struct KeepStatus {
    int saved = *Geterrcode();
    ~KeepStatus() { Seterrcode(saved); }
};

// The messages and forms of an application context while it lives, the
// caller's context again after.
struct AppContextScope {
    char saved[APPCTX_SIZE];
    AppContextScope(const char *module, const char *context)
    {
        saveapp(saved);
        setapp(module, context, 0);
    }
    ~AppContextScope() { restapp(saved); }
    AppContextScope(const AppContextScope &) = delete;
    AppContextScope &operator=(const AppContextScope &) = delete;
};

// Writes to several tables kept or dropped together: begin(), the writes, then
// end(true) to commit; leaving the scope without it rolls them back. Neither
// end changes the status word the writes left. end answers whether the writes
// are kept: a commit the database refused (busy, a peer that failed to get
// ready, an inner scope that rolled back) is not.
struct TransactionScope {
    bool open = false;
    void begin() { open = dbi_beginx() >= 0; }
    bool end(bool keep)
    {
        if (!open) return keep;  // the caller's transaction decides
        KeepStatus k;
        open = false;
        if (!keep) {
            dbi_abortx();
            return false;
        }
        return dbi_commitx() == NOERROR;
    }
    ~TransactionScope() { end(false); }
};

// Work kept or dropped whole. When it fails, no caller's transaction is open
// around it and wait_for_held finds that another process held a row the work
// needed (and waits for it, outside the transaction), the work runs again;
// inside a caller's transaction the failure is the caller's to handle.
template <typename Work, typename WaitForHeld>
bool RunWholeOrWait(Work &&work, WaitForHeld &&wait_for_held)
{
    for (;;) {
        bool ok;
        {
            TransactionScope tx;
            tx.begin();
            ok = tx.end(work());
        }
        if (ok || dbi_in_transaction() != 0 || !wait_for_held()) return ok;
    }
}

#endif
