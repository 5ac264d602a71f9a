#include "win32/presenter.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// New pixels are memory the kernel has not yet given us. One call maps them all, where a fault
// for each page would cost a maximised window tens of milliseconds. Kernels before 5.14 refuse.
void prefault(const SDL_Surface* surface) {
#if defined(MADV_POPULATE_WRITE)
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(surface->pixels);
    const std::uintptr_t end = begin + static_cast<std::uintptr_t>(surface->pitch) * surface->h;
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1), last = end & ~(page - 1);
    if (first < last) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    }
#else
    (void)surface;
#endif
}

bool isXrgb8888(const SDL_Surface* surface) {
    return surface->format->format == SDL_PIXELFORMAT_RGB888;
}

// SDL's window surface, or an X8R8G8B8 shadow of it blitted in when it has another format.
class SdlSurfacePresenter : public Presenter {
  public:
    explicit SdlSurfacePresenter(SDL_Window* window) : window(window) {}
    ~SdlSurfacePresenter() override {
        if (shadow != nullptr) {
            SDL_FreeSurface(shadow);
        }
    }

    // SDL sizes its surface by its own idea of the window, which the client size keeps true.
    bool begin(WindowSize, PixelRect* target, bool* keptShown) override {
        SDL_Surface* surface = SDL_GetWindowSurface(window); // re-made by SDL after resizes
        if (surface == nullptr || surface->w <= 0 || surface->h <= 0) {
            return false;
        }
        SDL_Surface* pixels = isXrgb8888(surface) ? surface : shadowFor(surface->w, surface->h);
        if (pixels == nullptr) {
            return false;
        }
        locked = SDL_MUSTLOCK(pixels);
        if (locked && SDL_LockSurface(pixels) != 0) {
            return false;
        }
        // SDL makes a new surface whenever it re-makes the window's pixels.
        *keptShown =
            surface == shownSurface && surface->w == shownWidth && surface->h == shownHeight;
        if (!*keptShown) {
            prefault(pixels);
        }
        windowSurface = surface;
        *target = {static_cast<std::uint32_t*>(pixels->pixels), pixels->w, pixels->h,
                   pixels->pitch};
        return true;
    }

    void end(const std::vector<PixelBounds>* rects) override {
        if (windowSurface == nullptr) {
            return;
        }
        const bool usesShadow = !isXrgb8888(windowSurface);
        SDL_Surface* pixels = usesShadow ? shadow : windowSurface;
        if (locked) {
            SDL_UnlockSurface(pixels);
        }
        shownSurface = windowSurface;
        shownWidth = windowSurface->w;
        shownHeight = windowSurface->h;
        if (rects == nullptr) {
            if (usesShadow) {
                SDL_BlitSurface(shadow, nullptr, windowSurface, nullptr);
            }
            SDL_UpdateWindowSurface(window);
        } else {
            updateRects(*rects, usesShadow);
        }
        windowSurface = nullptr;
    }

    bool shown(ConstPixelRect* shown) const override {
        const SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr) {
            return false;
        }
        const SDL_Surface* pixels = isXrgb8888(surface) ? surface : shadow;
        if (pixels == nullptr) {
            return false;
        }
        *shown = {static_cast<const std::uint32_t*>(pixels->pixels), pixels->w, pixels->h,
                  pixels->pitch};
        return true;
    }

  private:
    // Hands the window system only these rectangles, copied from the shadow first when there
    // is one.
    void updateRects(const std::vector<PixelBounds>& rects, bool usesShadow) {
        sdlRects.clear();
        for (const PixelBounds& r : rects) {
            sdlRects.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
        }
        if (sdlRects.empty()) {
            return;
        }
        if (usesShadow) {
            for (SDL_Rect& rect : sdlRects) {
                SDL_Rect to = rect;
                SDL_BlitSurface(shadow, &rect, windowSurface, &to);
            }
        }
        SDL_UpdateWindowSurfaceRects(window, sdlRects.data(), static_cast<int>(sdlRects.size()));
    }

    SDL_Surface* shadowFor(int width, int height) {
        if (shadow != nullptr && (shadow->w != width || shadow->h != height)) {
            SDL_FreeSurface(shadow);
            shadow = nullptr;
        }
        if (shadow == nullptr) {
            shadow = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
        }
        return shadow;
    }

    SDL_Window* window;
    SDL_Surface* windowSurface = nullptr; // from SDL_GetWindowSurface, owned by SDL
    SDL_Surface* shadow = nullptr;
    bool locked = false;
    // The surface the last end showed, and its size.
    const SDL_Surface* shownSurface = nullptr;
    int shownWidth = 0, shownHeight = 0;
    std::vector<SDL_Rect> sdlRects; // kept to save allocations
};

// Indexed formats (8-bit palettes) would need a palette of their own: not drawn on.
bool isDrawable(const SDL_Surface* surface) {
    return surface != nullptr && !SDL_ISPIXELFORMAT_INDEXED(surface->format->format) &&
           surface->format->BitsPerPixel >= 15;
}

} // namespace

std::unique_ptr<Presenter> makeSdlSurfacePresenter(SDL_Window* window) {
    if (!isDrawable(SDL_GetWindowSurface(window))) {
        return nullptr;
    }
    return std::make_unique<SdlSurfacePresenter>(window);
}
