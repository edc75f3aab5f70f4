// The results window and the new-record notice of the nominal programs.
#include "nlutils.h"

#include "cwin.h"
#include "general.h"
#include "korel.h"
#include "runstate.h"

namespace {

// Shows a results form, filled by the caller's callback, until a key is pressed, and opens or
// closes the new-record notice. The flag here remembers whether the notice is open, so repeated
// requests have no effect, and forget clears it for a new run.
bool new_record_notice = false;

void forget() { new_record_notice = false; }
const int registered = RegisterRunState(forget);

}  // namespace

extern "C" {

void ShowResults(int argument, ResultsFill fill)
{
    openform("results");
    useform("results");
    int field = 0;
    if (fill) fill(&field, argument);
    newput();
    allowkey(1, 0);
    fkeys(fmsg("f1_continue", (const char *)nullptr), "");
    WRecordSourceLocation("GETKEY", "gen/utils", 578);
    getkey(0);
    closform("results");
    allowkey(0);
}

void NewRecordNoticeMode(int mode)
{
    if (mode == 1 && !new_record_notice) {
        OpenNewRecordMessage();
        new_record_notice = true;
    } else if (mode == 2 && new_record_notice) {
        CloseNewRecordMessage();
        new_record_notice = false;
    }
}

// Only -1 opens the notice; any other value closes it. flag may be null.
void SetNewRecordNotice(int *flag, int value)
{
    if (flag) *flag = value;
    NewRecordNoticeMode(value == -1 ? 1 : 2);
}

}  // extern "C"
