#include "Foundation/NSData.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads go out in whole blocks. A camera JPEG's header segments, EXIF block and thumbnail
// included, usually fit in the first one (about 16 KB is common); what goes beyond costs a few
// doublings. Every byte read is also a byte copied, so the block is no larger than that.
constexpr size_t kBlockSize = size_t{16} * 1024;

} // namespace

std::shared_ptr<NSData> NSData::dataWithContentsOfFile(const std::string& path)
{
    // Non-blocking, so that a named pipe with no writer is refused at once instead of hanging the
    // reader in open; a regular file reads the same either way.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<NSData>(fd, static_cast<size_t>(info.st_size));
}

std::shared_ptr<NSData> NSData::dataWithBytes(const void* bytes, size_t length)
{
    const auto* begin = static_cast<const uint8_t*>(bytes);
    return std::make_shared<NSData>(std::vector<uint8_t>(begin, begin + (bytes ? length : 0)));
}

std::shared_ptr<NSData> NSData::dataWithBytes(std::vector<uint8_t> bytes)
{
    return std::make_shared<NSData>(std::move(bytes));
}

NSData::NSData(std::vector<uint8_t> bytes)
    : length_(bytes.size())
    , memory_(std::move(bytes))
    , buffered_(length_)
    , exhausted_(true)
{
}

NSData::NSData(int fd, size_t length)
    : fd_(fd)
    , length_(length)
{
}

NSData::~NSData()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void NSData::readThrough(size_t count) const
{
    count = std::min(count, length_);
    if (exhausted_ || buffered_ >= count)
        return;
    // Round up to whole blocks, and at least double what is held, so a growing reader costs a
    // few reads, not one per segment.
    size_t target = std::max(count, std::min(length_, buffered_ * 2));
    target = std::min(length_, (target + kBlockSize - 1) / kBlockSize * kBlockSize);
    if (target > capacity_) {
        // Not zero-filled: every byte handed out has been read into it first.
        auto grown = std::make_unique_for_overwrite<uint8_t[]>(target);
        if (buffered_ > 0)
            std::memcpy(grown.get(), fileBuffer_.get(), buffered_);
        fileBuffer_ = std::move(grown);
        capacity_ = target;
    }
    while (buffered_ < target) {
        const ssize_t got
            = ::pread(fd_, fileBuffer_.get() + buffered_, target - buffered_, static_cast<off_t>(buffered_));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            exhausted_ = true; // the file is shorter now, or unreadable: what we have is all
            break;
        }
        buffered_ += static_cast<size_t>(got);
    }
    if (buffered_ >= length_)
        exhausted_ = true;
}

size_t NSData::getBytes(void* buffer, uint64_t offset, size_t count) const
{
    if (offset >= length_ || count == 0)
        return 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, length_ - offset));
    readThrough(static_cast<size_t>(offset) + count);
    if (offset >= buffered_)
        return 0;
    const size_t available = std::min(count, buffered_ - static_cast<size_t>(offset));
    std::memcpy(buffer, this->buffer() + offset, available);
    return available;
}

std::span<const uint8_t> NSData::prefix(size_t count) const
{
    readThrough(count);
    return { buffer(), std::min(count, buffered_) };
}
