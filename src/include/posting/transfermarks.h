/* What the postings of transfer files share about the file itself: the
 * marker row that a posting writes in its own transaction, so that a rerun
 * after a crash between the commit and the file's removal knows the file is
 * already posted; and the reject file that keeps the lines a posting
 * refused, settled only once the posting has committed. */
#ifndef POSTING_TRANSFERMARKS_H
#define POSTING_TRANSFERMARKS_H

#include <string>
#include <vector>

#include "posting_services.h"

namespace transfermarks {

// The key of a file's marker row (prefix and eight hex digits): its path and
// what the file system says of this very file, so that a later file of the
// same name is another file. "" when the file cannot be looked at.
std::string MarkerKey(const std::string &path, const char *prefix);
// A marker of that key is on file.
bool MarkerExists(const std::string &key);
// The marker written through the caller's transaction: false when it could
// not be (the status word tells).
bool WriteMarker(const std::string &key, const std::string &file_name, const char *description);
// The marker removed in a transaction of its own (the caller's when one is
// open); the status word is kept.
void EraseMarker(const std::string &key);

// Where a run's refused lines wait until they are settled.
std::string RejectPartName(const std::string &reject);
// The refused lines into the part file (none: no part file). false when the
// file could not be written whole.
bool WriteRejectPart(const std::string &part, const std::vector<std::string> &lines);
// The part file's lines under the reject name; an older reject file of the
// same name is kept, the new lines added after its own (a first line equal
// to skip_first, when given, is the older file's to say). The part file is
// the only copy of those lines once the run has committed, so it goes only
// when they are stored: false (logged with the message kept_id, reject name
// and cause) leaves it, and the reject file as it was, for the next run.
bool SettleRejects(const std::string &reject, const char *skip_first, const char *kept_id);

}  // namespace transfermarks

#endif
