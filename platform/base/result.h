#pragma once
// A value or the Win32 error number that stands for its failure: how the
// stand-in machine hands failures back (never by exception).
#include <optional>
#include <utility>

#include "platform/base/win_error.h"

namespace platform {

template <typename T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}                 // NOLINT: implicit by design
    static Result failure(WinCode code) { return Result(code, 0); }

    bool ok() const noexcept { return value_.has_value(); }
    explicit operator bool() const noexcept { return ok(); }
    WinCode error() const noexcept { return error_; }

    // Reading the value of a failure is a fault of the caller: it throws
    // std::bad_optional_access rather than reading what is not there.
    T& value() & { return value_.value(); }
    const T& value() const& { return value_.value(); }
    T&& value() && { return std::move(value_.value()); }
    T* operator->() { return &value_.value(); }
    const T* operator->() const { return &value_.value(); }
    T& operator*() & { return value_.value(); }
    const T& operator*() const& { return value_.value(); }

private:
    Result(WinCode code, int) : error_(code == winerr::success ? winerr::generalFailure : code) {}
    std::optional<T> value_;
    WinCode error_ = winerr::success;
};

}  // namespace platform
