// A scaled desktop's presents: the program fills pixels of its own size. Each of them becomes
// a square of scale × scale screen pixels, as a compositor magnifies a program unaware of DPI.
#include "win32/presenter.h"

#include <algorithm>
#include <new>

namespace {

class ScaledPresenter : public Presenter {
  public:
    ScaledPresenter(std::unique_ptr<Presenter> screen, int scale)
        : screen(std::move(screen)), scale(scale) {}

    // The program's pixels keep what the last end showed while their size stays; the screen's
    // may not, and are then redone whole at the end.
    bool begin(WindowSize size, PixelRect* pixels, bool* keptShown) override {
        bool screenKept = false;
        if (size.width <= 0 || size.height <= 0 ||
            !screen->begin({size.width * scale, size.height * scale}, &target, &screenKept)) {
            return false;
        }
        const bool sameSize = size == programSize;
        if (!sameSize) {
            try {
                program.assign(static_cast<std::size_t>(size.width) * size.height, 0);
            } catch (const std::bad_alloc&) {
                programSize = {};
                return false;
            }
            programSize = size;
        }
        wholeDue = !sameSize || !screenKept || !holdsShown;
        *pixels = programPixels();
        *keptShown = sameSize && holdsShown;
        return true;
    }

    void end(const std::vector<PixelBounds>* rects) override {
        holdsShown = true;
        if (rects == nullptr || wholeDue) {
            magnify({0, 0, programSize.width, programSize.height});
            screen->end(nullptr);
            return;
        }
        screenRects.clear();
        for (const PixelBounds& r : *rects) {
            magnify(r);
            screenRects.push_back(
                {r.left * scale, r.top * scale, r.right * scale, r.bottom * scale});
        }
        screen->end(&screenRects);
    }

    bool shown(ConstPixelRect* pixels) const override {
        if (!holdsShown) {
            return false;
        }
        *pixels = {program.data(), programSize.width, programSize.height, programSize.width * 4};
        return true;
    }

    DisplayClock* clock() override { return screen->clock(); }

  private:
    PixelRect programPixels() {
        return {program.data(), programSize.width, programSize.height, programSize.width * 4};
    }

    // Each program pixel of `area` to its square, within the screen pixels handed out.
    void magnify(PixelBounds area) {
        const PixelRect from = programPixels();
        const int left = area.left * scale, top = area.top * scale;
        const int right = std::min(area.right * scale, target.width);
        const int bottom = std::min(area.bottom * scale, target.height);
        if (left >= right) { // the screen's pixels, sized by SDL's idea, may lag behind
            return;
        }
        for (int y = top; y < bottom; ++y) {
            std::uint32_t* row = target.row(y);
            if (y % scale != 0 && y > top) { // the same as the row above
                std::copy(target.row(y - 1) + left, target.row(y - 1) + right, row + left);
                continue;
            }
            const std::uint32_t* source = from.row(y / scale);
            for (int x = left; x < right; ++x) {
                row[x] = source[x / scale];
            }
        }
    }

    std::unique_ptr<Presenter> screen;
    int scale;
    PixelRect target = {nullptr, 0, 0, 0};
    std::vector<std::uint32_t> program;
    WindowSize programSize;
    bool holdsShown = false; // the program's pixels hold what the last end showed
    bool wholeDue = true;
    std::vector<PixelBounds> screenRects;
};

} // namespace

std::unique_ptr<Presenter> makeScaledPresenter(std::unique_ptr<Presenter> screen, int scale) {
    if (screen == nullptr || scale <= 1) {
        return screen;
    }
    return std::make_unique<ScaledPresenter>(std::move(screen), scale);
}
