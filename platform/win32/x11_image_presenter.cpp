#include "win32/presenter.h"
#include "win32/size_watch.h"
#include "win32/window_system.h"

#include <vector>

#ifdef FSCENE_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// An 8-bit channel value at its place in a pixel of the visual, for each of the 256 values.
struct ChannelTable {
    std::uint32_t values[256];

    explicit ChannelTable(unsigned long mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        const std::uint32_t top = static_cast<std::uint32_t>(mask);
        for (std::uint32_t v = 0; v < 256; ++v) {
            values[v] = ((v * top + 127) / 255) << shift;
        }
    }
};

// For visuals SDL has no format for (10 bits a channel): the device's X8R8G8B8
// pixels are kept in a buffer of ours, converted into an XImage of the window's visual and put.
class X11ImagePresenter : public Presenter {
  public:
    X11ImagePresenter(SDL_Window* sdlWindow, Display* display, Window window,
                      const XWindowAttributes& attributes)
        : sdlWindow_(sdlWindow), sizeWatch_(sdlWindow), display_(display), window_(window),
          visual_(attributes.visual), depth_(attributes.depth), red_(visual_->red_mask),
          green_(visual_->green_mask), blue_(visual_->blue_mask),
          gc_(XCreateGC(display, window, 0, nullptr)) {}

    ~X11ImagePresenter() override {
        destroyImage();
        XFreeGC(display_, gc_);
    }

    bool fits(int width, int height) {
        if (image_ != nullptr && image_->width == width && image_->height == height) {
            return true;
        }
        destroyImage();
        pixels_.assign(static_cast<std::size_t>(width) * height, 0);
        picture_ = 0;
        image_ = XCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                              static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (image_ == nullptr) {
            return false;
        }
        image_->data = static_cast<char*>(SDL_malloc(
            static_cast<std::size_t>(image_->bytes_per_line) * static_cast<std::size_t>(height)));
        image_->byte_order = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
        return image_->data != nullptr && image_->bits_per_pixel == 32;
    }

    // Sized as SDL's window surface would be: by SDL's idea of the window, kept true.
    bool begin(PixelRect* target, std::uint64_t* held) override {
        sizeWatch_.check();
        int width = 0, height = 0;
        SDL_GetWindowSize(sdlWindow_, &width, &height);
        if (width <= 0 || height <= 0 || !fits(width, height)) {
            return false;
        }
        *target = {pixels_.data(), image_->width, image_->height, image_->width * 4};
        *held = picture_;
        return true;
    }

    void end(std::uint64_t picture, const std::vector<PixelBounds>* rects) override {
        picture_ = picture;
        if (rects == nullptr) {
            put({0, 0, image_->width, image_->height});
        } else {
            for (const PixelBounds& r : *rects) {
                put(r);
            }
        }
        XFlush(display_);
    }

    bool shown(ConstPixelRect* shown) const override {
        if (image_ == nullptr) {
            return false;
        }
        *shown = {pixels_.data(), image_->width, image_->height, image_->width * 4};
        return true;
    }

  private:
    // Converts the pixels of `area` into the image and puts them in the window.
    void put(PixelBounds area) {
        const int width = image_->width;
        for (int y = area.top; y < area.bottom; ++y) {
            const std::uint32_t* from = pixels_.data() + static_cast<std::size_t>(y) * width;
            auto* to = reinterpret_cast<std::uint32_t*>(image_->data + y * image_->bytes_per_line);
            for (int x = area.left; x < area.right; ++x) {
                const std::uint32_t p = from[x];
                to[x] = red_.values[(p >> 16) & 0xFF] | green_.values[(p >> 8) & 0xFF] |
                        blue_.values[p & 0xFF];
            }
        }
        XPutImage(display_, window_, gc_, image_, area.left, area.top, area.left, area.top,
                  static_cast<unsigned>(area.right - area.left),
                  static_cast<unsigned>(area.bottom - area.top));
    }

    void destroyImage() {
        if (image_ != nullptr) {
            SDL_free(image_->data);
            image_->data = nullptr;
            XDestroyImage(image_);
            image_ = nullptr;
        }
    }

    SDL_Window* sdlWindow_;
    SizeWatch sizeWatch_;
    Display* display_;
    Window window_;
    Visual* visual_;
    int depth_;
    ChannelTable red_;
    ChannelTable green_;
    ChannelTable blue_;
    GC gc_;
    XImage* image_ = nullptr;
    std::vector<std::uint32_t> pixels_;
    std::uint64_t picture_ = 0; // the picture pixels_ hold, 0 when not known
};

bool windowAttributes(SDL_Window* window, Display** display, Window* x11Window,
                      XWindowAttributes* attributes) {
    SDL_SysWMinfo info;
    if (!windowSystemInfo(window, SDL_SYSWM_X11, &info)) {
        return false;
    }
    *display = info.info.x11.display;
    *x11Window = info.info.x11.window;
    return XGetWindowAttributes(*display, *x11Window, attributes) != 0;
}

// TrueColor, or DirectColor taken as such: its default colour map is a linear ramp (it is
// what Xvfb gives a 30-bit screen by default).
bool hasColourMasks(const Visual& visual) {
    return visual.c_class == TrueColor || visual.c_class == DirectColor;
}

} // namespace

std::unique_ptr<Presenter> makeX11ImagePresenter(SDL_Window* window) {
    Display* display = nullptr;
    Window x11Window = 0;
    XWindowAttributes attributes;
    if (!windowAttributes(window, &display, &x11Window, &attributes) ||
        !hasColourMasks(*attributes.visual)) {
        return nullptr;
    }
    auto presenter = std::make_unique<X11ImagePresenter>(window, display, x11Window, attributes);
    if (!presenter->fits(1, 1)) {
        return nullptr; // pixels of another size than 32 bits
    }
    return presenter;
}

#else

std::unique_ptr<Presenter> makeX11ImagePresenter(SDL_Window*) {
    return nullptr;
}

#endif
