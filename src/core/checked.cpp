/*
 * Formats a bad container index into one report line and reports it fatally.
 */
#include "core/checked.h"

#include "core/report.h"

void ReportBadIndex(char kind, int index, int count, int elementSize) {
  std::string line;
  FormatString(line, "err %c[%d] ( %d , %d )", kind, index, count, elementSize);
  FatalReport(line);
}
