// The start-up question of the drawing back-end (Direct3D or DirectDraw)
// with the offer not to ask again, stored in "user_data\Boot.dat".
#pragma once
#include <cstdint>

#include "ui/dialog.h"

class DrawModeDialog : public ui::Dialog {
 public:
  // Binds the drawing mode and the do-not-ask flag; placed over the
  // middle of the main window's client area, at (left, top) of the screen.
  DrawModeDialog(std::int32_t* drawMode, std::int32_t* doNotAsk, int english, const char* title);

 protected:
  void OnInitDialog() override;
  void OnCommand(int id) override;

 private:
  int m_english;
  const char* m_title;
};

ui::DialogTemplate DrawModeTemplate();

// Start-up: loads Boot.dat (a missing file keeps the defaults); unless it
// says not to ask, asks, and on Start saves the choice. False when the
// player cancelled (the program ends).
bool AskDrawingMode();
