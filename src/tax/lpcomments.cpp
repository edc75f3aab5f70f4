// The comment and classification lists of a fiscal document.
#include "lpcomments.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cmrecs.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "legalpap.h"
#include "narrative.h"
#include "oprecs.h"
#include "rowscan.h"
#include "syskeys.h"
#include "tables.h"
#include "vatrecs.h"

namespace {

// Longest line that join builds. LpClassLines and LpCustomerTextLine write up to one byte more, so
// their callers' buffers need 242 bytes, and the width given to LpAddCommentLines must not exceed
// 241.
constexpr int kJoinedWidth = 241;

// Keys are byte offsets and lengths within an entry of size bytes; a zero key2_length makes a list
// with one key. The descriptor is cleared and filled before ListCreate reads it.
void create_list(LinkedList *list, int size, int key1, int key1_length, int key2, int key2_length)
{
    std::memset(list, 0, sizeof *list);
    list->datasize = size;
    list->kind = 'U';
    list->keycount = key2_length ? 2 : 1;
    list->keyoffset[0] = key1;
    list->keylength[0] = key1_length;
    list->keyoffset[1] = key2;
    list->keylength[1] = key2_length;
    ListCreate(list);
}

// Writes one finished output line of a comment; false when the comment
// was listed before under this object (its first line is there already).
bool write_comment_line(LinkedList *list, int *counter, const char *code, const char *object, int number,
                        const std::string &text)
{
    LpCommentLine rec;
    std::memset(&rec, 0, sizeof rec);
    // The key is 6 + 22 + 2 = 30 characters, the length LpBuildDocumentLists declares for the
    // first key of this list. Longer codes and objects are cut so that the parts keep their
    // places.
    fieldtext::copy(rec.key, fieldtext::printed("%-6.6s%-22.22s%02d", code, object, number).c_str());
    LpCommentLine found;
    if (ListRead(list, 'D', 0, rec.key, &found)) return false;
    // Counted after the duplicate test, so a comment that is refused leaves no gap in the numbers.
    ++*counter;
    fieldtext::copy(rec.number, fieldtext::printed("%03d", *counter).c_str());
    std::snprintf(rec.object, sizeof rec.object, "%s", object);
    fieldtext::copy(rec.text, text.c_str());
    ListWrite(list, &rec);
    return true;
}

// The object text of a line's comment by its selector.
std::string object_text(char selector, const OpheadlRec &fiscal_header, const OpheadRec &header,
                        const OpdetRec &line)
{
    switch (selector) {
    case '1': return fieldtext::trimmed(fiscal_header.del_state);
    case '2': return fieldtext::trimmed(header.account);
    // The warehouse is padded to two places, so "A" and "X1" give "A X1" and the product starts in
    // the same column each time.
    case '3': return fieldtext::trimmed(fieldtext::printed("%-2.2s%-20.20s", line.warehouse, line.product).c_str());
    default: return "";
    }
}

int packs_of(double quantity, int pack_size)
{
    // A part pack counts as a whole one: 25 in packs of 10 is 2.5 and gives 3. The small deduction
    // keeps a quotient such as 2.0000000001, left by floating point, at 2. A pack size of zero or
    // less gives 0 and avoids the division.
    return pack_size > 0 ? static_cast<int>(std::ceil(quantity / pack_size - 1e-9)) : 0;
}

// Appends piece to line when it fits, separated by a blank.
bool join(std::string &line, const std::string &piece)
{
    char out[kJoinedWidth + 1], rest[kJoinedWidth + 1];
    std::snprintf(out, sizeof out, "%s", line.c_str());
    // LpFitWords may take just part of the piece and leave the remainder in rest. That counts as
    // not fitting here, and as the work is done on a copy, line stays as it was.
    if (!LpFitWords(out, piece.c_str(), rest, " -", kJoinedWidth) || rest[0]) return false;
    line = out;
    return true;
}

} // namespace

extern "C" {

// Moves as much of text as fits into line, in place, and leaves the remainder in rest. With "AB"
// in line, "CD EF" and width 6, line becomes "AB CD" and rest " EF". Returns 0 when nothing could
// be added, otherwise -1. The line buffer needs width + 1 bytes and rest must have room for the
// whole text.
int LpFitWords(char *line, const char *text, char *rest, const char *breaks, int width)
{
    const std::string current = line;
    const std::string t = text ? text : "";
    const size_t sep = current.empty() ? 0 : 1;
    std::string joined;
    int added = -1;
    if (current.size() + sep + t.size() <= static_cast<size_t>(width)) {
        joined = current + (sep ? " " : "") + t;
        rest[0] = '\0';
    } else {
        size_t cut = std::string::npos;
        // Searching from the end finds the longest part that fits. Position 0 is left out, as a
        // cut there would take nothing from the text.
        for (size_t p = t.size(); p-- > 1;) {
            if (std::strchr(breaks, t[p]) && current.size() + sep + p <= static_cast<size_t>(width)) {
                cut = p;
                break;
            }
        }
        if (cut != std::string::npos) {
            joined = current + (sep ? " " : "") + t.substr(0, cut);
            // The break character stays at the head of rest, so a hyphen is not lost; a blank is
            // for the caller to strip.
            std::strcpy(rest, t.substr(cut).c_str());
        } else if (current.empty()) {
            // A word wider than a whole line cannot be shown: the line says so.
            joined = std::string(width, '*');
            rest[0] = '\0';
        } else {
            joined = current;
            std::strcpy(rest, t.c_str());
            added = 0;
        }
    }
    std::snprintf(line, width + 1, "%s", fieldtext::stripped(joined.c_str()).c_str());
    return added;
}

// Runs the six texts of a comment together and breaks them into lines of width characters,
// numbered from 1 within the comment. Returns 0 when the comment is not on file, and -1 otherwise,
// also when it was listed before under the same object.
int LpAddCommentLines(const char *code, LinkedList *list, int *counter, int width, const char *object)
{
    OpcommRec comment;
    char key[FILE_KEY_LEN + 1];
    OpcommRecKey1(key, code);
    if (!FileRead(TABLE_OPCOMM, 1, 'D', 1, key, 0, &comment, 0)) return 0;
    const char *texts[] = {comment.text_1, comment.text_2, comment.text_3,
                           comment.text_4, comment.text_5, comment.text_6};
    std::string out;
    int number = 0;
    char line[kJoinedWidth + 1];
    char rest[kJoinedWidth + 1];
    for (const char *source : texts) {
        std::string pending = fieldtext::stripped(source);
        while (!pending.empty()) {
            std::snprintf(line, sizeof line, "%s", out.c_str());
            LpFitWords(line, pending.c_str(), rest, " ", width);
            out = line;
            pending = fieldtext::stripped(rest);
            // The open line is kept in out, so the next of the six texts goes on where this one
            // ended.
            if (pending.empty()) break;
            // The output line is full: it goes to the list, the rest starts the next.
            if (!write_comment_line(list, counter, key, object, ++number, out)) return -1;
            out.clear();
        }
    }
    // The last line is usually not full and has not been written yet. The result is not needed:
    // for a comment of one line, false just means that it is listed already.
    if (!out.empty()) write_comment_line(list, counter, key, object, ++number, out);
    return -1;
}

int LpAddClassCount(const char *code, LinkedList *list, int *counter, int packs)
{
    NarrativeCodeRec narrative;
    if (!NarrativeCodeRead("019", code, &narrative)) return 0;
    LpClassCount rec;
    std::memset(&rec, 0, sizeof rec);
    fieldtext::pad(rec.code, code);
    LpClassCount stored;
    if (ListRead(list, 'D', 0, rec.code, &stored)) {
        // One entry stands for each class: 3 packs and then 2 more leave a single entry of 5, with
        // its first number and description kept.
        stored.packs += packs;
        ListRewrite(list, &stored);
        return -1;
    }
    ++*counter;
    fieldtext::copy(rec.number, fieldtext::printed("%03d", *counter).c_str());
    fieldtext::copy(rec.description, narrative.description);
    rec.packs = packs;
    ListWrite(list, &rec);
    return -1;
}

void LpAddCustomerTexts(const char *key, LinkedList *list, int *counter, const char *default_text)
{
    char wanted[19];
    // The key is padded to 18 characters, the width at which the rows are compared below, so a
    // shorter key still matches.
    std::snprintf(wanted, sizeof wanted, "%-18.18s", key ? key : "");
    const auto add = [&](const char *text, double amount, const char *series) {
        LpCustomerText rec;
        std::memset(&rec, 0, sizeof rec);
        fieldtext::copy(rec.number, fieldtext::printed("%03d", ++*counter).c_str());
        fieldtext::copy(rec.text, text, 8);
        rec.amount = amount;
        fieldtext::copy(rec.series, series, 3);
        ListWrite(list, &rec);
    };
    bool any = false;
    rowscan::from<SllettRec>(FileHandle(TABLE_SLLETT, 1), 2, wanted, [&](const SllettRec &letter) {
        if (fieldtext::printed("%-18.18s", letter.customer_inv) != wanted) return false;
        add(letter.due_date, letter.currency_value, letter.no_in_series);
        any = true;
        return true;
    });
    // A customer without letters still gets one entry, with the default text and a zero amount.
    if (!any) add(default_text ? default_text : "", 0, "");
}

void LpBuildDocumentLists(const char *order, LinkedList *comments, LinkedList *classes, LinkedList *customer_texts,
                          int width)
{
    // With LPOBJCOMMS "YES" a comment is listed once for the whole document.
    const bool per_object = !IsSysKeyYes("LPOBJCOMMS", "00");
    // Offsets and lengths must follow the layout of the three structs. The number of a class count
    // starts at 11 because its code takes 10 characters and a terminator; a comment line has 30
    // and one in the same way.
    create_list(customer_texts, sizeof(LpCustomerText), 0, 3, 0, 0);
    create_list(classes, sizeof(LpClassCount), 0, 10, 11, 3);
    create_list(comments, sizeof(LpCommentLine), 0, 30, 31, 3);
    int comment_count = 0, class_count = 0, text_count = 0;
    char wanted[11];
    std::snprintf(wanted, sizeof wanted, "%-10.10s", order ? order : "");
    OpheadRec header{};
    OpheadlRec fiscal_header{};
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", wanted);
    const bool header_found = FileRead(TABLE_OPHEAD, 1, 'D', 1, key, 0, &header, 0) != 0;
    // Without either header the customer texts stay empty, but the lines below are still scanned,
    // with the missing header all zeros.
    if (LpReadRec(1, 0, key, 0, &fiscal_header, LP_OP_HEADER) && header_found) {
        const std::string letters = fieldtext::printed("%-8.8s%-10.10s", header.account, header.price_list);
        LpAddCustomerTexts(letters.c_str(), customer_texts, &text_count, header.default_text);
    }
    rowscan::from<OpdetRec>(FileHandle(TABLE_OPDET, 1), 1, wanted, [&](const OpdetRec &line) {
        if (std::strncmp(line.order_no, wanted, 10) != 0) return false;
        const char kind = line.line_kind[0];
        // Returning true goes on to the next line; false, as above for another order's row, ends
        // the scan.
        if (kind == 'C' || kind == 'c' || kind == 'b' || line.b2b_flag[0] == 'B') return true;
        OpdetlRec fiscal{};
        char line_key[FILE_KEY_LEN + 1];
        std::snprintf(line_key, sizeof line_key, "%.10s%.4s", line.order_no, line.line_no);
        if (!LpReadRec(1, 0, line_key, 0, &fiscal, LP_OP_LINE)) return true;
        if (fiscal_header.doc2_in_front != 1) {
            const struct { const char *code; char selector; } attached[] = {
                {fiscal.comment_a, fiscal.comment_a_object[0]}, {fiscal.comment_b, fiscal.comment_b_object[0]}};
            for (const auto &a : attached) {
                if (fieldtext::blank(a.code)) continue;
                const std::string object = per_object ? object_text(a.selector, fiscal_header, header, line) : "";
                LpAddCommentLines(a.code, comments, &comment_count, width, object.c_str());
            }
        } else {
            // These codes belong to the document, yet they are offered again for each line. The
            // duplicate test in write_comment_line keeps a single copy, as the object is blank
            // each time.
            for (const char *code : {fiscal_header.comment_1, fiscal_header.comment_2})
                if (!fieldtext::blank(code)) LpAddCommentLines(code, comments, &comment_count, width, "");
        }
        if (kind != 'S' && kind != 's' && !fieldtext::blank(line.class_code))
            LpAddClassCount(line.class_code, classes, &class_count, packs_of(line.qty_ou_3, fiscal.pack_size));
        return true;
    });
}

// Classes A with 5 packs and B with 2 give "A 5 B 2" in first and "A B" in second. Each line
// closes at the first class that does not fit, so no later, shorter one is added after a gap; the
// other line may still go on.
void LpClassLines(char *first, char *second, LinkedList *classes)
{
    std::string with_packs, codes;
    bool first_full = false, second_full = false;
    LpClassCount rec;
    for (int mode = 'F'; ListRead(classes, mode, 0, nullptr, &rec); mode = 'N') {
        const std::string code = fieldtext::trimmed(rec.code);
        if (!first_full) first_full = !join(with_packs, code + " " + std::to_string(rec.packs));
        if (!second_full) second_full = !join(codes, code);
    }
    std::snprintf(first, kJoinedWidth + 1, "%s", with_packs.c_str());
    std::snprintf(second, kJoinedWidth + 1, "%s", codes.c_str());
}

void LpCustomerTextLine(char *line, LinkedList *customer_texts)
{
    std::string joined;
    LpCustomerText rec;
    // Stops at the first text that does not fit; amounts and series numbers are not shown.
    for (int mode = 'F'; ListRead(customer_texts, mode, 0, nullptr, &rec); mode = 'N')
        if (!join(joined, fieldtext::trimmed(rec.text))) break;
    std::snprintf(line, kJoinedWidth + 1, "%s", joined.c_str());
}

} // extern "C"
