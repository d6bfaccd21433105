// The modeless progress window of long operations: a status line with the percentage, a bar and
// an "Отмена" button, drawn by the installed front end (ui::frontEnd()).
//
//   GlobalIndic indic;                  // created, stored in frmIndic, freed at the scope's end
//   indic->SetMax(2 * kinds.size());
//   indic->SetStatus("Подстановка цен...");
//   indic->Show();
//   for (...) { work(); indic->StepIt(); }   // "Обработка... 50%"
//
// Nothing in the window stops the work: an operation that wants to stop asks Cancelled().
#pragma once

#include <memory>
#include <string>

#include "platform/ui/service.h"

class TfrmIndic {
 public:
  // The window's initial state: status "Обработка...", position 0, step 1, not cancelled, no
  // prefix. Nothing is shown before Show().
  TfrmIndic();
  ~TfrmIndic();
  TfrmIndic(const TfrmIndic&) = delete;
  TfrmIndic& operator=(const TfrmIndic&) = delete;

  // Opens the window through the front end (modeless), with what was set so far.
  void Show();
  // Draws the window now; takes no input (a pressed "Отмена" is seen by Cancelled()).
  void Repaint();

  void SetCaption(const std::string& caption);
  void SetMax(int n);
  void SetPosition(int n);
  // The text that StepIt shows in front of the percentage ("Обработка..." while it is empty).
  void SetPrefix(const std::string& prefix);
  // Shows `text` in the status line and repaints.
  void SetStatus(const std::string& text);
  // Advances the bar by one step (never past the maximum) and shows "<prefix> <percent>%",
  // the percentage rounded as the host's Round; 0 % while the maximum is 0 or less.
  void StepIt();

  // The "Отмена" button.
  void btnCancelClick();
  // Whether "Отмена" was pressed.
  bool Cancelled() const;

  const std::string& Caption() const { return caption_; }
  const std::string& Status() const { return status_; }
  const std::string& Prefix() const { return prefix_; }
  int Max() const { return max_; }
  int Position() const { return position_; }

 private:
  std::string caption_;
  std::string status_;
  std::string prefix_;
  int max_ = 100;  // a progress bar's designed maximum
  int position_ = 0;
  int step_ = 1;
  bool cancelled_ = false;
  std::unique_ptr<ui::ProgressView> view_;
};

// The window of the operation in progress (null when none); owned by a GlobalIndic.
extern TfrmIndic* frmIndic;

// Creates a TfrmIndic, makes it frmIndic for its lifetime, frees it and gives frmIndic back its
// previous value at the end of the scope, whatever happens in between.
class GlobalIndic {
 public:
  GlobalIndic();
  ~GlobalIndic();
  GlobalIndic(const GlobalIndic&) = delete;
  GlobalIndic& operator=(const GlobalIndic&) = delete;

  TfrmIndic& operator*() { return *window_; }
  TfrmIndic* operator->() { return window_.get(); }

 private:
  std::unique_ptr<TfrmIndic> window_;
  TfrmIndic* previous_;
};
