// Support of the posting programs.
#include "postsupport.h"
#include "runstate.h"

namespace {

int g_sample_counter = 0;

void reset_run() { g_sample_counter = 0; }
const int registered = RegisterRunState(reset_run);

} // namespace

extern "C" {

int VatProtSampleCounter(int operation)
{
    if (operation == 0) g_sample_counter = 0;
    else if (operation == 1) ++g_sample_counter;
    return g_sample_counter;
}

} // extern "C"
