/*
 * Wraps the real operator's progress meter for a preview: titles pass through
 * PreviewOperator::Marked, and the other calls go on unchanged, cancelling included.
 */
#include "app/preview_operator.h"

#include "context/preview.h"

namespace tessel {

namespace {

// The real operator's meter, its titles marked.
class PreviewMeter final : public Meter {
 public:
  // Takes over the real meter, which is then destroyed with this wrapper.
  explicit PreviewMeter(std::unique_ptr<Meter> meter) : meter_(std::move(meter)) {}
  void SetTitle(std::string_view title) override { meter_->SetTitle(PreviewOperator::Marked(std::string(title))); }
  void SetTotal(long total) override { meter_->SetTotal(total); }
  void SetCounter(long counter) override { meter_->SetCounter(counter); }
  void Increment() override { meter_->Increment(); }
  [[nodiscard]] bool Cancelled() const override { return meter_->Cancelled(); }
  void Close() override { meter_->Close(); }
  void SetItems(std::string_view items) override { meter_->SetItems(items); }

 private:
  std::unique_ptr<Meter> meter_;
};

}  // namespace

std::unique_ptr<Meter> PreviewOperator::OpenMeter() { return std::make_unique<PreviewMeter>(op_.OpenMeter()); }

std::string PreviewOperator::Marked(const std::string& text) {
  const std::string mark = std::string(kPreviewMark) + ": ";
  // rfind from position 0 looks only at the start, so text already marked comes back as it is and
  // never carries two marks.
  return text.rfind(mark, 0) == 0 ? text : mark + text;
}

}  // namespace tessel
