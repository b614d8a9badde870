// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The runs' lines in the program's log (output/event_log.h): each run's start
// with the values it keys with, each transmission as it begins, and the run's
// end or abort. Each call only queues its line.

#include "morse/keying.h"
#include "morse/keying_parameters.h"

#include <string_view>

namespace morse {

// Made as the run starts: logs its start with the values it keys with. A run that goes
// without LogRunEnd (Escape, a stop signal) is logged as aborted when this
// goes.
class RunLog {
 public:
  RunLog(RunKind kind, const KeyingParameters& keying);
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;
};

// The run's next transmission begins now: "Sändning nr N", N counting from 1
// in the run (what the counter shows after it), and after the run's kind
// the detail, if any (the grid's slot). Returns N. A run whose
// transmissions key nothing says "inget att sända" at its first and nothing
// at the others: its end line counts them.
std::int64_t LogTransmission(std::string_view detail = {});
// The run in progress, if any, was cut short for this reason ("Escape",
// "stoppsignal", or the abrupt end's, which unwinds nothing).
void LogRunAborted(std::string_view why);
// The run's end with its status ("Klart", "Ej nycklad", "Delvis nycklad")
// and, when it could not key, why.
void LogRunEnd(std::u16string_view status, std::u16string_view why = {});

}  // namespace morse
