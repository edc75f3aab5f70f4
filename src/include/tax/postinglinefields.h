/* The fields of a detail line of a nominal posting file, as the reader
 * splits it. The VAT journal protocol reads such files; the nominal ledger
 * writes and posts them. */
#ifndef TAX_POSTINGLINEFIELDS_H
#define TAX_POSTINGLINEFIELDS_H

#define NL_POSTING_LINE 269   /* characters of a detail line */

/* Every field of the line at its columns, texts blank-padded to their width
 * (blank where the line is shorter). A text field trailing blanks fit as
 * long as what stands before them fits. */
typedef struct NlTransferFields {
    char code[17], reference[11], date[9], description[21];
    double base;
    char contra[17], indicator[3], direct[2], ledger[3], period[3], from_period[3];
    double transaction, reporting;
    char journal_date[9], currency[4], currency_type[3];
    double rate;
    char revalue_status[2], rate_operator[2], vat_code[4];
    char analysis1[11], analysis2[11], analysis3[11], project[21], expense[21];
    char text_key[9];
    /* the three amounts as they stand in their columns, for a report of the
     * file as it was written */
    char base_text[21], transaction_text[21], reporting_text[21];
    int length;        /* characters of the line */
    int used_length;   /* the same without its trailing blanks */
} NlTransferFields;

/* The fields of an EMU line: rates read as far as they are numbers (a blank
 * one as zero), operators blank-padded. */
typedef struct NlEmuFields {
    double rate1, rate2, reporting_rate1, reporting_rate2;
    char op1[2], op2[2], reporting_op1[2], reporting_op2[2];
} NlEmuFields;

#endif
