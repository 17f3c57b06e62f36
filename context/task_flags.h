#pragma once
// The task slots of the Merge Options dialog, in the dialog's order: the
// practice system's seven, then Verify (the check after a merge, alone).

#include <array>

namespace tessel {

enum class Task : int { Tier1 = 0, Tier2, Tier3, ReportInfo, CheckDuplicates, RunFix, RunFix2, Verify };
constexpr int kTaskCount = 8;

// Slots of three characters; a task is chosen when its slot's first
// character is 'Y'. The possible-matches review and the files task have no
// box in the dialog: the batch command line chooses them ("review", "files"),
// and the window's merge makes the list wherever it matches patients.
struct TaskFlags {
  std::array<std::array<char, 3>, kTaskCount> slots{};
  // Not a slot: the dialog's "Preview only" box (--preview): the chosen tasks
  // run against a scratch copy of INTO.
  bool preview = false;
  bool review = false;
  // The window's choice: its merge makes the possible-matches list as well
  // where it matches patients (MergePatients Y).
  bool reviewWithMatching = false;
  // Move the documents and photos completed merges of this FROM left behind.
  bool files = false;

  bool Chosen(Task task) const { return slots[static_cast<size_t>(task)][0] == 'Y'; }
  void Set(Task task, bool chosen) { slots[static_cast<size_t>(task)] = {chosen ? 'Y' : 'N', '\0', '\0'}; }
  void Clear() {
    slots = {};
    preview = false;
    review = false;
    reviewWithMatching = false;
    files = false;
  }
  bool AnyTier() const { return Chosen(Task::Tier1) || Chosen(Task::Tier2) || Chosen(Task::Tier3); }
  // A task that reads FROM is chosen: every one but the check alone.
  bool ReadsFrom() const {
    return AnyTier() || Chosen(Task::CheckDuplicates) || Chosen(Task::RunFix) || Chosen(Task::RunFix2) || review ||
           files;
  }
  // The check alone: the one run a FROM that is gone (a practice retired
  // after its merge) leaves possible.
  bool VerifyAlone() const { return Chosen(Task::Verify) && !ReadsFrom(); }
};

}  // namespace tessel
