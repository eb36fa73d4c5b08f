// Tells another program where the reader is: `--place-file FILE` makes a
// front end keep FILE holding the reader's place as one line "N:P" (item N,
// left page P; "0:1" is the contents menu), the form `--open` takes. The
// file is rewritten through a temporary file and a rename whenever the
// place changes, so a reader of it never sees half a line. `magtool preview
// --watch` reads it to reopen a rebuilt issue where the author was.
#pragma once

#include <string>

#include "frontends/open_position.h"
#include "platform/host/machine.h"

namespace frontends {

class PlaceReport {
 public:
  explicit PlaceReport(std::string path) : path_(std::move(path)) {}

  // Called once a frame with the tracker that follows the program: writes
  // the place when it has changed. A file that cannot be written is said
  // once on stderr.
  void Report(const PlaceTracker& tracker);

 private:
  std::string path_;
  Position written_{-1, -1};
  bool failed_ = false;
};

}  // namespace frontends
