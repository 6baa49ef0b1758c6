// How long Orvelo takes from the start of its executable to its first frame in the window (goal:
// 150 ms), against a baseline measured in the same run: this program started again as a bare SDL
// program that opens the same window, draws one cairo frame into the same kind of texture and
// shows it. The difference is what the application itself adds (package, interface, screens,
// base map) on top of what any such window costs on this machine.
//
// Each run starts a process and takes the time before the start; the process prints the time of
// its first frame on the same monotonic clock (Orvelo does so with ORVELO_EXIT_AFTER_FIRST_FRAME
// set, and then ends). Orvelo runs on a demo home, made once in the build tree
// (bench-corpus/startup-home), so that the scan runs beside the first frame as it does for a user.
// Without a display the benchmark runs itself under xvfb-run with a screen the window's size.
//
//   startup_bench [--runs N]      N starts of each (default 15)

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr double goalSeconds = 0.150;
constexpr const char* marker = "first frame at ";

double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ---- The baseline: a bare window with one frame ----

int bareWindow()
{
    // The renderer the desktop host chooses.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    const int width = 640, height = 960;
    SDL_Window* window = SDL_CreateWindow("Orvelo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer
        ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height)
        : nullptr;
    if (!texture)
        return 1;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.6, 0.75, 0.85);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    SDL_UpdateTexture(texture, nullptr, cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface));
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    std::fprintf(stderr, "bare window: %s%.6f\n", marker, now());
    cairo_surface_destroy(surface);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// ---- Timing one start ----

/// Starts the program, reads its standard error to the end and gives the seconds from just before
/// the start to the first frame it reports; none when it reports none.
std::optional<double> timeToFirstFrame(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp, args;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (auto& a : argvCopy)
        args.push_back(a.data());
    args.push_back(nullptr);

    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    const double start = now();
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (failed != 0) {
        ::close(pipeFds[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        output.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);

    const auto at = output.find(marker);
    if (at == std::string::npos) {
        std::fprintf(stderr, "startup_bench: %s reported no first frame:\n%s", args[0], output.c_str());
        return std::nullopt;
    }
    return std::strtod(output.c_str() + at + std::strlen(marker), nullptr) - start;
}

struct Figures {
    double median = 0, best = 0;
};

Figures figuresOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return { samples[samples.size() / 2], samples.front() };
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--bare-window") == 0)
        return bareWindow();
    int runs = 15;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: startup_bench [--runs N]\n");
            return 2;
        }
    }

    const std::string self = fs::canonical("/proc/self/exe").string();
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        // An X server of our own, the size of the window at the scale factor 2.
        std::vector<std::string> again = { "xvfb-run", "-a", "-s", "-screen 0 640x960x24", self };
        for (int i = 1; i < argc; ++i)
            again.emplace_back(argv[i]);
        std::vector<char*> args;
        for (auto& a : again)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp("xvfb-run", args.data());
        std::fprintf(
            stderr, "startup_bench: no display, and xvfb-run cannot be started (scripts/setup.sh installs it)\n");
        return 1;
    }

    const std::string app = ORVELO_APP_DIR "/Orvelo";
    const fs::path home = fs::path(ORVELO_BUILD_DIR) / "bench-corpus" / "startup-home";
    if (!fs::exists(home / "Documents" / "pictures" / ".MISC")) {
        const std::string make = "'" ORVELO_BUILD_DIR "/orvelo-demo-home' '" + home.string() + "' >/dev/null";
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "startup_bench: cannot make the demo home %s\n", home.c_str());
            return 1;
        }
    }

    std::vector<double> bare, orvelo;
    const std::vector<std::string> common = { "SDL_VIDEODRIVER=x11", "ORVELO_SCALE=2" };
    std::vector<std::string> appEnv = common;
    appEnv.push_back("ORVELO_EXIT_AFTER_FIRST_FRAME=1");
    appEnv.push_back("ORVELO_HOME=" + home.string());
    // One start of each, unmeasured, to warm the page cache; then alternating, so that a change
    // in the machine's load touches both alike.
    timeToFirstFrame({ self, "--bare-window" }, common);
    timeToFirstFrame({ app }, appEnv);
    for (int i = 0; i < runs; ++i) {
        auto b = timeToFirstFrame({ self, "--bare-window" }, common);
        auto o = timeToFirstFrame({ app }, appEnv);
        if (!b || !o)
            return 1;
        bare.push_back(*b);
        orvelo.push_back(*o);
    }

    const Figures b = figuresOf(bare), o = figuresOf(orvelo);
    std::printf("start to first frame, %d starts each (median, best):\n", runs);
    std::printf("  bare SDL window      %7.1f ms  %7.1f ms\n", b.median * 1e3, b.best * 1e3);
    std::printf("  Orvelo               %7.1f ms  %7.1f ms   %.2fx the bare window, +%.1f ms\n", o.median * 1e3,
        o.best * 1e3, o.median / b.median, (o.median - b.median) * 1e3);
    std::printf("  goal                 %7.1f ms             %s\n", goalSeconds * 1e3,
        o.median <= goalSeconds ? "met" : "missed");
    return 0;
}
