// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The runs' lines in the program's log (output/event_log.h): each run's start
// with the values it keys with, each transmission as it begins, and the run's
// end or abort. Each call only queues its line.

#include "morse/keying.h"

#include <string_view>

namespace morse {

// Made once the run has read its values: logs its start. A run that goes
// without LogRunEnd (Escape, a stop signal) is logged as aborted when this
// goes.
class RunLog {
 public:
  explicit RunLog(RunKind kind);
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;
};

// The run's next transmission begins now: "Sändning nr N", N counting from 1
// in the run (what the counter label shows after it), and after the run's
// kind the detail, if any (the grid's slot).
void LogTransmission(std::string_view detail = {});
// The run in progress, if any, was cut short for this reason ("Escape",
// "stoppsignal", or the abrupt end's, which unwinds nothing).
void LogRunAborted(std::string_view why);
// The run's end with its status ("Klart", "Ej nycklad", "Delvis nycklad")
// and, when it could not key, why.
void LogRunEnd(std::u16string_view status, std::u16string_view why = {});

}  // namespace morse
