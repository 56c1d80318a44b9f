/*
 * Checks with two real windows that leaving a ModalScope by an exception enables the owner before
 * the hiding callback runs, so that Windows can give the activation back to the owner.
 */
#include "ModalScope.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kromatex::testing {
namespace {

TEST(ModalScope, EveryWayOutEnablesTheOwnerBeforeTheWindowIsHidden) {
    const HWND owner = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                       nullptr, nullptr, nullptr, nullptr);
    const HWND modal = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 20, 20, owner, nullptr,
                                       nullptr, nullptr);
    std::vector<bool> ownerEnabledAtHiding;
    try {
        const ui::ModalScope shown(
            owner, [&] { ShowWindow(modal, SW_SHOW); },
            [&] {
                // The state is recorded at the moment of hiding, since after the scope both orders
                // look alike; the single element expected also shows that hiding ran once.
                ownerEnabledAtHiding.push_back(IsWindowEnabled(owner) != FALSE);
                ShowWindow(modal, SW_HIDE);
            });
        EXPECT_FALSE(IsWindowEnabled(owner));
        EXPECT_TRUE(IsWindowVisible(modal));
        throw std::runtime_error("a command fails half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(IsWindowVisible(modal));
    EXPECT_EQ(ownerEnabledAtHiding, std::vector<bool>{true});
    DestroyWindow(modal);
    DestroyWindow(owner);
}

}  // namespace
}  // namespace kromatex::testing
