// Works-scheduling times. The parsers read character by character so that
// the many ways operators type a duration ("2h30m", "2h 30m", "150") mean
// the same, and refuse anything else rather than guess; the formatters never
// write past the caller's buffer: a text that does not fit is shown as
// asterisks and answered 0.
#include "wstimes.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "korel.h"
#include "korprint.h"

namespace {

// size - 1 copies of c (nothing for a size below 2).
void fill_with(char *buffer, int size, char c)
{
    if (!buffer || size < 1) return;
    const int n = size - 1;
    std::memset(buffer, c, static_cast<size_t>(n));
    buffer[n] = '\0';
}

// Places text when it fits size - 1 characters, else asterisks: -1 or 0.
int place(char *buffer, int size, const std::string &text)
{
    if (size < 1) return 0;
    // size includes the terminator: "2h30m" has five characters and needs a size of 6.
    if (static_cast<int>(text.size()) > size - 1) {
        fill_with(buffer, size, '*');
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return -1;
}

// A figure grows one digit at a time; one far past any time is invalid
// rather than overflowing.
bool add_digit(long &figure, char c)
{
    // The limit is tested after each digit, so the largest value ever formed is 100000000 * 10 + 9
    // = 1000000009, which still fits a 32-bit long.
    figure = figure * 10 + (c - '0');
    return figure <= 100000000L;
}

}  // namespace

extern "C" {

// Answers -1 for a text it understands and 0 for one it refuses, and sets minutes only on success.
// In "2h30m" the h moves 2 into hours and clears the figure, which then collects 30, giving 150. A
// bare "150" counts as minutes and gives the same. Null or empty text gives 0 minutes.
int WsParseDuration(const char *text, int *minutes)
{
    long figure = 0, hours = 0;
    bool had_h = false, had_m = false;
    for (const char *p = text ? text : ""; *p; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (!add_digit(figure, c)) return 0;
        } else if (c == 'h' || c == 'H') {
            // Hours may come once and must stand before the minutes, so "1h2h" and "30m2h" are
            // refused.
            if (had_h || had_m) return 0;
            had_h = true;
            hours = figure;
            figure = 0;
        } else if (c == 'm' || c == 'M') {
            if (had_m) return 0;
            had_m = true;
        } else if (c != ' ') {
            return 0;
        }
    }
    const long total = hours * 60 + figure;
    if (total > 2147483647L) return 0;
    if (minutes) *minutes = static_cast<int>(total);
    return -1;
}

int WsFormatDuration(char *buffer, int minutes, int size)
{
    // The sign is taken off before the split so that it appears once, in front: -150 gives
    // "-2h30m". Minutes below ten are padded with a space, so 125 gives "2h 5m".
    const long value = minutes < 0 ? -static_cast<long>(minutes) : minutes;
    const std::string text = fieldtext::printed(minutes < 0 ? "-%ldh%2ldm" : "%ldh%2ldm", value / 60, value % 60);
    return place(buffer, size, text);
}

// 570 gives "09:30" and 1440 gives "24:00". The value -1 means no time and is shown as spaces,
// matching WsParseClockTime, which gives -1 for blank text. An answer of 0 means the text shown
// does not stand for the value.
int WsFormatClockTime(char *buffer, int minutes, int size)
{
    if (!buffer || size < 1) return 0;
    buffer[0] = '\0';
    if (size < 6) {
        fill_with(buffer, size, '*');
        return 0;
    }
    if (minutes == -1) {
        fill_with(buffer, size, ' ');
        return -1;
    }
    int hours = minutes / 60, rest = minutes % 60, answer = -1;
    // A negative value other than -1 is shown as zero and answered 0: -90 splits into -1 and -30,
    // and both parts become 0.
    if (hours < 0) hours = 0, answer = 0;
    if (rest < 0) rest = 0, answer = 0;
    // Past 24:00 the time of day is shown with an asterisk, which takes one more place. 1500
    // splits into 25 and 0 and gives "01:00*"; 1470 gives "00:30*".
    if (hours > 24 || (hours == 24 && rest > 0)) {
        if (size < 7) {
            fill_with(buffer, size, '*');
            return 0;
        }
        place(buffer, size, fieldtext::printed("%2.2d:%2.2d*", hours == 24 ? 0 : hours % 24, rest));
        return answer;
    }
    place(buffer, size, fieldtext::printed("%2.2d:%2.2d", hours, rest));
    return answer;
}

int WsParseClockTime(const char *text, int *minutes)
{
    long figure = 0, hours = 0;
    bool colon = false, digits = false;
    for (const char *p = text ? text : ""; *p; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            digits = true;
            if (!add_digit(figure, c)) return 0;
        } else if (c == ':') {
            // Hours end at 23 here, so "24:00" is refused although WsFormatClockTime writes it for
            // 1440.
            if (colon || figure > 23) return 0;
            colon = true;
            hours = figure;
            figure = 0;
        } else if (c != ' ') {
            return 0;
        }
    }
    // Blank text is a valid entry meaning no time. A colon alone is not blank: it gives 0 hours
    // and 0 minutes.
    if (!digits && !colon) {
        if (minutes) *minutes = -1;
        return -1;
    }
    long mins = figure;
    if (!colon) {
        // Without a colon the last two digits are the minutes: "930" gives 9 and 30, so 570, and
        // "45" gives 0 and 45.
        hours = figure / 100;
        mins = figure % 100;
        if (hours > 23) return 0;
    }
    if (mins > 59) return 0;
    if (minutes) *minutes = static_cast<int>(hours * 60 + mins);
    return -1;
}

int WsAddMinutes(int day, int minute, int add, int *day_out, int *minute_out)
{
    // A zero add hands day and minute back unchanged, without bringing the minute into the range
    // of a day.
    if (add != 0) {
        const long total = static_cast<long>(minute) + add;
        day += static_cast<int>(total / WS_MINUTES_A_DAY);
        minute = static_cast<int>(total % WS_MINUTES_A_DAY);
    }
    if (day_out) *day_out = day;
    if (minute_out) *minute_out = minute;
    return 1;
}

int WsSubtractMinutes(int day, int minute, int take, int *day_out, int *minute_out)
{
    if (take != 0) {
        const long total = static_cast<long>(minute) - take;
        long days = total / WS_MINUTES_A_DAY, rest = total % WS_MINUTES_A_DAY;
        // C++ division rounds towards zero, so a negative total leaves a negative remainder. With
        // 1440 minutes a day, minute 30 less 60 gives -30: days 0 and rest -30, corrected to
        // minute 1410 of the day before.
        if (rest < 0) {
            rest += WS_MINUTES_A_DAY;
            days -= 1;
        }
        day += static_cast<int>(days);
        minute = static_cast<int>(rest);
    }
    if (day_out) *day_out = day;
    if (minute_out) *minute_out = minute;
    return 1;
}

int WsMinutesBetween(int first_day, int first_minute, int second_day, int second_minute)
{
    // Negative when the second moment is the earlier one.
    return (second_day - first_day) * WS_MINUTES_A_DAY + second_minute - first_minute;
}

void PcEffectiveTime(char *buffer)
{
    gettime();
    numtim(buffer, systimn(Getsystime()), ":0Y");
}

int ShowPopUp(const char *message_id) { return fpopmsg(message_id); }

int UseNextField(int *counter, const char *field, int row, const char *buffer, const char *format)
{
    // The counter is raised before use, so one starting at 0 numbers the first field 1. The order
    // of the calls fixes the field numbers.
    usefield(++*counter, field, row, buffer, format);
    return *counter;
}

int AccessNextField(int *counter, const char *field, int attribute, char *buffer, const char *picture)
{
    AccessScreen(++*counter, field, attribute, buffer, picture);
    return *counter;
}

}
