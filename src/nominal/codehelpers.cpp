// Nominal codes taken apart by their segments, code masks, the posting
// company of a run that posts into another company's ledger, and the
// description of an account.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "counters.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "nlgeneral.h"
#include "nlrecs.h"
#include "runstate.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Cuts nominal codes into segments, checks and builds masks, and numbers and finds transactions.
// Codes are cut either at the hyphens they contain (NlSplitCode, NlCodeSegment) or at positions
// worked out from segment lengths (NlCodeElements). The posting company, the account type last
// looked up and the place in the segment ring are globals that reset_run clears.
// NlAssignTransactionNumbers and NlFindTransaction return -1 for success and 0 for failure.
constexpr int kSegments = 5;
constexpr int kNumberWidth = 10;
constexpr size_t kTransactionExtension = 212;

char g_posting_company[9];
bool g_posting_company_set = false;
// Eight buffers used in turn: a segment returned by NlCodeSegment holds until the eighth call
// after it, so several can stand in one expression.
char g_segment_ring[8][17];
int g_segment_next = -1;
// The posting code that g_type belongs to. The two must change together, or a later row would be
// numbered by another account's type.
char g_type_code[17];
char g_type = ' ';

void reset_run()
{
    g_type_code[0] = '\0';
    g_type = ' ';
    g_posting_company[0] = '\0';
    g_posting_company_set = false;
    g_segment_next = -1;
}
const int registered = RegisterRunState(reset_run);

// The text after the first '-' of text ("" when there is none).
std::string after_hyphen(const std::string &text)
{
    size_t at = text.find('-');
    return at == std::string::npos ? std::string() : text.substr(at + 1);
}

void set_element(char *out, const std::string &text)
{
    std::snprintf(out, 17, "%s", fieldtext::blank(text.c_str()) ? " " : text.c_str());
}

// count characters of code from position from (0-based), padded to width.
void take_segment(char *out, const char *code, size_t from, int count, int width)
{
    std::string text = std::strlen(code) > from ? std::string(code + from) : std::string();
    if (count <= 0) text.clear();
    else if ((int)text.size() > count) text.resize((size_t)count);
    std::snprintf(out, (size_t)width + 1, "%-*.*s", width, width, text.c_str());
}

int segment_sum(const int *segments, int *count_out)
{
    int sum = 0, n = 0;
    // The first length that is not positive ends the structure, even if a later one is set.
    for (; n < kSegments && segments[n] > 0; ++n) sum += segments[n];
    *count_out = n;
    return sum;
}

}  // namespace

extern "C" {

// Mode 1 sets the company, mode 2 clears it and mode 3 fetches it into company, which needs 9
// bytes. The answer is 0 just when mode 3 finds none set, and company is then left untouched.
int NlPostingCompany(char *company, int mode)
{
    if (mode == 1) {
        std::snprintf(g_posting_company, sizeof g_posting_company, "%.8s", company);
        g_posting_company_set = true;
    } else if (mode == 2) {
        g_posting_company[0] = '\0';
        g_posting_company_set = false;
    } else if (mode == 3) {
        if (!g_posting_company_set) return 0;
        std::strcpy(company, g_posting_company);
    }
    return -1;
}

// Each element is the rest of the code after one more hyphen, not a single segment: "AB-CD-EF"
// gives "AB-CD-EF", "CD-EF" and "EF" with their trailing blanks, then " " twice. Each output needs
// 17 bytes.
void NlSplitCode(const char *code, char *e1, char *e2, char *e3, char *e4, char *e5)
{
    char *out[kSegments] = {e1, e2, e3, e4, e5};
    char first[17];
    std::snprintf(first, sizeof first, "%-16.16s", code ? code : "");
    std::string text = first;
    set_element(out[0], text);
    for (int i = 1; i < kSegments; ++i) {
        text = after_hyphen(text);
        set_element(out[i], text);
    }
}

void NlCodeElements(const char *code, const int *segments, char *e1, char *e2, char *e3, char *e4,
                    char *e5)
{
    // The widths fall by 2 because each earlier element takes up at least one character and its
    // hyphen out of 16.
    static const int widths[kSegments] = {16, 14, 12, 10, 8};
    char *out[kSegments] = {e1, e2, e3, e4, e5};
    const char *text = code ? code : "";
    size_t at = 0;
    for (int i = 0; i < kSegments; ++i) {
        int length = segments[i] > 0 ? segments[i] : 0;
        // With lengths 3 and 2, "ABC-12" gives "ABC" from position 0 and "12" from position 4, and
        // the other three elements come out blank. The hyphens are stepped over by position and
        // not looked for.
        take_segment(out[i], text, at, length, widths[i]);
        at += (size_t)length + 1;   // the separator after the segment
    }
}

const char *NlCodeSegment(const char *code, int segment)
{
    g_segment_next = (g_segment_next + 1) % 8;
    char *out = g_segment_ring[g_segment_next];
    std::memset(out, 0, sizeof g_segment_ring[0]);
    int current = 1;
    size_t n = 0;
    for (const char *p = code ? code : ""; *p; ++p) {
        if (*p == '-') {
            // The hyphen that closes the wanted segment ends the scan. Segments count from 1:
            // segment 2 of "AB-CD-EF" is "CD", and a number past the last one gives an empty text.
            if (current++ == segment) break;
            continue;
        }
        if (current == segment && n < 16) out[n++] = *p;
    }
    return out;
}

// A structure such as "3-2" gives 3 + 1 + 2 = 6, the length of a full code with its hyphen; null
// gives 0.
int NlStructureTextWidth(const char *structure)
{
    int width = 0;
    for (const char *p = structure ? structure : ""; *p && *p != ' '; ++p)
        width += *p == '-' ? 1 : (std::isdigit((unsigned char)*p) ? *p - '0' : 0);
    return width;
}

// The mask may come with or without hyphens and is rewritten with them where the structure has
// them: for lengths 3 and 2, "XXX**" becomes "XXX-**". It must hold as many characters as the
// structure has, and at least one 'X' unless any_characters is set. On -1 the mask is unchanged;
// on 0 it may have grown by the hyphens, so the buffer needs room for them.
int NlCheckCodeMask(char *mask, const int *segments, int any_characters)
{
    std::string text = fieldtext::trimmed(mask);
    if (text.size() > 16) return -1;
    if (!any_characters &&
        (text.find('X') == std::string::npos || text.find_first_not_of("X*-") != std::string::npos))
        return -1;
    std::string bare;
    for (char c : text)
        if (c != '-') bare += c;
    int count = 0;
    int sum = segment_sum(segments, &count);
    if ((int)bare.size() != sum) return -1;
    size_t at = 0;
    for (int i = 0; i + 1 < count; ++i) {
        at += (size_t)segments[i];
        // The increment steps over the hyphen just inserted, so the next length counts from the
        // segment's first character.
        bare.insert(at++, 1, '-');
    }
    std::strcpy(mask, bare.c_str());
    return 0;
}

void NlMaskFromStructure(const int *segments, char *out)
{
    std::string mask;
    for (int i = 0; i < kSegments && segments[i] > 0; ++i) {
        if (!mask.empty()) mask += '-';
        mask.append((size_t)segments[i], 'X');
    }
    std::strcpy(out, mask.c_str());
}

const char *NlAccountDescription(const char *code)
{
    // The buffer is shared by all calls, so the text must be used or copied before the next one;
    // an unknown code gives 30 blanks.
    static char description[31];
    NlmastRec master;
    std::memset(&master, 0, sizeof master);
    char key[FILE_KEY_LEN + 1];
    NlmastRecKey1(key, code);
    if (FileReadRow(TABLE_NLMAST, 1, 'D', 1, key, 0, master))
        std::snprintf(description, sizeof description, "%-30.30s", master.description);
    else
        std::snprintf(description, sizeof description, "%30s", "");
    return description;
}

// Type 'G' draws on its own pair of counters, all other types on the second pair. The group number
// stays in the caller's buffer, so rows passed with the same buffers share a group while each gets
// a new sequence. With a negative master_handle the caller's account_type decides.
int NlAssignTransactionNumbers(int master_handle, char *group_number, char *group_account_number, NltranRec *row,
                               char account_type)
{
    char type = account_type;
    if (master_handle >= 0) {
        char code[17];
        std::snprintf(code, sizeof code, "%.16s", row->posting_code);
        if (std::strcmp(code, g_type_code) != 0) {
            NlmastRec master;
            char key[DBI_KEY_SIZE + 1];
            std::snprintf(key, sizeof key, "%s", code);
            // A master that cannot be read is remembered as type ' ' too, so the following rows of
            // that code use the ordinary counters without another read.
            g_type = dbi_read(master_handle, DBI_READ_D, key, 1, 0, &master, sizeof master) >= 0 ? master.post_type[0]
                                                                                               : ' ';
            std::strcpy(g_type_code, code);
        }
        type = g_type;
    }
    const bool group_account = type == 'G';
    char *group = group_account ? group_account_number : group_number;
    // A number is drawn just when the buffer is blank; to start a new group the caller must blank
    // it.
    if (fieldtext::blank(group) &&
        !SysKeyIncrement(group_account ? "NLGGROUPNO" : "NLGROUPNO", group, kNumberWidth))
        return 0;
    char sequence[kNumberWidth + 1];
    if (!SysKeyIncrement(group_account ? "NLSEQGROUP" : "NLSEQUENCE", sequence, kNumberWidth)) return 0;
    std::memcpy(row->transaction_group, group, kNumberWidth);
    std::memcpy(row->sequence, sequence, kNumberWidth);
    std::memset(row->batch_reference, ' ', sizeof row->batch_reference);
    return -1;
}

// Takes the group out of the key, reads that group's rows through index 3 and stops at the one
// whose leading fields equal the key. row_out and extension_out are written just on success.
int NlFindTransaction(const char *key, NltranRec *row_out, void *extension_out)
{
    char group[sizeof(NltranRec::transaction_group) + 1], wanted_group[sizeof group];
    NltranRecSplitKey1(key, nullptr, nullptr, nullptr, group, nullptr);
    fieldtext::pad(wanted_group, group);
    char read_key[FILE_KEY_LEN + 1];
    std::snprintf(read_key, sizeof read_key, "%s", wanted_group);
    NltranRec row;
    std::vector<char> x(kTransactionExtension, '\0');
    for (char mode = 'D';; mode = 'N') {
        SelectExtensions(TABLE_NLTRAN, -1);
        if (!FileReadX(TABLE_NLTRAN, 1, -1, mode, 3, read_key, 0, &row, x.data(), 1, sizeof row, 0)) return 0;
        // Leaving the group ends the search; without this test it would read on through the rows
        // of other groups.
        if (std::memcmp(row.transaction_group, wanted_group, 10) != 0) return 0;
        if (std::memcmp(row.tran_year, key, 20) == 0) break;
    }
    *row_out = row;
    // The caller's buffer must hold kTransactionExtension bytes, as the whole extension is copied.
    if (extension_out) std::memcpy(extension_out, x.data(), x.size());
    return -1;
}

}  // extern "C"
