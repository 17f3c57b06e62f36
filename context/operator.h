#pragma once
// The operator seam: everything the program asks of or shows to the person
// running it. The window face shows message boxes, the Merge Options dialog
// and a progress window; the batch face prints and answers from the command
// line. The run (RunTasks and every task) is the same code for both.

#include <memory>
#include <string>

#include "context/task_flags.h"
#include "platform/util/meter.h"

namespace tessel {

class Operator {
 public:
  virtual ~Operator() = default;

  // The Merge Options dialog: shows the two practices and lets the operator
  // tick tasks into `flags`. True when confirmed (OK), false when cancelled.
  virtual bool ChooseTasks(TaskFlags& flags, const std::string& fromPractice, const std::string& intoPractice) = 0;
  // A Yes/No question; true for Yes. Every question's Yes lets the run write
  // what it asks about, so a face that offers a default answer offers No.
  virtual bool Ask(const std::string& question) = 0;
  // An information message with an OK button ("Merge Completed!").
  virtual void Tell(const std::string& message) = 0;
  // An error message (start-up failures); `caption` may be empty. `detail`,
  // when not empty, says more (the file and the reason): the window shows it
  // below the message, the batch face prints it on a line of its own.
  virtual void Fail(const std::string& message, const std::string& caption, const std::string& detail) = 0;
  // The same without a detail.
  void Fail(const std::string& message, const std::string& caption) { Fail(message, caption, ""); }
  // A progress meter for one long loop; shown by its first SetTitle.
  virtual std::unique_ptr<Meter> OpenMeter() = 0;
  // At the end of a run: the run report is at `path`. The window offers to
  // open it; the batch face prints where it is.
  virtual void OfferReport(const std::string& path) = 0;
};

}  // namespace tessel
