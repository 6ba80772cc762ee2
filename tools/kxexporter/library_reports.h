// The client library reports every failure through one process-wide line printer. The
// exporter calls the library from many threads at once, so its printer keeps each
// thread's reports apart: they collect in a buffer of the calling thread until that
// thread takes them.
#ifndef KXEXPORTER_LIBRARY_REPORTS_H
#define KXEXPORTER_LIBRARY_REPORTS_H

#include <string>
#include <vector>

// Installs the printer; once, before any library object is made.
void installReportCollector();

// The reports this thread's library calls made since it last took them (oldest first),
// and forgets them.
std::vector<std::string> takeReports();

// The reports joined into one line: "connect failed; receive failed".
std::string joinedReports(const std::vector<std::string> &reports);

#endif
