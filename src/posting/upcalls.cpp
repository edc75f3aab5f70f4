// The tables of the libraries above posting, filled as the program starts.
#include "postingupcalls.h"

namespace {

const PostingLettersCalls *g_letters = nullptr;

} // namespace

void posting_register_letters_calls(const PostingLettersCalls *calls) { g_letters = calls; }

namespace posting_up {

const PostingLettersCalls &letters() { return core_up::registered_or_none(g_letters); }

} // namespace posting_up
