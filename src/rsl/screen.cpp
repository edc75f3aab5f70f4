// Screen mode (-s): the cleared screen with the report writer's header, and
// messages and progress shown in pop-ups instead of on standard error.
#include <cstring>
#include <string>

#include "cwin.h"
#include "rslstages.h"

void rsl_screen_startup(void)
{
    blkscn();
    header("2.10.1.1", "", "", "");
}

void rsl_popup(const char *title, const char *place, const char *text)
{
    const char *t = title ? title : "";
    if (std::strcmp(t, "Progress") == 0) {
        // Progress is shown while the run goes on: it waits for no key, and
        // each line takes the place of the one before.
        static thread_local bool shown = false;
        if (shown) popdown();
        const std::string line = std::string(t) + ": " + (text ? text : "");
        popup(line.c_str());
        shown = true;
        return;
    }
    if (place && *place) pop_a("%s: %s: %s", t, place, text ? text : "");
    else pop_a("%s: %s", t, text ? text : "");
}
