// Address work kept or dropped whole: one transaction, and when a row that
// another process held made it fail, that row waited for outside it and the
// work run again.
#ifndef BROWSE_ADDRWORK_H
#define BROWSE_ADDRWORK_H

#include "addresses.h"
#include "scopes.h"

#include <type_traits>

// CeWaitForRow with a callable as the locked read.
template <typename Read>
int CeWait(int file, const char *key_text, bool ask, Read &&read)
{
    using Callable = std::remove_reference_t<Read>;
    auto call = [](void *context) { return (*static_cast<Callable *>(context))(); };
    return CeWaitForRow(file, key_text, ask ? 1 : 0, call, const_cast<void *>(static_cast<const void *>(&read)));
}

template <typename Work>
bool CeRunWhole(Work &&work)
{
    const bool done = RunWholeOrWait(
        [&] {
            CeForgetHeld();
            CeShowNotices(0);
            return work();
        },
        [] { return CeWaitForHeld() != 0; });
    CeShowNotices(1);
    return done;
}

#endif
