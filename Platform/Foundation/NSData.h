#pragma once
// Immutable bytes: from memory, or the contents of a file read lazily.
//
// A file's data object opens the file once and reads it in blocks as readers ask for them, so a
// reader that needs only a file's first segments (the EXIF reader, the image size) never reads
// the rest. The length is the file's size when it was opened; a file that shrinks afterwards
// simply yields fewer bytes than asked for, and nothing is ever mapped, so a changing file
// costs its reader that data and nothing more. One thread at a time.

#include "Foundation/NSObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class NSData : public NSObject {
public:
    /// The contents of the file at path; none when it cannot be opened for reading as a file
    /// (missing, no permission, a folder, a pipe or a device).
    static std::shared_ptr<NSData> dataWithContentsOfFile(const std::string& path);
    static std::shared_ptr<NSData> initWithContentsOfFile(const std::string& path)
    {
        return dataWithContentsOfFile(path);
    }
    static std::shared_ptr<NSData> dataWithBytes(const void* bytes, size_t length);
    static std::shared_ptr<NSData> dataWithBytes(std::vector<uint8_t> bytes);

    ~NSData() override;

    /// The number of bytes, as the file's size when it was opened.
    size_t length() const { return length_; }

    /// Copies up to count bytes starting at offset into buffer; returns how many were copied
    /// (fewer at the end of the data, or when a file has shrunk since it was opened).
    size_t getBytes(void* buffer, uint64_t offset, size_t count) const;

    /// The first count bytes (fewer when the data is shorter); valid until the next call.
    std::span<const uint8_t> prefix(size_t count) const;

    /// All the bytes; for a file, reads what was not read yet. Valid as long as the object.
    std::span<const uint8_t> bytes() const { return prefix(length_); }

    NSData(std::vector<uint8_t> bytes);
    NSData(int fd, size_t length);

private:
    /// Makes sure the first count bytes (or as many as the file still has) are in memory.
    void readThrough(size_t count) const;
    const uint8_t* buffer() const { return fd_ >= 0 ? fileBuffer_.get() : memory_.data(); }

    int fd_ = -1;
    size_t length_ = 0;
    std::vector<uint8_t> memory_; // the bytes of data made from memory
    mutable std::unique_ptr<uint8_t[]> fileBuffer_; // a file's first bytes, as far as read
    mutable size_t capacity_ = 0; // of fileBuffer_
    mutable size_t buffered_ = 0; // bytes held, from the start
    mutable bool exhausted_ = false; // the file gives no more than buffered_
};
