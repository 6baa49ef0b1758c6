// How fast the photo scan walks a folder of camera photos, against two baselines measured in the
// same run on the same files: reading every file whole, and reading only its first 128 KiB (about
// what a reader that stops at the EXIF block and the frame header needs). Warm cache first, then
// cold where the page cache can be dropped file by file (posix_fadvise POSIX_FADV_DONTNEED, which
// needs no privileges). Then the scan's cost per entry in a small and a large folder of tiny
// photos, which stays flat when the folder lookup does not list the folder for every entry, and
// the scan's peak memory for tiny photos and for camera photos, which should be the same.
//
// The corpus is made once and kept in the build tree (bench-corpus/); delete it to make it anew.
//
//   scan_bench [--photos N]       N camera photos (default 300)

#include "PhotoHandler.h"
#include "photowriter/PhotoWriter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- The corpus -------------------------------------------------------------------------------

struct Corpus {
    std::string home; // the application home: home/Documents/pictures holds the photos
    std::vector<std::string> photos; // full paths of the JPG files
    std::vector<std::string> thumbnails;
    uint64_t photoBytes = 0;
};

std::string picturesOf(const std::string& home)
{
    return home + "/Documents/pictures";
}

// Makes count photos with make(index) on every core, unless a previous run left them complete.
Corpus makeCorpus(const std::string& home, int count, bool withThumbnails,
    const std::function<std::vector<uint8_t>(int)>& make, const char* what)
{
    const std::string pictures = picturesOf(home);
    const std::string done = home + "/complete-" + std::to_string(count);
    Corpus corpus;
    corpus.home = home;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%05d", i + 1);
        corpus.photos.push_back(pictures + "/" + name + ".JPG");
        if (withThumbnails)
            corpus.thumbnails.push_back(pictures + "/.MISC/" + name + ".THM");
    }
    if (!fs::exists(done)) {
        std::fprintf(stderr, "making %d %s in %s ...\n", count, what, pictures.c_str());
        fs::remove_all(home);
        fs::create_directories(pictures + "/.MISC");
        std::atomic<int> next { 0 };
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
            workers.emplace_back([&] {
                for (int i = next++; i < count; i = next++) {
                    photowriter::writeFile(corpus.photos[static_cast<size_t>(i)], make(i));
                    if (withThumbnails) {
                        const auto thumb = photowriter::encodeJpeg(photowriter::testPattern(160, 120, 1000u + i), 75);
                        photowriter::writeFile(corpus.thumbnails[static_cast<size_t>(i)], thumb);
                    }
                }
            });
        for (auto& worker : workers)
            worker.join();
        std::ofstream(done) << "made\n";
    }
    for (const auto& photo : corpus.photos)
        corpus.photoBytes += fs::file_size(photo);
    return corpus;
}

std::vector<uint8_t> cameraPhoto(int i)
{
    photowriter::CameraPhoto photo;
    photo.latitude = 45.0 + (i % 97) * 0.01;
    photo.longitude = 13.0 + (i % 89) * 0.013;
    photo.order = i % 2 ? photowriter::ByteOrder::Motorola : photowriter::ByteOrder::Intel;
    photo.seed = static_cast<uint32_t>(i + 1);
    photo.quality = 92 + (i % 3) * 3; // 92, 95, 98: files of about 2 to 5 MB
    return photowriter::cameraPhoto(photo);
}

std::vector<uint8_t> tinyPhoto(int i)
{
    return photowriter::geotaggedPhoto(
        16, 12, 10.0 + i * 1e-4, 20.0, "2009:06:14 12:00:00", photowriter::ByteOrder::Intel, static_cast<uint32_t>(i));
}

// ---- Measuring ----------------------------------------------------------------------------------

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

size_t scan(const std::string& home)
{
    ::setenv("ORVELO_HOME", home.c_str(), 1);
    auto handler = std::make_shared<PhotoHandler>();
    return handler->allPhotoLocations()->size();
}

std::atomic<uint64_t> sink { 0 }; // keeps the reads from being optimised away

void readWhole(const Corpus& corpus)
{
    for (const auto& path : corpus.photos) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info { };
        ::fstat(fd, &info);
        std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
        size_t have = 0;
        while (have < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
            if (got <= 0)
                break;
            have += static_cast<size_t>(got);
        }
        ::close(fd);
        sink += bytes.empty() ? 0 : bytes[have / 2];
    }
}

void readPrefix(const Corpus& corpus)
{
    std::vector<uint8_t> buffer(size_t{128} * 1024);
    for (const auto& path : corpus.photos) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), 0);
        ::close(fd);
        sink += got > 0 ? buffer[static_cast<size_t>(got) / 2] : 0;
    }
}

void dropFromCache(const std::vector<std::string>& paths)
{
    for (const auto& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void dropFromCache(const Corpus& corpus)
{
    dropFromCache(corpus.photos);
    dropFromCache(corpus.thumbnails);
}

// The fraction of the file's pages in the page cache.
double residentFraction(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info { };
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size == 0) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    const size_t length = static_cast<size_t>(info.st_size);
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return 1;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((length + page - 1) / page);
    double fraction = 1;
    if (::mincore(map, length, resident.data()) == 0)
        fraction = static_cast<double>(std::count_if(resident.begin(), resident.end(), [](unsigned char r) {
            return r & 1;
        })) / static_cast<double>(resident.size());
    ::munmap(map, length);
    return fraction;
}

// A line of /proc/self/status in KiB ("VmHWM", the peak resident set; "VmRSS", the current one).
long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

struct Peak {
    long beforeKiB = -1; // resident when the scan began
    long peakKiB = -1; // the process's peak, the scan included
};

// Runs this program again as "--scan-once home", which scans once in a fresh process and prints
// its resident set before the scan and its peak after it.
Peak peakOfScanIn(const char* self, const std::string& home)
{
    Peak peak;
    const std::string command = std::string("'") + self + "' --scan-once '" + home + "'";
    if (FILE* child = ::popen(command.c_str(), "r")) {
        if (std::fscanf(child, "%ld %ld", &peak.beforeKiB, &peak.peakKiB) != 2)
            peak = {};
        ::pclose(child);
    }
    return peak;
}

struct Rates {
    double scan, whole, prefix; // seconds for the corpus
};

void printRates(const char* heading, const Corpus& corpus, const Rates& r)
{
    const double n = static_cast<double>(corpus.photos.size());
    std::printf("%s\n", heading);
    std::printf("  %-34s %10.0f photos/s  %8.1f ms\n", "allPhotoLocations", n / r.scan, r.scan * 1e3);
    std::printf("  %-34s %10.0f photos/s  %8.1f ms\n", "read every file whole", n / r.whole, r.whole * 1e3);
    std::printf("  %-34s %10.0f photos/s  %8.1f ms\n", "read the first 128 KiB of each", n / r.prefix, r.prefix * 1e3);
    std::printf("  scan time / 128 KiB read time:   %5.2f\n", r.scan / r.prefix);
    std::printf("  whole read time / 128 KiB read:  %5.2f\n", r.whole / r.prefix);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--scan-once") == 0) {
        const long before = statusKiB("VmRSS");
        const size_t records = scan(argv[2]);
        std::printf("%ld %ld\n", before, statusKiB("VmHWM"));
        return records > 0 ? 0 : 1;
    }

    int photos = 300;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--photos") == 0)
            photos = std::max(1, std::atoi(argv[i + 1]));

    const std::string root = ORVELO_BENCH_CORPUS_DIR;
    const Corpus camera = makeCorpus(root + "/camera-" + std::to_string(photos), photos, true, cameraPhoto,
        "camera photos (4000 by 3000, EXIF, GPS, thumbnail)");
    const Corpus small = makeCorpus(root + "/tiny-1000", 1000, false, tinyPhoto, "tiny photos");
    const Corpus large = makeCorpus(root + "/tiny-10000", 10000, false, tinyPhoto, "tiny photos");

    std::printf("corpus: %zu photos, %.1f MB in all, %.2f MB on average, in %s\n", camera.photos.size(),
        static_cast<double>(camera.photoBytes) / 1e6,
        static_cast<double>(camera.photoBytes) / 1e6 / static_cast<double>(camera.photos.size()),
        picturesOf(camera.home).c_str());

    const size_t records = scan(camera.home);
    if (records != camera.photos.size()) {
        std::fprintf(stderr, "the scan made %zu records of %zu photos\n", records, camera.photos.size());
        return 1;
    }

    // Warm: everything read once, then each measure taken several times in turn.
    readWhole(camera);
    std::vector<double> scanTimes, wholeTimes, prefixTimes;
    for (int round = 0; round < 7; ++round) {
        scanTimes.push_back(seconds([&] { scan(camera.home); }));
        wholeTimes.push_back(seconds([&] { readWhole(camera); }));
        prefixTimes.push_back(seconds([&] { readPrefix(camera); }));
    }
    printRates("warm cache (median of 7):", camera, { median(scanTimes), median(wholeTimes), median(prefixTimes) });

    // Cold: every file dropped from the page cache before each measure.
    dropFromCache(camera);
    const double left = residentFraction(camera.photos.front());
    if (left > 0.1) {
        std::printf("cold cache: not measured; posix_fadvise(POSIX_FADV_DONTNEED) left %.0f%% of a file cached here\n",
            left * 100);
    } else {
        scanTimes.clear();
        wholeTimes.clear();
        prefixTimes.clear();
        for (int round = 0; round < 3; ++round) {
            dropFromCache(camera);
            scanTimes.push_back(seconds([&] { scan(camera.home); }));
            dropFromCache(camera);
            wholeTimes.push_back(seconds([&] { readWhole(camera); }));
            dropFromCache(camera);
            prefixTimes.push_back(seconds([&] { readPrefix(camera); }));
        }
        printRates("cold cache, files dropped with posix_fadvise (median of 3; folders and inodes stay cached):",
            camera, { median(scanTimes), median(wholeTimes), median(prefixTimes) });
    }

    // Folder size: the per-entry cost of 10,000 entries against 1,000.
    scan(small.home);
    scan(large.home);
    std::vector<double> smallTimes, largeTimes;
    for (int round = 0; round < 5; ++round) {
        smallTimes.push_back(seconds([&] { scan(small.home); }));
        largeTimes.push_back(seconds([&] { scan(large.home); }));
    }
    const double perSmall = median(smallTimes) / static_cast<double>(small.photos.size()) * 1e6;
    const double perLarge = median(largeTimes) / static_cast<double>(large.photos.size()) * 1e6;
    std::printf("folder size, warm (median of 5):\n");
    std::printf("  1,000 tiny photos:  %6.2f us per entry\n", perSmall);
    std::printf(
        "  10,000 tiny photos: %6.2f us per entry (%.2f times the small folder's)\n", perLarge, perLarge / perSmall);

    // Peak memory: a process that runs one scan, over tiny photos and over camera photos.
    const Peak tinyPeak = peakOfScanIn(argv[0], small.home);
    const Peak cameraPeak = peakOfScanIn(argv[0], camera.home);
    std::printf("peak memory of a process running one scan (resident before the scan -> peak):\n");
    std::printf("  1,000 tiny photos (about %.1f KB each):  %6.1f -> %6.1f MiB\n",
        static_cast<double>(fs::file_size(small.photos.front())) / 1e3, static_cast<double>(tinyPeak.beforeKiB) / 1024,
        static_cast<double>(tinyPeak.peakKiB) / 1024);
    std::printf("  %zu camera photos (about %.1f MB each): %6.1f -> %6.1f MiB\n", camera.photos.size(),
        static_cast<double>(camera.photoBytes) / 1e6 / static_cast<double>(camera.photos.size()),
        static_cast<double>(cameraPeak.beforeKiB) / 1024, static_cast<double>(cameraPeak.peakKiB) / 1024);
    return 0;
}
