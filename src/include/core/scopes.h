// Scopes that undo on the way out: the status word, an open transaction.
#ifndef GEN_SCOPES_H
#define GEN_SCOPES_H

#include "dbihdr.h"
#include "defs.h"

// Restores the status word when it goes out of scope, for work the caller
// must not see in it (a look-up on the side, a message, a commit).
struct KeepStatus {
    int saved = *Geterrcode();
    ~KeepStatus() { Seterrcode(saved); }
};

// Writes to several tables kept or dropped together: begin(), the writes, then
// end(true) to commit; leaving the scope without it rolls them back. Neither
// end changes the status word the writes left.
struct TransactionScope {
    bool open = false;
    void begin() { open = dbi_beginx() >= 0; }
    void end(bool keep)
    {
        if (!open) return;
        KeepStatus k;
        if (keep) dbi_commitx();
        else dbi_abortx();
        open = false;
    }
    ~TransactionScope() { end(false); }
};

#endif
