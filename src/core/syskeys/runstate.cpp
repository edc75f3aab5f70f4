// The resets of per-run state, gathered while the units start.
#include "runstate.h"

#include <vector>

namespace {

// Built on first use: units register from their static initialisers, in no
// order the language fixes.
std::vector<RunStateReset> &resets()
{
    static std::vector<RunStateReset> all;
    return all;
}

} // namespace

extern "C" {

int RegisterRunState(RunStateReset reset)
{
    if (reset) resets().push_back(reset);
    return 1;
}

void ResetRunState(void)
{
    for (RunStateReset reset : resets()) reset();
}

}
