/*
 * Stands in for a person at the merge's questions: the answers are fixed when the object is made,
 * and what happens is written to two streams. Questions, messages and failures pass through
 * PrintLine to `out`, while the practice names, the answers given, the report's path and the meter
 * go to `err`. Each method that writes flushes its stream, so the lines keep their order where
 * both streams end in one log.
 */
#include "app/batch_operator.h"

#include "app/batch_meter.h"

namespace tessel {

// A carriage return before a line feed is skipped, so the pair counts as one break; a lone one
// counts as a break too. No blank is added at the start or after another blank: "a\r\n\r\nb"
// becomes "a b".
std::string OneLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (c == '\n' || c == '\r') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  return line;
}

BatchOperator::BatchOperator(const TaskFlags& chosen, bool yes, std::FILE* out, std::FILE* err, bool errIsTerminal)
    : chosen_(chosen), yes_(yes), out_(out), err_(err), errIsTerminal_(errIsTerminal) {}

bool BatchOperator::ChooseTasks(TaskFlags& flags, const std::string& fromPractice, const std::string& intoPractice) {
  std::fprintf(err_, "Merge FROM : %s\nMerge INTO : %s\n", fromPractice.c_str(), intoPractice.c_str());
  for (int i = 0; i < kTaskCount; ++i) {
    const Task task = static_cast<Task>(i);
    // Set for every task, chosen or not, so that ticks already in `flags` do not survive.
    flags.Set(task, chosen_.Chosen(task));
  }
  flags.preview = chosen_.preview;
  flags.review = chosen_.review;
  flags.files = chosen_.files;
  std::fflush(err_);
  return true;
}

bool BatchOperator::Ask(const std::string& question) {
  PrintLine(question);
  std::fprintf(err_, "answered %s\n", yes_ ? "Yes (--yes)" : "No (no --yes)");
  std::fflush(err_);
  return yes_;
}

void BatchOperator::Tell(const std::string& message) {
  // A message of several lines (the merge's stop message: why, and what INTO
  // holds) keeps its lines.
  size_t start = 0;
  // The piece after the last break is printed even when empty: "a\n" gives "a" and an empty line,
  // and an empty message gives one empty line.
  while (true) {
    const size_t end = message.find('\n', start);
    PrintLine(message.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return;
    start = end + 1;
  }
}

// The caption is a window's title and is not printed. Message and detail each become one line,
// whatever breaks they contain.
void BatchOperator::Fail(const std::string& message, const std::string& /*caption*/, const std::string& detail) {
  PrintLine(message);
  if (!detail.empty()) PrintLine(detail);
}

void BatchOperator::OfferReport(const std::string& path) {
  std::fprintf(err_, "Run report: %s\n", path.c_str());
  std::fflush(err_);
}

// Each call gives a new meter, which the caller owns; the stream is only borrowed and has to
// outlive it.
std::unique_ptr<Meter> BatchOperator::OpenMeter() { return std::make_unique<BatchMeter>(err_, errIsTerminal_); }

void BatchOperator::PrintLine(const std::string& text) {
  std::fprintf(out_, "%s\n", OneLine(text).c_str());
  std::fflush(out_);
}

}  // namespace tessel
