// The generic record maintenance driver. The loop itself is the table
// layer's (GenMntLoop): a new key taken at key entry is written locked at
// once, so two operators cannot add the same record, and goes again when the
// operator leaves without saving it.
#include "genmaint.h"

extern "C" {

int GenMaintain(GenMntContext *ctx, void *arg)
{
    ctx->new_record = 0;
    GenMntOpenScreen(ctx);
    if (!GenMntDescribeTable(ctx)) return 0;
    GenMntLoop(ctx, arg);
    GenMntClose(ctx);
    return 0;
}

}  // extern "C"
