/* The VAT protocol of a nominal-ledger journal: the VAT-relevant lines of
 * its posting file are copied to a protocol file before the journal is
 * posted, and turned into register lines of source "NL" once it is. */
#ifndef VATJNLPROT_H
#define VATJNLPROT_H

#include "vatrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the lines that carry VAT (with their EMU lines under dual
 * currency). 1 written; 0 when a file cannot be opened or written or a
 * detail line is malformed (status word -1 for the files). */
int CbVatProtocolExtract(const char *posting_file, const char *protocol_file);
/* Writes the protocol file's register lines under one protocol number of
 * reg (year: two digits; vat_handle: of "cevat.m", -1 for the usual one).
 * 0 written (or nothing to write); -1 when the lines could not be written
 * or one of them is malformed, none of them then being kept. */
int CbVatProtocolPost(const char *protocol_file, const char *year, int multi_company, int vat_handle, const char *reg,
                      int date_order);
/* The system-log lines of a journal whose register gave no number. */
void CbVatProtocolFail(const char *reference, const char *reg);
/* The dual-currency rates and operators of an EMU line into the line. */
void CbEmuRates(const char *emu_line, CevatrgRec *line);

#ifdef __cplusplus
}
#endif
#endif
