#include "win32/presenter.h"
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

// For visuals SDL has no format for (10 bits a channel). The device's X8R8G8B8 pixels are kept
// in a buffer of ours, then converted into an XImage of the window's visual and put.
class X11ImagePresenter : public Presenter {
  public:
    X11ImagePresenter(Display* display, Window window, const XWindowAttributes& attributes)
        : display(display), window(window), visual(attributes.visual), depth(attributes.depth),
          red(visual->red_mask), green(visual->green_mask), blue(visual->blue_mask),
          gc(XCreateGC(display, window, 0, nullptr)) {}

    ~X11ImagePresenter() override {
        destroyImage();
        XFreeGC(display, gc);
    }

    bool fits(int width, int height) {
        if (image != nullptr && image->width == width && image->height == height) {
            return true;
        }
        destroyImage();
        pixels.assign(static_cast<std::size_t>(width) * height, 0);
        holdsShown = false;
        image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (image == nullptr) {
            return false;
        }
        image->data = static_cast<char*>(SDL_malloc(
            static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(height)));
        image->byte_order = SDL_BYTEORDER == SDL_LIL_ENDIAN ? LSBFirst : MSBFirst;
        return image->data != nullptr && image->bits_per_pixel == 32;
    }

    bool begin(WindowSize size, PixelRect* target, bool* keptShown) override {
        if (size.width <= 0 || size.height <= 0 || !fits(size.width, size.height)) {
            return false;
        }
        *target = {pixels.data(), image->width, image->height, image->width * 4};
        *keptShown = holdsShown;
        return true;
    }

    void end(const std::vector<PixelBounds>* rects) override {
        holdsShown = true;
        if (rects == nullptr) {
            put({0, 0, image->width, image->height});
        } else {
            for (const PixelBounds& r : *rects) {
                put(r);
            }
        }
        XFlush(display);
    }

    bool shown(ConstPixelRect* shown) const override {
        if (image == nullptr) {
            return false;
        }
        *shown = {pixels.data(), image->width, image->height, image->width * 4};
        return true;
    }

  private:
    // Converts the pixels of `area` into the image and puts them in the window.
    void put(PixelBounds area) {
        const int width = image->width;
        for (int y = area.top; y < area.bottom; ++y) {
            const std::uint32_t* from = pixels.data() + static_cast<std::size_t>(y) * width;
            auto* to = reinterpret_cast<std::uint32_t*>(image->data + y * image->bytes_per_line);
            for (int x = area.left; x < area.right; ++x) {
                const std::uint32_t p = from[x];
                to[x] = red.values[(p >> 16) & 0xFF] | green.values[(p >> 8) & 0xFF] |
                        blue.values[p & 0xFF];
            }
        }
        XPutImage(display, window, gc, image, area.left, area.top, area.left, area.top,
                  static_cast<unsigned>(area.right - area.left),
                  static_cast<unsigned>(area.bottom - area.top));
    }

    void destroyImage() {
        if (image != nullptr) {
            SDL_free(image->data);
            image->data = nullptr;
            XDestroyImage(image);
            image = nullptr;
        }
    }

    Display* display;
    Window window;
    Visual* visual;
    int depth;
    ChannelTable red;
    ChannelTable green;
    ChannelTable blue;
    GC gc;
    XImage* image = nullptr;
    std::vector<std::uint32_t> pixels;
    bool holdsShown = false; // pixels hold what the last end showed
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
    auto presenter = std::make_unique<X11ImagePresenter>(display, x11Window, attributes);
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
