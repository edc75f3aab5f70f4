// Stock bins: the bin-number picture with its check letter, the checks goods
// in and out make, and the status a movement leaves behind. A bin's status
// only changes under its row lock, and a bin held by someone else is waited
// for as the operator (or, unattended, the bounded wait) decides.
#include "stbin.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "scopes.h"
#include "stqueue.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

constexpr size_t kWork = 11;   // the longest bin number and its check letter

StockSettings &settings() { return *StockSettingsBlock(); }

int bin_handle(int handle) { return handle >= 0 ? handle : FileHandle(TABLE_STKBIN, 2); }

std::string bin_key(const char *warehouse, const char *bin_number)
{
    char key[STKBIN_M_KEY1_LEN + 1];
    return StkbinRecKey1(key, warehouse ? warehouse : "", bin_number ? bin_number : "");
}

int read_bin(int handle, const char *warehouse, const char *bin_number, int lock, StkbinRec &bin)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", bin_key(warehouse, bin_number).c_str());
    return AReadRow(handle, DBI_READ_D, key, 1, lock, bin);
}

bool is_context(const char *context, const char *name) { return context && std::strcmp(context, name) == 0; }

// A question in a pop-up list; the allowed keys are set by the caller.
int ask(const std::string &line, const char *legend)
{
    const std::string keys = fmsg(legend, static_cast<const char *>(nullptr));
    return poplist(line.c_str(), keys.c_str());
}

std::string picture_of(const char *text, size_t width)
{
    return trimmed(text, width);
}

}  // namespace

extern "C" {

// The letter is a weighted sum modulo 26: each character's code times its place, counted from 1.
// For "A1" that is 65 * 1 + 49 * 2 = 163, and 163 % 26 = 7, so 'H'. The weights make the letter
// depend on the order of the characters.
char StBinCheckLetter(const char *start, const char *end)
{
    long sum = 0;
    long weight = 1;
    // The cast makes bytes above 127 count as negative on every platform, whatever plain char is,
    // so one number keeps one letter.
    for (const char *c = start; c < end; ++c, ++weight) sum += weight * static_cast<signed char>(*c);
    long rest = sum % 26;
    // A negative sum leaves a negative remainder in C++; adding 26 brings it back into 0 to 25.
    if (rest < 0) rest += 26;
    return static_cast<char>('A' + rest);
}

// Returns 0 when the number fits the picture, 1 for a wrong check letter, 2 for any other
// mismatch. The text is rewritten, with its check letter in place, only on 0 and only when there
// is a picture; the buffer must hold the picture's length and a terminator.
int StBinFormatCheck(const char *picture_text, const char *markers, char *text, int strict)
{
    const std::string picture = picture_of(picture_text, kWork - 1);
    std::string work = trimmed(text, kWork);
    if (picture.empty()) return 0;
    // One character short is taken as a number typed without its check letter. The marker stands
    // in until the loop reaches it: the lenient check replaces it with the letter, the strict one
    // compares it like a typed character.
    if (picture.size() == work.size() + 1) work += markers[3];
    size_t p = 0, t = 0;
    for (; p < picture.size() && t < work.size(); ++p, ++t) {
        const char m = picture[p];
        const unsigned char c = static_cast<unsigned char>(work[t]);
        if (m == markers[0]) {
            if (!std::isalpha(c)) return 2;
        } else if (m == markers[1]) {
            if (!std::isdigit(c)) return 2;
        } else if (m == markers[2]) {
            if (!std::isalnum(c)) return 2;
        } else if (m == markers[3]) {
            const char letter = StBinCheckLetter(work.data(), work.data() + t);
            if (strict ? work[t] != letter : work[t] != markers[3] && work[t] != letter) return 1;
            work[t] = letter;
            // The break skips the loop's own step, so both positions move past the letter here.
            // The length test below then passes only if the letter is last in both texts.
            ++p;
            ++t;
            break;
        } else if (work[t] != m) {
            return 2;
        }
    }
    if (p < picture.size() || t < work.size()) return 2;
    std::memcpy(text, work.c_str(), work.size() + 1);
    return 0;
}

// A simpler check than StBinFormatCheck: only the letter and digit markers count, a space passes
// at either, no check letter is worked out and the text is not changed. The lengths must match
// after trimming; an empty picture accepts anything.
int StCheckPicture(const char *picture_text, const char *markers, const char *text)
{
    const std::string picture = trimmed(picture_text);
    if (picture.empty()) return 0;
    const std::string value = trimmed(text);
    if (value.size() != picture.size()) return 2;
    for (size_t i = 0; i < picture.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (picture[i] == markers[0]) {
            if (!std::isalpha(c) && c != ' ') return 2;
        } else if (picture[i] == markers[1]) {
            if (!std::isdigit(c) && c != ' ') return 2;
        } else if (value[i] != picture[i]) {
            return 2;
        }
    }
    return 0;
}

int StBinCheckNumber(char *bin_number, int strict)
{
    const StockSettings &s = settings();
    const std::string picture = trimmed(s.bin_format, sizeof s.bin_format);
    const char markers[5] = {s.bin_chars[0], s.bin_chars[1], s.bin_chars[2], s.bin_chars[3], '\0'};
    const int result = StBinFormatCheck(picture.c_str(), markers, bin_number, strict);
    const char *none = nullptr;
    switch (result) {
    case 0: return -1;
    case 1: fpopmsg("bin_digit_bad", picture.c_str(), none); break;
    case 2: fpopmsg("bin_format_bad", picture.c_str(), none); break;
    default: fpopmsg("binok_return_bad", none); break;
    }
    return 0;
}

// Returns -1 only when the bin's row was read into bin. On 0 the got key tells the rest: 9 means
// go on with a number that is not on file, 1 means refused, so a caller must test both.
int StBinCheckOnFile(int handle, const char *warehouse, char *bin_number, StkbinRec *bin)
{
    const char *none = nullptr;
    if (!StBinCheckNumber(bin_number, 0)) {
        *Getgotkey() = 1;
        return 0;
    }
    const int h = bin_handle(handle);
    if (h >= 0 && read_bin(h, warehouse, bin_number, 0, *bin) >= 0) {
        *Getgotkey() = 9;
        return -1;
    }
    // The first control character picks the rule for a number not on file: 'W' lets the operator
    // accept it with key 9. The second, 'C', offers key 8 to create it.
    const char control = settings().bin_control[0];
    const bool create = settings().bin_control[1] == 'C';
    const bool blank_bin = fieldtext::blank(bin_number);
    const std::string shown = trimmed(bin_number);
    // In this mode no question is put: 'F' refuses a filled number, and the other cases go on with
    // key 9.
    if (korel_clauto_enabled()) {
        if (control == 'F' && !blank_bin) {
            fpopmsg("bin_invalid", shown.c_str(), none);
            *Getgotkey() = 1;
        } else {
            *Getgotkey() = 9;
        }
        return 0;
    }
    int key;
    if (control == 'W') {
        if (blank_bin) {
            allowkey(1, 9, 0);
            key = ask(fmsg("bin_blank", none), "list_19b");
        } else if (create) {
            allowkey(1, 8, 9, 0);
            key = ask(fmsg("bin_warning", shown.c_str(), none), "list_189b");
        } else {
            allowkey(1, 9, 0);
            key = ask(fmsg("bin_warning", shown.c_str(), none), "list_19b");
        }
    } else if (blank_bin) {
        allowkey(1, 9, 0);
        key = ask(fmsg("bin_blank", none), "list_19b");
    } else if (create) {
        allowkey(1, 8, 0);
        key = ask(fmsg("bin_invalid", shown.c_str(), none), "list_18");
    } else {
        fpopmsg("bin_invalid", shown.c_str(), none);
        key = 1;
    }
    if (key == 8) {
        if (StBinMaintenance(warehouse, h, 1, bin_number) != 0 && read_bin(h, warehouse, bin_number, 0, *bin) >= 0) {
            *Getgotkey() = 9;
            return -1;
        }
        key = 1;
    }
    *Getgotkey() = key == 9 ? 9 : 1;
    return 0;
}

// Status and priority share one field: the status first, then the priority padded to four, so 'E'
// and "12" give "E12" and two blanks. A zero status becomes a blank to keep the text from ending
// there.
void StBinJoinStatus(StkbinRec *bin, char status, const char *priority)
{
    std::string text(1, status ? status : ' ');
    char padded[5];
    fieldtext::pad(padded, priority ? priority : "", 4);
    text += padded;
    fieldtext::copy(bin->status_priority, text.c_str());
}

// Returns -1 when the status was changed on file and in bin, 0 when nothing changed. A positive
// sign leads towards full, zero or less towards empty; the "ai" context asks nothing.
int StBinSetStatus(int handle, StkbinRec *bin, int sign, const char *context)
{
    const char *none = nullptr;
    const char status = bin->status_priority[0];
    const std::string shown = trimmed(bin->bin_number);
    int key = 0;
    if (!is_context(context, "ai")) {
        const char *word = nullptr;
        if (sign > 0 && status != 'F') word = "full";
        else if (sign <= 0 && status != 'E') word = "empty";
        if (word) {
            const std::string text = fmsg(word, none);
            allowkey(1, 4, 0);
            key = poplist(fmsg("set_bin", shown.c_str(), text.c_str(), none));
        }
    } else if (IsSysKeyYes("AISETBINST", "00")) {
        key = 4;
    }
    char next;
    // Without key 4 the one automatic step is from empty to active when the sign is positive.
    // Otherwise the method leaves before it takes a lock.
    if (key == 4) next = sign <= 0 ? 'E' : 'F';
    else if (status == 'E' && sign > 0) next = 'A';
    else return 0;
    const std::string priority(bin->status_priority + 1, strnlen(bin->status_priority + 1, 4));
    const int h = bin_handle(handle);
    if (h < 0) return 0;
    StkbinRec row;
    const std::string warehouse = trimmed(bin->warehouse);
    const bool ai = is_context(context, "ai");
    const LockWait wait = {TABLE_STKBIN, shown.c_str(), ai ? LOCK_GIVE_UP : LOCK_ASK, "bin_locked", shown.c_str(),
                           nullptr};
    // The whole row is read again under the lock, so the rewrite keeps its other fields as they
    // are on file now and replaces only the status and priority.
    const int read = FileWaitForRow(wait, [&] { return read_bin(h, warehouse.c_str(), bin->bin_number, 1, row); });
    if (read < 0) {
        if (ai) StGoodsInError(context, 4, nullptr, "");
        return 0;
    }
    StBinJoinStatus(&row, next, priority.c_str());
    const bool rewritten = ARewriteRow(h, row, 0) >= 0;
    {
        KeepStatus keep;
        // Unlocked whether or not the rewrite worked, so a failed write does not leave the bin
        // held.
        dbi_unlock(h, 0);
    }
    if (!rewritten) return 0;
    *bin = row;
    return -1;
}

int StBinUpdateStatus(int handle, StkbinRec *bin, int sign) { return StBinSetStatus(handle, bin, sign, ""); }

// The result names the field at fault: 0 none, 1 bin, 2 backflush, 3 pick control. The bin is
// checked in a copy, so an added check letter does not reach the caller's number.
int StBinCheckIssueRules(const char *bin_number, char backflush, char pick_control, const char *warehouse, int handle,
                         StkbinRec *bin)
{
    const char *none = nullptr;
    if (!fieldtext::blank(bin_number) && settings().bin_control[0] != 'N') {
        char number[kWork + 1];
        fieldtext::copy(number, bin_number);
        if (!StBinCheckOnFile(handle, warehouse, number, bin) && *Getgotkey() == 1) return 1;
    }
    if (backflush != 'B' && backflush != ' ' && backflush != '\0') {
        fpopmsg("invalid_bflush_rule", none);
        return 2;
    }
    if (pick_control != 'E' && pick_control != 'X' && pick_control != ' ' && pick_control != '\0') {
        fpopmsg("invalid_pick_control", none);
        return 3;
    }
    return 0;
}

// Answers 1 or 0 with no message or question. The check is strict, so the check letter must be
// there and right.
int StBinIsValid(const char *warehouse, const char *bin_number)
{
    KeepStatus keep;
    const int h = FileHandle(TABLE_STKBIN, 3);
    StkbinRec bin;
    if (h < 0 || read_bin(h, warehouse, bin_number, 0, bin) < 0) return 0;
    char number[kWork + 1];
    fieldtext::copy(number, bin_number);
    const std::string picture = trimmed(GetSysKey("STBINFMT", "00"));
    const std::string markers = GetSysKey("STBINCHAR", "00");
    if (picture.empty()) return 1;
    if (markers.size() < 4) return 0;
    return StBinFormatCheck(picture.c_str(), markers.c_str(), number, 1) == 0 ? 1 : 0;
}

// The buffer needs ten bytes: nine padded characters and the terminator. An unknown status gives
// blanks.
void StBinStatusText(char *buffer, const StkbinRec *bin)
{
    const char *id = nullptr;
    switch (bin->status_priority[0]) {
    case 'A': id = "active"; break;
    case 'E': id = "empty"; break;
    case 'F': id = "full"; break;
    default: break;
    }
    fieldtext::pad(buffer, id ? fmsg(id, static_cast<const char *>(nullptr)) : "", 9);
}

}  // extern "C"
