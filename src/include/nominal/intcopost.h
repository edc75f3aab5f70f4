/* Inter-company postings of a multi-company ledger: lines posted to short
 * codes spread over their targets, and each line posted to another company
 * than the batch's balanced by a pair of lines on the two inter-company
 * accounts that link the companies ("nlintco.m"). The company of a code is
 * its first segment. */
#ifndef INTCOPOST_H
#define INTCOPOST_H

#include <stdio.h>

#ifdef __cplusplus
#include <map>
#include <string>
#include <vector>

/* A detail line of a transfer file with its companion lines. A file of two
 * cash-book lines pairs them: each carries the other's currency and
 * transaction amount, which an inter-company account in that currency takes
 * as its amount. */
struct NlPostingEntry {
    std::string detail, emu, line0838, link;
    bool paired = false;
    std::string paired_currency;
    double paired_amount = 0;
};

/* The tables the postings read; -1 opens them in the company's nominal
 * directory for the call. */
struct NlIntercoHandles {
    int intco = -1, master = -1, codes = -1;
};

/* The inter-company accounts of a batch company J and a line company L:
 * J's ("from") and L's ("to"), with the currencies of their masters. */
struct NlIntercoPair {
    bool found = false;
    std::string from_account, to_account;
    std::string from_currency, to_currency;
};
/* Pairs looked up, by "J|L", both orientations; at most 100 kept. */
typedef std::map<std::string, NlIntercoPair> NlIntercoPairCache;

/* Every line made here comes from the transfer file's writers: a field
 * too long for its column, or an amount too wide, is refused, never cut,
 * and named in field_out (32 bytes; NULL: not told), which is empty
 * otherwise; nothing of the refused line is written. A detail line is
 * written as it stands; its companion lines as their writers make them. */

/* Spreads every short-code line over the code's targets, then writes each
 * line with its companion lines, and the pair of each foreign line, to out
 * (with write set). 0 when every foreign line found its pair, else the
 * index of the first that did not, or whose lines were refused, plus one.
 * Pairs are looked up through the caller's cache; Ex keeps one for the
 * call. */
int NlIntercoPostings(std::vector<NlPostingEntry> &entries, NlIntercoPairCache &cache, FILE *out, int write,
                      const char *batch_company, NlIntercoHandles handles, char *field_out = nullptr);
/* One line: written first (with write set); -1 when it is the batch
 * company's, 0 when its companies have no pair, 1 with its pair written
 * after it, -2 when its lines were refused. cc_length is the width of the
 * company part of a code. */
int NlIntercoLinePair(const NlPostingEntry &entry, NlIntercoHandles handles, const char *batch_company, FILE *out,
                      int cc_length, int write, NlIntercoPairCache &cache, char *field_out = nullptr);
/* The "from" and "to" lines of a line of another company than the batch's,
 * each with the line's companion lines; nothing for the batch's own. 0, or
 * -1 when a field was refused. */
int NlWriteIntercoPair(FILE *out, const NlPostingEntry &entry, const NlIntercoPair &pair, const char *batch_company,
                       int cc_length, char *field_out = nullptr);
int NlIntercoPostingsEx(std::vector<NlPostingEntry> &entries, FILE *out, int write, const char *batch_company,
                        NlIntercoHandles handles, char *field_out = nullptr);
/* Replaces entries[at] by one line per target account of its short code,
 * sharing its amounts by their percentages (the last target takes what is
 * left). -1 when it was a short code, 0 otherwise, -2 (entries unchanged)
 * when the line or a target's line was refused. */
int NlExpandShortCode(std::vector<NlPostingEntry> &entries, size_t at, int codes_handle,
                      char *field_out = nullptr);

extern "C" {
#endif

/* The company part (the first segment under NLCCSTR) of the code, or of the
 * first target of the short code it is, into result (17 bytes). */
void NlResolvePostingCode(char *result, const char *code);
/* The multi-company pre-pass: the detail lines left in the file (after its
 * header) written into the copy, with short codes spread and inter-company
 * pairs added. The error text, or NULL when the copy is complete. */
const char *NlMultiCompanyPrepass(FILE *file, const char *copy_name);

#ifdef __cplusplus
}
#endif
#endif
