// One validation context of the current company shared by the programs that
// check nominal codes: opened on first use, closed at the end of a run, with
// its popup switch and last message.
#include "nlutils.h"

#include <cstring>

#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "nlgeneral.h"
#include "ponl.h"
#include "runstate.h"
#include "syskeys.h"

namespace {

NlValCtx shared;
// Tells whether shared holds an open context. Each close is guarded by it, so a context is not
// closed twice.
bool shared_open = false;

void forget()
{
    if (shared_open) NlValClose(&shared);
    shared_open = false;
}
const int registered = RegisterRunState(forget);

NlValCtx *open_shared()
{
    // The old context must be closed before the zeroing below, which would wipe what NlValClose
    // needs.
    if (shared_open) NlValClose(&shared);
    std::memset(&shared, 0, sizeof shared);
    int sysdir = -1;
    AOpen("sysdir.m", "sysdir.m", DBI_MODE_ENQUIRY, 0, &sysdir, 0, 0);
    NlValOpen(sysdir, &shared, 0);
    // The directory handle serves only the opening of the context, so it is closed here; a
    // negative one was never opened.
    if (sysdir >= 0) dbi_close(sysdir, 0);
    shared_open = true;
    return &shared;
}

}  // namespace

extern "C" {

int NlValSharedCostCentreWidth(void) { return NlValShared(3)->cc_width; }
int NlValSharedAccountWidth(void) { return NlValShared(3)->ac_width; }

int NlValSharedAccountCurrency(const char *code, char *currency_out)
{
    NlValCtx *ctx = NlValShared(3);
    int lengths[5];
    for (int i = 0; i < 5; ++i) lengths[i] = NlCodeSegmentLength(i);
    return NlAccountCurrency(code, ctx->cc_width, ctx->ac_width, lengths, NlFilesDir(), currency_out) == 0 ? 0 : -1;
}

// Mode 1 always opens afresh, mode 2 closes and returns null, and any other mode reuses the
// context or opens it on first use.
NlValCtx *NlValShared(int mode)
{
    if (mode == 1) return open_shared();
    if (mode == 2) {
        if (shared_open) NlValClose(&shared);
        shared_open = false;
        return nullptr;
    }
    return shared_open ? &shared : open_shared();
}

// Returns the previous setting so that a caller can put it back.
int NlValSharedSetPopups(int flag)
{
    NlValCtx *ctx = NlValShared(3);
    const int previous = ctx->popups;
    ctx->popups = flag;
    return previous;
}

int NlValSharedPopups(void) { return NlValShared(3)->popups; }

const char *NlValSharedText(void) { return NlValShared(3)->message; }

void NlValSharedSetText(const char *text)
{
    fieldtext::copy(NlValShared(3)->message, 100, text ? text : "", 99);
}

// Restores the default switches without reopening, so the widths and the last message stay.
// Creation is barred unless NLAUTO is on.
NlValCtx *NlValSharedReset(void)
{
    NlValCtx *ctx = NlValShared(3);
    ctx->no_create = IsSysKeyYes("NLAUTO", "00") ? 0 : 1;
    ctx->short_codes = 0;
    ctx->direct_post_check = 1;
    ctx->popups = 0;
    return ctx;
}

}  // extern "C"
