// Times of day as seconds since midnight, and the run's system date and time.
#include "korel.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Clock texts are turned into seconds since midnight by systimn and back by numtim, and gettime
// fills the run's date and time texts from rt_today and seconds_now. A valid ORDFEED_TIME replaces
// the local clock; a value systimn refuses is ignored. The conversions keep no state, while
// gettime writes straight into the buffers its getters return.
long seconds_now()
{
    if (const char *fixed = std::getenv("ORDFEED_TIME"); fixed && *fixed) {
        long s = systimn(fixed);
        if (s >= 0) return s;
    }
    std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    return now.tm_hour * 3600L + now.tm_min * 60L + now.tm_sec;
}

// Reads one or two digits; -1 when none.
int two_digits(const char *&p)
{
    if (!std::isdigit((unsigned char)*p)) return -1;
    int v = *p++ - '0';
    if (std::isdigit((unsigned char)*p)) v = v * 10 + (*p++ - '0');
    return v;
}

}  // namespace

extern "C" {

long systimn(const char *text)
{
    if (!text) return -1;
    const char *p = text;
    while (*p == ' ') p++;
    int part[3] = {0, 0, 0};
    int n = 0;
    while (n < 3) {
        int v = two_digits(p);
        if (v < 0) break;
        part[n++] = v;
        if (*p == ':' || *p == '.' || *p == ' ') {
            // A separator is passed only when a digit follows, so "9:30" gives 34200 but "9:30:"
            // leaves a colon behind and is refused.
            if (n < 3 && std::isdigit((unsigned char)p[1])) p++;
        }
    }
    while (*p == ' ') p++;
    // Seconds may be missing, minutes may not.
    if (n < 2 || *p) return -1;
    if (part[0] > 23 || part[1] > 59 || part[2] > 59) return -1;
    return part[0] * 3600L + part[1] * 60L + part[2];
}

// The picture holds the separator, '9' for a blank-padded hour and 'y' to drop the seconds: 34200
// is "09:30:00" with ":0Y" and " 9:30" with ":9y".
char *numtim(char *out, long seconds, const char *picture)
{
    if (!out) return out;
    if (seconds < 0) seconds = 0;
    seconds %= 86400;
    int h = int(seconds / 3600), m = int(seconds / 60 % 60), s = int(seconds % 60);
    const char *pic = picture && *picture ? picture : ":0Y";
    char sep = pic[0];
    bool blank_hours = std::strlen(pic) > 1 && pic[1] == '9';
    bool with_seconds = !(std::strlen(pic) > 2 && pic[2] == 'y');
    int n = std::sprintf(out, blank_hours ? "%2d%c%02d" : "%02d%c%02d", h, sep, m);
    if (with_seconds) std::sprintf(out + n, "%c%02d", sep, s);
    return out;
}

void gettime(void)
{
    int today = rt_today();
    datconv(Getsysdate(), today);
    numdat(Getsyspdate(), today, "/224E");
    numtim(Getsystime(), seconds_now(), ":0Y");
}

}  // extern "C"
