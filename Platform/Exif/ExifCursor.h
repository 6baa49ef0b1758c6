#pragma once
// A bounded cursor over bytes in one byte order, with a sticky error.
//
// Every read is checked against what is left; a read that does not fit fails, returns 0 (or an
// empty span), and leaves the cursor failed: later reads fail too, so a run of fields is read
// and checked once. Offsets and sizes are 64-bit, so offset + size never wraps. The cursor does
// not own the bytes: they must outlive it.

#include <cstdint>
#include <span>

class ExifCursor {
public:
    ExifCursor(std::span<const uint8_t> data, bool bigEndian)
        : data_(data)
        , bigEndian_(bigEndian)
    {
    }

    void setBigEndian(bool bigEndian) { bigEndian_ = bigEndian; }

    /// False once any read or seek has failed.
    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    /// Where the first failed read or seek was asked for (for debug lines).
    uint64_t errorOffset() const { return errorOffset_; }

    uint64_t offset() const { return offset_; }
    uint64_t size() const { return data_.size(); }
    /// Whether count bytes starting at offset lie within the data.
    bool contains(uint64_t offset, uint64_t count) const
    {
        return offset <= data_.size() && count <= data_.size() - offset;
    }

    /// Moves to offset; an offset past the end fails.
    void seek(uint64_t offset)
    {
        if (failed_)
            return;
        if (offset > data_.size()) {
            fail(offset);
            return;
        }
        offset_ = offset;
    }

    void skip(uint64_t count)
    {
        if (take(count))
            offset_ += count;
    }

    uint8_t u8()
    {
        if (!take(1))
            return 0;
        return data_[offset_++];
    }

    uint16_t u16()
    {
        if (!take(2))
            return 0;
        const uint8_t a = data_[offset_], b = data_[offset_ + 1];
        offset_ += 2;
        return bigEndian_ ? static_cast<uint16_t>(a << 8 | b) : static_cast<uint16_t>(b << 8 | a);
    }

    uint32_t u32()
    {
        const uint32_t first = u16();
        const uint32_t second = u16();
        if (failed_)
            return 0;
        return bigEndian_ ? first << 16 | second : second << 16 | first;
    }

    /// The next count bytes, or an empty span when they do not fit.
    std::span<const uint8_t> bytes(uint64_t count)
    {
        if (!take(count))
            return {};
        std::span<const uint8_t> result = data_.subspan(offset_, count);
        offset_ += count;
        return result;
    }

private:
    bool take(uint64_t count)
    {
        if (failed_)
            return false;
        if (!contains(offset_, count)) {
            fail(offset_);
            return false;
        }
        return true;
    }

    void fail(uint64_t offset)
    {
        failed_ = true;
        errorOffset_ = offset;
    }

    std::span<const uint8_t> data_;
    uint64_t offset_ = 0;
    bool bigEndian_;
    bool failed_ = false;
    uint64_t errorOffset_ = 0;
};
