#pragma once
// The operator of a preview: every message, question and progress title it
// passes on to the real one starts with "PREVIEW: ", so that no box of a
// preview, its first one included, can be taken for one of a real merge.

#include <memory>
#include <string>

#include "context/operator.h"

namespace tessel {

class PreviewOperator final : public Operator {
 public:
  explicit PreviewOperator(Operator& op) : op_(op) {}

  bool ChooseTasks(TaskFlags& flags, const std::string& fromPractice, const std::string& intoPractice) override {
    return op_.ChooseTasks(flags, fromPractice, intoPractice);
  }
  bool Ask(const std::string& question) override { return op_.Ask(Marked(question)); }
  void Tell(const std::string& message) override { op_.Tell(Marked(message)); }
  void Fail(const std::string& message, const std::string& caption, const std::string& detail) override {
    op_.Fail(Marked(message), caption, detail);
  }
  std::unique_ptr<Meter> OpenMeter() override;
  void OfferReport(const std::string& path) override { op_.OfferReport(path); }

  // `text` with the preview's mark in front.
  static std::string Marked(const std::string& text);

 private:
  Operator& op_;
};

}  // namespace tessel
