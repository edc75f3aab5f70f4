/* Configurable enquiries: enquiries defined as data for a table, run by name
 * from any screen. */
#ifndef AUDITENQCFG_H
#define AUDITENQCFG_H

#ifdef __cplusplus
extern "C" {
#endif

/* How a screen runs a configured enquiry. */
typedef struct EnquiryCall {
    char name[21];
    const void *caller_row;
    char caller_table[21];
    char mode;          /* 'E' enquiry */
    int lock;
    int wait;
} EnquiryCall;

/* Non-zero when enquiries are configured for the table. */
int HasConfiguredEnquiries(const char *table_name);
/* Lets the operator choose an enquiry of the table; 1 with its name in name
 * (21 bytes), 0 when none was chosen. */
int PickEnquiry(const char *table_name, const char *title, char *name);
int RunEnquiry(EnquiryCall *call);

#ifdef __cplusplus
}
#endif
#endif
