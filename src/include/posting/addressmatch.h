/* A customer kept in line with its telesales account: the addresses
 * compared, the user asked where the settings SLATMCHADD and SLATMCHPCD say
 * so, and the address (with codes and warehouse for kinds 2 and 4) copied
 * from one record into the other. */
#ifndef POSTING_ADDRESSMATCH_H
#define POSTING_ADDRESSMATCH_H

#include "posting_services.h"
#include "slrefrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Directions: into the telesales account, or into the customer. */
enum { MATCH_INTO_TELESALES = 0, MATCH_INTO_CUSTOMER = 1 };

/* 1 when the postcodes differ as SLATMCHPCD compares them: "NO" the two
 * postcode fields (only into the customer), else the postcode against the
 * telesales postcode key (its first width characters when width > 0). */
int PostcodeDiffers(const SlcustRec *customer, const AtstatRec *telesales, int width, int direction);
/* 1 when the name, an address line, the postcode, a further address text,
 * the country code or the last address text differ. */
int AddressDiffers(const SlcustRec *customer, const AtstatRec *telesales);
/* The copies of the address (kinds 2 and 4 also the codes and, under the
 * warehouse condition, the warehouse). */
void CopyCustomerToTelesales(const SlcustRec *customer, AtstatRec *telesales, int kind, int width);
void CopyTelesalesToCustomer(const AtstatRec *telesales, SlcustRec *customer, int kind, int width);

/* -1 when the address is to be copied in the direction, else 0 (see
 * SLATMCHADD); may ask the user with F9 (copy) and F1. */
int AddressChangeApproved(const SlcustRec *customer, const AtstatRec *telesales, int width, int direction);

/* Brings the other record into line: into the telesales account of
 * telesales_handle (its row by the given row's key) or into the customer
 * ("slcust.m", by the telesales row's first 8 characters, only while
 * SL_INSTAL is "YES"). The record is read with its lock, changed and
 * rewritten in one short transaction; a record not found or held by another
 * process is named in "cant_lock_for_update" and left alone. Answers the
 * status word of the last table call or pop-up (0 when nothing was to be
 * copied). The caller's last keys are kept. */
int SlMatchAddresses(int telesales_handle, const SlcustRec *customer, const AtstatRec *telesales, int kind, int width,
                     int direction);

#ifdef __cplusplus
}
#endif
#endif
