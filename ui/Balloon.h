#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace kromatex::ui {

// A balloon tip under an edit control that tells without stopping the typing: the edit's own
// (EM_SHOWBALLOONTIP), or, where the system's edit control has none, a tracking tooltip. It goes
// as the edit's own balloons go: at the next key press or click in its window, when the window
// moves or another program's window is activated, and after kShownFor.
class Balloon {
  public:
    enum class Kind { Warning, Information };
    // Where it shows: under the edit it speaks of, or, for a hint that must leave the window's
    // buttons free, hanging below the window.
    enum class Place { UnderEdit, BelowWindow };
    static constexpr UINT kShownFor = 10000;  // milliseconds
    // The timer that ends the balloon, on its window.
    static constexpr UINT_PTR kTimer = 0x6B62;

    Balloon() = default;
    Balloon(const Balloon&) = delete;
    Balloon& operator=(const Balloon&) = delete;
    ~Balloon() { hide(); }

    void show(HWND edit, const std::wstring& title, const std::wstring& text, Kind kind,
              Place place = Place::UnderEdit);
    void hide();
    // The balloon shown anew, in front of every window, where one shows (after a run's windows
    // are gone, say).
    void showAgain();
    bool isShown() const { return edit_ != nullptr; }
    const std::wstring& text() const { return text_; }
    // The balloon's own window where the system's edit control has no balloon of its own.
    HWND window() const { return tooltip_; }

  private:
    static LRESULT CALLBACK watch(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR id, DWORD_PTR self) noexcept;

    HWND edit_ = nullptr;
    HWND root_ = nullptr;
    std::vector<HWND> watched_;  // the window and its controls, while the balloon shows
    std::wstring title_;
    std::wstring text_;
    Kind kind_ = Kind::Information;
    Place place_ = Place::UnderEdit;
    // The balloon of our own, when one was needed: owned by the edit's window, and destroyed
    // with it.
    HWND tooltip_ = nullptr;
};

}  // namespace kromatex::ui
