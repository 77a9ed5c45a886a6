#pragma once
// Ownership of one Core Foundation reference (macOS only; plain C++, usable from .cpp and .mm).
//
// Core Foundation's ownership rule: a function whose name holds "Create" or "Copy" hands the
// caller a reference it owns and must give back with CFRelease; any other function ("Get") hands
// out a reference it keeps, which the caller must CFRetain to hold on to. CFRelease and CFRetain
// crash on NULL, and every Create/Copy function may return NULL, so the holder checks.
// ARC does not manage Core Foundation objects, so .mm files need this as much as .cpp files.
#include <CoreFoundation/CoreFoundation.h>

#include <utility>

namespace velmora {

// Owns one reference of type T (CFTypeRef, CFStringRef, SecCodeRef, ...); releases it when it
// goes. Move-only: a copy would release the same reference twice.
template <typename T = CFTypeRef>
class CfOwned {
 public:
  CfOwned() = default;
  // Takes over a reference got under the Create/Copy rule (NULL allowed).
  explicit CfOwned(T owned) noexcept : ref_(owned) {}
  // Holds a reference got under the Get rule: retains it, so it outlives its giver.
  static CfOwned retain(T borrowed) noexcept {
    if (borrowed != nullptr) CFRetain(borrowed);
    return CfOwned(borrowed);
  }

  ~CfOwned() { reset(); }
  CfOwned(CfOwned&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
  CfOwned& operator=(CfOwned&& other) noexcept {
    if (this != &other) reset(std::exchange(other.ref_, nullptr));
    return *this;
  }
  CfOwned(const CfOwned&) = delete;
  CfOwned& operator=(const CfOwned&) = delete;

  T get() const noexcept { return ref_; }
  explicit operator bool() const noexcept { return ref_ != nullptr; }

  // Releases what is held and takes over `owned` (Create/Copy rule) instead.
  void reset(T owned = nullptr) noexcept {
    const T old = std::exchange(ref_, owned);
    if (old != nullptr) CFRelease(old);
  }

  // For a Copy function that writes its result to an out-parameter, such as
  // SecCodeCopySelf(flags, holder.out()): releases what is held and gives the slot to fill.
  T* out() noexcept {
    reset();
    return &ref_;
  }

 private:
  T ref_ = nullptr;
};

}  // namespace velmora
