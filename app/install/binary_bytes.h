#pragma once
// A plug-in binary's bytes as an install hands them on: the binary's own, or
// a view of the archive it lies stored in, kept alive with it, so that a
// binary is never copied out of an archive held in memory.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace torva::nexory {

class BinaryBytes {
public:
    using Holder = std::shared_ptr<const std::vector<std::uint8_t>>;

    BinaryBytes() = default;
    BinaryBytes(std::vector<std::uint8_t> own)  // NOLINT: the binary's own bytes stand for it
        : holder_(std::make_shared<const std::vector<std::uint8_t>>(std::move(own))), view_(*holder_) {}
    BinaryBytes(std::initializer_list<std::uint8_t> own) : BinaryBytes(std::vector<std::uint8_t>(own)) {}
    // `view` lies inside what `holder` keeps.
    BinaryBytes(Holder holder, std::span<const std::uint8_t> view) : holder_(std::move(holder)), view_(view) {}

    BinaryBytes(const BinaryBytes&) = default;
    BinaryBytes& operator=(const BinaryBytes&) = default;
    // A moved-from value is empty, as a moved-from vector is.
    BinaryBytes(BinaryBytes&& other) noexcept : holder_(std::move(other.holder_)), view_(other.view_) { other.view_ = {}; }
    BinaryBytes& operator=(BinaryBytes&& other) noexcept {
        holder_ = std::move(other.holder_);
        view_ = other.view_;
        other.view_ = {};
        return *this;
    }

    const std::uint8_t* data() const noexcept { return view_.data(); }
    std::size_t size() const noexcept { return view_.size(); }
    bool empty() const noexcept { return view_.empty(); }
    auto begin() const noexcept { return view_.begin(); }
    auto end() const noexcept { return view_.end(); }
    std::span<const std::uint8_t> span() const noexcept { return view_; }
    operator std::span<const std::uint8_t>() const noexcept { return view_; }  // NOLINT: read as bytes

private:
    Holder holder_;
    std::span<const std::uint8_t> view_;
};

}  // namespace torva::nexory
