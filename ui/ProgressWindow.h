#pragma once

#include "Window.h"

namespace kromatex::ui {

// frmProgress: a bar that follows a conversion and the "halt" button, which unloads the window.
class ProgressWindow : public Window {
  public:
    enum Control { progressbar = 301, frmHalt = IDCANCEL };  // Esc presses "halt"

    // Creates the window, hidden, with the fill at its design width; false when the system refused.
    // Every use of the window creates it when needed.
    bool create();

    // Shows the window without waiting, centred over `owner`, or over `centreOn` when it has none.
    void show(HWND owner, HWND centreOn);

    // Sets the fill to `percent` of the track's inner width.
    void chgProgress(int percent);

    // The fill's width in pixels of the track.
    float fillWidth() const { return fillWidth_; }

    // Closes the window, its controls back as designed.
    void unload();

  protected:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void measureTrack();
    void drawTrack(const DRAWITEMSTRUCT& item) const;

    float fillWidth_ = 0;
    float trackWidth_ = 0;  // the inner width of the track, in pixels
};

}  // namespace kromatex::ui
