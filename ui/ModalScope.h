#pragma once

#include <windows.h>

#include <functional>
#include <utility>

namespace kromatex::ui {

// A window that blocks its owner while it is shown: the owner is disabled and the window shown
// for the lifetime of the scope. On every way out, an exception included, the owner is enabled
// first and the window hidden after, the order the dialog manager uses, so that activation goes
// back to the owner and not to another program.
class ModalScope {
  public:
    ModalScope(HWND owner, const std::function<void()>& show, std::function<void()> hide)
        : owner_(owner), hide_(std::move(hide)) {
        EnableWindow(owner_, FALSE);
        show();
    }
    ~ModalScope() {
        EnableWindow(owner_, TRUE);
        hide_();
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

  private:
    HWND owner_;
    std::function<void()> hide_;
};

}  // namespace kromatex::ui
