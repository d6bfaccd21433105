/*
 * Keeps the caption, status and bar values in the object itself and mirrors them to a front-end
 * view once one exists. The setters may therefore run before Show, which opens the view with the
 * stored values. GlobalIndic publishes its window in frmIndic and puts the earlier one back, so
 * operations can nest.
 */
#include "common/indic.h"

#include <fmt/format.h>

#include "common/rounding.h"

TfrmIndic* frmIndic = nullptr;

namespace {
const char* const kProcessing = "Обработка...";
}

TfrmIndic::TfrmIndic() : status_(kProcessing) {}

TfrmIndic::~TfrmIndic() = default;

void TfrmIndic::Show() {
  if (!view_) view_ = ui::frontEnd().openProgress(caption_, true);
  view_->setMax(max_);
  view_->setPosition(position_);
  view_->setText(status_);
  Repaint();
}

void TfrmIndic::Repaint() {
  // Drawing only: pumping every event here would let a click on the host's window run in the
  // middle of a step.
  if (view_) view_->repaint();
}

void TfrmIndic::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (view_) view_->setCaption(caption_);
}

void TfrmIndic::SetMax(int n) {
  max_ = n;
  // A negative maximum leaves the position as it was.
  if (position_ > max_ && max_ >= 0) position_ = max_;
  if (view_) view_->setMax(max_);
}

void TfrmIndic::SetPosition(int n) {
  position_ = n;
  if (view_) view_->setPosition(position_);
}

void TfrmIndic::SetPrefix(const std::string& prefix) {
  prefix_ = prefix;
}

void TfrmIndic::SetStatus(const std::string& text) {
  status_ = text;
  if (view_) view_->setText(status_);
  Repaint();
}

void TfrmIndic::StepIt() {
  position_ += step_;
  if (position_ > max_) position_ = max_ > 0 ? max_ : 0;
  if (view_) view_->setPosition(position_);
  // A window opened before its maximum is known (0) must not divide by it.
  const std::int64_t percent =
      max_ > 0 ? RoundHalfEven(static_cast<double>(position_) * 100.0 / max_) : 0;
  // Half-even rounding: step 1 of 8 is 12.5 and shows 12%.
  status_ = fmt::format("{} {}%", prefix_.empty() ? kProcessing : prefix_, percent);
  if (view_) view_->setText(status_);
  Repaint();
}

void TfrmIndic::btnCancelClick() {
  cancelled_ = true;
}

bool TfrmIndic::Cancelled() const {
  return cancelled_ || (view_ && view_->cancelRequested());
}

GlobalIndic::GlobalIndic() : window_(std::make_unique<TfrmIndic>()), previous_(frmIndic) {
  frmIndic = window_.get();
}

GlobalIndic::~GlobalIndic() {
  // This body runs before window_ is destroyed, so frmIndic lets go of the window before it is
  // freed.
  frmIndic = previous_;
}
