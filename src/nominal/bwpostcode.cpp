// Entry points of the posting-code browse: with the code structure a caller
// gives, with the validation context's structure, or with NLCODESTR's.
#include <cstring>

#include "defs.h"
#include "fieldtext.h"
#include "nlgeneral.h"
#include "nlrecs.h"
#include "nlutils.h"
#include "ponl.h"
#include "postcodes.h"

extern "C" {

// Runs the posting-code browse with a segment structure set just for that call. BrowsePostCode
// withdraws the structure afterwards, so it does not carry over to a later browse. The other two
// entry points go through it and turn the function key into their answer, 1 for key 9 and 0
// otherwise.
int BrowsePostCode(int handle, char *record, const int *segments, int count, const char *detail,
                   const char *direct, const char *status, const char *prefix)
{
    NlPostingBrowseStructure(segments);
    const int result = NlPostingCodeBrowse(handle, record, count, detail, direct, status, prefix);
    NlPostingBrowseStructure(nullptr);
    return result;
}

int NlValBrowsePostCode(char *code, NlValCtx *ctx)
{
    NlmastRec record;
    std::memset(&record, 0, sizeof record);
    // The current code goes into the browse through the record, and a picked code is read back
    // from the same field.
    fieldtext::pad(record.post_code, code);
    BrowsePostCode(ctx->h_nlmast, reinterpret_cast<char *>(&record), ctx->code_segments, 0, "D", " ", "S", " ");
    if (*Getfnkey() != 9) return 0;
    fieldtext::pad(code, record.post_code, sizeof record.post_code - 1);
    return 1;
}

int BrowsePostCodeDefault(int handle, char *record, int count, const char *detail, const char *direct,
                          const char *status, const char *prefix)
{
    int segments[5];
    for (int i = 0; i < 5; ++i) segments[i] = NlCodeSegmentLength(i);
    BrowsePostCode(handle, record, segments, count, detail, direct, status, prefix);
    return *Getfnkey() == 9 ? 1 : 0;
}

}  // extern "C"
