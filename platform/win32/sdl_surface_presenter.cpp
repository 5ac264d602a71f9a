#include "win32/presenter.h"
#include "win32/size_watch.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// New pixels are memory the kernel has not yet given us: mapped in one call rather than by a
// fault for each page as the first picture is written, which costs a maximised window tens of
// milliseconds. Kernels before 5.14 refuse, and the pages then come as they did.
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
    explicit SdlSurfacePresenter(SDL_Window* window) : window_(window), sizeWatch_(window) {}
    ~SdlSurfacePresenter() override {
        if (shadow_ != nullptr) {
            SDL_FreeSurface(shadow_);
        }
    }

    bool begin(PixelRect* target, std::uint64_t* held) override {
        sizeWatch_.check();
        SDL_Surface* surface = SDL_GetWindowSurface(window_); // re-made by SDL after resizes
        if (surface == nullptr || surface->w <= 0 || surface->h <= 0) {
            return false;
        }
        SDL_Surface* pixels = isXrgb8888(surface) ? surface : shadowFor(surface->w, surface->h);
        if (pixels == nullptr) {
            return false;
        }
        locked_ = SDL_MUSTLOCK(pixels);
        if (locked_ && SDL_LockSurface(pixels) != 0) {
            return false;
        }
        // SDL makes a new surface whenever it re-makes the window's pixels.
        if (surface != shownSurface_ || surface->w != shownWidth_ || surface->h != shownHeight_) {
            picture_ = 0;
            prefault(pixels);
        }
        windowSurface_ = surface;
        *target = {static_cast<std::uint32_t*>(pixels->pixels), pixels->w, pixels->h,
                   pixels->pitch};
        *held = picture_;
        return true;
    }

    void end(std::uint64_t picture, const std::vector<PixelBounds>* rects) override {
        if (windowSurface_ == nullptr) {
            return;
        }
        const bool usesShadow = !isXrgb8888(windowSurface_);
        SDL_Surface* pixels = usesShadow ? shadow_ : windowSurface_;
        if (locked_) {
            SDL_UnlockSurface(pixels);
        }
        picture_ = picture;
        shownSurface_ = windowSurface_;
        shownWidth_ = windowSurface_->w;
        shownHeight_ = windowSurface_->h;
        if (rects == nullptr) {
            if (usesShadow) {
                SDL_BlitSurface(shadow_, nullptr, windowSurface_, nullptr);
            }
            SDL_UpdateWindowSurface(window_);
        } else {
            updateRects(*rects, usesShadow);
        }
        windowSurface_ = nullptr;
    }

    bool shown(ConstPixelRect* shown) const override {
        const SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) {
            return false;
        }
        const SDL_Surface* pixels = isXrgb8888(surface) ? surface : shadow_;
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
        sdlRects_.clear();
        for (const PixelBounds& r : rects) {
            sdlRects_.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
        }
        if (sdlRects_.empty()) {
            return;
        }
        if (usesShadow) {
            for (SDL_Rect& rect : sdlRects_) {
                SDL_Rect to = rect;
                SDL_BlitSurface(shadow_, &rect, windowSurface_, &to);
            }
        }
        SDL_UpdateWindowSurfaceRects(window_, sdlRects_.data(), static_cast<int>(sdlRects_.size()));
    }

    SDL_Surface* shadowFor(int width, int height) {
        if (shadow_ != nullptr && (shadow_->w != width || shadow_->h != height)) {
            SDL_FreeSurface(shadow_);
            shadow_ = nullptr;
        }
        if (shadow_ == nullptr) {
            shadow_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
        }
        return shadow_;
    }

    SDL_Window* window_;
    SizeWatch sizeWatch_;
    SDL_Surface* windowSurface_ = nullptr; // from SDL_GetWindowSurface, owned by SDL
    SDL_Surface* shadow_ = nullptr;
    bool locked_ = false;
    // The picture the window surface holds, and that surface; 0 when not known.
    std::uint64_t picture_ = 0;
    const SDL_Surface* shownSurface_ = nullptr;
    int shownWidth_ = 0, shownHeight_ = 0;
    std::vector<SDL_Rect> sdlRects_; // kept to save allocations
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
