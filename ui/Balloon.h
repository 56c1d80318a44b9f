#pragma once

#include "Handles.h"

#include <windows.h>

#include <string>

namespace kromatex::ui {

// A balloon tip under an edit control that tells without stopping the typing: the edit's own
// (EM_SHOWBALLOONTIP), or, where the system's edit control has none, a tracking tooltip.
class Balloon {
  public:
    enum class Kind { Warning, Information };

    void show(HWND edit, const std::wstring& title, const std::wstring& text, Kind kind);
    void hide();
    bool isShown() const { return edit_ != nullptr; }

  private:
    HWND edit_ = nullptr;
    std::wstring title_;
    std::wstring text_;
    win::UniqueWindow tooltip_;  // the balloon of our own, when one was needed
};

}  // namespace kromatex::ui
