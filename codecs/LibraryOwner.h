#pragma once

#include <memory>

namespace kromatex::codecs {

// Frees a library's object with the library's own function.
template <auto Free>
struct FreedBy {
    template <typename T>
    void operator()(T* object) const noexcept {
        Free(object);
    }
};

// The one owner of a library's object: LibraryOwner<spng_ctx, spng_ctx_free>.
template <typename T, auto Free>
using LibraryOwner = std::unique_ptr<T, FreedBy<Free>>;

}  // namespace kromatex::codecs
