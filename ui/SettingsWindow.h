#pragma once

#include "ConversionSettings.h"
#include "Window.h"

namespace kromatex::ui {

// frmAdvanced: the page header, the page footer and the background colour text that every
// conversion reads. "Ok" only hides it; the texts live here for the life of the program.
class SettingsWindow : public Window {
  public:
    enum Control { Label2 = 201, txtHeader, Label3, txtFooter, cmdOk, Label1, txtBgcolor };

    // Creates the window, hidden, with the default texts; false when the system refused.
    bool create();

    // Shows the window and returns once it is hidden again; `blocked` takes no input meanwhile.
    // False when the program is to end.
    bool showModal(HWND blocked);

    ConversionSettings settings() const;

  protected:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    bool shownBefore_ = false;
};

}  // namespace kromatex::ui
