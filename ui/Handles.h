/*
 * Ties Win32 and COM resources to C++ scopes, so that leaving the scope releases them. The
 * unique_ptr aliases differ by the release call their handle needs, and the guard classes undo in
 * the destructor what the constructor did. Declaration order matters: a SelectedObject comes after
 * the font and device context it uses, and a ComPtr after the ComApartment, so that each goes
 * first.
 */
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace kromatex::ui {

struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const noexcept { DeleteObject(object); }
};
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDeleter>;
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;
using UniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiObjectDeleter>;
using UniquePen = std::unique_ptr<std::remove_pointer_t<HPEN>, GdiObjectDeleter>;

struct MemoryDcDeleter {
    void operator()(HDC dc) const noexcept { DeleteDC(dc); }
};
using UniqueMemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;

struct HandleCloser {
    void operator()(HANDLE handle) const noexcept {
        // CreateFileW reports failure with INVALID_HANDLE_VALUE, which is not null, so unique_ptr
        // still calls the deleter for it.
        if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct FindCloser {
    void operator()(HANDLE handle) const noexcept {
        // A search handle from FindFirstFileW must be closed with FindClose, not CloseHandle.
        if (handle && handle != INVALID_HANDLE_VALUE) FindClose(handle);
    }
};
using UniqueFind = std::unique_ptr<void, FindCloser>;

struct WindowDestroyer {
    void operator()(HWND window) const noexcept {
        // The window may be gone already, since a parent destroys its children with itself.
        if (IsWindow(window)) DestroyWindow(window);
    }
};
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

struct IconDestroyer {
    void operator()(HICON icon) const noexcept { DestroyIcon(icon); }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;

// Selects a GDI object into a device context for the lifetime of the guard.
class SelectedObject {
  public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    // GDI does not delete a font or bitmap properly while it is selected, so the earlier object
    // goes back first.
    ~SelectedObject() { SelectObject(dc_, previous_); }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

// Holds one reference to a COM object.
template <typename T>
class ComPtr {
  public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        // Without this test a self-move would release the object and end up empty.
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // For functions that hand out a new reference.
    T** put() {
        // The callee overwrites the pointer without releasing it, so the old reference goes first.
        reset();
        return &object_;
    }
    void** putVoid() { return reinterpret_cast<void**>(put()); }
    void reset() {
        // The member is null before Release runs, so code reentered from there finds the pointer
        // empty.
        if (object_) std::exchange(object_, nullptr)->Release();
    }

  private:
    T* object_ = nullptr;
};

// Initialises COM on this thread for the lifetime of the guard.
class ComApartment {
  public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment() {
        // S_FALSE, for a thread already initialised, counts as success and needs its own
        // CoUninitialize; a failed call must not be balanced.
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    HRESULT result() const { return result_; }

  private:
    HRESULT result_;
};

}  // namespace kromatex::ui
