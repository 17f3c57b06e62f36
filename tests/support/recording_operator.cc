/*
 * Hands out meters that write into the operator's own record, so a test can read the progress
 * after a meter is gone. Meters opened one after another share that record, and their increments
 * add up.
 */
#include "tests/support/recording_operator.h"

namespace tessel::test {

namespace {

class RecordingMeter final : public Meter {
 public:
  RecordingMeter(MeterRecord* record, long cancelAfter) : record_(record), cancelAfter_(cancelAfter) {}
  void SetTitle(std::string_view title) override {
    record_->title = title;
    record_->titles.emplace_back(title);
  }
  void SetTotal(long total) override {
    record_->total = total;
    record_->totals.push_back(total);
  }
  void SetCounter(long counter) override { record_->counter = counter; }
  void Increment() override {
    ++record_->counter;
    ++record_->increments;
  }
  // Counts increments, not the counter, so SetCounter never cancels. With cancelAfter 2 the second
  // Increment cancels; with 0 a meter starts cancelled.
  [[nodiscard]] bool Cancelled() const override { return cancelAfter_ >= 0 && record_->increments >= cancelAfter_; }
  void Close() override { record_->closed = true; }

 private:
  // Not owned: the operator must outlive its meters.
  MeterRecord* record_;
  long cancelAfter_;
};

}  // namespace

bool RecordingOperator::Ask(const std::string& question) {
  asked.push_back(question);
  return answer;
}

std::unique_ptr<Meter> RecordingOperator::OpenMeter() {
  ++meter.opened;
  return std::make_unique<RecordingMeter>(&meter, cancelAfter);
}

}  // namespace tessel::test
