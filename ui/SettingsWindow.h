#pragma once

#include "ConversionSettings.h"
#include "Window.h"

namespace kromatex::ui {

// frmAdvanced: the page header, the page footer and the background colour text that every
// conversion reads, the page's width and its looks. "Ok" only hides it; the texts live here for the
// life of the program.
class SettingsWindow : public Window {
  public:
    enum Control {
        Label2 = 201,
        txtHeader,
        Label3,
        txtFooter,
        cmdOk,
        Label1,
        txtBgcolor,
        Label4,
        txtWidth,
        chkFill,
        chkBold,
        chkAnimate,
        chkCompact,
        cmdAskAgain,  // forgets the kept answer to the large-page question
        chkMail,      // pages that mail clients keep
        Label5,
        txtHeight,  // the most rows a page may have
    };

    // Creates the window, hidden, owned by `owner`, with the default texts; false when the system
    // refused.
    bool create(HWND owner);

    // Shows the window and returns once "Ok" (or Alt+F4) hides it again; its owner takes no input
    // meanwhile. False when the program is to end.
    bool showModal();

    ConversionSettings settings() const;
    // Whether "animate" is checked: pictures are then loaded with all their frames.
    bool animates() const;
    // The tip that says what the bgcolor box colours, shown when the pointer rests on it.
    HWND bgcolorTip() const { return bgcolorTip_.get(); }
    // The most characters a page row may have; 0 (an empty box) for one character a pixel.
    int pageWidth() const;
    // The most rows a page may have; 0 (an empty box) for as many as the width gives.
    int pageHeight() const;

  protected:
    LRESULT onMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Shows whether an answer to the large-page question is kept, and which: the button that
    // forgets it is then enabled.
    void showKeptAnswer();

  private:
    void showAnimatedForm();
    void addBgcolorTip();

    win::UniqueWindow bgcolorTip_;
    bool shownBefore_ = false;
    bool closing_ = false;  // "Ok" was pressed: the modal loop ends and puts the owner back
    // "compact" was checked by "animate", not by the user: an animation's page is compact, as
    // animated pages are unless "compact" is cleared, and a still picture's page as it was.
    bool compactByAnimate_ = false;
};

}  // namespace kromatex::ui
